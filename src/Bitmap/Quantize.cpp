/*
 * Answers which palette entry is closest to an RGB colour, and builds 256-entry palettes for
 * pixels that have none. A map files the entries in a coarse grid of lists and remembers answers
 * in a bit tree; a lookup tries the tree, then one grid list, or the whole palette when that list
 * is empty. The quantiser counts pixels in an octree over YUV, then runs means, errors and pruning
 * in that order, because each pass reads what the one before stored. The surviving leaves are
 * repeated or merged to 256 and turned back into RGB.
 */
#include "Bitmap/Quantize.h"

#include "Base/Error.h"
#include "Base/Heap.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const M = kBitmapModule;

// Blocks of fixed-size items, freed all at once; items are never freed one
// by one. Each map and each quantisation owns its own arena.
template <typename T, int PerBlock>
struct Arena {
    struct Block {
        Block* next;
        int used;
        T items[PerBlock];
    };
    Block* head = nullptr;

    // Items come from cleared memory and no constructor runs, so T must be valid as all zero
    // bytes. A full block is never moved; a new one is linked in front, so pointers handed out
    // earlier hold until FreeAll. Gives null when the heap does.
    T* New()
    {
        if (!head || head->used == PerBlock) {
            Block* b = static_cast<Block*>(veHeap_AllocateClear(sizeof(Block)));
            if (!b)
                return nullptr;
            b->next = head;
            head = b;
        }
        return &head->items[head->used++];
    }
    void FreeAll()
    {
        while (head) {
            Block* next = head->next;
            veHeap_Free(head);
            head = next;
        }
    }
};

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ---- closest-entry map ------------------------------------------------------

struct CacheNode {
    CacheNode* child[8];
    CacheNode* parent;
    // Sixteen bits wide because index 255 is stored as 256, which a byte would turn into "not
    // known".
    uint16_t answer[8]; // entry index + 1 at the last level; 0 = not known yet
};

// One palette entry filed in one cell. The colour is copied in so that a list can be searched
// without going back to the entries.
struct ListItem {
    ListItem* next;
    uint8_t r, g, b;
    uint8_t index;
};

// Sixteen steps per channel give cells 0 to 4095; the one extra cell takes colours that round up
// past the end.
constexpr int kCells = 4097;

// Rounds each channel to the nearest step of 16, while vePalette_CreateMap rounds entries down and
// also files them one step up. Entry (100, 50, 20) has base cell 6*256 + 3*16 + 1 = 1585; the
// query (104, 50, 20) rounds to steps 7, 3, 1, cell 1841, which is 1585 + 256, so it meets that
// entry. White sums to 4368 and is held to 4096.
int Cell(int r, int g, int b)
{
    const int c = ((r + 8) / 16) * 256 + ((g + 8) / 16) * 16 + (b + 8) / 16;
    return c > kCells - 1 ? kCells - 1 : c;
}

// Takes one bit of each channel as a child number 0-7, the first channel highest: (128, 0, 128) at
// bit 7 gives 5. The quantiser passes y, u, v in the same places.
int Branch(int r, int g, int b, int bit)
{
    return (((r >> bit) & 1) << 2) | (((g >> bit) & 1) << 1) | ((b >> bit) & 1);
}

} // namespace

// Lives in cleared heap memory and is not constructed, so the null list and arena heads come from
// the zeroing. vePalette_FreeMap depends on that when creation stops halfway.
struct vePaletteMap {
    const uint8_t* entries;
    CacheNode* root;
    ListItem* cells[kCells];
    Arena<CacheNode, 1024> nodes;
    Arena<ListItem, 1024> items;
};

namespace {

// The answer slot for a colour, making the path when make is set.
uint16_t* CacheSlot(vePaletteMap* map, int r, int g, int b, bool make)
{
    CacheNode* node = map->root;
    // Bits 7 to 1 choose the node and bit 0 the slot inside it, so eight colours that differ only
    // in their lowest bits share one node.
    for (int bit = 7; bit >= 1; --bit) {
        const int k = Branch(r, g, b, bit);
        if (!node->child[k]) {
            if (!make)
                return nullptr;
            CacheNode* n = map->nodes.New();
            if (!n)
                return nullptr;
            n->parent = node;
            node->child[k] = n;
        }
        node = node->child[k];
    }
    return &node->answer[Branch(r, g, b, 0)];
}

} // namespace

vePaletteMap* vePalette_CreateMap(const uint8_t* entriesRgb)
{
    if (!entriesRgb) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    vePaletteMap* map = static_cast<vePaletteMap*>(veHeap_AllocateClear(sizeof(vePaletteMap)));
    if (!map) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    map->entries = entriesRgb;
    map->root = map->nodes.New();
    if (!map->root) {
        vePalette_FreeMap(map);
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    static const int kNeighbours[8] = {0, 1, 16, 17, 256, 257, 272, 273};
    for (int i = 0; i < kPaletteMaxEntries; ++i) {
        const int r = entriesRgb[i * 3], g = entriesRgb[i * 3 + 1], b = entriesRgb[i * 3 + 2];
        // Caches the entry's own colour in advance. A colour that occurs twice in the palette
        // overwrites the slot, so its highest index is the answer.
        uint16_t* slot = CacheSlot(map, r, g, b, true);
        if (!slot) {
            vePalette_FreeMap(map);
            VE_ERROR(M, nullptr);
            return nullptr;
        }
        *slot = uint16_t(i + 1);
        const int c = (r / 16) * 256 + (g / 16) * 16 + b / 16;
        // Files the entry at its base cell and one step up in every combination of axes, where
        // colours near it round to. White has base cell 4095 and is filed in 4095 and 4096 only.
        for (int n : kNeighbours) {
            if (c + n > kCells - 1)
                continue;
            ListItem* item = map->items.New();
            if (!item) {
                vePalette_FreeMap(map);
                VE_ERROR(M, nullptr);
                return nullptr;
            }
            item->r = uint8_t(r);
            item->g = uint8_t(g);
            item->b = uint8_t(b);
            item->index = uint8_t(i);
            item->next = map->cells[c + n];
            map->cells[c + n] = item;
        }
    }
    return map;
}

// A lookup can write to the cache, so threads sharing a map must take turns. Channels outside
// 0-255 are clamped, and a null map gives index 0.
int vePalette_MapColor(vePaletteMap* map, int r, int g, int b)
{
    if (!map)
        return 0;
    r = Clamp255(r);
    g = Clamp255(g);
    b = Clamp255(b);
    // A slot can exist and still hold 0, since its path may have been made for a neighbouring
    // colour.
    if (uint16_t* known = CacheSlot(map, r, g, b, false); known && *known)
        return *known - 1;
    int best = 0;
    // The strict comparison keeps the first of equally close entries: the highest index in a list,
    // because items were pushed to the front, but the lowest index in the full scan.
    if (const ListItem* item = map->cells[Cell(r, g, b)]) {
        int bestDistance = 99999999;
        for (; item; item = item->next) {
            const int dr = item->r - r, dg = item->g - g, db = item->b - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = item->index;
            }
        }
    } else {
        int bestDistance = 0x7fffffff;
        for (int i = 0; i < kPaletteMaxEntries; ++i) {
            const int dr = map->entries[i * 3] - r, dg = map->entries[i * 3 + 1] - g, db = map->entries[i * 3 + 2] - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
    }
    // Without memory for the path the answer is still right, only not cached.
    if (uint16_t* slot = CacheSlot(map, r, g, b, true))
        *slot = uint16_t(best + 1);
    return best;
}

// Not limited to the cache: an unknown colour is searched for and stored as well.
int vePalette_CacheLookup(vePaletteMap* map, int r, int g, int b)
{
    return vePalette_MapColor(map, r, g, b);
}

void vePalette_FreeMap(vePaletteMap* map)
{
    if (!map)
        return;
    map->nodes.FreeAll();
    map->items.FreeAll();
    veHeap_Free(map);
}

// ---- YUV ------------------------------------------------------------------------

void veQuantize_RgbToYuv(int r, int g, int b, int* y, int* u, int* v)
{
    *y = (4898 * r + 9617 * g + 1867 * b + 8192) >> 14;
    *u = ((8192 * b - 2764 * r - 5427 * g + 8192) >> 14) + 127;
    *v = ((-8192 * r + 6859 * g + 1332 * b + 8192) >> 14) + 127;
}

// Fixed point with 14 fraction bits; 8192 is the half that rounds, and 127 is the zero of u and v.
// v falls as red grows, hence the minus for r. Pure red becomes (76, 84, 0) and comes back as
// (254, 0, 0), so the trip is not exact.
void veQuantize_YuvToRgb(int y, int u, int v, int* r, int* g, int* b)
{
    *r = Clamp255((16384 * y - 22970 * (v - 127) + 8192) >> 14);
    *g = Clamp255((16384 * y + 11700 * (v - 127) - 5638 * (u - 127) + 8192) >> 14);
    *b = Clamp255((16384 * y + 29032 * (u - 127) + 8192) >> 14);
}

// ---- octree quantiser --------------------------------------------------------------

namespace {

constexpr int kBuckets = 1024;

// A node d levels down stands for the top d bits of Y, U and V. pixels counts all that passed
// through it, and dropping children does not lower it, so a node left without children speaks for
// everything once below it.
struct QNode {
    QNode* child[8];
    QNode* parent;
    uint64_t pixels;
    int32_t children;
    int32_t y, u, v;
    uint64_t error;
    QNode* next; // error bucket links
    QNode* prev;
};

// Owns the tree and the leaf array, which points into the tree. The destructor releases both on
// each early return of Quantise.
struct Quantiser {
    Arena<QNode, 963> nodes;
    QNode* root = nullptr;
    QNode** leaves = nullptr;
    int leafCount = 0;
    int leafCapacity = 0;
    bool failed = false;

    bool AddLeaf(QNode* n)
    {
        if (leafCount == leafCapacity) {
            const int capacity = leafCapacity ? leafCapacity * 2 : 1024;
            void* grown = veHeap_Realloc(leaves, size_t(capacity) * sizeof(QNode*));
            if (!grown)
                return false;
            leaves = static_cast<QNode**>(grown);
            leafCapacity = capacity;
        }
        leaves[leafCount++] = n;
        return true;
    }
    ~Quantiser()
    {
        nodes.FreeAll();
        veHeap_Free(leaves);
    }
};

int Distance(const QNode* a, const QNode* b)
{
    const int dy = a->y - b->y, du = a->u - b->u, dv = a->v - b->v;
    return dy * dy + du * du + dv * dv;
}

// Counts the pixel on the root and on eight nodes below, so a last-level node is one exact YUV
// colour. Values must be 0-255, as only eight bits are looked at. On false the path is partly
// counted and the tree must be given up.
bool Enter(Quantiser& q, int y, int u, int v)
{
    QNode* node = q.root;
    node->pixels++;
    for (int bit = 7; bit >= 0; --bit) {
        const int k = Branch(y, u, v, bit);
        if (!node->child[k]) {
            QNode* n = q.nodes.New();
            if (!n)
                return false;
            n->parent = node;
            node->child[k] = n;
            node->children++;
        }
        node = node->child[k];
        node->pixels++;
    }
    node->y = y;
    node->u = u;
    node->v = v;
    return true;
}

// Works bottom up, weighting each child by its pixels: y 10 with 3 pixels and y 20 with 1 give 50
// / 4 = 12. Last-level nodes keep the colour Enter stored.
void MeanColours(QNode* n)
{
    if (!n->children)
        return;
    int64_t sy = 0, su = 0, sv = 0;
    uint64_t count = 0;
    for (QNode* c : n->child)
        if (c) {
            MeanColours(c);
            sy += int64_t(c->y) * int64_t(c->pixels);
            su += int64_t(c->u) * int64_t(c->pixels);
            sv += int64_t(c->v) * int64_t(c->pixels);
            count += c->pixels;
        }
    if (count) {
        n->y = int32_t(sy / int64_t(count));
        n->u = int32_t(su / int64_t(count));
        n->v = int32_t(sv / int64_t(count));
    }
}

// A node's error is its pixels times the squared distance to its parent's mean, plus the errors of
// its children. It measures what is lost by folding the whole subtree into the parent.
uint64_t Errors(QNode* n)
{
    uint64_t e = n->parent ? n->pixels * uint64_t(Distance(n, n->parent)) : 0;
    for (QNode* c : n->child)
        if (c)
            e += Errors(c);
    n->error = e;
    return e;
}

void Prune(Quantiser& q, QNode* n)
{
    for (QNode*& slot : n->child) {
        QNode* c = slot;
        if (!c)
            continue;
        // Dropping the child loses no pixels, because n already counts them and has them in its
        // mean.
        if (c->pixels < 2 || c->error < 2) {
            slot = nullptr;
            n->children--;
            continue;
        }
        // Skips chains of single children. Such a child has the same mean as c, so its own error
        // lacks the distance from c to n; taking over c's error keeps that part.
        while (c->children == 1) {
            QNode* g = nullptr;
            for (QNode* x : c->child)
                if (x)
                    g = x;
            g->error = c->error;
            g->parent = n;
            slot = g;
            c = g;
        }
        Prune(q, c);
        // Tested after the recursion, since c may just have lost its last child and become a leaf.
        if (c->children == 0 && !q.AddLeaf(c))
            q.failed = true;
    }
}

struct Buckets {
    QNode* front[kBuckets] = {};
    QNode* back[kBuckets] = {};

    // Errors 0 to 1022 get a bucket each, so order inside those does not matter. Everything from
    // 1023 up shares the last one, which is why that one is sorted.
    static int Of(uint64_t e) { return e < kBuckets - 1 ? int(e) : kBuckets - 1; }

    void PushFront(int k, QNode* n)
    {
        n->prev = nullptr;
        n->next = front[k];
        if (front[k])
            front[k]->prev = n;
        else
            back[k] = n;
        front[k] = n;
    }
    // The last bucket stays in ascending error order; a new node usually
    // carries a large error, so the walk starts from the back.
    void InsertSorted(QNode* n)
    {
        const int k = kBuckets - 1;
        QNode* at = back[k];
        while (at && at->error > n->error)
            at = at->prev;
        n->prev = at;
        n->next = at ? at->next : front[k];
        if (n->next)
            n->next->prev = n;
        else
            back[k] = n;
        if (at)
            at->next = n;
        else
            front[k] = n;
    }
    void Add(QNode* n)
    {
        const int k = Of(n->error);
        if (k == kBuckets - 1)
            InsertSorted(n);
        else
            PushFront(k, n);
    }
    // The front of the first filled bucket is the smallest error of all. The node's own links stay
    // stale until Add sets them again.
    QNode* PopLowest()
    {
        for (int k = 0; k < kBuckets; ++k)
            if (QNode* n = front[k]) {
                front[k] = n->next;
                if (front[k])
                    front[k]->prev = nullptr;
                else
                    back[k] = nullptr;
                return n;
            }
        return nullptr;
    }
};

bool ReadRgb(const veBitmapInfo* info, const uint8_t* p, int* r, int* g, int* b)
{
    int a;
    if (info->format == vePixelFormat_24BitRGB) {
        *r = p[0], *g = p[1], *b = p[2];
    } else if (info->format == vePixelFormat_24BitBGR) {
        *b = p[0], *g = p[1], *r = p[2];
    } else {
        const uint8_t* c = p;
        vePixelFormat_GetColor(info->format, &c, r, g, b, &a);
    }
    return true;
}

vePalette* Quantise(const veBitmapInfo* info, const void* pixels)
{
    // stride counts pixels, not bytes. The size test refuses the one-byte formats and also those
    // of zero bytes.
    if (!info || !pixels || !vePixelFormat_IsValid(info->format) || info->width < 1 || info->height < 1 ||
        info->stride < info->width || vePixelFormat_BytesPerPixel(info->format) < 2) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    Quantiser q;
    q.root = q.nodes.New();
    if (!q.root) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    const uint32_t bpp = vePixelFormat_BytesPerPixel(info->format);
    for (int y = 0; y < info->height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(info->stride) * bpp;
        for (int x = 0; x < info->width; ++x) {
            int r, g, b, Y, U, V;
            ReadRgb(info, row + size_t(x) * bpp, &r, &g, &b);
            veQuantize_RgbToYuv(Clamp255(r), Clamp255(g), Clamp255(b), &Y, &U, &V);
            if (!Enter(q, Clamp255(Y), Clamp255(U), Clamp255(V))) {
                VE_ERROR(M, nullptr);
                return nullptr;
            }
        }
    }
    MeanColours(q.root);
    Errors(q.root);
    Prune(q, q.root);
    // Prune judges children only, so the root is checked here. A picture of one colour has error 0
    // throughout, loses the whole tree and leaves the root as its single leaf.
    if (q.root->children == 0 && !q.AddLeaf(q.root))
        q.failed = true;
    if (q.failed || q.leafCount == 0) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }

    const QNode* picked[kPaletteMaxEntries];
    int count = 0;
    if (q.leafCount < kPaletteMaxEntries) {
        // Takes leaves at least threshold apart (squared distance) and halves it each round: 256,
        // 128, down to 1, then 0. At 0 even repeats pass, so every round adds a leaf and the loop
        // ends with exactly 256.
        for (int threshold = 256;; threshold = threshold > 1 ? threshold / 2 : 0) {
            for (int i = 0; i < q.leafCount && count < kPaletteMaxEntries; ++i) {
                bool far = true;
                for (int j = 0; j < count && far; ++j)
                    if (Distance(q.leaves[i], picked[j]) < threshold)
                        far = false;
                if (far)
                    picked[count++] = q.leaves[i];
            }
            if (count == kPaletteMaxEntries)
                break;
        }
    } else {
        Buckets buckets;
        // Bucket the leaves: sorted first so the last bucket is built in
        // ascending order without a walk per leaf.
        std::stable_sort(q.leaves, q.leaves + q.leafCount,
                         [](const QNode* a, const QNode* b) { return a->error < b->error; });
        for (int i = 0; i < q.leafCount; ++i) {
            QNode* n = q.leaves[i];
            const int k = Buckets::Of(n->error);
            if (k == kBuckets - 1) {
                n->next = nullptr;
                n->prev = buckets.back[k];
                if (buckets.back[k])
                    buckets.back[k]->next = n;
                else
                    buckets.front[k] = n;
                buckets.back[k] = n;
            } else {
                buckets.PushFront(k, n);
            }
        }
        int leaves = q.leafCount;
        while (leaves > kPaletteMaxEntries) {
            QNode* n = buckets.PopLowest();
            if (!n)
                break;
            QNode* parent = n->parent;
            if (parent) {
                for (QNode*& c : parent->child)
                    if (c == n)
                        c = nullptr;
                // A parent that loses its last child becomes a leaf itself: one out, one in, so
                // the number of leaves stays the same and the parent competes with its own error.
                if (--parent->children == 0) {
                    buckets.Add(parent);
                    continue;
                }
            }
            --leaves;
        }
        // Walks from the largest error down, so the costliest colours come first in the palette.
        for (int k = kBuckets - 1; k >= 0 && count < kPaletteMaxEntries; --k)
            for (QNode* n = buckets.back[k]; n && count < kPaletteMaxEntries; n = n->prev)
                picked[count++] = n;
    }

    vePalette* palette = vePalette_Create(vePixelFormat_24BitRGB, kPaletteMaxEntries);
    if (!palette) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    for (int i = 0; i < kPaletteMaxEntries; ++i) {
        int r = 0, g = 0, b = 0;
        if (count > 0) {
            const QNode* n = picked[i < count ? i : count - 1];
            veQuantize_YuvToRgb(n->y, n->u, n->v, &r, &g, &b);
        }
        palette->data[i * 3] = uint8_t(r);
        palette->data[i * 3 + 1] = uint8_t(g);
        palette->data[i * 3 + 2] = uint8_t(b);
    }
    return palette;
}

} // namespace

vePalette* vePalette_CreateFromBitmap(const veBitmapInfo* info, const void* pixels)
{
    return Quantise(info, pixels);
}

vePalette* vePalette_ForPixels(const veBitmapInfo* info, const void* pixels)
{
    if (!info)
        return nullptr;
    if (info->format == vePixelFormat_8BitPal) {
        if (!vePalette_AddReference(info->palette)) {
            VE_ERROR(M, nullptr);
            return nullptr;
        }
        return info->palette;
    }
    if (info->format == vePixelFormat_8BitGray) {
        // This palette is grey, one byte per entry, unlike the three-byte entries the quantiser
        // makes; index and grey value are equal.
        vePalette* p = vePalette_Create(vePixelFormat_8BitGray, kPaletteMaxEntries);
        if (p)
            for (int i = 0; i < kPaletteMaxEntries; ++i)
                p->data[i] = uint8_t(i);
        return p;
    }
    return vePalette_CreateFromBitmap(info, pixels);
}

vePalette* vePalette_ForBitmap(veBitmap* bitmap)
{
    veBitmap* rec = nullptr;
    if (!bitmap || !veBitmap_LockForReadFormat(bitmap, 0, 0, vePixelFormat_24BitRGB, 0, 0, &rec)) {
        VE_ERROR(M, nullptr);
        return nullptr;
    }
    vePalette* p = nullptr;
    if (const void* bits = veBitmap_GetBits(rec))
        p = vePalette_ForPixels(&rec->info, bits);
    // The lock is given back whether or not a palette came out, so the failure is reported only
    // afterwards.
    veBitmap_Unlock(rec, 0);
    if (!p)
        VE_ERROR(M, nullptr);
    return p;
}
