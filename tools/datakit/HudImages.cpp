/*
 * Draws the display's pictures in memory and pairs them with the paths they are stored under. The
 * icon functions paint a Canvas from back to front and return it as BMP bytes, while Panel returns
 * the Canvas itself so that a caller can draw more on it. Pictures gathers the results, and
 * Hud_AssetEntries puts the folders first, then the fonts, those pictures and two sounds. No drawn
 * picture is kept between calls, so both public functions draw the whole set anew each time.
 */
#include "datakit/HudImages.h"

#include "Engine/EngineFont.h"
#include "datakit/FontImages.h"
#include "datakit/ShellAssets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace datakit {
namespace {
struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kBlack {0, 0, 0};
constexpr Rgb kWhite {255, 255, 255};
constexpr Rgb kRed {220, 30, 30};
constexpr Rgb kGreen {40, 200, 60};
constexpr Rgb kBlue {60, 120, 230};
constexpr Rgb kGold {240, 200, 40};
constexpr Rgb kSteel {150, 170, 190};
constexpr Rgb kPanel {24, 34, 52};
constexpr Rgb kFrame {110, 150, 200};

// A 24-bit picture with clipped drawing. Every primitive ends in Put, so shapes may run over the
// edges and callers need no bounds checks of their own. Later drawing covers earlier drawing;
// nothing is blended.
class Canvas {
public:
    Canvas(int width, int height, Rgb fill = kBlack)
    {
        img_.width = width;
        img_.height = height;
        img_.bytesPerPixel = 3;
        // The buffer must have its full size before Rect runs, because Put checks coordinates
        // against width and height and not against the vector.
        img_.pixels.resize(static_cast<size_t>(width) * height * 3);
        Rect(0, 0, width, height, fill);
    }
    int width() const { return img_.width; }
    int height() const { return img_.height; }
    void Put(int x, int y, Rgb c)
    {
        if (x < 0 || y < 0 || x >= img_.width || y >= img_.height)
            return;
        // Rows follow one another without padding, three bytes to a pixel. On a canvas 32 wide,
        // pixel (5, 2) starts at byte (2 * 32 + 5) * 3 = 207. The bytes are stored blue, green,
        // red.
        uint8_t* p = img_.pixels.data() + (static_cast<size_t>(y) * img_.width + x) * 3;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
    void Rect(int x, int y, int w, int h, Rgb c)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                Put(i, j, c);
    }
    void Outline(int x, int y, int w, int h, Rgb c, int thick = 1)
    {
        // The four bars lie inside the given rectangle, so an outline of the full canvas size
        // stays visible. They overlap at the corners, which is harmless as they share one colour.
        Rect(x, y, w, thick, c);
        Rect(x, y + h - thick, w, thick, c);
        Rect(x, y, thick, h, c);
        Rect(x + w - thick, y, thick, h, c);
    }
    // Every pixel whose centre, in the unit square of the canvas, passes the test.
    void Shape(Rgb c, const std::function<bool(double, double)>& inside)
    {
        // The test sees coordinates from 0 to 1 whatever the size, which lets one shape serve both
        // the 16 and the 32 pixel icon. On a canvas that is not square the shape would be
        // stretched.
        for (int y = 0; y < img_.height; ++y)
            for (int x = 0; x < img_.width; ++x)
                if (inside((x + 0.5) / img_.width, (y + 0.5) / img_.height))
                    Put(x, y, c);
    }
    void Disc(double cx, double cy, double r, Rgb c)
    {
        // The scan box is one pixel wider than the radius on each side, since the casts cut
        // towards zero; the distance test on pixel centres decides what is painted.
        for (int y = static_cast<int>(cy - r) - 1; y <= cy + r + 1; ++y)
            for (int x = static_cast<int>(cx - r) - 1; x <= cx + r + 1; ++x)
                if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r)
                    Put(x, y, c);
    }
    void Ring(double cx, double cy, double r, double thick, Rgb c)
    {
        for (int y = 0; y < img_.height; ++y)
            for (int x = 0; x < img_.width; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                // The thickness grows inwards from r, so r remains the outer radius. A thickness
                // of r or more fills the disc.
                if (d <= r && d >= r - thick)
                    Put(x, y, c);
            }
    }
    // The engine's 8 x 14 glyphs, each pixel a scale x scale block.
    void Write(int x, int y, const char* text, int scale, Rgb c)
    {
        // The text is read as unsigned bytes so that codes above 127 don't become negative glyph
        // indices. Bit 7 of a glyph row is its leftmost pixel. Clear bits are skipped, leaving the
        // background as it was, and there is no line wrapping.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p, x += 8 * scale)
            for (int gy = 0; gy < kEngineFontCellHeight; ++gy)
                for (int gx = 0; gx < kEngineFontCellWidth; ++gx)
                    if ((veEngineFont_Glyphs[*p][gy] >> (7 - gx)) & 1)
                        Rect(x + gx * scale, y + gy * scale, scale, scale, c);
    }
    void WriteCentred(int y, const char* text, int scale, Rgb c)
    {
        // Text wider than the canvas gives a negative start, and Put then cuts it at both sides.
        // "GAME OVER" at scale 3 is 9 * 8 * 3 = 216 wide, so on a 320 banner it starts at 52.
        const int w = static_cast<int>(std::strlen(text)) * 8 * scale;
        Write((img_.width - w) / 2, y, text, scale, c);
    }
    Bytes Bmp() const
    {
        BmpFile f;
        f.image = img_;
        return WriteBmp(f);
    }

private:
    RawImage img_;
};

bool Heart(double x, double y)
{
    // Two lobes over a point: the classic implicit heart, flipped upright.
    const double u = (x - 0.5) * 2.8, v = (0.45 - y) * 2.8;
    // Points with a result of zero or less are inside. The middle (0.5, 0.45) gives u = v = 0 and
    // a = -1, hence -1. The factor 2.8 leaves a margin around the shape in the unit square.
    const double a = u * u + v * v - 1.0;
    return a * a * a - u * u * v * v * v <= 0.0;
}

bool Shield(double x, double y)
{
    if (y < 0.1 || y > 0.95)
        return false;
    // The sides are straight down to 0.55 and then run to a point. Both branches give 0.4 at 0.55,
    // so there is no step; at 0.75 the half width is 0.2 and at 0.95 it is 0.
    const double half = y < 0.55 ? 0.4 : 0.4 * (0.95 - y) / 0.4;
    return std::fabs(x - 0.5) <= half;
}

Bytes HeartIcon(int side)
{
    Canvas c(side, side);
    c.Shape(kRed, Heart);
    // The highlight repeats the Heart test so that its rectangle can't spill over the curved edge
    // of the left lobe.
    c.Shape(Rgb {255, 140, 140}, [](double x, double y) { return Heart(x, y) && x < 0.38 && y < 0.32 && y > 0.18; });
    return c.Bmp();
}

// A life: the player's figure, head and shoulders, so that the lives row
// does not read as the health's heart.
bool Figure(double x, double y)
{
    const double head = std::hypot(x - 0.5, y - 0.27);
    if (head <= 0.17)
        return true;
    if (y < 0.5 || y > 0.95)
        return false;
    // The shoulders widen from a half width of 0.22 at y = 0.5 to 0.38 at y = 0.7, and min holds
    // them there down to 0.95. The head ends at 0.44, which leaves a gap as the neck.
    const double half = 0.22 + 0.16 * std::min(1.0, (y - 0.5) / 0.2);
    return std::fabs(x - 0.5) <= half;
}

Bytes LifeIcon(int side)
{
    Canvas c(side, side);
    c.Shape(Rgb {60, 190, 90}, Figure);
    // No Figure test is needed here: the spot's centre is about 0.085 from the head's centre, and
    // with its radius of 0.05 it stays within the head's 0.17.
    c.Shape(Rgb {170, 240, 180}, [](double x, double y) { return std::hypot(x - 0.44, y - 0.21) < 0.05; });
    return c.Bmp();
}

Bytes ShieldIcon()
{
    Canvas c(32, 32);
    c.Shape(kSteel, Shield);
    c.Shape(kBlue, [](double x, double y) { return Shield(x, y) && std::fabs(x - 0.5) < 0.07; });
    c.Shape(kBlue, [](double x, double y) { return Shield(x, y) && std::fabs(y - 0.42) < 0.06; });
    return c.Bmp();
}

Bytes CoinIcon(int side)
{
    Canvas c(side, side);
    c.Disc(side / 2.0, side / 2.0, side * 0.45, kGold);
    c.Ring(side / 2.0, side / 2.0, side * 0.45, side / 10.0 + 1, Rgb {180, 140, 20});
    // The 8 x 14 glyph needs the room of the larger coin. At side 16 the area inside the rim has a
    // radius of only 7.2 - 2.6 = 4.6 pixels.
    if (side >= 32)
        c.Write(side / 2 - 4, side / 2 - 7, "$", 1, Rgb {120, 90, 10});
    return c.Bmp();
}

// A weapon in profile: grip, body and barrel, longer for the later weapons.
Bytes WeaponIcon(int n)
{
    Canvas c(64, 32);
    const int barrel = 14 + n * 8;
    c.Rect(8, 10, 18, 8, kSteel);
    c.Rect(26, 12, barrel, 4, Rgb {190, 200, 210});
    c.Rect(10, 18, 6, 10, Rgb {120, 80, 40});
    if (n >= 3)
        c.Rect(2, 11, 6, 6, Rgb {120, 80, 40});
    if (n == 4)
        c.Disc(26 + barrel, 14, 4, kRed);
    // One character is made from n, so n must stay within 0 to 9 for a readable digit.
    char digit[2] = {static_cast<char>('0' + n), 0};
    c.Write(52, 17, digit, 1, kWhite);
    return c.Bmp();
}

Bytes LabelIcon(const char* text, Rgb ink)
{
    Canvas c(80, 32);
    c.Outline(0, 0, 80, 32, ink);
    c.WriteCentred(9, text, 1, ink);
    return c.Bmp();
}

Bytes Banner(int w, int h, const char* text, int scale, Rgb ink)
{
    Canvas c(w, h, kPanel);
    c.Outline(0, 0, w, h, kFrame, 2);
    // Centres one line of 14-pixel glyphs vertically: a height of 80 at scale 3 gives (80 - 42) /
    // 2 = 19.
    c.WriteCentred((h - 14 * scale) / 2, text, scale, ink);
    return c.Bmp();
}

Bytes Crosshair(int n)
{
    Canvas c(32, 32);
    const Rgb ink = n == 4 ? kRed : kGreen;
    // Sight 1 is a cross with an open middle, 2 a ring, 3 both together, and 4 a red ring with
    // lines across the whole picture. The strokes cover pixels 15 and 16, the two beside the
    // centre of a 32-pixel side, so the sight is symmetric.
    if (n == 1 || n == 3) {
        c.Rect(15, 4, 2, 9, ink);
        c.Rect(15, 19, 2, 9, ink);
        c.Rect(4, 15, 9, 2, ink);
        c.Rect(19, 15, 9, 2, ink);
    }
    if (n == 2 || n == 3)
        c.Ring(16, 16, 12, 2, ink);
    if (n == 4) {
        c.Ring(16, 16, 14, 2, ink);
        c.Rect(15, 0, 2, 32, ink);
        c.Rect(0, 15, 32, 2, ink);
    }
    c.Rect(15, 15, 2, 2, ink);
    return c.Bmp();
}

// A panel with a title bar.
Canvas Panel(int w, int h, const char* title)
{
    Canvas c(w, h, kPanel);
    c.Outline(0, 0, w, h, kFrame, 2);
    c.Rect(2, 2, w - 4, 18, Rgb {40, 60, 96});
    c.Write(8, 4, title, 1, kWhite);
    return c;
}

Bytes InventoryPanel(const char* title)
{
    Canvas c = Panel(223, 235, title);
    // Twenty slots at a pitch of 42 by 41. The outline starts one pixel before the slot and is 34
    // wide, leaving 32 x 32 inside, the size ObjectIcon draws. The last column's slot starts at 9
    // + 4 * 42 = 177, within the panel's 223.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col)
            c.Outline(9 + col * 42 - 1, 46 + row * 41 - 1, 34, 34, Rgb {70, 90, 120});
    return c.Bmp();
}

Bytes ActionsPanel(const char* title)
{
    Canvas c = Panel(170, 220, title);
    // Separators 21 pixels apart, the first at y = 49 and the eighth at y = 196.
    for (int k = 1; k <= 8; ++k)
        c.Rect(30, 11 + 21 * k + 17, 110, 1, Rgb {50, 70, 100});
    return c.Bmp();
}

Bytes SelectionFrame(int w, int h)
{
    Canvas c(w, h);
    c.Outline(0, 0, w, h, kGold, 2);
    return c.Bmp();
}

Bytes FlagIcon(int side, Rgb cloth)
{
    Canvas c(side, side);
    // The sizes are whole-number fractions of the side, and the + 1 keeps the pole visible on a
    // small icon. Side 16 gives a pole 2 wide and a cloth of 8 x 6; side 48 gives 5 wide and 24 x
    // 18.
    c.Rect(side / 5, side / 8, side / 10 + 1, side * 7 / 8, kSteel);
    c.Rect(side / 5 + side / 10 + 1, side / 8, side / 2, side * 3 / 8, cloth);
    return c.Bmp();
}

Bytes StateIcon(Rgb ink, bool cross)
{
    Canvas c(16, 16);
    if (cross) {
        for (int i = 2; i < 14; ++i) {
            c.Rect(i, i, 2, 1, ink);
            c.Rect(15 - i, i, 2, 1, ink);
        }
    } else {
        c.Disc(8, 8, 6, ink);
    }
    return c.Bmp();
}

Bytes HealthLevelIcon(int level)
{
    Canvas c(16, 16);
    const Rgb ink = level >= 3 ? kGreen : level == 2 ? kGold : kRed;
    // Level 0 shows one bar and level 3 four; the second bound stops higher levels at four. Top
    // and height change together, so the bars share a foot: 12 - 3i plus 3 + 3i is 15 for each.
    for (int i = 0; i < level + 1 && i < 4; ++i)
        c.Rect(1 + i * 4, 12 - i * 3, 3, 3 + i * 3, ink);
    return c.Bmp();
}

Bytes TeamIcon(int team)
{
    // The team indexes this table unchecked and must be 0 to 7. The caller counts files from 1 to
    // 8 and passes n - 1, so the letter in the file name and the one drawn agree.
    const Rgb colours[8] = {kRed, kBlue, kGreen, kGold, {200, 80, 220}, {40, 210, 210}, {240, 140, 30}, kWhite};
    Canvas c(16, 16, colours[team]);
    const char letter[2] = {static_cast<char>('A' + team), 0};
    c.Write(4, 1, letter, 1, kBlack);
    return c.Bmp();
}

Bytes BloodSplash(int n)
{
    Canvas c(128, 128);
    const Rgb blood {140, 0, 0};
    // The generator starts from n alone, so the same splash comes out on every call while the four
    // differ. Its arithmetic wraps in unsigned 32 bits, and next returns a value from 0 to 1, both
    // ends included.
    uint32_t seed = 1234u + static_cast<uint32_t>(n) * 77u;
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0;
    };
    // The splash gathers in the picture's corner that touches the screen's.
    const double cx = (n == 1 || n == 3) ? 20 : 108, cy = (n <= 2) ? 20 : 108;
    c.Disc(cx, cy, 26, blood);
    for (int i = 0; i < 24; ++i) {
        // A drop takes three numbers in fixed order: angle, distance from 20 to 70, then radius
        // from 3 to 10. Changing that order changes the pictures. Drops that fall outside the
        // canvas are clipped.
        const double angle = next() * 6.283, distance = 20 + next() * 50;
        c.Disc(cx + std::cos(angle) * distance, cy + std::sin(angle) * distance, 3 + next() * 7, blood);
    }
    return c.Bmp();
}

Bytes ActionKey(bool lit)
{
    Canvas c(48, 48);
    const Rgb ink = lit ? kGold : kSteel;
    c.Outline(4, 4, 40, 40, ink, 3);
    c.Write(16, 13, "E", 2, ink);
    return c.Bmp();
}

Bytes Scanner()
{
    Canvas c(128, 128);
    c.Disc(64, 64, 62, Rgb {0, 50, 20});
    // Rings at radii 62, 42, 22 and 2. They come after the dark disc, which would otherwise cover
    // them, and before the cross lines.
    for (int r = 62; r > 0; r -= 20)
        c.Ring(64, 64, r, 1.5, kGreen);
    c.Rect(63, 2, 2, 124, Rgb {0, 120, 40});
    c.Rect(2, 63, 124, 2, Rgb {0, 120, 40});
    return c.Bmp();
}

Bytes Mark(Rgb ink, int shape)
{
    Canvas c(16, 16);
    if (shape == 0)
        c.Disc(8, 8, 6, ink);
    else if (shape == 1)
        c.Shape(ink, [](double x, double y) { return y > 0.15 && std::fabs(x - 0.5) < (y - 0.1) * 0.5; });
    else
        c.Rect(3, 3, 10, 10, ink);
    return c.Bmp();
}

Bytes BarFrame()
{
    Canvas c(210, 20);
    c.Outline(0, 0, 210, 20, kFrame, 2);
    return c.Bmp();
}

Bytes BarContent()
{
    // At 16 pixels high the content matches the space within BarFrame's two-pixel border, 20 - 2 *
    // 2.
    Canvas c(200, 16, kWhite);
    c.Rect(0, 12, 200, 4, Rgb {190, 190, 190});
    return c.Bmp();
}

Bytes ObjectIcon(int n)
{
    Canvas c(32, 32);
    switch (n) {
    case 0: c.Outline(4, 4, 24, 24, kSteel); c.Write(12, 9, "?", 1, kSteel); break;
    case 1: // a key
        c.Ring(10, 16, 7, 3, kGold);
        c.Rect(16, 15, 14, 3, kGold);
        c.Rect(24, 18, 3, 5, kGold);
        break;
    case 2: // a potion
        c.Disc(16, 20, 10, kRed);
        c.Rect(13, 3, 6, 9, kSteel);
        break;
    default: // a gem
        c.Shape(kBlue, [](double x, double y) { return std::fabs(x - 0.5) + std::fabs(y - 0.5) < 0.4; });
        break;
    }
    return c.Bmp();
}

Bytes Overlay(int n)
{
    Canvas c(128, 64, kPanel);
    c.Outline(0, 0, 128, 64, kGold, 2);
    char text[16];
    // With n = 0 the chosen format has no place for a number, and snprintf ignores the surplus
    // argument. Overlay(1) reads "AVISO 01".
    std::snprintf(text, sizeof text, n ? "AVISO %02d" : "AVISO", n);
    c.WriteCentred(25, text, 1, kGold);
    return c.Bmp();
}

struct Lang {
    const char* suffix;
    bool english;
};
constexpr Lang kLangs[2] = {{"", false}, {"_eng", true}};

// Calls draw once for each language and adds two files, the English one with "_eng" before the
// extension. The stem therefore comes without ".bmp".
void AddBothLanguages(std::vector<DatakitEntry>& out, const std::string& stem,
                      const std::function<Bytes(bool english)>& draw)
{
    for (const Lang& l : kLangs)
        out.push_back(Datakit_File(stem + l.suffix + ".bmp", draw(l.english)));
}

std::vector<DatakitEntry> Pictures()
{
    const std::string s = "bmp\\HUD\\sistema\\", o = "bmp\\HUD\\online\\";
    std::vector<DatakitEntry> e = {
        Datakit_File(s + "vida_ico_mini.bmp", LifeIcon(16)),
        Datakit_File(s + "vida_ico.bmp", LifeIcon(32)),
        Datakit_File(s + "salud_ico.bmp", HeartIcon(32)),
        Datakit_File(s + "armadura_ico.bmp", ShieldIcon()),
        Datakit_File(s + "dinero_ico_mini.bmp", CoinIcon(16)),
        Datakit_File(s + "dinero_ico.bmp", CoinIcon(32)),
        Datakit_File(s + "game_over_msj.bmp", Banner(320, 80, "GAME OVER", 3, kRed)),
        Datakit_File(s + "checkpoint_msj.bmp", Banner(320, 80, "CHECKPOINT", 3, kGreen)),
        Datakit_File("bmp\\intros\\final_juego.bmp", Banner(640, 480, "FIN DEL JUEGO", 4, kGold)),
        Datakit_File(s + "inventario_descripcion.bmp", Panel(300, 190, "").Bmp()),
        Datakit_File(s + "panel_objeto.bmp", Panel(294, 246, "OBJETO").Bmp()),
        Datakit_File(s + "inventario_selec.bmp", SelectionFrame(36, 36)),
        Datakit_File(s + "acciones_selec.bmp", SelectionFrame(112, 19)),
        Datakit_File(s + "fx_fade.bmp", Canvas(8, 8).Bmp()),
        Datakit_File(s + "tecla_accion_1.bmp", ActionKey(false)),
        Datakit_File(s + "tecla_accion_2.bmp", ActionKey(true)),
        Datakit_File(s + "escaner.bmp", Scanner()),
        Datakit_File(o + "bandera_capturada.bmp", FlagIcon(48, kRed)),
        Datakit_File(o + "vivo_ico.bmp", StateIcon(kGreen, false)),
        Datakit_File(o + "muerto_ico.bmp", StateIcon(kRed, true)),
        Datakit_File(o + "bandera_ico.bmp", FlagIcon(16, kRed)),
        Datakit_File(o + "muerto_offline_ico.bmp", StateIcon(kSteel, true)),
        Datakit_File(o + "muerto_fin_ico.bmp", StateIcon(Rgb {90, 90, 90}, true)),
        Datakit_File("bmp\\HUD\\overlays\\overlay_base.bmp", Overlay(0)),
        Datakit_File("bmp\\HUD\\overlays\\overlay_01.bmp", Overlay(1)),
        Datakit_File("bmp\\HUD\\barras\\barra_base_a.bmp", BarFrame()),
        Datakit_File("bmp\\HUD\\barras\\barra_base_b.bmp", BarContent()),
    };
    for (int n = 1; n <= 4; ++n) {
        e.push_back(Datakit_File(s + "arma_" + std::to_string(n) + "_ico.bmp", WeaponIcon(n)));
        e.push_back(Datakit_File(s + "punto_mira_" + std::to_string(n) + ".bmp", Crosshair(n)));
        e.push_back(Datakit_File(s + "sangre_salpicada_" + std::to_string(n) + ".bmp", BloodSplash(n)));
        e.push_back(Datakit_File(s + "simbolo_escaner_ico_" + std::to_string(n) + ".bmp", Mark(kGold, 2)));
        // File numbers start at 1 but the levels at 0, so salud_1 shows one red bar and salud_4
        // four green ones.
        e.push_back(Datakit_File(o + "salud_" + std::to_string(n) + "_ico.bmp", HealthLevelIcon(n - 1)));
    }
    // The eight bot marks are identical, as are the eight player marks; they differ from each
    // other in both colour and shape. Only the team icons change with n.
    for (int n = 1; n <= 8; ++n) {
        e.push_back(Datakit_File(s + "bot_escaner_ico_" + std::to_string(n) + ".bmp", Mark(kRed, 0)));
        e.push_back(Datakit_File(s + "jugador_escaner_ico_" + std::to_string(n) + ".bmp", Mark(kBlue, 1)));
        e.push_back(Datakit_File(o + "equipo_" + std::string(1, static_cast<char>('A' + n - 1)) + "_ico.bmp",
                                 TeamIcon(n - 1)));
    }
    AddBothLanguages(e, s + "puntuacion_ico", [](bool en) { return LabelIcon(en ? "SCORE" : "PUNTOS", kGold); });
    AddBothLanguages(e, s + "record_ico", [](bool en) { return LabelIcon(en ? "BEST" : "RECORD", kGreen); });
    AddBothLanguages(e, s + "panel_objetivos", [](bool en) {
        return Panel(512, 360, en ? "OBJECTIVES" : "OBJETIVOS").Bmp();
    });
    AddBothLanguages(e, s + "inventario", [](bool en) { return InventoryPanel(en ? "INVENTORY" : "INVENTARIO"); });
    AddBothLanguages(e, s + "acciones", [](bool en) { return ActionsPanel(en ? "ACTIONS" : "ACCIONES"); });
    AddBothLanguages(e, o + "fin_partida_online", [](bool en) {
        Canvas c = Panel(780, 300, en ? "GAME OVER" : "FIN DE LA PARTIDA");
        c.WriteCentred(60, en ? "GAME OVER" : "FIN DE LA PARTIDA", 4, kGold);
        return c.Bmp();
    });
    AddBothLanguages(e, o + "no_fin_partida_online", [](bool en) {
        return Banner(360, 64, en ? "YOU ARE OUT" : "ELIMINADO", 2, kRed);
    });
    AddBothLanguages(e, o + "no_fin_partida_srv_online", [](bool en) {
        return Banner(360, 64, en ? "SERVER: YOU ARE OUT" : "SERVIDOR: ELIMINADO", 2, kRed);
    });
    {
        Canvas line(480, 28, kPanel);
        line.Outline(0, 0, 480, 28, Rgb {60, 80, 110});
        e.push_back(Datakit_File(o + "linea_marcador_frags.bmp", line.Bmp()));
    }
    const char* objects[] = {"objeto_00", "objeto_01", "objeto_02", "objeto_03"};
    for (int n = 0; n < 4; ++n)
        e.push_back(Datakit_File(std::string("bmp\\HUD\\objetos\\") + objects[n] + ".bmp", ObjectIcon(n)));
    // 4 x 4 stands for "no picture".
    e.push_back(Datakit_File("bmp\\HUD\\objetos\\objeto_00_imagen.bmp", Canvas(4, 4).Bmp()));
    {
        Canvas big(128, 128, kPanel);
        big.Ring(40, 64, 30, 10, kGold);
        big.Rect(64, 58, 60, 12, kGold);
        big.Rect(100, 70, 10, 20, kGold);
        e.push_back(Datakit_File("bmp\\HUD\\objetos\\objeto_01_imagen.bmp", big.Bmp()));
    }
    return e;
}
} // namespace

std::vector<DatakitEntry> Hud_AssetEntries()
{
    std::vector<DatakitEntry> e = {
        Datakit_Folder("bmp\\fuentes\\2"),   Datakit_Folder("bmp\\HUD\\online"), Datakit_Folder("bmp\\HUD\\overlays"),
        Datakit_Folder("bmp\\HUD\\barras"), Datakit_Folder("bmp\\HUD\\objetos"), Datakit_Folder("bmp\\intros"),
    };
    for (int size = 1; size <= 2; ++size)
        for (int font = 1; font <= 31; ++font) {
            // The skip applies to size 1 alone, so the two sizes add 28 and 31 fonts, 59 files in
            // all.
            if (size == 1 && font >= 27 && font <= 29)
                continue;
            char name[64];
            std::snprintf(name, sizeof name, "bmp\\fuentes\\%d\\fuente_%02d.bmp", size, font);
            e.push_back(Datakit_File(name, Font_LargeImage(size, font)));
        }
    for (DatakitEntry& p : Pictures())
        e.push_back(std::move(p));
    // The chat line's chime and the two sounds of the weapon adjustment mode
    // (its sub-mode click; the save uses the menus' "menu4").
    e.push_back(Datakit_File("wav\\mensaje_chat.wav", Shell_ToneWav({{988, 988, 70}, {1319, 1319, 110}})));
    e.push_back(Datakit_File("wav\\objeto.wav", Shell_ToneWav({{1200, 800, 60}})));
    return e;
}

Bytes Hud_Picture(const std::string& name)
{
    // The comparison is exact, so case, backslashes and the extension must match. The entries
    // belong to a temporary list, which is why the bytes can be moved out instead of copied.
    for (DatakitEntry& p : Pictures())
        if (p.path == "bmp\\" + name)
            return std::move(p.data);
    return {};
}

} // namespace datakit
