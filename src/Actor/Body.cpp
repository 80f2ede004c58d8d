// Bodies: reading the body collection and its "Geometry" file, the lookups
// the puppet and the game use, and freeing. Bump frames and the instance
// transform live in BodyBump.cpp and BodyInst.cpp.
#include "Actor/Body.h"

#include "Actor/ActorIo.h"
#include "Actor/StrBlock.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"
#include "Vfs/Vfs.h"

#include <cstdio>
#include <cstring>

namespace {
// Loads a body from a collection in stages and answers queries on the result.
// veBody_ReadCollection makes an empty body, fills it from "Geometry" in strict file order, has
// CheckGeometry test the indices in the records against the counts, then attaches the bitmaps,
// whose file names are material indices. When a step fails it frees the body and returns null, so
// its caller gets a finished body or nothing. The lookups hand out copied values and borrowed
// pointers. The name blocks must stay parallel to the bone and material arrays, since one index
// serves both.
const char* const kModule = "Actor\\body";

// The low byte comes first in the file: the bytes 42 4F 44 5E, "BOD^", read as 0x5E444F42.
constexpr uint32_t kGeometryTag = 0x5E444F42;  // "BOD^"
// The name doubles as a marker: veBody_AddMaterial looks for it and refuses when the body already
// has it.
constexpr const char* kAddedMaterialName = "nombre material";
constexpr int kOpenDirectory = veVfsFlag_Directory | veVfsFlag_ReadOnly;

// The file form of a material: a 4-byte bitmap word and the colour.
constexpr uint32_t kFileMaterialSize = 16;

void Error(const char* text)
{
    VE_ERROR(kModule, text);
}

// Reads a 16-bit count and its records into a new array of our own.
template <typename Record>
int ReadCounted(veVFile* file, const char* what, int32_t* count, Record** out)
{
    // The count is signed and 16 bits wide, so a list holds at most 32767 records, and a negative
    // value must be refused before it is converted to size_t.
    int16_t n = 0;
    if (!veActorIo::ReadI16(file, &n)) {
        Error(nullptr);
        return 0;
    }
    char text[80];
    // Tested before allocating, so a damaged count cannot ask for memory the file could never
    // fill. A count of 1000 vertices, at 24 bytes each, needs 24000 bytes.
    if (n < 0 || !veActorIo::CountFits(file, n, sizeof(Record))) {
        std::snprintf(text, sizeof(text), " geometry: %s count %d past the file", what, n);
        Error(text);
        return 0;
    }
    *count = n;
    // An empty list is valid and leaves *out as it was, which in a new body is null.
    if (n == 0)
        return 1;
    *out = static_cast<Record*>(veHeap_Allocate(sizeof(Record) * static_cast<size_t>(n)));
    if (!*out) {
        Error(nullptr);
        return 0;
    }
    // Records are read straight into place, so their memory layout must match the file byte for
    // byte; the size asserts in the header help to keep it so. After a short read the array stays
    // in *out, for the body's owner to free.
    if (!veActorIo::ReadBytes(file, *out, static_cast<uint32_t>(sizeof(Record) * static_cast<size_t>(n)))) {
        Error(nullptr);
        return 0;
    }
    return 1;
}

// Reads field by field because the record in memory holds a pointer and differs from the file's 16
// bytes (4 for the word, 3 x 4 for the colour). The count is therefore tested with the file size,
// while the allocation uses the memory size.
int ReadMaterials(veVFile* file, veBody* b)
{
    int16_t n = 0;
    if (!veActorIo::ReadI16(file, &n)) {
        Error(nullptr);
        return 0;
    }
    if (n < 0 || !veActorIo::CountFits(file, n, kFileMaterialSize)) {
        Error(" geometry: material count past the file");
        return 0;
    }
    b->materialCount = n;
    if (n == 0)
        return 1;
    // Cleared memory matters here: a material's bitmap pointer stays null until ReadBitmaps sets
    // it, and veBody_Destroy tests that pointer.
    b->materials = static_cast<veBodyMaterial*>(veHeap_AllocateClear(sizeof(veBodyMaterial) * static_cast<size_t>(n)));
    if (!b->materials) {
        Error(nullptr);
        return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        uint32_t word = 0;
        veBodyMaterial& m = b->materials[i];
        if (!veActorIo::ReadU32(file, &word) || !veActorIo::ReadF32(file, &m.r) || !veActorIo::ReadF32(file, &m.g) ||
            !veActorIo::ReadF32(file, &m.b)) {
            Error(nullptr);
            return 0;
        }
        // Any non-zero word means "has a bitmap". Its value is dropped, as ReadBitmaps finds the
        // file by the material's index.
        m.hasBitmap = word != 0 ? 1 : 0;
    }
    return 1;
}

// Each level is a 32-bit face count followed by its faces. Zero levels is accepted: levels[0] then
// keeps the zero count and null pointer of a cleared body, so code that reads levels[0] directly
// finds an empty list.
int ReadLevels(veVFile* file, veBody* b)
{
    int32_t levels = 0;
    if (!veActorIo::ReadI32(file, &levels)) {
        Error(nullptr);
        return 0;
    }
    // The levels live in a fixed array of four inside veBody, so a larger count would write past
    // its end.
    if (levels < 0 || levels > kBodyMaxLevels) {
        char text[48];
        std::snprintf(text, sizeof(text), " geometry: level count %d outside 0-4", levels);
        Error(text);
        return 0;
    }
    b->levelCount = levels;
    for (int32_t l = 0; l < levels; ++l) {
        int32_t faces = 0;
        if (!veActorIo::ReadI32(file, &faces)) {
            Error(nullptr);
            return 0;
        }
        if (faces < 0 || !veActorIo::CountFits(file, faces, sizeof(veBodyFace))) {
            char text[64];
            std::snprintf(text, sizeof(text), " geometry: level %d face count %d past the file", l, faces);
            Error(text);
            return 0;
        }
        b->levels[l].faceCount = faces;
        if (faces == 0)
            continue;
        b->levels[l].faces = static_cast<veBodyFace*>(veHeap_Allocate(sizeof(veBodyFace) * static_cast<size_t>(faces)));
        if (!b->levels[l].faces ||
            !veActorIo::ReadBytes(file, b->levels[l].faces, static_cast<uint32_t>(sizeof(veBodyFace) * static_cast<size_t>(faces)))) {
            Error(nullptr);
            return 0;
        }
    }
    return 1;
}

// Everything a reader of the body indexes with a value from the file.
int CheckGeometry(const veBody* b)
{
    char text[96];
    // The instance code later indexes the joint transforms with these bone values and does not
    // test them again. With a bone count of 0 no index passes, so such a body can have no
    // vertices.
    for (int32_t i = 0; i < b->vertexCount; ++i)
        if (b->vertices[i].bone < 0 || b->vertices[i].bone >= b->boneCount) {
            std::snprintf(text, sizeof(text), " geometry: vertex %d bone %d past %d bones", i, b->vertices[i].bone, b->boneCount);
            Error(text);
            return 0;
        }
    for (int32_t i = 0; i < b->normalCount; ++i)
        if (b->normals[i].bone < 0 || b->normals[i].bone >= b->boneCount) {
            std::snprintf(text, sizeof(text), " geometry: normal %d bone %d past %d bones", i, b->normals[i].bone, b->boneCount);
            Error(text);
            return 0;
        }
    // A parent must come before its child, which rules out cycles and lets a single forward pass
    // meet parents first. Bone 3 may name -1, 0, 1 or 2; bone 0 can name only -1.
    for (int32_t i = 0; i < b->boneCount; ++i)
        if (b->bones[i].parent < -1 || b->bones[i].parent >= i) {
            std::snprintf(text, sizeof(text), " geometry: bone %d parent %d not before it", i, b->bones[i].parent);
            Error(text);
            return 0;
        }
    // A name's position in its block is used directly as a bone or material index, so the counts
    // have to agree.
    if (veStrBlock_GetCount(b->boneNames) != b->boneCount || veStrBlock_GetCount(b->materialNames) != b->materialCount) {
        Error(" geometry: name count differs from its records");
        return 0;
    }
    // Faces of every level are tested, not just those of level 0. A body without materials can
    // have no faces, because no material index is below 0.
    for (int32_t l = 0; l < b->levelCount; ++l)
        for (int32_t i = 0; i < b->levels[l].faceCount; ++i) {
            const veBodyFace& f = b->levels[l].faces[i];
            for (int c = 0; c < 3; ++c) {
                if (f.vertex[c] < 0 || f.vertex[c] >= b->vertexCount) {
                    std::snprintf(text, sizeof(text), " faces: vertex index %d past %d vertices", f.vertex[c], b->vertexCount);
                    Error(text);
                    return 0;
                }
                if (f.normal[c] < 0 || f.normal[c] >= b->normalCount) {
                    std::snprintf(text, sizeof(text), " faces: normal index %d past %d normals", f.normal[c], b->normalCount);
                    Error(text);
                    return 0;
                }
            }
            if (f.material < 0 || f.material >= b->materialCount) {
                std::snprintf(text, sizeof(text), " faces: material %d past %d materials", f.material, b->materialCount);
                Error(text);
                return 0;
            }
        }
    return 1;
}

int ReadBitmaps(veVFile* system, veBody* b)
{
    // Opened only to prove that the directory exists. A body without it is refused even if none of
    // its materials has a bitmap.
    veVFile* dir = veVfs_OpenFile("Bitmaps", system, kOpenDirectory);
    if (!dir) {
        Error(" body: no \"Bitmaps\" directory");
        return 0;
    }
    veVfs_Close(dir);
    for (int32_t i = 0; i < b->materialCount; ++i) {
        if (!b->materials[i].hasBitmap)
            continue;
        // Named from the collection's root, so that the lookup never
        // leaves the body for a file of the same name elsewhere.
        char name[32];
        // The number is the material's index, not a running count of bitmaps: if materials 0 and 3
        // have one, the files are "Bitmaps\0" and "Bitmaps\3".
        std::snprintf(name, sizeof(name), "Bitmaps\\%d", i);
        veVFile* f = veVfs_OpenFile(name, system, veVfsFlag_ReadOnly);
        if (!f) {
            char text[48];
            std::snprintf(text, sizeof(text), " body: no bitmap file %d", i);
            Error(text);
            return 0;
        }
        veBitmap* bitmap = veBitmap_CreateFromFile(f);
        veVfs_Close(f);
        if (!bitmap) {
            char text[96];
            std::snprintf(text, sizeof(text), " body: bitmap file %d of material \"%.40s\" unreadable", i,
                          veStrBlock_GetString(b->materialNames, i) ? veStrBlock_GetString(b->materialNames, i) : "");
            Error(text);
            return 0;
        }
        // Stored before the mipmap request, so that if the request fails veBody_Destroy finds the
        // bitmap and releases it.
        b->materials[i].bitmap = bitmap;
        if (!veBitmap_RequestMipmaps(bitmap)) {
            Error(nullptr);
            return 0;
        }
    }
    return 1;
}
} // namespace

veBody* veBody_Create(void)
{
    veBody* b = static_cast<veBody*>(veHeap_AllocateClear(sizeof(veBody)));
    if (!b) {
        Error(nullptr);
        return nullptr;
    }
    // A new body counts one level, with no faces in it yet; veBody_ReadGeometry replaces the
    // count.
    b->levelCount = 1;
    b->self = b;
    return b;
}

void veBody_Destroy(veBody** body)
{
    if (!body || !*body)
        return;
    veBody* b = *body;
    veHeap_Free(b->vertices);
    veHeap_Free(b->normals);
    veHeap_Free(b->bones);
    veStrBlock_Destroy(&b->boneNames);
    // The bitmaps must go before the array that holds their pointers.
    for (int32_t i = 0; i < b->materialCount; ++i)
        if (b->materials[i].bitmap)
            veBitmap_Destroy(&b->materials[i].bitmap);
    veHeap_Free(b->materials);
    veStrBlock_Destroy(&b->materialNames);
    // Visits all four slots whatever levelCount says.
    for (veBodyLevel& l : b->levels)
        veHeap_Free(l.faces);
    veHeap_Free(b->bumpFrames);
    b->self = nullptr;
    veHeap_Free(b);
    *body = nullptr;
}

// Fills a body fresh from veBody_Create; array pointers already in it would be overwritten, not
// freed. On failure it leaves what it has read in the body, and the caller must destroy that.
int veBody_ReadGeometry(veBody* b, veVFile* file)
{
    uint32_t tag = 0;
    int32_t version = 0;
    if (!veActorIo::ReadU32(file, &tag) || tag != kGeometryTag) {
        Error(" geometry: no \"BOD^\" tag");
        return 0;
    }
    if (!veActorIo::ReadI32(file, &version) || version != kBodyVersion) {
        Error(" geometry: version is not 241");
        return 0;
    }
    float box[6];
    for (float& f : box)
        if (!veActorIo::ReadF32(file, &f)) {
            Error(nullptr);
            return 0;
        }
    b->boxMin = veVec3{box[0], box[1], box[2]};
    b->boxMax = veVec3{box[3], box[4], box[5]};
    // The order of these calls is the order of the file: vertices, normals, bones, bone names,
    // materials, material names, levels. Each || stops at the first failure, and CheckGeometry
    // runs last because it needs every count.
    if (!ReadCounted(file, "vertex", &b->vertexCount, &b->vertices) ||
        !ReadCounted(file, "normal", &b->normalCount, &b->normals) ||
        !ReadCounted(file, "bone", &b->boneCount, &b->bones)) {
        Error(nullptr);
        return 0;
    }
    if (!(b->boneNames = veStrBlock_Read(file)) || !ReadMaterials(file, b) || !(b->materialNames = veStrBlock_Read(file)) ||
        !ReadLevels(file, b) || !CheckGeometry(b)) {
        Error(nullptr);
        return 0;
    }
    return 1;
}

veBody* veBody_ReadCollection(veVFile* file)
{
    veVFile* system = veVfs_OpenSystem(file, veVfsKind_Collection, nullptr, nullptr, kOpenDirectory);
    if (!system) {
        Error(" body: not a collection");
        return nullptr;
    }
    veBody* b = nullptr;
    veVFile* geometry = veVfs_OpenFile("Geometry", system, veVfsFlag_ReadOnly);
    if (!geometry) {
        Error(" body: no \"Geometry\" file");
    } else if (!(b = veBody_Create())) {
        Error(nullptr);
    } else if (!veBody_ReadGeometry(b, geometry)) {
        // This also sets b to null, so the bitmap step below is skipped and the function returns
        // null.
        veBody_Destroy(&b);
        Error(nullptr);
    }
    if (geometry)
        veVfs_Close(geometry);
    if (b && !ReadBitmaps(system, b)) {
        veBody_Destroy(&b);
        Error(nullptr);
    }
    // Closed last, since ReadBitmaps opens its files through it.
    veVfs_Close(system);
    return b;
}

// ---- Lookups ----

int veBody_GetMaterial(const veBody* body, int32_t index, const char** name, veBitmap** bitmap, float* r, float* g,
                       float* b)
{
    if (!body || index < 0 || index >= body->materialCount)
        return 0;
    const veBodyMaterial& m = body->materials[index];
    if (name)
        *name = veStrBlock_GetString(body->materialNames, index);
    // The pointer is lent: no reference is added, so a caller that keeps the bitmap must take its
    // own.
    if (bitmap)
        *bitmap = m.bitmap;
    if (r)
        *r = m.r;
    if (g)
        *g = m.g;
    if (b)
        *b = m.b;
    return 1;
}

int veBody_SetMaterial(veBody* body, int32_t index, veBitmap* bitmap, float r, float g, float b)
{
    if (!body || index < 0 || index >= body->materialCount) {
        Error(nullptr);
        return 0;
    }
    veBodyMaterial& m = body->materials[index];
    if (bitmap)
        veBitmap_AddReference(bitmap);
    // The old pointer is overwritten here, so a caller that has to release the old bitmap must
    // fetch it with veBody_GetMaterial beforehand.
    m.bitmap = bitmap;
    m.hasBitmap = bitmap ? 1 : 0;
    m.r = r;
    m.g = g;
    m.b = b;
    return 1;
}

// Grows the array, appends the name, then raises the count, so a failure on the way leaves
// materialCount unchanged. Pointers into the old material array may be stale afterwards.
int veBody_AddMaterial(veBody* body, veBitmap* bitmap, float r, float g, float b, int32_t* index)
{
    if (!body) {
        Error(nullptr);
        return 0;
    }
    if (!body->materialNames && !(body->materialNames = veStrBlock_Create())) {
        Error(nullptr);
        return 0;
    }
    if (veStrBlock_FindIndex(body->materialNames, kAddedMaterialName, nullptr)) {
        Error(nullptr);
        return 0;
    }
    veBodyMaterial* grown = static_cast<veBodyMaterial*>(
        veHeap_Realloc(body->materials, sizeof(veBodyMaterial) * static_cast<size_t>(body->materialCount + 1)));
    if (!grown) {
        Error(nullptr);
        return 0;
    }
    // Stored at once because the reallocation may have moved the array; a failed append below then
    // leaves just an unused slot at its end.
    body->materials = grown;
    if (!veStrBlock_Append(&body->materialNames, kAddedMaterialName)) {
        Error(nullptr);
        return 0;
    }
    // The count has to rise first, as veBody_SetMaterial refuses an index at or past it. With 5
    // materials, at becomes 5 and the count 6.
    const int32_t at = body->materialCount++;
    std::memset(&grown[at], 0, sizeof(grown[at]));
    veBody_SetMaterial(body, at, bitmap, r, g, b);
    if (index)
        *index = at;
    return 1;
}

// The comparison is case-sensitive, and an exact name also matches longer names that begin with
// it. To go on after a hit the caller must add one to *start: a hit at 5 writes 5, and searching
// from 5 finds it again. Without a hit *start and the outputs are left alone.
int veBody_FindMaterialByPrefix(const char* name, int32_t* start, const veBody* body, const char** materialName,
                                veBitmap** bitmap, float* r, float* g, float* b)
{
    if (!name || !body)
        return 0;
    const size_t len = std::strlen(name);
    for (int32_t i = start && *start > 0 ? *start : 0; i < body->materialCount; ++i) {
        const char* s = veStrBlock_GetString(body->materialNames, i);
        if (s && std::strncmp(s, name, len) == 0) {
            if (start)
                *start = i;
            return veBody_GetMaterial(body, i, materialName, bitmap, r, g, b);
        }
    }
    return 0;
}

// Looks up the full name, not a prefix, and writes the outputs only on success.
int veBody_FindBone(const char* name, const veBody* body, veXform* attachment, int32_t* parent, int32_t* index)
{
    int32_t i = -1;
    if (!body || !name || !veStrBlock_FindIndex(body->boneNames, name, &i) || i >= body->boneCount)
        return 0;
    if (attachment)
        *attachment = body->bones[i].attachment;
    if (parent)
        *parent = body->bones[i].parent;
    if (index)
        *index = i;
    return 1;
}

int veBody_GetBoneBox(const veBody* body, int32_t bone, veVec3* boxMin, veVec3* boxMax)
{
    if (!body)
        return 0;
    // Handled before the range test, which would refuse -1. Both box pointers must be valid,
    // unlike the optional outputs of the other lookups.
    if (bone == -1) {
        *boxMin = body->boxMin;
        *boxMax = body->boxMax;
        return 1;
    }
    if (bone < 0 || bone >= body->boneCount)
        return 0;
    const veBodyBone& b = body->bones[bone];
    // An inverted x range marks a bone without a box; y and z are not looked at.
    if (b.boxMin.x > b.boxMax.x)
        return 0;
    *boxMin = b.boxMin;
    *boxMax = b.boxMax;
    return 1;
}

int veBody_GetBoneSetup(const veBody* body, int32_t index, veXform* attachment, int32_t* parent, const char** name)
{
    if (!body || index < 0 || index >= body->boneCount)
        return 0;
    if (attachment)
        *attachment = body->bones[index].attachment;
    if (parent)
        *parent = body->bones[index].parent;
    if (name)
        *name = veStrBlock_GetString(body->boneNames, index);
    return 1;
}
