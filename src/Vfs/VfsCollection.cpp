// File-system kind 3: many files and directories inside one file, with a
// directory tree at its end. A collection sits on a parent veVFile (a disk
// file, a memory file or a file of another collection) from the parent's
// position at open; every position stored in it is a position in the parent.
//
// Layout at base B: a 24-byte header, the file data, then the directory
// block "DT01" with the node tree written depth first (node, its first child
// slot, its next sibling slot; -1 for an empty slot). The header and the
// directory are never scrambled; file data is XORed with the scramble byte.
//
// Everything read from the header and the tree is checked against the
// parent's size before it is used or allocated, and the tree is read and
// freed without recursion, so a garbled collection fails to open instead of
// reading out of bounds or exhausting the stack.
#include "Vfs/Vfs.h"

#include "Base/Heap.h"
#include "Base/Reader.h"
#include "Base/Text.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kNoNode = 0xFFFFFFFFu;
constexpr size_t kMaxComponent = 263;

// The header as it is stored.
struct CollectionHeader {
    char tag[4];
    uint16_t version;
    uint16_t reserved;
    uint32_t word8;
    uint32_t directoryPosition;
    uint32_t dataSize;
    uint32_t endPosition;
};
static_assert(sizeof(CollectionHeader) == kHeaderSize, "collection header is 24 bytes");
static_assert(offsetof(CollectionHeader, word8) == 8, "");
static_assert(offsetof(CollectionHeader, directoryPosition) == 12, "");
static_assert(offsetof(CollectionHeader, dataSize) == 16, "");
static_assert(offsetof(CollectionHeader, endPosition) == 20, "");

struct Node {
    char* name;
    uint64_t time;
    uint32_t attributes;
    uint32_t size;
    void* hints;
    uint32_t hintsSize;
    uint32_t dataPosition;
    Node* child;
    Node* sibling;
};

struct Handle {
    char tag[4];                // "VF01"
    veVFile* parent;
    Handle* collection;         // the collection's own handle
    Node* node;                 // a file or directory opened inside
    Node* tree;                 // set for a file system, null for a file
    uint32_t base;
    uint32_t position;
    uint32_t size;
    uint8_t scramble;
    int flags;
    uint32_t endPosition;
    int isCollection;
    uint32_t dataSize;
    int writersOpen;            // on the collection: files still open for writing
};

struct Finder {
    char tag[4];                // "VF02"
    Node* directory;
    Node* current;              // the last match, or null before the first
    Node* next;                 // where the search goes on
    char* namePattern;
    char* extPattern;
};

// A growing array from the engine heap.
template <typename T>
struct HeapArray {
    T* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    bool failed = false;
    ~HeapArray() { veHeap_Free(items); }
    bool push(const T& v)
    {
        if (failed)
            return false;
        if (count == capacity) {
            size_t grown = capacity ? capacity * 2 : 64;
            void* p = veHeap_Realloc(items, grown * sizeof(T));
            if (!p) {
                failed = true;
                return false;
            }
            items = static_cast<T*>(p);
            capacity = grown;
        }
        items[count++] = v;
        return true;
    }
    T pop() { return items[--count]; }
};

// Byte buffer with the interface veWriter expects.
struct HeapBytes {
    HeapArray<uint8_t> a;
    struct End {};
    End end() { return {}; }
    void insert(End, const uint8_t* b, const uint8_t* e)
    {
        for (; b != e; ++b)
            a.push(*b);
    }
    void push_back(uint8_t v) { a.push(v); }
    size_t size() const { return a.count; }
    uint8_t& operator[](size_t i) { return a.items[i]; }
};

Handle* AsHandle(void* h)
{
    Handle* c = static_cast<Handle*>(h);
    return c && std::memcmp(c->tag, "VF01", 4) == 0 ? c : nullptr;
}

Handle* AsSystem(void* h)
{
    Handle* c = AsHandle(h);
    return c && c->tree ? c : nullptr;
}

Handle* AsFile(void* h)
{
    Handle* c = AsHandle(h);
    return c && !c->tree && !c->isCollection && c->node ? c : nullptr;
}

uint8_t ScrambleByte(const char* key)
{
    if (!key)
        return 0;
    uint8_t b = 0;
    for (int i = 0; i < 8 && key[i]; ++i)
        b = static_cast<uint8_t>(b | ((static_cast<uint8_t>(key[i]) & 1u) << i));
    return b;
}

Node* NewNode(const char* name, size_t nameLen)
{
    Node* n = static_cast<Node*>(veHeap_AllocateClear(sizeof(Node) + nameLen + 1));
    if (!n)
        return nullptr;
    n->name = reinterpret_cast<char*>(n + 1);
    std::memcpy(n->name, name, nameLen);
    n->name[nameLen] = 0;
    return n;
}

// Frees a tree of any shape in linear time without recursion: a node with a
// child is rotated so that its child comes first.
void FreeTree(Node* n)
{
    while (n) {
        if (n->child) {
            Node* c = n->child;
            n->child = c->sibling;
            c->sibling = n;
            n = c;
        } else {
            Node* next = n->sibling;
            veHeap_Free(n->hints);
            veHeap_Free(n);
            n = next;
        }
    }
}

// Reads the tree from the block's bytes. Each file's data range must lie in
// the data area [dataStart, dataEnd).
Node* ParseTree(veReader& r, uint32_t dataStart, uint32_t dataEnd)
{
    Node* root = nullptr;
    HeapArray<Node**> pending;
    pending.push(&root);
    bool ok = true;
    while (ok && pending.count) {
        Node** where = pending.pop();
        uint32_t marker = r.u32();
        if (!r.ok()) {
            ok = false;
            break;
        }
        if (marker == kNoNode) {
            *where = nullptr;
            continue;
        }
        uint32_t nameLen = r.u32();
        const uint8_t* name = r.view(nameLen);
        // The length counts the terminating zero, which must be the only one.
        if (!name || nameLen == 0 || name[nameLen - 1] != 0 || std::memchr(name, 0, nameLen) != name + nameLen - 1) {
            ok = false;
            break;
        }
        Node* n = NewNode(reinterpret_cast<const char*>(name), nameLen - 1);
        if (!n) {
            ok = false;
            break;
        }
        *where = n;
        n->time = r.u64();
        n->attributes = r.u32();
        n->size = r.u32();
        n->dataPosition = r.u32();
        n->hintsSize = r.u32();
        const uint8_t* hints = r.view(n->hintsSize);
        if (!r.ok()) {
            n->hintsSize = 0;
            ok = false;
            break;
        }
        if (n->hintsSize) {
            n->hints = veHeap_Allocate(n->hintsSize);
            if (!n->hints) {
                n->hintsSize = 0;
                ok = false;
                break;
            }
            std::memcpy(n->hints, hints, n->hintsSize);
        }
        bool isDirectory = (n->attributes & veVfsAttr_Directory) != 0;
        if (!isDirectory || n->size) {
            if (n->dataPosition < dataStart || n->dataPosition > dataEnd || n->size > dataEnd - n->dataPosition) {
                ok = false;
                break;
            }
        }
        ok = pending.push(&n->sibling) && pending.push(&n->child);
    }
    if (!ok || pending.count || pending.failed) {
        FreeTree(root);
        return nullptr;
    }
    return root;
}

bool WriteTree(const Node* root, HeapBytes& out)
{
    veWriter<HeapBytes> w(out);
    HeapArray<const Node*> pending;
    pending.push(root);
    while (pending.count) {
        const Node* n = pending.pop();
        if (!n) {
            w.u32(kNoNode);
            continue;
        }
        uint32_t nameLen = static_cast<uint32_t>(std::strlen(n->name) + 1);
        w.u32(0);
        w.u32(nameLen);
        w.bytes(n->name, nameLen);
        w.u32(static_cast<uint32_t>(n->time));
        w.u32(static_cast<uint32_t>(n->time >> 32));
        w.u32(n->attributes);
        w.u32(n->size);
        w.u32(n->dataPosition);
        w.u32(n->hintsSize);
        if (n->hintsSize)
            w.bytes(n->hints, n->hintsSize);
        pending.push(n->sibling);
        pending.push(n->child);
    }
    return !pending.failed && !out.a.failed;
}

bool NameEquals(const char* a, size_t aLen, const char* b)
{
    return std::strlen(b) == aLen && veStr_INCompare(a, b, aLen) == 0;
}

Node* FindChild(Node* dir, const char* name, size_t len)
{
    for (Node* c = dir->child; c; c = c->sibling)
        if (NameEquals(name, len, c->name))
            return c;
    return nullptr;
}

// Walks backslash-separated components below node. An empty path is the node
// itself; a leading or doubled backslash finds nothing. *last receives the
// last component's text and *lastParent the node it would hang from when
// only that component is missing.
Node* Lookup(Node* node, const char* path, Node** lastParent, const char** last, size_t* lastLen)
{
    if (lastParent)
        *lastParent = nullptr;
    if (!path || !*path)
        return node;
    Node* cur = node;
    const char* p = path;
    for (;;) {
        const char* sep = std::strchr(p, '\\');
        size_t len = sep ? static_cast<size_t>(sep - p) : std::strlen(p);
        if (len == 0 || len > kMaxComponent)
            return nullptr;
        Node* child = FindChild(cur, p, len);
        if (!sep) {
            if (!child && lastParent) {
                *lastParent = cur;
                *last = p;
                *lastLen = len;
            }
            return child;
        }
        if (!child)
            return nullptr;
        cur = child;
        p = sep + 1;
    }
}

Handle* NewHandle()
{
    Handle* h = static_cast<Handle*>(veHeap_AllocateClear(sizeof(Handle)));
    if (h)
        std::memcpy(h->tag, "VF01", 4);
    return h;
}

// A collection opened for writing, or a file opened to be written.
bool Writable(const Handle* h)
{
    return (h->flags & (veVfsFlag_ReadWrite | veVfsFlag_Create)) != 0;
}

// After each parent operation the file's position is taken back from the
// parent, so it stays right whatever the parent did. Only a file that can be
// written grows with its position: a read-only file sought past its end must
// not take in the bytes stored after it.
bool SyncPosition(Handle* f)
{
    uint32_t at = 0;
    if (!veVfs_Tell(f->parent, &at) || at < f->base)
        return false;
    f->position = at - f->base;
    if (f->position > f->size && Writable(f))
        f->size = f->position;
    return true;
}

bool SeekParent(veVFile* parent, uint64_t target)
{
    return target <= INT32_MAX && veVfs_Seek(parent, static_cast<int32_t>(target), veVfsSeek_Set);
}

void Col_FinderDestroy(void* h);

void* Col_FinderCreate(veVFile*, void* fsh, const char* pattern)
{
    Handle* c = AsSystem(fsh);
    if (!c || !pattern)
        return nullptr;
    const char* slash = std::strrchr(pattern, '\\');
    char dirPath[1024];
    const char* namePart = pattern;
    if (slash) {
        if (!veStr_CopyN(dirPath, sizeof dirPath, pattern, static_cast<size_t>(slash - pattern)))
            return nullptr;
        namePart = slash + 1;
    } else {
        dirPath[0] = 0;
    }
    Node* dir = Lookup(c->tree, dirPath, nullptr, nullptr, nullptr);
    if (!dir)
        return nullptr;
    Finder* f = static_cast<Finder*>(veHeap_AllocateClear(sizeof(Finder)));
    if (!f)
        return nullptr;
    std::memcpy(f->tag, "VF02", 4);
    f->directory = dir;
    f->next = dir->child;
    const char* dot = std::strrchr(namePart, '.');
    size_t nameLen = dot ? static_cast<size_t>(dot - namePart) : std::strlen(namePart);
    f->namePattern = static_cast<char*>(veHeap_Allocate(nameLen + 1));
    f->extPattern = veVfs_StrDup(dot ? dot + 1 : "");
    if (!f->namePattern || !f->extPattern) {
        Col_FinderDestroy(f);
        return nullptr;
    }
    veStr_CopyN(f->namePattern, nameLen + 1, namePart, nameLen);
    return f;
}

bool ChildMatches(const Node* n, const Finder* f)
{
    char base[kMaxComponent + 1];
    const char* dot = std::strrchr(n->name, '.');
    size_t len = dot ? static_cast<size_t>(dot - n->name) : std::strlen(n->name);
    if (!veStr_CopyN(base, sizeof base, n->name, len))
        return false;
    return veVfs_DirMatch(base, f->namePattern) && veVfs_DirMatch(dot ? dot + 1 : "", f->extPattern);
}

int Col_FinderNext(void* h)
{
    Finder* f = static_cast<Finder*>(h);
    if (!f)
        return 0;
    f->current = nullptr;
    while (f->next) {
        Node* n = f->next;
        f->next = n->sibling;
        if (ChildMatches(n, f)) {
            f->current = n;
            return 1;
        }
    }
    return 0;
}

int NodeProperties(const Node* n, veVFileProperties* out)
{
    if (!n || !out || std::strlen(n->name) >= sizeof out->name)
        return 0;
    out->time = n->time;
    out->attributes = n->attributes;
    out->size = n->size;
    out->hints = n->hints;
    out->hintsSize = n->hintsSize;
    return veStr_Copy(out->name, sizeof out->name, n->name);
}

int Col_FinderGetProperties(void* h, veVFileProperties* out)
{
    Finder* f = static_cast<Finder*>(h);
    return f ? NodeProperties(f->current, out) : 0;
}

void Col_FinderDestroy(void* h)
{
    Finder* f = static_cast<Finder*>(h);
    if (!f)
        return;
    veHeap_Free(f->namePattern);
    veHeap_Free(f->extPattern);
    veHeap_Free(f);
}

// The handle of a collection at position base of parent. It takes tree, which
// is freed here when no handle can be made.
Handle* NewCollection(veVFile* parent, Node* tree, uint32_t base, uint8_t scramble, int flags, uint32_t endPosition, uint32_t dataSize)
{
    Handle* h = NewHandle();
    if (!h) {
        FreeTree(tree);
        return nullptr;
    }
    h->parent = parent;
    h->collection = h;
    h->tree = tree;
    h->base = base;
    h->scramble = scramble;
    h->flags = flags;
    h->endPosition = endPosition;
    h->isCollection = 1;
    h->dataSize = dataSize;
    return h;
}

// Reads the header at the parent's position B and the directory it points
// to. Every offset is checked against the parent's size first.
Handle* OpenExisting(veVFile* parent, uint32_t base, uint8_t scramble, int flags)
{
    uint32_t parentSize = 0;
    if (!veVfs_Size(parent, &parentSize) || parentSize < base || parentSize - base < kHeaderSize)
        return nullptr;
    uint8_t raw[kHeaderSize];
    if (!veVfs_Read(parent, kHeaderSize, raw))
        return nullptr;
    veReader hr(raw, sizeof raw);
    char tag[4];
    hr.bytes(tag, 4);
    uint16_t version = hr.u16();
    hr.u16();
    uint32_t word8 = hr.u32();
    uint32_t dirPos = hr.u32();
    uint32_t dataSize = hr.u32();
    uint32_t endPos = hr.u32();
    if (!hr.ok() || (std::memcmp(tag, "VF00", 4) != 0 && std::memcmp(tag, "CF00", 4) != 0) || version != 0 || word8 == 1)
        return nullptr;
    // The data area runs from B + 24 up to the directory, which the data
    // size reaches exactly; the directory block and the end lie in the parent.
    if (dataSize < kHeaderSize || static_cast<uint64_t>(base) + dataSize != dirPos || dirPos > parentSize || parentSize - dirPos < 8)
        return nullptr;
    if (!SeekParent(parent, dirPos))
        return nullptr;
    uint8_t head[8];
    if (!veVfs_Read(parent, 8, head))
        return nullptr;
    veReader dr(head, sizeof head);
    char dirTag[4];
    dr.bytes(dirTag, 4);
    uint32_t blockSize = dr.u32();
    if (std::memcmp(dirTag, "DT01", 4) != 0 || blockSize < 8 + 4 || blockSize > parentSize - dirPos)
        return nullptr;
    if (endPos < dirPos + blockSize || endPos > parentSize)
        return nullptr;
    uint32_t treeBytes = blockSize - 8;
    uint8_t* block = static_cast<uint8_t*>(veHeap_Allocate(treeBytes));
    if (!block)
        return nullptr;
    Node* tree = nullptr;
    if (veVfs_Read(parent, treeBytes, block)) {
        uint32_t at = 0;
        // A short read from a disk parent still reports success; the
        // position tells whether every byte came.
        if (veVfs_Tell(parent, &at) && at == dirPos + blockSize) {
            veReader tr(block, treeBytes);
            tree = ParseTree(tr, base + kHeaderSize, dirPos);
            if (tree && (tr.remaining() != 0 || !(tree->attributes & veVfsAttr_Directory))) {
                FreeTree(tree);
                tree = nullptr;
            }
        }
    }
    veHeap_Free(block);
    if (!tree)
        return nullptr;
    return NewCollection(parent, tree, base, scramble, flags, endPos, dataSize);
}

void* Col_OpenSystem(veVFile* parent, const char*, const void* extra, int flags)
{
    if (!parent || !(flags & veVfsFlag_Directory))
        return nullptr;
    uint32_t base = 0;
    if (!veVfs_Tell(parent, &base))
        return nullptr;
    uint8_t scramble = ScrambleByte(static_cast<const char*>(extra));
    if (!(flags & veVfsFlag_Create))
        return OpenExisting(parent, base, scramble, flags);
    Node* root = NewNode("", 0);
    if (!root)
        return nullptr;
    root->attributes = veVfsAttr_Directory;
    return NewCollection(parent, root, base, scramble, flags, 0, kHeaderSize);
}

int Col_GetContext(veVFile*, void*, void*, uint32_t) { return 0; }

void* Col_OpenFile(veVFile*, void* fsh, const char* path, const void*, int flags)
{
    Handle* dir = AsSystem(fsh);
    if (!dir || !path)
        return nullptr;
    Handle* col = dir->collection;
    int access = flags & (veVfsFlag_ReadOnly | veVfsFlag_ReadWrite | veVfsFlag_Create | veVfsFlag_Directory);
    if (access == veVfsFlag_ReadWrite && !(col->flags & veVfsFlag_Create))
        return nullptr;
    Node* parentNode = nullptr;
    const char* last = nullptr;
    size_t lastLen = 0;
    Node* node = Lookup(dir->tree, path, &parentNode, &last, &lastLen);
    bool creating = (flags & veVfsFlag_Create) != 0;
    bool directory = (flags & veVfsFlag_Directory) != 0;
    if (creating) {
        // A collection opened for reading never writes its directory back,
        // so data created in it would overwrite the old directory for good.
        // Created files share one append point: a second one open at the
        // same time would overlap the first.
        if (node || !parentNode || !(parentNode->attributes & veVfsAttr_Directory) || !Writable(col))
            return nullptr;
        if (!directory && col->writersOpen)
            return nullptr;
    } else if (!node) {
        return nullptr;
    }
    Handle* h = NewHandle();
    if (!h)
        return nullptr;
    if (creating) {
        node = NewNode(last, lastLen);
        if (!node) {
            veHeap_Free(h);
            return nullptr;
        }
        node->attributes = directory ? static_cast<uint32_t>(veVfsAttr_Directory) : 0u;
        node->sibling = parentNode->child;
        parentNode->child = node;
    }
    h->parent = col->parent;
    h->collection = col;
    h->node = node;
    h->scramble = col->scramble;
    h->flags = flags;
    if (directory) {
        h->tree = node;
    } else if (creating) {
        h->base = col->base + col->dataSize;
        node->dataPosition = h->base;
        node->size = 0;
        col->writersOpen++;
    } else {
        h->base = node->dataPosition;
        h->size = node->size;
        if (Writable(h))
            col->writersOpen++;
    }
    return h;
}

int Col_DeleteFile(veVFile*, void*, const char*) { return 0; }
int Col_RenameFile(veVFile*, void*, const char*, const char*) { return 0; }

int Col_FileExists(veVFile*, void* fsh, const char* path)
{
    Handle* dir = AsSystem(fsh);
    return dir && path && Lookup(dir->tree, path, nullptr, nullptr, nullptr) ? 1 : 0;
}

int Col_Reserved(veVFile*, void*, uint32_t, uint32_t) { return 0; }

void WriteCollection(Handle* c)
{
    uint64_t dirPos = static_cast<uint64_t>(c->base) + c->dataSize;
    HeapBytes block;
    veWriter<HeapBytes> w(block);
    w.bytes("DT01", 4);
    w.u32(0);
    if (!WriteTree(c->tree, block) || block.size() > UINT32_MAX || dirPos + block.size() > INT32_MAX)
        return;
    w.patch32(4, static_cast<uint32_t>(block.size()));
    if (!SeekParent(c->parent, dirPos) || !veVfs_Write(c->parent, static_cast<uint32_t>(block.size()), block.a.items))
        return;
    uint32_t end = 0;
    if (!veVfs_Tell(c->parent, &end))
        return;
    HeapBytes header;
    veWriter<HeapBytes> hw(header);
    hw.bytes(c->scramble ? "CF00" : "VF00", 4);
    hw.u16(0);  // version
    hw.u16(0);
    hw.u32(0);  // word 8
    hw.u32(static_cast<uint32_t>(dirPos));
    hw.u32(c->dataSize);
    hw.u32(end);
    if (header.a.failed || header.size() != kHeaderSize)
        return;
    if (SeekParent(c->parent, c->base) && veVfs_Write(c->parent, kHeaderSize, header.a.items))
        SeekParent(c->parent, end);
}

void Col_Close(void* hp)
{
    Handle* h = AsHandle(hp);
    if (!h)
        return;
    if (h->isCollection) {
        if (Writable(h))
            WriteCollection(h);
        else
            SeekParent(h->parent, h->endPosition);
        FreeTree(h->tree);
    } else if (!h->tree && h->node && Writable(h)) {
        // Only a file that could be written changes its node; the next
        // created file begins after the furthest data written, so rewriting a
        // file in place leaves no gap.
        Handle* col = h->collection;
        h->node->size = h->size;
        uint64_t end = static_cast<uint64_t>(h->base) + h->size - col->base;
        if (end > col->dataSize && end <= UINT32_MAX)
            col->dataSize = static_cast<uint32_t>(end);
        if (col->writersOpen > 0)
            col->writersOpen--;
    }
    veHeap_Free(h);
}

int Col_Read(void* hp, void* buffer, uint32_t count)
{
    Handle* f = AsFile(hp);
    if (!f || !buffer || f->position > f->size || count > f->size - f->position)
        return 0;
    uint32_t before = f->position;
    if (!SeekParent(f->parent, static_cast<uint64_t>(f->base) + f->position) || !veVfs_Read(f->parent, count, buffer))
        return 0;
    if (!SyncPosition(f) || f->position != before + count)
        return 0;
    if (f->scramble) {
        uint8_t* p = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < count; ++i)
            p[i] ^= f->scramble;
    }
    return 1;
}

// Files lie one after the other in the collection's data, so a stored file
// opened to be rewritten may only grow when nothing follows it: it is the last
// data and no other file is open for writing. Anywhere else an end past its
// stored one would overlap the next file: a write there is refused, and so is
// a seek, since the size follows the position.
bool GrowthFits(const Handle* f, uint64_t end)
{
    if (f->flags & veVfsFlag_Create)
        return true;
    if (end <= f->node->size)
        return true;
    const Handle* col = f->collection;
    const uint64_t storedEnd = static_cast<uint64_t>(f->base) + f->node->size;
    return storedEnd == static_cast<uint64_t>(col->base) + col->dataSize && col->writersOpen == 1;
}

bool WriteFits(const Handle* f, uint32_t count)
{
    return GrowthFits(f, static_cast<uint64_t>(f->position) + count);
}

int Col_Write(void* hp, const void* buffer, uint32_t count)
{
    Handle* f = AsFile(hp);
    if (!f || !buffer || !Writable(f) || !WriteFits(f, count))
        return 0;
    if (!SeekParent(f->parent, static_cast<uint64_t>(f->base) + f->position))
        return 0;
    int ok = 1;
    if (!f->scramble) {
        ok = veVfs_Write(f->parent, count, buffer);
    } else {
        // Scrambled through a small copy: the caller's bytes stay as they are.
        const uint8_t* src = static_cast<const uint8_t*>(buffer);
        uint8_t chunk[4096];
        for (uint32_t done = 0; ok && done < count;) {
            uint32_t n = count - done < sizeof chunk ? count - done : static_cast<uint32_t>(sizeof chunk);
            for (uint32_t i = 0; i < n; ++i)
                chunk[i] = src[done + i] ^ f->scramble;
            ok = veVfs_Write(f->parent, n, chunk);
            done += n;
        }
    }
    SyncPosition(f);
    return ok;
}

int Col_Seek(void* hp, int32_t offset, int origin)
{
    Handle* f = AsFile(hp);
    if (!f)
        return 0;
    int64_t target;
    switch (origin) {
    case veVfsSeek_Current: target = static_cast<int64_t>(f->base) + f->position + offset; break;
    case veVfsSeek_End: target = static_cast<int64_t>(f->base) + f->size + offset; break;
    case veVfsSeek_Set: target = static_cast<int64_t>(f->base) + offset; break;
    default: return 0;
    }
    if (target < f->base)
        return 0;
    const uint64_t end = static_cast<uint64_t>(target - f->base);
    if (Writable(f) && end > f->size && !GrowthFits(f, end))
        return 0;
    if (!SeekParent(f->parent, static_cast<uint64_t>(target)))
        return 0;
    return SyncPosition(f) ? 1 : 0;
}

// Lines of a scrambled file are found in the unscrambled bytes, with the
// disk kind's rule: CR, LF or CR LF end a line and become one LF.
int ScrambledGetS(Handle* f, char* buffer, uint32_t size, uint32_t left)
{
    uint32_t n = size - 1 < left ? size - 1 : left;
    uint32_t start = f->position;
    if (!Col_Read(f, buffer, n))
        return 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (buffer[i] != '\r' && buffer[i] != '\n')
            continue;
        uint32_t end = i + 1;
        if (buffer[i] == '\r') {
            buffer[i] = '\n';
            char next = 0;
            if (i + 1 < n)
                next = buffer[i + 1];
            else if (start + n < f->size)
                Col_Read(f, &next, 1);
            if (next == '\n')
                end = i + 2;
        }
        buffer[i + 1] = 0;
        Col_Seek(f, static_cast<int32_t>(start + end), veVfsSeek_Set);
        return 1;
    }
    buffer[n] = 0;
    return 0;
}

int Col_GetS(void* hp, char* buffer, uint32_t size)
{
    Handle* f = AsFile(hp);
    if (!f || !buffer || size < 2 || f->position >= f->size)
        return 0;
    uint32_t left = f->size - f->position;
    if (f->scramble)
        return ScrambledGetS(f, buffer, size, left);
    if (!SeekParent(f->parent, static_cast<uint64_t>(f->base) + f->position))
        return 0;
    // One byte more than the bytes left: the buffer size counts the zero, so
    // this lets the parent reach the file's last byte and return a last line
    // whose line end is that byte.
    uint32_t limit = left < size - 1 ? left + 1 : size;
    int ok = veVfs_GetS(f->parent, limit, buffer);
    uint32_t at = 0;
    if (!veVfs_Tell(f->parent, &at) || at < f->base)
        return 0;
    if (at - f->base > f->size) {
        // A disk parent looked past a CR at the file's last byte for its LF;
        // that byte belongs to whatever follows the file.
        SeekParent(f->parent, static_cast<uint64_t>(f->base) + f->size);
        at = f->base + f->size;
    }
    f->position = at - f->base;
    if (ok && f->position == f->size) {
        // A memory parent hands back a last line that has no line end; as on
        // disk, such a line is not a line.
        size_t len = std::strlen(buffer);
        if (len == 0 || buffer[len - 1] != '\n')
            return 0;
    }
    return ok;
}

int Col_Eof(void* hp)
{
    Handle* f = AsFile(hp);
    return f && f->position == f->size ? 1 : 0;
}

int Col_Tell(void* hp, uint32_t* position)
{
    Handle* f = AsFile(hp);
    if (!f)
        return 0;
    *position = f->position;
    return 1;
}

int Col_Size(void* hp, uint32_t* size)
{
    Handle* f = AsFile(hp);
    if (!f)
        return 0;
    *size = f->size;
    return 1;
}

int Col_GetProperties(void* hp, veVFileProperties* out)
{
    Handle* h = AsHandle(hp);
    if (!h || h->isCollection)
        return 0;
    return NodeProperties(h->node, out);
}

int Col_SetSize(void*, uint32_t) { return 0; }

int Col_SetAttributes(void* hp, uint32_t attributes)
{
    Handle* h = AsHandle(hp);
    if (!h || h->isCollection || !h->node || attributes > 1)
        return 0;
    h->node->attributes = (h->node->attributes & ~veVfsAttr_ReadOnly) | attributes;
    return 1;
}

int Col_SetTime(void* hp, const uint64_t* time)
{
    Handle* h = AsHandle(hp);
    if (!h || h->isCollection || !h->node || !time)
        return 0;
    h->node->time = *time;
    return 1;
}

int Col_SetHints(void* hp, const veVfsMemoryBlock* hints)
{
    Handle* h = AsHandle(hp);
    if (!h || h->isCollection || !h->node || !hints)
        return 0;
    void* copy = nullptr;
    if (hints->data && hints->size) {
        copy = veHeap_Allocate(hints->size);
        if (!copy)
            return 0;
        std::memcpy(copy, hints->data, hints->size);
    }
    veHeap_Free(h->node->hints);
    h->node->hints = copy;
    h->node->hintsSize = copy ? hints->size : 0;
    return 1;
}

} // namespace

const veVFileSystemApi veVfs_CollectionApi = {
    Col_FinderCreate, Col_FinderNext, Col_FinderGetProperties, Col_FinderDestroy,
    Col_OpenSystem, Col_GetContext, Col_OpenFile, Col_DeleteFile,
    Col_RenameFile, Col_FileExists, Col_Reserved, Col_Close,
    Col_GetS, Col_Read, Col_Write, Col_Seek,
    Col_Eof, Col_Tell, Col_Size, Col_GetProperties,
    Col_SetSize, Col_SetAttributes, Col_SetTime, Col_SetHints,
};
