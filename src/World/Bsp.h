#pragma once
// The level file (".bsp"): a "VBSP" version 15 stream of chunks, each a
// 12-byte header and an array of fixed-size elements (type 24 is text: the
// motions of the level's moving models). The reader fills veBspData; the
// element arrays are used in place as the world's tables, so the on-disk
// records below are exactly the file's bytes (little-endian host).
//
// The same record carries the runtime tables the world builds on top of the
// arrays after loading (surfaces, world bitmaps, models, visibility tables).
//
// Every chunk header, size and count is checked while reading, each block of
// elements is checked as it arrives, and after the end chunk what the arrays
// refer to is compared with the sizes of the tables they address, so the
// world may index its tables without further checks.
#include "Base/Math.h"
#include "Engine/ModuleTable.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// Source name of the level reader's error-log entries.
constexpr const char* kVbspSource = "World\\Vbspfile";

struct veVFile;
struct veMotion;
struct veSurface;
struct veSurfaceVertex;
struct veWBitmapList;

static_assert(std::endian::native == std::endian::little, "level arrays are used in place");

// ---- On-disk records ----

constexpr int32_t kVbspEndChunk = 0xFFFF;
constexpr int32_t kVbspVersion = 15;
constexpr int kVbspChunkTypes = 25;  // 0-24

enum : int32_t {
    veVbsp_Header = 0,
    veVbsp_Models = 1,
    veVbsp_Nodes = 2,
    veVbsp_Kept3 = 3,
    veVbsp_Leaves = 4,
    veVbsp_ClusterVisOffsets = 5,
    veVbsp_Areas = 6,
    veVbsp_AreaPortals = 7,
    veVbsp_LeafSides = 8,
    veVbsp_Kept9 = 9,
    veVbsp_Planes = 10,
    veVbsp_Faces = 11,
    veVbsp_LeafFaces = 12,
    veVbsp_FaceVertexIndices = 13,
    veVbsp_Vertices = 14,
    veVbsp_FaceVertexColors = 15,
    veVbsp_EntityData = 16,
    veVbsp_TexInfos = 17,
    veVbsp_Textures = 18,
    veVbsp_TexturePixels = 19,
    veVbsp_LightmapData = 20,
    veVbsp_VisData = 21,
    veVbsp_Sky = 22,
    veVbsp_Palettes = 23,
    veVbsp_Motions = 24,
};

struct veVbspChunk {
    int32_t type;         // 0-24; 0xFFFF ends the file
    int32_t elementSize;  // bytes
    int32_t count;        // elements
};
static_assert(sizeof(veVbspChunk) == 12);

struct veVbspHeader {
    char tag[8];  // "VBSP", zero-terminated
    int32_t version;
    uint8_t unused[16];
};
static_assert(sizeof(veVbspHeader) == 28);
static_assert(offsetof(veVbspHeader, version) == 8);

// A node child or a model root: 0 or more is a node index, c < 0 is leaf -1-c.
struct veVbspModel {
    int32_t rootNode;
    int32_t unused4;
    veVec3 boxMin;
    veVec3 boxMax;
    veVec3 origin;        // the point the model rotates about
    int32_t unused44[2];
    int32_t firstLeaf;
    int32_t leafCount;
    int32_t unused60;
    int32_t clusterCount;  // model 0: bits in each cluster's visibility row
    int32_t areaA;         // the two areas a door model joins
    int32_t areaB;
    int32_t reserved;      // cleared on load; the motion lives in veBspData::modelMotions
};
static_assert(sizeof(veVbspModel) == 80);
static_assert(offsetof(veVbspModel, boxMin) == 8 && offsetof(veVbspModel, origin) == 32);
static_assert(offsetof(veVbspModel, firstLeaf) == 52 && offsetof(veVbspModel, clusterCount) == 64);
static_assert(offsetof(veVbspModel, reserved) == 76);

struct veVbspNode {
    int32_t children[2];  // front, back
    int32_t faceCount;
    int32_t firstFace;
    int32_t plane;
    veVec3 boxMin;
    veVec3 boxMax;
};
static_assert(sizeof(veVbspNode) == 44);
static_assert(offsetof(veVbspNode, plane) == 16 && offsetof(veVbspNode, boxMin) == 20);

constexpr int32_t kLeafContentsMarkedFaces = 0x10;  // faces of such leaves get surface flag 8

struct veVbspLeaf {
    int32_t contents;
    veVec3 boxMin;
    veVec3 boxMax;
    int32_t firstLeafFace;
    int32_t leafFaceCount;
    int32_t unused36[2];
    int32_t cluster;  // -1 for none
    int32_t area;
    int32_t firstLeafSide;
    int32_t leafSideCount;
};
static_assert(sizeof(veVbspLeaf) == 60);
static_assert(offsetof(veVbspLeaf, firstLeafFace) == 28 && offsetof(veVbspLeaf, cluster) == 44);
static_assert(offsetof(veVbspLeaf, leafSideCount) == 56);

struct veVbspArea {
    int32_t portalCount;
    int32_t firstPortal;
};
static_assert(sizeof(veVbspArea) == 8);

struct veVbspAreaPortal {
    int32_t model;      // the door that closes the portal
    int32_t otherArea;  // the area on the other side
};
static_assert(sizeof(veVbspAreaPortal) == 8);

struct veVbspLeafSide {
    int32_t plane;
    int32_t flip;  // non-zero: normal and distance negated
};
static_assert(sizeof(veVbspLeafSide) == 8);

struct veVbspPlane {
    veVec3 normal;
    veFloat distance;
    int32_t type;  // 0, 1, 2: axial on x, y, z; other: full dot product
};
static_assert(sizeof(veVbspPlane) == 20);

constexpr int kFaceStyles = 4;
constexpr uint8_t kFaceStyleEnd = 0xFF;
constexpr int kMaxLightmapSide = 36;  // texels

struct veVbspFace {
    int32_t firstIndex;   // into the face vertex indices and, in parallel, the colours
    int32_t vertexCount;
    int32_t plane;
    int32_t side;         // non-zero: on the back of its plane
    int32_t texInfo;
    int32_t lightmapOffset;  // -1 for none; the data starts one byte after it
    int32_t lightmapWidth;
    int32_t lightmapHeight;
    uint8_t styles[kFaceStyles];  // the list ends at the first 0xFF
};
static_assert(sizeof(veVbspFace) == 36);
static_assert(offsetof(veVbspFace, lightmapOffset) == 20 && offsetof(veVbspFace, styles) == 32);

struct veVbspColor {
    veFloat r, g, b;
};
static_assert(sizeof(veVbspColor) == 12);

enum : int32_t {
    veTexInfo_Mirror = 0x1,
    veTexInfo_SkyPortal = 0x4,
    veTexInfo_Translucent = 0x10,
    veTexInfo_VertexColors = 0x20,     // also makes clipping carry colours
    veTexInfo_VertexColors2 = 0x40,
    veTexInfo_NoLightmap = 0x8000,
};

struct veVbspTexInfo {
    veVec3 sAxis;
    veVec3 tAxis;
    veFloat sShift;
    veFloat tShift;
    veFloat sScale;
    veFloat tScale;
    int32_t flags;
    int32_t unused44[2];
    veFloat alpha;  // 0-255, translucent or mirror faces
    int32_t unused56;
    int32_t texture;
};
static_assert(sizeof(veVbspTexInfo) == 64);
static_assert(offsetof(veVbspTexInfo, sShift) == 24 && offsetof(veVbspTexInfo, flags) == 40);
static_assert(offsetof(veVbspTexInfo, alpha) == 52 && offsetof(veVbspTexInfo, texture) == 60);

constexpr uint8_t kTexturePixelsArgb = 17;  // four bytes a texel; any other code: three

struct veVbspTexture {
    char name[32];     // zero-terminated
    int32_t flags;     // bit 0: one mip level, plain 2D texture
    int32_t width;
    int32_t height;
    int32_t pixelOffset;  // in the texture pixels chunk: layout code byte, then texels
    int32_t palette;
};
static_assert(sizeof(veVbspTexture) == 52);
static_assert(offsetof(veVbspTexture, flags) == 32 && offsetof(veVbspTexture, palette) == 48);

struct veVbspPalette {
    uint8_t rgb[256][3];
};
static_assert(sizeof(veVbspPalette) == 768);

struct veVbspSky {
    veVec3 axis;
    veFloat speed;        // degrees
    int32_t textures[6];  // one per cube face, -1 for none
    veFloat extent;       // the largest texture coordinate on a sky face
};
static_assert(sizeof(veVbspSky) == 44);
static_assert(offsetof(veVbspSky, textures) == 16 && offsetof(veVbspSky, extent) == 40);

// ---- Checks gathered while reading ----

// The fields of the arrays that address another table: an index, or the
// first entry and count of a range.
enum veVbspRef : int32_t {
    veVbspRef_NodePlane, veVbspRef_NodeFaces,
    veVbspRef_LeafFaces, veVbspRef_LeafSides, veVbspRef_LeafCluster, veVbspRef_LeafArea,
    veVbspRef_VisOffset, veVbspRef_AreaPortals, veVbspRef_PortalModel, veVbspRef_PortalArea,
    veVbspRef_SidePlane, veVbspRef_LeafFace, veVbspRef_Vertex,
    veVbspRef_FaceIndices, veVbspRef_FacePlane, veVbspRef_FaceTexInfo,
    veVbspRef_FaceLightmapSide, veVbspRef_FaceLightmapEnd,
    veVbspRef_TexInfoTexture,
    kVbspRefCount
};

// Per field, the largest value seen, taken unsigned so that a negative value
// counts as a huge one: one maximum stands for both bounds. A range keeps its
// first entry plus its count, each unsigned, which is past the table as soon
// as either is negative; a field where -1 means none keeps its value plus 1.
// Node children are signed both ways and kept apart.
struct veVbspChecks {
    uint64_t top[kVbspRefCount];
    int32_t childLow, childHigh;
    int32_t colourTexInfos;   // texture infos whose faces use the vertex colours
    uint32_t* nodeParents;    // per node and a few spares, while loading: times named as a child
};

// ---- Runtime records built by the world ----

constexpr int kMaxBspModels = 256;
constexpr int kMaxAreas = 256;

// One of the world's 256 models; model 0 is the world itself.
struct veBspModel {
    int32_t index;
    veXform transform;       // identity after creation
    veExtBox initialBox;     // the root node's box from the file
    veExtBox currentBox;     // initial box moved by the transform, grown by 1
    veVec3 origin;           // from the model chunk
    veVec3 centre;           // centre of the root node's box
    int32_t visibleRenderFrame;  // -1 after creation
    void* userData;
    veVbspModel* record;     // its element of the models chunk
    int32_t open;            // door: the portal it closes is open
    int32_t renderFlags;     // 3 after creation
    int32_t stateFlags;      // bit 0: moved since the last visibility update
};

// The render walk's copy of one node, one cache line apiece: what the walk
// reads at every node and at its faces, with the plane taken in, so a step
// down the tree costs one line. The children name walk nodes (leaves keep
// the level's numbers, -1-leaf). The nodes come in blocks of a node and the
// nodes of the next two levels below it (kWalkBlockNodes at most), one
// block after the other: a walk asks for a child's whole block at once.
constexpr int kWalkBlockLevels = 3;
constexpr int kWalkBlockNodes = (1 << kWalkBlockLevels) - 1;

struct alignas(64) veWalkNode {
    veVec3 boxMin;
    veVec3 boxMax;
    veVec3 normal;        // the level plane's
    veFloat distance;
    int32_t children[2];  // front, back
    int32_t firstFace;
    int32_t faceCount;
    uint32_t backFaces;   // bit i: face firstFace + i lies on the back of its plane (i < 32)
    uint8_t planeType;    // 0-2: axial, as the level plane's type; 3: any other type
    uint8_t blockHeads;   // bit c: child c is the first node of a block
    uint8_t unused[2];
};
static_assert(sizeof(veWalkNode) == 64);

// How far p lies in front of the node's plane (negative behind it); the
// axial planes read one coordinate.
inline veFloat veWalkNode_PlaneDistance(const veWalkNode& n, const veVec3& p)
{
    switch (n.planeType) {
    case 0: return p.x - n.distance;
    case 1: return p.y - n.distance;
    case 2: return p.z - n.distance;
    default: return n.normal.x * p.x + n.normal.y * p.y + n.normal.z * p.z - n.distance;
    }
}

// The collision walks' copy of one node, four to a cache line: the plane's
// type and distance beside the children, so a step down the tree waits for
// one load, not for the node, then its plane index, then the plane, and a
// block of three levels takes two lines. Children name trace nodes, or trace
// leaves as -1-leaf, and every leaf of no contents as kTraceEmptyLeaf: no
// walk finds anything there, and none then waits for the leaf's record.
// Built by veCollision_BuildTree from tables it checks, so the walks check
// nothing per node.
constexpr int32_t kTraceEmptyLeaf = INT32_MIN;
struct alignas(16) veTraceNode {
    veFloat distance;
    int32_t children[2];  // front, back
    int32_t type;         // 0-2: axial on x, y, z; 3: any other plane
};
static_assert(sizeof(veTraceNode) == 16);

// What a walk reads of a trace node only now and then, one per trace node:
// the normal of a plane on no axis (an axial plane's normal is its axis),
// and the level's node, for a segment trace's hit.
struct veTraceNodePlane {
    veVec3 normal;
    int32_t node;
};
static_assert(sizeof(veTraceNodePlane) == 16);

// One leaf as a child names it. The leaves are numbered as a walk from the
// model's root meets them, front child first, so that of two leaves of one
// tree the lower number is the one first in that order: the sweep's ties go
// to it without the walk keeping any path.
struct veTraceLeaf {
    int32_t contents;
    int32_t firstSide;    // into veBspData::traceSides
    int32_t sideCount;
    int32_t leaf;         // the level's leaf
};
static_assert(sizeof(veTraceLeaf) == 16);

// A leaf side with its plane taken in and flipped where the side says so,
// and which axis its normal lies on: a sweep's box then stands out from it
// by one of the box's own coordinates.
constexpr int32_t kTraceSideAnyAxis = 6;
struct veTraceSide {
    veVec3 normal;
    veFloat distance;
    int32_t axis;   // 0-2: the normal is exactly +x, +y, +z; 3-5: -x, -y, -z; kTraceSideAnyAxis: neither
};
static_assert(sizeof(veTraceSide) == 20);

// A face vertex as the render draws it: the level vertex its index names
// and its surface vertex side by side, so a face's vertices are one run of
// lines that its record locates.
struct veDrawVertex {
    veVec3 position;
    float u, v;     // as the surface vertex
    float r, g, b;
};
static_assert(sizeof(veDrawVertex) == 32);

// Per leaf: vis frame, parent node, head of the leaf's user-polygon list.
struct veBspLeafInfo {
    int32_t visFrame;
    int32_t parentNode;
    void* userPolys;
};

struct veBspData {
    veVbspHeader header;
    veVbspSky sky;

    // Chunk arrays; for the byte chunks (16, 19, 20, 21) the count is in bytes.
    veVbspModel* models;              int32_t modelCount;
    veVbspNode* nodes;                int32_t nodeCount;
    uint8_t* kept3;                   int32_t kept3Count;    // 12-byte elements, opaque
    veVbspLeaf* leaves;               int32_t leafCount;
    int32_t* clusterVisOffsets;       int32_t clusterCount;  // byte offset of each row, -1 none
    veVbspArea* areas;                int32_t areaCount;
    veVbspAreaPortal* areaPortals;    int32_t areaPortalCount;
    veVbspLeafSide* leafSides;        int32_t leafSideCount;
    uint8_t* kept9;                   int32_t kept9Count;    // 16-byte elements, opaque
    veVbspPlane* planes;              int32_t planeCount;
    veVbspFace* faces;                int32_t faceCount;
    int32_t* leafFaces;               int32_t leafFaceCount;
    int32_t* faceVertexIndices;       int32_t faceVertexIndexCount;
    veVec3* vertices;                 int32_t vertexCount;
    veVbspColor* faceVertexColors;    int32_t faceVertexColorCount;
    uint8_t* entityData;              int32_t entityDataSize;
    veVbspTexInfo* texInfos;          int32_t texInfoCount;
    veVbspTexture* textures;          int32_t textureCount;
    uint8_t* texturePixels;           int32_t texturePixelSize;
    uint8_t* lightmapData;            int32_t lightmapDataSize;
    uint8_t* visData;                 int32_t visDataSize;
    veVbspPalette* palettes;          int32_t paletteCount;

    // Motions of the models, one slot per model element (null for none);
    // allocated with the motions chunk. A pointer does not fit the model
    // record's 4 reserved bytes in a 64-bit build.
    veMotion** modelMotions;          int32_t modelMotionCount;

    // Chunk types read so far (bit per type): each may occur once.
    uint32_t chunksSeen;
    // What the chunks read so far refer to; compared with the tables after
    // the end chunk.
    veVbspChecks checks;

    // The actor library's motion reader, which sits above the world; both
    // entries null when the level may list no motions.
    veMotionEntries motion;

    // Runtime tables, built and freed by the world.
    veSurface* surfaces;
    veSurfaceVertex* surfaceVertices;
    veWBitmapList* bitmapList;
    veBspModel bspModels[kMaxBspModels];
    veBspLeafInfo* leafInfos;         // one per leaf
    int32_t* nodeVisFrames;           // one per node
    // One per face: the vis frame of the last leaf that listed it. Apart
    // from the surfaces so that the walk's test of every face of a node
    // reads a few cache lines, not one per face.
    int32_t* faceVisFrames;
    int32_t* nodeParents;             // one per node, -1 for the root
    int32_t* clusterVisFrames;        // one per cluster visibility offset
    int32_t* areaVisFrames;           // one per area
    uint8_t areaMatrix[kMaxAreas][kMaxAreas];  // [a][b] = 1: a sees straight into b
    // Row a: the areas a reaches through any chain of open doors (the
    // closure of areaMatrix), one bit an area; rebuilt whenever a door's
    // state changes, so the leaf test agrees with what the render floods.
    uint64_t areaReach[kMaxAreas][kMaxAreas / 64];

    // The render's copy of the trees, in blocks of three levels laid out
    // depth first, front first, the models' trees one after the other,
    // built once with the world: a walk waits for a block, not for each of
    // its nodes in turn. The level's tables and numbers stay as read;
    // walkIndex maps a level node to its walk node (-1: no model reaches
    // it), and the vis stamps of the nodes are kept in walk order as well.
    veWalkNode* walkNodes;            int32_t walkNodeCount;
    int32_t* walkIndex;               // one per level node
    int32_t* walkVisFrames;           // one per walk node
    // For the light marking: per walk node, the box of the faces of its
    // subtree (infinite where a face box has a NaN, so it never excludes
    // one), and the faces' boxes packed, in face order. Both null when the
    // world had no surfaces when the copy was built (veRender_PrepareTree
    // builds it again once they are there).
    veExtBox* walkBounds;
    veExtBox* faceBoxes;
    // One bit per leaf, set when a user polygon joins its list and cleared
    // by the render walk when it finds the list empty: a clear bit spares
    // the walk the leaf's info.
    uint64_t* leafPolyBits;
    // One per face vertex index; null when the world had no surface
    // vertices when the copy was built.
    veDrawVertex* drawVertices;
    void* walkBlock;                  // the one allocation behind them all

    // The collision walks' copy of the trees (veCollision_BuildTree): the
    // models' trees one after the other, the nodes in blocks of three
    // levels, the leaves numbered depth first, front first.
    // traceRoots is null when the tables failed their checks, and no walk
    // then finds anything.
    veTraceNode* traceNodes;          int32_t traceNodeCount;
    veTraceNodePlane* traceNodePlanes;  // one per trace node
    veTraceLeaf* traceLeaves;         int32_t traceLeafCount;
    veTraceSide* traceSides;          // one per leaf side, in its order
    int32_t* traceRoots;              // one per model, as a child
    int32_t* traceOfNode;             // one per level node, -1: no model reaches it
    void* traceBlock;                 // the one allocation behind them all
};

// The element size each chunk type must have; 0 for type 24 (not checked).
int32_t veVbsp_ElementSize(int32_t type);

// Allocates the record zeroed and loads the open file into it (sequential
// Read and GetS), checking it as it reads. motions reads the models' motions
// and destroys them again at release: both entries or neither; null (or both
// null) fails a motions chunk that lists motions. Null on any failure (with
// the error-log trail); a partly read record is released and freed.
veBspData* veWorld_ReadBsp(veVFile* file, const veMotionEntries* motions);
// Reads chunks until the end chunk; 1 or 0.
int veVbsp_LoadAll(veVFile* file, veBspData* bsp);
// Reads one chunk header and its data; 1 for the end chunk as well, its type
// left in chunkOut for the caller.
int veVbsp_LoadChunk(veVFile* file, veBspData* bsp, veVbspChunk* chunkOut);
// Reads the text of chunk 24 right after its header; 1 or 0.
int veVbsp_LoadMotions(veVFile* file, veBspData* bsp);
// Checks every offset, count and index of the arrays against the table it
// addresses; 1 or 0 with an error-log entry naming the chunk, the field and
// the value of the first fault. For a record built in memory; the reader
// checks as it reads.
int veVbsp_Validate(const veBspData* bsp);
// The reader's two halves of the same checks: elements first..first+count-1
// of the chunk of this type, already stored in bsp (a first of 0 starts the
// chunk afresh), and, once every chunk is in, what they refer to. Each is 1,
// or 0 with its error-log entry; a fault found in the gathered maxima is
// looked up element by element for its entry. The node marks live in checks
// until veVbsp_FreeChecks.
int veVbsp_CheckElements(const veBspData* bsp, veVbspChecks* checks, int32_t type, int32_t first, int32_t count);
int veVbsp_CheckReferences(const veBspData* bsp, veVbspChecks* checks);
// 1 when veVbsp_CheckElements scans the elements of this chunk type; the
// others it only resets, so a reader may hand it their whole array at once.
int veVbsp_ChecksElements(int32_t type);
void veVbsp_FreeChecks(veVbspChecks* checks);
// The element checks use the processor's vector unit when it has one (AVX2);
// 0 keeps them to the general loop, which gives the same results (for the
// tests that hold the two equal). Returns the previous setting.
int veVbsp_UseVectorChecks(int use);
// Adds the reader's error-log entry (source "World\\Vbspfile", the caller's
// line): " [ERROR_ENG] " and the text, cut to the log's 128 characters.
void veVbsp_Report(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "faces", "leaf sides", ...; "unknown" outside 0-24.
const char* veVbsp_ChunkName(int32_t type);
// Frees every chunk array (destroying the models' motions first) and clears
// the pointers and counts. The runtime tables are the world's to free.
void veVbsp_Release(veBspData* bsp);

// The motion of model index, or null.
veMotion* veVbsp_GetModelMotion(const veBspData* bsp, int index);
