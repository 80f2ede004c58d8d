// Display surfaces in memory, shared by every backend. The adapters, their
// modes, the window set-up and presenting are the backend's
// (DisplaySdl.cpp, DisplayHeadless.cpp).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform/DisplayInternal.h"
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {

// Keeps the one open display and its list of pixel buffers in process memory, and passes work that
// needs an adapter or a window to the backend's table of functions. A display is opened first,
// surfaces are then created on it and linked into its list, and closing it destroys those still
// there. Video surfaces draw on a byte budget held in the display, and a loss marks them until
// Plat_DisplayRestoreAll clears them. Locking, filling and blitting work straight on the buffers
// without the backend.
constexpr int kMaxSurfaceSide = 16384;
// Capacity of the size arrays on the stack. The mode count and the mode lookup pass the same
// limit, so their indexes agree; sizes beyond it are not offered.
constexpr int kMaxModeSizes = 64;
constexpr int kModeBits[] = {16, 32}; // every size is offered at both depths
constexpr int kModeDepths = int(sizeof kModeBits / sizeof kModeBits[0]);

const PlatDisplayOps& Ops()
{
    return *PlatCore_Ops().display;
}

bool KnownBits(int bits)
{
    for (int b : kModeBits)
        if (b == bits) return true;
    return false;
}

// Zero marks a kind that cannot be stored, which Plat_SurfaceCreate turns into
// PLAT_DISPLAY_INVALID.
int BytesPerPixel(PlatPixelKind kind)
{
    switch (kind) {
    case PlatPixel_565: case PlatPixel_555: case PlatPixel_1555: case PlatPixel_4444: case PlatPixel_Depth16:
        return 2;
    case PlatPixel_XRGB8888:
        return 4;
    default:
        return 0;
    }
}

// Spans displays: raised once a creation has fully succeeded and lowered by Plat_SurfaceDestroy.
int g_liveSurfaces = 0;

} // namespace

// State of the open display. Surfaces point back to it and adjust its list and budget when
// destroyed, so it must outlive them.
struct PlatDisplayRec {
    int adapter;
    PlatWindow window;   // null: headless
    void* native;        // SDL_Window*, null headless
    int width, height, bits, fullscreen, modeSet;
    // The total is fixed at opening; the used part is the sum of the bytes recorded in the live
    // video surfaces.
    int64_t videoTotal, videoUsed;
    // Kept apart from the surfaces' own flags: a surface created after a loss starts out usable,
    // yet presenting is refused until the restore.
    int lost;
    uint32_t presents;
    PlatSurfaceRec* surfaces;
};

namespace {
PlatDisplayRec* g_display = nullptr;
}

int Plat_PixelLayout(PlatPixelKind kind, PlatPixelLayout* out)
{
    if (!out) return 0;
    switch (kind) {
    case PlatPixel_565: *out = {16, 0xF800, 0x7E0, 0x1F, 0}; return 1;
    case PlatPixel_555: *out = {16, 0x7C00, 0x3E0, 0x1F, 0}; return 1;
    case PlatPixel_1555: *out = {16, 0x7C00, 0x3E0, 0x1F, 0x8000}; return 1;
    case PlatPixel_4444: *out = {16, 0xF00, 0xF0, 0xF, 0xF000}; return 1;
    case PlatPixel_XRGB8888: *out = {32, 0xFF0000, 0xFF00, 0xFF, 0}; return 1;
    default: return 0;
    }
}

int Plat_DisplayAdapterCount(void)
{
    return Ops().adapterCount();
}

int Plat_DisplayAdapterInfo(int adapter, PlatAdapterInfo* out)
{
    if (!out || adapter < 0 || adapter >= Plat_DisplayAdapterCount()) return 0;
    std::memset(out, 0, sizeof(*out));
    out->primary = adapter == 0;
    return Ops().adapterName(adapter, out->name, int(sizeof(out->name)));
}

int Plat_DisplayModeCount(int adapter)
{
    int w[kMaxModeSizes], h[kMaxModeSizes];
    if (adapter < 0 || adapter >= Plat_DisplayAdapterCount()) return 0;
    return kModeDepths * Ops().modeSizes(adapter, w, h, kMaxModeSizes);
}

// An index packs size and depth, the depth changing fastest: index 5 is size 5 / 2 = 2 at depth 5
// % 2 = 1, so the third size at 32 bits.
int Plat_DisplayModeAt(int adapter, int index, PlatDisplayMode* out)
{
    int w[kMaxModeSizes], h[kMaxModeSizes];
    if (adapter < 0 || adapter >= Plat_DisplayAdapterCount()) return 0;
    const int n = Ops().modeSizes(adapter, w, h, kMaxModeSizes);
    if (!out || index < 0 || index >= kModeDepths * n) return 0;
    out->width = w[index / kModeDepths];
    out->height = h[index / kModeDepths];
    out->bitsPerPixel = kModeBits[index % kModeDepths];
    return 1;
}

int Plat_DisplayDesktopMode(int adapter, PlatDisplayMode* out)
{
    if (!out || adapter < 0 || adapter >= Plat_DisplayAdapterCount()) return 0;
    return Ops().desktopMode(adapter, out);
}

PlatDisplay Plat_DisplayOpen(int adapter, PlatWindow window)
{
    // A second open is refused until the first display is closed.
    if (g_display || adapter < 0 || adapter >= Plat_DisplayAdapterCount()) return nullptr;
    PlatDisplayRec* d = new (std::nothrow) PlatDisplayRec{};
    if (!d) return nullptr;
    d->adapter = adapter;
    d->window = window;
    d->native = window ? Plat_WindowNativeHandle(window) : nullptr;
    // Read once here, for a real window too, so a later change of the settings leaves an open
    // display's budget alone.
    d->videoTotal = PlatHeadless_VideoMemory();
    g_display = d;
    return d;
}

// The order matters: destroying a surface writes to the display's list and budget, and restoring
// the mode reads its window, so the record is deleted last. Each destroy unlinks the head, which
// ends the loop.
void Plat_DisplayClose(PlatDisplay d)
{
    if (!d) return;
    while (d->surfaces) Plat_SurfaceDestroy(d->surfaces);
    Plat_DisplayRestoreMode(d);
    if (g_display == d) g_display = nullptr;
    delete d;
}

PlatDisplay Plat_DisplayCurrent(void) { return g_display; }
int Plat_DisplayIsOpen(void) { return g_display != nullptr; }

int Plat_DisplayClientSize(PlatDisplay d, int* width, int* height)
{
    if (!d || !width || !height) return 0;
    if (d->window) return Plat_WindowGetClientSize(d->window, width, height);
    PlatHeadless_WindowSize(width, height);
    return 1;
}

int Plat_DisplayClientOrigin(PlatDisplay d, int* x, int* y)
{
    if (!d || !x || !y) return 0;
    if (d->window) return Plat_WindowGetPosition(d->window, x, y);
    *x = 0;
    *y = 0;
    return 1;
}

// The new mode is recorded only after the backend accepts it, so a failure leaves the previous
// values in place. Without a native window the mode is just recorded.
int Plat_DisplaySetMode(PlatDisplay d, int width, int height, int bits, int fullscreen)
{
    if (!d || width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return PLAT_DISPLAY_INVALID;
    if (!KnownBits(bits)) return PLAT_DISPLAY_UNSUPPORTED;
    // Full screen needs an exact match of width, height and depth among the adapter's modes; a
    // windowed size is bound only by the limits above.
    if (fullscreen) {
        int found = 0;
        const int n = Plat_DisplayModeCount(d->adapter);
        for (int i = 0; i < n && !found; ++i) {
            PlatDisplayMode m;
            found = Plat_DisplayModeAt(d->adapter, i, &m) && m.width == width && m.height == height &&
                    m.bitsPerPixel == bits;
        }
        if (!found) return PLAT_DISPLAY_UNSUPPORTED;
    }
    if (d->native && !Ops().open(d->native, d->window, width, height, bits, fullscreen))
        return PLAT_DISPLAY_FAILED;
    d->width = width;
    d->height = height;
    d->bits = bits;
    d->fullscreen = fullscreen;
    d->modeSet = 1;
    return PLAT_DISPLAY_OK;
}

int Plat_DisplayRestoreMode(PlatDisplay d)
{
    if (!d) return PLAT_DISPLAY_INVALID;
    // Must run before the flags are cleared, since the backend is told whether the mode was full
    // screen. With modeSet cleared, a second restore does not reach the backend.
    if (d->modeSet && d->native) Ops().close(d->window, d->fullscreen);
    d->modeSet = 0;
    d->fullscreen = 0;
    return PLAT_DISPLAY_OK;
}

int64_t Plat_DisplayVideoMemoryFree(PlatDisplay d) { return d ? d->videoTotal - d->videoUsed : 0; }

void Plat_DisplayForceLost(PlatDisplay d)
{
    if (!d) return;
    d->lost = 1;
    for (PlatSurfaceRec* s = d->surfaces; s; s = s->next)
        if (s->flags & PLAT_SURFACE_VIDEO) s->lost = 1;
}

int Plat_DisplayIsLost(PlatDisplay d) { return d && d->lost; }

int Plat_DisplayRestoreAll(PlatDisplay d)
{
    if (!d) return PLAT_DISPLAY_INVALID;
    for (PlatSurfaceRec* s = d->surfaces; s; s = s->next) {
        if (!s->lost) continue;
        // Covers whole rows, padding included. Surfaces not marked lost were skipped, so system
        // surfaces keep their pixels.
        std::memset(s->pixels, 0, size_t(s->pitch) * size_t(s->height));
        s->lost = 0;
    }
    d->lost = 0;
    return PLAT_DISPLAY_OK;
}

int Plat_DisplayPresent(PlatDisplay d, PlatSurface back)
{
    if (!d || !back || back->display != d) return PLAT_DISPLAY_INVALID;
    if (back->lost || d->lost) return PLAT_DISPLAY_LOST;
    // With no native window or no mode set, the backend is skipped and the frame still counts as
    // presented.
    if (d->native && d->modeSet && !Ops().present(back)) return PLAT_DISPLAY_FAILED;
    ++d->presents;
    return PLAT_DISPLAY_OK;
}

int Plat_DisplayReadFront(PlatDisplay d, uint32_t* pixels, int capacity, int* width, int* height)
{
    if (!d || !pixels || capacity <= 0 || !width || !height) return PLAT_DISPLAY_INVALID;
    if (!d->native || !d->modeSet) return PLAT_DISPLAY_UNSUPPORTED;
    return Ops().readFront(pixels, capacity, width, height) ? PLAT_DISPLAY_OK : PLAT_DISPLAY_FAILED;
}

PlatSurface Plat_SurfaceCreate(PlatDisplay d, int width, int height, PlatPixelKind kind, uint32_t flags, int* result)
{
    int dummy;
    int& r = result ? *result : dummy;
    const int bpp = BytesPerPixel(kind);
    if (!d || bpp == 0 || width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        r = PLAT_DISPLAY_INVALID;
        return nullptr;
    }
    // Rows packed without gaps: texture handles report their stride as the
    // width. Render targets of a kilobyte a row and more take an odd number
    // of 64-byte lines instead: with an even one, and a 1280-pixel row is 80
    // lines, a column of pixels falls into a few cache sets only and every
    // store down an edge evicts the one before (steep edges drew several
    // times slower). Their pitch stays a whole number of pixels.
    int pitch = width * bpp;
    // For example, 1280 pixels of 2 bytes give 2560 bytes, or 40 lines; that is even, so 41 lines
    // make a pitch of 2624 bytes, 1312 pixels. A row of 1200 bytes rounds up to 19 lines, already
    // odd, for 1216 bytes.
    if ((flags & PLAT_SURFACE_TARGET) && pitch >= 1024) {
        const int lines = (pitch + 63) / 64;
        pitch = (lines % 2 ? lines : lines + 1) * 64;
    }
    const int64_t bytes = int64_t(pitch) * height;
    // Checked before anything is allocated, so a refusal has nothing to undo. Padding counts
    // against the budget.
    if ((flags & PLAT_SURFACE_VIDEO) && bytes > d->videoTotal - d->videoUsed) {
        r = PLAT_DISPLAY_OUT_OF_VIDEO_MEMORY;
        return nullptr;
    }
    PlatSurfaceRec* s = new (std::nothrow) PlatSurfaceRec{};
    // Zeroed memory, so a new surface starts with all bits clear. The slack past the last row is
    // not charged to the budget.
    uint8_t* pixels = static_cast<uint8_t*>(std::calloc(size_t(bytes) + kPlatSurfaceSlack, 1));
    // Either allocation may have failed alone; delete and free both accept null.
    if (!s || !pixels) {
        delete s;
        std::free(pixels);
        r = PLAT_DISPLAY_OUT_OF_MEMORY;
        return nullptr;
    }
    s->display = d;
    s->width = width;
    s->height = height;
    s->pitch = pitch;
    s->bytesPerPixel = bpp;
    s->kind = kind;
    s->flags = flags;
    s->pixels = pixels;
    // System surfaces keep bytes at 0, which lets Plat_SurfaceDestroy subtract it without looking
    // at the flags.
    if (flags & PLAT_SURFACE_VIDEO) {
        s->bytes = bytes;
        d->videoUsed += bytes;
    }
    // Linked in at the head; a null prev is how Plat_SurfaceDestroy recognises the first entry.
    s->next = d->surfaces;
    s->prev = nullptr;
    if (d->surfaces)
        d->surfaces->prev = s;
    d->surfaces = s;
    ++g_liveSurfaces;
    r = PLAT_DISPLAY_OK;
    return s;
}

void Plat_SurfaceDestroy(PlatSurface s)
{
    if (!s) return;
    PlatDisplayRec* d = s->display;
    if (s->prev)
        s->prev->next = s->next;
    else if (d->surfaces == s)
        d->surfaces = s->next;
    if (s->next)
        s->next->prev = s->prev;
    d->videoUsed -= s->bytes;
    std::free(s->pixels);
    delete s;
    --g_liveSurfaces;
}

int Plat_DisplayLiveSurfaceCount(void) { return g_liveSurfaces; }

int Plat_SurfaceGetDesc(PlatSurface s, PlatSurfaceDesc* out)
{
    if (!s || !out) return PLAT_DISPLAY_INVALID;
    *out = {s->width, s->height, s->pitch, s->kind, s->flags};
    return PLAT_DISPLAY_OK;
}

// A held lock makes a second lock, a fill or a blit on the surface return PLAT_DISPLAY_INVALID.
// The outputs are written only on success, and pitch may be null.
int Plat_SurfaceLock(PlatSurface s, void** pixels, int* pitch)
{
    if (!s || !pixels || s->locked) return PLAT_DISPLAY_INVALID;
    if (s->lost) return PLAT_DISPLAY_LOST;
    s->locked = 1;
    *pixels = s->pixels;
    if (pitch) *pitch = s->pitch;
    return PLAT_DISPLAY_OK;
}

// Loss is not tested, so a surface lost while locked can still be unlocked.
int Plat_SurfaceUnlock(PlatSurface s)
{
    if (!s || !s->locked) return PLAT_DISPLAY_INVALID;
    s->locked = 0;
    return PLAT_DISPLAY_OK;
}

int Plat_SurfaceIsLost(PlatSurface s) { return s && s->lost; }

int Plat_SurfaceFill(PlatSurface s, uint32_t value)
{
    if (!s || s->locked) return PLAT_DISPLAY_INVALID;
    if (s->lost) return PLAT_DISPLAY_LOST;
    if (s->width <= 0 || s->height <= 0) return PLAT_DISPLAY_OK;
    // Rows of one repeated byte (black, the farthest depth) are memsets;
    // others have their first row filled and copied to the rest, a copy from
    // a row still in the cache costing little more than the stores.
    const size_t rowBytes = size_t(s->width) * size_t(s->bytesPerPixel);
    // A 16-bit value is doubled to fill four bytes: 0xF800 becomes 0xF800F800. Bits above the low
    // 16 are dropped.
    const uint32_t v = s->bytesPerPixel == 2 ? (value & 0xFFFFu) * 0x10001u : value;
    // Compares each byte with its neighbour, so it holds only when all four are equal: 0x7F7F7F7F
    // passes, 0xF800F800 does not.
    if (((v >> 8) & 0xFFFFFFu) == (v & 0xFFFFFFu)) {
        for (int y = 0; y < s->height; ++y) std::memset(s->pixels + size_t(y) * s->pitch, int(v & 0xFF), rowBytes);
        return PLAT_DISPLAY_OK;
    }
    uint8_t* first = s->pixels;
    size_t i = 0;
    for (; i + 4 <= rowBytes; i += 4) std::memcpy(first + i, &v, 4);
    // Five 16-bit pixels are 10 bytes: two whole steps, then 2 bytes. Both halves of v are the
    // same pixel, so its first two bytes are right.
    if (i < rowBytes) std::memcpy(first + i, &v, rowBytes - i); // a 16-bit row of odd width
    for (int y = 1; y < s->height; ++y) std::memcpy(s->pixels + size_t(y) * s->pitch, first, rowBytes);
    return PLAT_DISPLAY_OK;
}

int Plat_SurfaceBlit(PlatSurface dest, int x, int y, PlatSurface src, const PlatRect* rect, int keyed, uint32_t key)
{
    // Equal kinds mean no conversion is needed, and refusing a surface blitted to itself keeps the
    // memcpy below free of overlap.
    if (!dest || !src || dest == src || dest->kind != src->kind || dest->locked || src->locked)
        return PLAT_DISPLAY_INVALID;
    if (dest->lost || src->lost) return PLAT_DISPLAY_LOST;
    PlatRect r = rect ? *rect : PlatRect{0, 0, src->width, src->height};
    // Cut the source to itself, then to the destination; 64-bit sums so no
    // position overflows.
    int64_t l = std::max(r.left, 0), t = std::max(r.top, 0);
    int64_t rr = std::min(r.right, src->width), b = std::min(r.bottom, src->height);
    // What was cut from the source's left and top moves the target by as much: x = 10 with left =
    // -4 starts at source column 0 and target column 14.
    int64_t dx = int64_t(x) + (l - r.left), dy = int64_t(y) + (t - r.top);
    // A target left of the edge skips source columns instead: x = -3 with left = 0 gives l = 3 and
    // dx = 0.
    if (dx < 0) { l -= dx; dx = 0; }
    if (dy < 0) { t -= dy; dy = 0; }
    // The far edges are cut last because they depend on the final start: a target 100 wide with dx
    // = 90 leaves at most 10 columns.
    rr = std::min<int64_t>(rr, l + (dest->width - dx));
    b = std::min<int64_t>(b, t + (dest->height - dy));
    // Nothing left to copy counts as success. This also catches a target start past the right or
    // bottom edge, where the cut puts the end before the start.
    if (rr <= l || b <= t) return PLAT_DISPLAY_OK;
    const int bpp = src->bytesPerPixel;
    const int w = int(rr - l);
    for (int64_t row = t; row < b; ++row) {
        const uint8_t* sp = src->pixels + size_t(row) * src->pitch + size_t(l) * bpp;
        uint8_t* dp = dest->pixels + size_t(dy + row - t) * dest->pitch + size_t(dx) * bpp;
        if (!keyed) {
            std::memcpy(dp, sp, size_t(w) * bpp);
        } else if (bpp == 2) {
            // Only the low 16 bits of the key count here, while 32-bit pixels are compared whole,
            // unused top byte included.
            const uint16_t* s16 = reinterpret_cast<const uint16_t*>(sp);
            uint16_t* d16 = reinterpret_cast<uint16_t*>(dp);
            for (int i = 0; i < w; ++i)
                if (s16[i] != uint16_t(key)) d16[i] = s16[i];
        } else {
            const uint32_t* s32 = reinterpret_cast<const uint32_t*>(sp);
            uint32_t* d32 = reinterpret_cast<uint32_t*>(dp);
            for (int i = 0; i < w; ++i)
                if (s32[i] != key) d32[i] = s32[i];
        }
    }
    return PLAT_DISPLAY_OK;
}
