#pragma once
// The game side's imports as a test or a benchmark stands in for the shell:
// every required entry holds a harmless stand-in (exits and waits that do
// nothing, a log and an error exit that drop the text, loaders that find
// nothing, queues that are never full), the optional ones are null. A test
// or a benchmark replaces the entries it needs before it hands the record
// over.
#include <cstddef>
#include <cstdint>

#include "Game/GameImports.h"

namespace gametest {

inline GameImports Imports()
{
    GameImports imports{};
    GameShellLinks& shell = imports.shell;
    shell.Error = [](const char*) {};
    shell.Exit = [](const char*) {};
    shell.ExitFailed = [](const char*) {};
    shell.Log = [](const char*) {};
    shell.Wait = [](int) {};
    imports.client.RunQueuedCommands = [](ServerApi*, Element*) { return 1; };
    imports.hud.Image = [](int) -> veBitmap* { return nullptr; };
    imports.hud.SetImage = [](int, veBitmap*, int, int) {};
    imports.hud.LoadImage = [](char*, size_t) -> veBitmap* { return nullptr; };
    imports.textures.LoadBitmap = [](const char*, veVFile*) -> veBitmap* { return nullptr; };
    imports.textures.LoadWithAlpha = [](const char*, veVFile*, const char*) -> veBitmap* { return nullptr; };
    imports.textures.GlyphOrigin = [](int, int, uint8_t, int*, int*) { return 0; };
    imports.textures.ProcSwitchesFull = [] { return 0; };
    imports.textures.QueueProcSwitch = [](veBitmap*, int) { return 1; };
    imports.textures.QueueAnimSwitch = [](const char*, int) { return 1; };
    return imports;
}

} // namespace gametest
