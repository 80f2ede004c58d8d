#include "datakit/ProcData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Bitmap/PixelFormat.h"
#include "datakit/BitmapFiles.h"

namespace datakit {

namespace {

constexpr uint8_t kLayoutRgb = 9;
constexpr double kTau = 6.283185307179586;

using Shader = void (*)(double u, double v, int* r, int* g, int* b);

LevelTexture Drawn(const char* name, int side, Shader shade)
{
    LevelTexture t{name, side, side, kLayoutRgb, 0, 1};
    t.pixels.resize(static_cast<size_t>(side) * static_cast<size_t>(side) * 3);
    uint8_t* cursor = t.pixels.data();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int r = 0, g = 0, b = 0;
            shade((x + 0.5) / side, (y + 0.5) / side, &r, &g, &b);
            vePixelFormat_PutColor(vePixelFormat_24BitRGB, &cursor, r, g, b, 255);
        }
    return t;
}

int Clamp255(double v)
{
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

// Heat rises from the bottom row (v = 1) in tongues that sway with u.
void Fire(double u, double v, int* r, int* g, int* b)
{
    const double tongues = 0.55 + 0.25 * std::sin(u * kTau * 3) + 0.12 * std::sin(u * kTau * 7 + 1.3);
    const double heat = std::pow(std::max(0.0, v - (1.0 - tongues)) / tongues, 1.4);
    *r = Clamp255(60 + 195 * std::min(1.0, heat * 1.6));
    *g = Clamp255(230 * heat * heat);
    *b = Clamp255(120 * std::pow(heat, 5));
}

// Deep blue with crossing light ripples.
void Water(double u, double v, int* r, int* g, int* b)
{
    const double ripple = 0.5 + 0.25 * std::sin((u + 0.3 * v) * kTau * 3) + 0.25 * std::sin((v - 0.2 * u) * kTau * 4);
    const double crest = std::pow(ripple, 6);
    *r = Clamp255(20 + 120 * crest);
    *g = Clamp255(70 + 40 * ripple + 120 * crest);
    *b = Clamp255(150 + 60 * ripple + 45 * crest);
}

// Thin wisps climbing from the bottom, lighter where they gather.
void SmokeWisps(double u, double v, int* r, int* g, int* b)
{
    const double sway = 0.08 * std::sin(v * kTau * 2.0 + 0.7) + 0.04 * std::sin(v * kTau * 5.0);
    const double d = (u - 0.5 - sway) / (0.12 + 0.25 * (1.0 - v));
    const double wisp = std::exp(-d * d) * (0.35 + 0.65 * v);
    const double grey = 28 + 170 * wisp;
    *r = Clamp255(grey);
    *g = Clamp255(grey * 1.02);
    *b = Clamp255(grey * 1.1 + 10);
}

// Interfering waves through violet, magenta, orange and cyan.
void PlasmaWaves(double u, double v, int* r, int* g, int* b)
{
    const double x = u * kTau, y = v * kTau;
    const double w = std::sin(x * 2 + 1.0) + std::sin(y * 3 - 0.5) + std::sin((x + y) * 1.5) +
                     std::sin(std::sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * kTau * 4);
    const double t = (w + 4.0) / 8.0;
    *r = Clamp255(128 + 127 * std::cos(t * kTau));
    *g = Clamp255(128 + 127 * std::cos(t * kTau + 2.1));
    *b = Clamp255(128 + 127 * std::cos(t * kTau + 4.2));
}

// A bronze gear of eight teeth with a dark hub on grey stone, turned by
// angle radians.
void Gear(double u, double v, double angle, int* r, int* g, int* b)
{
    const double x = u - 0.5, y = v - 0.5;
    const double radius = std::sqrt(x * x + y * y);
    const double a = std::atan2(y, x) - angle;
    const double tooth = std::cos(a * 8.0) > 0.2 ? 0.46 : 0.38;
    double rr = 70, gg = 72, bb = 78;  // the stone
    if (radius < tooth) {
        const double shade = 0.75 + 0.25 * std::cos(a - 0.8);
        rr = 190 * shade;
        gg = 130 * shade;
        bb = 60 * shade;
        if (radius < 0.28 && radius > 0.22) {
            rr *= 0.7;
            gg *= 0.7;
            bb *= 0.7;
        }
        if (radius < 0.1) {
            rr = 40;
            gg = 34;
            bb = 30;
        }
    }
    *r = Clamp255(rr);
    *g = Clamp255(gg);
    *b = Clamp255(bb);
}

constexpr int kGearSide = 64;
constexpr double kGearStep = kTau / 8.0 / 6.0;

int AddTexture(LevelDesc& desc, LevelTexture texture)
{
    if (desc.textures.empty())
        desc.textures.push_back(LevelTexture{});
    desc.textures.push_back(std::move(texture));
    return static_cast<int>(desc.textures.size()) - 1;
}

bool Same(const veVec3& a, const veVec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

LevelTexture Proc_FireTexture(int side)
{
    return Drawn(kProcFireTexture, side, Fire);
}

LevelTexture Proc_WaterTexture(int side)
{
    return Drawn(kProcWaterTexture, side, Water);
}

LevelTexture Proc_SmokeTexture(int side)
{
    return Drawn(kProcSmokeTexture, side, SmokeWisps);
}

LevelTexture Proc_PlasmaTexture(int side)
{
    return Drawn(kProcPlasmaTexture, side, PlasmaWaves);
}

LevelTexture Proc_GearTexture(int frame)
{
    LevelTexture t{kProcGearTexture, kGearSide, kGearSide, kLayoutRgb, 0, 1};
    t.pixels.resize(static_cast<size_t>(kGearSide) * kGearSide * 3);
    uint8_t* cursor = t.pixels.data();
    const double angle = (frame < 1 ? 0 : frame - 1) * kGearStep;
    for (int y = 0; y < kGearSide; ++y)
        for (int x = 0; x < kGearSide; ++x) {
            int r = 0, g = 0, b = 0;
            Gear((x + 0.5) / kGearSide, (y + 0.5) / kGearSide, angle, &r, &g, &b);
            vePixelFormat_PutColor(vePixelFormat_24BitRGB, &cursor, r, g, b, 255);
        }
    return t;
}

std::vector<DatakitEntry> Proc_GearFrameFiles()
{
    std::vector<DatakitEntry> out;
    for (int n = 0; n <= kProcGearFrames; ++n) {
        const LevelTexture t = Proc_GearTexture(n);
        BmpFile f;
        f.image = RawImage{kGearSide, kGearSide, 3, Bytes(static_cast<size_t>(kGearSide) * kGearSide * 3)};
        // The level texture's texels are r, g, b; a BMP keeps b, g, r.
        for (size_t i = 0; i < t.pixels.size(); i += 3) {
            f.image.pixels[i + 0] = t.pixels[i + 2];
            f.image.pixels[i + 1] = t.pixels[i + 1];
            f.image.pixels[i + 2] = t.pixels[i + 0];
        }
        out.push_back(Datakit_File("bmp\\texturas\\engranaje" + std::to_string(n) + ".bmp", WriteBmp(f)));
    }
    return out;
}

namespace {

// A panel of a texture, thickness on the wall it hangs on, whose texture
// axes are whole tiles of it (texels scale texels a world unit), so that
// the picture starts at its corner.
void AddPanel(LevelDesc& desc, veVec3 min, veVec3 max, int texture, float scale)
{
    LevelBrush b;
    b.min = min;
    b.max = max;
    b.texture = texture;
    b.texScale = scale;
    b.light = 220;
    desc.brushes.push_back(b);
}

} // namespace

void Proc_AddOrvakTextures(LevelDesc& desc)
{
    const int fire = AddTexture(desc, Proc_FireTexture(64));
    const int water = AddTexture(desc, Proc_WaterTexture(64));
    const int smoke = AddTexture(desc, Proc_SmokeTexture(128));
    const int plasma = AddTexture(desc, Proc_PlasmaTexture(256));
    const int gear = AddTexture(desc, Proc_GearTexture(1));
    // Scene axes (z up; the game's heights are 2.5 times these). The strip
    // on the dividing wall, between the far wall and the window: on a wall
    // facing along x the texture's columns run up the wall, so the smoke,
    // which moves along its columns, climbs it.
    AddPanel(desc, veVec3{252, 4, 64}, veVec3{256, 40, 128}, smoke, 0.8f);
    // On the far wall, facing the start above its eye height: the plasma
    // (96 x 96 game units) and to its right the gear (48 x 48).
    AddPanel(desc, veVec3{96, 0, 76.8f}, veVec3{192, 4, 115.2f}, plasma, 256.0f / 96.0f);
    AddPanel(desc, veVec3{192, 0, 96}, veVec3{240, 4, 115.2f}, gear, 64.0f / 48.0f);
    for (LevelBrush& b : desc.brushes) {
        if (b.model != 0)
            continue;
        if (Same(b.min, veVec3{256, 24, 0}) && Same(b.max, veVec3{288, 72, 40}))
            b.texture = fire;
        else if (Same(b.min, veVec3{288, 0, -16}) && Same(b.max, veVec3{544, 256, 0}))
            b.texture = water;
    }
}

std::string Proc_OrvakPrc()
{
    return "Texturas animadas del nivel orvak: el hogar bajo la ventana arde y el suelo\r\n"
           "de la segunda sala es agua.\r\n"
           "procedurals\r\n"
           "{\r\n"
           "wbm: FUEGO Fire(F, pow, 400,280,200,530, 0.3,0.6,1.0,0.8)\r\n"
           "wbm: AGUA Water\r\n"
           "El humo sube desde el hogar, el panel del fondo es plasma y el engranaje gira.\r\n"
           "wbm: HUMO Smoke(Smoke_PalBlue, 300, 4, 28, 25, 2.5, 3, 1)\r\n"
           "wbm: PLASMA Plasma\r\n"
           "wbm: ENGRANAJE Animar(engranaje, 6, 0.08, 0, true)\r\n"
           "}\r\n";
}

LevelDesc Proc_TextureLevel()
{
    LevelDesc d = Level_DemoDesc();
    d.textures.push_back(Proc_FireTexture(64));
    d.textures.push_back(Proc_WaterTexture(32));
    d.textures.push_back(Proc_PlasmaTexture(256));
    return d;
}

} // namespace datakit
