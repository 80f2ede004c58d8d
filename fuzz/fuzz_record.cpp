// The record reader over an arbitrary "records\<game>_record.dat": the
// record text it fills stays terminated within its buffer whatever the file
// holds, and a short file leaves the text as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

#include "FuzzInput.h"
#include "FuzzScratchFolder.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/SaveGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        mkdir("records", 0755);
        return true;
    }();
    (void)ready;
    if (size > 4096 || !Fuzz_WriteFile("records/fuzz_record.dat", data, size))
        return 0;
    Game_Imports.shell = GameShellLinks{};
    std::strcpy(Game_Imports.shell.gameName, "fuzz");
    // A record text shorter than the file's six characters, as a caller may
    // link one.
    static char record[5];
    std::strcpy(record, "0000");
    SaveGameVars = SaveGameState{};
    Game_Imports.saveGame = SaveGameLinks{};
    Game_Imports.saveGame.record = {record, sizeof record};
    GameMgr_LoadRecord();
    if (!std::memchr(record, 0, sizeof record))
        __builtin_trap();
    if (size < 7 && std::strcmp(record, "0000") != 0)
        __builtin_trap();
    return 0;
}
