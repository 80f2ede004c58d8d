/*
 * Builds two boned, animated models and seven paletted images as file bytes, from plain geometry
 * and formulas. For the models, outline helpers feed AddPrism, which appends to an ActorBodyDesc,
 * and Sampled turns a pose function into one keyed path per bone. The images go through GreyImage,
 * which evaluates a shade function at each pixel and sends the level through a colour ramp. Bones
 * are addressed by their position in the body's bone list, so bone list, prisms and pose function
 * must agree on the numbers. Logo_DemoEntries gathers the results as folder entries.
 */
#include "datakit/LogoFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "Engine/EngineFont.h"
#include "Logo/Logo.h"
#include "datakit/BitmapFiles.h"

namespace datakit {

// The position here is also the bone's number in Logo_FirstFigure. The gears take entries 1 to 8
// by index, while the other names are written out there again, so both lists must keep the same
// order. The figure's hub bone, number 18, is not in this list.
const char* const kLogoFigureBones[18] = {
    "BONE01",  "GEAR01B", "GEAR02B", "GEAR03B", "GEAR04B", "GEAR05B", "GEAR06B", "GEAR07B", "GEAR08B",
    "VESTRELB", "LINKTO", "R_CYL01", "R_CYL02", "L_CYL01", "L_CYL02", "CORONA",  "BONE22",  "BONE28",
};

namespace {
constexpr float kPi = 3.14159265358979f;

struct P2 {
    float x, z;
};

// A flat part of a figure: an outline in the bone's x-z plane, star-shaped
// about its centre, made solid between y0 and y1.
void AddPrism(ActorBodyDesc& b, int bone, const std::vector<P2>& outline, P2 centre, float y0, float y1, int material)
{
    // Triangles of different edges share no vertices apart from a cap's centre: each cap takes 1 +
    // 2n and the sides 4n. A rectangle costs 34 vertices, 16 triangles and 6 normals.
    const int n = static_cast<int>(outline.size());
    auto vertex = [&](float x, float y, float z) {
        // Positions are relative to the bone. The texture is projected along y, with -300 to 300
        // mapped to 0 to 1, so x = 0 gives 0.5 and both ends of a side wall's depth share one
        // texture point.
        b.vertices.push_back(ActorVertex {x, y, z, (x + 300) / 600, (z + 300) / 600, bone, true});
        return static_cast<int>(b.vertices.size()) - 1;
    };
    auto normal = [&](float x, float y, float z) {
        const float l = std::sqrt(x * x + y * y + z * z);
        b.normals.push_back(ActorNormal {x / l, y / l, z / l, bone, true});
        return static_cast<int>(b.normals.size()) - 1;
    };
    // Corners a, b, c counter-clockwise seen from outside along the normal.
    auto face = [&](int v0, int v1, int v2, int nIndex) {
        // One normal for all three corners keeps the faces flat and the edges hard.
        b.levels[0].push_back(ActorFace {{v0, v1, v2}, {nIndex, nIndex, nIndex}, material});
    };
    // Each cap is a fan about the centre, which is why every outline point must be visible from
    // there: otherwise triangles would overlap or spill over the outline.
    for (int side = 0; side < 2; ++side) {
        const float y = side == 0 ? y0 : y1;
        const int nIndex = normal(0, side == 0 ? -1.0f : 1.0f, 0);
        const int c = vertex(centre.x, y, centre.z);
        for (int i = 0; i < n; ++i) {
            const P2& p = outline[i];
            const P2& q = outline[(i + 1) % n];
            const int a = vertex(p.x, y, p.z);
            const int d = vertex(q.x, y, q.z);
            // Seen from -y an outline that runs counter-clockwise in x-z
            // (x right, z up) keeps its order; from +y it flips.
            if (side == 0)
                face(c, a, d, nIndex);
            else
                face(c, d, a, nIndex);
        }
    }
    for (int i = 0; i < n; ++i) {
        const P2& p = outline[i];
        const P2& q = outline[(i + 1) % n];
        // The edge direction turned a quarter turn: on a counter-clockwise rectangle the bottom
        // edge runs towards +x and gets (0, 0, -1), pointing outwards. Consecutive outline points
        // must differ, since an edge of no length would make normal divide by zero.
        const int nIndex = normal(q.z - p.z, 0, p.x - q.x);
        const int a = vertex(p.x, y0, p.z), bb = vertex(q.x, y0, q.z);
        const int c = vertex(q.x, y1, q.z), d = vertex(p.x, y1, p.z);
        face(a, c, bb, nIndex);
        face(a, d, c, nIndex);
    }
}

// Counter-clockwise, as AddPrism needs, only while x0 < x1 and z0 < z1.
std::vector<P2> Rectangle(float x0, float z0, float x1, float z1)
{
    return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
}

// Four points a tooth at even angles, two on the outer radius for the tip and two on the inner for
// the gap. Gear(12, 52, 64) gives 48 points 7.5 degrees apart.
std::vector<P2> Gear(int teeth, float inner, float outer)
{
    std::vector<P2> out;
    for (int i = 0; i < teeth * 4; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(teeth * 4);
        const float r = (i % 4 == 1 || i % 4 == 2) ? outer : inner;
        out.push_back(P2 {r * std::cos(a), r * std::sin(a)});
    }
    return out;
}

// Tips and notches alternate, beginning with a tip straight up; five points give ten corners 36
// degrees apart.
std::vector<P2> Star(int points, float inner, float outer)
{
    std::vector<P2> out;
    for (int i = 0; i < points * 2; ++i) {
        const float a = kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(points);
        const float r = i % 2 ? inner : outer;
        out.push_back(P2 {r * std::cos(a), r * std::sin(a)});
    }
    return out;
}

ActorBone Bone(const char* name, int parent, float x, float y, float z)
{
    ActorBone b;
    b.name = name;
    b.parent = parent;
    // Elements 9 to 11 take the offset from the parent; the others keep ActorBone's defaults.
    b.attachment[9] = x;
    b.attachment[10] = y;
    b.attachment[11] = z;
    return b;
}

// A default Key is the rest pose, which the pose functions return for bones that do not move.
struct Key {
    float angle = 0;            // about the bone's y axis (towards the viewer)
    float lift = 0;             // along the bone's z axis
};

// One path per bone, keyed every tenth of a second over the duration.
ActorMotionDesc Sampled(const std::string& name, const std::vector<ActorBone>& bones, float duration,
                        const std::function<Key(int bone, float t)>& pose)
{
    ActorMotionDesc m;
    m.name = name;
    // A motion of no length has one key.
    const int keys = duration > 0 ? std::max(2, static_cast<int>(std::lround(duration * 10)) + 1) : 1;
    for (size_t bone = 0; bone < bones.size(); ++bone) {
        // Names and paths are pushed in the same pass, so entry i of both belongs to bone i.
        m.jointNames.push_back(bones[bone].name);
        ActorPathDesc p;
        p.rotation.interpolation = 1;
        p.rotation.regular = true;
        p.translation.regular = true;
        bool lifts = false;
        for (int k = 0; k < keys; ++k) {
            // The keys run evenly from 0 to the duration: 3 seconds give 31 keys 0.1 apart, 0.25
            // seconds give 4 keys about 0.083 apart. A single key takes time 0, because keys - 1
            // would then be a zero divisor.
            const float t = keys > 1 ? duration * static_cast<float>(k) / static_cast<float>(keys - 1) : 0.0f;
            const Key key = pose(static_cast<int>(bone), t);
            // A quaternion with its scalar part first, turning about y, hence the half angles.
            p.rotation.keys.push_back(ActorQuatKey {t, std::cos(key.angle / 2), 0, std::sin(key.angle / 2), 0});
            p.translation.keys.push_back(ActorVecKey {t, 0, 0, key.lift});
            lifts = lifts || key.lift != 0;
        }
        // A bone that is never lifted gets no translation keys. One non-zero lift keeps the whole
        // set, at the same times as the rotation keys.
        if (!lifts)
            p.translation.keys.clear();
        m.paths.push_back(p);
    }
    return m;
}

// ---- Images ----

using Shade = std::function<float(float x, float y)>;   // 0-1 at the pixel centre, from the image centre

// A grey-level image through a palette running from black to colour.
Bytes GreyImage(int width, int height, uint32_t colour, const Shade& shade)
{
    BmpFile f;
    f.image.width = width;
    f.image.height = height;
    f.image.bytesPerPixel = 1;
    f.image.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Sampling at pixel centres keeps the image symmetric: a width of 128 runs from -63.5
            // to 63.5. The clamp lets shades add several terms and exceed 1.
            const float v = std::clamp(shade(x + 0.5f - width / 2.0f, y + 0.5f - height / 2.0f), 0.0f, 1.0f);
            f.image.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::lround(v * 255));
        }
    }
    const float r = ((colour >> 16) & 0xFF) / 255.0f, g = ((colour >> 8) & 0xFF) / 255.0f, b = (colour & 0xFF) / 255.0f;
    for (int i = 0; i < 256; ++i) {
        // Past the middle the colour runs into white, so the centre burns.
        const float t = i / 255.0f;
        // The lower half ramps from black to the colour, so index 64 of 0x80A0FF is 0x405080, half
        // of it; then w rises to 1 and the last index is white. With white as the colour the ramp
        // is already full at the middle, which doubles the shade: 0.25 comes out as grey 128.
        const float w = std::max(0.0f, t * 2 - 1);
        auto channel = [&](float c) {
            return static_cast<uint32_t>(std::lround(std::min(1.0f, t * c * 2) * (1 - w) * 255 + w * 255));
        };
        f.palette.push_back((channel(r) << 16) | (channel(g) << 8) | channel(b));
    }
    return WriteBmp(f);
}

// 1 at the centre, about 0.37 at the radius and 0.02 at twice the radius.
float Glow(float x, float y, float radius)
{
    return std::exp(-(x * x + y * y) / (radius * radius));
}

// The long rays of a burst: spikes through the centre, fading with distance.
float Rays(float x, float y, int spikes, float thickness, float length)
{
    const float r = std::sqrt(x * x + y * y);
    float best = 0;
    for (int i = 0; i < spikes; ++i) {
        // Half a turn is enough because each spike is a whole line through the centre: four spikes
        // show eight rays 45 degrees apart. Taking the strongest line instead of the sum keeps the
        // crossing from exceeding 1.
        const float a = kPi * static_cast<float>(i) / static_cast<float>(spikes);
        const float across = std::fabs(-std::sin(a) * x + std::cos(a) * y);
        best = std::max(best, std::exp(-(across * across) / (thickness * thickness)));
    }
    return best * std::max(0.0f, 1 - r / length);
}

// Text in the engine's glyphs, each glyph pixel scale x scale, centred, with
// a soft glow around it.
Shade Text(const char* text, int scale, int width, int height)
{
    const int columns = static_cast<int>(std::strlen(text)) * kEngineFontCellWidth;
    const int left = (width - columns * scale) / 2;
    const int top = (height - kEngineFontCellHeight * scale) / 2;
    auto ink = [=](int px, int py) {
        // Integer division rounds towards zero, so a pixel just left of the text also lands in
        // column 0. The check below therefore compares px and py themselves with the left and top
        // edges.
        const int gx = (px - left) / scale, gy = (py - top) / scale;
        if (px < left || py < top || gx >= columns || gy >= kEngineFontCellHeight)
            return 0.0f;
        // The unsigned cast keeps characters above 127 from becoming negative table indices. Bit 7
        // of a glyph row is its leftmost column.
        const unsigned char c = static_cast<unsigned char>(text[gx / kEngineFontCellWidth]);
        return ((veEngineFont_Glyphs[c][gy] >> (7 - gx % kEngineFontCellWidth)) & 1) ? 1.0f : 0.0f;
    };
    // The shade keeps the text pointer, not a copy, so the string must outlive it. Width and
    // height must equal those given to GreyImage, because they undo its centring here.
    return [=](float x, float y) {
        const int px = static_cast<int>(x + width / 2.0f), py = static_cast<int>(y + height / 2.0f);
        float glow = 0;
        // Looks for ink in the 5 x 5 pixels around: a direct neighbour lends 0.37, a corner two
        // steps off both ways 0.13. The maximum keeps glows of nearby strokes from adding up.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                glow = std::max(glow, ink(px + dx, py + dy) * (0.45f - 0.08f * (std::abs(dx) + std::abs(dy))));
        return std::max(ink(px, py), glow);
    };
}
} // namespace

ActorBytes Logo_FirstFigure(const LogoFigureOptions& options)
{
    ActorBodyDesc b;
    b.materials = {
        ActorMaterial {"acero", 150, 155, 175, {}, 0},
        ActorMaterial {"laton", 205, 165, 70, {}, 0},
        ActorMaterial {"estrella", 255, 240, 160, {}, 0},
        ActorMaterial {"cobre", 200, 110, 60, {}, 0},
    };
    enum { kSteel = 0, kBrass = 1, kStarM = 2, kCopper = 3 };
    // Model space: x to the right, z up, -y towards the viewer; the logo
    // turns it upright.
    std::vector<ActorBone>& bones = b.bones;
    // The order of these calls fixes the bone numbers used as parents, in the AddPrism calls and
    // in the pose function. Each piston rod hangs from its cylinder, 11 or 13, at the cylinder's
    // top, 100 up.
    bones.push_back(Bone("BONE01", -1, 0, 0, 0));
    for (int i = 0; i < 8; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / 8;
        bones.push_back(Bone(kLogoFigureBones[1 + i], 0, 170 * std::cos(a), 0, 170 * std::sin(a)));
    }
    bones.push_back(Bone("VESTRELB", 0, 0, -12, 290));
    bones.push_back(Bone("LINKTO", 0, 0, 6, 60));
    bones.push_back(Bone("R_CYL01", 0, 250, 0, -120));
    bones.push_back(Bone("R_CYL02", 11, 0, 0, 100));
    bones.push_back(Bone("L_CYL01", 0, -250, 0, -120));
    bones.push_back(Bone("L_CYL02", 13, 0, 0, 100));
    bones.push_back(Bone("CORONA", 0, 0, -20, 350));
    bones.push_back(Bone("BONE22", 0, -110, -20, 240));
    bones.push_back(Bone("BONE28", 0, 110, -20, 240));
    bones.push_back(Bone("EJE", 0, 0, 0, 0));   // the hub turns on its axle, the frame stays

    // Gears and star are drawn around their bone's origin, so they spin in place. Bones 0 and 15
    // get no geometry.
    AddPrism(b, 18, Gear(12, 52, 64), {0, 0}, -14, 14, kSteel);
    for (int i = 0; i < 8; ++i)
        AddPrism(b, 1 + i, Gear(10, 44, 56), {0, 0}, -8, 8, kBrass);
    AddPrism(b, 9, Star(5, 18, 46), {0, 0}, -6, 6, kStarM);
    AddPrism(b, 10, Rectangle(-8, 0, 8, 190), {0, 95}, -4, 4, kSteel);
    for (int side : {11, 13}) {
        AddPrism(b, side, Rectangle(-16, 0, 16, 100), {0, 50}, -16, 16, kSteel);
        AddPrism(b, side + 1, Rectangle(-6, 0, 6, 80), {0, 40}, -6, 6, kCopper);
    }
    for (int electrode : {16, 17})
        AddPrism(b, electrode, Rectangle(-6, -30, 6, 6), {0, -12}, -6, 6, kCopper);

    // The bone is renamed, not erased, so that bone numbers and parents stay valid. This must come
    // before the body is copied and the motion sampled, so that both carry the new name. A name
    // that no bone has changes nothing.
    const auto dropped = std::find_if(bones.begin(), bones.end(),
                                      [&](const ActorBone& bone) { return bone.name == options.leaveOut; });
    if (dropped != bones.end())
        dropped->name = "SIN_NOMBRE";
    b.boxMin[0] = -270;
    b.boxMin[1] = -40;
    b.boxMin[2] = -125;
    b.boxMax[0] = 270;
    b.boxMax[1] = 40;
    b.boxMax[2] = 360;

    ActorFileDesc f;
    f.body = b;
    if (options.withMotion) {
        // The gears mesh, so neighbours turn opposite ways; the pistons work
        // in turn and the star spins.
        f.motions.push_back(Actor_WriteMotion(Sampled("arranque", bones, options.duration, [](int bone, float t) {
            // Eight is even, so the alternation also holds between gear 8 and gear 1. The pistons
            // make 1.5 cycles a second, half a cycle apart, 25 units to either side.
            Key k;
            if (bone >= 1 && bone <= 8)
                k.angle = ((bone % 2) ? 1.0f : -1.0f) * 2.2f * t;
            else if (bone == 18)
                k.angle = -0.6f * t;
            else if (bone == 9)
                k.angle = 3.0f * t;
            else if (bone == 12 || bone == 14)
                k.lift = 25.0f * std::sin(2 * kPi * 1.5f * t + (bone == 12 ? 0.0f : kPi));
            return k;
        })));
    }
    return Actor_WriteFile(f);
}

ActorBytes Logo_SecondFigure()
{
    ActorBodyDesc b;
    b.materials = {ActorMaterial {"emblema", 235, 200, 80, {}, 0}, ActorMaterial {"aro", 120, 170, 255, {}, 0}};
    b.bones.push_back(Bone("EMBLEMA", -1, 0, 0, 0));
    // A "Z" of three bars inside a ring of 24 segments, 90 units across: the
    // logo brings it from the viewer's eye to 100 units in front of it.
    AddPrism(b, 0, Rectangle(-22, 13, 22, 21), {0, 17}, -2, 2, 0);
    AddPrism(b, 0, Rectangle(-22, -21, 22, -13), {0, -17}, -2, 2, 0);
    const std::vector<P2> slash = {{14, 13}, {22, 13}, {-14, -13}, {-22, -13}};
    AddPrism(b, 0, slash, {0, 0}, -2, 2, 0);
    // Each piece spans 15 degrees between radii 42 and 45. Its fan centre is the middle of the
    // band, at 43.5, since the ring's own centre lies outside the piece.
    for (int i = 0; i < 24; ++i) {
        const float a0 = 2 * kPi * i / 24, a1 = 2 * kPi * (i + 1) / 24;
        const std::vector<P2> piece = {{42 * std::cos(a0), 42 * std::sin(a0)}, {45 * std::cos(a0), 45 * std::sin(a0)},
                                       {45 * std::cos(a1), 45 * std::sin(a1)}, {42 * std::cos(a1), 42 * std::sin(a1)}};
        const float am = (a0 + a1) / 2;
        AddPrism(b, 0, piece, {43.5f * std::cos(am), 43.5f * std::sin(am)}, -1.5f, 1.5f, 1);
    }
    // The ring's outer radius is the largest extent, so a cube of that size holds the emblem,
    // though it is only 4 units thick.
    for (int i = 0; i < 3; ++i) {
        b.boxMin[i] = -45;
        b.boxMax[i] = 45;
    }
    ActorFileDesc f;
    f.body = b;
    // One second at rest: 11 unturned rotation keys and no translation keys.
    f.motions.push_back(Actor_WriteMotion(Sampled("quieto", b.bones, 1.0f, [](int, float) { return Key {}; })));
    return Actor_WriteFile(f);
}

ActorBytes Logo_FlareA()
{
    return GreyImage(128, 128, 0x80A0FF, [](float x, float y) { return Glow(x, y, 22) + 0.35f * Glow(x, y, 60); });
}

ActorBytes Logo_FlareAAlpha()
{
    // The linear factor reaches zero at 64 pixels, the distance to the image's edges, so the
    // square's outline does not show.
    return GreyImage(128, 128, 0xFFFFFF, [](float x, float y) {
        return std::max(0.0f, 1 - std::sqrt(x * x + y * y) / 64) * (0.4f + 0.6f * Glow(x, y, 30));
    });
}

ActorBytes Logo_FlareB()
{
    return GreyImage(128, 128, 0xFFE0A0, [](float x, float y) { return Rays(x, y, 4, 2.5f, 64) + Glow(x, y, 8); });
}

ActorBytes Logo_FlareBAlpha()
{
    // The same burst with slightly wider rays than Logo_FlareB. Near the centre, 5 pixels off a
    // ray's line, its colour term has dropped to 0.02 while this one is still at 0.13.
    return GreyImage(128, 128, 0xFFFFFF, [](float x, float y) { return Rays(x, y, 4, 3.5f, 64) + Glow(x, y, 10); });
}

ActorBytes Logo_Backdrop()
{
    return GreyImage(256, 256, 0x3060C0, [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        // A ring of radius 100, inside the half width of 128, fading to 0.37 of its peak about 9
        // pixels to either side.
        const float ring = std::exp(-((r - 100) * (r - 100)) / 80);
        return 0.35f * Glow(x, y, 110) + 0.8f * ring;
    });
}

ActorBytes Logo_TitleLine()
{
    return GreyImage(512, 64, 0x90C0FF, Text("MOTOR 3D  -  DESDE EL CODIGO", 2, 512, 64));
}

ActorBytes Logo_Title()
{
    return GreyImage(512, 128, 0xFFC040, Text("ZORVANE 3D", 6, 512, 128));
}

std::vector<DatakitEntry> Logo_DemoEntries(const LogoFigureOptions& options)
{
    // Only the first figure depends on the options.
    return {
        Datakit_Folder("logo"),
        Datakit_File(kLogoFirstFigureFile, Logo_FirstFigure(options)),
        Datakit_File(kLogoSecondFigureFile, Logo_SecondFigure()),
        Datakit_File(kLogoFlareAFile, Logo_FlareA()),
        Datakit_File(kLogoFlareAAlphaFile, Logo_FlareAAlpha()),
        Datakit_File(kLogoFlareBFile, Logo_FlareB()),
        Datakit_File(kLogoFlareBAlphaFile, Logo_FlareBAlpha()),
        Datakit_File(kLogoBackdropFile, Logo_Backdrop()),
        Datakit_File(kLogoTitleLineFile, Logo_TitleLine()),
        Datakit_File(kLogoTitleFile, Logo_Title()),
    };
}

} // namespace datakit
