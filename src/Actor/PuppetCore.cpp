// Puppets: creation with their materials, destruction and material changes.
// The renders are in PuppetRender.cpp, the lighting in PuppetLight.cpp.
#include "Actor/Puppet.h"

#include "Actor/Body.h"
#include "Actor/PuppetLight.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"
#include "DriverApi/DriverInterface.h"
#include "Vfs/Vfs.h"
#include "World/World.h"

#include <cstring>

namespace {
const char* const kModule = "Actor\\puppet";

// Size of the stack array that takes the driver's formats, passed along as the limit.
constexpr int kMaxOffersExamined = 100;

struct PuppetModule {
    int live;
};
PuppetModule gPuppets{};

// Empties one material slot but keeps its name and colour. The bitmaps leave the world's list
// while the puppet still holds its references to them.
void ReleaseMaterial(vePuppet* p, vePuppetMaterial& m)
{
    // A second pointer is needed because the chain calls below come after the slot's own reference
    // has been given up.
    veBitmap* b = m.bitmap;
    if (b) {
        veWorld_UnregisterBitmap(b, p->world);
        if (m.bumpUv)
            veWorld_UnregisterBitmap(m.bumpUv, p->world);
        // The chains are undone once the puppet's own reference is gone:
        // the bitmap module undoes a chain only for a bitmap no one else
        // holds, so the last puppet of the body takes the chain along. The
        // body's reference keeps the bitmap alive meanwhile.
        const bool multiTexture = (b->useFlags & kBitmapUse_MultiTextureHead) != 0;
        veBitmap_Destroy(&m.bitmap);
        if (multiTexture)
            veBitmap_ClearMultiTexture(b);
        if (m.bumpUv) {
            veBitmap_ClearBumpMap(b);
            veBitmap_Destroy(&m.bumpUv);
        }
    }
    // An emptied slot can be filled again, and releasing it twice does nothing the second time.
    m.bitmap = nullptr;
    m.bumpUv = nullptr;
    m.hasBitmap = 0;
}

void FreeMaterials(vePuppet* p)
{
    for (int32_t i = 0; i < p->materialCount; ++i) {
        ReleaseMaterial(p, p->materials[i]);
        veHeap_Free(p->materials[i].name);
    }
    veHeap_Free(p->materials);
    p->materials = nullptr;
    p->materialCount = 0;
}

// Copies the body's materials, takes their bitmaps into the world's bitmap
// list and chains the bump-mapped ones as far as the driver allows.
int SetupMaterials(vePuppet* p)
{
    const veBody* body = p->body;
    if (body->materialCount > 0) {
        p->materials = static_cast<vePuppetMaterial*>(veHeap_AllocateClear(sizeof(vePuppetMaterial) * static_cast<size_t>(body->materialCount)));
        if (!p->materials) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
    }
    // Set before the loop so that, if a material fails, vePuppet_Destroy still walks the array. It
    // was allocated cleared, so slots not yet reached hold nulls.
    p->materialCount = body->materialCount;
    for (int32_t i = 0; i < body->materialCount; ++i) {
        vePuppetMaterial& m = p->materials[i];
        const char* name = nullptr;
        veBitmap* bitmap = nullptr;
        veBody_GetMaterial(body, i, &name, &bitmap, &m.r, &m.g, &m.b);
        m.name = veVfs_StrDup(name ? name : "");
        if (!m.name) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        // A material without a bitmap is valid and keeps just its colour and name.
        if (!bitmap)
            continue;
        if (!veWorld_RegisterBitmap(bitmap, p->world)) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        // The slot is filled only after registration succeeds, so ReleaseMaterial does not
        // unregister a bitmap the world refused.
        veBitmap_AddReference(bitmap);
        m.bitmap = bitmap;
        m.hasBitmap = 1;
    }
    int preferences[4];
    veBitmap_GetDriverPreferences(preferences);
    int offers[kMaxOffersExamined];
    const int offered = veBitmap_GetDriverFormats(offers, kMaxOffersExamined);
    vePixelFormat uvFormat = 0;
    // The last UV format offered wins; zero afterwards means that the driver offers none.
    for (int i = 0; i < offered; ++i)
        if (vePixelFormat_IsUv(static_cast<vePixelFormat>(offers[i])))
            uvFormat = static_cast<vePixelFormat>(offers[i]);
    const bool multiTexture = (preferences[0] & kPref0_TextureChains) != 0;
    // A driver with neither feature is no error: the materials stay without chains.
    if (!multiTexture && !uvFormat)
        return 1;
    // The links are made on the body, not on the puppet, so puppets of the same body share them.
    veBody* shared = p->body;
    for (int32_t i = 0; i < p->materialCount; ++i) {
        vePuppetMaterial& m = p->materials[i];
        if (multiTexture && veBitmap_NameStartsBN0(m.name)) {
            if (veBody_LinkMultiTexture(shared, m.name))
                veBody_BuildBumpFrames(shared);
        } else if (uvFormat && veBitmap_NameStartsBM0(m.name) && m.bitmap) {
            veBitmap* uv = veBody_LinkBumpMap(shared, m.name, uvFormat);
            // A registered UV bitmap is kept in the slot for ReleaseMaterial to give back; a
            // refused one is given back here. Neither a refusal nor a failed link makes the
            // creation fail.
            if (uv && veWorld_RegisterBitmap(uv, p->world))
                m.bumpUv = uv;
            else if (uv)
                veBitmap_Destroy(&uv);
        }
    }
    return 1;
}
} // namespace

// The puppet stores the body and world without freeing them later. The world must outlive it,
// since destruction unregisters bitmaps there.
vePuppet* vePuppet_Create(veBody* body, veWorld* world)
{
    if (!body || !world) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    vePuppet* p = static_cast<vePuppet*>(veHeap_AllocateClear(sizeof(vePuppet)));
    if (!p) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    p->body = body;
    p->world = world;
    p->nearestLights = 3;
    p->lightingBone = -1;
    p->lightDirection = veVec3{-0.2f, 1.0f, 0.4f};
    // Scales the direction to length 1: its length is the root of 1.2, about 1.095, which gives
    // roughly (-0.18, 0.91, 0.37).
    veVec3_Normalize(&p->lightDirection);
    p->lightColour = veVec3{0.25f, 0.25f, 0.25f};
    p->directional = 1;
    p->ambient = veVec3{0.1f, 0.1f, 0.1f};
    p->floorAmbient = 1;
    p->blobBone = -1;
    p->alpha = 255.0f;
    p->notDrawn = 1;
    // Counted before the steps that can fail, because their error paths call vePuppet_Destroy,
    // which counts down.
    ++gPuppets.live;
    if (!SetupMaterials(p)) {
        vePuppet_Destroy(&p);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    p->instance = veBodyInst_Create(body);
    if (!p->instance) {
        vePuppet_Destroy(&p);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    return p;
}

// Also used for half-made puppets, so members may still be null here. The last puppet to go frees
// the light cache that the puppets share.
void vePuppet_Destroy(vePuppet** puppet)
{
    if (!puppet || !*puppet)
        return;
    vePuppet* p = *puppet;
    veBodyInst_Destroy(&p->instance);
    veBodyInst_Destroy(&p->mirrorInstance);
    FreeMaterials(p);
    if (p->blobBitmap)
        veBitmap_Destroy(&p->blobBitmap);
    veHeap_Free(p);
    *puppet = nullptr;
    if (--gPuppets.live == 0)
        vePuppetLight_FreeCache();
}

// The colour is set even if the bitmap is then refused. A null bitmap empties the slot.
int vePuppet_SetMaterial(vePuppet* puppet, int32_t index, veBitmap* bitmap, float r, float g, float b)
{
    if (!puppet || index < 0 || index >= puppet->materialCount) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    vePuppetMaterial& m = puppet->materials[index];
    m.r = r;
    m.g = g;
    m.b = b;
    // Giving the same bitmap again must not reach the release below, which would drop the puppet's
    // reference and undo its chains.
    if (bitmap == m.bitmap)
        return 1;
    // The old bitmap goes first, so a refused registration leaves the slot without a bitmap rather
    // than with the old one.
    ReleaseMaterial(puppet, m);
    if (!bitmap)
        return 1;
    if (!veWorld_RegisterBitmap(bitmap, puppet->world)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    veBitmap_AddReference(bitmap);
    m.bitmap = bitmap;
    m.hasBitmap = 1;
    return 1;
}

int vePuppet_LiveCount(void)
{
    return gPuppets.live;
}
