// The procedure engine over arbitrary bytes: every input is read as a level's
// ".prc" file against a small world with a fire, a water and a plasma
// texture, and the engine it gives is animated for a few frames; the same
// bytes, up to their first zero, are a palette text. Bad input must end in
// the error-log trail or the critical error (which returns here), never in a
// read out of bounds.
// Seeds in corpus/fuzz_procedurals/.
#include "Bitmap/Bitmap.h"
#include "Fx/Fx.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Procedurals/ProcEngine.h"
#include "Procedurals/ProcTypes.h"
#include "Procedurals/ProcUtil.h"
#include "Vfs/Vfs.h"
#include "World/Bsp.h"
#include "World/World.h"
#include "World/WorldRecord.h"
#include "datakit/LevelWriter.h"
#include "datakit/ProcData.h"
#include "datakit/StandInModules.h"

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"

namespace {

// One world for the whole run; every input starts from fresh copies of its
// textures, since the procedures convert the ones they are given.
struct Setup {
    datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    veWorld* world = nullptr;
    std::vector<veBitmap*> pristine;
    Setup()
    {
        Game_Imports.shell = GameShellLinks{};
        Game_Imports.shell.Error = [](const char*) {};
        world = datakit::Level_BuildWorld(datakit::Level_Write(datakit::Proc_TextureLevel()), engine.get());
        veWBitmapList* list = world ? world->bsp->bitmapList : nullptr;
        for (int i = 0; i < veWBitmap_GetCount(list); ++i)
            pristine.push_back(Copy(veWBitmap_GetRecord(list, i)->bitmap));
    }
    ~Setup()
    {
        for (veBitmap*& b : pristine)
            veBitmap_Destroy(&b);
        veWorld_Free(&world);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    static veBitmap* Copy(veBitmap* from)
    {
        veBitmap* to = veBitmap_CreateFromInfo(&from->info);
        if (to && !veBitmap_BlitBitmap(to, from))
            veBitmap_Destroy(&to);
        return to;
    }
    void Restore()
    {
        world->renderFrame = 0;
        veWBitmapList* list = world->bsp->bitmapList;
        for (int i = 0; i < veWBitmap_GetCount(list); ++i) {
            veWBitmapRecord* r = veWBitmap_GetRecord(list, i);
            if (r->bitmap)
                veBitmap_Destroy(&r->bitmap);
            r->bitmap = Copy(pristine[static_cast<size_t>(i)]);
            r->renderStamp = 0;
        }
    }
};

void ReadPrc(Setup& s, const uint8_t* data, size_t size)
{
    if (!s.world)
        return;
    s.Restore();
    veWorld* world = s.world;
    veVFile* f = Fuzz_OpenInput(data, size);
    if (f) {
        ProcRandom = ProcRandomState{};
        Fx_SeedRandom(1);
        ProcSwitches = ProcSwitchQueue{};
        AnimSwitches = AnimSwitchQueue{};
        ProcEngine* e = ProcEng_Create(world, f);
        for (int frame = 0; e && frame < 3; ++frame) {
            ++world->renderFrame;
            veWBitmapList* list = world->bsp->bitmapList;
            for (int i = 0; i < veWBitmap_GetCount(list); ++i)
                veWBitmap_SetStamp(veWBitmap_GetRecord(list, i), world->renderFrame);
            if (frame == 1 && e->instanceCount > 0) {
                ProcEng_QueueSwitch(e->instances[0].bitmap, 0);
                ProcAnim_QueueSwitch("engranaje", 0);
            }
            ProcEng_Animate(e, 0.5f);
        }
        ProcEng_Destroy(&e);
        veVfs_Close(f);
    }
}

void ReadPalette(const uint8_t* data, size_t size)
{
    const std::string text = Fuzz_Text(data, size);
    veBitmap* b = veBitmap_Create(1, 4, 4, vePixelFormat_8BitPal);
    const char* p = text.c_str();
    if (b && ProcUtil_SetPalette(b, &p) && (p < text.c_str() || p > text.c_str() + text.size()))
        __builtin_trap();
    veBitmap_Destroy(&b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    ReadPrc(setup, data, size);
    ReadPalette(data, size);
    return 0;
}
