// Save games, records, the carry-over settings and the end-of-game music.
#include "Game/SaveGame.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Level.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelSounds.h"
#include "Game/Movement.h"
#include "Game/Server.h"
#include "Game/Spawn.h"
#include "Platform/Audio.h"
#include "Platform/Encoding.h"
#include "Platform/Files.h"
#include "Platform/Ini.h"
#include "ShellApi/FileScramble.h"
#include "Vfs/Vfs.h"

SaveGameState SaveGameVars;

namespace {
constexpr const char* kSource = ".\\GameMgr";
constexpr const char* kSettingsFile = ".\\zorvane3d.ini";
constexpr const char* kSettingsSection = "zorvane3d";
constexpr const char* kKeySuffixSetting = "clave_partidas";
// Names the renames of a save game and its settings while they are made.
constexpr const char* kWriteJournalName = "zorvane3d.commit";
constexpr const char* kWriteJournal = ".\\zorvane3d.commit";
constexpr size_t kPathSize = 300;

// The entries of a save game and their sizes, in the order they are written.
constexpr const char* kLevelEntry = "partida.dat";
constexpr const char* kScoreEntry = "puntos.dat";
constexpr const char* kLivesEntry = "vidas.dat";
constexpr const char* kMoneyEntry = "dinero.dat";
constexpr const char* kControlEntry = "datos.dat";
constexpr uint32_t kLevelField = 128;
constexpr uint32_t kLevelFieldRead = 64;
constexpr uint32_t kNumberField = 10;
constexpr uint32_t kLivesField = 4;
constexpr uint32_t kControlField = 16;
constexpr size_t kControlTextMax = kControlField - 1;

// Six characters and a zero; the file holds no more.
constexpr uint32_t kRecordBytes = 7;
constexpr size_t kRecordDigits = kRecordBytes - 1;

constexpr uint32_t kStreamFlags = 0x80;
constexpr uint32_t kLoopingMusicFlags = 0x284;
constexpr int kEndMusicVolume = 90;
constexpr int kPanUnchanged = -101;
constexpr int kStopAllChannels = 3;
constexpr int kGroundSounds = 12;

const char* Text(const SaveGameText& t) { return t.text ? t.text : "000000"; }

void SetText(const SaveGameText& t, const char* value)
{
    if (t.text && t.size)
        veStr_Copy(t.text, t.size, value);
}

// The game name comes from the command line and becomes part of a path
// that is written: only a plain file name keeps it inside its folder. An
// empty name is the program's own case ("partidas\_partida.dat").
bool GameNameUsable()
{
    if (Game_Imports.shell.gameName[0] == '\0' || Level_IsSingleComponent(Game_Imports.shell.gameName))
        return true;
    veError_Add(kSource, __LINE__, " save game: the game name is no plain file name, no file used");
    return false;
}

bool SavePath(char* out, size_t size)
{
    veStr_Format(out, size, "partidas\\%s_partida.dat", Game_Imports.shell.gameName);
    return GameNameUsable();
}

bool RecordPath(char* out, size_t size)
{
    veStr_Format(out, size, "records\\%s_record.dat", Game_Imports.shell.gameName);
    return GameNameUsable();
}

void Key(const char* path, char* out, size_t size)
{
    char suffix[kSaveKeySuffixSize];
    Game_KeySuffix(suffix, sizeof suffix);
    veStr_Format(out, size, "%s%s", path, suffix);
}

// The local player's lives while it is in the game, else the carry-over
// state's (a level change or a loaded game keeps them there).
int32_t CurrentLives()
{
    if (const Server* server = CurrentServer) {
        for (const ClientSlot& slot : server->slots) {
            if (slot.active && slot.netId == kNetIdLocal && slot.player && slot.player->used)
                return slot.player->itemAmount[ItemEntry_Lives];
        }
    }
    return PlayerSpawn.carry.lives;
}

bool WriteEntry(veVFile* collection, const char* name, const void* data, uint32_t size)
{
    veVFile* f = veVfs_OpenFile(name, collection, veVfsFlag_Create);
    if (!f)
        return false;
    const bool ok = veVfs_Write(f, size, data) != 0;
    veVfs_Close(f);
    return ok;
}

// An entry read whole into a field of exactly its size; a shorter entry,
// or none, fails.
bool ReadEntry(veVFile* collection, const char* name, void* out, uint32_t size)
{
    veVFile* f = veVfs_OpenFile(name, collection, veVfsFlag_ReadOnly);
    if (!f)
        return false;
    uint32_t stored = 0;
    const bool ok = veVfs_Size(f, &stored) && stored >= size && veVfs_Read(f, size, out);
    veVfs_Close(f);
    return ok;
}

// The five entries in a collection built in memory; the caller writes the
// bytes out. 0 when the collection could not be built.
int BuildSave(const char* key, const char* level, int32_t lives, const char* score, const char* money,
              veVfsMemoryBlock* bytes, veVFile** memory)
{
    veVfsMemoryBlock empty{nullptr, 0};
    *memory = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &empty, veVfsFlag_Create);
    if (!*memory)
        return 0;
    veVFile* collection = veVfs_OpenSystem(*memory, veVfsKind_Collection, nullptr, nullptr,
                                           veVfsFlag_Create | veVfsFlag_Directory);
    if (!collection)
        return 0;
    char levelField[kLevelField] = {};
    veStr_Copy(levelField, sizeof levelField, level);
    char scoreField[kNumberField] = {};
    veStr_Copy(scoreField, sizeof scoreField, score);
    char moneyField[kNumberField] = {};
    veStr_Copy(moneyField, sizeof moneyField, money);
    const uint8_t livesField[kLivesField] = {static_cast<uint8_t>(lives), static_cast<uint8_t>(lives >> 8),
                                             static_cast<uint8_t>(lives >> 16), static_cast<uint8_t>(lives >> 24)};
    uint8_t control[kControlField];
    // The control entry is built from the money as stored, so that the
    // loader's check sees the same text.
    Game_BuildSaveControl(key, lives, moneyField, control);
    bool ok = WriteEntry(collection, kLevelEntry, levelField, kLevelField);
    ok = ok && WriteEntry(collection, kScoreEntry, scoreField, kNumberField);
    ok = ok && WriteEntry(collection, kLivesEntry, livesField, kLivesField);
    ok = ok && WriteEntry(collection, kMoneyEntry, moneyField, kNumberField);
    ok = ok && WriteEntry(collection, kControlEntry, control, kControlField);
    veVfs_Close(collection);
    return ok && veVfs_GetContext(*memory, bytes, sizeof *bytes) && bytes->data;
}

} // namespace

void Game_KeySuffix(char* out, size_t size)
{
    if (SaveGameVars.keySuffix[0] != '\0') {
        veStr_Copy(out, size, SaveGameVars.keySuffix);
        return;
    }
    Plat_IniGetString(kSettingsSection, kKeySuffixSetting, kSaveKeySuffixDefault, out, size, kSettingsFile);
}

void Game_BuildSaveControl(const char* key, int32_t lives, const char* money, uint8_t out[16])
{
    char text[kControlTextMax + 1];
    veStr_Format(text, sizeof text, "%d%s", lives, money ? money : "");
    std::memset(out, 0, kControlField);
    std::memcpy(out, text, std::strlen(text));
    File_Scramble(key, 1, out, std::strlen(text));
}

namespace {
// A write the player asked for and did not get is said on screen, in the
// error log and in the process log, naming the file.
void ReportFailedWrite(const char* what, const char* path)
{
    char line[kPathSize + 96];
    veStr_Format(line, sizeof line, Game_Text("[ERROR] No se ha podido escribir %s en el fichero: %s",
                                              "[ERROR] Could not write %s to the file: %s"),
                 what, path);
    veError_Add(kSource, __LINE__, line);
    Game_Log("%s", line);
    if (Game_Imports.shell.ConsoleMessage)
        Game_Imports.shell.ConsoleMessage(line);
    // And where the player's launcher sees it: the process log may be off,
    // or stopped on the same full disk, and the message line goes with the
    // program.
    char utf8[sizeof line * 3];
    Plat_Cp1252ToUtf8(line, utf8, sizeof utf8);
    std::fprintf(stderr, "Zorvane 3D: %s\n", utf8);
    std::fflush(stderr);
}

// The save game's bytes; false when no save can be made (the game name
// leaves its folder, or the collection could not be built).
bool BuildSaveFile(int whichLevel, char (&path)[kPathSize], std::vector<uint8_t>* out)
{
    if (!SavePath(path, sizeof path))
        return false;
    char key[kPathSize];
    Key(path, key, sizeof key);
    const SaveGameLinks& links = Game_Imports.saveGame;
    const char* level = whichLevel == 1 ? GameLevel.levelName : SaveGameVars.saveLevelName;
    veVfsMemoryBlock bytes{};
    veVFile* memory = nullptr;
    const int built = BuildSave(key, level, CurrentLives(), Text(links.score), Text(links.money), &bytes, &memory);
    if (built)
        out->assign(static_cast<const uint8_t*>(bytes.data), static_cast<const uint8_t*>(bytes.data) + bytes.size);
    if (memory)
        veVfs_Close(memory);
    if (!built)
        veError_Add(kSource, __LINE__, " save game: the collection could not be built");
    return built != 0;
}

// The whole settings file as it is now; an empty text when there is none.
bool ReadSettings(std::string* text)
{
    text->clear();
    if (!Plat_FileExists(kSettingsFile))
        return true;
    PlatFile file = Plat_FileOpen(kSettingsFile, PLAT_FILE_READ);
    if (!file)
        return false;
    const int64_t size = Plat_FileSize(file);
    bool ok = size >= 0;
    if (ok) {
        text->resize(static_cast<size_t>(size));
        ok = Plat_FileRead(file, text->data(), text->size()) == size;
    }
    Plat_FileClose(file);
    return ok;
}

bool EditSetting(std::string* text, const char* key, const char* value)
{
    const int64_t length = Plat_IniTextWrite(text->data(), text->size(), kSettingsSection, key, value, nullptr, 0);
    if (length < 0)
        return false;
    std::string edited(static_cast<size_t>(length), '\0');
    Plat_IniTextWrite(text->data(), text->size(), kSettingsSection, key, value, edited.data(), edited.size());
    *text = std::move(edited);
    return true;
}

// The settings with this run's carry-over: lives, money, score and, unless
// the run was itself carried over, the first level. All four change in one
// write, so no reader ever sees the lives of one moment beside the money of
// another.
bool BuildCarryOver(std::string* text)
{
    if (!ReadSettings(text)) {
        veError_Add(kSource, __LINE__, " carry-over: the settings file could not be read");
        return false;
    }
    char lives[64];
    veStr_Format(lives, sizeof lives, "%d", CurrentLives());
    const SaveGameLinks& links = Game_Imports.saveGame;
    bool ok = EditSetting(text, "num_vidas", lives) && EditSetting(text, "cant_dinero", Text(links.money)) &&
              EditSetting(text, "cant_puntuacion", Text(links.score));
    if (ok && !SaveGameVars.startedWithCarryOver) {
        // The next run makes "levels\<name>" of it: one plain file name only.
        const char* first = GameLevel.gameName[0] ? GameLevel.gameName : Game_Imports.shell.gameName;
        if (Level_IsSingleComponent(first))
            ok = EditSetting(text, "nivel1", first);
        else
            veError_Add(kSource, __LINE__, " carry-over: the first level is no plain file name, nivel1 not written");
    }
    return ok;
}
} // namespace

int Game_SaveGame(int whichLevel)
{
    Game_Log("Salvando partida del juego '%s'", Game_Imports.shell.gameName);
    char path[kPathSize];
    std::vector<uint8_t> bytes;
    if (!BuildSaveFile(whichLevel, path, &bytes))
        return 0;
    // Written beside the old save and renamed over it: a failed write
    // leaves the old save, never half a file.
    if (!Plat_FileWriteReplace(path, bytes.data(), bytes.size())) {
        ReportFailedWrite(Game_Text("la partida", "the saved game"), path);
        return 0;
    }
    Game_Log("Partida salvada OK");
    return 1;
}

int Game_SaveGameAndSettings(int whichLevel)
{
    Game_Log("Salvando partida del juego '%s'", Game_Imports.shell.gameName);
    char path[kPathSize];
    std::vector<uint8_t> bytes;
    const bool saveBuilt = BuildSaveFile(whichLevel, path, &bytes);
    std::string settings;
    if (!BuildCarryOver(&settings)) {
        ReportFailedWrite(Game_Text("la configuraci\xF3n", "the settings"), kSettingsFile);
        return 0;
    }
    if (!saveBuilt) {
        // No save to go with them: the settings alone.
        if (!Plat_FileWriteReplace(kSettingsFile, settings.data(), settings.size())) {
            ReportFailedWrite(Game_Text("la configuraci\xF3n", "the settings"), kSettingsFile);
            return 0;
        }
        return 0;
    }
    const PlatFileReplacement files[] = {
        {path, bytes.data(), bytes.size()},
        {kSettingsFile, settings.data(), settings.size()},
    };
    if (!Plat_FileWriteReplaceGroup(kWriteJournal, files, 2)) {
        ReportFailedWrite(Game_Text("la partida y la configuraci\xF3n", "the saved game and the settings"), path);
        return 0;
    }
    Game_Log("Partida salvada OK");
    return 1;
}

void Game_FinishInterruptedWrites(void)
{
    Plat_FileFinishGroup(kWriteJournal);
    struct Stale {
        const char* folder;
        const char* suffix;
    };
    const Stale stale[] = {
        {"partidas", "_partida.dat"}, {"records", "_record.dat"}, {".", "zorvane3d.ini"},
        {".", "Teclas.dat"},          {".", kWriteJournalName},
    };
    for (const Stale& s : stale)
        Plat_FileClearTemps(s.folder, s.suffix);
}

int GameMgr_LoadSavedGame(void)
{
    Game_Log("Opci\xF3n 'Cargar Partida' seleccionada por el jugador");
    Game_Log("Cargando partida salvada del juego '%s'", Game_Imports.shell.gameName);
    char path[kPathSize];
    if (!SavePath(path, sizeof path) || !Plat_FileExists(path))
        return 0;
    veVFile* collection = veVfs_OpenSystem(nullptr, veVfsKind_Collection, path, nullptr,
                                           veVfsFlag_ReadOnly | veVfsFlag_Directory);
    if (!collection) {
        veError_Add(kSource, __LINE__, " save game: the file is no collection");
        return 0;
    }
    // Each text field gets a terminator past its bytes, whatever the file holds.
    char level[kLevelFieldRead + 1] = {};
    char score[kNumberField + 1] = {};
    char money[kNumberField + 1] = {};
    uint8_t livesField[kLivesField] = {};
    uint8_t stored[kControlField + 1] = {};
    const bool read = ReadEntry(collection, kLevelEntry, level, kLevelFieldRead) &&
                      ReadEntry(collection, kScoreEntry, score, kNumberField) &&
                      ReadEntry(collection, kLivesEntry, livesField, kLivesField) &&
                      ReadEntry(collection, kMoneyEntry, money, kNumberField) &&
                      ReadEntry(collection, kControlEntry, stored, kControlField);
    veVfs_Close(collection);
    if (!read) {
        veError_Add(kSource, __LINE__, " save game: an entry is missing or short");
        return 0;
    }
    const int32_t lives = static_cast<int32_t>(static_cast<uint32_t>(livesField[0]) |
                                               static_cast<uint32_t>(livesField[1]) << 8 |
                                               static_cast<uint32_t>(livesField[2]) << 16 |
                                               static_cast<uint32_t>(livesField[3]) << 24);
    char key[kPathSize];
    Key(path, key, sizeof key);
    char expected[kControlTextMax + 1];
    veStr_Format(expected, sizeof expected, "%d%s", lives, money);
    // The writer's own bytes for the expected text are accepted as they
    // are; any other entry must unscramble to that text.
    uint8_t own[kControlField];
    Game_BuildSaveControl(key, lives, money, own);
    const bool ownBytes = std::memcmp(own, stored, kControlField) == 0;
    File_Scramble(key, 0, stored, kControlField);
    if (!ownBytes && veStr_ICompare(reinterpret_cast<const char*>(stored), expected) != 0) {
        Game_Error("Fichero de partida manipulado");
        return 0;
    }
    veStr_Copy(GameLevel.pendingAction, sizeof GameLevel.pendingAction, level);
    SetText(Game_Imports.saveGame.carriedScore, score);
    SetText(Game_Imports.saveGame.carriedMoney, money);
    PlayerSpawn.carry.lives = lives;
    PlayerSpawn.carry.loadedGame = 1;
    Game_Log("Carga de partida OK");
    return 1;
}

void Game_RequestLoadGame(void)
{
    veStr_Copy(GameLevel.pendingAction, sizeof GameLevel.pendingAction, kActionLoadGame);
}

void GameMgr_LoadRecord(void)
{
    Game_Log("Cargando record, si existe, del juego '%s'", Game_Imports.shell.gameName);
    char path[kPathSize];
    if (!RecordPath(path, sizeof path))
        return;
    PlatFile file = Plat_FileOpen(path, PLAT_FILE_READ);
    if (!file)
        return;
    char bytes[kRecordBytes] = {};
    const int64_t got = Plat_FileRead(file, bytes, kRecordBytes);
    Plat_FileClose(file);
    if (got != static_cast<int64_t>(kRecordBytes)) {
        veError_Add(kSource, __LINE__, " record: the file holds fewer than 7 bytes");
        return;
    }
    const SaveGameText& record = Game_Imports.saveGame.record;
    if (record.text && record.size)
        veStr_CopyN(record.text, record.size, bytes, kRecordDigits);
    Game_Log("Carga de record OK");
}

void Game_SaveRecord(void)
{
    char path[kPathSize];
    if (!RecordPath(path, sizeof path))
        return;
    // A record of more than six digits does not fit the file: it keeps the
    // greatest value the file holds rather than its first six digits.
    const char* text = Text(Game_Imports.saveGame.record);
    char bytes[kRecordBytes] = {};
    veStr_CopyN(bytes, sizeof bytes, std::strlen(text) > kRecordDigits ? "999999" : text, kRecordDigits);
    if (!Plat_FileWriteReplace(path, bytes, kRecordBytes))
        Game_Error("[ERROR] Salvando r\xE9" "cord. No se ha podido crear el fichero: %s \n", path);
}

void Game_CarryLivesOver(void)
{
    PlayerSpawn.carry.lives = CurrentLives();
    PlayerSpawn.carry.levelChange = 1;
}

int Game_SaveIni(void)
{
    std::string settings;
    if (!BuildCarryOver(&settings) || !Plat_FileWriteReplace(kSettingsFile, settings.data(), settings.size())) {
        ReportFailedWrite(Game_Text("la configuraci\xF3n", "the settings"), kSettingsFile);
        return 0;
    }
    return 1;
}

void Game_EndMusic(void)
{
    const SaveGameLinks& links = Game_Imports.saveGame;
    if (links.PauseAllChannels)
        links.PauseAllChannels(kStopAllChannels);
    LevelSounds_Release(&GameLevel.endMusic);
    char name[kSaveLevelNameSize];
    veStr_Format(name, sizeof name, "%s_final", Game_Imports.shell.gameName);
    const GameMgrLinks& mgr = Game_Imports.mgr;
    if (mgr.FindSoundFile && mgr.FindSoundFile(name, sizeof name)) {
        uint32_t handle = BASS_StreamCreateFile(0, name, 0, 0, kStreamFlags);
        if (!handle)
            handle = BASS_MusicLoad(0, name, 0, 0, kLoopingMusicFlags, 0);
        if (!handle) {
            Game_Error("[ERROR] No se ha podido usar el fichero de sonido de final de partida %s,\nprobablemente no "
                       "sea un fichero de sonido v\xE1lido.\n",
                       name);
            return;
        }
        GameLevel.endMusic = handle;
        BASS_MusicPlay(handle);
        BASS_StreamPlay(handle, 0, BASS_SAMPLE_LOOP);
        BASS_ChannelSetAttributes(handle, 0, kEndMusicVolume, kPanUnchanged);
    }
    // The ground and water sounds only ever play when the level enabled
    // step sounds, so pausing them all is the same as pausing those.
    for (int i = 0; i < kGroundSounds; ++i)
        if (GameLevel.movementSounds[i])
            BASS_ChannelPause(GameLevel.movementSounds[i]);
    if (GameConfig.flyingSounds[0] && GameLevel.movementSounds[MoveSound_Thrust])
        BASS_ChannelPause(GameLevel.movementSounds[MoveSound_Thrust]);
    if (GameConfig.flyingSounds[1] && GameLevel.movementSounds[MoveSound_Flying])
        BASS_ChannelPause(GameLevel.movementSounds[MoveSound_Flying]);
    if (PlayerMovement.flying)
        PlayerMovement.flying = 0;
}
