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

// Fields by the word of the data block where they begin (Fx_IntAt and
// the like), so that a colour's unused fourth word and the other unused
// words may be declared as the level's editor likes. The words before the
// origin are the program's own.
enum RainWord {
    Rain_Origin = 2,
    Rain_Actor = 5,
    Rain_Fall = 6,
    Rain_Amount = 9,
    Rain_Density = 10,
    Rain_DropLife = 11,
    Rain_ColourA = 12, // red, green, blue and an unused word
    Rain_ColourB = 16,
    Rain_Texture = 20,
    Rain_AlphaTexture = 21,
    Rain_Bone = 23,
    Rain_Alpha = 24,
    Rain_SizeMin = 25,
    Rain_SizeMax = 26,
    Rain_Active = 27,
};

enum SpoutWord {
    Spout_Origin = 4, // after the slot and three unused words
    Spout_AngleX = 7,
    Spout_AngleY = 8,
    Spout_AngleZ = 9,
    Spout_Period = 10,
    Spout_SizeMin = 11,
    Spout_SizeMax = 12,
    Spout_SpeedMin = 13,
    Spout_SpeedMax = 14,
    Spout_LifeMin = 15,
    Spout_LifeMax = 16,
    Spout_OriginSpread = 17,
    Spout_TargetSpread = 18,
    Spout_ColourA = 19, // red, green, blue and an unused word
    Spout_ColourB = 23,
    Spout_Drift = 27,
    Spout_Texture = 30,
    Spout_AlphaTexture = 31,
    Spout_EffectLife = 35, // after an unused word and two unused limits
    Spout_Actor = 36,
    Spout_Bone = 37,
    Spout_Always = 38,
    Spout_Alpha = 39,
    Spout_Active = 40,
    Spout_Model = 41,
};

enum SpriteWord {
    Sprite_Origin = 8, // after the program's slot list, count, two unused words, origin and texture
    Sprite_Red = 11,
    Sprite_Green = 12,
    Sprite_Blue = 13,
    Sprite_Size = 15, // after an unused word
    Sprite_Count = 16,
    Sprite_SpreadH = 17,
    Sprite_SpreadV = 18,
    Sprite_WanderMin = 22, // after an unused word and two unused floats
    Sprite_WanderRange = 23,
    Sprite_Texture = 24,
    Sprite_AlphaTexture = 25,
    Sprite_Actor = 27, // after an unused word
    Sprite_Bone = 28,
    Sprite_Rotation = 29,
    Sprite_Shrink = 30,
    Sprite_Fade = 31,
    Sprite_Alpha = 32,
    Sprite_Always = 33,
    Sprite_WanderSpread = 34,
    Sprite_Active = 35,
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

veBitmap* LoadTexture(const CfgEntity* f, int colourWord, int alphaWord, const TexturePair& defaults, veWorld* world)
{
    char colour[kTextureNameSize];
    char alpha[kTextureNameSize];
    if (!TextureName(Fx_StringAt(f, colourWord), colour, sizeof colour) ||
        !TextureName(Fx_StringAt(f, alphaWord), alpha, sizeof alpha))
        return nullptr;
    return EM_LoadTexturePair(colour, alpha, defaults.colour, defaults.alpha, world);
}

// The entity's origin, or the world position of a bone of the actor its
// actor reference names. A bone the actor lacks is reported and the
// entity's own position stays.
veVec3 Origin(veWorld* world, const CfgEntity* f, int originWord, int actorWord, int boneWord)
{
    const veVec3 origin = Fx_TripleAt(f, originWord, veVec3{0, 0, 0});
    const void* data = Fx_RefAt(f, actorWord, veField_Class);
    veActor* actor = data && FxState.entityActor ? FxState.entityActor(world, data) : nullptr;
    const char* bone = Fx_StringAt(f, boneWord);
    if (!actor || !bone || bone[0] == '\0')
        return origin;
    int32_t index = -1;
    veVec3 position = origin;
    if (!veActor_GetBoneIndex(bone, &index, actor) || index < 0 || !Fx_BonePosition(data, actor, bone, &position)) {
        char text[kTextureNameSize + 96];
        veStr_Format(text, sizeof text, " [ERROR_SEC] Procesando efectos visuales. El modelo no tiene el hueso '%s'.",
                     bone);
        veError_Add(kSource, __LINE__, text);
        return origin;
    }
    return position;
}

// A colour field's red, green and blue with the entity's alpha.
void Colour(const CfgEntity* f, int word, float alpha, float out[4])
{
    const veVec3 c = Fx_TripleAt(f, word, veVec3{255, 255, 255});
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
    const float amount = Fx_FloatAt(f, Rain_Amount, 0.0f);
    // A count beyond the slots cannot be placed anyway.
    const double wanted = std::trunc(static_cast<double>(amount) / kRainPerSpray);
    const int sprays = wanted <= 0 ? 0 : wanted >= kEmSlots ? kEmSlots : static_cast<int>(wanted);
    const float density = Cfg_Clamp(Fx_FloatAt(f, Rain_Density, 0.0f), 0.0f, 1.0f);
    float dropLife = Fx_FloatAt(f, Rain_DropLife, kDefaultDropLife);
    if (dropLife <= 0.0f)
        dropLife = kDefaultDropLife;
    const float alpha = Cfg_Clamp(Fx_FloatAt(f, Rain_Alpha, 255.0f), 0.0f, 255.0f);

    EmSpray t{};
    t.texture = LoadTexture(f, Rain_Texture, Rain_AlphaTexture, kRainTexture, world);
    t.sizeMin = Fx_FloatAt(f, Rain_SizeMin, 1.0f);
    t.sizeMax = Fx_FloatAt(f, Rain_SizeMax, t.sizeMin);
    t.period = (1.1f - density) * 0.1f;
    t.driftVector = Fx_TripleAt(f, Rain_Fall, veVec3{0, 0, 0});
    t.origin = Origin(world, f, Rain_Origin, Rain_Actor, Rain_Bone);
    veVec3_AddScaled(&t.origin, dropLife, &t.driftVector, &t.target);
    const double spread = std::trunc(static_cast<double>(amount) * 0.5);
    t.originSpread = t.targetSpread = spread <= 0 ? 0 : spread >= 1e9 ? 1000000000 : static_cast<int32_t>(spread);
    t.lifeMin = t.lifeMax = dropLife;
    t.speedMin = t.speedMax = 0.0f;
    Colour(f, Rain_ColourA, alpha, t.colourA);
    Colour(f, Rain_ColourB, alpha, t.colourB);
    t.always = 1;
    t.disabled = Fx_IntAt(f, Rain_Active, 1) == 0;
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
void Range(const CfgEntity* f, int minWord, int maxWord, bool positive, float* lo, float* hi)
{
    *lo = Fx_FloatAt(f, minWord, positive ? kSmallestSpoutRange : 0.0f);
    if (positive && *lo <= 0.0f)
        *lo = kSmallestSpoutRange;
    if (!positive && *lo < 0.0f)
        *lo = 0.0f;
    *hi = Fx_FloatAt(f, maxWord, *lo);
    if (*hi < *lo)
        *hi = *lo;
}

void SpawnSpout(EffectManager* m, const CfgEntity* f)
{
    veWorld* world = m->world;
    EmSpray t{};
    t.texture = LoadTexture(f, Spout_Texture, Spout_AlphaTexture, kSpoutTexture, world);
    t.period = Fx_FloatAt(f, Spout_Period, kDefaultSpoutPeriod);
    if (t.period < 0.0f)
        t.period = kDefaultSpoutPeriod;
    Range(f, Spout_SizeMin, Spout_SizeMax, true, &t.sizeMin, &t.sizeMax);
    Range(f, Spout_SpeedMin, Spout_SpeedMax, false, &t.speedMin, &t.speedMax);
    Range(f, Spout_LifeMin, Spout_LifeMax, true, &t.lifeMin, &t.lifeMax);
    t.originSpread = Fx_IntAt(f, Spout_OriginSpread, 0);
    t.targetSpread = Fx_IntAt(f, Spout_TargetSpread, 0);
    if (t.originSpread < 0)
        t.originSpread = 0;
    if (t.targetSpread < 0)
        t.targetSpread = 0;
    const float alpha = Cfg_Clamp(Fx_FloatAt(f, Spout_Alpha, 255.0f), 0.0f, 255.0f);
    Colour(f, Spout_ColourA, alpha, t.colourA);
    Colour(f, Spout_ColourB, alpha, t.colourB);
    for (int c = 0; c < 3; ++c) {
        t.colourA[c] = Cfg_Clamp(t.colourA[c], 0.0f, 255.0f);
        t.colourB[c] = Cfg_Clamp(t.colourB[c], t.colourA[c], 255.0f);
    }
    t.driftVector = Fx_TripleAt(f, Spout_Drift, veVec3{0, 0, 0});
    t.remainingLife = Fx_FloatAt(f, Spout_EffectLife, 0.0f);
    if (t.remainingLife < 0.0f)
        t.remainingLife = 0.0f;
    t.always = Fx_IntAt(f, Spout_Always, 0) != 0;
    t.disabled = Fx_IntAt(f, Spout_Active, 1) == 0;
    t.origin = Origin(world, f, Spout_Origin, Spout_Actor, Spout_Bone);
    t.model = static_cast<veBspModel*>(Fx_RefAt(f, Spout_Model, veField_Model));
    t.offset = Fx_TripleAt(f, Spout_Origin, veVec3{0, 0, 0});
    const veVec3 direction = SpoutDirection(Fx_FloatAt(f, Spout_AngleX, 0.0f), Fx_FloatAt(f, Spout_AngleY, 0.0f),
                                            Fx_FloatAt(f, Spout_AngleZ, 0.0f));
    veVec3_AddScaled(&t.origin, kSpoutReach, &direction, &t.target);
    AddSpray(m, t);
}

void SpawnSprites(EffectManager* m, const CfgEntity* f)
{
    veWorld* world = m->world;
    EmSprite t{};
    t.textures[0] = LoadTexture(f, Sprite_Texture, Sprite_AlphaTexture, kSpriteTexture, world);
    t.frameCount = 1;
    t.r = std::fmax(Fx_FloatAt(f, Sprite_Red, 255.0f), 0.0f);
    t.g = std::fmax(Fx_FloatAt(f, Sprite_Green, 255.0f), 0.0f);
    t.b = std::fmax(Fx_FloatAt(f, Sprite_Blue, 255.0f), 0.0f);
    t.alpha = Cfg_Clamp(Fx_FloatAt(f, Sprite_Alpha, 255.0f), 0.0f, 255.0f);
    t.size = Fx_FloatAt(f, Sprite_Size, 1.0f);
    t.rotationSpeed = Fx_FloatAt(f, Sprite_Rotation, 0.0f);
    t.shrinkRate = Fx_FloatAt(f, Sprite_Shrink, 0.0f);
    t.fadeRate = Fx_FloatAt(f, Sprite_Fade, 0.0f);
    t.always = Fx_IntAt(f, Sprite_Always, 0) != 0;
    t.disabled = Fx_IntAt(f, Sprite_Active, 1) == 0;
    t.wanderRange = Fx_FloatAt(f, Sprite_WanderSpread, 0.0f);
    const veVec3 origin = Origin(world, f, Sprite_Origin, Sprite_Actor, Sprite_Bone);
    const float spreadH = Fx_FloatAt(f, Sprite_SpreadH, 0.0f) * 0.5f;
    const float spreadV = Fx_FloatAt(f, Sprite_SpreadV, 0.0f) * 0.5f;
    const float wanderMin = Fx_FloatAt(f, Sprite_WanderMin, 0.0f);
    const float wanderRange = Fx_FloatAt(f, Sprite_WanderRange, 0.0f);
    const int count = Fx_IntAt(f, Sprite_Count, 0);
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
