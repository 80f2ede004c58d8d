// The procedure engine over arbitrary bytes: every input is read as a level's
// ".prc" file against a small world with a fire and a water texture, and the
// engine it gives is animated for a few frames; the same bytes, up to their
// first zero, are a palette text. Bad input must end in the error-log trail or
// the critical error (which returns here), never in a read out of bounds.
// Seeds in corpus/fuzz_procedurals/.
#include "Bitmap/Bitmap.h"
#include "Fx/Fx.h"
#include "Game/GameGlobals.h"
#include "Procedurals/ProcEngine.h"
#include "Procedurals/ProcTypes.h"
#include "Procedurals/ProcUtil.h"
#include "Vfs/Vfs.h"
#include "World/Bsp.h"
#include "World/World.h"
#include "datakit/LevelWriter.h"
#include "datakit/ProcData.h"
#include "datakit/StandInModules.h"

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"

namespace {

struct Setup {
    datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    std::vector<uint8_t> level = datakit::Level_Write(datakit::Proc_TextureLevel());
    Setup()
    {
        Game_Shell = GameShellLinks{};
        Game_Shell.Error = [](const char*) {};
    }
};

void ReadPrc(Setup& s, const uint8_t* data, size_t size)
{
    // A world of its own per input: the procedures convert its textures.
    veWorld* world = datakit::Level_BuildWorld(s.level, s.engine.get());
    veVFile* f = Fuzz_OpenInput(data, size);
    if (world && f) {
        ProcRandom = ProcRandomState{};
        Fx_SeedRandom(1);
        ProcSwitches = ProcSwitchQueue{};
        ProcEngine* e = ProcEng_Create(world, f);
        for (int frame = 0; e && frame < 3; ++frame) {
            ++world->renderFrame;
            veWBitmapList* list = world->bsp->bitmapList;
            for (int i = 0; i < veWBitmap_GetCount(list); ++i)
                veWBitmap_SetStamp(veWBitmap_GetRecord(list, i), world->renderFrame);
            if (frame == 1 && e->instanceCount > 0)
                ProcEng_QueueSwitch(e->instances[0].bitmap, 0);
            ProcEng_Animate(e, 0.5f);
        }
        ProcEng_Destroy(&e);
    }
    if (f)
        veVfs_Close(f);
    veWorld_Free(&world);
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
