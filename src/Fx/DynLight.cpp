/*
 * Drives the radius of dynamic lights from a string of letters played over a cycle time.
 * DynLight_Create gives each DynamicLight record a light of the world; DynLight_Frame then places
 * it, works out the radius from the record's clock, configures the light and only afterwards moves
 * the clock on. The LuzJugador functions keep one more record in the same global state, with its
 * own world pointer, placed from the viewer and the camera. DynLight_Destroy disposes of the
 * lights of both kinds and needs their worlds alive, whereas the create functions drop old records
 * without touching their lights.
 */
#include "Fx/DynLight.h"

#include <cmath>
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Fx/Fx.h"
#include "Game/GameGlobals.h"
#include "Game/LevelConfig.h"
#include "World/Entities.h"
#include "World/Light.h"
#include "World/World.h"

DynLightState DynLights;

namespace {
constexpr const char* kSource = ".\\Fx\\DynLight";
constexpr const char* kPlayerSource = ".\\Fx\\LuzJugador";
constexpr const char* kClass = "DynamicLight";
constexpr const char* kPlayerClass = "LuzJugador";
constexpr int32_t kMaxRadius = 65536;
constexpr int32_t kMaxFalloff = veLightFalloff_SquareRoot;
constexpr float kDegrees = 57.2957795f;
constexpr int32_t kPlayerLightFlags = 1;

// Fields by the word of the data block where they begin (Fx_IntAt and the
// like): the player light's three unused words and its one unused word may
// be declared as one field or several, and a colour's red, green, blue and
// alpha as one "color", a point and a number, or four numbers.
enum Word {
    W_Position = 4,
    W_MinRadius = 7,
    W_MaxRadius = 8,
    W_Blend = 9,
    W_TurnsWithModel = 10,
    W_RadiusFunction = 11,
    W_CycleTime = 12,
    W_Model = 13,
    W_Colour = 14,
    W_Active = 18,
    W_Number = 19,
    W_SpotDirection = 20,
    W_SpotAngle = 23,
    W_LightFlags = 24,
    // The player light's words after its cycle time.
    W_PlayerColour = 13,
    W_PlayerSpotAngle = 17,
};

void Report(const char* source, int line, const char* format, const veLevelEntity* entity)
{
    char name[kDynLightNameSize];
    veEntity_CopyName(entity, sizeof name, name);
    char text[kDynLightNameSize + 128];
    veStr_Format(text, sizeof text, format, name);
    veError_Add(source, line, text);
}

// The fields both kinds share; 0 when the radius function is empty.
int ReadShared(DynLight* d, const CfgEntity* e, int colourWord)
{
    *d = DynLight{};
    const char* function = Fx_StringAt(e, W_RadiusFunction);
    if (!function || function[0] == '\0')
        return 0;
    veStr_Copy(d->radiusFunction, sizeof d->radiusFunction, function);
    // Measured on the copy, so the count matches the letters the record really holds even if the
    // copy was cut short.
    d->letters = static_cast<int32_t>(std::strlen(d->radiusFunction));
    d->minRadius = Cfg_ClampInt(Fx_IntAt(e, W_MinRadius, 0), 0, kMaxRadius);
    d->maxRadius = Cfg_ClampInt(Fx_IntAt(e, W_MaxRadius, 0), 0, kMaxRadius);
    d->blend = Fx_IntAt(e, W_Blend, 0);
    d->cycleTime = Fx_FloatAt(e, W_CycleTime, 0.0f);
    // The empty string was refused above, so there is a letter to divide by. Four letters over a
    // cycle of 2 s last 0.5 s each; a cycle time of 0 or less gives 0, and the light stays on its
    // first letter.
    d->letterTime = d->cycleTime > 0.0f ? d->cycleTime / static_cast<float>(d->letters) : 0.0f;
    const veVec3 colour = Fx_TripleAt(e, colourWord, veVec3{255, 255, 255});
    d->colour[0] = colour.x;
    d->colour[1] = colour.y;
    d->colour[2] = colour.z;
    d->colour[3] = 255.0f;
    d->active = 1;
    return 1;
}

// Opens the entity and reads the shared fields; 0 after the error-log
// entry of a missing radius function.
int OpenLight(DynLight* d, CfgEntity* f, veWorld* world, const veLevelEntity* e, int colourWord, const char* source)
{
    Cfg_Open(f, world, e);
    if (ReadShared(d, f, colourWord))
        return 1;
    Report(source, __LINE__, " [ERROR_SEC] En zorvane '%s'. No est\xE1 definido el par\xE1metro 'RadiusFunction'.\n", e);
    return 0;
}

// Characters outside 'a' to 'z' are held to the nearer end, so an upper-case 'M' counts as 'a' and
// the radius cannot leave its range.
float Letter(const DynLight* d, int i)
{
    const char c = d->radiusFunction[i];
    const int letter = c < 'a' ? 'a' : (c > 'z' ? 'z' : c);
    return static_cast<float>(letter);
}

// The remainder keeps the clock below the cycle time: at 1.75 of a 2 s cycle, a step of 0.5 gives
// 0.25. A step that is not finite is ignored, since it would turn the clock into NaN for good.
void Advance(DynLight* d, float step)
{
    if (d->cycleTime > 0.0f && std::isfinite(step))
        d->clock = std::fmod(d->clock + step, d->cycleTime);
}

void Shine(const DynLight* d, const veVec3& at, float radius, const veVec3& angles, int32_t flags)
{
    const float position[3] = {at.x, at.y, at.z};
    // A spot angle of 0 means an ordinary light, which ignores the angles. For a spot, blend has a
    // second use: besides switching on the interpolation in DynLight_Radius it selects the
    // falloff, and is held to the valid range for that.
    if (d->spotAngle > 0.0f) {
        const float a[3] = {angles.x, angles.y, angles.z};
        veLight_ConfigureSpot(d->colour, position, d->light, radius, d->spotAngle, a,
                              Cfg_ClampInt(d->blend, 0, kMaxFalloff), flags);
    } else {
        veLight_Configure(d->colour, position, d->light, radius, flags);
    }
}

// Frees only the records; lights whose world still lives must be disposed of first, as their
// pointers and the world pointer are lost here.
void FreeLights()
{
    veHeap_Free(DynLights.lights);
    DynLights.lights = nullptr;
    DynLights.count = 0;
    DynLights.world = nullptr;
}
} // namespace

// The current letter gives a fraction from 0 for 'a' to 1 for 'z' in steps of 0.04, which places
// the radius between minRadius and maxRadius. With "am", no blend, a cycle of 2 s, radii 100 and
// 200 and the clock at 1.5, the letter is 'm', 12 steps up, so the radius is 100 + 100 x 0.48 =
// 148.
float DynLight_Radius(const DynLight* d)
{
    if (!d || d->letters <= 0)
        return 0.0f;
    const int n = d->letters;
    int i = 0;
    if (d->cycleTime > 0.0f) {
        // A clock past its cycle (a record not kept by the frame) holds the
        // last letter; one before it, or broken, the first.
        const float at = d->clock / d->cycleTime * static_cast<float>(n);
        i = at >= static_cast<float>(n) ? n - 1 : at >= 0.0f ? static_cast<int>(at) : 0;
    }
    float value = Letter(d, i) - 97.0f;
    // Moves in a straight line towards the next letter: in "ak" with letterTime 1 and the clock at
    // 0.5, the value is 0 + 0.5 x 10 = 5. The last letter has no successor and holds its value
    // until the cycle starts again.
    if (d->blend && i < n - 1 && d->letterTime > 0.0f) {
        const float part = std::fmod(d->clock, d->letterTime) / d->letterTime;
        value += part * (Letter(d, i + 1) - Letter(d, i));
    }
    value *= 0.04f;
    return static_cast<float>(d->minRadius) + static_cast<float>(d->maxRadius - d->minRadius) * value;
}

int DynLight_Create(veWorld* world)
{
    // A previous level's records: its world and slots are gone with it.
    FreeLights();
    const int count = Cfg_Count(world, kClass);
    if (count == 0)
        return 1;
    DynLights.lights = static_cast<DynLight*>(veHeap_AllocateClear(sizeof(DynLight) * static_cast<size_t>(count)));
    if (!DynLights.lights)
        return 0;
    // Set before the loop, so that when a later entity fails, DynLight_Destroy can still dispose
    // of the lights already made.
    DynLights.world = world;
    for (const veLevelEntity* e = Cfg_Next(world, kClass, nullptr); e && DynLights.count < count;
         e = Cfg_Next(world, kClass, e)) {
        CfgEntity f;
        DynLight d;
        if (!OpenLight(&d, &f, world, e, W_Colour, kSource))
            return 0;
        d.position = Fx_TripleAt(&f, W_Position, veVec3{0, 0, 0});
        d.turnsWithModel = Fx_IntAt(&f, W_TurnsWithModel, 0);
        d.model = static_cast<veBspModel*>(Fx_RefAt(&f, W_Model, veField_Model));
        d.active = Fx_IntAt(&f, W_Active, 1);
        d.number = Fx_IntAt(&f, W_Number, 0);
        d.spotDirection = Fx_TripleAt(&f, W_SpotDirection, veVec3{0, 0, 0});
        d.spotAngle = Cfg_Clamp(Fx_FloatAt(&f, W_SpotAngle, 0.0f), 0.0f, 179.0f);
        d.lightFlags = Fx_IntAt(&f, W_LightFlags, 0);
        d.light = veLight_NewDynamic(world);
        if (!d.light) {
            Report(kSource, __LINE__, " [ERROR_SEC] En zorvane '%s'. Fallo creando la luz en el nivel.\n", e);
            return 0;
        }
        // Stored only once the light exists, so the counted records are complete after an early
        // return.
        DynLights.lights[DynLights.count++] = d;
    }
    return 1;
}

int DynLight_Frame(veWorld* world, float step)
{
    if (!world || world != DynLights.world)
        return 1;
    for (int i = 0; i < DynLights.count; ++i) {
        DynLight* d = &DynLights.lights[i];
        const veVec3 at = Fx_PlaceOnModel(d->position, d->model, d->turnsWithModel);
        // An inactive light is configured with radius 0 rather than skipped, so that switching it
        // off reaches the light itself. Its clock runs on, and when switched on again it joins the
        // cycle at the current point.
        const float radius = d->active ? DynLight_Radius(d) : 0.0f;
        Shine(d, at, radius, d->spotDirection, d->lightFlags);
        Advance(d, step);
    }
    return 1;
}

int LuzJugador_Create(veWorld* world)
{
    // A previous level's player light went with its world; every level
    // starts with the light switched off.
    GameVars.PlayerLightOn = 0;
    DynLights.hasPlayer = 0;
    DynLights.player = DynLight{};
    DynLights.playerWorld = nullptr;
    const veLevelEntity* e = Cfg_Next(world, kPlayerClass, nullptr);
    if (!e)
        return 1;
    CfgEntity f;
    DynLight d;
    if (!OpenLight(&d, &f, world, e, W_PlayerColour, kPlayerSource))
        return 0;
    d.spotAngle = Cfg_Clamp(Fx_FloatAt(&f, W_PlayerSpotAngle, 0.0f), 0.0f, 179.0f);
    d.light = veLight_NewDynamic(world);
    if (!d.light) {
        Report(kPlayerSource, __LINE__, " [ERROR_SEC] Creando luz de zorvane '%s'\n", e);
        return 0;
    }
    // Filled in only after everything succeeded; until then hasPlayer stays 0, and both
    // LuzJugador_Frame and DynLight_Destroy pass over the player's light.
    DynLights.player = d;
    DynLights.hasPlayer = 1;
    DynLights.playerWorld = world;
    return 1;
}

int LuzJugador_Frame(veWorld* world, const veXform* camera, float step)
{
    DynLight* d = &DynLights.player;
    if (!world || !DynLights.hasPlayer || world != DynLights.playerWorld || !camera)
        return 1;
    const DynLightViewer& v = DynLights.viewer;
    const veVec3 forward{-camera->AZ, -camera->BZ, -camera->CZ};
    // The place comes from the viewer, raised by kPlayerLightRise and moved kPlayerLightReach
    // along the camera's forward direction; the camera's own position is not used.
    const veVec3 at{v.position.x + forward.x * kPlayerLightReach,
                    v.position.y + kPlayerLightRise + forward.y * kPlayerLightReach,
                    v.position.z + forward.z * kPlayerLightReach};
    const float radius = GameVars.PlayerLightOn && v.present ? DynLight_Radius(d) : 0.0f;
    // The view angles are converted from radians to degrees and passed in reverse order, with a
    // quarter turn added to the middle one: a viewAngles.y of 0 becomes 90.
    const veVec3 angles{v.viewAngles.z * kDegrees, v.viewAngles.y * kDegrees + 90.0f, v.viewAngles.x * kDegrees};
    Shine(d, at, radius, angles, kPlayerLightFlags);
    Advance(d, step);
    return 1;
}

void DynLight_Destroy(void)
{
    // The lights are disposed of before FreeLights clears the world pointer this call needs. The
    // player's light has its own pointer and can follow afterwards.
    for (int i = 0; i < DynLights.count; ++i)
        if (DynLights.lights[i].light)
            veLight_Dispose(DynLights.lights[i].light, DynLights.world);
    FreeLights();
    if (DynLights.hasPlayer && DynLights.player.light && DynLights.playerWorld)
        veLight_Dispose(DynLights.player.light, DynLights.playerWorld);
    DynLights.player = DynLight{};
    DynLights.hasPlayer = 0;
    DynLights.playerWorld = nullptr;
}

// Only the flag is stored; the next DynLight_Frame applies it. The player's light is not in this
// array and follows GameVars.PlayerLightOn instead.
int DynLight_Switch(int32_t number, int32_t active)
{
    int switched = 0;
    for (int i = 0; i < DynLights.count; ++i) {
        DynLight& d = DynLights.lights[i];
        if (number == 0 || d.number == number) {
            d.active = active;
            ++switched;
        }
    }
    return switched;
}
