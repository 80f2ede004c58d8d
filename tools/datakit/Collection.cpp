/*
 * Builds a collection file in memory from a flat entry list, and moves such lists to and from host
 * folders. The builder turns paths into a TreeNode tree while appending file data to the output,
 * then writes the tree behind the data as the directory and finally patches the header, whose
 * offsets are known only then. Paths inside entries use backslashes and Windows-1252; the folder
 * functions convert to and from UTF-8 with forward slashes at the host boundary.
 */
#include "datakit/Collection.h"

#include "Base/Reader.h"
#include "Platform/Encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// A directory or file while the collection is built. The parent owns its children through
// unique_ptr, so raw pointers to a node stay valid while the children vector grows.
struct TreeNode {
    std::string name;
    uint64_t time = 0;
    uint32_t attributes = 0;
    uint32_t size = 0;
    // Includes the collection's base, so it counts from the start of the parent; directories keep
    // 0.
    uint32_t position = 0;
    std::vector<uint8_t> hints;
    std::vector<std::unique_ptr<TreeNode>> children;   // in creation order
};

using ByteWriter = veWriter<std::vector<uint8_t>>;

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower needs a value in the range of unsigned char; a plain negative char from an
        // accented letter would be undefined behaviour.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

TreeNode* Child(TreeNode* dir, const std::string& name)
{
    for (auto& c : dir->children)
        if (SameName(c->name, name))
            return c.get();
    return nullptr;
}

// Node, first child slot, next sibling slot; children newest first.
void WriteSlot(const std::vector<std::unique_ptr<TreeNode>>& siblings, size_t index, ByteWriter& w);

// Writes a node and, through WriteSlot, its whole subtree depth first. The name is stored with its
// terminating zero and the length counts it: "abc" gives 4.
void WriteNode(const TreeNode& n, ByteWriter& w)
{
    w.u32(0);
    w.u32(static_cast<uint32_t>(n.name.size() + 1));
    w.bytes(n.name.c_str(), n.name.size() + 1);
    w.u32(static_cast<uint32_t>(n.time));
    w.u32(static_cast<uint32_t>(n.time >> 32));
    w.u32(n.attributes);
    w.u32(n.size);
    w.u32(n.position);
    w.u32(static_cast<uint32_t>(n.hints.size()));
    w.bytes(n.hints.data(), n.hints.size());
    WriteSlot(n.children, 0, w);
}

// Writes the sibling at this index and then the rest of the chain, ending it with 0xFFFFFFFF. The
// index counts from the back: for children a, b, c it yields c, b, a and the end mark. An empty
// folder is just the end mark.
void WriteSlot(const std::vector<std::unique_ptr<TreeNode>>& siblings, size_t index, ByteWriter& w)
{
    if (index >= siblings.size()) {
        w.u32(0xFFFFFFFFu);
        return;
    }
    WriteNode(*siblings[siblings.size() - 1 - index], w);
    WriteSlot(siblings, index + 1, w);
}

} // namespace

// For "abc" the lowest bits are 1, 0, 1, which gives 1 + 4 = 5. A null key gives 0.
uint8_t Datakit_ScrambleByte(const char* key)
{
    uint8_t b = 0;
    for (int i = 0; key && i < 8 && key[i]; ++i)
        b = static_cast<uint8_t>(b | ((static_cast<uint8_t>(key[i]) & 1u) << i));
    return b;
}

// On failure out may already hold part of the collection, so its content is usable only after
// true.
bool Datakit_BuildCollection(const std::vector<DatakitEntry>& entries, const char* key, uint32_t base, std::vector<uint8_t>& out)
{
    const uint8_t scramble = Datakit_ScrambleByte(key);
    TreeNode root;
    root.attributes = 2;
    // Reserves the 24-byte header as zeros. The tag and the offsets are patched in at the end, and
    // file data starts at 24.
    out.assign(24, 0);
    for (const DatakitEntry& e : entries) {
        std::vector<std::string> parts;
        size_t start = 0;
        // Splits at each backslash and keeps empty pieces, so that "a\\b" with a doubled separator
        // or a trailing one is rejected below.
        for (;;) {
            size_t sep = e.path.find('\\', start);
            parts.push_back(e.path.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
            if (sep == std::string::npos)
                break;
            start = sep + 1;
        }
        TreeNode* dir = &root;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            if (parts[i].empty())
                return false;
            TreeNode* c = Child(dir, parts[i]);
            if (!c) {
                auto n = std::make_unique<TreeNode>();
                n->name = parts[i];
                n->attributes = 2;
                c = n.get();
                dir->children.push_back(std::move(n));
            }
            dir = c;
        }
        const std::string& name = parts.back();
        if (name.empty())
            return false;
        if (TreeNode* existing = Child(dir, name)) {
            // A folder implied earlier and now listed explicitly is the same.
            if (e.directory && (existing->attributes & 2))
                continue;
            return false;
        }
        auto n = std::make_unique<TreeNode>();
        n->name = name;
        n->time = e.time;
        // Only the read-only bit is taken from the caller; the directory bit follows the entry's
        // own flag.
        n->attributes = (e.attributes & 1) | (e.directory ? 2u : 0u);
        n->hints = e.hints;
        if (!e.directory) {
            // The sum is made in 64 bits so that it cannot wrap before the comparison with the
            // signed 32-bit limit.
            if (out.size() + e.data.size() + uint64_t(base) > 0x7FFFFFFF)
                return false;
            // Must be taken before the data is appended: with base 100 the first file lies at 124.
            n->position = base + static_cast<uint32_t>(out.size());
            n->size = static_cast<uint32_t>(e.data.size());
            for (uint8_t b : e.data)
                out.push_back(b ^ scramble);
        }
        dir->children.push_back(std::move(n));
    }
    // Counts the 24 header bytes too, so it is also the directory's offset within the collection.
    const uint32_t dataSize = static_cast<uint32_t>(out.size());
    const size_t dirAt = out.size();
    ByteWriter w(out);
    w.bytes("DT01", 4);
    w.u32(0);
    WriteNode(root, w);
    w.u32(0xFFFFFFFFu);  // the root has no sibling
    // The directory's length covers its own tag and this length field.
    w.patch32(dirAt + 4, static_cast<uint32_t>(out.size() - dirAt));
    // The directory adds to the size after the per-file check, so the total is tested again.
    if (out.size() + uint64_t(base) > 0x7FFFFFFF)
        return false;
    // The tag follows the scramble byte, not the presence of a key: "bdf" has only even character
    // codes, gives 0 and yields a plain "VF00".
    const char* tag = scramble ? "CF00" : "VF00";
    std::copy(tag, tag + 4, out.begin());
    // With base 100, 1000 bytes up to the directory and 1200 in all, the three fields are 1100,
    // 1000 and 1300.
    w.patch32(12, base + dataSize);
    w.patch32(16, dataSize);
    w.patch32(20, base + static_cast<uint32_t>(out.size()));
    return true;
}

bool Datakit_ReadFile(const std::string& hostPath, std::vector<uint8_t>& bytes)
{
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Replaces an existing file. The close is evaluated before ok in the result, so the file is closed
// even after a short write.
bool Datakit_WriteFile(const std::string& hostPath, const std::vector<uint8_t>& bytes)
{
    FILE* fp = std::fopen(hostPath.c_str(), "wb");
    if (!fp)
        return false;
    // An empty vector may hold no buffer at all, which fwrite must not see.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // Bytes still buffered are written by the close; its failure is the write's.
    return std::fclose(fp) == 0 && ok;
}

bool Datakit_ReadFolder(const std::string& hostDir, std::vector<DatakitEntry>& out)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> items;
    // A failed step leaves its error in ec and ends the loop; the check after it tells that from a
    // normal end.
    for (auto it = fs::recursive_directory_iterator(hostDir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        items.push_back(it->path());
    if (ec)
        return false;
    // Sorting makes the result independent of the host's listing order and puts a folder before
    // its contents, since its path is a prefix of theirs.
    std::sort(items.begin(), items.end());
    for (const fs::path& p : items) {
        std::string rel = fs::relative(p, hostDir, ec).generic_string();
        if (ec)
            return false;
        char name[4096];
        Plat_Utf8ToCp1252(rel.c_str(), name, sizeof name);
        // Time, attributes and hints keep their defaults; the host's values are not carried over.
        DatakitEntry e;
        e.path = name;
        std::replace(e.path.begin(), e.path.end(), '/', '\\');
        e.directory = fs::is_directory(p, ec);
        if (!e.directory && !Datakit_ReadFile(p.string(), e.data))
            return false;
        out.push_back(std::move(e));
    }
    return true;
}

bool Datakit_WriteFolder(const std::string& hostDir, const std::vector<DatakitEntry>& entries)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(hostDir, ec);
    for (const DatakitEntry& e : entries) {
        char utf8[4096];
        Plat_Cp1252ToUtf8(e.path.c_str(), utf8, sizeof utf8);
        std::string rel = utf8;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        fs::path p = fs::path(hostDir) / rel;
        if (e.directory) {
            fs::create_directories(p, ec);
            continue;
        }
        // Creates the parent folders itself, so a file needs no folder entry before it. An error
        // here is not tested, but the write below then fails.
        fs::create_directories(p.parent_path(), ec);
        if (!Datakit_WriteFile(p.string(), e.data))
            return false;
    }
    return true;
}
