/*
 * Checks collections, streams that hold a whole tree of files and folders, by writing them through
 * the veVfs calls and comparing the result with the bytes Datakit_BuildCollection makes from the
 * same entries. SampleTree is the shared input: EngineWrite stores it and ExpectTree reads it
 * back, mostly over memory streams from OpenView (prepared bytes) or OpenOwned (a growing stream
 * whose bytes Contents copies out). Order matters throughout: a created file is closed before the
 * next one is created, a collection before its parent, and bytes are compared only once the
 * collection is closed. The later tests use small trees to pin down creation, searching, line
 * reading, growth and the refusal of damaged input.
 */
#include "VfsTestUtil.h"

#include "datakit/Collection.h"
#include "Base/Reader.h"

#include <cstring>
#include <functional>
#include <set>

namespace {

// Folders stand before the entries inside them, because EngineWrite creates entries in list order
// and the engine does not create a missing folder on the way to a file.
std::vector<DatakitEntry> SampleTree()
{
    std::vector<DatakitEntry> e;
    // One line ends in CR LF and the other in LF, so a byte-for-byte comparison shows if reading
    // or writing changed a line end.
    e.push_back(Datakit_File("readme.txt", Bytes("line one\r\nline two\n")));
    e.push_back(Datakit_Folder("Motions"));
    std::vector<uint8_t> walk(3000);
    // The bytes run 3, 10, 17 and so on modulo 256 and repeat only after 256 steps, so a block
    // read from a slightly wrong offset differs from the expected one.
    for (size_t i = 0; i < walk.size(); ++i)
        walk[i] = static_cast<uint8_t>(i * 7 + 3);
    DatakitEntry w = Datakit_File("Motions\\walk.mot", walk);
    // The eight bytes of the time all differ, so swapped halves or a wrong byte order cannot go
    // unnoticed.
    w.time = 0x0123456789ABCDEFULL;
    w.hints = Bytes("hint");
    e.push_back(w);
    e.push_back(Datakit_Folder("Motions\\Deep"));
    DatakitEntry x = Datakit_File("Motions\\Deep\\x.bin", {0xFF});
    x.attributes = 1;
    e.push_back(x);
    // A file of no bytes: EngineWrite only opens and closes it, and it must still appear in the
    // tree with size 0.
    e.push_back(Datakit_File("empty.dat", {}));
    // Name and content both hold a byte above 0x7F. The hex escape ends at the "r" because that is
    // no hex digit; a letter from a to f there would be taken into the number.
    e.push_back(Datakit_File("\xe1rbol.txt", Bytes("\xe1\n")));
    return e;
}

// Writes entries through the engine into a new collection over parent.
bool EngineWrite(veVFile* parent, const std::vector<DatakitEntry>& entries, const char* key)
{
    // The collection starts at the parent's current position. Here 12 opens it for creating, while
    // the tests use 9 to open an existing one for reading; a null key gives the plain form.
    veVFile* col = veVfs_OpenSystem(parent, veVfsKind_Collection, nullptr, key, 12);
    if (!col)
        return false;
    // A failed entry does not end the loop, so the collection is still closed below. Once ok is
    // false, the && skips the remaining writes and settings, and the result stays false.
    bool ok = true;
    for (const DatakitEntry& e : entries) {
        // Folders are created with the same 12 as the collection itself, files with the create
        // flag alone.
        veVFile* f = veVfs_OpenFile(e.path.c_str(), col, e.directory ? 12 : veVfsFlag_Create);
        if (!f) {
            ok = false;
            continue;
        }
        if (!e.data.empty())
            ok = ok && veVfs_Write(f, static_cast<uint32_t>(e.data.size()), e.data.data());
        if (e.time)
            ok = ok && veVfs_SetTime(f, e.time);
        if (!e.hints.empty())
            ok = ok && veVfs_SetHints(f, e.hints.data(), static_cast<uint32_t>(e.hints.size()));
        if (e.attributes & 1)
            ok = ok && veVfs_SetAttributes(f, 1);
        // Must happen before the next round: files being created share one append point, and a
        // second create is refused while one is open.
        veVfs_Close(f);
    }
    // Leaves the parent open and positioned just after the collection. Callers look at the
    // parent's bytes only after this close.
    veVfs_Close(col);
    return ok;
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function, so
// the calling test goes on with its next statement.
void ExpectTree(veVFile* col, const std::vector<DatakitEntry>& entries)
{
    for (const DatakitEntry& e : entries) {
        veVFile* f = veVfs_OpenFile(e.path.c_str(), col, e.directory ? 9 : veVfsFlag_ReadOnly);
        ASSERT_NE(f, nullptr) << e.path;
        veVFileProperties props;
        ASSERT_EQ(veVfs_GetProperties(f, &props), 1);
        EXPECT_EQ(props.time, e.time) << e.path;
        // Bit 0 is the attribute the entry carries. Bit 1 is not in the entry list: the engine
        // reports it for folders, so a folder with no attributes gives 2 and x.bin gives 1.
        EXPECT_EQ(props.attributes, (e.attributes & 1) | (e.directory ? 2u : 0u)) << e.path;
        // The hints are copied into a vector while the file is still open, then compared as a
        // whole; an entry without hints must give an empty range.
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(props.hints), static_cast<uint8_t*>(props.hints) + props.hintsSize), e.hints);
        if (!e.directory) {
            EXPECT_EQ(ReadAll(f), e.data) << e.path;
            // ReadAll has consumed the file, so one more byte must fail. If the file's end were
            // not kept, this read would return the first byte of whatever is stored behind it.
            uint8_t b;
            EXPECT_EQ(veVfs_Read(f, 1, &b), 0) << "one byte past the end of " << e.path;
        }
        veVfs_Close(f);
    }
}

// The const_cast is needed only because the block's data pointer is not const; the stream is
// opened read-only. Each caller keeps the vector alive and unchanged until it has closed the
// stream.
veVFile* OpenView(const std::vector<uint8_t>& bytes)
{
    veVfsMemoryBlock block{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
}

// A null block of size 0 together with the create flag gives a stream that starts empty and grows
// as it is written.
veVFile* OpenOwned()
{
    veVfsMemoryBlock block{nullptr, 0};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_Create);
}

// Returns a copy, so the bytes can still be used after the stream is closed, as CreatingRules
// does. If the context cannot be had, the result is empty and the comparison with the expected
// bytes fails.
std::vector<uint8_t> Contents(veVFile* memory)
{
    veVfsMemoryBlock ctx{};
    if (!veVfs_GetContext(memory, &ctx, sizeof ctx))
        return {};
    return std::vector<uint8_t>(static_cast<uint8_t*>(ctx.data), static_cast<uint8_t*>(ctx.data) + ctx.size);
}

// Opens bytes as a collection in memory and checks the sample tree in it.
void ExpectSampleIn(const std::vector<uint8_t>& bytes, const char* key)
{
    veVFile* m = OpenView(bytes);
    ASSERT_NE(m, nullptr);
    veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, key, 9);
    ASSERT_NE(col, nullptr);
    ExpectTree(col, SampleTree());
    veVfs_Close(col);
    veVfs_Close(m);
}

// Adds nothing to VfsScratch; it gives these tests their own suite name. The test framework builds
// a new fixture object for each test.
class VfsCollection : public VfsScratch {};

TEST_F(VfsCollection, EngineWritesWhatTheDatakitWritesPlainAndScrambled)
{
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the loop's list without a common type.
    for (const char* key : {static_cast<const char*>(nullptr), "abcdefgh"}) {
        std::vector<uint8_t> expected;
        ASSERT_TRUE(Datakit_BuildCollection(SampleTree(), key, 0, expected));
        // The first four bytes tell the two forms apart: "CF00" with a key, "VF00" without.
        EXPECT_EQ(std::memcmp(expected.data(), key ? "CF00" : "VF00", 4), 0);
        veVFile* m = OpenOwned();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(EngineWrite(m, SampleTree(), key));
        EXPECT_EQ(Contents(m), expected) << (key ? key : "no key");
        veVfs_Close(m);
        // Reads the Datakit's bytes. As they were just found equal to the engine's, this covers
        // reading for both writers.
        ExpectSampleIn(expected, key);
    }
}

TEST_F(VfsCollection, ReadsBackOverDiskFileByName)
{
    for (const char* key : {static_cast<const char*>(nullptr), "zyxwvuts"}) {
        veVFile* root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, 9);
        ASSERT_NE(root, nullptr);
        // The second round creates the same file again, so on disk creating over an existing name
        // succeeds. Inside a collection it is refused, as CreatingRules shows.
        veVFile* file = veVfs_OpenFile("pack.act", root, veVfsFlag_Create);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(EngineWrite(file, SampleTree(), key));
        veVfs_Close(file);
        veVfs_Close(root);
        // With no parent, the collection opens the disk file itself by name. The other letter case
        // shows that the name is matched without regard to case.
        veVFile* col = veVfs_OpenSystem(nullptr, veVfsKind_Collection, "PACK.ACT", key, 9);
        ASSERT_NE(col, nullptr);
        ExpectTree(col, SampleTree());
        veVfs_Close(col);
    }
}

TEST_F(VfsCollection, NestedInsideCollectionAndMemory)
{
    std::vector<uint8_t> inner;
    ASSERT_TRUE(Datakit_BuildCollection(SampleTree(), "abcdefgh", 0, inner));
    std::vector<uint8_t> outer;
    // No entry is given for the folder Bodies, yet it is opened below: Datakit_BuildCollection
    // adds missing folders, whereas the engine needs them created first.
    ASSERT_TRUE(Datakit_BuildCollection({Datakit_File("first.txt", Bytes("before\n")), Datakit_File("Bodies\\inner.col", inner)}, nullptr, 0, outer));

    veVFile* m = OpenView(outer);
    ASSERT_NE(m, nullptr);
    veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 9);
    ASSERT_NE(col, nullptr);
    veVFile* bodies = veVfs_OpenFile("bodies", col, 9);
    ASSERT_NE(bodies, nullptr);
    veVFile* f = veVfs_OpenFile("INNER.COL", bodies, veVfsFlag_ReadOnly);
    ASSERT_NE(f, nullptr);
    // The file serves as the parent stream, so the inner collection's offsets count from that
    // file's start. This is why bytes built for position 0 work unchanged although they lie 31
    // bytes into the outer collection: 24 of header and 7 of first.txt.
    veVFile* nested = veVfs_OpenSystem(f, veVfsKind_Collection, nullptr, "abcdefgh", 9);
    ASSERT_NE(nested, nullptr);
    ExpectTree(nested, SampleTree());
    // A collection's chain is itself alone; a directory's goes on outwards.
    EXPECT_EQ(veVfs_OpenFile("first.txt", nested, veVfsFlag_ReadOnly), nullptr);
    veVFile* up = veVfs_OpenFile("first.txt", bodies, veVfsFlag_ReadOnly);
    ASSERT_NE(up, nullptr);
    // The parent is the folder in which the file was found, here the collection's root, not the
    // folder the search started from.
    EXPECT_EQ(veVfs_GetParent(up), col);
    EXPECT_EQ(ReadAll(up), Bytes("before\n"));
    veVfs_Close(up);
    veVfs_Close(nested);
    veVfs_Close(f);
    veVfs_Close(bodies);
    veVfs_Close(col);
    veVfs_Close(m);

    // The engine writes the same nesting byte for byte.
    veVFile* out = OpenOwned();
    ASSERT_NE(out, nullptr);
    veVFile* w = veVfs_OpenSystem(out, veVfsKind_Collection, nullptr, nullptr, 12);
    ASSERT_NE(w, nullptr);
    veVFile* first = veVfs_OpenFile("first.txt", w, veVfsFlag_Create);
    ASSERT_EQ(veVfs_Write(first, 7, "before\n"), 1);
    veVfs_Close(first);
    // The folder may stay open while a file is created in it; only open files hold the append
    // point.
    veVFile* dir = veVfs_OpenFile("Bodies", w, 12);
    ASSERT_NE(dir, nullptr);
    veVFile* innerFile = veVfs_OpenFile("inner.col", dir, veVfsFlag_Create);
    ASSERT_NE(innerFile, nullptr);
    ASSERT_TRUE(EngineWrite(innerFile, SampleTree(), "abcdefgh"));
    veVfs_Close(innerFile);
    veVfs_Close(dir);
    veVfs_Close(w);
    EXPECT_EQ(Contents(out), outer);
    veVfs_Close(out);
}

// Offsets in the header are positions in the parent stream, not distances from the collection's
// start. With 100 bytes in front, the 24-byte header ends at 124, where the directory begins, and
// the 49-byte directory of an empty collection ends at 173.
TEST_F(VfsCollection, EmptyCollectionAtPosition100)
{
    veVFile* m = OpenOwned();
    ASSERT_NE(m, nullptr);
    std::vector<uint8_t> lead(100, 0xAA);
    ASSERT_EQ(veVfs_Write(m, 100, lead.data()), 1);
    veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 12);
    ASSERT_NE(col, nullptr);
    veVfs_Close(col);
    uint32_t pos = 0;
    ASSERT_EQ(veVfs_Tell(m, &pos), 1);
    EXPECT_EQ(pos, 173u);
    ASSERT_EQ(veVfs_Write(m, 5, "tail!"), 1);
    std::vector<uint8_t> bytes = Contents(m);
    ASSERT_EQ(bytes.size(), 178u);
    veReader r(bytes.data() + 100, 24);
    // Passes over the three words before the directory position: the tag, the version and word 8.
    r.skip(12);
    EXPECT_EQ(r.u32(), 124u);  // directory
    // Unlike its two neighbours this is a length: it counts from the collection's start and
    // includes the header, so 100 + 24 gives the directory position 124.
    EXPECT_EQ(r.u32(), 24u);   // data size
    EXPECT_EQ(r.u32(), 173u);  // end
    std::vector<uint8_t> alone;
    // The 100 tells the builder where the collection will lie, so that its offsets match. The
    // result holds only the collection's own 73 bytes, without the lead.
    ASSERT_TRUE(Datakit_BuildCollection({}, nullptr, 100, alone));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 100, bytes.begin() + 173), alone);

    // Read from position 100, closing leaves the parent just after it.
    ASSERT_EQ(veVfs_Seek(m, 100, veVfsSeek_Set), 1);
    col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 9);
    ASSERT_NE(col, nullptr);
    veVfs_Close(col);
    char tail[6] = {};
    ASSERT_EQ(veVfs_Read(m, 5, tail), 1);
    EXPECT_STREQ(tail, "tail!");
    veVfs_Close(m);
}

TEST_F(VfsCollection, CreatingRules)
{
    veVFile* m = OpenOwned();
    veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 12);
    ASSERT_NE(col, nullptr);
    // The folder does not exist yet, and creating a file does not create it.
    EXPECT_EQ(veVfs_OpenFile("Motions\\0", col, veVfsFlag_Create), nullptr);
    veVFile* d = veVfs_OpenFile("Motions", col, 12);
    ASSERT_NE(d, nullptr);
    veVfs_Close(d);
    veVFile* f = veVfs_OpenFile("Motions\\0", col, veVfsFlag_Create);
    ASSERT_NE(f, nullptr);
    // Files being created share one append point: a second one must wait.
    EXPECT_EQ(veVfs_OpenFile("other", col, veVfsFlag_Create), nullptr);
    ASSERT_EQ(veVfs_Write(f, 3, "abc"), 1);
    veVfs_Close(f);
    // The file was closed just before, so this refusal comes from the name alone: names that
    // differ only in case are the same name, for files and for folders.
    EXPECT_EQ(veVfs_OpenFile("MOTIONS\\0", col, veVfsFlag_Create), nullptr);
    EXPECT_EQ(veVfs_OpenFile("motions", col, 12), nullptr);
    EXPECT_EQ(veVfs_OpenFile("Motions\\0\\x", col, veVfsFlag_Create), nullptr);  // inside a file
    // A leading, doubled or trailing separator makes a path unknown, while the empty path stands
    // for the collection itself and exists.
    struct Lookup {
        const char* path;
        int exists;
    } lookups[] = {{"motions\\0", 1}, {"\\Motions", 0}, {"Motions\\\\0", 0}, {"Motions\\", 0}, {"", 1}, {"nothing", 0}};
    for (const Lookup& l : lookups)
        EXPECT_EQ(veVfs_FileExists(col, l.path), l.exists) << l.path;

    // Rewriting a file in place leaves no gap before the next created one.
    f = veVfs_OpenFile("Motions\\0", col, veVfsFlag_ReadWrite);
    ASSERT_NE(f, nullptr);
    // Replaces only the first byte, since the file opens at its start and is not shortened: "abc"
    // becomes "Abc". The next file must therefore begin after three bytes, at 27, not after the
    // one just written.
    ASSERT_EQ(veVfs_Write(f, 1, "A"), 1);
    veVfs_Close(f);
    f = veVfs_OpenFile("b", col, veVfsFlag_Create);
    ASSERT_EQ(veVfs_Write(f, 2, "bb"), 1);
    veVfs_Close(f);
    veVfs_Close(col);
    std::vector<uint8_t> expected;
    ASSERT_TRUE(Datakit_BuildCollection({Datakit_Folder("Motions"), Datakit_File("Motions\\0", Bytes("Abc")), Datakit_File("b", Bytes("bb"))}, nullptr, 0, expected));
    std::vector<uint8_t> written = Contents(m);
    EXPECT_EQ(written, expected);
    veVfs_Close(m);

    // Opened for reading: nothing may be created or rewritten in it.
    veVFile* v = OpenView(written);
    col = veVfs_OpenSystem(v, veVfsKind_Collection, nullptr, nullptr, 9);
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(veVfs_OpenFile("new", col, veVfsFlag_Create), nullptr);
    EXPECT_EQ(veVfs_OpenFile("b", col, veVfsFlag_ReadWrite), nullptr);
    veVfs_Close(col);
    veVfs_Close(v);
}

TEST_F(VfsCollection, FinderPatterns)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Datakit_BuildCollection({Datakit_File("a.txt", Bytes("1")), Datakit_File("b.bmp", Bytes("22")), Datakit_File("noext", Bytes("3")), Datakit_Folder("Dir"), Datakit_File("Dir\\c.txt", Bytes("4"))}, nullptr, 0, bytes));
    veVFile* m = OpenView(bytes);
    veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 9);
    ASSERT_NE(col, nullptr);
    // "*.*" also takes names without a dot, "*" takes only those, and "?.*" wants exactly one
    // character before the dot. A search covers one folder, so c.txt appears only when its folder
    // is named in the pattern.
    struct Case {
        const char* pattern;
        std::vector<std::string> names;  // newest first
    } cases[] = {
        {"*.*", {"Dir", "noext", "b.bmp", "a.txt"}},
        {"*", {"Dir", "noext"}},
        {"*.txt", {"a.txt"}},
        {"?.*", {"b.bmp", "a.txt"}},
        {"dir\\*.*", {"c.txt"}},
    };
    for (const Case& c : cases) {
        veVfsFinder* finder = veVfs_FinderCreate(col, c.pattern);
        ASSERT_NE(finder, nullptr) << c.pattern;
        veVFileProperties props;
        // A new finder stands before its first match, so there are no properties until FinderNext
        // has succeeded once.
        EXPECT_EQ(veVfs_FinderGetProperties(finder, &props), 0);
        std::vector<std::string> names;
        while (veVfs_FinderNext(finder)) {
            ASSERT_EQ(veVfs_FinderGetProperties(finder, &props), 1);
            names.emplace_back(props.name);
        }
        EXPECT_EQ(names, c.names) << c.pattern;
        veVfs_FinderDestroy(finder);
    }
    // A missing folder gives no finder at all, which differs from a finder that matches nothing.
    EXPECT_EQ(veVfs_FinderCreate(col, "missing\\*"), nullptr);
    veVfs_Close(col);
    veVfs_Close(m);
}

TEST_F(VfsCollection, LastLineRuleOverMemoryAndDisk)
{
    // A last line without LF is not returned: "a\nb" yields only "a\n". In the file that follows,
    // the leading LF would complete the "b", so reading too far would show up as an extra line.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb\n", {"a\n", "b\n"}},
        {"a\nb", {"a\n"}},
        {"one line\n", {"one line\n"}},
        {"x\r\ny\r\n", {"x\r\n", "y\r\n"}},  // over memory the line ends stay as stored
    };
    for (const char* key : {static_cast<const char*>(nullptr), "abcdefgh"}) {
        for (const Case& c : cases) {
            std::vector<uint8_t> bytes;
            // The file is followed by another, so a reader that ran past
            // its end would see "NEXT".
            ASSERT_TRUE(Datakit_BuildCollection({Datakit_File("t.txt", Bytes(c.text)), Datakit_File("u", Bytes("\nNEXT\n"))}, key, 0, bytes));
            ASSERT_TRUE(Datakit_WriteFile("t.col", bytes));
            for (bool onDisk : {false, true}) {
                // In memory the collection gets a parent and no name; on disk it gets a name and
                // no parent.
                veVFile* m = onDisk ? nullptr : OpenView(bytes);
                veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, onDisk ? "t.col" : nullptr, key, 9);
                ASSERT_NE(col, nullptr);
                veVFile* f = veVfs_OpenFile("t.txt", col, veVfsFlag_ReadOnly);
                ASSERT_NE(f, nullptr);
                // A copy, because the same case is used for both media and the change below must
                // not carry over.
                std::vector<std::string> want = c.lines;
                if (onDisk || key)  // the disk kind and scrambled files make every line end one LF
                    for (std::string& l : want)
                        if (l.size() >= 2 && l[l.size() - 2] == '\r')
                            l.erase(l.size() - 2, 1);
                EXPECT_EQ(ReadLines(f), want) << c.text << (onDisk ? " on disk" : " in memory") << (key ? " scrambled" : "");
                veVfs_Close(f);
                veVfs_Close(col);
                veVfs_Close(m);
            }
        }
    }
}

TEST_F(VfsCollection, RewrittenFileGrowsOnlyWhenNothingFollowsIt)
{
    // Files lie one after the other: a stored file that grew in place would
    // overwrite the next one.
    veVFile* m = OpenOwned();
    veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 12);
    ASSERT_NE(col, nullptr);
    for (const char* name : {"a", "b"}) {
        veVFile* f = veVfs_OpenFile(name, col, veVfsFlag_Create);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(veVfs_Write(f, 4, name[0] == 'a' ? "AAAA" : "BBBB"), 1);
        veVfs_Close(f);
    }
    veVFile* a = veVfs_OpenFile("a", col, veVfsFlag_ReadWrite);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(veVfs_Seek(a, 2, veVfsSeek_Set), 1);
    // From position 2 the write would end at 6, past the size of 4, so it is refused as a whole.
    // The position stays at 2, which is where the next write puts "aa" to give "AAaa".
    EXPECT_EQ(veVfs_Write(a, 4, "xxxx"), 0);
    EXPECT_EQ(veVfs_Write(a, 2, "aa"), 1);
    veVfs_Close(a);

    veVFile* b = veVfs_OpenFile("b", col, veVfsFlag_ReadWrite);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(veVfs_OpenFile("c", col, veVfsFlag_Create), nullptr);  // would start inside b's growth
    // Nothing is stored after b, so it may grow: two bytes added at its end make the size 6.
    ASSERT_EQ(veVfs_Seek(b, 0, veVfsSeek_End), 1);
    EXPECT_EQ(veVfs_Write(b, 2, "CC"), 1);
    veVfs_Close(b);
    veVfs_Close(col);

    std::vector<uint8_t> expected;
    ASSERT_TRUE(Datakit_BuildCollection({Datakit_File("a", Bytes("AAaa")), Datakit_File("b", Bytes("BBBBCC"))}, nullptr, 0, expected));
    EXPECT_EQ(Contents(m), expected);
    veVfs_Close(m);
}

TEST_F(VfsCollection, SeekPastTheEndOfAFileThatIsFollowedIsRefused)
{
    // A seek takes the file's size along as a write does: a stored file that
    // is not the last one would overlap the next on close.
    veVFile* m = OpenOwned();
    veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 12);
    ASSERT_NE(col, nullptr);
    for (const char* name : {"a", "b"}) {
        veVFile* f = veVfs_OpenFile(name, col, veVfsFlag_Create);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(veVfs_Write(f, 4, name[0] == 'a' ? "AAAA" : "BBBB"), 1);
        veVfs_Close(f);
    }
    veVFile* a = veVfs_OpenFile("a", col, veVfsFlag_ReadWrite);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(veVfs_Seek(a, 8, veVfsSeek_Set), 0);
    EXPECT_EQ(veVfs_Seek(a, 1, veVfsSeek_End), 0);
    // The 99 is a value that Tell must replace; without it, a call that stored nothing could pass
    // for position 0.
    uint32_t at = 99, size = 0;
    ASSERT_EQ(veVfs_Tell(a, &at), 1);
    EXPECT_EQ(at, 0u) << "a refused seek leaves the position";
    EXPECT_EQ(veVfs_Seek(a, 4, veVfsSeek_Set), 1) << "the end itself is no growth";
    ASSERT_EQ(veVfs_Size(a, &size), 1);
    EXPECT_EQ(size, 4u);
    veVfs_Close(a);

    // The last file may still grow by a seek.
    veVFile* b = veVfs_OpenFile("b", col, veVfsFlag_ReadWrite);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(veVfs_Seek(b, 6, veVfsSeek_Set), 1);
    ASSERT_EQ(veVfs_Size(b, &size), 1);
    EXPECT_EQ(size, 6u);
    veVfs_Close(b);
    veVfs_Close(col);

    // Closing the collection left the stream behind it, and a collection is opened at the current
    // position, so the stream has to go back to the start first.
    ASSERT_EQ(veVfs_Seek(m, 0, veVfsSeek_Set), 1);
    veVFile* read = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 9);
    ASSERT_NE(read, nullptr);
    veVFile* fa = veVfs_OpenFile("a", read, veVfsFlag_ReadOnly);
    ASSERT_NE(fa, nullptr);
    EXPECT_EQ(ReadAll(fa), Bytes("AAAA"));
    veVfs_Close(fa);
    veVFile* fb = veVfs_OpenFile("b", read, veVfsFlag_ReadOnly);
    ASSERT_NE(fb, nullptr);
    const std::vector<uint8_t> bb = ReadAll(fb);
    ASSERT_EQ(bb.size(), 6u);
    // Only the four written bytes are compared. The two gained by the seek were never written, and
    // the test makes no demand on their values.
    EXPECT_EQ(std::vector<uint8_t>(bb.begin(), bb.begin() + 4), Bytes("BBBB"));
    veVfs_Close(fb);
    veVfs_Close(read);
    veVfs_Close(m);
}

TEST_F(VfsCollection, SeekPastTheEndOfAReadOnlyFileKeepsItsSize)
{
    // A read-only file that took its size from a seek past its end would
    // then read the bytes of the file stored after it.
    for (const char* key : {static_cast<const char*>(nullptr), "abcdefgh"}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(Datakit_BuildCollection({Datakit_File("a", Bytes("AAAA")), Datakit_File("b", Bytes("BBBB"))}, key, 0, bytes));
        veVFile* m = OpenView(bytes);
        ASSERT_NE(m, nullptr);
        veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, key, 9);
        ASSERT_NE(col, nullptr);
        veVFile* f = veVfs_OpenFile("a", col, veVfsFlag_ReadOnly);
        ASSERT_NE(f, nullptr);
        // The result is deliberately left open; what counts is that the size stays 4 afterwards.
        // Offset 8 from the start of a is exactly the end of b.
        veVfs_Seek(f, 8, veVfsSeek_Set);
        uint32_t size = 0;
        ASSERT_EQ(veVfs_Size(f, &size), 1);
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(veVfs_EOF(f), 0);
        // The end itself is a valid position. With a size wrongly grown to 8, the read below would
        // return "BBBB" here.
        ASSERT_EQ(veVfs_Seek(f, 4, veVfsSeek_Set), 1);
        char got[4] = {};
        EXPECT_EQ(veVfs_Read(f, 4, got), 0);
        char line[16];
        EXPECT_EQ(veVfs_GetS(f, sizeof line, line), 0);
        EXPECT_EQ(ReadAll(f), Bytes("AAAA"));
        veVfs_Close(f);
        veVfs_Close(col);
        veVfs_Close(m);
    }
}

// Stores the lowest byte first: 31 becomes 1F 00 00 00. The caller must make sure that four bytes
// exist from at onwards, as there is no range check.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(VfsCollection, DamagedCollectionsFailToOpen)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE(Datakit_BuildCollection({Datakit_File("ab.txt", Bytes("hello\n"))}, nullptr, 0, good));
    const size_t D = 30;  // directory position: header and 6 bytes of data
    // Guards the fixed offsets used below: if the directory's layout changed, they would hit other
    // fields. An empty directory takes 49 bytes, so the entry for ab.txt adds 43.
    ASSERT_EQ(good.size(), D + 92);
    // Each case changes one thing and keeps the rest consistent where another check would catch it
    // first. In the last one the vector, the directory's count and the end all grow by one byte,
    // so only the tree, which ends earlier, reveals it. A file size of 0xFFFFFFFF added to
    // position 24 wraps to 23 in 32 bits, so a plain sum would look small enough.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool opens;
    } cases[] = {
        {"untouched", [](auto&) {}, true},
        {"word 8 is 2", [](auto& b) { Set32(b, 8, 2); }, true},
        {"tag", [](auto& b) { b[0] = 'X'; }, false},
        {"version", [](auto& b) { b[4] = 1; }, false},
        {"word 8 is 1", [](auto& b) { Set32(b, 8, 1); }, false},
        {"directory moved", [](auto& b) { Set32(b, 12, D + 1); }, false},
        {"directory far out", [](auto& b) { Set32(b, 12, 0xFFFFFFF0u); Set32(b, 16, 0xFFFFFFF0u); }, false},
        {"data size", [](auto& b) { Set32(b, 16, 7); }, false},
        {"end past the file", [](auto& b) { Set32(b, 20, D + 93); }, false},
        {"end inside directory", [](auto& b) { Set32(b, 20, D + 50); }, false},
        {"directory tag", [](auto& b) { b[D] = 'X'; }, false},
        {"block count huge", [](auto& b) { Set32(b, D + 4, 0x7FFFFFFF); }, false},
        {"block count short", [](auto& b) { Set32(b, D + 4, 91); }, false},
        {"no root", [](auto& b) { Set32(b, D + 8, 0xFFFFFFFFu); }, false},
        {"root not a directory", [](auto& b) { Set32(b, D + 25, 0); }, false},
        {"name length huge", [](auto& b) { Set32(b, D + 45, 0xFFFFFFF0u); }, false},
        {"name length zero", [](auto& b) { Set32(b, D + 45, 0); }, false},
        {"name without its zero", [](auto& b) { b[D + 55] = 'x'; }, false},
        {"file size past directory", [](auto& b) { Set32(b, D + 68, 7); }, false},
        {"file size huge", [](auto& b) { Set32(b, D + 68, 0xFFFFFFFFu); }, false},
        {"file inside header", [](auto& b) { Set32(b, D + 72, 10); }, false},
        {"file past the end", [](auto& b) { Set32(b, D + 72, 0x7FFFFFF0); }, false},
        {"hints huge", [](auto& b) { Set32(b, D + 76, 0xFFFFFFF0u); }, false},
        {"child slot cut off", [](auto& b) { Set32(b, D + 80, 0); }, false},
        {"bytes left after the tree", [](auto& b) { b.push_back(0); Set32(b, D + 4, 93); Set32(b, 20, D + 93); }, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // Runs before the stream is opened, because a case may lengthen the vector and so move its
        // bytes.
        c.damage(bytes);
        veVFile* m = OpenView(bytes);
        ASSERT_NE(m, nullptr);
        veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 9);
        EXPECT_EQ(col != nullptr, c.opens) << c.what;
        veVfs_Close(col);
        veVfs_Close(m);
    }
    // Tries each shorter length from 0 to 121. The header gives 122 as the end, so even one
    // missing byte must be noticed.
    for (size_t len = 0; len < good.size(); ++len) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
        veVFile* m = OpenView(cut);
        veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 9);
        EXPECT_EQ(col, nullptr) << "cut to " << len;
        veVfs_Close(col);
        veVfs_Close(m);
    }
}

// Asserts nothing about the outcome, since a flipped bit in file data or a time can leave a
// collection that still opens. The test passes when each variant can be opened, searched, read and
// closed without bringing the program down.
TEST_F(VfsCollection, EveryFlippedBitOpensSafely)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE(Datakit_BuildCollection(SampleTree(), nullptr, 0, good));
    for (size_t i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> bytes = good;
            bytes[i] ^= static_cast<uint8_t>(1 << bit);
            veVFile* m = OpenView(bytes);
            veVFile* col = veVfs_OpenSystem(m, veVfsKind_Collection, nullptr, nullptr, 9);
            if (col) {
                veVfsFinder* finder = veVfs_FinderCreate(col, "*.*");
                veVFileProperties props;
                // "*.*" lists the root folder only, so files inside Motions are not read here. The
                // loop also ends as soon as the properties of a match cannot be had.
                while (finder && veVfs_FinderNext(finder) && veVfs_FinderGetProperties(finder, &props)) {
                    veVFile* f = veVfs_OpenFile(props.name, col, veVfsFlag_ReadOnly);
                    ReadAll(f);
                    veVfs_Close(f);
                }
                veVfs_FinderDestroy(finder);
            }
            veVfs_Close(col);
            veVfs_Close(m);
        }
    }
}

} // namespace
