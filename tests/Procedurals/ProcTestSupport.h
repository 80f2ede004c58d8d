#pragma once
// Shared support of the procedure tests: a world whose texture list holds a
// fire and a water texture, ".prc" texts opened as memory files, the game's
// critical exit caught in a list, a recording procedure, and the render
// stamp that tells the engine a texture was drawn.
#include "Base/ErrorTrailSupport.h"
#include "Bitmap/Bitmap.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Procedurals/ProcEngine.h"
#include "Vfs/Vfs.h"
#include "World/Bsp.h"
#include "World/WorldTestSupport.h"
#include "datakit/LevelWriter.h"
#include "datakit/ProcData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace proctest {

using zvtest::ErrorTrail;

inline std::vector<std::string>& CriticalErrors()
{
    static std::vector<std::string> errors;
    return errors;
}


// A ".prc" text as a read-only memory file; the text outlives the file.
class PrcFile {
public:
    explicit PrcFile(std::string text) : text_(std::move(text))
    {
        veVfsMemoryBlock block{text_.data(), static_cast<uint32_t>(text_.size())};
        file = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    }
    ~PrcFile()
    {
        if (file)
            veVfs_Close(file);
    }
    PrcFile(const PrcFile&) = delete;
    PrcFile& operator=(const PrcFile&) = delete;
    veVFile* file = nullptr;

private:
    std::string text_;
};

// What the recording procedure "Contador" was asked.
struct Recorder {
    int creates = 0;
    int animates = 0;
    int destroys = 0;
    std::vector<std::string> params;
    std::vector<veBitmap*> animated;
    bool refuseCreate = false;
    bool clearBitmap = false;
    bool failAnimate = false;
};
inline Recorder& Calls()
{
    static Recorder r;
    return r;
}

struct CounterInstance {
    veBitmap* bitmap;
};

inline const ProcDescriptor* CounterDescriptor()
{
    static const ProcDescriptor d = {
        kProcVersion,
        {'c', 'O', 'r', 'P'},
        "Contador",
        [](veBitmap** bitmap, const char* params) -> void* {
            Recorder& r = Calls();
            ++r.creates;
            r.params.push_back(params);
            if (r.refuseCreate)
                return nullptr;
            if (r.clearBitmap) {
                *bitmap = nullptr;
                return new CounterInstance{nullptr};
            }
            veBitmap_AddReference(*bitmap);
            return new CounterInstance{*bitmap};
        },
        [](void* instance) {
            ++Calls().destroys;
            CounterInstance* c = static_cast<CounterInstance*>(instance);
            if (c->bitmap)
                veBitmap_Destroy(&c->bitmap);
            delete c;
        },
        [](void* instance, float) {
            Recorder& r = Calls();
            ++r.animates;
            r.animated.push_back(static_cast<CounterInstance*>(instance)->bitmap);
            return r.failAnimate ? 0 : 1;
        },
    };
    return &d;
}

// A descriptor the engine must refuse: its version word is not 0.
inline const ProcDescriptor* FutureDescriptor()
{
    static const ProcDescriptor d = {1, {'c', 'O', 'r', 'P'}, "Futuro", nullptr, nullptr, nullptr};
    return &d;
}

// Level 0 of a bitmap as it is in memory, rows stride pixels apart.
inline std::vector<uint8_t> Pixels(veBitmap* b)
{
    veBitmap* rec = nullptr;
    EXPECT_EQ(veBitmap_LockForRead(b, 0, 0, &rec), 1);
    if (!rec)
        return {};
    const veBitmapInfo& in = rec->info;
    const size_t bytes = static_cast<size_t>(in.stride) * static_cast<size_t>(in.height) *
                         vePixelFormat_BytesPerPixel(in.format);
    const uint8_t* bits = static_cast<const uint8_t*>(veBitmap_GetBits(rec));
    std::vector<uint8_t> out(bits, bits + bytes);
    veBitmap_Unlock(rec, 0);
    return out;
}

// A texture of its own, level 0 filled row by row with fill(x, y) and the
// bytes between the width and the stride with kPad, so that a test can
// tell whether a procedure wrote past its rows.
constexpr uint8_t kPad = 0xA5;
template <typename Fill>
veBitmap* Texture(int width, int height, vePixelFormat format, int stride, Fill fill)
{
    veBitmapInfo info{};
    info.width = width;
    info.height = height;
    info.stride = stride;
    info.format = format;
    veBitmap* b = veBitmap_CreateFromInfo(&info);
    if (b && format == vePixelFormat_8BitPal) {
        // A grey ramp, as a level's palette texture has a palette of its own.
        vePalette* grey = vePalette_Create(vePixelFormat_32BitARGB, 256);
        std::vector<uint32_t> ramp(256);
        for (uint32_t i = 0; i < 256; ++i)
            ramp[i] = 0xFF000000u | i << 16 | i << 8 | i;
        vePalette_SetData(grey, ramp.data(), vePixelFormat_32BitARGB);
        veBitmap_SetPalette(b, grey);
        vePalette_Destroy(&grey);
    }
    veBitmap* rec = nullptr;
    if (!b || !veBitmap_LockForWrite(b, 0, 0, &rec))
        return b;
    uint8_t* bits = static_cast<uint8_t*>(veBitmap_GetBits(rec));
    const int bpp = static_cast<int>(vePixelFormat_BytesPerPixel(format));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride * bpp; ++x)
            bits[(y * stride) * bpp + x] = x < width * bpp ? fill(x / bpp, y) : kPad;
    veBitmap_Unlock(rec, 1);
    return b;
}
inline veBitmap* Texture(int width, int height, vePixelFormat format = vePixelFormat_8BitPal, int stride = 0)
{
    return Texture(width, height, format, stride > 0 ? stride : width, [](int, int) { return uint8_t{0}; });
}
// Whether every byte past the width of every row of an "8bit pal" level
// still holds kPad.
inline bool PaddingKept(veBitmap* b)
{
    const std::vector<uint8_t> bytes = Pixels(b);
    const int w = b->info.width, s = b->info.stride;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (static_cast<int>(i % static_cast<size_t>(s)) >= w && bytes[i] != kPad)
            return false;
    return true;
}
// The 256 entries of a bitmap's palette as "32 bit ARGB" values.
inline std::vector<uint32_t> PaletteOf(veBitmap* b)
{
    std::vector<uint32_t> argb(256);
    EXPECT_EQ(vePalette_GetData(veBitmap_GetPalette(b), argb.data(), vePixelFormat_32BitARGB), 1);
    return argb;
}
inline uint32_t Argb(int a, int r, int g, int b)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Marks the texture as drawn in the world's latest render, as the renderer
// does for every face it draws.
inline void MarkDrawn(veWorld* world, veBitmap* bitmap)
{
    veWBitmap_SetStamp(veWorld_FindBitmapRecord(world, bitmap), veWorld_GetRenderFrame(world));
}
// A new render begins: nothing is drawn in it yet. Counts the world's render
// frame on by hand (ProcTestSupport.cpp opens the world record for it).
void NextRender(veWorld* world);

// A fresh world, the recording procedure in the type table and the critical
// exit caught; everything put back afterwards.
class ProcFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const ProcDescriptorGetter table[] = {FutureDescriptor, CounterDescriptor, nullptr};
        ProcEng_SetTypeTable(table);
        Calls() = Recorder{};
        CriticalErrors().clear();
        ProcSwitches = ProcSwitchQueue{};
        saved_ = Game_Imports.shell;
        Game_Imports.shell.Error = [](const char* text) { CriticalErrors().push_back(text); };
        world = worldtest::Build(datakit::Proc_TextureLevel());
        ASSERT_NE(world, nullptr);
        fire = veWorld_FindBitmap(world, "FUEGO");
        water = veWorld_FindBitmap(world, "AGUA");
        ASSERT_NE(fire, nullptr);
        ASSERT_NE(water, nullptr);
        fireRefs = fire->references;
        waterRefs = water->references;
    }
    void TearDown() override
    {
        ProcEng_Destroy(&engine);
        veWorld_Free(&world);
        Game_Imports.shell = saved_;
        ProcSwitches = ProcSwitchQueue{};
        ProcEng_SetTypeTable(nullptr);
    }
    ProcEngine* Read(const std::string& text)
    {
        PrcFile prc(text);
        EXPECT_NE(prc.file, nullptr);
        engine = ProcEng_Create(world, prc.file);
        return engine;
    }

    veWorld* world = nullptr;
    veBitmap* fire = nullptr;
    veBitmap* water = nullptr;
    ProcEngine* engine = nullptr;
    int fireRefs = 0;   // the world's own references
    int waterRefs = 0;

private:
    GameShellLinks saved_{};
};

} // namespace proctest
