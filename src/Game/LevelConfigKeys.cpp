#include "Game/LevelConfigKeys.h"

#include <cstring>

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelConfig.h"
#include "Game/PlayerControl.h"

namespace {
KeyCommandRow* FreeRow()
{
    for (KeyCommandRow& row : PlayerCtl.keys)
        if (row.key == kKeyCommandEnd)
            return &row;
    return nullptr;
}

// A letter or digit key is its upper-case character; a name of the
// shell's table (F1-F24, IZQUIERDA, NUMPAD0 ...) its own code.
int32_t KeyCode(const char* name)
{
    const int named = Game_Imports.shell.KeyCodeFromName ? Game_Imports.shell.KeyCodeFromName(name) : 0;
    if (named)
        return named;
    return static_cast<unsigned char>(veStr_ToUpper(name[0]));
}
} // namespace

int Cfg_ReadTeclaComandos(veWorld* world)
{
    // Places: command file 1, active 2, key name 3, repeat interval 4.
    const char* cls = "TeclaComandos";
    for (const veLevelEntity* it = Cfg_Next(world, cls, nullptr); it; it = Cfg_Next(world, cls, it)) {
        KeyCommandRow* row = FreeRow();
        if (!row)
            continue;
        CfgEntity e;
        Cfg_Open(&e, world, it);
        const char* file = Cfg_String(&e, 1);
        const char* name = Cfg_String(&e, 3);
        row->active = Cfg_Int(&e, 2, 0);
        veStr_Copy(row->file, sizeof row->file, file ? file : "");
        row->repeatInterval = Cfg_Float(&e, 4, 1.0f);
        if (name && name[0] && row->file[0] && std::strcmp(row->file, ".ini") != 0)
            row->key = KeyCode(name);
    }
    return 1;
}
