// The variable, string, file, ini-variable and inventory commands over
// arbitrary argument text, through the dispatcher as a command file line
// hands them over: the splitting, the number reads, the substitution, the
// searches and cuts, the file reads of any size and content, the names that
// must stay in their folders and the inventory rows must never read or
// write past a buffer. The files are those of a program folder inside the
// scratch folder (the current directory, with a levels folder and a few
// files of its own); a file beside it is checked after every input. The first byte picks the
// command, the second the side (offline, online server, online client) and
// whether the variables start afresh.
#include "FuzzScratchFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Commands/CmdDispatch.h"
#include "Commands/CmdVars.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/ServerApi.h"
#include "Rules/Damage.h"
#include "Rules/Inventory.h"
#include "ShellApi/HudTables.h"
#include "Vfs/Vfs.h"

namespace {
void Ignore(const char*) {}
void IgnoreText(void*, int, int, const char*) {}
void IgnorePrint(void*, const char*, ...) {}

int Execute(ServerApi* api, Element* player, const char* line)
{
    char copy[kCmdTextSize];
    std::snprintf(copy, sizeof copy, "%s", line);
    return Cmd_Execute(api, player, copy);
}

const char* const kWords[] = {
    "pone", "poni", "ope+", "ope-", "ope*", "ope/", "pona", "opec", "buscar_cadena", "copiar_sub_cadena",
    "buscar_cadena_fichero", "fichero_a_variable", "variable_a_fichero", "dame_longitud_fichero",
    "eliminar_fichero", "CARGAVARIABLE", "SALVAVARIABLE", "BORRAVARIABLE", "pinv", "qinvuso", "qinv", "qtin",
    "qinvvender", "dame_objeto_inventario",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

// The program folder is a folder of the scratch folder, and the current
// directory, as for the program; the file beside it ("..\\fuera" from
// inside) must outlive every input.
constexpr const char* kOutside = "../fuera";

veVFile* Root()
{
    static veVFile* root = nullptr;
    if (!root) {
        std::filesystem::create_directory("programa");
        std::filesystem::current_path("programa");
        veVfs_RegisterBuiltInSystems();
        root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        std::filesystem::create_directory("levels");
        std::ofstream("datos.txt", std::ios::binary) << "Hola AAA mundo\r\n" << std::string(5000, 'x') << "fin";
        std::ofstream("levels/datos.ini", std::ios::binary) << "[partida]\r\nLLAVE=1\r\nVACIO=\r\n";
        std::ofstream(kOutside, std::ios::binary) << "fuera";
    }
    return root;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 400)
        return 0;
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.Error = Ignore;
    Game_Imports.shell.vfsRoot = Root();
    const uint8_t side = data[1] % 3;
    NetworkRole = side;
    Game_Imports.shell.online = side != 0;
    if (data[1] & 4)
        CmdVars = CmdVarsGlobals{};
    CmdDispatch = CmdDispatchGlobals{};
    Game_Imports.rules = RulesLinks{};
    Game_Imports.rules.Execute = Execute;
    Inventory_SetObjectNames("Gema", "", 3, "objetos\\03_gema.act");
    Objects[3].sellPrice = data[1] & 8 ? 10 : 0;
    ServerApi api{};
    api.side = ApiSide_Server;
    api.SendText = IgnoreText;
    api.ConsolePrintf = IgnorePrint;
    Element player{};
    player.clientSlot = 0;
    player.onlineCharacter = static_cast<uint8_t>(data[1] >> 4);
    Element* event = data[0] & 0x80 ? nullptr : &player;

    std::string line = kWords[data[0] % kWordCount];
    line += ' ';
    line.append(reinterpret_cast<const char*>(data + 2), size - 2);
    line = line.substr(0, std::strlen(line.c_str()));
    Execute(&api, event, line.c_str());

    for (const InventorySlot (&row)[kInventorySlots + 1] : InventoryRows)
        for (int s = 2; s <= kInventorySlots; ++s)
            if (row[s].count > kInventoryMaxCount || row[s].object > kObjectCount)
                __builtin_trap();
    for (const VarSlot& slot : CmdVars.table.slots)
        if (!std::memchr(slot.value, 0, sizeof slot.value) || !std::memchr(slot.name, 0, sizeof slot.name))
            __builtin_trap();
    if (!std::filesystem::exists(kOutside))
        __builtin_trap();
    NetworkRole = 0;
    Game_Imports.shell = GameShellLinks{};
    return 0;
}
