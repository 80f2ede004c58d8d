/*
 * Runs a level's sprays, sprites and free particles from a single clock. Creators copy a template
 * into a heap record, EM_AddEffect hands it to a slot, and EM_Tick updates the slots until an
 * update returns 0, which frees the record. Sprays feed the manager's particle list, and particles
 * live on there independently of the spray that made them. Sprites are drawn afresh in each tick
 * in which they pass their visibility test, while particles keep a polygon that is moved. Textures
 * come from a cache in FxState shared by all effects, so it is released after the particles that
 * use them.
 */
#include "Fx/EffectManager.h"

#include <cmath>
#include <cstring>

#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Fx/Fx.h"
#include "Base/Text.h"
#include "World/World.h"

namespace {
constexpr float kMillisecond = 0.001f;
// Distance ahead of a model at which FollowModel puts the target. Because the target spread is
// measured there, this distance also sets how wide a model-bound spray fans out.
constexpr float kModelAim = 50.0f;
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kParticleRender = veUserRender_NoDepthWrite | veUserRender_Sorted;
constexpr uint32_t kSpriteRender = veUserRender_Sorted;

// A column of the transform is one of its local axes in world space: 0 and 1 lie across the view
// or aim, 2 along it.
veVec3 Column(const veXform& x, int c)
{
    switch (c) {
    case 0: return veVec3{x.AX, x.BX, x.CX};
    case 1: return veVec3{x.AY, x.BY, x.CY};
    default: return veVec3{x.AZ, x.BZ, x.CZ};
    }
}

// The camera looks down its negative z axis, hence the negated third column.
veVec3 Forward(const veXform& x)
{
    const veVec3 z = Column(x, 2);
    return veVec3{-z.x, -z.y, -z.z};
}

// Moves the centre by two independent random amounts along the frame's first two columns, so the
// point stays in the plane square to the aim. A radius of 0 or less returns the centre itself.
veVec3 Spread(const EmSpray& s, const veVec3& centre, int32_t radius)
{
    veVec3 p = centre;
    if (radius > 0) {
        const float r = static_cast<float>(radius);
        const float a = Fx_RandomSpread(r);
        const float b = Fx_RandomSpread(r);
        const veVec3 u = Column(s.frame, 0);
        const veVec3 v = Column(s.frame, 1);
        p.x += -u.x * a + v.x * b;
        p.y += -u.y * a + v.y * b;
        p.z += -u.z * a + v.z * b;
    }
    return p;
}

// Picks a random start near the origin and a random end near the target; the direction between
// them, scaled to a random speed, becomes the velocity. Size, life and each colour channel are
// drawn separately between their two limits.
void EmitParticle(EffectManager* m, EmSpray* s)
{
    const veVec3 start = Spread(*s, s->origin, s->originSpread);
    const veVec3 end = Spread(*s, s->target, s->targetSpread);
    veVec3 velocity{0, 0, 0};
    // With a minimum speed of 0 or less no velocity is passed on, so the particle stays where it
    // starts unless the spray has a drift.
    const bool moving = s->speedMin > 0.0f;
    if (moving) {
        veVec3_Subtract(&end, &start, &velocity);
        veVec3_Normalize(&velocity);
        veVec3_Scale(&velocity, Fx_RandomBetween(s->speedMin, s->speedMax), &velocity);
    }
    veUserVertex v = s->vertex;
    v.x = start.x;
    v.y = start.y;
    v.z = start.z;
    const float size = Fx_RandomBetween(s->sizeMin, s->sizeMax);
    const float life = Fx_RandomBetween(s->lifeMin, s->lifeMax);
    v.r = Fx_RandomBetween(s->colourA[0], s->colourB[0]);
    v.g = Fx_RandomBetween(s->colourA[1], s->colourB[1]);
    v.b = Fx_RandomBetween(s->colourA[2], s->colourB[2]);
    v.a = Fx_RandomBetween(s->colourA[3], s->colourB[3]);
    EM_AddParticle(&m->particles, &v, size, life, s->drift, s->texture, moving ? &velocity : nullptr);
}

// Re-aims a model-bound spray from the model's current transform, replacing origin, target, frame
// and leaf together because the later ones derive from the origin. Without a model, or when the
// transform can't be had, the spray keeps its last placement.
void FollowModel(EffectManager* m, EmSpray* s)
{
    veXform x;
    if (!s->model || !veWorld_CopyModelTransform(&x, s->model))
        return;
    // The offset is added in world axes and does not turn with the model: a translation of 100 and
    // an offset of 10 give 110 whatever the rotation.
    s->origin = veVec3{x.TX + s->offset.x, x.TY + s->offset.y, x.TZ + s->offset.z};
    const veVec3 aim = Column(x, 2);
    veVec3_AddScaled(&s->origin, kModelAim, &aim, &s->target);
    s->frame = EM_BuildFrame(&s->origin, &s->target);
    s->leaf = veWorld_LeafAtPoint(m->world, &s->origin);
}

void Wander(float* coordinate, float home, float speed, float range, int32_t* up)
{
    *coordinate += *up ? speed : -speed;
    // The direction flips after the limit has been passed, so the coordinate can overshoot by up
    // to one step. With home 0, range 10 and speed 4 it goes 4, 8, 12, then turns back to 8.
    if (*coordinate > home + range)
        *up = 0;
    else if (*coordinate < home - range)
        *up = 1;
}

// Submits the sprite for one render. An unrotated sprite goes out as a single sprite vertex scaled
// by its size; a rotated one needs its four corners computed here.
void DrawSprite(EffectManager* m, EmSprite* s)
{
    // A frame index outside the loaded frames falls back to frame 0 rather than reading past the
    // texture array.
    const int frame = s->frame >= 0 && s->frame < s->frameCount && s->frame < kEmSpriteFrames ? s->frame : 0;
    veBitmap* texture = s->frameCount > 0 ? s->textures[frame] : nullptr;
    if (!texture)
        return;
    if (s->angle == 0.0f || !m->camera) {
        veUserVertex v = s->vertices[0];
        v.x = s->position.x;
        v.y = s->position.y;
        v.z = s->position.z;
        veUserPoly_NewOnce(m->world, &v, 1, texture, veUserPoly_Sprite, kSpriteRender, s->size);
        return;
    }
    // The quad faces the camera and turns about its viewing axis.
    const veVec3 right = Column(m->camera->transform, 0);
    const veVec3 up = Column(m->camera->transform, 1);
    // Half extents in world units: a bitmap 64 wide at size 0.5 reaches 16 units to each side of
    // the position. The size is thus already in the corners, and the quad is submitted with scale
    // 1.
    const float hw = static_cast<float>(veBitmap_GetWidth(texture)) * s->size * 0.5f;
    const float hh = static_cast<float>(veBitmap_GetHeight(texture)) * s->size * 0.5f;
    const float c = std::cos(s->angle);
    const float n = std::sin(s->angle);
    // The corner order must match the texture coordinates EM_CreateSprite gives the four vertices,
    // starting at the top left and running clockwise.
    static const float kCorners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    veUserVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        const float x = kCorners[i][0] * hw;
        const float y = kCorners[i][1] * hh;
        const float rx = x * c - y * n;
        const float ry = x * n + y * c;
        quad[i] = s->vertices[i];
        quad[i].x = s->position.x + right.x * rx + up.x * ry;
        quad[i].y = s->position.y + right.y * rx + up.y * ry;
        quad[i].z = s->position.z + right.z * rx + up.z * ry;
    }
    veUserPoly_NewOnce(m->world, quad, 4, texture, veUserPoly_Textured, kSpriteRender, 1.0f);
}

// Null, empty, "<null>..." and "NULL..." (any case) name no file.
bool NameMissing(const char* name)
{
    return !name || name[0] == '\0' || veStr_INCompare(name, "<null>", 6) == 0 || veStr_INCompare(name, "NULL", 4) == 0;
}

char* CopyName(const char* name)
{
    const size_t n = std::strlen(name) + 1;
    char* copy = static_cast<char*>(veHeap_Allocate(n));
    if (copy)
        std::memcpy(copy, name, n);
    return copy;
}

// A cache left behind by a manager that was never destroyed: its world is
// gone with the level, so its textures only lose the cache's reference.
void ForgetTextureCache()
{
    for (EmTexture* e = FxState.textureCache; e; e = e->next)
        e->world = nullptr;
    EM_FreeTextureCache();
}

// Works at the head, in the middle and at the tail, and keeps the count that EM_UpdateSpray checks
// against the particle limit.
void UnlinkParticle(EmParticleList* list, EmParticle* p)
{
    if (p->previous)
        p->previous->next = p->next;
    else
        list->head = p->next;
    if (p->next)
        p->next->previous = p->previous;
    --list->count;
}

void FreeParticle(EmParticleList* list, EmParticle* p)
{
    UnlinkParticle(list, p);
    if (p->poly)
        veUserPoly_Delete(p->poly, list->world);
    veHeap_Free(p);
}
} // namespace

// The particle list needs its own world pointer, since EM_AddParticle makes no polygon without
// one. The clock starts at the present so that the first step does not cover the time before
// creation.
EffectManager* EM_Create(veEngine* engine, veCamera* camera, veWorld* world)
{
    EffectManager* m = static_cast<EffectManager*>(veHeap_AllocateClear(sizeof(EffectManager)));
    if (!m)
        return nullptr;
    m->engine = engine;
    m->camera = camera;
    m->world = world;
    ForgetTextureCache();
    m->particles.world = world;
    m->lastTick = Fx_Now();
    return m;
}

void EM_Destroy(EffectManager* m)
{
    if (!m)
        return;
    for (EmSlot& slot : m->slots) {
        if (slot.used)
            EM_FreeEffect(slot.kind, slot.effect);
        slot = EmSlot{};
    }
    // The particle polygons were made with cached textures, so they are deleted before the cache
    // destroys those bitmaps.
    EM_FreeParticles(&m->particles);
    EM_FreeTextureCache();
    veHeap_Free(m);
}

int EM_Tick(EffectManager* m)
{
    if (!m)
        return 1;
    const uint32_t now = Fx_Now();
    // Unsigned difference: a wrap of the 32-bit clock still gives the step.
    const float step = static_cast<float>(now - m->lastTick) * kMillisecond;
    m->lastStep = step;
    for (EmSlot& slot : m->slots) {
        if (!slot.used)
            continue;
        int alive = 1;
        if (slot.kind == EmKind_Spray)
            alive = EM_UpdateSpray(m, static_cast<EmSpray*>(slot.effect), step);
        else if (slot.kind == EmKind_Sprite)
            alive = EM_UpdateSprite(m, static_cast<EmSprite*>(slot.effect), step);
        if (!alive) {
            EM_FreeEffect(slot.kind, slot.effect);
            slot = EmSlot{};
        }
    }
    // Particles are ticked after the sprays, so one emitted in this tick is aged and moved by the
    // same step at once.
    EM_TickParticles(&m->particles, step);
    m->lastTick = now;
    return 1;
}

// Life is counted down before the other tests, so a disabled or unseen spray still expires. The
// emission timer stands still while the spray is unseen, so coming back into view releases no
// backlog.
int EM_UpdateSpray(EffectManager* m, EmSpray* s, float step)
{
    if (s->remainingLife > 0.0f) {
        s->remainingLife -= step;
        if (s->remainingLife <= 0.0f)
            return 0;
    }
    if (s->disabled)
        return 1;
    if (!s->always && !EM_IsVisible(s->leaf, &s->origin, m->camera, m->world, EmTest_Leaf | EmTest_Front))
        return 1;
    if (s->period > 0.0f) {
        s->emissionTimer += step;
        // A stalled clock owes at most one tick's worth of particles; the
        // rest of the time is dropped rather than carried.
        int emissions = 0;
        // With a period of 0.5 and a timer of 1.25 this emits 2 and carries 0.25 over. With a
        // period of 1/1024 and a timer of 1, 512 of the 1024 due are emitted and the remainder
        // below drops the others.
        while (s->emissionTimer >= s->period && emissions < kEmMaxEmissionsPerTick) {
            s->emissionTimer -= s->period;
            ++emissions;
        }
        if (s->emissionTimer >= s->period)
            s->emissionTimer = std::fmod(s->emissionTimer, s->period);
        s->particlesOwed += static_cast<float>(emissions);
        if (s->particlesOwed > kEmMaxEmissionsPerTick)
            s->particlesOwed = kEmMaxEmissionsPerTick;
    }
    FollowModel(m, s);
    // The debt is paid off in full even when the particle limit is reached: particles that find no
    // room are dropped, not put off to a later tick.
    while (s->particlesOwed > 0.0f) {
        s->particlesOwed -= 1.0f;
        if (m->particles.count < kEmMaxParticles)
            EmitParticle(m, s);
    }
    return 1;
}

// Shrinking and fading go on while the sprite is out of sight, so it can end unseen; wandering and
// turning wait until it is visible. Unlike a disabled spray, which keeps its slot, a disabled
// sprite ends here.
int EM_UpdateSprite(EffectManager* m, EmSprite* s, float step)
{
    if (s->disabled)
        return 0;
    if (s->shrinkRate > 0.0f) {
        s->size -= s->shrinkRate * step;
        if (s->size <= 0.0f) {
            s->size = 0.0f;
            return 0;
        }
    }
    if (s->fadeRate > 0.0f) {
        s->alpha -= s->fadeRate * step;
        if (s->alpha <= 0.0f) {
            s->alpha = 0.0f;
            return 0;
        }
        // The drawing code copies colour and alpha from these vertices, so a new alpha has no
        // effect until it is written to them.
        for (veUserVertex& v : s->vertices)
            v.a = s->alpha;
    }
    if (!s->always && !EM_IsVisible(s->leaf, &s->position, m->camera, m->world, EmTest_Leaf | EmTest_Front))
        return 1;
    if (s->wanderSpeed != 0.0f) {
        Wander(&s->position.x, s->home.x, s->wanderSpeed, s->wanderRange, &s->wanderUp[0]);
        Wander(&s->position.y, s->home.y, s->wanderSpeed, s->wanderRange, &s->wanderUp[1]);
        Wander(&s->position.z, s->home.z, s->wanderSpeed, s->wanderRange, &s->wanderUp[2]);
        // The next tick's visibility test uses this leaf, so it has to follow the position.
        s->leaf = veWorld_LeafAtPoint(m->world, &s->position);
    }
    if (s->rotationSpeed != 0.0f) {
        s->angle += s->rotationSpeed * step;
        // Passing half a turn restarts the angle at the opposite end, which keeps it within -pi to
        // pi; the small excess is dropped.
        if (s->angle > kPi)
            s->angle = -kPi;
        else if (s->angle < -kPi)
            s->angle = kPi;
    }
    DrawSprite(m, s);
    return 1;
}

EmSpray* EM_CreateSpray(EffectManager* m, const EmSpray* t)
{
    if (!t)
        return nullptr;
    EmSpray* s = static_cast<EmSpray*>(veHeap_Allocate(sizeof(EmSpray)));
    if (!s)
        return nullptr;
    *s = *t;
    s->emissionTimer = 0.0f;
    s->particlesOwed = 0.0f;
    // The copied pointer would still refer to the template, so it is set to the vector inside this
    // record. A null pointer spares particles of a driftless spray the drift step.
    s->drift = veVec3_Length(&s->driftVector) != 0.0f ? &s->driftVector : nullptr;
    // A spray without a model keeps this frame for its whole life, as FollowModel then changes
    // nothing.
    s->frame = EM_BuildFrame(&s->origin, &s->target);
    s->vertex.u = s->vertex.v = 0.0f;
    s->vertex.r = s->vertex.g = s->vertex.b = 255.0f;
    s->leaf = m ? veWorld_LeafAtPoint(m->world, &s->origin) : -1;
    return s;
}

EmSprite* EM_CreateSprite(EffectManager* m, const EmSprite* t)
{
    if (!t)
        return nullptr;
    EmSprite* s = static_cast<EmSprite*>(veHeap_Allocate(sizeof(EmSprite)));
    if (!s)
        return nullptr;
    *s = *t;
    s->angle = 0.0f;
    s->frame = 0;
    // The count is held to 0-8 because it bounds the index into the texture array; at 0 the sprite
    // lives on but is not drawn.
    if (s->frameCount < 0)
        s->frameCount = 0;
    if (s->frameCount > kEmSpriteFrames)
        s->frameCount = kEmSpriteFrames;
    static const float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        s->vertices[i] = veUserVertex{s->position.x, s->position.y, s->position.z, kUv[i][0], kUv[i][1],
                                      s->r,          s->g,          s->b,          s->alpha};
    s->leaf = m ? veWorld_LeafAtPoint(m->world, &s->position) : -1;
    return s;
}

// Takes ownership of the record: the slot holds it from here, or it is freed when no slot is left,
// so the caller must not use it after a -1 for full slots. With a null manager the record is left
// untouched.
int EM_AddEffect(EffectManager* m, int32_t kind, void* effect)
{
    if (!m || !effect)
        return -1;
    for (int i = 0; i < kEmSlots; ++i) {
        EmSlot& slot = m->slots[i];
        if (slot.used)
            continue;
        slot.kind = kind;
        slot.effect = effect;
        slot.used = 1;
        return i;
    }
    EM_FreeEffect(kind, effect);
    return -1;
}

void EM_FreeEffect(int32_t, void* effect)
{
    // Sprays and sprites own nothing but their record: textures belong to
    // the cache.
    veHeap_Free(effect);
}

// Drift and velocity are copied, so the particle does not depend on the spray's record staying
// alive. The particle limit is not checked here; EM_UpdateSpray does that before emitting.
void EM_AddParticle(EmParticleList* list, const veUserVertex* vertex, float size, float life, const veVec3* drift,
                    veBitmap* texture, const veVec3* velocity)
{
    if (!list || !vertex)
        return;
    EmParticle* p = static_cast<EmParticle*>(veHeap_AllocateClear(sizeof(EmParticle)));
    if (!p)
        return;
    p->next = list->head;
    if (list->head)
        list->head->previous = p;
    list->head = p;
    ++list->count;
    p->texture = texture;
    p->vertex = *vertex;
    if (drift) {
        p->drift = *drift;
        p->flags |= EmParticle_Drift;
    }
    if (velocity) {
        p->velocity = *velocity;
        p->flags |= EmParticle_Velocity;
    }
    p->size = size;
    p->lifeLeft = p->totalLife = life;
    p->initialAlpha = vertex->a;
    // Without a world or a texture the particle has no polygon, yet it still ages and counts
    // towards the limit.
    p->poly = list->world && texture
                  ? veUserPoly_New(list->world, &p->vertex, 1, texture, veUserPoly_Sprite, kParticleRender, size)
                  : nullptr;
}

// Ages each particle, frees the expired ones and moves the rest. The successor is read first
// because freeing destroys the links.
void EM_TickParticles(EmParticleList* list, float step)
{
    if (!list)
        return;
    EmParticle* p = list->head;
    while (p) {
        EmParticle* next = p->next;
        p->lifeLeft -= step;
        if (p->lifeLeft <= 0.0f) {
            FreeParticle(list, p);
            p = next;
            continue;
        }
        veVec3 d{0, 0, 0};
        if (p->flags & EmParticle_Velocity)
            veVec3_Scale(&p->velocity, step, &d);
        // Drift moves the particle directly and also builds up in its velocity. Without the
        // velocity flag that sum is never used for movement, so the particle drifts at a constant
        // rate.
        if (p->flags & EmParticle_Drift) {
            veVec3 g;
            veVec3_Scale(&p->drift, step, &g);
            veVec3_Add(&p->velocity, &g, &p->velocity);
            veVec3_Add(&d, &g, &d);
        }
        p->vertex.x += d.x;
        p->vertex.y += d.y;
        p->vertex.z += d.z;
        // Alpha falls in a straight line with the life left: an initial 200 with 1 of 4 seconds
        // remaining gives 50. The expiry test above keeps a total life of 0 from reaching this
        // division.
        p->vertex.a = p->initialAlpha * p->lifeLeft / p->totalLife;
        if (p->poly)
            veUserPoly_Move(p->poly, list->world, &p->vertex);
        p = next;
    }
}

void EM_FreeParticles(EmParticleList* list)
{
    if (!list)
        return;
    while (list->head)
        FreeParticle(list, list->head);
}

// Tests that are not requested pass, and the front test also passes without a camera. It is a
// half-space test, not a view cone: a point exactly to the side has a dot product of 0 and counts
// as in front.
int EM_IsVisible(int32_t leaf, const veVec3* point, const veCamera* camera, const veWorld* world, int32_t tests)
{
    if ((tests & EmTest_Leaf) && !veWorld_LeafVisible(world, leaf))
        return 0;
    if ((tests & EmTest_Front) && camera) {
        veVec3 to;
        veVec3_Subtract(point, &camera->position, &to);
        veVec3_Normalize(&to);
        const veVec3 forward = Forward(camera->transform);
        if (veVec3_DotProduct(&to, &forward) < 0.0f)
            return 0;
    }
    return 1;
}

veXform EM_BuildFrame(const veVec3* origin, const veVec3* target)
{
    veVec3 z;
    veVec3_Subtract(target, origin, &z);
    veVec3_Normalize(&z);
    // An aim straight up or down is parallel to the y axis and would give a zero cross product, so
    // the x axis stands in. For z = (0,1,0) this yields x = (0,0,1) and y = (1,0,0).
    const veVec3 up = (z.x == 0.0f && z.z == 0.0f) ? veVec3{1, 0, 0} : veVec3{0, 1, 0};
    veVec3 x;
    veVec3_CrossProduct(&up, &z, &x);
    veVec3_Normalize(&x);
    veVec3 y;
    veVec3_CrossProduct(&z, &x, &y);
    veVec3_Normalize(&y);
    veXform frame;
    veXform_SetFromColumns(&frame, &x, &y, &z);
    frame.TX = origin->x;
    frame.TY = origin->y;
    frame.TZ = origin->z;
    return frame;
}

// Settles the names first and searches the cache with the results, so a missing name and its
// spelled-out default share one entry. The returned texture belongs to the cache and must not be
// destroyed by the caller.
veBitmap* EM_LoadTexturePair(const char* colourName, const char* alphaName, const char* defaultColour,
                             const char* defaultAlpha, veWorld* world)
{
    const char* colour = colourName;
    const char* alpha = alphaName;
    if (NameMissing(colour)) {
        // A missing colour replaces both names, even if an alpha name was given, so that a default
        // colour is not paired with a foreign alpha.
        colour = defaultColour;
        alpha = defaultAlpha;
    } else if (NameMissing(alpha)) {
        alpha = colour;
    }
    if (NameMissing(colour))
        return nullptr;
    if (NameMissing(alpha))
        alpha = colour;
    // A hit is returned even when its texture is null, which is how a failed pair avoids being
    // loaded again.
    for (EmTexture* e = FxState.textureCache; e; e = e->next)
        if (veStr_ICompare(e->colourName, colour) == 0 && veStr_ICompare(e->alphaName, alpha) == 0)
            return e->texture;
    EmTexture* e = static_cast<EmTexture*>(veHeap_AllocateClear(sizeof(EmTexture)));
    if (!e)
        return nullptr;
    e->colourName = CopyName(colour);
    e->alphaName = CopyName(alpha);
    if (!e->colourName || !e->alphaName) {
        veHeap_Free(e->colourName);
        veHeap_Free(e->alphaName);
        veHeap_Free(e);
        return nullptr;
    }
    e->next = FxState.textureCache;
    if (e->next)
        e->next->previous = e;
    FxState.textureCache = e;
    // The entry is already linked at this point, so a failed load or registration leaves it behind
    // as the record of the failure.
    e->texture = Fx_LoadTexture(colour, alpha);
    if (e->texture && !veWorld_RegisterBitmap(e->texture, world))
        veBitmap_Destroy(&e->texture);
    e->world = e->texture ? world : nullptr;
    return e->texture;
}

void EM_FreeTextureCache(void)
{
    while (EmTexture* e = FxState.textureCache) {
        FxState.textureCache = e->next;
        if (e->texture) {
            // Entries whose world was cleared by ForgetTextureCache skip the unregistering, as
            // that world no longer exists.
            if (e->world)
                veWorld_UnregisterBitmap(e->texture, e->world);
            veBitmap_Destroy(&e->texture);
        }
        veHeap_Free(e->colourName);
        veHeap_Free(e->alphaName);
        veHeap_Free(e);
    }
}
