// datakit: writes the bundled demo data beside the program.
//
//   datakit demo <folder>   the demo level "orvak", its settings, the
//                           automatic command line, the fonts, images,
//                           sounds and command files of the menus and
//                           console, the player actors, and the
//                           maze and dungeon generator's inputs
//
// Everything is written in the formats the program reads; nothing here is
// taken from elsewhere.
#include "datakit/ActorFigures.h"
#include "datakit/BotData.h"
#include "datakit/Collection.h"
#include "datakit/ConfigData.h"
#include "datakit/DungeonMaps.h"
#include "datakit/HudImages.h"
#include "datakit/GameData.h"
#include "datakit/IndexActors.h"
#include "datakit/LevelScenes.h"
#include "datakit/LevelWriter.h"
#include "datakit/LogoFiles.h"
#include "datakit/ProcData.h"
#include "datakit/SoundFiles.h"
#include "datakit/ShellAssets.h"
#include "Shell/Gamepad.h"
#include "Shell/KeyBindings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<uint8_t> Text(const char* s)
{
    return std::vector<uint8_t>(s, s + std::strlen(s));
}

// Existing settings belong to the player: the demo writes them only once.
bool WriteIfMissing(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> old;
    if (Datakit_ReadFile(path, old))
        return true;
    return Datakit_WriteFile(path, bytes);
}

// The gamepad's buttons for the demo, in SDL's controller numbering (A 1,
// B 2, X 3, Y 4, back 5, start 7, the right stick's press 9, the shoulders
// 10 and 11, the pad's directions 12-15): each row a key binding with its
// default key, as the controls page binds one. The sticks walk, turn and
// look, the triggers turn.
struct PadDefault {
    int binding;
    int button;
};
const PadDefault kPadDefaults[] = {
    {31, 11}, // fire: right shoulder
    {32, 1},  // jump: A
    {46, 2},  // crouch: B
    {53, 3},  // action: X
    {37, 4},  // next weapon: Y
    {49, 5},  // mission objectives: back
    {50, 7},  // pause: start
    {65, 9},  // zoom: right stick pressed
    {57, 10}, // inventory: left shoulder
    {60, 12}, // action selection +: up
    {61, 13}, // action selection -: down
    {59, 14}, // object selection -: left
    {58, 15}, // object selection +: right
};

std::vector<uint8_t> DemoGamepadFile()
{
    std::memset(GamepadMaps, 0, sizeof GamepadMaps);
    int row = 1;
    for (const PadDefault& pad : kPadDefaults) {
        int key = 0;
        for (const KeyBinding& binding : KeyBindingDefaults)
            if (binding.id == pad.binding)
                key = binding.code;
        GamepadMaps[row++] = GamepadMap {pad.binding, 1u << (pad.button - 1), 1, key, 0, 0};
    }
    Gamepad_CountRows();
    std::vector<uint8_t> bytes(kGamepadFileSize);
    Gamepad_MakeFileImage(bytes.data());
    std::memset(GamepadMaps, 0, sizeof GamepadMaps);
    return bytes;
}

int WriteDemo(const std::string& dir)
{
    std::vector<uint8_t> level = datakit::Level_Write(datakit::GameData_Orvak());
    if (level.empty()) {
        std::fprintf(stderr, "datakit: the demo level did not compile\n");
        return 1;
    }
    std::vector<DatakitEntry> tree = {
        Datakit_Folder("levels"),
        Datakit_File("levels/orvak.prc", Text(datakit::Proc_OrvakPrc().c_str())),
        Datakit_Folder("capturas"),
        Datakit_Folder("partidas"),
        Datakit_Folder("records"),
        Datakit_Folder("demos"),
        Datakit_Folder("comandos"),
        Datakit_Folder("vaultsmith"),
    };
    for (DatakitEntry& entry : datakit::Shell_AssetEntries())
        tree.push_back(std::move(entry));
    for (DatakitEntry& entry : datakit::Hud_AssetEntries())
        tree.push_back(std::move(entry));
    datakit::Actor_AddDemoFiles(tree);
    datakit::Actor_AddIndexDemoFiles(tree);
    datakit::BotData_AddDemoFiles(tree);
    for (DatakitEntry& entry : datakit::Sound_DemoEntries())
        tree.push_back(std::move(entry));
    for (DatakitEntry& entry : datakit::Logo_DemoEntries())
        tree.push_back(std::move(entry));
    // The level itself and every file its start reads, as the game tests
    // load it.
    for (DatakitEntry& entry : datakit::GameData_LevelStartFiles(level))
        tree.push_back(std::move(entry));
    for (DatakitEntry& entry : datakit::Config_DemoFiles())
        tree.push_back(std::move(entry));
    if (!Datakit_WriteFolder(dir, tree)) {
        std::fprintf(stderr, "datakit: cannot write into %s\n", dir.c_str());
        return 1;
    }
    bool ok = WriteIfMissing(dir + "/levels/autonivel.ini", Text("-name Jugador -map orvak"));
    // The demo opens in a window; the player menu's screen mode goes full
    // screen.
    ok = ok && WriteIfMissing(dir + "/zorvane3d.ini",
                              Text("[zorvane3d]\r\ngenerar_informe_log=si\r\nidioma_interfaz=es\r\n"
                                   "modo_video=800 x 600 Window\r\n"));
    ok = ok && WriteIfMissing(dir + "/mazmorra.ini", Text(datakit::Dungeon_DemoSettings().c_str()));
    ok = ok && WriteIfMissing(dir + "/vaultsmith/dungeon.txt", Text(datakit::Dungeon_DemoTextMap().c_str()));
    // No bots until the bot clients exist: the key file's default is one.
    // A gamepad plugged in plays with the demo's buttons at once.
    Keys_ResetDefaults();
    KeyBotCount = 0;
    KeyUseGamepad = 1;
    std::vector<uint8_t> keys(kKeyFileSize);
    Keys_MakeFileImage(keys.data());
    ok = ok && WriteIfMissing(dir + "/Teclas.dat", keys);
    ok = ok && WriteIfMissing(dir + "/Gamepad.dat", DemoGamepadFile());
    if (!ok) {
        std::fprintf(stderr, "datakit: cannot write the demo settings\n");
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "demo") == 0)
        return WriteDemo(argv[2]);
    std::fprintf(stderr, "usage: datakit demo <folder>\n");
    return 2;
}
