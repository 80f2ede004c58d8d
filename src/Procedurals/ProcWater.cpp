// "Water": the texture's base picture displaced and shaded by the slope of a
// height field in which random stones fall and waves spread and die away.
#include <cmath>
#include <cstring>

#include "Base/Heap.h"
#include "Bitmap/Bitmap.h"
#include "Fx/Fx.h"
#include "Procedurals/ProcTypes.h"

namespace {

constexpr int kMinSide = 12;     // stones land below width - 11 and height - 11
constexpr float kDropPeriod = 0.8f;
constexpr int kStoneSide = 8;
constexpr int16_t kStoneHeight = 255;
constexpr int kShades = kWaterShades;

// Columns and rows wrap around: by mask for the power-of-two sides the
// textures are made with, by remainder for any other side.
template <bool PowerOfTwo>
int WrapTo(int v, int side)
{
    if constexpr (PowerOfTwo) {
        // Masking also wraps negative values: -1 & 63 is 63.
        return v & (side - 1);
    } else {
        // The remainder keeps the sign of v, hence the correction: for side 20, -3 stays -3 and
        // becomes 17.
        const int r = v % side;
        return r < 0 ? r + side : r;
    }
}

bool IsPowerOfTwo(int side)
{
    return (side & (side - 1)) == 0;
}

// Row k scales a 5-bit channel by (31 - k) / 14, capped at 31: row 0 more than doubles it, row 17
// leaves it alone, row 31 makes it black. Level water uses row 15, which turns 14 into 16.
void BuildShades(WaterInstance* water)
{
    for (int k = 0; k < kShades; ++k) {
        const float factor = static_cast<float>(31 - k) * 0.0714285746f;
        for (int i = 0; i < kShades; ++i) {
            const int v = static_cast<int>(std::floor(static_cast<float>(i) * factor));
            water->shade[k][i] = static_cast<uint8_t>(v < 31 ? v : 31);
        }
    }
}

void DropStones(WaterInstance* water, int16_t* field)
{
    for (int stone = 0; stone < 2; ++stone) {
        // With the smallest width of 12 the remainder is always 0 and the stone covers columns 1
        // to 8; for any width the last column touched is at most width - 4, so stones need no
        // wrapping.
        const int x0 = Fx_Random() % (water->width - 11) + 1;
        const int y0 = Fx_Random() % (water->height - 11) + 1;
        for (int y = y0; y < y0 + kStoneSide; ++y)
            for (int x = x0; x < x0 + kStoneSide; ++x)
                field[y * water->width + x] = kStoneHeight;
    }
}

// Half the sum of the four neighbours less the cell's height two steps back, then damped by a
// sixteenth. One neighbour at 255 and the rest at 0 give 127 - 7 = 120. The shift rounds down, so
// heights 1 to 15 lose nothing while negative ones lose at least 1.
inline int16_t NextHeight(int16_t up, int16_t down, int16_t left, int16_t right, int16_t previous)
{
    const int16_t sum = static_cast<int16_t>(up + down + left + right);
    const int16_t next = static_cast<int16_t>((sum >> 1) - previous);
    return static_cast<int16_t>(next - (next >> 4));
}

// The next heights of a from its previous ones and the neighbours in b, in
// 16-bit arithmetic as the wave was tuned for; the first and last column
// wrap, the columns between need no test.
void Wave(const WaterInstance* water, const int16_t* b, int16_t* a)
{
    // a can be overwritten in place because each cell needs only its own old value from it; all
    // neighbours come from b, which stays unchanged.
    const int w = water->width, h = water->height;
    for (int y = 0; y < h; ++y) {
        const int16_t* up = b + (y == 0 ? h - 1 : y - 1) * w;
        const int16_t* row = b + y * w;
        const int16_t* down = b + (y == h - 1 ? 0 : y + 1) * w;
        int16_t* out = a + y * w;
        out[0] = NextHeight(up[0], down[0], row[w - 1], row[1], out[0]);
        for (int x = 1; x < w - 1; ++x)
            out[x] = NextHeight(up[x], down[x], row[x - 1], row[x + 1], out[x]);
        out[w - 1] = NextHeight(up[w - 1], down[w - 1], row[w - 2], row[0], out[w - 1]);
    }
}

template <bool PowerOfTwo>
void Shade(const WaterInstance* water, const int16_t* field, uint16_t* bits, int stride)
{
    const int w = water->width, h = water->height;
    for (int y = 0; y < h; ++y) {
        const int16_t* row = field + y * w;
        const int16_t* below = field + (y == h - 1 ? 0 : y + 1) * w;
        uint16_t* out = bits + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            const int height = row[x];
            const int dy = height - below[x];
            const int dx = height - row[x == w - 1 ? 0 : x + 1];
            // Only the slope to the row below shades; dx merely displaces. Level water gives 127,
            // table row 15. A drop of 8 or more gives row 0, the brightest, and a rise of 8 or
            // more gives row 31, black.
            int shade = 127 - dy * 16;
            shade = shade < 0 ? 0 : shade > 255 ? 255 : shade;
            const uint8_t* table = water->shade[shade >> 3];
            // The picture shifts by one pixel for every 16 units of slope, so gentle waves mostly
            // change brightness. Tall ones can point outside the picture, hence the wrapping.
            const uint16_t source =
                water->base[WrapTo<PowerOfTwo>((dy >> 4) + y, h) * w + WrapTo<PowerOfTwo>((dx >> 4) + x, w)];
            // Green is read as its upper 5 bits so that the same 32-entry row serves all three
            // channels; its lowest bit is always written as 0.
            out[x] = static_cast<uint16_t>(table[source >> 11] << 11 | table[(source >> 6) & 31] << 6 |
                                           table[source & 31]);
        }
    }
}

int Render(WaterInstance* water, const int16_t* field)
{
    veBitmap* rec = nullptr;
    if (!veBitmap_LockForWriteFormat(water->bitmap, vePixelFormat_565RGB, &rec))
        return 0;
    uint16_t* bits = static_cast<uint16_t*>(veBitmap_GetBits(rec));
    const veBitmapInfo& info = rec->info;
    // Checked at every step because Shade writes by the instance's own sizes; a texture that has
    // become smaller would be overrun.
    if (!bits || info.format != vePixelFormat_565RGB || info.width != water->width || info.height != water->height ||
        info.stride < water->width) {
        veBitmap_Unlock(rec, 0);
        return 0;
    }
    // Chosen once per step, so the pixel loop carries no test for the kind of wrapping.
    if (IsPowerOfTwo(water->width) && IsPowerOfTwo(water->height))
        Shade<true>(water, field, bits, info.stride);
    else
        Shade<false>(water, field, bits, info.stride);
    return veBitmap_Unlock(rec, 1);
}

void Destroy(void* instance)
{
    // Create also comes here with a half-built instance; its memory was cleared, so buffers not
    // yet made are null pointers.
    WaterInstance* water = static_cast<WaterInstance*>(instance);
    if (!water)
        return;
    if (water->bitmap)
        veBitmap_Destroy(&water->bitmap);
    veHeap_Free(water->base);
    veHeap_Free(water->fields[0]);
    veHeap_Free(water->fields[1]);
    veHeap_Free(water);
}

// Copies the picture row by row, so that a stride wider than the texture
// leaves the base picture exactly width x height.
bool ReadBase(WaterInstance* water)
{
    veBitmap* rec = nullptr;
    if (!veBitmap_LockForRead(water->bitmap, 0, 0, &rec))
        return false;
    const uint16_t* bits = static_cast<const uint16_t*>(veBitmap_GetBits(rec));
    const bool ok = bits && rec->info.format == vePixelFormat_565RGB && rec->info.width == water->width &&
                    rec->info.height == water->height && rec->info.stride >= water->width;
    for (int y = 0; ok && y < water->height; ++y)
        std::memcpy(water->base + y * water->width, bits + static_cast<ptrdiff_t>(y) * rec->info.stride,
                    sizeof(uint16_t) * static_cast<size_t>(water->width));
    veBitmap_Unlock(rec, 0);
    return ok;
}

void* Create(veBitmap** slot, const char*)
{
    if (!slot || !*slot)
        return nullptr;
    WaterInstance* water = static_cast<WaterInstance*>(veHeap_AllocateClear(sizeof(WaterInstance)));
    if (!water)
        return nullptr;
    // The reference is taken before anything can fail, so that the one Destroy drops on the
    // failure path is the instance's own.
    veBitmap_AddReference(*slot);
    water->bitmap = *slot;
    veBitmap_ClearMipmaps(water->bitmap);
    // The conversion has to precede ReadBase, which accepts only 565 pixels, and the size is read
    // after it.
    bool ok = veBitmap_SetFormat(nullptr, water->bitmap, vePixelFormat_565RGB, 0, 0) != 0;
    water->width = veBitmap_GetWidth(water->bitmap);
    water->height = veBitmap_GetHeight(water->bitmap);
    // Smaller textures leave no room for a stone.
    ok = ok && water->width >= kMinSide && water->height >= kMinSide;
    if (ok) {
        water->pixels = water->width * water->height;
        const size_t bytes = sizeof(int16_t) * static_cast<size_t>(water->pixels);
        water->base = static_cast<uint16_t*>(veHeap_Allocate(bytes));
        // Both fields start at zero, so the water is level until the first stones; base needs no
        // clearing, as ReadBase fills it.
        water->fields[0] = static_cast<int16_t*>(veHeap_AllocateClear(bytes));
        water->fields[1] = static_cast<int16_t*>(veHeap_AllocateClear(bytes));
        ok = water->base && water->fields[0] && water->fields[1] && ReadBase(water);
    }
    if (!ok) {
        Destroy(water);
        return nullptr;
    }
    BuildShades(water);
    return water;
}

// One step: b holds the newest heights and a the ones before. Wave replaces a with the heights
// that follow b, the roles swap, and b is drawn, so the picture shows the field the new heights
// came from and the new ones appear at the next step. A missing instance or bitmap counts as
// success.
int Animate(void* instance, float step)
{
    WaterInstance* water = static_cast<WaterInstance*>(instance);
    if (!water || !water->bitmap)
        return 1;
    int16_t* a = water->fields[water->current];
    int16_t* b = water->fields[1 - water->current];
    water->dropTimer += step;
    if (water->dropTimer > kDropPeriod) {
        // Set to zero rather than reduced by the period, so a long step drops one pair of stones
        // and leaves no backlog.
        water->dropTimer = 0.0f;
        // Stones go into b before the wave runs, so they both appear in this step's picture and
        // start spreading at once.
        DropStones(water, b);
    }
    Wave(water, b, a);
    water->current = 1 - water->current;
    return Render(water, b);
}

const ProcDescriptor kWater = {kProcVersion, {'c', 'O', 'r', 'P'}, "Water", Create, Destroy, Animate};

} // namespace

const ProcDescriptor* ProcWater_GetDescriptor(void)
{
    return &kWater;
}
