// Checks of a level's arrays: every offset, count and index is tested against
// the table it addresses, so that the world and its modules index the arrays
// without checks of their own.
//
// Chunks come in any order, so a field usually refers to a table that is not
// read yet. Instead of a second pass over every array once the file is in,
// each block of elements is scanned right after it is read, while it is still
// in the cache, and each field that refers to another table leaves only its
// largest value (kept so that one maximum catches both bounds). After the end
// chunk those maxima are compared with the table sizes, which costs nothing
// per element; only a field that fails is looked up again, element by
// element, to name the element and the value in the error entry.
#include "World/Bsp.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstring>
#include <utility>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
constexpr int kMaxLightStyle = 23;
constexpr int64_t kMaxTextureSide = 4096;
constexpr uint32_t kSpareMarks = 8;

const char* const kChunkNames[kVbspChunkTypes] = {
    "header", "models", "nodes", "type 3", "leaves", "cluster visibility offsets", "areas", "area portals",
    "leaf sides", "type 9", "planes", "faces", "leaf faces", "face vertex indices", "vertices",
    "face vertex colours", "entity data", "texture infos", "textures", "texture pixels", "lightmap data",
    "visibility data", "sky", "palettes", "motions",
};

// One element of each chunk, for the entries.
const char* const kElementNames[kVbspChunkTypes] = {
    "header", "model", "node", "element", "leaf", "cluster", "area", "area portal", "leaf side", "element",
    "plane", "face", "leaf face", "face vertex index", "vertex", "face vertex colour", "byte", "texture info",
    "texture", "byte", "byte", "byte", "sky", "palette", "motion",
};

enum Bound : uint8_t {
    kIndex,      // 0 .. size of the target - 1
    kRange,      // first and count not negative, first + count at most the size of the target
    kArea,       // 0 (no area) or an area of the table
    kCluster,    // -1 (none) or a bit of the visibility rows
    kVisOffset,  // -1 (none) or a row that fits in the visibility data
    kLightmap,   // the faces' light layers: checked by a rule of their own
};

struct Rule {
    veVbspRef ref;
    int32_t chunk;       // where the field is
    int32_t offset;      // of the field (the first entry of a range) in the element
    int32_t countOffset; // of a range's count
    const char* field;
    Bound bound;
    int32_t target;      // the table an index or a range addresses
};

#define AT(Record, field) static_cast<int32_t>(offsetof(Record, field))

const Rule kRules[] = {
    {veVbspRef_NodePlane, veVbsp_Nodes, AT(veVbspNode, plane), 0, "plane", kIndex, veVbsp_Planes},
    {veVbspRef_NodeFaces, veVbsp_Nodes, AT(veVbspNode, firstFace), AT(veVbspNode, faceCount), "faces", kRange, veVbsp_Faces},
    {veVbspRef_LeafFaces, veVbsp_Leaves, AT(veVbspLeaf, firstLeafFace), AT(veVbspLeaf, leafFaceCount), "leaf faces", kRange, veVbsp_LeafFaces},
    {veVbspRef_LeafSides, veVbsp_Leaves, AT(veVbspLeaf, firstLeafSide), AT(veVbspLeaf, leafSideCount), "leaf sides", kRange, veVbsp_LeafSides},
    {veVbspRef_LeafCluster, veVbsp_Leaves, AT(veVbspLeaf, cluster), 0, "cluster", kCluster, 0},
    {veVbspRef_LeafArea, veVbsp_Leaves, AT(veVbspLeaf, area), 0, "area", kArea, 0},
    {veVbspRef_VisOffset, veVbsp_ClusterVisOffsets, 0, 0, "row offset", kVisOffset, 0},
    {veVbspRef_AreaPortals, veVbsp_Areas, AT(veVbspArea, firstPortal), AT(veVbspArea, portalCount), "portals", kRange, veVbsp_AreaPortals},
    {veVbspRef_PortalModel, veVbsp_AreaPortals, AT(veVbspAreaPortal, model), 0, "door model", kIndex, veVbsp_Models},
    {veVbspRef_PortalArea, veVbsp_AreaPortals, AT(veVbspAreaPortal, otherArea), 0, "area", kArea, 0},
    {veVbspRef_SidePlane, veVbsp_LeafSides, AT(veVbspLeafSide, plane), 0, "plane", kIndex, veVbsp_Planes},
    {veVbspRef_LeafFace, veVbsp_LeafFaces, 0, 0, "face", kIndex, veVbsp_Faces},
    {veVbspRef_Vertex, veVbsp_FaceVertexIndices, 0, 0, "vertex", kIndex, veVbsp_Vertices},
    {veVbspRef_FaceIndices, veVbsp_Faces, AT(veVbspFace, firstIndex), AT(veVbspFace, vertexCount), "vertex indices", kRange, veVbsp_FaceVertexIndices},
    {veVbspRef_FacePlane, veVbsp_Faces, AT(veVbspFace, plane), 0, "plane", kIndex, veVbsp_Planes},
    {veVbspRef_FaceTexInfo, veVbsp_Faces, AT(veVbspFace, texInfo), 0, "texture info", kIndex, veVbsp_TexInfos},
    {veVbspRef_FaceLightmapSide, veVbsp_Faces, 0, 0, "lightmap size", kLightmap, 0},
    {veVbspRef_FaceLightmapEnd, veVbsp_Faces, 0, 0, "lightmap", kLightmap, 0},
    {veVbspRef_TexInfoTexture, veVbsp_TexInfos, AT(veVbspTexInfo, texture), 0, "texture", kIndex, veVbsp_Textures},
};

#undef AT

int32_t CountOf(const veBspData* b, int32_t type)
{
    switch (type) {
    case veVbsp_Models: return b->modelCount;
    case veVbsp_Nodes: return b->nodeCount;
    case veVbsp_Leaves: return b->leafCount;
    case veVbsp_ClusterVisOffsets: return b->clusterCount;
    case veVbsp_Areas: return b->areaCount;
    case veVbsp_AreaPortals: return b->areaPortalCount;
    case veVbsp_LeafSides: return b->leafSideCount;
    case veVbsp_Planes: return b->planeCount;
    case veVbsp_Faces: return b->faceCount;
    case veVbsp_LeafFaces: return b->leafFaceCount;
    case veVbsp_FaceVertexIndices: return b->faceVertexIndexCount;
    case veVbsp_Vertices: return b->vertexCount;
    case veVbsp_FaceVertexColors: return b->faceVertexColorCount;
    case veVbsp_TexInfos: return b->texInfoCount;
    case veVbsp_Textures: return b->textureCount;
    case veVbsp_TexturePixels: return b->texturePixelSize;
    case veVbsp_LightmapData: return b->lightmapDataSize;
    case veVbsp_VisData: return b->visDataSize;
    case veVbsp_Palettes: return b->paletteCount;
    default: return 0;
    }
}

const uint8_t* ElementsOf(const veBspData* b, int32_t type)
{
    switch (type) {
    case veVbsp_Nodes: return reinterpret_cast<const uint8_t*>(b->nodes);
    case veVbsp_Leaves: return reinterpret_cast<const uint8_t*>(b->leaves);
    case veVbsp_ClusterVisOffsets: return reinterpret_cast<const uint8_t*>(b->clusterVisOffsets);
    case veVbsp_Areas: return reinterpret_cast<const uint8_t*>(b->areas);
    case veVbsp_AreaPortals: return reinterpret_cast<const uint8_t*>(b->areaPortals);
    case veVbsp_LeafSides: return reinterpret_cast<const uint8_t*>(b->leafSides);
    case veVbsp_LeafFaces: return reinterpret_cast<const uint8_t*>(b->leafFaces);
    case veVbsp_FaceVertexIndices: return reinterpret_cast<const uint8_t*>(b->faceVertexIndices);
    case veVbsp_Faces: return reinterpret_cast<const uint8_t*>(b->faces);
    case veVbsp_TexInfos: return reinterpret_cast<const uint8_t*>(b->texInfos);
    default: return nullptr;
    }
}

// Adds the reader's entry and fails.
#define VBSP_FAIL(...) return (veVbsp_Report(__LINE__, __VA_ARGS__), 0)

// The forms the maxima are kept in. Every limit is at most 2^31, so any kept
// value past it is cut to kPast: both loops below then keep exactly the same
// numbers whatever the input.
constexpr uint64_t kPast = uint64_t{1} << 31;
inline uint64_t Max(uint64_t a, uint64_t b) { return a > b ? a : b; }
inline uint64_t Cut(uint64_t v) { return v < kPast ? v : kPast; }

void Reset(veVbspChecks* c, int32_t chunk)
{
    for (const Rule& r : kRules)
        if (r.chunk == chunk)
            c->top[r.ref] = 0;
    if (chunk == veVbsp_Nodes) {
        c->childLow = INT32_MAX;
        c->childHigh = INT32_MIN;
    }
    if (chunk == veVbsp_TexInfos)
        c->colourTexInfos = 0;
}

// ---- Column maxima ----
//
// An element is K int32 words (its columns). Over a block of elements the
// scans want, per column, the largest value taken unsigned (a negative one
// counts as huge; with plus-one, the value plus 1, so that -1 is 0), the
// smallest and largest signed, and the largest unsigned sum of a column and
// the next (a range's first entry and count). The general loop computes only
// the ones a chunk asks for; the vector loops compute them for several
// columns at once and must give the same numbers.

constexpr int kMaxColumns = 16;
constexpr int kLanes = 8;

struct Columns {
    uint32_t umax[kMaxColumns];
    uint32_t pair[kMaxColumns];
    int32_t smin[kMaxColumns];
    int32_t smax[kMaxColumns];
};

void ClearColumns(Columns* c)
{
    for (int i = 0; i < kMaxColumns; ++i) {
        c->umax[i] = 0;
        c->pair[i] = 0;
        c->smin[i] = INT32_MAX;
        c->smax[i] = INT32_MIN;
    }
}

// Which columns a chunk asks for: bit c of each mask.
struct Plan {
    uint32_t unsignedMax;
    uint32_t pairMax;
    uint32_t signedRange;
    uint32_t plusOne;  // among unsignedMax: kept plus 1
};

constexpr bool Asks(uint32_t mask, int column) { return (mask >> column) & 1; }

template <int K, Plan P, int... C>
void ColumnsOfElement(const int32_t* e, Columns* c, std::integer_sequence<int, C...>)
{
    auto one = [&](auto column) {
        constexpr int i = decltype(column)::value;
        const uint32_t v = static_cast<uint32_t>(e[i]);
        if constexpr (Asks(P.unsignedMax, i)) {
            const uint32_t kept = v + (Asks(P.plusOne, i) ? 1u : 0u);
            c->umax[i] = kept > c->umax[i] ? kept : c->umax[i];
        }
        if constexpr (Asks(P.pairMax, i) && i + 1 < K) {
            const uint32_t sum = v + static_cast<uint32_t>(e[i + 1]);
            c->pair[i] = sum > c->pair[i] ? sum : c->pair[i];
        }
        if constexpr (Asks(P.signedRange, i)) {
            c->smin[i] = e[i] < c->smin[i] ? e[i] : c->smin[i];
            c->smax[i] = e[i] > c->smax[i] ? e[i] : c->smax[i];
        }
    };
    (one(std::integral_constant<int, C>{}), ...);
}

template <int K, Plan P>
void ColumnsGeneral(const int32_t* v, size_t n, Columns* c)
{
    for (size_t e = 0; e < n; ++e)
        ColumnsOfElement<K, P>(v + e * K, c, std::make_integer_sequence<int, K>{});
}

// The lowest and highest column a plan asks for, a pair's second included.
constexpr int LowestColumn(Plan p)
{
    const uint32_t all = p.unsignedMax | p.pairMax | p.signedRange;
    for (int i = 0; i < kMaxColumns; ++i)
        if (Asks(all, i))
            return i;
    return 0;
}

constexpr int HighestColumn(Plan p)
{
    const uint32_t all = p.unsignedMax | (p.pairMax << 1) | p.pairMax | p.signedRange;
    int high = 0;
    for (int i = 0; i < kMaxColumns + 1; ++i)
        if (Asks(all, i))
            high = i;
    return high;
}

// Sorts the lanes of the vector maxima into columns; only the columns the
// plan asks for, since the others hold values the general loop never made.
template <int K, Plan P>
void TakeLanes(const uint32_t (&lanes)[4][kLanes], int firstColumn, Columns* c)
{
    for (int l = 0; l < kLanes; ++l) {
        const int col = (firstColumn + l) % K;
        if (Asks(P.unsignedMax, col))
            c->umax[col] = std::max(c->umax[col], lanes[0][l]);
        // The sum of the last column runs into the next element.
        if (Asks(P.pairMax, col) && col + 1 < K)
            c->pair[col] = std::max(c->pair[col], lanes[1][l]);
        if (Asks(P.signedRange, col)) {
            c->smin[col] = std::min(c->smin[col], static_cast<int32_t>(lanes[2][l]));
            c->smax[col] = std::max(c->smax[col], static_cast<int32_t>(lanes[3][l]));
        }
    }
}

#if defined(__x86_64__)
struct Maxima {
    __m256i umax, pair, smin, smax;
};

template <Plan P>
__attribute__((target("avx2"))) inline void TakeVector(Maxima* m, __m256i x, const int32_t* next, __m256i plusOne)
{
    if constexpr (P.unsignedMax != 0)
        m->umax = _mm256_max_epu32(m->umax, _mm256_add_epi32(x, plusOne));
    if constexpr (P.pairMax != 0) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next));
        m->pair = _mm256_max_epu32(m->pair, _mm256_add_epi32(x, y));
    }
    if constexpr (P.signedRange != 0) {
        m->smin = _mm256_min_epi32(m->smin, x);
        m->smax = _mm256_max_epi32(m->smax, x);
    }
}

__attribute__((target("avx2"))) inline Maxima StartMaxima()
{
    return {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_set1_epi32(INT32_MAX), _mm256_set1_epi32(INT32_MIN)};
}

__attribute__((target("avx2"))) inline void StoreMaxima(const Maxima& m, uint32_t (&lanes)[4][kLanes])
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[0]), m.umax);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[1]), m.pair);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[2]), m.smin);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[3]), m.smax);
}

template <int K, Plan P>
__attribute__((target("avx2"))) __m256i PlusOneLanes(int firstColumn)
{
    alignas(32) int32_t add[kLanes];
    for (int l = 0; l < kLanes; ++l)
        add[l] = Asks(P.plusOne, (firstColumn + l) % K) ? 1 : 0;
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(add));
}

template <int K, Plan P>
__attribute__((target("avx2"))) size_t ColumnsAvx2(const int32_t* v, size_t n, Columns* c)
{
    constexpr int low = LowestColumn(P), high = HighestColumn(P);
    if constexpr (kLanes % K == 0) {
        // Every vector holds whole elements, lane l column l % K: the
        // vectors follow one another, two maxima side by side. The pair's
        // second load reaches one word past the vector.
        const size_t words = n * K - (P.pairMax != 0 ? 1 : 0);
        const size_t vectors = n ? words / kLanes : 0;
        const __m256i plusOne = PlusOneLanes<K, P>(0);
        Maxima a = StartMaxima(), b = a;
        size_t i = 0;
        for (; i + 2 <= vectors; i += 2) {
            const int32_t* p = v + i * kLanes;
            TakeVector<P>(&a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), p + 1, plusOne);
            TakeVector<P>(&b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kLanes)), p + kLanes + 1, plusOne);
        }
        uint32_t lanes[4][kLanes];
        StoreMaxima(a, lanes);
        TakeLanes<K, P>(lanes, 0, c);
        StoreMaxima(b, lanes);
        TakeLanes<K, P>(lanes, 0, c);
        return i * kLanes / K;
    } else if constexpr (K >= kLanes && high - low < kLanes) {
        // The columns asked for lie within eight words: one vector per
        // element holds them all, two elements side by side. The loads reach
        // eight words from the lowest column (nine with a pair), so the last
        // element is left to the general loop when that runs past it.
        constexpr int reach = low + kLanes + (P.pairMax != 0 ? 1 : 0);
        const size_t count = reach <= K ? n : (n ? n - 1 : 0);
        const __m256i plusOne = PlusOneLanes<K, P>(low);
        Maxima a = StartMaxima(), b = a;
        size_t e = 0;
        for (; e + 2 <= count; e += 2) {
            const int32_t* p = v + e * K + low;
            TakeVector<P>(&a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), p + 1, plusOne);
            TakeVector<P>(&b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + K)), p + K + 1, plusOne);
        }
        uint32_t lanes[4][kLanes];
        StoreMaxima(a, lanes);
        TakeLanes<K, P>(lanes, low, c);
        StoreMaxima(b, lanes);
        TakeLanes<K, P>(lanes, low, c);
        return e;
    } else {
        // Eight elements are K vectors; lane l of vector q holds column
        // (8q + l) % K, so each q gathers its own maxima. A group is taken
        // only when a word follows it, for the pair's second load.
        const size_t groups = n ? (n - 1) / kLanes : 0;
        for (int q = 0; q < K; ++q) {
            const __m256i plusOne = PlusOneLanes<K, P>(kLanes * q);
            Maxima m = StartMaxima();
            const int32_t* p = v + kLanes * q;
            for (size_t g = 0; g < groups; ++g, p += kLanes * K)
                TakeVector<P>(&m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), p + 1, plusOne);
            uint32_t lanes[4][kLanes];
            StoreMaxima(m, lanes);
            TakeLanes<K, P>(lanes, kLanes * q, c);
        }
        return groups * kLanes;
    }
}

bool ProcessorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

struct VectorChoice {
    bool use;
};
VectorChoice gVector = {
#if defined(__x86_64__)
    ProcessorHasAvx2(),
#else
    false,
#endif
};

template <int K, Plan P>
void ColumnsOf(const void* elements, int32_t n, Columns* c)
{
    static_assert(K <= kMaxColumns);
    const int32_t* v = static_cast<const int32_t*>(elements);
    ClearColumns(c);
    size_t done = 0;
#if defined(__x86_64__)
    if (gVector.use)
        done = ColumnsAvx2<K, P>(v, static_cast<size_t>(n), c);
#endif
    ColumnsGeneral<K, P>(v + done * K, static_cast<size_t>(n) - done, c);
}

// The kept forms. A range is past its table as soon as its first entry or
// its count is negative; otherwise its unsigned sum cannot wrap.
uint64_t RangeKept(const Columns& c, int first, int count)
{
    const int lower = first < count ? first : count;
    if (c.umax[first] > INT32_MAX || c.umax[count] > INT32_MAX)
        return kPast;
    return Cut(c.pair[lower]);
}

void Keep(veVbspChecks* c, veVbspRef ref, uint64_t kept) { c->top[ref] = Max(c->top[ref], kept); }

constexpr int ColumnOf(size_t offset) { return static_cast<int>(offset / sizeof(int32_t)); }

#define COL(Record, field) ColumnOf(offsetof(Record, field))
#define BIT(Record, field) (1u << COL(Record, field))

// ---- Scans of the chunks ----

constexpr int kNodeWords = sizeof(veVbspNode) / 4;
constexpr int kLeafWords = sizeof(veVbspLeaf) / 4;
constexpr int kFaceWords = sizeof(veVbspFace) / 4;
constexpr int kTexInfoWords = sizeof(veVbspTexInfo) / 4;

// Besides the bounds, every node may be named as a child once: no node is
// shared between subtrees, and (with the model roots counted as parents at
// the end) no walk from a root meets a cycle, since the first node of a
// cycle that a walk entered would have two parents. Each naming counts one
// (32 bits: the children of a level cannot wrap it); leaves and children past
// the table count on the spare slots at the end, in turn, so that no count
// waits for the one before.
void ScanNodes(const veVbspNode* nodes, int32_t n, int32_t total, veVbspChecks* c)
{
    constexpr Plan plan{BIT(veVbspNode, faceCount) | BIT(veVbspNode, firstFace) | BIT(veVbspNode, plane),
                        BIT(veVbspNode, faceCount), BIT(veVbspNode, children) | BIT(veVbspNode, children[1]), 0};
    Columns cols;
    ColumnsOf<kNodeWords, plan>(nodes, n, &cols);
    constexpr int front = COL(veVbspNode, children), back = COL(veVbspNode, children[1]);
    c->childLow = std::min({c->childLow, cols.smin[front], cols.smin[back]});
    c->childHigh = std::max({c->childHigh, cols.smax[front], cols.smax[back]});
    Keep(c, veVbspRef_NodePlane, cols.umax[COL(veVbspNode, plane)]);
    Keep(c, veVbspRef_NodeFaces, RangeKept(cols, COL(veVbspNode, firstFace), COL(veVbspNode, faceCount)));

    uint32_t* named = c->nodeParents;
    const uint32_t nodeCount = static_cast<uint32_t>(total);
    auto count = [&](int32_t child, uint32_t spare) {
        const uint32_t u = static_cast<uint32_t>(child);
        ++named[u < nodeCount ? u : nodeCount + spare];
    };
    static_assert(kSpareMarks == 8);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (uint32_t k = 0; k < 4; ++k) {
            count(nodes[i + k].children[0], 2 * k);
            count(nodes[i + k].children[1], 2 * k + 1);
        }
    for (; i < n; ++i) {
        count(nodes[i].children[0], 0);
        count(nodes[i].children[1], 1);
    }
}

void ScanLeaves(const veVbspLeaf* l, int32_t n, veVbspChecks* c)
{
    constexpr Plan plan{BIT(veVbspLeaf, firstLeafFace) | BIT(veVbspLeaf, leafFaceCount) | BIT(veVbspLeaf, firstLeafSide) |
                            BIT(veVbspLeaf, leafSideCount) | BIT(veVbspLeaf, area) | BIT(veVbspLeaf, cluster),
                        BIT(veVbspLeaf, firstLeafFace) | BIT(veVbspLeaf, firstLeafSide), 0, BIT(veVbspLeaf, cluster)};
    Columns cols;
    ColumnsOf<kLeafWords, plan>(l, n, &cols);
    Keep(c, veVbspRef_LeafFaces, RangeKept(cols, COL(veVbspLeaf, firstLeafFace), COL(veVbspLeaf, leafFaceCount)));
    Keep(c, veVbspRef_LeafSides, RangeKept(cols, COL(veVbspLeaf, firstLeafSide), COL(veVbspLeaf, leafSideCount)));
    Keep(c, veVbspRef_LeafCluster, Cut(cols.umax[COL(veVbspLeaf, cluster)]));
    Keep(c, veVbspRef_LeafArea, cols.umax[COL(veVbspLeaf, area)]);
}

void ScanAreas(const veVbspArea* a, int32_t n, veVbspChecks* c)
{
    constexpr Plan plan{BIT(veVbspArea, portalCount) | BIT(veVbspArea, firstPortal), BIT(veVbspArea, portalCount), 0, 0};
    Columns cols;
    ColumnsOf<2, plan>(a, n, &cols);
    Keep(c, veVbspRef_AreaPortals, RangeKept(cols, COL(veVbspArea, firstPortal), COL(veVbspArea, portalCount)));
}

void ScanPortals(const veVbspAreaPortal* p, int32_t n, veVbspChecks* c)
{
    constexpr Plan plan{BIT(veVbspAreaPortal, model) | BIT(veVbspAreaPortal, otherArea), 0, 0, 0};
    Columns cols;
    ColumnsOf<2, plan>(p, n, &cols);
    Keep(c, veVbspRef_PortalModel, cols.umax[COL(veVbspAreaPortal, model)]);
    Keep(c, veVbspRef_PortalArea, cols.umax[COL(veVbspAreaPortal, otherArea)]);
}

void ScanSides(const veVbspLeafSide* s, int32_t n, veVbspChecks* c)
{
    constexpr Plan plan{BIT(veVbspLeafSide, plane), 0, 0, 0};
    Columns cols;
    ColumnsOf<2, plan>(s, n, &cols);
    Keep(c, veVbspRef_SidePlane, cols.umax[COL(veVbspLeafSide, plane)]);
}

void ScanIndices(const int32_t* v, int32_t n, veVbspRef ref, veVbspChecks* c)
{
    constexpr Plan plan{1, 0, 0, 0};
    Columns cols;
    ColumnsOf<1, plan>(v, n, &cols);
    Keep(c, ref, cols.umax[0]);
}

void ScanVisOffsets(const int32_t* v, int32_t n, veVbspChecks* c)
{
    constexpr Plan plan{1, 0, 0, 1};
    Columns cols;
    ColumnsOf<1, plan>(v, n, &cols);
    Keep(c, veVbspRef_VisOffset, Cut(cols.umax[0]));
}

// The light styles of a face: how many there are (the list ends at the first
// 0xFF) and whether one of them is above 23. Four bytes at once, free of
// branches.
inline uint32_t StyleCount(const veVbspFace& f, bool* bad)
{
    uint32_t w;
    std::memcpy(&w, f.styles, sizeof w);
    const uint32_t inverted = ~w;
    // The lowest byte that is 0xFF shows in this mask exactly; bytes above
    // it may show wrongly, and the count never looks at them.
    const uint32_t ends = (inverted - 0x01010101u) & ~inverted & 0x80808080u;
    const uint32_t count = ends ? static_cast<uint32_t>(__builtin_ctz(ends)) / 8 : 4;
    // Bytes of 24 or more: 24..127 carry into the top bit, 128..255 have it.
    const uint32_t above = (((w & 0x7F7F7F7Fu) + 0x68686868u) | w) & 0x80808080u;
    const uint32_t listed = count == 4 ? 0xFFFFFFFFu : (1u << (8 * count)) - 1;
    *bad = (above & listed) != 0;
    return count;
}

// A face's light layers fill the static 36 x 36 texel buffers of the
// lighting; the data starts one byte after the offset. Per block: the
// largest side of a lit face, the largest end of its layers (kPast for a lit
// face whose offset is negative or whose side is past 36, which also keeps
// the product within 32 bits), and whether some face lists a style above 23.
struct Lightmaps {
    uint32_t side;
    uint32_t end;
    bool badStyles;
};

void LightmapsGeneral(const veVbspFace* f, size_t n, Lightmaps* out)
{
    uint32_t lastStyles = 0xFFFFFFFFu, styleCount = 0;
    for (size_t i = 0; i < n; ++i) {
        const veVbspFace& face = f[i];
        // Faces mostly share a few style lists.
        uint32_t styles;
        std::memcpy(&styles, face.styles, sizeof styles);
        if (styles != lastStyles) {
            bool bad = false;
            styleCount = StyleCount(face, &bad);
            out->badStyles |= bad;
            lastStyles = styles;
        }
        if (face.lightmapOffset == -1)
            continue;
        const uint32_t w = static_cast<uint32_t>(face.lightmapWidth), h = static_cast<uint32_t>(face.lightmapHeight);
        out->side = std::max({out->side, w, h});
        const bool fits = face.lightmapOffset >= 0 && w <= kMaxLightmapSide && h <= kMaxLightmapSide;
        const uint32_t end = fits ? static_cast<uint32_t>(face.lightmapOffset) + 1 + w * h * 3 * styleCount
                                  : static_cast<uint32_t>(kPast);
        out->end = std::max(out->end, end);
    }
}

#if defined(__x86_64__)
// Eight faces at a time: their four words from the lightmap offset on
// (offset, width, height, styles) are turned into one vector per word.
__attribute__((target("avx2"))) size_t LightmapsAvx2(const veVbspFace* f, size_t n, Lightmaps* out)
{
    static_assert(offsetof(veVbspFace, lightmapWidth) == offsetof(veVbspFace, lightmapOffset) + 4 &&
                  offsetof(veVbspFace, lightmapHeight) == offsetof(veVbspFace, lightmapOffset) + 8 &&
                  offsetof(veVbspFace, styles) == offsetof(veVbspFace, lightmapOffset) + 12);
    const __m256i ones = _mm256_set1_epi32(-1), zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(1), tooWide = _mm256_set1_epi32(kMaxLightmapSide + 1);
    const __m256i past = _mm256_set1_epi32(static_cast<int32_t>(kPast));
    __m256i side = zero, endMax = zero, badStyles = zero;
    size_t i = 0;
    auto quad = [&](size_t k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f[k].lightmapOffset));
    };
    for (; i + kLanes <= n; i += kLanes) {
        const __m256i r0 = _mm256_inserti128_si256(_mm256_castsi128_si256(quad(i)), quad(i + 4), 1);
        const __m256i r1 = _mm256_inserti128_si256(_mm256_castsi128_si256(quad(i + 1)), quad(i + 5), 1);
        const __m256i r2 = _mm256_inserti128_si256(_mm256_castsi128_si256(quad(i + 2)), quad(i + 6), 1);
        const __m256i r3 = _mm256_inserti128_si256(_mm256_castsi128_si256(quad(i + 3)), quad(i + 7), 1);
        const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
        const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
        const __m256i off = _mm256_unpacklo_epi64(t0, t2), w = _mm256_unpackhi_epi64(t0, t2);
        const __m256i h = _mm256_unpacklo_epi64(t1, t3), st = _mm256_unpackhi_epi64(t1, t3);

        // The styles as in StyleCount: the bytes below the first 0xFF are
        // the list; its length is their count.
        const __m256i ff = _mm256_cmpeq_epi8(st, ones);
        const __m256i below = _mm256_sub_epi32(_mm256_and_si256(ff, _mm256_sub_epi32(zero, ff)), one);
        const __m256i above = _mm256_and_si256(
            _mm256_or_si256(_mm256_add_epi32(_mm256_and_si256(st, _mm256_set1_epi32(0x7F7F7F7F)), _mm256_set1_epi32(0x68686868)), st),
            _mm256_set1_epi32(static_cast<int32_t>(0x80808080u)));
        badStyles = _mm256_or_si256(badStyles, _mm256_and_si256(above, below));
        const __m256i count = _mm256_srli_epi32(
            _mm256_mullo_epi32(_mm256_and_si256(below, _mm256_set1_epi32(0x01010101)), _mm256_set1_epi32(0x01010101)), 24);

        const __m256i unlit = _mm256_cmpeq_epi32(off, ones);
        side = _mm256_max_epu32(side, _mm256_andnot_si256(unlit, _mm256_max_epu32(w, h)));
        const __m256i wide = _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(w, tooWide), tooWide),
                                             _mm256_cmpeq_epi32(_mm256_min_epu32(h, tooWide), tooWide));
        const __m256i unfit = _mm256_or_si256(wide, _mm256_cmpgt_epi32(zero, off));
        const __m256i bytes = _mm256_mullo_epi32(_mm256_mullo_epi32(w, h), count);
        __m256i end = _mm256_add_epi32(_mm256_add_epi32(off, one), _mm256_add_epi32(bytes, _mm256_add_epi32(bytes, bytes)));
        end = _mm256_or_si256(_mm256_andnot_si256(unfit, end), _mm256_and_si256(unfit, past));
        endMax = _mm256_max_epu32(endMax, _mm256_andnot_si256(unlit, end));
    }
    alignas(32) uint32_t lanes[3][kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), side);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), endMax);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), badStyles);
    for (int l = 0; l < kLanes; ++l) {
        out->side = std::max(out->side, lanes[0][l]);
        out->end = std::max(out->end, lanes[1][l]);
        out->badStyles |= lanes[2][l] != 0;
    }
    return i;
}
#endif

void ScanFaces(const veVbspFace* f, int32_t n, veVbspChecks* c)
{
    constexpr Plan plan{BIT(veVbspFace, firstIndex) | BIT(veVbspFace, vertexCount) | BIT(veVbspFace, plane) |
                            BIT(veVbspFace, texInfo),
                        BIT(veVbspFace, firstIndex), 0, 0};
    Columns cols;
    ColumnsOf<kFaceWords, plan>(f, n, &cols);
    Keep(c, veVbspRef_FaceIndices, RangeKept(cols, COL(veVbspFace, firstIndex), COL(veVbspFace, vertexCount)));
    Keep(c, veVbspRef_FacePlane, cols.umax[COL(veVbspFace, plane)]);
    Keep(c, veVbspRef_FaceTexInfo, cols.umax[COL(veVbspFace, texInfo)]);

    Lightmaps lm{0, 0, false};
    size_t done = 0;
#if defined(__x86_64__)
    if (gVector.use)
        done = LightmapsAvx2(f, static_cast<size_t>(n), &lm);
#endif
    LightmapsGeneral(f + done, static_cast<size_t>(n) - done, &lm);
    // A bad style list fails the side rule, which then looks at every face.
    Keep(c, veVbspRef_FaceLightmapSide, lm.badStyles ? kPast : Cut(lm.side));
    Keep(c, veVbspRef_FaceLightmapEnd, Cut(lm.end));
}

void ScanTexInfos(const veVbspTexInfo* t, int32_t n, veVbspChecks* c)
{
    constexpr Plan plan{BIT(veVbspTexInfo, texture), 0, 0, 0};
    Columns cols;
    ColumnsOf<kTexInfoWords, plan>(t, n, &cols);
    Keep(c, veVbspRef_TexInfoTexture, cols.umax[COL(veVbspTexInfo, texture)]);
    for (int32_t i = 0; i < n; ++i)
        if (t[i].flags & (veTexInfo_VertexColors | veTexInfo_VertexColors2))
            ++c->colourTexInfos;
}

#undef COL
#undef BIT

struct Limits {
    int64_t rowBits;   // bits of a visibility row
    int64_t rowBytes;
};

// The largest kept value a rule's field may reach; -1 when none may stand.
int64_t LimitOf(const veBspData* b, const Rule& r, const Limits& l)
{
    const int64_t target = CountOf(b, r.target);
    switch (r.bound) {
    case kIndex: return target - 1;
    case kRange: return target;
    case kArea: return std::max<int64_t>(int64_t{b->areaCount} - 1, 0);
    case kCluster: return l.rowBits;
    case kVisOffset: return std::max<int64_t>(int64_t{b->visDataSize} - l.rowBytes, -1) + 1;
    case kLightmap: return r.ref == veVbspRef_FaceLightmapSide ? kMaxLightmapSide : b->lightmapDataSize;
    }
    return -1;
}

int32_t Field(const uint8_t* element, int32_t offset)
{
    int32_t v;
    std::memcpy(&v, element + offset, sizeof v);
    return v;
}

// The first face whose light layers are wrong, for the entry.
int ReportFaceLightmap(const veBspData* b)
{
    for (int32_t i = 0; i < b->faceCount; ++i) {
        const veVbspFace& f = b->faces[i];
        bool badStyles = false;
        const int64_t styles = StyleCount(f, &badStyles);
        if (badStyles)
            VBSP_FAIL("faces: face %d has a light style above %d", i, kMaxLightStyle);
        if (f.lightmapOffset == -1)
            continue;
        if (f.lightmapWidth < 0 || f.lightmapWidth > kMaxLightmapSide || f.lightmapHeight < 0 || f.lightmapHeight > kMaxLightmapSide)
            VBSP_FAIL("faces: face %d lightmap %d x %d past %d x %d", i, f.lightmapWidth, f.lightmapHeight,
                      kMaxLightmapSide, kMaxLightmapSide);
        const int64_t end = int64_t{f.lightmapOffset} + 1 + int64_t{f.lightmapWidth} * f.lightmapHeight * 3 * styles;
        if (f.lightmapOffset < 0 || end > b->lightmapDataSize)
            VBSP_FAIL("faces: face %d lightmap %d..%" PRId64 " past %d bytes of lightmap data", i, f.lightmapOffset,
                      end, b->lightmapDataSize);
    }
    VBSP_FAIL("faces: lightmaps past %d bytes of lightmap data", b->lightmapDataSize);
}

// A rule's maximum is past its limit: the first element that breaks it,
// with its value, for the entry.
int ReportRule(const veBspData* b, const Rule& r, const Limits& l)
{
    if (r.bound == kLightmap)
        return ReportFaceLightmap(b);
    const char* chunk = kChunkNames[r.chunk];
    const char* element = kElementNames[r.chunk];
    const int32_t size = veVbsp_ElementSize(r.chunk);
    const int64_t target = CountOf(b, r.target);
    const uint8_t* data = ElementsOf(b, r.chunk);
    for (int32_t i = 0; i < CountOf(b, r.chunk); ++i) {
        const uint8_t* e = data + static_cast<size_t>(i) * size;
        const int64_t v = Field(e, r.offset);
        switch (r.bound) {
        case kIndex:
            if (v < 0 || v >= target)
                VBSP_FAIL("%s: %s %d %s %" PRId64 " past %" PRId64 " %s", chunk, element, i, r.field, v, target,
                          kChunkNames[r.target]);
            break;
        case kRange: {
            const int64_t count = Field(e, r.countOffset);
            if (v < 0 || count < 0 || v + count > target)
                VBSP_FAIL("%s: %s %d %s %" PRId64 " + %" PRId64 " past %" PRId64 " %s", chunk, element, i, r.field, v,
                          count, target, kChunkNames[r.target]);
            break;
        }
        case kArea:
            if (v != 0 && (v < 0 || v >= b->areaCount))
                VBSP_FAIL("%s: %s %d %s %" PRId64 " past %d areas", chunk, element, i, r.field, v, b->areaCount);
            break;
        case kCluster:
            if (v != -1 && (v < 0 || v >= l.rowBits))
                VBSP_FAIL("%s: %s %d %s %" PRId64 " past %" PRId64 " visibility bits", chunk, element, i, r.field, v,
                          l.rowBits);
            break;
        case kVisOffset:
            if (v != -1 && (v < 0 || v + l.rowBytes > b->visDataSize))
                VBSP_FAIL("%s: %s %d %s %" PRId64 " + %" PRId64 " past %d bytes of visibility data", chunk, element, i,
                          r.field, v, l.rowBytes, b->visDataSize);
            break;
        case kLightmap:
            break;
        }
    }
    VBSP_FAIL("%s: %s past its table", chunk, r.field);
}

// A model root is a node or leaf -1-r, as a node child.
bool ChildFits(const veBspData* b, int64_t child)
{
    return child >= 0 ? child < b->nodeCount : (-1 - child) < b->leafCount;
}

bool AreaFits(const veBspData* b, int64_t area) { return area == 0 || (area > 0 && area < b->areaCount); }

// Models are few (at most 256): they are checked one by one.
int CheckModels(const veBspData* b)
{
    for (int32_t i = 0; i < b->modelCount; ++i) {
        const veVbspModel& m = b->models[i];
        if (!ChildFits(b, m.rootNode))
            VBSP_FAIL("models: model %d root %d outside %d nodes and %d leaves", i, m.rootNode, b->nodeCount,
                      b->leafCount);
        if (m.firstLeaf < 0 || m.leafCount < 0 || int64_t{m.firstLeaf} + m.leafCount > b->leafCount)
            VBSP_FAIL("models: model %d leaves %d + %d past %d leaves", i, m.firstLeaf, m.leafCount, b->leafCount);
        if (!AreaFits(b, m.areaA) || !AreaFits(b, m.areaB))
            VBSP_FAIL("models: model %d door areas %d and %d past %d areas", i, m.areaA, m.areaB, b->areaCount);
    }
    return 1;
}

int ReportChild(const veBspData* b)
{
    for (int32_t i = 0; i < b->nodeCount; ++i)
        for (int32_t ch : b->nodes[i].children)
            if (!ChildFits(b, ch))
                VBSP_FAIL("nodes: node %d child %d outside %d nodes and %d leaves", i, ch, b->nodeCount, b->leafCount);
    VBSP_FAIL("nodes: a child outside %d nodes and %d leaves", b->nodeCount, b->leafCount);
}

// Once the children fit, the model roots are the last parents: with them
// every node must have been named once at most.
int CheckTrees(const veBspData* b, veVbspChecks* c)
{
    if (b->nodeCount == 0)
        return 1;
    if (!ChildFits(b, c->childLow) || !ChildFits(b, c->childHigh))
        return ReportChild(b);
    uint32_t* named = c->nodeParents;
    if (!named)
        VBSP_FAIL("nodes: no memory for the tree check");
    for (int32_t m = 0; m < b->modelCount; ++m) {
        const int32_t root = b->models[m].rootNode;
        if (root >= 0)
            ++named[root];
    }
    for (int32_t i = 0; i < b->nodeCount; ++i)
        if (named[i] > 1)
            VBSP_FAIL("nodes: node %d has %u parents", i, named[i]);
    return 1;
}

// A face that uses the vertex colours needs one per vertex index; only when
// the colour table is shorter than some face's range is there anything to
// look at face by face.
int CheckColours(const veBspData* b, const veVbspChecks* c)
{
    if (b->faceCount == 0 || c->colourTexInfos == 0 || c->top[veVbspRef_FaceIndices] <= static_cast<uint64_t>(b->faceVertexColorCount))
        return 1;
    for (int32_t i = 0; i < b->faceCount; ++i) {
        const veVbspFace& f = b->faces[i];
        if ((b->texInfos[f.texInfo].flags & (veTexInfo_VertexColors | veTexInfo_VertexColors2)) &&
            int64_t{f.firstIndex} + f.vertexCount > b->faceVertexColorCount)
            VBSP_FAIL("faces: face %d colours %d + %d past %d face vertex colours", i, f.firstIndex, f.vertexCount,
                      b->faceVertexColorCount);
    }
    return 1;
}

int CheckTextures(const veBspData* b)
{
    for (int32_t i = 0; i < b->textureCount; ++i) {
        const veVbspTexture& t = b->textures[i];
        if (!std::memchr(t.name, 0, sizeof(t.name)))
            VBSP_FAIL("textures: texture %d name not terminated", i);
        if (t.width < 1 || t.height < 1 || t.width > kMaxTextureSide || t.height > kMaxTextureSide)
            VBSP_FAIL("textures: texture %d size %d x %d", i, t.width, t.height);
        if (t.pixelOffset < 0 || t.pixelOffset >= b->texturePixelSize)
            VBSP_FAIL("textures: texture %d pixel offset %d past %d texture pixels", i, t.pixelOffset, b->texturePixelSize);
        if (t.palette < 0 || t.palette >= b->paletteCount)
            VBSP_FAIL("textures: texture %d palette %d past %d palettes", i, t.palette, b->paletteCount);
        const int64_t texel = b->texturePixels[t.pixelOffset] == kTexturePixelsArgb ? 4 : 3;
        const int64_t end = int64_t{t.pixelOffset} + 1 + int64_t{t.width} * t.height * texel;
        if (end > b->texturePixelSize)
            VBSP_FAIL("textures: texture %d pixels end at %" PRId64 " past %d texture pixels", i, end, b->texturePixelSize);
    }
    for (int32_t t : b->sky.textures)
        if (t != -1 && (t < 0 || t >= b->textureCount))
            VBSP_FAIL("sky: texture %d past %d textures", t, b->textureCount);
    return 1;
}
} // namespace

const char* veVbsp_ChunkName(int32_t type)
{
    return type >= 0 && type < kVbspChunkTypes ? kChunkNames[type] : "unknown";
}

int veVbsp_CheckElements(const veBspData* b, veVbspChecks* c, int32_t type, int32_t first, int32_t count)
{
    if (first == 0)
        Reset(c, type);
    switch (type) {
    case veVbsp_Nodes:
        if (first == 0) {
            veHeap_Free(c->nodeParents);
            c->nodeParents = static_cast<uint32_t*>(
                veHeap_AllocateClear(sizeof(uint32_t) * (static_cast<size_t>(b->nodeCount) + kSpareMarks)));
            if (!c->nodeParents)
                VBSP_FAIL("nodes: no memory for the tree check of %d nodes", b->nodeCount);
        }
        ScanNodes(b->nodes + first, count, b->nodeCount, c);
        return 1;
    case veVbsp_Leaves: ScanLeaves(b->leaves + first, count, c); return 1;
    case veVbsp_ClusterVisOffsets: ScanVisOffsets(b->clusterVisOffsets + first, count, c); return 1;
    case veVbsp_Areas: ScanAreas(b->areas + first, count, c); return 1;
    case veVbsp_AreaPortals: ScanPortals(b->areaPortals + first, count, c); return 1;
    case veVbsp_LeafSides: ScanSides(b->leafSides + first, count, c); return 1;
    case veVbsp_LeafFaces: ScanIndices(b->leafFaces + first, count, veVbspRef_LeafFace, c); return 1;
    case veVbsp_FaceVertexIndices: ScanIndices(b->faceVertexIndices + first, count, veVbspRef_Vertex, c); return 1;
    case veVbsp_Faces: ScanFaces(b->faces + first, count, c); return 1;
    case veVbsp_TexInfos: ScanTexInfos(b->texInfos + first, count, c); return 1;
    default: return 1;
    }
}

int veVbsp_ChecksElements(int32_t type)
{
    switch (type) {
    case veVbsp_Nodes:
    case veVbsp_Leaves:
    case veVbsp_ClusterVisOffsets:
    case veVbsp_Areas:
    case veVbsp_AreaPortals:
    case veVbsp_LeafSides:
    case veVbsp_LeafFaces:
    case veVbsp_FaceVertexIndices:
    case veVbsp_Faces:
    case veVbsp_TexInfos: return 1;
    default: return 0;
    }
}

int veVbsp_UseVectorChecks(int use)
{
    const int before = gVector.use ? 1 : 0;
#if defined(__x86_64__)
    gVector.use = use && ProcessorHasAvx2();
#else
    (void)use;
#endif
    return before;
}

int veVbsp_CheckReferences(const veBspData* b, veVbspChecks* c)
{
    if (b->modelCount > kMaxBspModels)
        VBSP_FAIL("models: %d models, at most %d", b->modelCount, kMaxBspModels);
    if (b->areaCount > kMaxAreas)
        VBSP_FAIL("areas: %d areas, at most %d", b->areaCount, kMaxAreas);
    // Model 0's cluster count is the bit length of every visibility row.
    Limits limits{};
    limits.rowBits = b->modelCount > 0 ? b->models[0].clusterCount : 0;
    if (limits.rowBits < 0 || limits.rowBits > b->clusterCount)
        VBSP_FAIL("models: model 0 cluster count %" PRId64 " past %d cluster visibility offsets", limits.rowBits,
                  b->clusterCount);
    limits.rowBytes = (limits.rowBits + 7) / 8;
    if (!CheckModels(b) || !CheckTrees(b, c))
        return 0;
    for (const Rule& r : kRules) {
        if (CountOf(b, r.chunk) <= 0)
            continue;
        // Without a textures chunk every face is drawn untextured, so the
        // texture infos name nothing that could be checked or read.
        if (r.ref == veVbspRef_TexInfoTexture && b->textureCount == 0)
            continue;
        const int64_t limit = LimitOf(b, r, limits);
        if (limit < 0 || c->top[r.ref] > static_cast<uint64_t>(limit))
            return ReportRule(b, r, limits);
    }
    return CheckColours(b, c) && CheckTextures(b);
}

void veVbsp_FreeChecks(veVbspChecks* c)
{
    veHeap_Free(c->nodeParents);
    c->nodeParents = nullptr;
}

int veVbsp_Validate(const veBspData* b)
{
    veVbspChecks c{};
    int ok = 1;
    for (int32_t type = 1; ok && type < kVbspChunkTypes; ++type)
        if (CountOf(b, type) > 0)
            ok = veVbsp_CheckElements(b, &c, type, 0, CountOf(b, type));
    ok = ok && veVbsp_CheckReferences(b, &c);
    veVbsp_FreeChecks(&c);
    return ok;
}
