/*
 * Builds, animates, draws and voices the electric bolts of a level. Electric_LoadSounds starts a
 * level: it clears old state, reads the two shared sounds and calls Electric_Create, which turns
 * the level's bolt entities into records held in the shared Electric state. Electric_Frame then
 * runs once per frame: for bolts whose leaf is visible it advances a clock, reshapes the path
 * through Electric_Rebuild, updates the sound and calls Electric_Draw. Electric_Destroy gives
 * everything back and must run while the world and the sound device still exist.
 */
#include "Fx/Electric.h"

#include <cmath>
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Sound.h"
#include "Fx/Fx.h"
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Game/LevelConfig.h"
#include "Vfs/Vfs.h"
#include "World/Bolt.h"
#include "World/Entities.h"
#include "World/UserPoly.h"
#include "World/World.h"

// The first count entries of bolts are complete enough to release. The world pointer is null while
// no bolts are loaded, which makes Electric_Frame do nothing.
ElectricState Electric;

namespace {
constexpr const char* kSource = ".\\Fx\\electric";
constexpr const char* kClass = "ElectricBolt";
constexpr const char* kTexture = "bmp\\fx\\bolt.bmp";
constexpr const char* kLoopFile = "wav\\loopbzzt.wav";
constexpr const char* kStrikeFile = "wav\\onebzzt.wav";
constexpr float kJitterScale = 5.0864182e-6f;
constexpr float kDefaultColour[3] = {160.0f, 160.0f, 255.0f};
// Without a floor a random step of 0 would leave the dimmed channels where they are and Flicker
// would never reach the base again.
constexpr int32_t kMinRecoveryStep = 5;
// Bolts of this many segments or fewer are rebuilt whole each time; only longer ones are rebuilt
// in pieces.
constexpr int kFullRebuildSegments = 16;
constexpr float kMaxWildness = 4.0f;
constexpr float kMaxInterval = 3600.0f;

// Fields by the word of the data block where they begin (Fx_IntAt and the
// like): the colour's unused fourth word may be a "color"'s own or a field
// of its own.
enum Word {
    W_Number = 5,
    W_SoundOn = 6,
    W_LoopFlag = 7,
    W_Origin = 8,
    W_Width = 11,
    W_Segments = 12,
    W_Intermittent = 13,
    W_MaxInterval = 14,
    W_MinInterval = 15,
    W_Wildness = 16,
    W_Terminus = 17,
    W_Dominant = 18,
    W_Colour = 19,
    W_SoundName = 23,
};


// The jitter sum of the effects' generator, scaled to about -1..1.
float Jitter() { return static_cast<float>(veBolt_JitterSum(Fx_Random)) * kJitterScale; }

// Midpoint displacement: the middle of a-b is pushed off the line by up to about r on each axis,
// then both halves are treated alike with half of r. With r = 8 the shifts shrink as 8, 4, 2. Only
// the deepest level stores a point, and it stores the end b, so the caller must have stored the
// start.
void Step(ElectricBoltShape* s, const veVec3& a, const veVec3& b, float r, int k)
{
    if (k == 0) {
        // The write position never leaves the array: a piece of 2^k points
        // ends where it was asked to.
        if (s->cursor < s->segments)
            s->points[++s->cursor] = b;
        return;
    }
    veVec3 m{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    m.x += Jitter() * r;
    m.y += Jitter() * r;
    m.z += Jitter() * r;
    // The half nearer a must come first, because points are appended through the cursor and would
    // otherwise lie out of order along the bolt.
    Step(s, a, m, r * 0.5f, k - 1);
    Step(s, m, b, r * 0.5f, k - 1);
}

// Rebuilds points i to j with both ends fixed. The piece must be a power of two long for the
// halving to fill it exactly, which holds because segments is a power of two and callers cut it
// only at quarters. An empty or out-of-range piece is left untouched.
void Subdivide(ElectricBoltShape* s, int i, int j, const veVec3& a, const veVec3& b)
{
    if (i < 0 || j > s->segments || j <= i)
        return;
    // The jitter grows with the piece's length, measured as the sum of the axis distances. A piece
    // of 100 units along x with wildness 0.5 gives r = 50, so short pieces stay proportionally as
    // ragged as long ones.
    const float r = s->wildness * (std::fabs(b.x - a.x) + std::fabs(b.y - a.y) + std::fabs(b.z - a.z));
    s->points[i] = a;
    s->points[j] = b;
    Fx_SeedRandom(static_cast<uint32_t>(Fx_Random()));
    s->cursor = i;
    Step(s, a, b, r, veBolt_Depth(j - i));
}

// The two weaker channels dip at random, then climb back by the recovery
// step until they reach their base again.
void Flicker(ElectricBoltShape* s)
{
    const int d = s->dominant;
    const int e = (d + 1) % 3;
    const int f = (d + 2) % 3;
    float* cur = s->currentColour;
    const float* base = s->baseColour;
    // Channel e alone tells whether a dip is over, since f receives the same changes. With the
    // default colour and dominant 2, e and f are both 160: a dip of 100 leaves 60, and a step of
    // 40 gives 100, 140, then 180, which is cut back to 160.
    if (cur[e] == base[e]) {
        const int range = static_cast<int>(base[d] - base[e]);
        const int step = range >= 1 ? Fx_Random() % range : 0;
        s->recoveryStep = step > kMinRecoveryStep ? step : kMinRecoveryStep;
        const int depth = static_cast<int>(base[e]);
        // The test for a depth below 1 also keeps the remainder from dividing by zero when the
        // channel is black.
        const float dip = base[e] < 1.0f || depth < 1 ? 0.0f : static_cast<float>(Fx_Random() % depth);
        cur[e] -= dip;
        cur[f] -= dip;
    } else {
        cur[e] += static_cast<float>(s->recoveryStep);
        cur[f] += static_cast<float>(s->recoveryStep);
        if (cur[e] > base[e]) {
            cur[e] = base[e];
            cur[f] = base[f];
        }
    }
}

// Gives the largest power of two not above n, so 100 becomes 64; n must be at least 1.
int RoundDownToPowerOfTwo(int n)
{
    int p = 1;
    while (p * 2 <= n)
        p *= 2;
    return p;
}

// The terminus's end point: the first field of the entity the reference
// names, when that entity's class begins with a point.
bool ReadTerminus(veWorld* world, const CfgEntity* f, veVec3* out)
{
    const void* data = Fx_RefAt(f, W_Terminus, veField_Class);
    if (!data)
        return false;
    // The reference yields the target's data block, not its entity, so entities of every class are
    // searched for the one owning that block.
    for (const veLevelEntity* e = Cfg_Next(world, nullptr, nullptr); e; e = Cfg_Next(world, nullptr, e)) {
        if (veEntity_GetData(e) != data)
            continue;
        CfgEntity t;
        if (!Cfg_Open(&t, world, e))
            return false;
        // NaN serves as the default because 0, 0, 0 is a valid position and could not be told from
        // an absent point.
        const veVec3 none{NAN, NAN, NAN};
        const veVec3 p = Fx_TripleAt(&t, 0, none);
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))
            return false;
        *out = p;
        return true;
    }
    return false;
}

void ReportTerminus(const veLevelEntity* e, const veVec3& origin)
{
    char name[kBoltNameSize];
    veEntity_CopyName(e, sizeof name, name);
    char text[kBoltNameSize + 160];
    veStr_Format(text, sizeof text,
                 " [ERROR_SEC] La zorvane '%s' no tiene correctamente asignado el par\xE1metro 'Terminus'. "
                 "Origen=%.0f, %.0f, %.0f",
                 name, static_cast<double>(origin.x), static_cast<double>(origin.y), static_cast<double>(origin.z));
    veError_Add(kSource, __LINE__, text);
}

// Returns 0 for any failure, and the rest of the code reads 0 as having no sound.
int32_t ReadSound(veSoundDevice* device, veVFile* files, const char* path)
{
    if (!device || !files)
        return 0;
    veVFile* file = veVfs_OpenFile(path, files, veVfsFlag_ReadOnly);
    if (!file)
        return 0;
    const int32_t id = veSound_ListReadDef(&device->list, file);
    veVfs_Close(file);
    return id;
}

// The bolt's own sound: "wav\<name>", ".wav" added when the name lacks it.
// Names that would leave the sound folder are refused.
int32_t ReadBoltSound(veSoundDevice* device, veVFile* files, const char* name)
{
    // A result of 0 is not an error for the level: StartLoop then falls back to the shared loop
    // sound.
    if (!name || name[0] == '\0')
        return 0;
    char path[kBoltSoundNameSize];
    if (!Cfg_MakePath(path, sizeof path, "wav\\", name, ".wav"))
        return 0;
    static const char* const kFolders[] = {"wav", nullptr};
    if (!Client_SafeResourceName(path, sizeof path, kFolders, nullptr))
        return 0;
    return ReadSound(device, files, path);
}

// Returns 0 only when memory runs out. A segment count of zero or less succeeds without points,
// and Electric_Frame skips such a bolt.
int MakeShape(ElectricBoltShape* s, const CfgEntity* f)
{
    const int32_t segments = Fx_IntAt(f, W_Segments, 32);
    if (segments <= 0)
        return 1;
    s->segments = RoundDownToPowerOfTwo(Cfg_ClampInt(segments, 2, kBoltMaxSegments));
    // One more point than segments, since both ends are stored. The cleared block holds no usable
    // path until the first full rebuild.
    s->points = static_cast<veVec3*>(veHeap_AllocateClear(sizeof(veVec3) * static_cast<size_t>(s->segments + 1)));
    if (!s->points)
        return 0;
    s->wildness = Cfg_Clamp(Fx_FloatAt(f, W_Wildness, 0.5f), 0.0f, kMaxWildness);
    s->width = Cfg_ClampInt(Fx_IntAt(f, W_Width, 4), 1, kBoltMaxWidth);
    s->dominant = Cfg_ClampInt(Fx_IntAt(f, W_Dominant, 2), 0, 2);
    const veVec3 c = Fx_TripleAt(f, W_Colour, veVec3{kDefaultColour[0], kDefaultColour[1], kDefaultColour[2]});
    const float colour[3] = {Cfg_Clamp(c.x, 0, 255), Cfg_Clamp(c.y, 0, 255), Cfg_Clamp(c.z, 0, 255)};
    for (int i = 0; i < 3; ++i)
        s->baseColour[i] = s->currentColour[i] = colour[i];
    s->texture = Electric.texture;
    return 1;
}

// Does nothing for intermittent bolts, which use the strike sound instead, or when a channel is
// already held, so repeated calls cannot start a second one. The loop begins at volume 0 and
// Electric_Frame sets the real level from the camera.
void StartLoop(ElectricBolt* b)
{
    veSoundDevice* device = Electric.device;
    const int32_t sound = b->sound ? b->sound : Electric.loopSound;
    if (!device || !sound || b->intermittent || b->loopChannel)
        return;
    // A channel that cannot start (every duplicate busy) leaves the bolt
    // silent; it is no reason to stop the level.
    b->loopChannel = veSound_ListStartDef(&device->list, sound, 0.0f, 0.0f, 0.0f, b->loopFlag);
}

void StopLoop(ElectricBolt* b)
{
    if (b->loopChannel && Electric.device)
        veSound_HaltChannel(Electric.device, b->loopChannel);
    b->loopChannel = 0;
}

// Frees the records only.
void ForgetBolts()
{
    for (int i = 0; i < Electric.count; ++i)
        veHeap_Free(Electric.bolts[i].shape.points);
    veHeap_Free(Electric.bolts);
    Electric.bolts = nullptr;
    Electric.count = 0;
}

// Stops the bolts' channels, gives back their own sounds (the device
// outlives the levels), drops the texture and frees the bolts. The texture
// leaves the world's list only while that world lives: a previous level's
// world is gone, and with it its own reference.
void ReleaseBolts(bool worldAlive)
{
    veSoundDevice* device = Electric.device;
    for (int i = 0; i < Electric.count; ++i) {
        ElectricBolt& b = Electric.bolts[i];
        // The channel is halted before the sound it plays is unloaded.
        StopLoop(&b);
        if (b.sound && device)
            veSound_ListUnloadDef(&device->list, b.sound);
    }
    ForgetBolts();
    if (Electric.texture) {
        if (worldAlive && Electric.world)
            veWorld_UnregisterBitmap(Electric.texture, Electric.world);
        veBitmap_Destroy(&Electric.texture);
    }
    Electric.world = nullptr;
}

// The bolts and the loop and strike sounds as well.
void Release(bool worldAlive)
{
    ReleaseBolts(worldAlive);
    veSoundDevice* device = Electric.device;
    if (device && Electric.loopSound)
        veSound_ListUnloadDef(&device->list, Electric.loopSound);
    if (device && Electric.strikeSound)
        veSound_ListUnloadDef(&device->list, Electric.strikeSound);
    // The reset comes last because the calls above still need the device and sound handles; it
    // also keeps a second release from unloading them twice.
    Electric = ElectricState{};
}

bool DueToStrike(const ElectricBolt* b)
{
    if (!b->intermittent)
        return true;
    // The limit is drawn anew on each call, so with intervals 1 and 3 a strike cannot come before
    // 1 second, must come after 3, and tends towards the early side at high frame rates.
    return b->clock - b->lastStrike > Fx_RandomBetween(b->minInterval, b->maxInterval);
}
} // namespace

void Electric_Rebuild(ElectricBoltShape* s, const veVec3* start, const veVec3* end)
{
    if (!s || !s->points || s->segments <= 0 || !start || !end)
        return;
    s->start = *start;
    s->end = *end;
    Flicker(s);
    const int n = s->segments;
    // The first build must cover the whole bolt, because the partial ones below take their joints
    // from points already stored.
    if (!s->initialised || n <= kFullRebuildSegments) {
        s->initialised = 1;
        Subdivide(s, 0, n, *start, *end);
        return;
    }
    // One time in seven the whole path changes; otherwise it is rebuilt in three pieces whose
    // joints stay put, so the bolt writhes without jumping. For 32 segments the joints are 16 and
    // 24, or 8 and 16. These branches reuse the stored end points, so they rely on the caller
    // passing the same start and end each time.
    const int r = Fx_Random() % 7;
    if (r == 0) {
        Subdivide(s, 0, n, *start, *end);
    } else if (r <= 3) {
        const veVec3 p1 = s->points[n / 2];
        const veVec3 p2 = s->points[3 * n / 4];
        const veVec3 p3 = s->points[n];
        Subdivide(s, 0, n / 2, s->points[0], p1);
        Subdivide(s, n / 2, 3 * n / 4, p1, p2);
        Subdivide(s, 3 * n / 4, n, p2, p3);
    } else {
        const veVec3 p1 = s->points[n / 4];
        const veVec3 p2 = s->points[n / 2];
        const veVec3 p3 = s->points[n];
        Subdivide(s, 0, n / 4, s->points[0], p1);
        Subdivide(s, n / 4, n / 2, p1, p2);
        Subdivide(s, n / 2, n, p2, p3);
    }
}

// Draws the path as a band of quads facing the camera and returns how many were added. It returns
// 0 for a bolt that was never built, such as an intermittent one before its first strike.
int Electric_Draw(const ElectricBoltShape* s, const veXform* camera, veWorld* world)
{
    if (!s || !s->points || !s->initialised || !camera || !world)
        return 0;
    const veVec3 forward{-camera->AZ, -camera->BZ, -camera->CZ};
    veVec3 along;
    veVec3_Subtract(&s->start, &s->end, &along);
    veVec3 side;
    // One sideways vector, taken from the whole bolt's axis, serves every segment, so neighbouring
    // quads share their edge exactly. A width of 4 puts each edge 2 units from the path.
    veVec3_CrossProduct(&forward, &along, &side);
    veVec3_Normalize(&side);
    veVec3_Scale(&side, static_cast<float>(s->width) * 0.5f, &side);
    const float* c = s->currentColour;
    int added = 0;
    // Every segment, the one ending at the terminus included, so the band
    // reaches both ends.
    for (int i = 0; i < s->segments; ++i) {
        const veVec3& p = s->points[i];
        const veVec3& q = s->points[i + 1];
        const veUserVertex quad[4] = {
            {p.x - side.x, p.y - side.y, p.z - side.z, 0, 0, c[0], c[1], c[2], kBoltAlpha},
            {q.x - side.x, q.y - side.y, q.z - side.z, 0, 1, c[0], c[1], c[2], kBoltAlpha},
            {q.x + side.x, q.y + side.y, q.z + side.z, 1, 1, c[0], c[1], c[2], kBoltAlpha},
            {p.x + side.x, p.y + side.y, p.z + side.z, 1, 0, c[0], c[1], c[2], kBoltAlpha},
        };
        if (veUserPoly_NewOnce(world, quad, 4, s->texture, veUserPoly_Textured, veUserRender_NoDepthWrite, 1.0f))
            ++added;
    }
    return added;
}

int Electric_LoadSounds(veWorld* world, veSoundDevice* device)
{
    veVFile* files = veVfs_GetMainSystem();
    // What a previous level left when its release did not run.
    Release(false);
    // A level without bolts needs neither file.
    bool loaded = true;
    if (device && Cfg_Count(world, kClass) > 0) {
        Electric.device = device;
        Electric.loopSound = ReadSound(device, files, kLoopFile);
        Electric.strikeSound = ReadSound(device, files, kStrikeFile);
        loaded = Electric.loopSound && Electric.strikeSound;
    }
    if (loaded && Electric_Create(device, world, files))
        return 1;
    // A failed load never reaches the effect manager, whose release gives
    // the sounds back: nothing may stay bound to a device that the game
    // manager can destroy before the next load.
    Release(true);
    return 0;
}

// Only the bolts are released first, since Electric_LoadSounds has just stored the shared sounds.
// A level without bolts succeeds; a missing texture, a bad terminus or lack of memory undoes the
// bolts and returns 0.
int Electric_Create(veSoundDevice* device, veWorld* world, veVFile* files)
{
    ReleaseBolts(Electric.world == world);
    const int count = Cfg_Count(world, kClass);
    if (count == 0)
        return 1;
    Electric.device = device;
    Electric.world = world;
    Electric.texture = Fx_LoadTexture(kTexture, kTexture);
    if (!Electric.texture) {
        veError_Add(kSource, __LINE__,
                    " [ERROR_SEC] Procesando zorvane 'ElectricBolt'. Textura 'bmp\\fx\\bolt.bmp' inv\xE1lida o inexistente.\n");
        return 0;
    }
    if (!veWorld_RegisterBitmap(Electric.texture, world)) {
        veBitmap_Destroy(&Electric.texture);
        veError_Add(kSource, __LINE__,
                    " [ERROR_SEC] Procesando zorvane 'ElectricBolt'. A\xF1" "adiendo textura 'bmp\\fx\\bolt.bmp'.\n");
        return 0;
    }
    Electric.bolts = static_cast<ElectricBolt*>(veHeap_AllocateClear(sizeof(ElectricBolt) * static_cast<size_t>(count)));
    if (!Electric.bolts) {
        ReleaseBolts(true);
        return 0;
    }
    for (const veLevelEntity* e = Cfg_Next(world, kClass, nullptr); e && Electric.count < count;
         e = Cfg_Next(world, kClass, e)) {
        CfgEntity f;
        Cfg_Open(&f, world, e);
        ElectricBolt& b = Electric.bolts[Electric.count];
        b = ElectricBolt{};
        b.origin = Fx_TripleAt(&f, W_Origin, veVec3{0, 0, 0});
        if (!ReadTerminus(world, &f, &b.terminus)) {
            ReportTerminus(e, b.origin);
            ReleaseBolts(true);
            return 0;
        }
        if (!MakeShape(&b.shape, &f)) {
            ReleaseBolts(true);
            return 0;
        }
        // Counted only once the points are allocated, so the release on a failure frees exactly
        // the finished shapes; the sound fields are filled afterwards and are still zero until
        // then.
        ++Electric.count;
        b.number = Fx_IntAt(&f, W_Number, 0);
        b.soundOn = Fx_IntAt(&f, W_SoundOn, 1);
        b.loopFlag = Fx_IntAt(&f, W_LoopFlag, 1);
        b.intermittent = Fx_IntAt(&f, W_Intermittent, 0);
        b.maxInterval = Cfg_Clamp(Fx_FloatAt(&f, W_MaxInterval, 3.0f), 0.0f, kMaxInterval);
        // The maximum is settled first because it caps the minimum: a minimum of 5 with a maximum
        // of 2 becomes 2.
        b.minInterval = Cfg_Clamp(Fx_FloatAt(&f, W_MinInterval, 1.0f), 0.0f, b.maxInterval);
        b.middle = veVec3{(b.origin.x + b.terminus.x) * 0.5f, (b.origin.y + b.terminus.y) * 0.5f,
                          (b.origin.z + b.terminus.z) * 0.5f};
        // The middle stands for the whole bolt: its leaf decides visibility and its position
        // places the sound.
        b.leaf = veWorld_LeafAtPoint(world, &b.middle);
        b.sound = ReadBoltSound(device, files, Fx_StringAt(&f, W_SoundName));
        StartLoop(&b);
        if (!b.soundOn)
            StopLoop(&b);
    }
    return 1;
}

int Electric_Frame(veWorld* world, const veXform* camera, float step)
{
    if (!world || world != Electric.world || !camera)
        return 1;
    for (int i = 0; i < Electric.count; ++i) {
        ElectricBolt* b = &Electric.bolts[i];
        // A bolt out of view is skipped entirely, so its clock stands still as well.
        if (!b->shape.points || !veWorld_LeafVisible(world, b->leaf))
            continue;
        float volume = 0.0f, pan = 0.0f, frequency = 0.0f;
        veSound_PositionalParams(camera, &b->middle, world, kBoltSoundRange, kBoltSoundVelocity, &volume, &pan,
                                 &frequency);
        b->clock += step;
        if (DueToStrike(b)) {
            Electric_Rebuild(&b->shape, &b->origin, &b->terminus);
            if (b->intermittent && Electric.device && Electric.strikeSound)
                veSound_StartDef(Electric.device, Electric.strikeSound, volume, pan, frequency, 0);
            // A continuous bolt passes here each frame, so its elapsed time is always 0 at the
            // drawing test below; an intermittent one stays visible for kBoltShowTime after its
            // strike.
            b->lastStrike = b->clock;
        }
        if (b->loopChannel && Electric.device)
            veSound_AdjustChannel(Electric.device, b->loopChannel, volume, pan, frequency);
        if (b->clock - b->lastStrike <= kBoltShowTime)
            Electric_Draw(&b->shape, camera, world);
    }
    return 1;
}

int Electric_Destroy(void)
{
    Game_Log("Liberando memoria de zorvanees de sonido");
    Release(true);
    Game_Log("Liberaci\xF3n de memoria de zorvanees sonido OK");
    return 1;
}

// Switches every bolt carrying the number, as several may share it, and returns how many matched;
// 0 means none did. Intermittent bolts are counted too, though they have no loop to start.
int Electric_SwitchSound(int32_t number, int32_t on)
{
    int switched = 0;
    for (int i = 0; i < Electric.count; ++i) {
        ElectricBolt& b = Electric.bolts[i];
        if (b.number != number)
            continue;
        b.soundOn = on;
        if (on)
            StartLoop(&b);
        else
            StopLoop(&b);
        ++switched;
    }
    return switched;
}
