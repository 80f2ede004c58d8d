/*
 * Writes rain, spark spouts and drifting sprites into a level description and paints the textures
 * for them. Each FxData_Add function first makes sure the weather classes are declared, then turns
 * its settings struct into an entity of key and value strings and appends it.
 * FxData_AddOrvakWeather fills three such structs for one particular level and sends them down
 * that path. Separately, FxData_WeatherTextures paints three pictures through AddPainted, which
 * samples a colour and coverage function and appends each picture with its alpha file.
 */
#include "datakit/FxWeatherData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "datakit/BitmapFiles.h"
#include "datakit/GameData.h"

namespace datakit {

namespace {

using Field = std::pair<std::string, std::string>;

std::string N(double v)
{
    return GameData_Number(v);
}

std::string I(int v)
{
    return std::to_string(v);
}

std::string Triple(veVec3 v)
{
    return N(v.x) + " " + N(v.y) + " " + N(v.z);
}

double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

struct Colour {
    double r, g, b;
};

// A picture of width x height and its grey alpha twin, from one function
// giving the colour and the coverage 0..1 at u, v in -1..1.
template <typename Paint>
void AddPainted(std::vector<DatakitEntry>& out, const std::string& file, const std::string& alphaFile, int width,
                int height, Paint paint)
{
    BmpPair pair = Bmp_NewPair(width, height);
    BmpFile& colour = pair.colour;
    BmpFile& alpha = pair.alpha;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Both axes run over -1..1 whatever the picture's shape, so a tall picture stretches
            // what is painted: at 8 x 32 one pixel is 0.25 wide in u but 0.0625 high in v. Row 0
            // has v near -1.
            const double u = (x + 0.5) / width * 2.0 - 1.0;
            const double v = (y + 0.5) / height * 2.0 - 1.0;
            double cover = 0.0;
            const Colour c = paint(u, v, &cover);
            // One running index serves both images: times three for the colour picture's bytes, as
            // it stands for the alpha's single byte.
            const size_t i = static_cast<size_t>(y * width + x);
            // Bytes go in blue, green, red order. The clamp has to precede the cast, since
            // painters may exceed 1, as the spark's coverage does, and converting an out-of-range
            // double to uint8_t is undefined.
            colour.image.pixels[i * 3 + 0] = static_cast<uint8_t>(255.0 * Clamp01(c.b));
            colour.image.pixels[i * 3 + 1] = static_cast<uint8_t>(255.0 * Clamp01(c.g));
            colour.image.pixels[i * 3 + 2] = static_cast<uint8_t>(255.0 * Clamp01(c.r));
            alpha.image.pixels[i] = static_cast<uint8_t>(255.0 * Clamp01(cover));
        }
    out.push_back(Datakit_File(file, WriteBmp(colour)));
    out.push_back(Datakit_File(alphaFile, WriteBmp(alpha)));
}

} // namespace

// Each class is tested by itself, so repeated calls add nothing and a level that already has one
// gets just the others. The first declaration fixes the type of the actor field: a caller that
// wants its own actorType must call this before the first FxData_AddRain, FxData_AddSpout or
// FxData_AddSprites, which declare with the default and leave an existing class alone.
void FxData_DeclareWeatherClasses(LevelDesc& desc, const std::string& actorType)
{
    // The readers take the fields by place; the first ones are the
    // program's own and stay blank.
    if (!GameData_Declared(desc, "Fx_Lluvia"))
        Level_AddTypedef(desc, "Fx_Lluvia",
                         {{"slots", "ptr"}, {"slot_count", "int"}, {"origin", "point"}, {"actor", actorType},
                          {"fall", "point"}, {"amount", "float"}, {"density", "float"}, {"drop_life", "float"},
                          {"color_a", "color"}, {"color_b", "color"}, {"texture", "string"},
                          {"alpha_texture", "string"}, {"unused", "int"}, {"bone", "string"}, {"alpha", "float"},
                          {"size_min", "float"}, {"size_max", "float"}, {"active", "int"}});
    if (!GameData_Declared(desc, "Fx_Surtidor"))
        Level_AddTypedef(desc, "Fx_Surtidor",
                         {{"slot", "int"}, {"unused1", "int"}, {"unused2", "int"}, {"unused3", "int"},
                          {"origin", "point"}, {"angle_x", "float"}, {"angle_y", "float"}, {"angle_z", "float"},
                          {"period", "float"}, {"size_min", "float"}, {"size_max", "float"}, {"speed_min", "float"},
                          {"speed_max", "float"}, {"life_min", "float"}, {"life_max", "float"},
                          {"origin_spread", "int"}, {"target_spread", "int"}, {"color_a", "color"},
                          {"color_b", "color"}, {"drift", "point"}, {"texture", "string"},
                          {"alpha_texture", "string"}, {"unused4", "int"}, {"limit_a", "float"},
                          {"limit_b", "float"}, {"effect_life", "float"}, {"actor", actorType}, {"bone", "string"},
                          {"always", "int"}, {"alpha", "float"}, {"active", "int"}, {"model", "model"}});
    if (!GameData_Declared(desc, "Fx_Sprite"))
        Level_AddTypedef(desc, "Fx_Sprite",
                         {{"slots", "ptr"}, {"sprite_count", "int"}, {"unused1", "int"}, {"unused2", "int"},
                          {"working_origin", "point"}, {"texture_ptr", "ptr"}, {"origin", "point"},
                          {"red", "float"}, {"green", "float"}, {"blue", "float"}, {"unused3", "int"},
                          {"size", "float"}, {"count", "int"}, {"spread_h", "float"}, {"spread_v", "float"},
                          {"unused4", "int"}, {"unused5", "float"}, {"unused6", "float"}, {"wander_min", "float"},
                          {"wander_range", "float"}, {"texture", "string"}, {"alpha_texture", "string"},
                          {"unused7", "int"}, {"actor", actorType}, {"bone", "string"}, {"rotation", "float"},
                          {"shrink", "float"}, {"fade", "float"}, {"alpha", "float"}, {"always", "int"},
                          {"wander_spread", "float"}, {"active", "int"}});
}

namespace {

// Leaves the key out altogether when the value is empty, so the entity holds no blank texture,
// actor, bone or model.
void AddOptional(LevelEntity& e, const char* key, const std::string& value)
{
    if (!value.empty())
        e.push_back({key, value});
}

} // namespace

// The origin, fall and both colours are written as three numbers in one string, the rest as single
// values. The typedef's leading slots and slot_count get no pair here, being the program's own.
// Each call appends one more entity; nothing looks for an earlier one.
void FxData_AddRain(LevelDesc& desc, const GameRain& r)
{
    FxData_DeclareWeatherClasses(desc);
    LevelEntity e{{"classname", "Fx_Lluvia"},
                  {"origin", Triple(r.origin)},
                  {"fall", Triple(r.fall)},
                  {"amount", N(r.amount)},
                  {"density", N(r.density)},
                  {"drop_life", N(r.dropLife)},
                  {"color_a", Triple(r.colourA)},
                  {"color_b", Triple(r.colourB)},
                  {"alpha", N(r.alpha)},
                  {"size_min", N(r.sizeMin)},
                  {"size_max", N(r.sizeMax)},
                  {"active", I(r.active)}};
    AddOptional(e, "texture", r.texture);
    AddOptional(e, "alpha_texture", r.alphaTexture);
    AddOptional(e, "actor", r.actor);
    AddOptional(e, "bone", r.bone);
    desc.entities.push_back(e);
}

// The angles are split over three keys because the class declares them as separate floats, unlike
// the origin and drift, which are points. The minimum and maximum pairs are written as given, with
// no check that they are in order.
void FxData_AddSpout(LevelDesc& desc, const GameSpout& s)
{
    FxData_DeclareWeatherClasses(desc);
    LevelEntity e{{"classname", "Fx_Surtidor"},
                  {"origin", Triple(s.origin)},
                  {"angle_x", N(s.angles.x)},
                  {"angle_y", N(s.angles.y)},
                  {"angle_z", N(s.angles.z)},
                  {"period", N(s.period)},
                  {"size_min", N(s.sizeMin)},
                  {"size_max", N(s.sizeMax)},
                  {"speed_min", N(s.speedMin)},
                  {"speed_max", N(s.speedMax)},
                  {"life_min", N(s.lifeMin)},
                  {"life_max", N(s.lifeMax)},
                  {"origin_spread", I(s.originSpread)},
                  {"target_spread", I(s.targetSpread)},
                  {"color_a", Triple(s.colourA)},
                  {"color_b", Triple(s.colourB)},
                  {"drift", Triple(s.drift)},
                  {"effect_life", N(s.effectLife)},
                  {"always", I(s.always)},
                  {"alpha", N(s.alpha)},
                  {"active", I(s.active)}};
    AddOptional(e, "texture", s.texture);
    AddOptional(e, "alpha_texture", s.alphaTexture);
    AddOptional(e, "actor", s.actor);
    AddOptional(e, "bone", s.bone);
    AddOptional(e, "model", s.model);
    desc.entities.push_back(e);
}

// The colour is split into red, green and blue floats here, where the rain and the spout write
// theirs as one triple. The position goes under "origin"; "working_origin" is a different field of
// the class and gets no value.
void FxData_AddSprites(LevelDesc& desc, const GameSprites& s)
{
    FxData_DeclareWeatherClasses(desc);
    LevelEntity e{{"classname", "Fx_Sprite"},
                  {"origin", Triple(s.origin)},
                  {"red", N(s.colour.x)},
                  {"green", N(s.colour.y)},
                  {"blue", N(s.colour.z)},
                  {"size", N(s.size)},
                  {"count", I(s.count)},
                  {"spread_h", N(s.spreadH)},
                  {"spread_v", N(s.spreadV)},
                  {"wander_min", N(s.wanderMin)},
                  {"wander_range", N(s.wanderRange)},
                  {"rotation", N(s.rotation)},
                  {"shrink", N(s.shrink)},
                  {"fade", N(s.fade)},
                  {"alpha", N(s.alpha)},
                  {"always", I(s.always)},
                  {"wander_spread", N(s.wanderSpread)},
                  {"active", I(s.active)}};
    AddOptional(e, "texture", s.texture);
    AddOptional(e, "alpha_texture", s.alphaTexture);
    AddOptional(e, "actor", s.actor);
    AddOptional(e, "bone", s.bone);
    desc.entities.push_back(e);
}

// Returns files alone, each colour picture followed by its alpha; the entries for the folders
// "bmp" and "bmp\fx" are in the list of FxData_PoolTextures.
std::vector<DatakitEntry> FxData_WeatherTextures()
{
    std::vector<DatakitEntry> out;
    // A falling drop: a thin bright streak, fading towards its tail (top).
    AddPainted(out, "bmp\\fx\\rain.bmp", "bmp\\fx\\a_rain.bmp", 8, 32, [](double u, double v, double* cover) {
        // Falls off sideways from the middle: about 0.91 in the two centre columns and 0.01 in the
        // outer ones, so the streak has soft sides within its eight pixels.
        const double core = std::exp(-u * u * 6.0);
        // Runs from nearly 0 in row 0 to nearly 1 in the last row. It is squared in the coverage,
        // so the tail keeps a quarter of the streak's strength and most of the gain comes in the
        // lower half.
        const double tail = Clamp01((v + 1.0) * 0.5);
        *cover = core * (0.25 + 0.75 * tail * tail);
        return Colour{0.75 + 0.25 * core, 0.82 + 0.18 * core, 1.0};
    });
    // A fire spark: a white-yellow heart in an orange glow; the glow of a
    // soft smoky rim is its alpha.
    AddPainted(out, "bmp\\fx\\lvsfuego.bmp", "bmp\\fx\\a_lvsmoke.bmp", 32, 32, [](double u, double v, double* cover) {
        const double r = std::sqrt(u * u + v * v);
        // Heat reaches zero at r = 0.71, before the coverage does at r = 1, which leaves a ring of
        // plain orange around the heart. Blue follows the square of the heat, so it drops faster
        // than green and the colour passes through yellow on the way out.
        const double heat = Clamp01(1.0 - r * 1.4);
        *cover = Clamp01(1.0 - r) * Clamp01(1.0 - r) * 1.3;
        return Colour{1.0, 0.35 + 0.6 * heat, 0.05 + 0.7 * heat * heat};
    });
    // A bubble: clear inside, a bright pale cyan rim and a highlight at the
    // top left.
    AddPainted(out, "bmp\\fx\\g_bubble.Bmp", "bmp\\fx\\A_bubl.Bmp", 32, 32, [](double u, double v, double* cover) {
        const double r = std::sqrt(u * u + v * v);
        // A bell curve around r = 0.82; a step of 0.11 to either side brings it down to 0.37,
        // giving a thin ring.
        const double rim = std::exp(-std::pow((r - 0.82) * 9.0, 2.0));
        // The shift puts the highlight's centre at u = -0.35, v = -0.4, about 0.53 from the middle
        // and so well inside the rim.
        const double hu = u + 0.35, hv = v + 0.4;
        const double highlight = std::exp(-(hu * hu + hv * hv) * 40.0);
        *cover = r > 1.0 ? 0.0 : Clamp01(0.12 + rim * 0.85 + highlight);
        return Colour{0.7 + 0.3 * highlight, 0.9 + 0.1 * highlight, 1.0};
    });
    return out;
}

// The positions and distances are fixed numbers for one level's rooms and must be changed along
// with its geometry. Fields not set here keep their structs' defaults. The first call below
// declares all three classes and the later ones find them in place. Running this twice on one
// level would double the effects.
void FxData_AddOrvakWeather(LevelDesc& desc)
{
    // Rain from the ceiling of the first room to its floor, in front of the
    // start's view: two sprays over a disc of 74 units.
    GameRain rain;
    rain.origin = veVec3{160, 305, 96};
    // Y is the vertical axis. At 460 units a second for the drop life of 0.64 seconds a drop falls
    // about 294 units, from 305 down to roughly 11, so the speed, the life and the origin's height
    // have to be changed together.
    rain.fall = veVec3{0, -460, 0};
    rain.amount = 149;
    rain.density = 1.0f;
    rain.dropLife = 0.64f;
    rain.sizeMin = 0.6f;
    rain.sizeMax = 0.9f;
    rain.alpha = 170;
    FxData_AddRain(desc, rain);
    // A jet of sparks out of the floor before the hearth, falling back.
    GameSpout sparks;
    // Starts 4 units up, just above the floor; the drift's negative y further down is what pulls
    // the sparks back.
    sparks.origin = veVec3{232, 4, 48};
    sparks.angles = veVec3{-90, 90, 0};
    sparks.period = 0.03f;
    sparks.sizeMin = 0.15f;
    sparks.sizeMax = 0.3f;
    sparks.speedMin = 180;
    sparks.speedMax = 260;
    sparks.lifeMin = 0.8f;
    sparks.lifeMax = 1.2f;
    sparks.originSpread = 4;
    sparks.targetSpread = 14;
    sparks.colourA = veVec3{255, 150, 50};
    sparks.colourB = veVec3{255, 230, 140};
    sparks.drift = veVec3{0, -320, 0};
    FxData_AddSpout(desc, sparks);
    // Bubbles drifting over the second room's pool.
    GameSprites bubbles;
    // The origin is the middle of the swarm's area and the two spreads set its extent, wider
    // across than in height.
    bubbles.origin = veVec3{416, 70, 128};
    bubbles.colour = veVec3{200, 235, 255};
    bubbles.size = 0.3f;
    bubbles.count = 24;
    bubbles.spreadH = 180;
    bubbles.spreadV = 90;
    bubbles.wanderMin = 0.2f;
    bubbles.wanderRange = 0.4f;
    bubbles.alpha = 210;
    bubbles.wanderSpread = 18;
    FxData_AddSprites(desc, bubbles);
}

} // namespace datakit
