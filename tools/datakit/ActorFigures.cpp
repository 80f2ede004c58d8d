/*
 * Builds actors for tests and demos in code: a jointed figure, a three-bone figure and a chain,
 * each with a body and matching motions. Bodies consist of boxes tied to one bone each, the
 * figure's images are computed pixel by pixel, and its motions are sampled from pose functions
 * that turn a bone index and a time into a rotation and translation. Actor_PlayerFile joins body
 * and motions into the bytes of one file, which Actor_AddDemoFiles places in a file tree. The bone
 * index ties these together: parts table, joint names and pose functions must keep the same order.
 */
#include "datakit/ActorFigures.h"

#include "datakit/BitmapFiles.h"
#include "datakit/Collection.h"

#include <cmath>
#include <functional>

namespace datakit {

// Actor_PlayerFile writes the motions in this order. Each name must be one that Actor_FigureMotion
// compares against, as it fills in nothing for others.
const char* const kFigureMotionNames[9] = {"Walk", "Run",           "Hit",         "Die",        "Idle",
                                           "Shoot", "Die_de_frente", "Die_rodilla", "Die_vueltas"};

namespace {

constexpr float kPi = 3.14159265f;

struct Q {
    float w, x, y, z;
};

// Quaternion product. The order counts: Mul(a, b) turns by b first and then by a, so the walk's
// spine twists about y before it leans about x.
Q Mul(const Q& a, const Q& b)
{
    return Q{a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
             a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// The axis must have length 1, or the result is not a pure rotation. The formula needs the half
// angle, hence 360: for 90 degrees h is pi / 4, and w and the axis part are both about 0.707.
Q Axis(float ax, float ay, float az, float degrees)
{
    const float h = degrees * kPi / 360.0f;
    const float s = std::sin(h);
    return Q{std::cos(h), ax * s, ay * s, az * s};
}
// Angles are in degrees. The figure stands along y and faces +z, so a negative turn about x swings
// a hanging limb forward and a positive one backward.
Q RotX(float d) { return Axis(1, 0, 0, d); }
Q RotY(float d) { return Axis(0, 1, 0, d); }
Q RotZ(float d) { return Axis(0, 0, 1, d); }

struct V {
    float x, y, z;
};

V Sub(const V& a, const V& b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; }
V Cross(const V& a, const V& b) { return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// ---- Geometry ----

// Adds a box to the body on one bone: 4 vertices and one normal per side,
// two faces per side wound counter-clockwise seen from outside. front is
// the material of the +z side, sides that of the others.
void AddBox(ActorBodyDesc& b, int bone, V m, V M, int sides, int front)
{
    struct Side {
        V normal;
        V u, v;  // texture axes
    };
    static const Side kSides[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
    };
    const V size = Sub(M, m);
    for (const Side& s : kSides) {
        // The side's four corners: its fixed coordinate and the two others.
        V corners[4];
        const float fx = s.normal.x > 0 ? M.x : m.x, fy = s.normal.y > 0 ? M.y : m.y, fz = s.normal.z > 0 ? M.z : m.z;
        for (int c = 0; c < 4; ++c) {
            // The two flags go round the rectangle: (0,0), (1,0), (1,1), (0,1). Neighbouring
            // corners thus share an edge, which the split into triangles 0-1-2 and 0-2-3 needs.
            const bool a = c == 1 || c == 2, d = c >= 2;
            V p{};
            if (s.normal.x != 0)
                p = V{fx, a ? M.y : m.y, d ? M.z : m.z};
            else if (s.normal.y != 0)
                p = V{a ? M.x : m.x, fy, d ? M.z : m.z};
            else
                p = V{a ? M.x : m.x, d ? M.y : m.y, fz};
            corners[c] = p;
        }
        // The normal that the corner order yields is compared with the side's own. On the +y side
        // x cross z gives -y, so corners 1 and 3 change places; this reverses the winding and
        // keeps corner 0 as the start of both triangles.
        const V n = Cross(Sub(corners[1], corners[0]), Sub(corners[2], corners[0]));
        if (Dot(n, s.normal) < 0) {
            const V t = corners[1];
            corners[1] = corners[3];
            corners[3] = t;
        }
        const int base = static_cast<int>(b.vertices.size());
        for (const V& p : corners) {
            // Texture coordinates run over the side along its two axes.
            const V r = Sub(p, m);
            auto along = [&](const V& axis, float extent) {
                const float sizeAlong = std::fabs(axis.x) * size.x + std::fabs(axis.y) * size.y + std::fabs(axis.z) * size.z;
                // On a negative axis the product runs from -size to 0, and adding the size brings
                // it to 0 to size. With axis -y and a height of 40 the top gives v = 0 and the
                // bottom v = 1. A side of no extent gets 0 instead of a division by zero.
                const float pos = Dot(r, axis) + (axis.x < 0 || axis.y < 0 || axis.z < 0 ? sizeAlong : 0.0f);
                return sizeAlong > 0 ? pos / sizeAlong * extent : 0.0f;
            };
            b.vertices.push_back(ActorVertex{p.x, p.y, p.z, along(s.u, 1.0f), along(s.v, 1.0f), bone, true});
        }
        const int normal = static_cast<int>(b.normals.size());
        b.normals.push_back(ActorNormal{s.normal.x, s.normal.y, s.normal.z, bone, true});
        const int material = s.normal.z > 0 ? front : sides;
        b.levels[0].push_back(ActorFace{{base, base + 1, base + 2}, {normal, normal, normal}, material});
        b.levels[0].push_back(ActorFace{{base, base + 2, base + 3}, {normal, normal, normal}, material});
    }
}

// parent is an index into the body's bones, -1 for the root. at is the joint's place relative to
// the parent and goes into elements 9 to 11; the elements before them keep what ActorBone sets.
// The box m to M is in the bone's own space.
ActorBone Bone(const char* name, int parent, V at, V m, V M)
{
    ActorBone b;
    b.name = name;
    b.parent = parent;
    b.attachment[9] = at.x;
    b.attachment[10] = at.y;
    b.attachment[11] = at.z;
    b.boxMin[0] = m.x;
    b.boxMin[1] = m.y;
    b.boxMin[2] = m.z;
    b.boxMax[0] = M.x;
    b.boxMax[1] = M.y;
    b.boxMax[2] = M.z;
    return b;
}

// ---- Images ----

struct Rgb {
    int r, g, b;
};

Rgb FromWord(uint32_t c) { return Rgb{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)}; }

// Drops the fraction, then limits to 0 to 255, because Image casts to bytes and Grain can return
// up to 1.07.
Rgb Shade(Rgb c, float f)
{
    auto k = [f](int v) { const int s = static_cast<int>(v * f); return s < 0 ? 0 : (s > 255 ? 255 : s); };
    return Rgb{k(c.r), k(c.g), k(c.b)};
}

ActorBytes Image(int size, const std::function<Rgb(int x, int y)>& pixel)
{
    BmpFile f;
    f.image.width = f.image.height = size;
    f.image.bytesPerPixel = 3;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Rgb c = pixel(x, y);
            // Blue first: a 24-bit BMP stores its pixels as blue, green, red.
            f.image.pixels.push_back(static_cast<uint8_t>(c.b));
            f.image.pixels.push_back(static_cast<uint8_t>(c.g));
            f.image.pixels.push_back(static_cast<uint8_t>(c.r));
        }
    return WriteBmp(f);
}

// A little grain, the same every build.
float Grain(int x, int y)
{
    // Unsigned arithmetic, so overflow wraps in a defined way. Taking the mix modulo 16 gives 0 to
    // 15, hence a factor from 0.92 to 1.07.
    const uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    return 0.92f + static_cast<float>((h >> 7) % 16) / 100.0f;
}

const Rgb kSkin{224, 172, 140};

ActorBytes SkinImage()
{
    return Image(32, [](int x, int y) { return Shade(kSkin, Grain(x, y)); });
}

// Skin with eyebrows, two eyes with their whites and a mouth.
ActorBytes FaceImage()
{
    return Image(32, [](int x, int y) {
        const Rgb dark{40, 28, 20};
        // Returns 2 for the iris, 1 for the white and 0 outside. The iris is the 3 x 3 block round
        // the centre, since 1 + 1 still passes; the white is an ellipse reaching 3 pixels sideways
        // and 2 up and down.
        auto eye = [&](int cx) {
            const int dx = x - cx, dy = y - 12;
            if (dx * dx + dy * dy <= 2)
                return 2;
            if (dx * dx * 1 + dy * dy * 3 <= 12)
                return 1;
            return 0;
        };
        const int e = eye(10) > eye(21) ? eye(10) : eye(21);
        if (e == 2)
            return Rgb{30, 60, 110};
        if (e == 1)
            return Rgb{245, 245, 240};
        if (y == 8 && ((x >= 6 && x <= 13) || (x >= 18 && x <= 25)))
            return dark;
        if (y >= 23 && y <= 24 && x >= 11 && x <= 20)
            return Rgb{150, 60, 60};
        return Shade(kSkin, Grain(x, y));
    });
}

// Cloth of the shirt colour with a collar, seams and buttons.
ActorBytes ShirtImage(uint32_t colour)
{
    const Rgb base = FromWord(colour);
    return Image(32, [base](int x, int y) {
        // The first test that fits decides, so the collar covers the seams. Buttons sit beside the
        // middle seam at rows 4, 11, 18 and 25.
        if (y < 3)
            return Shade(base, 0.55f);
        if (x == 0 || x == 31 || x == 15 || x == 16)
            return Shade(base, 0.7f);
        if ((x == 14 || x == 17) && y % 7 == 4)
            return Rgb{230, 230, 220};
        return Shade(base, Grain(x, y) * (y % 4 == 0 ? 0.93f : 1.0f));
    });
}

ActorBytes TrouserImage()
{
    const Rgb base{52, 58, 82};
    return Image(32, [base](int x, int y) {
        if (x == 15 || x == 16)
            return Shade(base, 0.6f);
        if (y >= 29)
            return Rgb{40, 30, 24};  // boots
        return Shade(base, Grain(x, y));
    });
}

// ---- Motions ----

// Rotation and translation of one bone at a time.
struct BonePose {
    // The defaults mean no turn and no shift, so a pose function sets just the bones it moves.
    Q rotation{1, 0, 0, 0};
    V translation{0, 0, 0};
};
using PoseFn = std::function<BonePose(int bone, float t)>;

// Starts and ends with no speed, and stays at 0 before and at 1 after its range, which holds a
// pose once its span is over. 0.25 gives 0.0625 * 2.5 = 0.156.
float Ease(float t) { return t <= 0 ? 0 : (t >= 1 ? 1 : t * t * (3 - 2 * t)); }
float Clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }
float Positive(float v) { return v > 0 ? v : 0; }

// Calls the pose function for each bone at evenly spaced times, both ends included: 17 keys over 1
// second are 0.0625 apart. keys must be at least 2, as the spacing divides by keys - 1.
ActorMotionDesc Sampled(const std::string& name, float duration, int keys, bool looped, const PoseFn& fn)
{
    ActorMotionDesc m;
    m.name = name;
    // Indexed by bone, so the order and the names must be those of the parts table in
    // Actor_FigureBody.
    static const char* const kNames[kFigureBoneCount] = {
        "Bip01",          "Bip01 Spine",    "Bip01 Head",    "Bip01 L UpperArm", "Bip01 L Forearm", "Bip01 R UpperArm",
        "Bip01 R Forearm", "Bip01 R Hand",  "Bip01 L Thigh", "Bip01 L Calf",     "Bip01 R Thigh",   "Bip01 R Calf",
    };
    for (int bone = 0; bone < kFigureBoneCount; ++bone) {
        m.jointNames.push_back(kNames[bone]);
        ActorPathDesc p;
        p.looped = looped;
        p.rotation.interpolation = 1;
        p.rotation.regular = true;
        p.translation.interpolation = 0;
        p.translation.regular = true;
        bool moves = false;
        for (int k = 0; k < keys; ++k) {
            const float t = duration * static_cast<float>(k) / static_cast<float>(keys - 1);
            // A looped motion's last key repeats its first.
            const BonePose bp = fn(bone, looped && k == keys - 1 ? 0.0f : t);
            p.rotation.keys.push_back(ActorQuatKey{t, bp.rotation.w, bp.rotation.x, bp.rotation.y, bp.rotation.z});
            p.translation.keys.push_back(ActorVecKey{t, bp.translation.x, bp.translation.y, bp.translation.z});
            moves = moves || bp.translation.x != 0 || bp.translation.y != 0 || bp.translation.z != 0;
        }
        // A bone that is never shifted gets no translation keys. In the motions of this figure
        // that leaves them to the pelvis alone.
        if (!moves)
            p.translation.keys.clear();
        m.paths.push_back(p);
    }
    return m;
}

BonePose Walk(int bone, float t, float period, float legSwing, float kneeBend, float armSwing, float forearm, float lean, float bob)
{
    // One full cycle per period. At a quarter of it s is 1: with the walk's values the left thigh
    // stands at -25, forward, the right one at 25, and the right knee bends to 5 + 35 = 40 while
    // the left keeps 5. The arms swing against the leg of their side.
    const float p = 2 * kPi * t / period;
    const float s = std::sin(p);
    BonePose r;
    switch (bone) {
    // Twice the leg frequency, so once per step. The value runs from 0 to -2 * bob and is lowest
    // with the legs apart; subtracting bob keeps the pelvis from rising above its rest height.
    case kFigurePelvis: r.translation = V{0, bob * std::cos(2 * p) - bob, 0}; break;
    case kFigureSpine: r.rotation = Mul(RotX(lean), RotY(-6 * s)); break;
    case kFigureHead: r.rotation = RotY(4 * s); break;
    case kFigureLeftThigh: r.rotation = RotX(-legSwing * s); break;
    case kFigureRightThigh: r.rotation = RotX(legSwing * s); break;
    case kFigureLeftCalf: r.rotation = RotX(5 + kneeBend * Positive(-s)); break;
    case kFigureRightCalf: r.rotation = RotX(5 + kneeBend * Positive(s)); break;
    case kFigureLeftUpperArm: r.rotation = Mul(RotZ(-6), RotX(armSwing * s)); break;
    case kFigureRightUpperArm: r.rotation = Mul(RotZ(6), RotX(-armSwing * s)); break;
    case kFigureLeftForearm:
    case kFigureRightForearm: r.rotation = RotX(forearm); break;
    default: break;
    }
    return r;
}

BonePose Idle(int bone, float t)
{
    // The 2 seconds must equal the duration given in Actor_FigureMotion, or the loop would jump at
    // its end. The head turns at half the rate, out to 8 degrees at 1 second and back to 0 at 2.
    const float p = 2 * kPi * t / 2.0f;
    BonePose r;
    switch (bone) {
    case kFigureSpine: r.rotation = RotX(2 * std::sin(p)); break;
    case kFigureHead: r.rotation = Mul(RotY(8 * std::sin(p * 0.5f)), RotX(-2 * std::sin(p))); break;
    case kFigureLeftUpperArm: r.rotation = RotZ(-5 - 2 * std::sin(p)); break;
    case kFigureRightUpperArm: r.rotation = RotZ(5 + 2 * std::sin(p)); break;
    case kFigureLeftForearm:
    case kFigureRightForearm: r.rotation = RotX(-8); break;
    case kFigurePelvis: r.translation = V{0, -0.8f + 0.8f * std::cos(p), 0}; break;
    default: break;
    }
    return r;
}

BonePose Hit(int bone, float t)
{
    // Half a sine wave: 0 at the start, 1 at 0.25 seconds and 0 again at 0.5, so the body is
    // thrown back and returns to its rest pose.
    const float k = std::sin(kPi * Clamp01(t / 0.5f));
    BonePose r;
    switch (bone) {
    case kFigurePelvis: r.translation = V{0, -3 * k, -8 * k}; break;
    case kFigureSpine: r.rotation = RotX(-22 * k); break;
    case kFigureHead: r.rotation = RotX(-18 * k); break;
    case kFigureLeftUpperArm: r.rotation = RotZ(-45 * k); break;
    case kFigureRightUpperArm: r.rotation = RotZ(45 * k); break;
    case kFigureLeftForearm:
    case kFigureRightForearm: r.rotation = RotX(-40 * k); break;
    case kFigureLeftCalf:
    case kFigureRightCalf: r.rotation = RotX(15 * k); break;
    default: break;
    }
    return r;
}

// kick climbs evenly to 1 within 0.08 seconds and then dies away, to about 0.02 when the motion
// ends at 0.4. The aiming pose under it does not depend on time.
BonePose Shoot(int bone, float t)
{
    // The right arm points forward; the shot kicks it up and back.
    const float kick = t < 0.08f ? t / 0.08f : std::exp(-(t - 0.08f) * 12);
    BonePose r;
    switch (bone) {
    case kFigureSpine: r.rotation = RotY(-10); break;
    case kFigureHead: r.rotation = RotY(8); break;
    case kFigureRightUpperArm: r.rotation = RotX(-90 + 18 * kick); break;
    case kFigureRightForearm: r.rotation = RotX(-6 * kick); break;
    case kFigureLeftUpperArm: r.rotation = Mul(RotZ(20), RotX(-55)); break;
    case kFigureLeftForearm: r.rotation = RotX(-50); break;
    case kFigurePelvis: r.translation = V{0, 0, -3 * kick}; break;
    default: break;
    }
    return r;
}

// A fall onto the back (direction -1) or onto the front (+1) over the
// time span [start, end], with the legs and arms giving way.
BonePose Fall(int bone, float t, float start, float end, float direction, BonePose standing)
{
    // 0 up to start and 1 from end on, so the lying pose holds for the keys that remain. end must
    // be later than start.
    const float k = Ease((t - start) / (end - start));
    BonePose r = standing;
    switch (bone) {
    case kFigurePelvis:
        // The tilt is applied first and the standing rotation after it, so the body tips about its
        // own sideways axis even when it has turned.
        r.rotation = Mul(standing.rotation, RotX(90 * direction * k));
        // The height moves from where standing left it to -84: from the kneeling -40 it has 44
        // still to go. The falls thus end at the same height, 11 above the ground for a pelvis
        // joint at 95.
        r.translation = V{standing.translation.x, standing.translation.y + (-84 - standing.translation.y) * k,
                          standing.translation.z + 45 * direction * k};
        break;
    case kFigureSpine: r.rotation = RotX(-10 * direction * k); break;
    case kFigureHead: r.rotation = RotX(-25 * direction * std::sin(kPi * k)); break;
    case kFigureLeftUpperArm: r.rotation = Mul(RotZ(-70 * k), RotX(-40 * direction * k)); break;
    case kFigureRightUpperArm: r.rotation = Mul(RotZ(70 * k), RotX(-40 * direction * k)); break;
    case kFigureLeftCalf:
    case kFigureRightCalf: r.rotation = RotX(35 * std::sin(kPi * k)); break;
    default: break;
    }
    return r;
}

BonePose Die(int bone, float t) { return Fall(bone, t, 0.1f, 1.2f, -1, BonePose{}); }
BonePose DieFront(int bone, float t) { return Fall(bone, t, 0.1f, 1.2f, 1, BonePose{}); }

// Sinks to the knees, then falls forward.
BonePose DieKnees(int bone, float t)
{
    // On the knees at 0.7 seconds, held until 0.9, then Fall takes over until 1.8.
    const float k = Ease(t / 0.7f);
    BonePose kneel;
    switch (bone) {
    case kFigurePelvis: kneel.translation = V{0, -40 * k, 0}; break;
    case kFigureLeftCalf:
    case kFigureRightCalf: kneel.rotation = RotX(90 * k); break;
    case kFigureSpine: kneel.rotation = RotX(15 * k); break;
    case kFigureHead: kneel.rotation = RotX(20 * k); break;
    case kFigureLeftUpperArm:
    case kFigureRightUpperArm: kneel.rotation = RotX(-20 * k); break;
    default: break;
    }
    if (t <= 0.9f)
        return kneel;
    BonePose r = Fall(bone, t, 0.9f, 1.8f, 1, kneel);
    // Fall would bend the calves from 0 again. Here they go on from the kneeling 90 degrees at 0.9
    // seconds to 30 at 1.8.
    if (bone == kFigureLeftCalf || bone == kFigureRightCalf)
        r.rotation = RotX(90 - 60 * Ease((t - 0.9f) / 0.9f));
    return r;
}

// Spins twice about itself, then falls onto its back.
BonePose DieSpin(int bone, float t)
{
    // Two full turns, so the body faces its first direction again when the fall begins; Ease keeps
    // the angle at 720 after 1.3 seconds.
    const float spin = 720 * Ease(t / 1.3f);
    BonePose turning;
    if (bone == kFigurePelvis)
        turning.rotation = RotY(spin);
    else if (bone == kFigureLeftUpperArm)
        turning.rotation = RotZ(-60 * Ease(t / 0.4f));
    else if (bone == kFigureRightUpperArm)
        turning.rotation = RotZ(60 * Ease(t / 0.4f));
    if (t <= 1.3f)
        return turning;
    return Fall(bone, t, 1.3f, 2.0f, -1, turning);
}

} // namespace

ActorBodyDesc Actor_FigureBody(uint32_t shirt)
{
    ActorBodyDesc b;
    b.materials = {
        ActorMaterial{"piel", 255, 255, 255, SkinImage(), 0},
        ActorMaterial{"cara", 255, 255, 255, FaceImage(), 0},
        ActorMaterial{"camisa", 255, 255, 255, ShirtImage(shirt), 0},
        ActorMaterial{"pantalon", 255, 255, 255, TrouserImage(), 0},
    };
    // Positions in b.materials above, which the faces store as their material; the two lists have
    // to change together.
    enum { kSkinM = 0, kFaceM = 1, kShirtM = 2, kTrouserM = 3 };
    struct Part {
        ActorBone bone;
        int material;
    };
    // The row number is the bone index, and a parent stands before its children. The joints place
    // the soles on the ground: 95 - 9 - 44 leads to the calf joint at 42, and its box reaches 42
    // down to 0.
    const Part parts[kFigureBoneCount] = {
        {Bone("Bip01", -1, {0, 95, 0}, {-15, -9, -9}, {15, 8, 9}), kTrouserM},
        {Bone("Bip01 Spine", 0, {0, 8, 0}, {-16, 0, -9}, {16, 48, 9}), kShirtM},
        {Bone("Bip01 Head", 1, {0, 52, 0}, {-9, 0, -10}, {9, 22, 10}), kSkinM},
        {Bone("Bip01 L UpperArm", 1, {-22, 46, 0}, {-5, -30, -5}, {5, 2, 5}), kShirtM},
        {Bone("Bip01 L Forearm", 3, {0, -30, 0}, {-4, -26, -4}, {4, 0, 4}), kSkinM},
        {Bone("Bip01 R UpperArm", 1, {22, 46, 0}, {-5, -30, -5}, {5, 2, 5}), kShirtM},
        {Bone("Bip01 R Forearm", 5, {0, -30, 0}, {-4, -24, -4}, {4, 0, 4}), kSkinM},
        {Bone("Bip01 R Hand", 6, {0, -24, 0}, {-4, -9, -4}, {4, 0, 4}), kSkinM},
        {Bone("Bip01 L Thigh", 0, {-9, -9, 0}, {-6, -44, -6}, {6, 0, 6}), kTrouserM},
        {Bone("Bip01 L Calf", 8, {0, -44, 0}, {-5, -42, -5}, {5, 0, 5}), kTrouserM},
        {Bone("Bip01 R Thigh", 0, {9, -9, 0}, {-6, -44, -6}, {6, 0, 6}), kTrouserM},
        {Bone("Bip01 R Calf", 10, {0, -44, 0}, {-5, -42, -5}, {5, 0, 5}), kTrouserM},
    };
    for (int i = 0; i < kFigureBoneCount; ++i) {
        const ActorBone& bone = parts[i].bone;
        b.bones.push_back(bone);
        const V m{bone.boxMin[0], bone.boxMin[1], bone.boxMin[2]};
        const V M{bone.boxMax[0], bone.boxMax[1], bone.boxMax[2]};
        const int front = i == kFigureHead ? kFaceM : parts[i].material;
        AddBox(b, i, m, M, parts[i].material, front);
    }
    // A nose, and feet that point forward.
    AddBox(b, kFigureHead, {-2, 7, 10}, {2, 12, 13}, kSkinM, kSkinM);
    // Tied to the calves, as there is no foot bone. The boxes begin at the calf's front, z = 5,
    // and share its lower edge at -42; the bone's own box does not grow with them.
    AddBox(b, kFigureLeftCalf, {-5, -42, 5}, {5, -36, 13}, kTrouserM, kTrouserM);
    AddBox(b, kFigureRightCalf, {-5, -42, 5}, {5, -36, 13}, kTrouserM, kTrouserM);
    b.boxMin[0] = -30;
    b.boxMin[1] = 0;
    b.boxMin[2] = -12;
    b.boxMax[0] = 30;
    b.boxMax[1] = 185;
    b.boxMax[2] = 15;
    return b;
}

ActorMotionDesc Actor_FigureMotion(const std::string& name)
{
    ActorMotionDesc m;
    if (name == "Walk") {
        // The period handed to Walk equals the duration, so the loop closes. The step events fall
        // at a quarter and three quarters, when one leg is furthest forward.
        m = Sampled(name, 1.0f, 17, true, [](int b, float t) { return Walk(b, t, 1.0f, 25, 35, 20, -12, 4, 1.5f); });
        m.events = {{0.25f, "paso_izq"}, {0.75f, "paso_der"}};
    } else if (name == "Run") {
        m = Sampled(name, 0.6f, 13, true, [](int b, float t) { return Walk(b, t, 0.6f, 45, 75, 35, -70, 12, 3.0f); });
        m.events = {{0.15f, "paso_izq"}, {0.45f, "paso_der"}};
    } else if (name == "Idle") {
        m = Sampled(name, 2.0f, 17, true, Idle);
    } else if (name == "Hit") {
        m = Sampled(name, 0.5f, 11, false, Hit);
    } else if (name == "Shoot") {
        m = Sampled(name, 0.4f, 17, false, Shoot);
        m.events = {{0.05f, "disparo"}};
    } else if (name == "Die") {
        m = Sampled(name, 1.5f, 16, false, Die);
        m.events = {{1.2f, "caida"}};
    } else if (name == "Die_de_frente") {
        m = Sampled(name, 1.5f, 16, false, DieFront);
        m.events = {{1.2f, "caida"}};
    } else if (name == "Die_rodilla") {
        m = Sampled(name, 2.0f, 21, false, DieKnees);
        m.events = {{0.7f, "rodillas"}, {1.8f, "caida"}};
    } else if (name == "Die_vueltas") {
        // The 41 keys lie 0.05 seconds apart, so even at its quickest the spin turns about 42
        // degrees from one key to the next.
        m = Sampled(name, 2.0f, 41, false, DieSpin);
        m.events = {{2.0f, "caida"}};
    }
    return m;
}

ActorBytes Actor_PlayerFile(uint32_t shirt)
{
    ActorFileDesc f;
    f.body = Actor_FigureBody(shirt);
    // Both motion forms go into every player: the walk and the idle as
    // text, the rest binary.
    for (const char* name : kFigureMotionNames) {
        ActorMotionForms forms;
        const bool text = std::string(name) == "Walk" || std::string(name) == "Idle";
        forms.motion = text ? ActorForm::Text : ActorForm::Binary;
        forms.paths = text ? ActorPathForm::Text0F1 : ActorPathForm::Binary;
        forms.strings = text ? ActorForm::Text : ActorForm::Binary;
        forms.events = text ? ActorForm::Text : ActorForm::Binary;
        f.motions.push_back(Actor_WriteMotion(Actor_FigureMotion(name), forms));
    }
    return Actor_WriteFile(f);
}

uint32_t Actor_PlayerShirt(int character)
{
    static const uint32_t kShirts[15] = {
        0xB02020, 0x2050C0, 0x20A040, 0xD0A020, 0x8030A0, 0x20A0A0, 0xE06020, 0x606060,
        0xC04080, 0x406020, 0x204060, 0xA08060, 0x80C0E0, 0x603010, 0xE0E0E0,
    };
    // Characters count from 1: 1 gives entry 0, 15 gives 14 and 16 starts over. Adding 15 keeps
    // the index from going negative for 0, which gives entry 14.
    return kShirts[(character - 1 + 15) % 15];
}

void Actor_AddDemoFiles(std::vector<DatakitEntry>& tree)
{
    tree.push_back(Datakit_Folder("actors"));
    // The bytes are built once per player and stored under three names, so 15 players make 45
    // files after the folder entry.
    for (int n = 1; n <= 15; ++n) {
        const ActorBytes player = Actor_PlayerFile(Actor_PlayerShirt(n));
        tree.push_back(Datakit_File("actors/player" + std::to_string(n) + ".act", player));
        tree.push_back(Datakit_File("actors/onlineplayer" + std::to_string(n) + ".act", player));
        tree.push_back(Datakit_File("actors/onlineplayer_" + std::to_string(n) + ".act", player));
    }
}

ActorBytes Actor_SolidBitmap(uint32_t rgb, int size)
{
    const Rgb c = FromWord(rgb);
    return Image(size, [c, size](int x, int y) {
        return x == 0 || y == 0 || x == size - 1 || y == size - 1 ? Shade(c, 0.5f) : c;
    });
}

ActorBodyDesc Actor_TriBoneBody()
{
    ActorBodyDesc b;
    b.bones = {
        Bone("Bip01", -1, {0, 0, 0}, {-10, -10, -10}, {10, 10, 10}),
        Bone("Bip01 Spine", 0, {0, 20, 0}, {-10, 0, -10}, {10, 40, 10}),
        Bone("Bip01 R Hand", 1, {15, 30, 0}, {-3, -3, -3}, {3, 3, 3}),
    };
    b.materials = {
        ActorMaterial{"piel", 255, 200, 160, Actor_SolidBitmap(0xE0B090, 8), 0},
        ActorMaterial{"BN0metal", 200, 200, 200, Actor_SolidBitmap(0x808890, 8), 0},
        ActorMaterial{"BNBmetal", 255, 255, 255, Actor_SolidBitmap(0x8080FF, 8), 0},
    };
    // The one box hangs on bone 1, with material 0 round it and material 1 on the +z side. Bones 0
    // and 2 carry no geometry, and no face uses material 2.
    AddBox(b, 1, {-10, 0, -10}, {10, 40, 10}, 0, 1);
    b.boxMin[0] = -10;
    b.boxMax[0] = 10;
    b.boxMax[1] = 60;
    return b;
}

ActorMotionDesc Actor_TriBoneMotion(const std::string& name)
{
    ActorMotionDesc m;
    m.name = name;
    m.jointNames = {"Bip01", "Bip01 Spine", "Bip01 R Hand"};
    for (int bone = 0; bone < 3; ++bone) {
        ActorPathDesc p;
        p.looped = true;
        p.rotation.interpolation = 1;
        for (int k = 0; k <= 4; ++k) {
            const float t = 0.5f * static_cast<float>(k);
            // The turn grows with the bone: the hand, bone 2, has 0, 90, 180, 270 and 0 degrees at
            // its five keys. Keys 0 and 4 are equal, which closes the loop at 2 seconds.
            const Q q = RotZ((k % 4 == 0 ? 0.0f : 30.0f * static_cast<float>(k)) * static_cast<float>(bone + 1));
            p.rotation.keys.push_back(ActorQuatKey{t, q.w, q.x, q.y, q.z});
        }
        if (bone == 0)
            p.translation.keys = {{0, 0, 0, 0}, {1, 0, 10, 0}, {2, 0, 0, 0}};
        m.paths.push_back(p);
    }
    m.events = {{0.5f, "paso"}, {1.5f, "golpe"}};
    return m;
}

ActorBodyDesc Actor_ChainBody(int bones)
{
    ActorBodyDesc b;
    b.materials = {ActorMaterial{"cadena", 200, 200, 255, {}, 0}};
    for (int i = 0; i < bones; ++i) {
        const std::string name = "hueso" + std::to_string(i);
        // Each bone hangs on the one before it, and bone 0, with parent -1, is the root. The
        // joints are 10 apart, the length of a box, so 3 bones reach up to 30. The names must
        // match those in Actor_ChainMotion.
        b.bones.push_back(Bone(name.c_str(), i - 1, {0, i == 0 ? 0.0f : 10.0f, 0}, {-2, 0, -2}, {2, 10, 2}));
        AddBox(b, i, {-2, 0, -2}, {2, 10, 2}, 0, 0);
    }
    b.boxMax[1] = 10.0f * static_cast<float>(bones);
    return b;
}

ActorMotionDesc Actor_ChainMotion(int bones, int phase, const std::string& name)
{
    ActorMotionDesc m;
    m.name = name;
    for (int i = 0; i < bones; ++i) {
        m.jointNames.push_back("hueso" + std::to_string(i));
        ActorPathDesc p;
        p.looped = true;
        p.rotation.interpolation = 1;
        p.translation.interpolation = 0;
        for (int k = 0; k <= 8; ++k) {
            const float t = 0.125f * static_cast<float>(k);
            // Each bone runs 0.05 seconds ahead of its parent, so a wave of up to 6 degrees
            // travels along the chain.
            const float a = std::sin(2 * kPi * (t + 0.05f * static_cast<float>(i))) * 6.0f;
            // phase chooses the axis, z for 0 and y for other values. The ninth key takes the
            // angle of time 0, so that the turn ends on the value it began with.
            const Q q = phase == 0 ? RotZ(k == 8 ? std::sin(2 * kPi * 0.05f * static_cast<float>(i)) * 6.0f : a)
                                   : RotY(k == 8 ? std::sin(2 * kPi * 0.05f * static_cast<float>(i)) * 6.0f : a);
            p.rotation.keys.push_back(ActorQuatKey{t, q.w, q.x, q.y, q.z});
            p.translation.keys.push_back(ActorVecKey{t, 0, 0.5f * std::sin(2 * kPi * t), 0});
        }
        m.paths.push_back(p);
    }
    return m;
}

} // namespace datakit
