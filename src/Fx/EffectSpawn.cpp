// The level's rain (Fx_Lluvia), spouts (Fx_Surtidor) and sprite clouds
// (Fx_Sprite), turned into spray and sprite records of the effect manager
// at level load.
#include <cmath>

#include "Actor/Actor.h"
#include "Base/Error.h"
#include "Base/Text.h"
#include "Fx/EffectManager.h"
#include "Fx/Fx.h"
#include "Game/Client.h"
#include "Game/LevelConfig.h"
#include "World/Entities.h"
#include "World/World.h"

namespace {

constexpr const char* kSource = ".\\Fx\\EffectManager";
constexpr const char* kFolder = "bmp\\fx\\";
constexpr size_t kTextureNameSize = 128;
constexpr float kDegrees = 0.017452007f;
constexpr float kSpoutReach = 50.0f;
constexpr float kRainPerSpray = 50.0f;
constexpr float kDefaultDropLife = 0.1f;
constexpr float kDefaultSpoutPeriod = 0.1f;
constexpr float kSmallestSpoutRange = 0.1f;

struct TexturePair {
    const char* colour;
    const char* alpha;
};
constexpr TexturePair kRainTexture{"bmp\\fx\\rain.bmp", "bmp\\fx\\a_rain.bmp"};
constexpr TexturePair kSpoutTexture{"bmp\\fx\\lvsfuego.bmp", "bmp\\fx\\a_lvsmoke.bmp"};
constexpr TexturePair kSpriteTexture{"bmp\\fx\\g_bubble.Bmp", "bmp\\fx\\A_bubl.Bmp"};

// Fields by place in the classes' declarations; the places before the
// origin are the program's own.
enum RainPlace {
    Rain_Origin = 2,
    Rain_Actor,
    Rain_Fall,
    Rain_Amount,
    Rain_Density,
    Rain_DropLife,
    Rain_ColourA,
    Rain_ColourB,
    Rain_Texture,
    Rain_AlphaTexture,
    Rain_Unused,
    Rain_Bone,
    Rain_Alpha,
    Rain_SizeMin,
    Rain_SizeMax,
    Rain_Active,
};

enum SpoutPlace {
    Spout_Origin = 4,
    Spout_AngleX,
    Spout_AngleY,
    Spout_AngleZ,
    Spout_Period,
    Spout_SizeMin,
    Spout_SizeMax,
    Spout_SpeedMin,
    Spout_SpeedMax,
    Spout_LifeMin,
    Spout_LifeMax,
    Spout_OriginSpread,
    Spout_TargetSpread,
    Spout_ColourA,
    Spout_ColourB,
    Spout_Drift,
    Spout_Texture,
    Spout_AlphaTexture,
    Spout_Unused,
    Spout_LimitA,
    Spout_LimitB,
    Spout_EffectLife,
    Spout_Actor,
    Spout_Bone,
    Spout_Always,
    Spout_Alpha,
    Spout_Active,
    Spout_Model,
};

enum SpritePlace {
    Sprite_Origin = 6,
    Sprite_Red,
    Sprite_Green,
    Sprite_Blue,
    Sprite_Unused,
    Sprite_Size,
    Sprite_Count,
    Sprite_SpreadH,
    Sprite_SpreadV,
    Sprite_Unused2,
    Sprite_UnusedA,
    Sprite_UnusedB,
    Sprite_WanderMin,
    Sprite_WanderRange,
    Sprite_Texture,
    Sprite_AlphaTexture,
    Sprite_Unused3,
    Sprite_Actor,
    Sprite_Bone,
    Sprite_Rotation,
    Sprite_Shrink,
    Sprite_Fade,
    Sprite_Alpha,
    Sprite_Always,
    Sprite_WanderSpread,
    Sprite_Active,
};

bool Missing(const char* name)
{
    return !name || name[0] == '\0' || veStr_INCompare(name, "<null>", 6) == 0 || veStr_INCompare(name, "NULL", 4) == 0;
}

// "bmp\fx\<name>" for a given name; a missing one is passed on as it is, so
// that the texture cache takes the class's default pair (colour) or the
// colour file (alpha). A name that would leave the effects folder gives
// false: the effect then runs without a texture.
bool TextureName(const char* name, char* out, size_t size)
{
    if (Missing(name)) {
        veStr_Copy(out, size, "");
        return true;
    }
    if (!Cfg_MakePath(out, size, kFolder, name, nullptr))
        return false;
    static const char* const kFolders[] = {"bmp\\fx", nullptr};
    return Client_SafeResourceName(out, static_cast<int>(size), kFolders, nullptr) != 0;
}

veBitmap* LoadTexture(const CfgEntity* f, int colourPlace, int alphaPlace, const TexturePair& defaults, veWorld* world)
{
    char colour[kTextureNameSize];
    char alpha[kTextureNameSize];
    if (!TextureName(Cfg_String(f, colourPlace), colour, sizeof colour) ||
        !TextureName(Cfg_String(f, alphaPlace), alpha, sizeof alpha))
        return nullptr;
    return EM_LoadTexturePair(colour, alpha, defaults.colour, defaults.alpha, world);
}

// The entity's origin, or the world position of a bone of the actor its
// actor reference names. A bone the actor lacks is reported and the
// entity's own position stays.
veVec3 Origin(veWorld* world, const CfgEntity* f, int originPlace, int actorPlace, int bonePlace)
{
    const veVec3 origin = Cfg_Point(f, originPlace, veVec3{0, 0, 0});
    const void* data = Fx_EntityRef(f, actorPlace, veField_Class);
    veActor* actor = data && FxState.entityActor ? FxState.entityActor(world, data) : nullptr;
    const char* bone = Cfg_String(f, bonePlace);
    if (!actor || !bone || bone[0] == '\0')
        return origin;
    int32_t index = -1;
    veVec3 position = origin;
    if (!veActor_GetBoneIndex(bone, &index, actor) || index < 0 || !veActor_GetBonePosition(&position, actor, bone)) {
        char text[kTextureNameSize + 96];
        veStr_Format(text, sizeof text, " [ERROR_SEC] Procesando efectos visuales. El modelo no tiene el hueso '%s'.",
                     bone);
        veError_Add(kSource, __LINE__, text);
        return origin;
    }
    return position;
}

// A colour field's red, green and blue with the entity's alpha.
void Colour(const CfgEntity* f, int place, float alpha, float out[4])
{
    const veVec3 c = Cfg_Point(f, place, veVec3{255, 255, 255});
    out[0] = c.x;
    out[1] = c.y;
    out[2] = c.z;
    out[3] = alpha;
}

bool ManagerFull(const EffectManager* m)
{
    for (const EmSlot& slot : m->slots)
        if (!slot.used)
            return false;
    return true;
}

// The record in the first free slot; the slot index, or -1 when none was
// free or memory is short.
int AddSpray(EffectManager* m, const EmSpray& t)
{
    EmSpray* s = EM_CreateSpray(m, &t);
    return s ? EM_AddEffect(m, EmKind_Spray, s) : -1;
}

void SpawnRain(EffectManager* m, const CfgEntity* f)
{
    veWorld* world = m->world;
    const float amount = Cfg_Float(f, Rain_Amount, 0.0f);
    // A count beyond the slots cannot be placed anyway.
    const double wanted = std::trunc(static_cast<double>(amount) / kRainPerSpray);
    const int sprays = wanted <= 0 ? 0 : wanted >= kEmSlots ? kEmSlots : static_cast<int>(wanted);
    const float density = Cfg_Clamp(Cfg_Float(f, Rain_Density, 0.0f), 0.0f, 1.0f);
    float dropLife = Cfg_Float(f, Rain_DropLife, kDefaultDropLife);
    if (dropLife <= 0.0f)
        dropLife = kDefaultDropLife;
    const float alpha = Cfg_Clamp(Cfg_Float(f, Rain_Alpha, 255.0f), 0.0f, 255.0f);

    EmSpray t{};
    t.texture = LoadTexture(f, Rain_Texture, Rain_AlphaTexture, kRainTexture, world);
    t.sizeMin = Cfg_Float(f, Rain_SizeMin, 1.0f);
    t.sizeMax = Cfg_Float(f, Rain_SizeMax, t.sizeMin);
    t.period = (1.1f - density) * 0.1f;
    t.driftVector = Cfg_Point(f, Rain_Fall, veVec3{0, 0, 0});
    t.origin = Origin(world, f, Rain_Origin, Rain_Actor, Rain_Bone);
    veVec3_AddScaled(&t.origin, dropLife, &t.driftVector, &t.target);
    const double spread = std::trunc(static_cast<double>(amount) * 0.5);
    t.originSpread = t.targetSpread = spread <= 0 ? 0 : spread >= 1e9 ? 1000000000 : static_cast<int32_t>(spread);
    t.lifeMin = t.lifeMax = dropLife;
    t.speedMin = t.speedMax = 0.0f;
    Colour(f, Rain_ColourA, alpha, t.colourA);
    Colour(f, Rain_ColourB, alpha, t.colourB);
    t.always = 1;
    t.disabled = Cfg_Int(f, Rain_Active, 1) == 0;
    t.remainingLife = 0.0f;
    for (int i = 0; i < sprays && !ManagerFull(m); ++i)
        AddSpray(m, t);
}

// The spout's direction: the third column of I Rx(ax) Ry(ay - 90) Rz(az).
veVec3 SpoutDirection(float ax, float ay, float az)
{
    veXform m;
    veXform_SetIdentity(&m);
    veXform r;
    veXform_SetXRotation(&r, ax * kDegrees);
    veXform_Multiply(&m, &r, &m);
    veXform_SetYRotation(&r, (ay - 90.0f) * kDegrees);
    veXform_Multiply(&m, &r, &m);
    veXform_SetZRotation(&r, az * kDegrees);
    veXform_Multiply(&m, &r, &m);
    return veVec3{m.AZ, m.BZ, m.CZ};
}

// A range whose minimum is raised to at least low and whose maximum is at
// least the minimum.
void Range(const CfgEntity* f, int minPlace, int maxPlace, bool positive, float* lo, float* hi)
{
    *lo = Cfg_Float(f, minPlace, positive ? kSmallestSpoutRange : 0.0f);
    if (positive && *lo <= 0.0f)
        *lo = kSmallestSpoutRange;
    if (!positive && *lo < 0.0f)
        *lo = 0.0f;
    *hi = Cfg_Float(f, maxPlace, *lo);
    if (*hi < *lo)
        *hi = *lo;
}

void SpawnSpout(EffectManager* m, const CfgEntity* f)
{
    veWorld* world = m->world;
    EmSpray t{};
    t.texture = LoadTexture(f, Spout_Texture, Spout_AlphaTexture, kSpoutTexture, world);
    t.period = Cfg_Float(f, Spout_Period, kDefaultSpoutPeriod);
    if (t.period < 0.0f)
        t.period = kDefaultSpoutPeriod;
    Range(f, Spout_SizeMin, Spout_SizeMax, true, &t.sizeMin, &t.sizeMax);
    Range(f, Spout_SpeedMin, Spout_SpeedMax, false, &t.speedMin, &t.speedMax);
    Range(f, Spout_LifeMin, Spout_LifeMax, true, &t.lifeMin, &t.lifeMax);
    t.originSpread = Cfg_Int(f, Spout_OriginSpread, 0);
    t.targetSpread = Cfg_Int(f, Spout_TargetSpread, 0);
    if (t.originSpread < 0)
        t.originSpread = 0;
    if (t.targetSpread < 0)
        t.targetSpread = 0;
    const float alpha = Cfg_Clamp(Cfg_Float(f, Spout_Alpha, 255.0f), 0.0f, 255.0f);
    Colour(f, Spout_ColourA, alpha, t.colourA);
    Colour(f, Spout_ColourB, alpha, t.colourB);
    for (int c = 0; c < 3; ++c) {
        t.colourA[c] = Cfg_Clamp(t.colourA[c], 0.0f, 255.0f);
        t.colourB[c] = Cfg_Clamp(t.colourB[c], t.colourA[c], 255.0f);
    }
    t.driftVector = Cfg_Point(f, Spout_Drift, veVec3{0, 0, 0});
    t.remainingLife = Cfg_Float(f, Spout_EffectLife, 0.0f);
    if (t.remainingLife < 0.0f)
        t.remainingLife = 0.0f;
    t.always = Cfg_Int(f, Spout_Always, 0) != 0;
    t.disabled = Cfg_Int(f, Spout_Active, 1) == 0;
    t.origin = Origin(world, f, Spout_Origin, Spout_Actor, Spout_Bone);
    t.model = static_cast<veBspModel*>(Fx_EntityRef(f, Spout_Model, veField_Model));
    t.offset = Cfg_Point(f, Spout_Origin, veVec3{0, 0, 0});
    const veVec3 direction = SpoutDirection(Cfg_Float(f, Spout_AngleX, 0.0f), Cfg_Float(f, Spout_AngleY, 0.0f),
                                            Cfg_Float(f, Spout_AngleZ, 0.0f));
    veVec3_AddScaled(&t.origin, kSpoutReach, &direction, &t.target);
    AddSpray(m, t);
}

void SpawnSprites(EffectManager* m, const CfgEntity* f)
{
    veWorld* world = m->world;
    EmSprite t{};
    t.textures[0] = LoadTexture(f, Sprite_Texture, Sprite_AlphaTexture, kSpriteTexture, world);
    t.frameCount = 1;
    t.r = std::fmax(Cfg_Float(f, Sprite_Red, 255.0f), 0.0f);
    t.g = std::fmax(Cfg_Float(f, Sprite_Green, 255.0f), 0.0f);
    t.b = std::fmax(Cfg_Float(f, Sprite_Blue, 255.0f), 0.0f);
    t.alpha = Cfg_Clamp(Cfg_Float(f, Sprite_Alpha, 255.0f), 0.0f, 255.0f);
    t.size = Cfg_Float(f, Sprite_Size, 1.0f);
    t.rotationSpeed = Cfg_Float(f, Sprite_Rotation, 0.0f);
    t.shrinkRate = Cfg_Float(f, Sprite_Shrink, 0.0f);
    t.fadeRate = Cfg_Float(f, Sprite_Fade, 0.0f);
    t.always = Cfg_Int(f, Sprite_Always, 0) != 0;
    t.disabled = Cfg_Int(f, Sprite_Active, 1) == 0;
    t.wanderRange = Cfg_Float(f, Sprite_WanderSpread, 0.0f);
    const veVec3 origin = Origin(world, f, Sprite_Origin, Sprite_Actor, Sprite_Bone);
    const float spreadH = Cfg_Float(f, Sprite_SpreadH, 0.0f) * 0.5f;
    const float spreadV = Cfg_Float(f, Sprite_SpreadV, 0.0f) * 0.5f;
    const float wanderMin = Cfg_Float(f, Sprite_WanderMin, 0.0f);
    const float wanderRange = Cfg_Float(f, Sprite_WanderRange, 0.0f);
    const int count = Cfg_Int(f, Sprite_Count, 0);
    for (int i = 0; i < count && !ManagerFull(m); ++i) {
        EmSprite s = t;
        const float dx = Fx_RandomSpread(spreadH);
        const float dz = Fx_RandomSpread(spreadH);
        const float dy = Fx_RandomSpread(spreadV);
        s.position = veVec3{origin.x + dx, origin.y + dy, origin.z + dz};
        s.home = s.position;
        s.wanderSpeed = wanderMin + wanderRange * static_cast<float>(Fx_Random()) / 32768.0f;
        for (int32_t& up : s.wanderUp)
            up = Fx_Random() % 2 == 0 ? 1 : 0;
        EmSprite* record = EM_CreateSprite(m, &s);
        if (record)
            EM_AddEffect(m, EmKind_Sprite, record);
    }
}

template <typename Spawn>
int SpawnClass(EffectManager* m, const char* className, Spawn spawn)
{
    if (!m || !m->world)
        return 1;
    for (const veLevelEntity* e = Cfg_Next(m->world, className, nullptr); e; e = Cfg_Next(m->world, className, e)) {
        CfgEntity f;
        Cfg_Open(&f, m->world, e);
        spawn(m, &f);
    }
    return 1;
}

} // namespace

int EM_SpawnLluvia(EffectManager* manager)
{
    return SpawnClass(manager, "Fx_Lluvia", SpawnRain);
}

int EM_SpawnSprite(EffectManager* manager)
{
    SpawnClass(manager, "Fx_Sprite", SpawnSprites);
    // The first tick must not see the time the level took to load.
    if (manager)
        manager->lastTick = Fx_Now();
    return 1;
}

int EM_SpawnSurtidor(EffectManager* manager)
{
    SpawnClass(manager, "Fx_Surtidor", SpawnSpout);
    if (manager)
        manager->lastTick = Fx_Now();
    return 1;
}
