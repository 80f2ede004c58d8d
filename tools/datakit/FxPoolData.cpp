/*
 * Paints the effect textures from formulas and writes coronas and model controllers into a level
 * description. For the pictures, FxData_PoolTextures runs one adder per effect; each turns its
 * frame number into a stage and hands AddPainted a function that gives colour and coverage for a
 * point. AddPainted samples it over the pixels and appends the finished BMP files to the shared
 * list. For levels, the FxData_Add functions declare the entity class if the level lacks it, then
 * append an entity made of key and value strings.
 */
#include "datakit/FxPoolData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "datakit/BitmapFiles.h"
#include "datakit/GameData.h"

namespace datakit {

namespace {
constexpr int kPoolSide = 32;
constexpr int kCoronaSide = 64;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// A picture and its alpha twin, one function per pixel giving the colour
// and the coverage 0..1 at u, v in -1..1.
template <typename Paint>
void AddPainted(std::vector<DatakitEntry>& out, const std::string& file, const std::string& alphaFile, int side,
                Paint paint)
{
    // The indexing below relies on three bytes per pixel in the colour image and one in the alpha
    // image.
    BmpPair pair = Bmp_NewPair(side, side);
    BmpFile& colour = pair.colour;
    BmpFile& alpha = pair.alpha;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Samples at pixel centres: with side 32, x = 0 gives -0.96875 and x = 31 gives
            // 0.96875. The even sides used here never hit 0 exactly, so the angle taken by the
            // painters is defined at each pixel.
            const double u = (x + 0.5) / side * 2.0 - 1.0;
            const double v = (y + 0.5) / side * 2.0 - 1.0;
            double cover = 0.0;
            const Rgb c = paint(u, v, &cover);
            const size_t i = static_cast<size_t>(y * side + x);
            // Bytes go in blue, green, red order. Clamping comes before the cast because a painter
            // may return values outside 0..1, and converting an out-of-range double to uint8_t is
            // undefined. The cast truncates, so 0.5 becomes 127.
            colour.image.pixels[i * 3 + 0] = static_cast<uint8_t>(255.0 * Clamp01(c.b));
            colour.image.pixels[i * 3 + 1] = static_cast<uint8_t>(255.0 * Clamp01(c.g));
            colour.image.pixels[i * 3 + 2] = static_cast<uint8_t>(255.0 * Clamp01(c.r));
            alpha.image.pixels[i] = static_cast<uint8_t>(255.0 * Clamp01(cover));
        }
    out.push_back(Datakit_File(file, WriteBmp(colour)));
    // An empty alpha name means the picture has no twin; its alpha image is filled but not
    // written.
    if (!alphaFile.empty())
        out.push_back(Datakit_File(alphaFile, WriteBmp(alpha)));
}

// A fixed ragged edge: a sum of a few sines of the angle.
double Ragged(double u, double v, double seed)
{
    const double a = std::atan2(v, u);
    return 0.08 * std::sin(5 * a + seed) + 0.05 * std::sin(9 * a + 2 * seed) + 0.04 * std::sin(13 * a + 3 * seed);
}

// The format must take exactly one int. Text beyond 95 characters would be cut off.
std::string Numbered(const char* format, int n)
{
    char text[96];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// A fireball at stage t (0 flash .. 1 spent): it swells, its white-hot
// heart cools through yellow and orange to smoke red, and it thins out.
void AddFireball(std::vector<DatakitEntry>& out, const std::string& file, const std::string& alphaFile, double t,
                 Rgb hot, Rgb cool, double seed)
{
    AddPainted(out, file, alphaFile, kPoolSide, [&](double u, double v, double* cover) {
        // The radius grows from 0.35 at t = 0 to 0.95 at t = 1. Adding t to the ragged edge's seed
        // makes the outline change from frame to frame instead of merely scaling.
        const double radius = 0.35 + 0.6 * t;
        const double r = std::sqrt(u * u + v * v) / radius + Ragged(u, v, seed + t * 4);
        const double body = Clamp01(1.0 - r);
        // At t = 0 the middle reaches 1.75 and clamps to the full hot colour. At t = 1 the first
        // term vanishes and heat is 0.15 everywhere, so a spent ball is the cool colour with a
        // slight lean to the hot one.
        const double heat = Clamp01(body * 1.6 * (1.0 - t) + 0.15);
        *cover = Clamp01(body * 2.2) * (1.0 - 0.7 * t);
        return Rgb{cool.r + (hot.r - cool.r) * heat, cool.g + (hot.g - cool.g) * heat,
                   cool.b + (hot.b - cool.b) * heat};
    });
}

void AddExplosions(std::vector<DatakitEntry>& out)
{
    const Rgb hotFire{1.0, 0.95, 0.7}, coolFire{0.7, 0.15, 0.02};
    for (int n = 1; n <= 6; ++n) {
        // Dividing by one less than the frame count makes the first frame exactly 0 and the last
        // exactly 1: here n = 6 gives 5 / 5. A change to the loop's end needs the same change in
        // the divisor.
        const double t = (n - 1) / 5.0;
        AddFireball(out, Numbered("bmp\\explode\\1EXP%02d.bmp", n), Numbered("bmp\\explode\\A_1EXP%02d.bmp", n), t,
                    hotFire, coolFire, 1.0);
        // The rocket's blast on a wall burns whiter.
        AddFireball(out, Numbered("bmp\\explode\\2EXP%02d.bmp", n), Numbered("bmp\\explode\\A_2EXP%02d.bmp", n), t,
                    Rgb{1.0, 1.0, 0.9}, Rgb{0.8, 0.35, 0.1}, 2.0);
    }
    for (int n = 1; n <= 10; ++n) {
        const double t = (n - 1) / 9.0;
        AddFireball(out, Numbered("bmp\\explode\\explosion_n06_f%02d.bmp", n),
                    Numbered("bmp\\explode\\a_explosion_n06_f%02d.bmp", n), t, Rgb{1.0, 0.8, 0.5}, Rgb{0.5, 0.05, 0.0},
                    3.0);
        AddFireball(out, Numbered("bmp\\explode\\explosion_n07_f%02d.bmp", n),
                    Numbered("bmp\\explode\\a_explosion_n07_f%02d.bmp", n), t, Rgb{0.8, 1.0, 1.0}, Rgb{0.1, 0.3, 0.7},
                    4.0);
    }
}

// Grey puffs that grow and thin out over the ten frames.
void AddSmoke(std::vector<DatakitEntry>& out)
{
    for (int n = 1; n <= 10; ++n) {
        // The stage still counts the skipped frame, so n = 4 is at 0.33 and n = 6 at 0.56, and the
        // neighbours keep their places in the sequence.
        if (n == 5)
            continue;
        const double t = (n - 1) / 9.0;
        AddPainted(out, Numbered("bmp\\fx\\Smoke_%02d.bmp", n), Numbered("bmp\\fx\\A_Smk%02d.bmp", n), kPoolSide,
                   [&](double u, double v, double* cover) {
                       // The radius goes from 0.45 to 0.95 while the coverage factor drops from
                       // 0.85 to 0.25. The frame number seeds the edge, giving each puff its own
                       // outline.
                       const double radius = 0.45 + 0.5 * t;
                       const double r = std::sqrt(u * u + v * v) / radius + Ragged(u, v, n * 0.7);
                       const double puff = Clamp01(1.0 - r);
                       *cover = Clamp01(puff * 1.5) * (0.85 - 0.6 * t);
                       const double shade = 0.55 + 0.3 * puff;
                       return Rgb{shade, shade, shade + 0.03};
                   });
    }
}

// Dark red drops thrown out from a splash, wider each frame.
void AddBlood(std::vector<DatakitEntry>& out)
{
    for (int n = 1; n <= 8; ++n) {
        const double t = (n - 1) / 7.0;
        AddPainted(out, Numbered("bmp\\fx\\Sang%02d.bmp", n), Numbered("bmp\\fx\\A_Sang%02d.bmp", n), kPoolSide,
                   [&](double u, double v, double* cover) {
                       // The central splash, whose radius grows from 0.3 to 0.45; the seven drops
                       // below are merged into it.
                       double c = Clamp01(1.0 - std::sqrt(u * u + v * v) / (0.3 + 0.15 * t));
                       for (int d = 0; d < 7; ++d) {
                           // Each drop turns 2 pi / 7 + 0.4, about 74 degrees, from the one
                           // before, so the ring is uneven. The sine varies the reach between 0.4
                           // and 1 times its base, which grows from 0.3 to 0.9. Both depend on the
                           // drop's number alone, so a drop keeps its direction through the
                           // frames.
                           const double a = d * 2.0 * kPi / 7 + 0.4 * d;
                           const double reach = (0.3 + 0.6 * t) * (0.7 + 0.3 * std::sin(d * 1.7));
                           const double du = u - std::cos(a) * reach, dv = v - std::sin(a) * reach;
                           // Taking the maximum merges overlapping drops without making them
                           // brighter than a single one.
                           c = std::max(c, Clamp01(1.0 - std::sqrt(du * du + dv * dv) / 0.14));
                       }
                       *cover = Clamp01(c * 3.0) * (1.0 - 0.5 * t);
                       return Rgb{0.45 + 0.3 * c, 0.02, 0.02};
                   });
    }
}

// Sparks on black, their own alpha: a hot centre and specks flying out.
void AddParticles(std::vector<DatakitEntry>& out)
{
    for (int n = 1; n <= 8; ++n) {
        const double t = (n - 1) / 7.0;
        AddPainted(out, Numbered("bmp\\fx\\parti%d.bmp", n), "", kPoolSide, [&](double u, double v, double*) {
            // The centre shrinks from radius 0.35 to 0.14. The factor 1 - 0.6 * t stays above
            // zero, which keeps the division valid.
            double c = Clamp01(1.0 - std::sqrt(u * u + v * v) / (0.35 * (1.0 - 0.6 * t)));
            for (int s = 0; s < 9; ++s) {
                const double a = s * 2.0 * kPi / 9 + 0.9 * s;
                // In the first frame all nine specks sit at distance 0.2; by the last they are
                // spread between 0.34 and 0.9 and have dimmed to half.
                const double reach = 0.2 + 0.7 * t * (0.6 + 0.4 * std::cos(s * 2.3));
                const double du = u - std::cos(a) * reach, dv = v - std::sin(a) * reach;
                c = std::max(c, Clamp01(1.0 - std::sqrt(du * du + dv * dv) / 0.1) * (1.0 - 0.5 * t));
            }
            return Rgb{c, c * 0.9, c * 0.55};
        });
    }
}

// Ten white glows (the entity's colour tints them): a soft halo around a
// bright heart, with 0 to 9 pairs of rays.
void AddCoronas(std::vector<DatakitEntry>& out)
{
    for (int n = 1; n <= 10; ++n) {
        const int rays = n - 1;
        AddPainted(out, Numbered("bmp\\fx\\corona%02d.bmp", n), Numbered("bmp\\fx\\a_corona%02d.bmp", n), kCoronaSide,
                   [&](double u, double v, double* cover) {
                       const double r = std::sqrt(u * u + v * v);
                       const double heart = std::exp(-r * r * 40.0);
                       const double halo = std::exp(-r * r * 5.0) * 0.55;
                       double ray = 0.0;
                       // With no rays the cosine would be 1 at every angle and add a filled disc,
                       // so the plain glow skips this.
                       if (rays > 0) {
                           const double a = std::atan2(v, u);
                           // The cosine's absolute value peaks twice per ray pair around the
                           // circle: rays = 2 gives four beams. The power of 40 narrows the peaks,
                           // and the (1 - r) factor fades them out at the rim.
                           ray = std::pow(std::fabs(std::cos(a * rays)), 40.0) * Clamp01(1.0 - r) * 0.8;
                       }
                       // Full up to r = 0.75 and zero from r = 1, so the halo, which never quite
                       // reaches zero by itself, leaves no visible square border.
                       const double edge = Clamp01((1.0 - r) * 4.0);
                       *cover = Clamp01(heart + halo + ray) * edge;
                       const double w = Clamp01(0.75 + heart);
                       return Rgb{w, w, w};
                   });
    }
}

std::string Triple(veVec3 v)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

} // namespace

std::vector<DatakitEntry> FxData_PoolTextures()
{
    std::vector<DatakitEntry> out = {Datakit_Folder("bmp"), Datakit_Folder("bmp\\fx"), Datakit_Folder("bmp\\explode")};
    AddExplosions(out);
    AddSmoke(out);
    AddBlood(out);
    AddParticles(out);
    AddCoronas(out);
    return out;
}

// The typedef's field order is what the readers go by, so a field must not be moved or inserted.
// The entity's pairs carry their keys and need not follow it: the model comes near the end here
// but before the colour in the typedef.
void FxData_AddCorona(LevelDesc& desc, const GameCorona& c)
{
    // The readers take the fields by place; the first three are the
    // program's own and stay blank.
    if (!GameData_Declared(desc, "Corona"))
        Level_AddTypedef(desc, "Corona",
                         {{"clock", "float"}, {"last_seen", "float"}, {"last_size", "float"}, {"origin", "point"},
                          {"fade", "int"}, {"fade_time", "float"}, {"near_size", "int"}, {"far_size", "int"},
                          {"max_distance", "int"}, {"far_distance", "int"}, {"near_distance", "int"},
                          {"turn_with_model", "int"}, {"model", "model"}, {"color", "color"},
                          {"active", "int"}, {"number", "int"}, {"alpha", "float"}, {"texture", "int"}});
    auto n = [](int v) { return std::to_string(v); };
    LevelEntity e{{"classname", "Corona"},
                  {"origin", Triple(c.position)},
                  {"fade", n(c.fade)},
                  {"fade_time", GameData_Number(c.fadeTime)},
                  {"near_size", n(c.nearSize)},
                  {"far_size", n(c.farSize)},
                  {"max_distance", n(c.maxDistance)},
                  {"far_distance", n(c.farDistance)},
                  {"near_distance", n(c.nearDistance)},
                  {"turn_with_model", n(c.turnsWithModel)},
                  {"color", Triple(c.colour)},
                  {"active", n(c.active)},
                  {"number", n(c.number)},
                  {"alpha", GameData_Number(c.alpha)},
                  {"texture", n(c.texture)}};
    // The model and name keys are left out when empty, so the entity carries no blank values for
    // them.
    if (!c.model.empty())
        e.push_back({"model", c.model});
    if (!c.name.empty())
        e.push_back({"%Name%", c.name});
    desc.entities.push_back(e);
}

// Works as FxData_AddCorona does: the class is declared on first use, while each call appends
// another entity, even for the same name.
void FxData_AddModelController(LevelDesc& desc, const GameModelController& m)
{
    if (!GameData_Declared(desc, "ModelController"))
        Level_AddTypedef(desc, "ModelController",
                         {{"clock", "float"}, {"model", "model"}, {"active", "int"}, {"key", "int"}});
    LevelEntity e{{"classname", "ModelController"}, {"active", std::to_string(m.active)}, {"key", std::to_string(m.key)}};
    if (!m.model.empty())
        e.push_back({"model", m.model});
    if (!m.name.empty())
        e.push_back({"%Name%", m.name});
    desc.entities.push_back(e);
}

// Adds nothing when no DynamicLight has an origin. A light without one is passed over for the
// next, but an origin that isn't three numbers ends the search.
void FxData_AddLightCorona(LevelDesc& desc)
{
    for (const LevelEntity& e : desc.entities) {
        bool light = false;
        const std::string* origin = nullptr;
        // The pairs may come in either order, so both are gathered before the entity is judged.
        for (const auto& kv : e) {
            light |= kv.first == "classname" && kv.second == "DynamicLight";
            if (kv.first == "origin")
                origin = &kv.second;
        }
        if (!light || !origin)
            continue;
        veVec3 at{0, 0, 0};
        if (std::sscanf(origin->c_str(), "%f %f %f", &at.x, &at.y, &at.z) != 3)
            return;
        GameCorona c;
        c.position = at;
        c.fadeTime = 0.25f;
        // Sizes scale the 64-texel glow: 3 makes it about 58 units across.
        c.nearSize = 3;
        c.farSize = 2;
        c.nearDistance = 60;
        c.farDistance = 500;
        c.maxDistance = 1400;
        c.colour = veVec3{170, 195, 255};
        c.alpha = 230.0f;
        c.texture = 5;
        c.name = "corona_luz";
        // This appends to the very list being looped over, which can invalidate the iterators, the
        // entity and the origin pointer. The position was copied out beforehand, and the return
        // must follow at once.
        FxData_AddCorona(desc, c);
        return;
    }
}

} // namespace datakit
