#include "datakit/GameData.h"
#include "datakit/RulesData.h"
#include "datakit/PlayWorlds.h"
#include "datakit/ProcData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "Base/Math.h"
#include "datakit/BitmapFiles.h"
#include "datakit/BotData.h"
#include "datakit/ConfigData.h"
#include "datakit/FxPoolData.h"
#include "datakit/ItemsData.h"
#include "datakit/FxWeatherData.h"
#include "datakit/LevelScenes.h"
#include "datakit/SoundFiles.h"
#include "datakit/ViewData.h"

namespace datakit {

namespace {
constexpr int kSide = 64;
constexpr double kPi = 3.14159265358979323846;

std::string Triple(veVec3 v)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

// Unsigned arithmetic only: the generator wraps by design.
struct Noise {
    uint32_t state;
    double Next()  // -1..1
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// A picture and its alpha twin drawn by one function per pixel: the colour
// (0x00RRGGBB) and the coverage (0-255) at x, y.
struct Painted {
    RawImage colour;
    RawImage alpha;
};

template <typename Paint>
Painted PaintImage(Paint paint)
{
    Painted p;
    p.colour = RawImage{kSide, kSide, 3, Bytes(static_cast<size_t>(kSide * kSide * 3))};
    p.alpha = RawImage{kSide, kSide, 1, Bytes(static_cast<size_t>(kSide * kSide))};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint32_t rgb = 0;
            int cover = 0;
            paint(x, y, &rgb, &cover);
            const size_t i = static_cast<size_t>(y * kSide + x);
            p.colour.pixels[i * 3 + 0] = static_cast<uint8_t>(rgb & 0xFF);
            p.colour.pixels[i * 3 + 1] = static_cast<uint8_t>((rgb >> 8) & 0xFF);
            p.colour.pixels[i * 3 + 2] = static_cast<uint8_t>((rgb >> 16) & 0xFF);
            p.alpha.pixels[i] = static_cast<uint8_t>(std::clamp(cover, 0, 255));
        }
    return p;
}

uint32_t Rgb(double r, double g, double b)
{
    auto c = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

void AddPair(std::vector<DatakitEntry>& out, const std::string& file, const std::string& alphaFile,
             const Painted& p);

// The bolt's band: a white core across the width (u) inside a pale blue
// glow that stays bright out to the edges, where the outline of each quad
// lies, with faint streaks along its length; its own brightness is its
// alpha.
void AddBoltBand(std::vector<DatakitEntry>& out)
{
    BmpFile f;
    f.image = RawImage{kSide, kSide, 3, Bytes(static_cast<size_t>(kSide * kSide * 3))};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double u = (x + 0.5) / kSide * 2.0 - 1.0;
            const double core = std::exp(-u * u * 30.0);
            const double glow = 0.7 + 0.3 * (1.0 - u * u);
            const double streak = 0.9 + 0.1 * std::sin(y * 0.7 + x * 0.2);
            const double v = std::clamp((glow * 0.75 + core * 0.25) * streak, 0.0, 1.0);
            const size_t i = static_cast<size_t>(y * kSide + x) * 3;
            f.image.pixels[i + 0] = static_cast<uint8_t>(std::clamp(255.0 * v, 0.0, 255.0));
            f.image.pixels[i + 1] = static_cast<uint8_t>(std::clamp(255.0 * (v * 0.85 + core * 0.15), 0.0, 255.0));
            f.image.pixels[i + 2] = static_cast<uint8_t>(std::clamp(255.0 * (v * 0.75 + core * 0.25), 0.0, 255.0));
        }
    out.push_back(Datakit_File("bmp\\fx\\bolt.bmp", WriteBmp(f)));
}

void AddPair(std::vector<DatakitEntry>& out, const std::string& file, const std::string& alphaFile,
             const Painted& p)
{
    BmpFile colour;
    colour.image = p.colour;
    out.push_back(Datakit_File(file, WriteBmp(colour)));
    BmpFile alpha;
    alpha.image = p.alpha;
    alpha.palette = Bmp_GreyPalette();
    out.push_back(Datakit_File(alphaFile, WriteBmp(alpha)));
}

// A soft grey puff: brighter at its heart, ragged at its rim.
Painted Smoke()
{
    Noise n{7};
    std::vector<double> grain(kSide * kSide);
    for (double& g : grain)
        g = n.Next();
    return PaintImage([&](int x, int y, uint32_t* rgb, int* cover) {
        const double dx = (x - 31.5) / 31.5, dy = (y - 31.5) / 31.5;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double puff = std::max(0.0, 1.0 - r + 0.15 * grain[static_cast<size_t>(y * kSide + x)]);
        const double shade = 150 + 70 * puff;
        *rgb = Rgb(shade, shade, shade + 6);
        *cover = static_cast<int>(200 * std::min(1.0, puff * 1.4));
    });
}

// A splash of blood: a dark red blot with droplets thrown around it.
Painted Blood(int variant)
{
    const double drops[4][3] = {{0.55, 0.3, 0.10}, {-0.5, 0.45, 0.08}, {0.2, -0.62, 0.09}, {-0.35, -0.4, 0.06}};
    return PaintImage([&](int x, int y, uint32_t* rgb, int* cover) {
        const double dx = (x - 31.5) / 31.5, dy = (y - 31.5) / 31.5;
        const double angle = std::atan2(dy, dx);
        const double rim = 0.42 + 0.08 * std::sin(angle * (5 + variant)) + 0.05 * std::cos(angle * 3);
        bool wet = std::sqrt(dx * dx + dy * dy) < rim;
        for (const auto& d : drops) {
            const double ex = dx - d[0] * (variant == 1 ? 1 : -1), ey = dy - d[1];
            wet = wet || std::sqrt(ex * ex + ey * ey) < d[2];
        }
        const double dark = 0.6 + 0.4 * std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / 0.6);
        *rgb = Rgb(150 * dark, 8, 12);
        *cover = wet ? 230 : 0;
    });
}

// 3 x 5 digits for the numbered markers.
bool DigitPixel(int digit, int col, int row)
{
    static const char* const kGlyphs[10] = {"111101101101111", "010110010010111", "111001111100111",
                                            "111001111001111", "101101111001001", "111100111001111",
                                            "111100111101111", "111001001001001", "111101111101111",
                                            "111101111001111"};
    return kGlyphs[digit % 10][row * 3 + col] == '1';
}

// A digit drawn 8 units per cell, centred on the picture.
bool InDigit(int digit, int x, int y)
{
    const int left = 20, top = 12;
    if (x < left || y < top || x >= left + 24 || y >= top + 40)
        return false;
    return DigitPixel(digit, (x - left) / 8, (y - top) / 8);
}

const uint32_t kTeamColours[8] = {0xE02020, 0x20C020, 0x60C0FF, 0xF0E020, 0x2030C0, 0xD020D0, 0xF0F0F0, 0x202020};

// A pointer above a player's head: a triangle pointing down in its team's
// colour, outlined darker.
Painted TeamPointer(uint32_t colour)
{
    return PaintImage([&](int x, int y, uint32_t* rgb, int* cover) {
        const int half = (kSide - 8 - y) / 2;  // narrows to the tip at the bottom
        const int dx = std::abs(x - 32);
        const bool inside = y >= 8 && dx <= half;
        const bool edge = inside && (dx >= half - 2 || y < 11);
        *rgb = edge ? (colour >> 1) & 0x7F7F7F : colour;
        *cover = inside ? 255 : 0;
    });
}

// A player's number on a disc of its team's colour.
Painted PlayerMarker(int number)
{
    const uint32_t colour = kTeamColours[(number - 1) % 8];
    return PaintImage([&](int x, int y, uint32_t* rgb, int* cover) {
        const double r = std::hypot(x - 31.5, y - 31.5);
        *rgb = InDigit(number, x, y) ? 0xFFFFFF : colour;
        *cover = r < 30 ? 255 : 0;
    });
}

// A pennant on a pole.
Painted FlagPointer()
{
    return PaintImage([&](int x, int y, uint32_t* rgb, int* cover) {
        const bool pole = x >= 14 && x < 18 && y >= 6 && y < 60;
        const bool cloth = x >= 18 && y >= 8 && y < 34 && (x - 18) < 40 - std::abs(y - 21) * 3 / 2;
        *rgb = pole ? 0x806040 : 0xF0D020;
        *cover = pole || cloth ? 255 : 0;
    });
}

// A health band: four cells, lit from the left, green to red as it falls.
Painted HealthBand(int level)
{
    const uint32_t colours[4] = {0xE02020, 0xF08020, 0xE0E020, 0x20D040};
    return PaintImage([&](int x, int y, uint32_t* rgb, int* cover) {
        const bool bar = y >= 24 && y < 40 && x >= 4 && x < 60;
        const int cell = (x - 4) / 14;
        const bool lit = bar && cell <= level && (x - 4) % 14 < 12;
        *rgb = lit ? colours[level] : 0x303030;
        *cover = bar ? 255 : 0;
    });
}

// An objective's ring with its number.
Painted ObjectiveSymbol(int number)
{
    return PaintImage([&](int x, int y, uint32_t* rgb, int* cover) {
        const double r = std::hypot(x - 31.5, y - 31.5);
        const bool ring = r > 26 && r < 31;
        const bool digit = InDigit(number, x, y);
        *rgb = digit ? 0xFFFFFF : 0x30A0FF;
        *cover = ring || digit ? 255 : (r < 26 ? 60 : 0);
    });
}

// ---- Sounds ----

Pcm Silence(double seconds, int rate)
{
    Pcm p;
    p.rate = rate;
    p.samples.assign(static_cast<size_t>(seconds * rate), 0);
    return p;
}

void Put(Pcm& p, size_t i, double v)
{
    if (i < p.samples.size())
        p.samples[i] = static_cast<int16_t>(std::clamp(p.samples[i] + v, -32767.0, 32767.0));
}

// One footfall: a low thud of filtered noise, its body ringing at ring Hz
// (0: none), damped by decay per second.
void Footfall(Pcm& p, double at, double loud, double ring, double decay, double brightness, uint32_t seed)
{
    Noise n{seed};
    double low = 0.0;
    const size_t start = static_cast<size_t>(at * p.rate);
    const size_t length = static_cast<size_t>(0.18 * p.rate);
    for (size_t k = 0; k < length; ++k) {
        const double t = static_cast<double>(k) / p.rate;
        low += (n.Next() - low) * brightness;
        double v = low * std::exp(-decay * t);
        if (ring > 0)
            v += 0.5 * std::sin(2 * kPi * ring * t) * std::exp(-decay * 0.6 * t);
        Put(p, start + k, v * loud);
    }
}

// Two steps a second, a loop of one second.
Pcm Steps(double ring, double decay, double brightness, double loud)
{
    Pcm p = Silence(1.0, 11025);
    Footfall(p, 0.05, loud, ring, decay, brightness, 11);
    Footfall(p, 0.55, loud * 0.85, ring, decay, brightness, 23);
    return p;
}

// Sloshing: bands of bright noise that swell twice a second.
Pcm Wade(double depth)
{
    Pcm p = Silence(1.0, 11025);
    Noise n{5};
    double band = 0.0;
    for (size_t k = 0; k < p.samples.size(); ++k) {
        const double t = static_cast<double>(k) / p.rate;
        band += (n.Next() - band) * 0.35;
        const double swell = std::pow(std::max(0.0, std::sin(2 * kPi * 2 * t)), 2.0);
        Put(p, k, band * swell * 9000 * depth);
    }
    return p;
}

// Steady noise: a rumble (low brightness) or a hiss (high).
Pcm Rush(double brightness, double loud, double wobbleHz)
{
    Pcm p = Silence(1.0, 11025);
    Noise n{3};
    double low = 0.0;
    for (size_t k = 0; k < p.samples.size(); ++k) {
        const double t = static_cast<double>(k) / p.rate;
        low += (n.Next() - low) * brightness;
        Put(p, k, low * loud * (0.8 + 0.2 * std::sin(2 * kPi * wobbleHz * t)));
    }
    return p;
}

Pcm Beeps(std::initializer_list<double> notes, double each)
{
    Pcm p = Silence(each * static_cast<double>(notes.size()), 22050);
    size_t at = 0;
    for (double hz : notes) {
        const size_t length = static_cast<size_t>(each * p.rate);
        for (size_t k = 0; k < length; ++k) {
            const double t = static_cast<double>(k) / p.rate;
            const double envelope = std::min(1.0, t * 200) * std::exp(-6 * t);
            Put(p, at + k, std::sin(2 * kPi * hz * t) * 9000 * envelope);
        }
        at += length;
    }
    return p;
}

// A heavy slab grinding along its runners for the given time, swelling in
// and out, and knocking against its stop at the end.
Pcm Slide(double seconds, double loud)
{
    Pcm p = Silence(seconds + 0.25, 11025);
    Noise n{7};
    double low = 0.0;
    const size_t length = static_cast<size_t>(seconds * p.rate);
    for (size_t k = 0; k < length; ++k) {
        const double t = static_cast<double>(k) / p.rate;
        low += (n.Next() - low) * 0.06;
        const double swell = std::sqrt(std::sin(kPi * t / seconds));
        const double grind = 0.75 + 0.25 * std::sin(2 * kPi * 31 * t);
        Put(p, k, low * loud * swell * grind);
    }
    Footfall(p, seconds, loud * 0.9, 90, 25, 0.2, 13);
    return p;
}

// A latch that will not give: three short knocks of a ringing bolt.
Pcm Rattle(double loud)
{
    Pcm p = Silence(0.5, 11025);
    for (int i = 0; i < 3; ++i)
        Footfall(p, 0.02 + 0.11 * i, loud * (1.0 - 0.2 * i), 520, 45, 0.7, static_cast<uint32_t>(41 + i));
    return p;
}

// A motor's hum gliding from one pitch to another, over a little rumble.
Pcm Hum(double fromHz, double toHz, double seconds)
{
    Pcm p = Silence(seconds, 11025);
    Noise n{9};
    double low = 0.0;
    double phase = 0.0;
    for (size_t k = 0; k < p.samples.size(); ++k) {
        const double t = static_cast<double>(k) / p.rate;
        const double hz = fromHz + (toHz - fromHz) * t / seconds;
        phase += 2 * kPi * hz / p.rate;
        low += (n.Next() - low) * 0.05;
        const double envelope = std::min(1.0, t * 20) * std::min(1.0, (seconds - t) * 8);
        Put(p, k, (std::sin(phase) * 5000 + low * 3000) * envelope);
    }
    return p;
}

Pcm Click(double loud)
{
    Pcm p = Silence(0.08, 22050);
    Footfall(p, 0.0, loud, 1800, 60, 0.9, 31);
    return p;
}

// The bolt's hum: a mains-like buzz rich in odd harmonics, roughened by
// crackle that comes and goes. Whole cycles of 60 Hz at 11025 Hz, so the
// loop joins without a click.
Pcm Buzz(double loud)
{
    Pcm p = Silence(1.0, 11025);
    Noise n{17};
    double crackle = 0.0;
    for (size_t k = 0; k < p.samples.size(); ++k) {
        const double t = static_cast<double>(k) / p.rate;
        double v = 0.0;
        for (int h = 1; h <= 9; h += 2)
            v += std::sin(2 * kPi * 60.0 * h * t) / h;
        const double x = std::sin(2 * kPi * 120.0 * t);
        const double edge = x > 0 ? 1.0 : -1.0;
        crackle = crackle * 0.6 + n.Next() * 0.4;
        const double bursts = 0.5 + 0.5 * std::sin(2 * kPi * 7.0 * t) * std::sin(2 * kPi * 3.0 * t);
        Put(p, k, loud * (0.55 * v + 0.15 * edge + 0.5 * crackle * bursts));
    }
    return p;
}

// A strike: a white crack that dies in a few milliseconds, then a falling
// buzz.
Pcm Crack(double loud)
{
    Pcm p = Silence(0.5, 22050);
    Noise n{23};
    for (size_t k = 0; k < p.samples.size(); ++k) {
        const double t = static_cast<double>(k) / p.rate;
        const double snap = n.Next() * std::exp(-t * 60.0);
        const double hz = 180.0 - 100.0 * t;
        const double buzz = (std::sin(2 * kPi * hz * t) > 0 ? 1.0 : -1.0) * 0.25 * std::exp(-t * 9.0);
        const double hiss = n.Next() * 0.2 * std::exp(-t * 12.0);
        Put(p, k, loud * (snap + buzz + hiss));
    }
    return p;
}

void AddSound(std::vector<DatakitEntry>& out, const char* name, const Pcm& pcm)
{
    WavFile w;
    w.pcm = pcm;
    out.push_back(Datakit_File(std::string("wav\\") + name + ".wav", WriteWav(w)));
}
} // namespace

void GameData_AddPlayerStart(LevelDesc& desc, veVec3 origin)
{
    Level_AddTypedef(desc, "DeathMatchStart", {{"origin", "point"}});
    desc.entities.push_back({{"classname", "DeathMatchStart"}, {"origin", Triple(origin)}});
}

void GameData_DeclareBlasterConfig(LevelDesc& desc)
{
    // The reader takes the fields by place; the names are the editor's.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"origin", "point"},         {"velocidad", "float"},       {"modelo", "string"},
        {"sonido_disparo", "string"}, {"sonido_explosion", "string"}, {"orientacion_1", "point"},
        {"orientacion_3", "point"},  {"vista", "float"},           {"posicion_arma_1", "point"},
        {"posicion_arma_3", "point"}, {"posicion_disparo_1", "point"}, {"posicion_disparo_3", "point"},
        {"posicion_fogonazo_1", "point"}, {"posicion_fogonazo_3", "point"}, {"escala_1", "float"},
        {"escala_3", "float"},       {"fogonazo_1", "float"},      {"fogonazo_3", "float"},
        {"imagen_fogonazo", "string"}, {"alfa_fogonazo", "string"}, {"luz_r", "float"},
        {"luz_g", "float"},          {"luz_b", "float"},           {"luz_i", "float"},
        {"radio_luz", "float"},      {"estado_a", "int"},          {"estado_b", "int"},
        {"escala_proyectil", "float"}, {"mira", "string"},         {"alfa_mira", "string"},
        {"particulas", "string"},    {"activo", "int"},            {"cadencia", "float"},
        {"danyo", "float"},
    };
    Level_AddTypedef(desc, "ConfigArmaUno", fields);
}

void GameData_AddBlasterConfig(LevelDesc& desc, float projectileSpeed)
{
    GameData_DeclareBlasterConfig(desc);
    char speed[32];
    std::snprintf(speed, sizeof speed, "%g", static_cast<double>(projectileSpeed));
    desc.entities.push_back({{"classname", "ConfigArmaUno"},
                             {"origin", "0 0 0"},
                             {"velocidad", speed},
                             {"modelo", "blaster"},
                             {"escala_1", "100"},
                             {"escala_3", "100"},
                             {"activo", "1"},
                             {"cadencia", "6"},
                             {"danyo", "20"}});
}

std::string GameData_Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

bool GameData_Declared(const LevelDesc& d, const std::string& className)
{
    for (const LevelEntity& e : d.entities)
        if (e.size() >= 2 && e[0].second == "%typedef%" && e[1].first == "%typename%" && e[1].second == className)
            return true;
    return false;
}

void GameData_DeclareEffectClasses(LevelDesc& desc)
{
    if (GameData_Declared(desc, "DynamicLight"))
        return;
    // The readers take the fields by place; the names are the editor's. The
    // first fields are the program's own and stay blank.
    Level_AddTypedef(desc, "DynamicLight",
                     {{"clock", "float"}, {"letter_time", "float"}, {"letters", "int"}, {"light", "ptr"},
                      {"origin", "point"}, {"min_radius", "int"}, {"max_radius", "int"}, {"blend", "int"},
                      {"turn_with_model", "int"}, {"RadiusFunction", "string"}, {"cycle", "float"},
                      {"model", "model"}, {"color", "color"}, {"active", "int"}, {"number", "int"},
                      {"angles", "point"}, {"spot_angle", "float"}, {"light_flags", "int"}});
    Level_AddTypedef(desc, "LuzJugador",
                     {{"clock", "float"}, {"letter_time", "float"}, {"letters", "int"}, {"light", "ptr"},
                      {"origin", "point"}, {"min_radius", "int"}, {"max_radius", "int"}, {"blend", "int"},
                      {"unused", "int"}, {"RadiusFunction", "string"}, {"cycle", "float"}, {"color", "color"},
                      {"spot_angle", "float"}});
    Level_AddTypedef(desc, "BoltTerminus", {{"origin", "point"}});
    Level_AddTypedef(desc, "ElectricBolt",
                     {{"clock", "float"}, {"last_strike", "float"}, {"bolt", "ptr"}, {"loop_channel", "int"},
                      {"sound", "int"}, {"number", "int"}, {"sound_on", "int"}, {"loop", "int"},
                      {"origin", "point"}, {"width", "int"}, {"segments", "int"}, {"intermittent", "int"},
                      {"max_interval", "float"}, {"min_interval", "float"}, {"wildness", "float"},
                      {"Terminus", "BoltTerminus"}, {"dominant_color", "int"}, {"color", "color"},
                      {"sound_name", "string"}});
}

void GameData_AddDynamicLight(LevelDesc& desc, const GameDynamicLight& l)
{
    GameData_DeclareEffectClasses(desc);
    LevelEntity e{{"classname", "DynamicLight"},
                  {"origin", Triple(l.position)},
                  {"min_radius", std::to_string(l.minRadius)},
                  {"max_radius", std::to_string(l.maxRadius)},
                  {"blend", std::to_string(l.blend)},
                  {"cycle", GameData_Number(l.cycleTime)},
                  {"color", Triple(l.colour)},
                  {"active", std::to_string(l.active)},
                  {"number", std::to_string(l.number)},
                  {"angles", Triple(l.spotAngles)},
                  {"spot_angle", GameData_Number(l.spotAngle)}};
    if (!l.radiusFunction.empty())
        e.push_back({"RadiusFunction", l.radiusFunction});
    if (!l.name.empty())
        e.push_back({"%Name%", l.name});
    desc.entities.push_back(e);
}

void GameData_AddPlayerLight(LevelDesc& desc, const GamePlayerLight& l)
{
    GameData_DeclareEffectClasses(desc);
    desc.entities.push_back({{"classname", "LuzJugador"},
                             {"min_radius", std::to_string(l.minRadius)},
                             {"max_radius", std::to_string(l.maxRadius)},
                             {"RadiusFunction", l.radiusFunction},
                             {"cycle", GameData_Number(l.cycleTime)},
                             {"color", Triple(l.colour)},
                             {"spot_angle", GameData_Number(l.spotAngle)}});
}

void GameData_AddElectricBolt(LevelDesc& desc, const GameElectricBolt& b)
{
    GameData_DeclareEffectClasses(desc);
    const std::string name = b.name.empty() ? "rayo" + std::to_string(desc.entities.size()) : b.name;
    LevelEntity e{{"classname", "ElectricBolt"},
                  {"%Name%", name},
                  {"number", std::to_string(b.number)},
                  {"sound_on", std::to_string(b.soundOn)},
                  {"loop", "1"},
                  {"origin", Triple(b.origin)},
                  {"width", std::to_string(b.width)},
                  {"segments", std::to_string(b.segments)},
                  {"intermittent", std::to_string(b.intermittent)},
                  {"max_interval", GameData_Number(b.maxInterval)},
                  {"min_interval", GameData_Number(b.minInterval)},
                  {"wildness", GameData_Number(b.wildness)},
                  {"dominant_color", std::to_string(b.dominant)},
                  {"color", Triple(b.colour)},
                  {"sound_name", b.soundName}};
    if (b.withTerminus) {
        desc.entities.push_back({{"classname", "BoltTerminus"}, {"%Name%", name + "_fin"}, {"origin", Triple(b.terminus)}});
        e.push_back({"Terminus", name + "_fin"});
    }
    desc.entities.push_back(e);
}

namespace {
// The scenes are drawn with +z up; the game side walks with +y up and a
// player 200 units tall. (x, y, z) goes to (x, s z, y): the scene's
// heights stretch by s, its plan keeps its size. Swapping two axes mirrors
// the level, which the brush compiler does not mind: it winds the faces of
// every box anew.
struct UpAxis {
    float heightScale;

    veVec3 Point(veVec3 p) const { return veVec3{p.x, p.z * heightScale, p.y}; }
    veVec3 Direction(veVec3 d) const
    {
        veVec3 r = Point(d);
        veVec3_Normalize(&r);
        return r;
    }
    // Spot angles in degrees aim the first column of their Euler rotation;
    // the new angles aim that axis, mapped, with no roll:
    // Rx(ax) Ry(ay) (1,0,0) = (cos ay, sin ax sin ay, -cos ax sin ay).
    veVec3 Angles(veVec3 degrees) const
    {
        const double k = kPi / 180.0;
        const veVec3 radians{static_cast<veFloat>(degrees.x * k), static_cast<veFloat>(degrees.y * k),
                             static_cast<veFloat>(degrees.z * k)};
        veXform rotation;
        veXform_SetEulerAngles(&rotation, &radians);
        const veVec3 d = Direction(veVec3{rotation.AX, rotation.BX, rotation.CX});
        const double ay = std::acos(std::clamp(static_cast<double>(d.x), -1.0, 1.0));
        const double ax = std::atan2(static_cast<double>(d.y), -static_cast<double>(d.z));
        return veVec3{static_cast<veFloat>(ax / k), static_cast<veFloat>(ay / k), 0};
    }
    void Box(LevelBrush& b) const
    {
        const veVec3 lo = Point(b.min), hi = Point(b.max);
        b.min = lo;
        b.max = hi;
    }
};

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Remaps the fields declared "point" in the level's own class declarations
// (class names compare without case); a point field named "angles" holds a
// direction, every other one a position. Fields that do not read as three
// numbers stay as they are.
void RemapEntities(LevelDesc& d, const UpAxis& up)
{
    std::set<std::pair<std::string, std::string>> points;
    for (const LevelEntity& e : d.entities) {
        if (e.size() < 2 || e[0] != std::make_pair(std::string("classname"), std::string("%typedef%")) ||
            e[1].first != "%typename%")
            continue;
        for (size_t i = 2; i < e.size(); ++i)
            if (e[i].second == "point")
                points.emplace(Lower(e[1].second), e[i].first);
    }
    for (LevelEntity& e : d.entities) {
        std::string cls;
        for (const auto& kv : e)
            if (kv.first == "classname")
                cls = Lower(kv.second);
        if (cls.empty() || cls == "%typedef%")
            continue;
        for (auto& kv : e) {
            veVec3 v;
            if (!points.count({cls, kv.first}) || std::sscanf(kv.second.c_str(), "%f %f %f", &v.x, &v.y, &v.z) != 3)
                continue;
            kv.second = Triple(kv.first == "angles" ? up.Angles(v) : up.Point(v));
        }
    }
}
} // namespace

LevelDesc GameData_Orvak()
{
    LevelDesc d = Scene_Orvak();
    Proc_AddOrvakTextures(d);
    // 2.5 makes the rooms 320 high and the doorway 240 high (64 wide).
    const UpAxis up{2.5f};
    for (LevelBrush& b : d.brushes)
        up.Box(b);
    for (veVec3& o : d.modelOrigins)
        o = up.Point(o);
    d.skyAxis = up.Direction(d.skyAxis);
    RemapEntities(d, up);
    // The first room spans x and z 0..256 over the floor y = 0. The start
    // stands near its +z wall, so that the default view (toward -z) looks
    // and walks across the whole room.
    // It lets key C crouch, gives every weapon but the rocket launcher, which
    // lies in the room (ItemsData_AddOrvakItems), three lives and a respawn 3 s after a death;
    // the other settings a level reads keep the program's own values (a
    // declared field left blank would read as 0).
    Play_DeclareStartFields(d);
    d.entities.push_back({{"classname", "DeathMatchStart"},
                          {"origin", Triple(veVec3{128, 5, 208})},
                          {"mover", "1"},
                          {"mover2", "1"},
                          {"vidas", "3"},
                          {"voz", "1"},
                          {"salto", "600"},
                          {"velocidad", "700"},
                          {"sangra", "1"},
                          {"salud", "100"},
                          {"blaster", "1"},
                          {"arma1", "1"},
                          {"arma2", "0"},
                          {"arma3", "1"},
                          {"reaparicion", "3"}});
    GameData_AddBlasterConfig(d, 1800);
    // The doorway's door slides up out of it in a second, stays open two
    // and comes back down.
    for (LevelMotion& m : d.motions)
        if (m.model == 1)
            m.text = Level_SlideMotion(veVec3{0, 240, 0}, 1.0f, 2.0f);
    // Along the far left corner of the first room, off the way to the
    // doorway in the +x wall: a bolt from the floor to near the ceiling and
    // a blue light that swells and fades beside it.
    GameElectricBolt bolt;
    bolt.origin = veVec3{48, 20, 40};
    bolt.terminus = veVec3{64, 290, 28};
    bolt.width = 10;
    bolt.wildness = 0.2f;
    bolt.colour = veVec3{190, 210, 255};
    bolt.name = "rayo_sala";
    GameData_AddElectricBolt(d, bolt);
    GameDynamicLight light;
    light.position = veVec3{70, 160, 50};
    light.minRadius = 60;
    light.maxRadius = 280;
    light.blend = 1;
    light.radiusFunction = "abcdefghijklmnopqrstuvwxyzyxwvutsrqponmlkjihgfedcba";
    light.cycleTime = 2.5f;
    light.colour = veVec3{120, 150, 255};
    light.name = "luz_rayo";
    GameData_AddDynamicLight(d, light);
    FxData_AddLightCorona(d);
    FxData_AddOrvakWeather(d);
    ItemsData_AddOrvakItems(d);
    BotData_AddOrvakEnemy(d);
    Config_AddOrvak(d);
    Rules_AddOrvakPieces(d);
    View_AddOrvak(d);
    return d;
}

std::vector<DatakitEntry> GameData_SystemTextures()
{
    std::vector<DatakitEntry> out = {Datakit_Folder("bmp"), Datakit_Folder("bmp\\fx"), Datakit_Folder("bmp\\texturas"),
                                     Datakit_Folder("bmp\\texturas\\online")};
    AddPair(out, "bmp\\fx\\Smoke_05.bmp", "bmp\\fx\\A_Smk05.bmp", Smoke());
    for (int i = 1; i <= 2; ++i)
        AddPair(out, "bmp\\fx\\chsangre" + std::to_string(i) + ".bmp", "bmp\\fx\\a_chsangre" + std::to_string(i) + ".bmp",
                Blood(i));
    const std::string online = "bmp\\texturas\\online\\";
    for (int i = 0; i < 8; ++i) {
        const std::string letter(1, static_cast<char>('A' + i));
        AddPair(out, online + "puntero_jugadores_" + letter + ".bmp", online + "a_puntero_jugadores_" + letter + ".bmp",
                TeamPointer(kTeamColours[i]));
        const std::string n = std::to_string(i + 1);
        AddPair(out, online + "jugador_" + n + ".bmp", online + "a_jugador_" + n + ".bmp", PlayerMarker(i + 1));
    }
    AddBoltBand(out);
    AddPair(out, online + "puntero_bandera.bmp", online + "a_puntero_bandera.bmp", FlagPointer());
    for (int i = 0; i < 4; ++i)
        AddPair(out, online + "salud4_" + std::to_string(i) + ".bmp", online + "a_salud4_" + std::to_string(i) + ".bmp",
                HealthBand(i));
    for (int i = 1; i <= 9; ++i)
        AddPair(out, online + "simbolo_objetivo_" + std::to_string(i) + ".bmp",
                online + "a_simbolo_objetivo_" + std::to_string(i) + ".bmp", ObjectiveSymbol(i));
    for (DatakitEntry& e : FxData_PoolTextures())
        out.push_back(std::move(e));
    for (DatakitEntry& e : FxData_WeatherTextures())
        out.push_back(std::move(e));
    for (DatakitEntry& e : Proc_GearFrameFiles())
        out.push_back(std::move(e));
    return out;
}

std::vector<DatakitEntry> GameData_LevelSounds()
{
    std::vector<DatakitEntry> out = {Datakit_Folder("wav")};
    AddSound(out, "pasos", Steps(0, 30, 0.25, 14000));
    AddSound(out, "pasos_metal", Steps(420, 12, 0.5, 11000));
    AddSound(out, "pasos_madera", Steps(180, 22, 0.3, 12000));
    AddSound(out, "pasos_hierba", Steps(0, 18, 0.7, 7000));
    AddSound(out, "pasos_pavimento", Steps(0, 40, 0.45, 13000));
    AddSound(out, "pasos_tierra", Steps(0, 26, 0.18, 13000));
    AddSound(out, "pasos_nieve", Steps(0, 14, 0.6, 8000));
    AddSound(out, "pasos_nieve_baja", Steps(0, 20, 0.6, 6000));
    AddSound(out, "pasos_agua", Wade(1.0));
    AddSound(out, "pasos_agua_baja", Wade(0.5));
    AddSound(out, "bajoagua", Rush(0.05, 9000, 0.7));
    AddSound(out, "lava", Rush(0.08, 12000, 3.0));
    AddSound(out, "volar", Rush(0.12, 14000, 8.0));
    AddSound(out, "volando", Rush(0.6, 5000, 0.5));
    AddSound(out, "menu1", Beeps({660}, 0.12));
    AddSound(out, "menu2", Beeps({880}, 0.12));
    AddSound(out, "menu3", Beeps({660, 990}, 0.1));
    AddSound(out, "menu4", Beeps({990, 660}, 0.1));
    AddSound(out, "mensaje_chat", Beeps({1320, 1760}, 0.08));
    AddSound(out, "tecla_consola", Click(9000));
    AddSound(out, "tecla_enter", Beeps({520}, 0.1));
    AddSound(out, "tecla_pausa", Beeps({440, 330}, 0.15));
    AddSound(out, "sin_municion", Click(5000));
    AddSound(out, "zoom_on", Beeps({700, 1050}, 0.06));
    AddSound(out, "zoom_off", Beeps({1050, 700}, 0.06));
    AddSound(out, "loopbzzt", Buzz(5000));
    AddSound(out, "onebzzt", Crack(16000));
    // The index table's door and platform sounds (rows 2, 22, 23 and 24).
    AddSound(out, "puerta_abrir", Slide(1.0, 14000));
    AddSound(out, "puerta_cerrada", Rattle(12000));
    AddSound(out, "ascensor_on", Hum(70, 110, 0.8));
    AddSound(out, "ascensor_off", Hum(110, 60, 0.6));
    return out;
}

std::vector<DatakitEntry> GameData_LevelStartFiles() { return GameData_LevelStartFiles(Level_Write(GameData_Orvak())); }

std::vector<DatakitEntry> GameData_LevelStartFiles(const std::vector<uint8_t>& level)
{
    std::vector<DatakitEntry> tree = {Datakit_File("levels\\orvak.bsp", level)};
    for (DatakitEntry& e : GameData_SystemTextures())
        tree.push_back(std::move(e));
    for (DatakitEntry& e : GameData_LevelSounds())
        tree.push_back(std::move(e));
    for (DatakitEntry& e : Rules_OrvakCommandFiles())
        tree.push_back(std::move(e));
    View_AddDemoFiles(tree);
    ItemsData_AddDemoFiles(tree);
    return tree;
}

} // namespace datakit
