// "Particles": a small particle system in a box the size of the texture.
// Emitters make particles at a steady rate with random spread; particles
// move, meet the edges, lose speed to drag, may swirl and be pulled to a
// point or a line, and fade through the palette until they die. Each frame
// draws them as small crosses and smooths the picture, which is never
// cleared.
#include <cmath>
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"
#include "Procedurals/BmUtil.h"
#include "Procedurals/ProcText.h"
#include "Procedurals/ProcTypes.h"
#include "Procedurals/ProcUtil.h"

namespace {

constexpr const char* kSource = "particles";
constexpr const char* kSeparators = " ,`\t\n\r\x1c";
constexpr size_t kMinParams = 20;
constexpr int kNewSide = 256;
// Must equal the number of words ReadEmitter takes, because Create uses it to bound the emitter
// count.
constexpr int kEmitterWords = 19;
constexpr int kEntries = 256;
// With this limit SpreadDraw's range, 2 * k + 1, is at most 65535 and stays within what a 16-bit
// draw can cover.
constexpr int32_t kMaxSpread = 32767;
// In reading order: 50 particles, 1 emitter, the kind, 2 smoothing passes of kind 1, the edge
// word, swirl and attractor switches, then the emitter's 19 words.
constexpr const char* kDefaultParams =
    "50, 1, steam,\t2, 1, hard, f, f,\t\t0.5, 0, 0.5, 0,0.25,0, 0.7, 0,\t\t\t\t\t\t\t\t\t\t\t0,0,0, "
    "0.15,0.10,0,0.3,99,0,0.02,0.0005,\t\t\t\t\t\tend";

// ---- Edges ----

void EdgeWrap(float* p, float*, int32_t n)
{
    // The edge functions handle one axis at a time and share a signature so that Move can call
    // whichever was chosen. Here -3 on a side of 256 becomes 253; the velocity is left alone.
    if (*p < 0.0f)
        *p += static_cast<float>(n);
    else if (*p >= static_cast<float>(n))
        *p -= static_cast<float>(n);
}

// The velocity is kept, so the particle stays pressed to the border until a force turns it.
void EdgeHard(float* p, float*, int32_t n)
{
    if (*p < 0.0f)
        *p = 0.0f;
    else if (*p >= static_cast<float>(n))
        *p = static_cast<float>(n - 1);
}

// Like the hard edge, but the velocity on this axis is reversed, so the particle heads back
// inside.
void EdgeBounce(float* p, float* v, int32_t n)
{
    if (*p < 0.0f) {
        *p = 0.0f;
        *v = -*v;
    } else if (*p >= static_cast<float>(n)) {
        *p = static_cast<float>(n - 1);
        *v = -*v;
    }
}

// ---- Colours ----

double Age(int32_t step, int32_t steps)
{
    // With a single step the one brightness there is is the full one.
    return steps > 1 ? static_cast<double>(step) / (steps - 1) : 1.0;
}

int Capped(double v)
{
    return v >= 255.0 ? 255 : v <= 0.0 ? 0 : static_cast<int>(v);
}

// The shade picks the hue, from yellow at 0 to blue at the last, and the step picks only the
// opacity. With 16 shades, shade 5 gives v 85 and the colour 170, 170, 85.
void ColourOil(int32_t shade, int32_t step, int32_t shades, int32_t steps, int* r, int* g, int* b, int* a)
{
    const int v = shades > 1 ? shade * 255 / (shades - 1) : 0;
    // With 16 steps, step 12 gives 204 and is already opaque; lower steps follow the power curve.
    const int c = steps > 1 ? step * 255 / (steps - 1) : 255;
    *r = 255 - v;
    *g = 255 - v;
    *b = v;
    *a = c > 200 ? 255 : Capped(std::pow(c / 255.0, 0.7) * 300.0);
}

// The growing exponents make blue fade first, then green, and red last, so an ageing particle
// cools from pale yellow to red. At t 0.5 the colour is 207, 156, 16.
void ColourFire(int32_t, int32_t step, int32_t, int32_t steps, int* r, int* g, int* b, int* a)
{
    const double t = Age(step, steps);
    *r = static_cast<int>(std::pow(t, 0.3) * 255.0);
    *g = static_cast<int>(std::pow(t, 0.7) * 255.0);
    *b = static_cast<int>(std::pow(t, 3.0) * 128.0);
    *a = t > 0.4 ? 255 : Capped(std::pow(t, 0.8) * 530.0);
}

void ColourOpaqueFire(int32_t shade, int32_t step, int32_t shades, int32_t steps, int* r, int* g, int* b, int* a)
{
    ColourFire(shade, step, shades, steps, r, g, b, a);
    *a = Capped(std::pow(Age(step, steps), 0.3) * 400.0);
}

void ColourSteam(int32_t, int32_t step, int32_t, int32_t steps, int* r, int* g, int* b, int* a)
{
    const int w = static_cast<int>(std::pow(Age(step, steps), 0.5) * 255.0);
    *r = *g = *b = *a = w;
}

// ---- Random draws ----

int32_t SpreadDraw(int32_t k)
{
    const uint32_t u = ProcRandom_Draw();
    // Gives -k..k: for k 99 the remainder is 0..198 and the result -99..99. For k 0 it is 0,
    // though a draw is still used up.
    return static_cast<int32_t>(u % static_cast<uint32_t>(2 * k + 1)) - k;
}

int32_t Within(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// ---- Parameters ----

struct Reader {
    ProcWords words;
    // Once set it stays set, and later reads give zeros. Callers can therefore read a whole group
    // and test this once, but must do so before they rely on the values.
    bool missing = false;

    bool Word(const char** w, size_t* n)
    {
        if (!words.Next(w, n)) {
            missing = true;
            return false;
        }
        return true;
    }
    int32_t Int()
    {
        const char* w;
        size_t n;
        return Word(&w, &n) ? ProcText_Int(w, n) : 0;
    }
    float Real()
    {
        const char* w;
        size_t n;
        if (!Word(&w, &n))
            return 0.0f;
        const double v = ProcText_Real(w, n);
        // Bounded well inside the range of a float, so that narrowing a huge number cannot
        // overflow.
        return static_cast<float>(v > 1e30 ? 1e30 : v < -1e30 ? -1e30 : v);
    }
    int32_t Switch()
    {
        const char* w;
        size_t n;
        return Word(&w, &n) ? ProcText_Switch(w, n) : 0;
    }
};

void Normalise(float v[3], float* length)
{
    const double l = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                               static_cast<double>(v[2]) * v[2]);
    if (length)
        *length = static_cast<float>(l);
    // A zero vector is left as it is, since dividing by its length would give no direction.
    if (l > 0.0)
        for (int i = 0; i < 3; ++i)
            v[i] = static_cast<float>(v[i] / l);
}

// Create's failure path calls this too, so it has to cope with an instance that has no bitmap yet.
void Destroy(void* instance)
{
    ParticlesInstance* p = static_cast<ParticlesInstance*>(instance);
    if (!p)
        return;
    veHeap_Free(p->particles);
    veHeap_Free(p->emitters);
    if (p->bitmap)
        veBitmap_Destroy(&p->bitmap);
    veHeap_Free(p);
}

bool PrepareTexture(ParticlesInstance* p, veBitmap** slot)
{
    // Either way the instance ends up with one reference: that of the creation, or one added to
    // the texture already there.
    if (!*slot) {
        *slot = veBitmap_Create(1, kNewSide, kNewSide, vePixelFormat_8BitPal);
        if (!*slot)
            return false;
    } else {
        veBitmap_AddReference(*slot);
    }
    p->bitmap = *slot;
    if (!veBitmap_SetFormat(nullptr, p->bitmap, vePixelFormat_8BitPal, 0, 0))
        return false;
    veBitmap_ClearMipmaps(p->bitmap);
    veBitmap_SetPreferredFormat(p->bitmap, vePixelFormat_4444ARGB);
    // This is the only clearing the picture gets; from here on each frame draws over the last.
    if (!veBmUtil_Clear(p->bitmap))
        return false;
    p->width = veBitmap_GetWidth(p->bitmap);
    p->height = veBitmap_GetHeight(p->bitmap);
    // The box needs a third side that a texture does not have, so it takes the shorter of the two.
    p->depth = p->width < p->height ? p->width : p->height;
    return p->width > 0 && p->height > 0;
}

bool Allocate(ParticlesInstance* p)
{
    // At least one record is requested even for a count of 0, so a null result can only mean that
    // memory ran out.
    p->particles = static_cast<ParticleRecord*>(
        veHeap_AllocateClear(sizeof(ParticleRecord) * static_cast<size_t>(p->maximum > 0 ? p->maximum : 1)));
    p->emitters = static_cast<ParticleEmitter*>(
        veHeap_AllocateClear(sizeof(ParticleEmitter) * static_cast<size_t>(p->emitterCount > 0 ? p->emitterCount : 1)));
    if (!p->particles || !p->emitters)
        return false;
    // A step of -1 marks a free record, the same mark Move leaves when a particle dies.
    for (int i = 0; i < p->maximum; ++i)
        p->particles[i].step = -1;
    return true;
}

// The kind word: the built-in colourings, or a shade count followed by a
// step count. False for counts that leave no palette entry.
bool ReadKind(ParticlesInstance* p, Reader& r, const char* kind, size_t length)
{
    if (ProcText_StartsWith(kind, length, "oil")) {
        p->shades = p->steps = 16;
        p->colour = ColourOil;
        return true;
    }
    // The fire and steam kinds use the whole palette as one fade of 256 steps.
    p->shades = 1;
    p->steps = kEntries;
    if (ProcText_StartsWith(kind, length, "fire")) {
        p->colour = ColourFire;
        return true;
    }
    if (ProcText_StartsWith(kind, length, "opaquefire")) {
        p->colour = ColourOpaqueFire;
        return true;
    }
    if (ProcText_StartsWith(kind, length, "steam")) {
        p->colour = ColourSteam;
        return true;
    }
    // Any other word is read as a number, and one more word is taken for the steps.
    p->shades = ProcText_Int(kind, length);
    p->steps = r.Int();
    p->colour = ColourOil;
    if (r.missing || p->shades <= 0 || p->steps <= 0)
        return false;
    // Shades and steps share the 256 entries: fewer leave the palette's end
    // unused, more would run past it.
    if (static_cast<int64_t>(p->shades) * p->steps != kEntries) {
        // The step count is worked out again from the shades: 10 shades and 30 steps become 10 and
        // 25, 16 and 8 become 16 and 16, and 300 shades become 256 with one step.
        if (p->shades > kEntries)
            p->shades = kEntries;
        p->steps = kEntries / p->shades;
    }
    return true;
}

bool ReadEdge(ParticlesInstance* p, Reader& r)
{
    const char* w;
    size_t n;
    if (!r.Word(&w, &n))
        return false;
    if (ProcText_Is(w, n, "bounce")) {
        p->edge = EdgeBounce;
        // The wrap flag is passed on to the smoothing, so that the picture's borders are treated
        // the way the particles are.
        p->wrap = 0;
    } else if (ProcText_Is(w, n, "wrap")) {
        p->edge = EdgeWrap;
        p->wrap = 1;
    } else if (ProcText_Is(w, n, "hard")) {
        p->edge = EdgeHard;
        p->wrap = 0;
    } else {
        // An unknown word fails without setting the missing flag, so Create does not report too
        // few parameters.
        return false;
    }
    return true;
}

// The words that belong to a force are present only when its switch is on; a force that is off
// takes one word.
void ReadForces(ParticlesInstance* p, Reader& r)
{
    p->swirl = r.Switch();
    if (p->swirl)
        for (float& a : p->swirlAxis)
            a = r.Real();
    p->attractor = r.Switch();
    if (!p->attractor)
        return;
    p->attractorStrength = r.Real();
    p->lineAttractor = r.Switch();
    if (p->lineAttractor) {
        for (float& d : p->lineDirection)
            d = r.Real();
        // Move uses the dot product with this direction as a distance along the line, which holds
        // only for unit length.
        Normalise(p->lineDirection, nullptr);
    }
    // Positions are given as fractions of the box: 0.5 on a side of 256 is 128.
    const float extent[3] = {static_cast<float>(p->width), static_cast<float>(p->height), static_cast<float>(p->depth)};
    for (int i = 0; i < 3; ++i)
        p->attractorPoint[i] = r.Real() * extent[i];
}

bool FillPalette(ParticlesInstance* p)
{
    ProcLockedPalette locked;
    if (!ProcUtil_LockNewPalette(p->bitmap, &locked))
        return false;
    const uint32_t bytes = vePixelFormat_BytesPerPixel(locked.format);
    // Entries that shades times steps do not reach stay zero.
    std::memset(locked.entries, 0, static_cast<size_t>(locked.count) * bytes);
    for (int i = 0; i < p->steps; ++i)
        for (int b = 0; b < p->shades; ++b) {
            int red, green, blue, alpha;
            p->colour(b, i, p->shades, p->steps, &red, &green, &blue, &alpha);
            // This layout has to match the pixel value computed in DrawParticles: with 16 shades,
            // shade 5 at step 2 is entry 37.
            uint8_t* cursor = locked.entries + static_cast<size_t>(b + i * p->shades) * bytes;
            vePixelFormat_PutColor(locked.format, &cursor, red, green, blue, alpha);
        }
    return vePalette_Unlock(locked.palette) != 0;
}

// The reads follow the order of the words in the text, so they cannot be rearranged. Positions,
// velocities and their spreads are fractions of the box.
void ReadEmitter(ParticlesInstance* p, Reader& r, ParticleEmitter* e)
{
    const float extent[3] = {static_cast<float>(p->width), static_cast<float>(p->height), static_cast<float>(p->depth)};
    ParticleRecord& t = e->particle;
    for (int i = 0; i < 3; ++i)
        t.position[i] = r.Real() * extent[i];
    for (int i = 0; i < 3; ++i)
        t.velocity[i] = r.Real() * extent[i];
    t.stepInterval = r.Real();
    // Held to the existing shades, because the value becomes part of a palette index.
    t.shade = Within(r.Int(), 0, p->shades - 1);
    for (int i = 0; i < 3; ++i)
        e->positionSpread[i] = std::fabs(r.Real() * extent[i]);
    for (int i = 0; i < 3; ++i)
        e->velocityWeights[i] = std::fabs(r.Real() * extent[i]);
    e->unused = r.Real();
    e->shadeSpread = Within(r.Int(), 0, kMaxSpread);
    e->stepSpread = Within(r.Int(), 0, kMaxSpread);
    e->emissionInterval = r.Real();
    t.drag = r.Real();
    // A new particle starts at the last step, the full end of the fade, and counts down.
    t.step = p->steps - 1;
    t.stepTimer = 0.0f;
    // Splits the spread into a direction and a length: weights of 38.4, 25.6 and 0 become about
    // 0.83, 0.55 and 0, with a spread of about 46.2.
    Normalise(e->velocityWeights, &e->velocitySpread);
    // The timer starts full, so the first frame with a positive time step already emits.
    e->emissionTimer = e->emissionInterval;
}

void* Create(veBitmap** slot, const char* params)
{
    if (!slot)
        return nullptr;
    ParticlesInstance* p = static_cast<ParticlesInstance*>(veHeap_AllocateClear(sizeof(ParticlesInstance)));
    if (!p)
        return nullptr;
    if (!params || std::strlen(params) < kMinParams) {
        params = kDefaultParams;
        veError_Add(kSource, __LINE__,
                    " [ERROR_SEC] Procesando part\xED" "culas. Sin par\xE1metros, usando datos por defecto.\n");
    }
    Reader r{ProcWords(params, kSeparators)};
    // Remembers whether the slot was empty. If so, a failure has to empty it again, because
    // Destroy drops the only reference this code took to the new texture.
    const bool made = *slot == nullptr;
    auto fail = [&](bool insufficient) -> void* {
        if (insufficient)
            veError_Add(kSource, __LINE__, " [ERROR_SEC] Procesando part\xED" "culas. Par\xE1metros insuficientes.\n");
        if (made)
            *slot = nullptr;
        Destroy(p);
        return nullptr;
    };
    p->maximum = Within(r.Int(), 0, kParticlesMax);
    p->emitterCount = r.Int();
    const char* kind = nullptr;
    size_t kindLength = 0;
    r.Word(&kind, &kindLength);
    if (r.missing)
        return fail(true);
    // Every emitter takes its words: a count the text cannot hold is refused
    // before anything is allocated for it.
    if (p->emitterCount < 0 || static_cast<size_t>(p->emitterCount) > r.words.Remaining() / kEmitterWords)
        return fail(true);
    // The texture comes before the forces and the emitters, which scale by its size. The kind
    // likewise comes before the palette and the emitters, which need the shades and steps.
    if (!PrepareTexture(p, slot) || !Allocate(p))
        return fail(false);
    if (!ReadKind(p, r, kind, kindLength))
        return fail(r.missing);
    p->smoothingPasses = Within(r.Int(), 0, kParticleSmoothingMax);
    p->smoothingKind = r.Int();
    if (r.missing)
        return fail(true);
    if (!ReadEdge(p, r))
        return fail(r.missing);
    ReadForces(p, r);
    if (r.missing)
        return fail(true);
    if (!FillPalette(p))
        return fail(false);
    for (int i = 0; i < p->emitterCount; ++i) {
        ReadEmitter(p, r, &p->emitters[i]);
        if (r.missing)
            return fail(true);
    }
    return p;
}

void Emit(ParticlesInstance* p, float dt)
{
    for (int i = 0; i < p->emitterCount; ++i) {
        ParticleEmitter& e = p->emitters[i];
        e.emissionTimer += dt;
        // With an interval of 0.02 and a step of 0.05 the first frame runs the timer from 0.07
        // down to 0.01 and emits three particles. An interval of 0 never lowers the timer, so the
        // particle limit is what ends the loop.
        while (e.emissionTimer > e.emissionInterval && p->live < p->maximum) {
            e.emissionTimer -= e.emissionInterval;
            // Live particles fill the records from 0 to live - 1 without gaps; Move keeps it so.
            ParticleRecord& n = p->particles[p->live++];
            n = e.particle;
            // One draw is shared by the three axes and multiplied by a draw for each, so small
            // changes of velocity are more frequent than large ones.
            const float m = ProcRandom_Signed() * e.velocitySpread;
            for (int k = 0; k < 3; ++k)
                n.velocity[k] += ProcRandom_Signed() * e.velocityWeights[k] * m;
            for (int k = 0; k < 3; ++k)
                n.position[k] += ProcRandom_Signed() * e.positionSpread[k];
            // The spread may be far wider than the range, as 99 is with a single shade, so the
            // result is clamped to a valid palette entry.
            n.shade = Within(n.shade + SpreadDraw(e.shadeSpread), 0, p->shades - 1);
            n.step = Within(n.step + SpreadDraw(e.stepSpread), 0, p->steps - 1);
        }
    }
}

void Move(ParticlesInstance* p, float dt)
{
    // Rounded up so that it is at least 1. Both 256 steps (16 at a time) and 16 steps (1 at a
    // time) take a full particle 16 fades to die.
    const int32_t fade = (p->steps + 15) / 16;
    const int32_t extent[3] = {p->width, p->height, p->depth};
    int i = 0;
    while (i < p->live) {
        ParticleRecord& q = p->particles[i];
        q.stepTimer += dt;
        // At most one fade per call; what is left over stays in the timer for the next.
        if (q.stepTimer > q.stepInterval) {
            q.step -= fade;
            q.stepTimer -= q.stepInterval;
        }
        if (q.step < 0) {
            // The last live particle takes this record and is moved next.
            q = p->particles[p->live - 1];
            // This also holds when the dying particle is the last one: it is copied onto itself
            // and then marked free.
            p->particles[p->live - 1].step = -1;
            --p->live;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            // The move uses the velocity from before this frame's drag and forces, which therefore
            // show in the next frame.
            q.position[k] += q.velocity[k] * dt;
            p->edge(&q.position[k], &q.velocity[k], extent[k]);
        }
        float* v = q.velocity;
        const double speed2 = static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                              static_cast<double>(v[2]) * v[2];
        // Drag takes a share of the velocity that grows with the square of the speed, at most 5
        // percent per call and independent of dt. With a drag of 0.0005, speed 4 loses 0.8 percent
        // and speed 10 reaches the cap.
        double g = q.drag * (speed2 < 100.0 ? speed2 : 100.0);
        g = g > 0.05 ? 0.05 : g;
        for (int k = 0; k < 3; ++k)
            v[k] = static_cast<float>(v[k] - v[k] * g);
        if (p->swirl) {
            const float* a = p->swirlAxis;
            // The cross product of velocity and axis is perpendicular to the velocity, so it bends
            // the path. The axis is not normalised: its length sets how strongly.
            const float c[3] = {v[1] * a[2] - v[2] * a[1], v[2] * a[0] - v[0] * a[2], v[0] * a[1] - v[1] * a[0]};
            for (int k = 0; k < 3; ++k)
                v[k] += c[k] * dt;
        }
        // The pull is proportional to the distance, like a spring, because the offset is not
        // brought to unit length.
        if (p->attractor) {
            float d[3];
            float rel[3];
            for (int k = 0; k < 3; ++k)
                rel[k] = q.position[k] - p->attractorPoint[k];
            // The offset leads to the nearest point of the line. For direction (1, 0, 0) and a
            // particle at (30, 40, 0) from the point, w is 30 and the offset is (0, -40, 0).
            if (p->lineAttractor) {
                const float* l = p->lineDirection;
                const float w = l[0] * rel[0] + l[1] * rel[1] + l[2] * rel[2];
                for (int k = 0; k < 3; ++k)
                    d[k] = l[k] * w - rel[k];
            } else {
                for (int k = 0; k < 3; ++k)
                    d[k] = -rel[k];
            }
            for (int k = 0; k < 3; ++k)
                v[k] += d[k] * p->attractorStrength * dt;
        }
        // A velocity that ran away stops instead of poisoning the picture.
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(v[k]))
                v[k] = 0.0f;
            if (!std::isfinite(q.position[k]))
                q.position[k] = 0.0f;
        }
        ++i;
    }
}

int ToPixel(float position, int hi)
{
    // Written as a negated comparison so that a NaN also ends up at 1. With a width of 256 the
    // results lie in 1..254, which leaves room for the cross.
    if (!(position > 1.0f))
        return 1;
    if (position > static_cast<float>(hi))
        return hi;
    return static_cast<int>(position);
}

void DrawParticles(ParticlesInstance* p)
{
    veBitmap_SetGamma(p->bitmap, 1.0f, 0);
    veBitmap* rec = nullptr;
    if (!veBitmap_LockForWrite(p->bitmap, 0, 0, &rec))
        return;
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(rec));
    const veBitmapInfo info = rec->info;
    // The cross needs a pixel on each side of its centre.
    if (!bits || info.format != vePixelFormat_8BitPal || info.width < 3 || info.height < 3 || info.stride < info.width) {
        veBitmap_Unlock(rec, 0);
        return;
    }
    const int s = info.stride;
    for (int i = 0; i < p->live; ++i) {
        const ParticleRecord& q = p->particles[i];
        // Only the first two axes are drawn; depth matters just for the movement and the forces.
        const int x = ToPixel(q.position[0], info.width - 2);
        const int y = ToPixel(q.position[1], info.height - 2);
        // Fits a byte, because ReadKind keeps shades times steps to 256 at most.
        const uint8_t value = static_cast<uint8_t>(q.step * p->shades + q.shade);
        uint8_t* c = bits + static_cast<ptrdiff_t>(y) * s + x;
        c[0] = c[-1] = c[1] = c[-s] = c[s] = value;
    }
    // The smoothing works in place on the kept picture, so earlier crosses spread into trails
    // behind the particles.
    for (int pass = 0; pass < p->smoothingPasses; ++pass)
        veBmUtil_Smooth(p->smoothingKind, &info, bits, bits, p->wrap);
    veBitmap_Unlock(rec, 1);
}

int Animate(void* instance, float dt)
{
    ParticlesInstance* p = static_cast<ParticlesInstance*>(instance);
    // Reports success, since a 0 would make ProcEng_Animate stop and skip the instances after this
    // one.
    if (!p || !p->bitmap)
        return 1;
    // A step that is no finite number would spread into the emitter and particle timers, so it
    // counts as no time passed.
    if (!std::isfinite(dt))
        dt = 0.0f;
    // Emission comes first, so new particles are moved and drawn in the frame that made them.
    Emit(p, dt);
    Move(p, dt);
    DrawParticles(p);
    return 1;
}

const ProcDescriptor kParticles = {kProcVersion, {'c', 'O', 'r', 'P'}, "Particles", Create, Destroy, Animate};

} // namespace

float ProcRandom_Signed(void)
{
    // The remainder 0..27458 is shifted to -13729..13729 and scaled to about -1..1.
    const uint32_t u = ProcRandom_Draw();
    return static_cast<float>((static_cast<int32_t>(u % 27459u) - 13729) * 0.00007283852);
}

const ProcDescriptor* ProcParticles_GetDescriptor(void)
{
    return &kParticles;
}
