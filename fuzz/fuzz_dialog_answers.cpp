// The headless dialog answers over arbitrary text: the driver dialog of the
// start-up (two lists, the second refilled by the first, its buttons and a
// link) is run until the answers run out. Every dialog ends with a button of
// of its visible buttons or fails; selections stay within the rows; a link is
// recorded by the headless platform, never opened.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "FuzzScratchFolder.h"
#include "Platform/Dialog.h"
#include "Platform/Platform.h"
#include "Platform/System.h"

namespace {
enum : int { kIdDrivers = 1000, kIdModes = 1002, kIdOk = 1, kIdCancel = 2, kIdAbout = 121, kIdMaze = 667,
             kIdDungeon = 668, kIdLink = 126 };

const char* const kDrivers[] = {"WireFrame (D3D)", "Software", "Glide \xC1gil"};
const char* const kModes0[] = {"640 x 480 x 16", "800 x 600 x 16", "WindowMode"};
const char* const kModes1[] = {"320 x 200 x 8"};
const char* const kModes2[] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11"};
const char* const* const kModes[] = {kModes0, kModes1, kModes2};
const int kModeCounts[] = {3, 1, 12};

void RefillModes(PlatDialogModel* m, int list, void*)
{
    if (list != 0)
        return;
    const int driver = Plat_DialogModelSelected(m, 0);
    if (driver < 0 || driver > 2)
        std::abort();
    Plat_DialogModelSetRows(m, 1, kModes[driver], kModeCounts[driver], 0);
}

// The about button shows its box and keeps the dialog open.
int OnButton(PlatDialogModel*, int id, void*) { return id != kIdAbout; }

int RunDriverDialog(PlatDialogResult* r)
{
    PlatDlgList lists[2] = {
        {kIdDrivers, {20, 40, 200, 100}, "Driver", kDrivers, 3, 0, 0},
        {kIdModes, {230, 40, 100, 100}, "Resoluci\xF3n", kModes0, 3, 0, PLAT_DLG_DBLCLICK_OK},
    };
    PlatDlgButton buttons[6] = {
        {kIdOk, PlatDlgRole_Ok, {350, 40, 70, 22}, "OK", PLAT_DLG_DEFAULT, nullptr},
        {kIdCancel, PlatDlgRole_Cancel, {350, 70, 70, 22}, "Cancelar", 0, nullptr},
        {kIdAbout, PlatDlgRole_About, {350, 100, 22, 22}, "?", 0, nullptr},
        {kIdMaze, PlatDlgRole_Gen1, {20, 160, 150, 22}, "Generar mazmorra laberinto", 0, nullptr},
        {kIdDungeon, PlatDlgRole_Gen2, {180, 160, 150, 22}, "Generar mazmorra", PLAT_DLG_HIDDEN, nullptr},
        {kIdLink, PlatDlgRole_Link, {20, 190, 150, 22}, "zorvane.example", 0, "http://zorvane.example/"},
    };
    PlatDialogDesc desc{};
    desc.title = "Zorvane 3D";
    desc.width = 440;
    desc.height = 230;
    desc.lists = lists;
    desc.listCount = 2;
    desc.buttons = buttons;
    desc.buttonCount = 6;
    desc.onSelect = RefillModes;
    desc.onButton = OnButton;
    return Plat_DialogRun(&desc, r);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string answers = Fuzz_Text(data, size);
    Plat_SetBackend(PlatBackend_Headless);
    if (!Plat_Init())
        std::abort();
    Plat_DialogSetScript(answers.c_str());
    // Each run takes answers until one ends it; a run with none left ends at
    // once, so a few runs take them all.
    for (int run = 0; run < 4; ++run) {
        PlatDialogResult r{};
        const int code = RunDriverDialog(&r);
        if (code == PLAT_DLG_FAILED)
            continue;
        // The hidden button never acts.
        if (code != kIdOk && code != kIdCancel && code != kIdMaze)
            std::abort();
        if (r.selected[0] < -1 || r.selected[0] > 2 || r.selected[1] < -1 || r.selected[1] >= 12)
            std::abort();
    }
    Plat_Shutdown();
    return 0;
}
