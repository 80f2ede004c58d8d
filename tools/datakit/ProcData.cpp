#include "datakit/ProcData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Bitmap/PixelFormat.h"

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

void Proc_AddOrvakTextures(LevelDesc& desc)
{
    const int fire = AddTexture(desc, Proc_FireTexture(64));
    const int water = AddTexture(desc, Proc_WaterTexture(64));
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
           "}\r\n";
}

LevelDesc Proc_TextureLevel()
{
    LevelDesc d = Level_DemoDesc();
    d.textures.push_back(Proc_FireTexture(64));
    d.textures.push_back(Proc_WaterTexture(32));
    return d;
}

} // namespace datakit
