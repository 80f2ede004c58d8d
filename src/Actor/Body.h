#pragma once
// veBody: the geometry an actor template's instances share: a bounding
// box, vertices and normals bound to bones, the bone hierarchy with each
// bone's box and attachment transform, named materials with their bitmaps,
// and up to four face lists (levels of detail; level 0 is drawn).
// veBodyInst: one puppet's working copy, the body posed by a pose's joint
// transforms, rebuilt whenever the actor is drawn or casts a shadow.
//
// A body is read from the "Body" collection of an actor file: the file
// "Geometry" and the directory "Bitmaps". Every count, index and parent in
// "Geometry" is checked before it is used; the file's records are read into
// records of our own (a material's 4-byte bitmap word becomes a flag, face
// counts keep 32 bits).
//
// Errors go to the log as "Actor\\body" and "Actor\\bodyinst".
#include "Bitmap/PixelFormat.h"
#include "Base/Math.h"

#include <cstdint>

struct veBitmap;
struct veStrBlock;
struct veVFile;
struct veXFArray;

constexpr int kBodyMaxLevels = 4;
constexpr int32_t kBodyVersion = 0xF1;

// File and memory form alike.
struct veBodyVertex {
    veVec3 position;     // in the bone's space
    float u, v;
    uint8_t transform;   // 0: the instance transform leaves the vertex alone
    uint8_t reserved;
    int16_t bone;
};
static_assert(sizeof(veBodyVertex) == 24, "body vertex record");

struct veBodyNormal {
    veVec3 normal;
    uint8_t transform;
    uint8_t reserved;
    int16_t bone;
};
static_assert(sizeof(veBodyNormal) == 16, "body normal record");

struct veBodyBone {
    veVec3 boxMin;       // boxMin.x > boxMax.x: no box
    veVec3 boxMax;
    veXform attachment;  // relative to the parent
    int16_t parent;      // -1: under the root; always before the bone
    int16_t reserved;
};
static_assert(sizeof(veBodyBone) == 76, "body bone record");

// Our own record: the file's is 16 bytes with a 4-byte bitmap word.
struct veBodyMaterial {
    veBitmap* bitmap;    // one reference held, or null
    int32_t hasBitmap;   // the file named a bitmap for it
    float r, g, b;       // 0-255: they multiply the lighting
};

struct veBodyFace {
    int16_t vertex[3];
    int16_t normal[3];
    int16_t material;
};
static_assert(sizeof(veBodyFace) == 14, "body face record");

struct veBodyLevel {
    int32_t faceCount;
    veBodyFace* faces;
};

struct veBody {
    veVec3 boxMin;
    veVec3 boxMax;
    int32_t boxFromBones;        // 1 once the box was set from the posed bones
    int32_t vertexCount;
    veBodyVertex* vertices;
    int32_t normalCount;
    veBodyNormal* normals;
    int32_t boneCount;
    veBodyBone* bones;
    veStrBlock* boneNames;
    int32_t materialCount;
    veBodyMaterial* materials;
    veStrBlock* materialNames;
    int32_t levelCount;
    veBodyLevel levels[kBodyMaxLevels];
    veBody* self;
    float* bumpFrames;           // 9 floats a vertex (T, W, N), or null
};

// A colour on the driver's 0-255 scale.
struct veBodyColour {
    float r, g, b, a;
};

// ---- Reading ----
veBody* veBody_ReadCollection(veVFile* file);
int veBody_ReadGeometry(veBody* body, veVFile* file);
veBody* veBody_Create(void);
// Frees everything, drops the material bitmaps and clears *body.
void veBody_Destroy(veBody** body);

// ---- Lookups ----
// 0 for an index outside the materials. Any output may be null.
int veBody_GetMaterial(const veBody* body, int32_t index, const char** name, veBitmap** bitmap, float* r, float* g,
                       float* b);
// Stores the bitmap (a new reference) and colour; the bitmap that was there
// is the caller's to release.
int veBody_SetMaterial(veBody* body, int32_t index, veBitmap* bitmap, float r, float g, float b);
// Appends the material "nombre material"; a body takes one such material.
int veBody_AddMaterial(veBody* body, veBitmap* bitmap, float r, float g, float b, int32_t* index);
// From *start on, the first material whose name begins with name; its
// index goes back through start.
int veBody_FindMaterialByPrefix(const char* name, int32_t* start, const veBody* body, const char** materialName,
                                veBitmap** bitmap, float* r, float* g, float* b);
int veBody_FindBone(const char* name, const veBody* body, veXform* attachment, int32_t* parent, int32_t* index);
// -1: the body box. 0 for a bone without a box or outside the bones.
int veBody_GetBoneBox(const veBody* body, int32_t bone, veVec3* boxMin, veVec3* boxMax);
int veBody_GetBoneSetup(const veBody* body, int32_t index, veXform* attachment, int32_t* parent, const char** name);

// ---- Multi-texture and bump materials ----
int veBody_LinkMultiTexture(veBody* body, const char* materialName);
veBitmap* veBody_LinkBumpMap(veBody* body, const char* materialName, vePixelFormat uvFormat);
int veBody_BuildBumpFrames(veBody* body);
// The light position (world space) as a colour in the vertex's frame.
// *reset set clears the module's cache first and is cleared.
void veBody_BumpColour(const veBody* body, float lightX, float lightY, float lightZ, const veXform* boneTransforms,
                       int32_t vertex, veBodyColour* colour, int* reset);

// ---- Instances ----
struct veBodyInstVertex {
    veVec3 position;
    float u, v;
    int32_t bone;
};

// Eight 16-bit words as the renderer walks them.
struct veBodyInstFace {
    int16_t zero;
    int16_t material;
    int16_t vertex0, normal0;
    int16_t vertex1, normal1;
    int16_t vertex2, normal2;
};
static_assert(sizeof(veBodyInstFace) == 16, "instance face");

struct veBodyInst {
    veBody* body;
    int32_t vertexCount;
    veBodyInstVertex* vertices;
    int32_t normalCount;
    veVec3* normals;             // world orientation
    int32_t faceCount;
    int32_t faceArraySize;       // bytes
    veBodyInstFace* faces;
    veVec3 boxMax;               // of the posed vertices
    veVec3 boxMin;
    int32_t facesDirty;          // -1 until the faces are converted
    int32_t facesAllocated;
};

veBodyInst* veBodyInst_Create(veBody* body);
void veBodyInst_Destroy(veBodyInst** instance);
// Poses the vertices with the joints' world transforms, the scale (applied
// to each bone's rotation columns) and, when view is given, the camera's
// view transform applied after them; normals are only rotated by their
// bone. The joint array must hold one transform per bone. Returns the
// instance, or null.
veBodyInst* veBodyInst_Transform(const veXFArray* joints, veBodyInst* instance, const veVec3* scale, const veXform* view);
