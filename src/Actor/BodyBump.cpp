// What bump-mapped materials need of a body: the companion bitmaps of
// "BN0" (multi-texture) and "BM0" (bump map) materials, the per-vertex
// tangent frames and the light direction encoded as a vertex colour.
#include "Actor/Body.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"

#include <cmath>
#include <cstring>

namespace {
// Prepares and evaluates bump mapping for a body. The link functions find a material's companions
// by name and join their bitmaps. veBody_BuildBumpFrames stores nine floats per vertex, taken from
// level 0, and must succeed before veBody_BumpColour yields a colour. That function brings the
// light into the space of the vertex's bone, measures it against the frame and keeps its
// intermediate results in gBump, which its callers share.
const char* const kModule = "Actor\\body";

constexpr int kFrameFloats = 9;
constexpr float kLightMoved = 0.05f;
constexpr size_t kMaxMaterialName = 256;

// The bitmaps of a base material and of its companions: the name with its
// third character replaced by the companion letters.
struct Companions {
    veBitmap* base;
    veBitmap* required;
    veBitmap* optional;
};

// For "BM0wall" with 'B' and 'S' this looks for "BM0wall", "BMBwall" and "BMSwall". The base and
// the required companion must both exist and have a bitmap; otherwise it returns 0, perhaps with
// *out partly filled.
int FindCompanions(const veBody* body, const char* name, const char* prefix, char required, char optional, Companions* out)
{
    // The prefix test ensures that there is a third character to replace, and the length limit
    // leaves room for the terminator in the 256-byte copy.
    if (!body || !name || std::strncmp(name, prefix, 3) != 0 || std::strlen(name) >= kMaxMaterialName)
        return 0;
    *out = Companions{nullptr, nullptr, nullptr};
    int32_t at = 0;
    if (!veBody_FindMaterialByPrefix(name, &at, body, nullptr, &out->base, nullptr, nullptr, nullptr) || !out->base)
        return 0;
    char companion[kMaxMaterialName];
    std::memcpy(companion, name, std::strlen(name) + 1);
    companion[2] = required;
    // The search wrote the index of its match into at, so it goes back to 0 to cover every
    // material again.
    at = 0;
    if (!veBody_FindMaterialByPrefix(companion, &at, body, nullptr, &out->required, nullptr, nullptr, nullptr) ||
        !out->required)
        return 0;
    companion[2] = optional;
    at = 0;
    // The result is ignored on purpose: without a match the optional bitmap stays null.
    veBody_FindMaterialByPrefix(companion, &at, body, nullptr, &out->optional, nullptr, nullptr, nullptr);
    return 1;
}

// The module's bump-colour cache: what the last call saw.
struct BumpCache {
    const veBody* body;
    veVec3 light;
    int32_t bone;
    int32_t vertex;
    veXform inverse;
    veVec3 boneLight;   // the light position in the bone's space
    veBodyColour colour;
    bool valid;
};
BumpCache gBump{};

veVec3 Sub(const veVec3& a, const veVec3& b) { return veVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
veVec3 Scale(const veVec3& a, float s) { return veVec3{a.x * s, a.y * s, a.z * s}; }
} // namespace

int veBody_LinkMultiTexture(veBody* body, const char* materialName)
{
    Companions c;
    if (!FindCompanions(body, materialName, "BN0", 'B', 'S', &c))
        return 0;
    return veBitmap_SetMultiTexture(c.base, c.required, c.optional);
}

veBitmap* veBody_LinkBumpMap(veBody* body, const char* materialName, vePixelFormat uvFormat)
{
    Companions c;
    if (!FindCompanions(body, materialName, "BM0", 'B', 'S', &c))
        return nullptr;
    return veBitmap_SetBumpMap(uvFormat, c.base, c.required, c.optional);
}

int veBody_BuildBumpFrames(veBody* body)
{
    // An existing set of frames is never rebuilt; the call returns 0 then, just as it does for an
    // empty body.
    if (!body || body->bumpFrames || body->vertexCount <= 0)
        return 0;
    // Cleared because a vertex that no level 0 face uses is skipped below and keeps an all-zero
    // frame.
    float* frames = static_cast<float*>(veHeap_AllocateClear(sizeof(float) * kFrameFloats * static_cast<size_t>(body->vertexCount)));
    if (!frames) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Which corner of which face of level 0 first uses each vertex, found in
    // one walk over the faces rather than one per vertex: a body of tens of
    // thousands of vertices and faces would otherwise stall its first puppet.
    const veBodyLevel& level = body->levels[0];
    int32_t* firstUse = static_cast<int32_t*>(veHeap_Allocate(sizeof(int32_t) * static_cast<size_t>(body->vertexCount)));
    uint8_t* firstCorner = static_cast<uint8_t*>(veHeap_Allocate(static_cast<size_t>(body->vertexCount)));
    if (!firstUse || !firstCorner) {
        veHeap_Free(firstUse);
        veHeap_Free(firstCorner);
        veHeap_Free(frames);
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    for (int32_t k = 0; k < body->vertexCount; ++k)
        firstUse[k] = -1;
    for (int32_t f = 0; f < level.faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            const int32_t k = level.faces[f].vertex[c];
            // The first face in list order wins, so a vertex shared by several faces takes its
            // frame from that one alone. firstCorner is set only along with firstUse and must not
            // be read while firstUse is -1.
            if (k >= 0 && k < body->vertexCount && firstUse[k] < 0) {
                firstUse[k] = f;
                firstCorner[k] = static_cast<uint8_t>(c);
            }
        }
    for (int32_t k = 0; k < body->vertexCount; ++k) {
        if (firstUse[k] < 0)
            continue;
        const veBodyFace* face = &level.faces[firstUse[k]];
        const int corner = firstCorner[k];
        const veBodyVertex& v0 = body->vertices[face->vertex[0]];
        const veBodyVertex& v1 = body->vertices[face->vertex[1]];
        const veBodyVertex& v2 = body->vertices[face->vertex[2]];
        const veVec3 n = body->normals[face->normal[corner]].normal;
        // Since the absolute value is at least 0, adding 10 keeps a0 at 10 or more, so the
        // divisions below never give a zero s or t.
        const float a0 = std::fabs(v0.u) + 10.0f, b0 = std::fabs(v0.v) + 10.0f;
        const float a1 = std::fabs(v1.u) + 10.0f, b1 = std::fabs(v1.v) + 10.0f;
        const float a2 = std::fabs(v2.u) + 10.0f, b2 = std::fabs(v2.v) + 10.0f;
        float s, t;
        // If two corners share the same a, the edge between them already runs along constant a and
        // is used directly. This also avoids a division by zero.
        if (a1 == a0) {
            s = b1 > b0 ? 1.0f : -1.0f;
            t = 0.0f;
        } else if (a2 == a0) {
            s = 0.0f;
            t = b2 <= b0 ? 1.0f : -1.0f;
        } else {
            // s and t are the distances along the two edges at which a reaches 0. With a0 = 10, a1
            // = 12 and a2 = 15, s is -5 and t is -2: 10 - 5 x 2 = 0 and 10 - 2 x 5 = 0. The line
            // between those two points therefore has constant a.
            s = -a0 / (a1 - a0);
            t = -a0 / (a2 - a0);
            if (s * t < 0.0f) {
                s = -s;
                t = -t;
            }
        }
        const veVec3 e = Sub(Scale(Sub(v2.position, v0.position), t), Scale(Sub(v1.position, v0.position), s));
        veVec3 tangent, w;
        // The first product is perpendicular to both that line and the normal, the second to the
        // tangent and the normal.
        veVec3_CrossProduct(&e, &n, &tangent);
        veVec3_CrossProduct(&tangent, &n, &w);
        // Compares the winding of the triangle in texture space and turns w around for one of the
        // two, so mirrored mappings get the opposite w.
        if ((b0 - b2) * (a1 - a2) < (b1 - b2) * (a0 - a2))
            veVec3_Negate(&w);
        veVec3_Normalize(&tangent);
        veVec3_Normalize(&w);
        float* out = frames + static_cast<size_t>(k) * kFrameFloats;
        const veVec3 frame[3] = {tangent, w, n};
        for (int j = 0; j < 3; ++j) {
            out[j * 3 + 0] = frame[j].x;
            out[j * 3 + 1] = frame[j].y;
            out[j * 3 + 2] = frame[j].z;
        }
    }
    veHeap_Free(firstUse);
    veHeap_Free(firstCorner);
    // Attached only when complete, so a failed build leaves the pointer null and can be tried
    // again.
    body->bumpFrames = frames;
    return 1;
}

void veBody_BumpColour(const veBody* body, float lightX, float lightY, float lightZ, const veXform* boneTransforms,
                       int32_t vertex, veBodyColour* colour, int* reset)
{
    // An early return leaves *colour and *reset untouched.
    if (!body || !body->bumpFrames || vertex < 0 || vertex >= body->vertexCount || !boneTransforms)
        return;
    // The cached inverse is keyed by bone index and not by the transform's contents, so *reset
    // must be set when the bones have moved.
    if (body != gBump.body || (reset && *reset))
        gBump = BumpCache{};
    if (reset)
        *reset = 0;
    const veVec3 light{lightX, lightY, lightZ};
    const int32_t bone = body->vertices[vertex].bone;
    const bool first = !gBump.valid;
    // Measured against the light last accepted as moved, so small steps add up: three steps of
    // 0.02 on one axis make 0.06 and pass the 0.05 limit.
    const bool moved = first || std::fabs(light.x - gBump.light.x) > kLightMoved ||
                       std::fabs(light.y - gBump.light.y) > kLightMoved || std::fabs(light.z - gBump.light.z) > kLightMoved;
    const bool boneChanged = first || bone != gBump.bone;
    if (boneChanged)
        veXform_GetInverse(&boneTransforms[bone], &gBump.inverse);
    if (moved || boneChanged)
        veXform_TransformPoint(&gBump.inverse, &light, &gBump.boneLight);
    if (moved || boneChanged || vertex != gBump.vertex) {
        // The direction runs from the bone's origin to the light, so vertices of one bone share it
        // and differ only in their frames.
        veVec3 d = gBump.boneLight;
        veVec3_Normalize(&d);
        const float* f = body->bumpFrames + static_cast<size_t>(vertex) * kFrameFloats;
        const float dots[3] = {d.x * f[0] + d.y * f[1] + d.z * f[2], d.x * f[3] + d.y * f[4] + d.z * f[5],
                               d.x * f[6] + d.y * f[7] + d.z * f[8]};
        // Maps -1..1 to 0..255: a dot product of 0 gives 127.5 and 1 gives 255.
        gBump.colour = veBodyColour{(dots[0] + 1.0f) * 127.5f, (dots[1] + 1.0f) * 127.5f, (dots[2] + 1.0f) * 127.5f, 0.0f};
    }
    if (moved)
        gBump.light = light;
    gBump.body = body;
    gBump.bone = bone;
    gBump.vertex = vertex;
    gBump.valid = true;
    *colour = gBump.colour;
}
