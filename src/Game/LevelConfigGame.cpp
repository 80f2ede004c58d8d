/*
 * Copies the general level settings, the character rows, the flying-energy bar and the online team
 * points from their entities into program-wide state, and takes values carried over from the
 * settings file. Cfg_ReadConfiguracion resets GameConfig as a whole, so it has to run before
 * Cfg_ReadVolarJugador, which stores its flying settings in the same structure. Most fields are
 * read with a default as fallback, while the character rows fall back to what they already hold.
 * Tables numbered from 1, such as CharactersAllowed and the team rows, leave index 0 outside the
 * valid numbers.
 */
#include "Game/LevelConfigGame.h"

#include <cstdlib>
#include <cstring>

#include "Base/Text.h"
#include "Game/ClientMessages.h"
#include "Game/ClientMove.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/Level.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/SaveGame.h"
#include "Game/Server.h"
#include "Game/Spawn.h"
#include "Platform/Ini.h"
#include "ShellApi/HudTables.h"

LevelGameConfig GameConfig;

namespace {
constexpr const char* kSettingsFile = ".\\zorvane3d.ini";
constexpr const char* kSettingsSection = "zorvane3d";
// Turns degrees into radians: 90 degrees become about 1.5708.
constexpr veFloat kDegreesToRadians = 6.283184f / 360.0f;
constexpr size_t kCurrencyLimit = 20;   // 19 characters
constexpr int kCharacters = 15;

// Flying-energy bar 11, before the entity: vertical, its range 22-121.
constexpr int32_t kFlyBarX = 15;
constexpr int32_t kFlyBarY = -220;
constexpr int32_t kFlyBarFill[4] = {0, 0, 22, 121};

// A missing field arrives as null and is stored as an empty name, so no file name of the last
// level stays behind.
void CopyFile(char* out, size_t size, const char* text)
{
    veStr_Copy(out, size, text ? text : "");
}

// The three view values are written together, so a later choice replaces an earlier one
// completely.
void SetView(int first, int crosshairHidden, int extra)
{
    GameVars.FirstPersonView = first;
    GameVars.CrosshairHiddenView = crosshairHidden;
    GameVars.ViewExtraSwitch = extra;
}

// What the reader puts back at every load before the level's entity.
void WriteDefaults()
{
    // This wipes the flying settings too, and puts back the camera values that
    // Cfg_ReadConfiguracion then uses as fallbacks, so it must come before both.
    GameConfig = LevelGameConfig{};
    // A first-person-only weapon of the last level no longer holds the view,
    // nor does its zoom carry over.
    ClientMoveVars.firstPersonForced = 0;
    ClientMoveVars.zoom = 1.0f;
    for (int character = 1; character <= kCharacters; ++character)
        CharactersAllowed[character] = 1;
    PlayerCtl.levelStartFlag = 0;
    PlayerCtl.levelStartFile[0] = '\0';
    PlayerCtl.selectionFile[0] = '\0';
    PlayerCtl.panelSelectionFile[0] = '\0';
    PlayerSpawn.start.lavaDamage = 20;
    GameLevelSettings = LevelSettings{};
    for (int& permission : GameVars.ViewPermissions)
        permission = 0;
    CurrencyName[0] = '\0';
    ClientMessages.keepLastPage = 0;
}

// A number of the settings file, or none: the key missing or not a number.
bool IniNumber(const char* key, int32_t* out)
{
    char text[32];
    // The empty default makes a missing key look like text without digits: strtol then leaves end
    // at the start. Text after the digits is ignored, so "12abc" gives 12.
    Plat_IniGetString(kSettingsSection, key, "", text, sizeof text, kSettingsFile);
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}
} // namespace

// A positive position counts from the near edge, a negative one from the far edge, and 0 centres
// the image. On a 640-wide screen, 15 stays 15, -220 gives 420, and 0 with a 100-wide image gives
// 270. Pixel 0 itself therefore cannot be asked for.
int32_t Cfg_PlaceOnScreen(int32_t given, int32_t screenSize, int32_t imageSize)
{
    if (given > 0)
        return given;
    if (given < 0)
        return screenSize + given;
    return (screenSize - imageSize) / 2;
}

// Starts by refusing everyone, then allows the numbers listed: "1,3,20" leaves 1 and 3 allowed,
// since 20 is above kCharacters. Null or empty text leaves nobody allowed, so the caller must test
// for that first.
int Cfg_ParseCharacterList(const char* text)
{
    for (int32_t& allowed : CharactersAllowed)
        allowed = 0;
    char list[kCharacterListSize];
    veStr_Copy(list, sizeof list, text ? text : "");
    for (char* piece = list; piece;) {
        // Each comma is overwritten with a terminator to cut off one piece, which is why the work
        // is done on a local copy. An empty piece parses as 0 and is skipped by the range test.
        char* comma = std::strchr(piece, ',');
        if (comma)
            *comma = '\0';
        char number[kCharacterListPiece];
        veStr_Copy(number, sizeof number, piece);
        const long character = std::strtol(number, nullptr, 10);
        if (character >= 1 && character <= kCharacters)
            CharactersAllowed[character] = 1;
        piece = comma ? comma + 1 : nullptr;
    }
    return 1;
}

int Cfg_ReadConfiguracion(veWorld* world)
{
    // The defaults come before the entity is looked for, so a level without one still drops the
    // last level's settings.
    WriteDefaults();
    CfgEntity e;
    if (!Cfg_Open(&e, world, Cfg_Next(world, "Configuracion", nullptr)))
        return 1;
    LevelGameConfig& c = GameConfig;
    c.musicVolume = Cfg_ClampInt(Cfg_Int(&e, 1, 100), 0, 100);
    c.cheatsOff = Cfg_Int(&e, 2, 0) != 0;
    // Places 3-5 and 10: the view fields, applied in this order.
    c.firstPersonView = Cfg_Int(&e, 3, 0);
    c.thirdPersonView = Cfg_Int(&e, 4, 0);
    c.thirdViewMode = Cfg_Int(&e, 5, 0);
    c.fourthViewMode = Cfg_Int(&e, 10, 0);
    // More than one field may be set, and the last one wins: with places 3 and 10 both set, the
    // view ends as 0, 1, 1. With none set, the current view stays untouched.
    if (c.firstPersonView)
        SetView(1, 0, 0);
    if (c.thirdPersonView)
        SetView(0, 0, 0);
    if (c.thirdViewMode)
        SetView(0, 1, 0);
    if (c.fourthViewMode)
        SetView(0, 1, 1);
    GameVars.ViewPermissions[0] = c.firstPersonView;
    GameVars.ViewPermissions[1] = c.thirdPersonView;
    GameVars.ViewPermissions[2] = c.thirdViewMode;
    GameVars.ViewPermissions[3] = c.fourthViewMode;
    c.cameraMode = c.savedCameraMode = Cfg_Int(&e, 6, 0);
    for (int axis = 0; axis < 3; ++axis)
        c.cameraOffset[axis] = c.savedCameraOffset[axis] = Cfg_Int(&e, 7 + axis, 0);
    // Camera values 1-6 at places 11, 12, 14, 15, 17, 18; value 5 may go
    // down to 1.
    static const int kValuePlaces[kCameraValues] = {11, 12, 14, 15, 17, 18};
    // cameraValue is used from index 1 but kValuePlaces from 0, hence v - 1: value 4 comes from
    // place 15. The fallback is clamped as well.
    for (int v = 1; v <= kCameraValues; ++v)
        c.cameraValue[v] = Cfg_ClampInt(Cfg_Int(&e, kValuePlaces[v - 1], c.cameraValue[v]), v == 5 ? 1 : 10, 1000);
    // The shell's switch outranks the level, whatever place 13 says.
    GameLevelSettings.shadowSwitch = Game_Imports.shell.shadowsForcedOff ? 0 : Cfg_Int(&e, 13, 0);
    // The limits are in degrees, so clamping has to precede the conversion. The default of 20
    // degrees is stored as about 0.349.
    c.cameraAngle1 = Cfg_Clamp(Cfg_Float(&e, 16, 20.0f), 0.0f, 90.0f) * kDegreesToRadians;
    c.cameraAngle2 = Cfg_Clamp(Cfg_Float(&e, 19, 360.0f), 10.0f, 360.0f) * kDegreesToRadians;
    PlayerSpawn.start.lavaDamage = Cfg_ClampInt(Cfg_Int(&e, 20, 20), 0, 255);
    const char* startFile = Cfg_String(&e, 21);
    CopyFile(PlayerCtl.levelStartFile, sizeof PlayerCtl.levelStartFile, startFile);
    // The flag is taken from the copied text, so a missing field and a blank one both leave it 0.
    PlayerCtl.levelStartFlag = PlayerCtl.levelStartFile[0] != '\0';
    CopyFile(PlayerCtl.selectionFile, sizeof PlayerCtl.selectionFile, Cfg_String(&e, 22));
    CopyFile(c.deathFile, sizeof c.deathFile, Cfg_String(&e, 23));
    CopyFile(c.finalDeathFile, sizeof c.finalDeathFile, Cfg_String(&e, 24));
    CopyFile(c.damageFile, sizeof c.damageFile, Cfg_String(&e, 25));
    CopyFile(c.respawnFile, sizeof c.respawnFile, Cfg_String(&e, 26));
    CopyFile(PlayerCtl.panelSelectionFile, sizeof PlayerCtl.panelSelectionFile, Cfg_String(&e, 27));
    GameLevelSettings.encipheredFiles = Cfg_Int(&e, 28, 0);
    GameLevelSettings.shadowValue = Cfg_ClampInt(Cfg_Int(&e, 29, 0), 0, 3);
    c.clientSetting = Cfg_Int(&e, 30, 0);
    c.headBob = Cfg_Int(&e, 31, 0);
    c.clearSetting = Cfg_Int(&e, 32, 0);
    GameLevelSettings.clearAlphaTable = c.clearSetting;
    c.cameraSetting8 = Cfg_Int(&e, 33, 0) ? 67 : 1;
    // The allowed characters matter to an online server only; elsewhere
    // every character stays allowed. A blank list keeps them all too: it
    // would refuse every player, the server's own included.
    const char* list = Cfg_String(&e, 34);
    if (Game_Imports.shell.online && NetworkRole == 1 && list && list[0])
        Cfg_ParseCharacterList(list);
    c.moveFlag = Cfg_Int(&e, 35, 0);
    c.cameraSwitch = Cfg_Int(&e, 36, 0);
    char currency[kCurrencyLimit];
    // The detour through the smaller buffer cuts the name to 19 characters, whatever the size of
    // CurrencyName.
    veStr_Copy(currency, sizeof currency, Cfg_String(&e, 37) ? Cfg_String(&e, 37) : "");
    veStr_Copy(CurrencyName, sizeof CurrencyName, currency);
    // An optional field after the currency name: a level that declares it
    // keeps its last message page on screen. Levels made without it read 0.
    ClientMessages.keepLastPage = Cfg_Int(&e, 38, 0) != 0;
    return 1;
}

// Overrides rows of the character table in place and resets none: a field the entity lacks keeps
// the row's current value, and a character without a matching entity keeps its whole row. When two
// entities match the same character, the later one overrides the earlier.
int Cfg_ReadConfigPersonaje(veWorld* world)
{
    const int online = Game_Imports.shell.online != 0;
    const char* cls = "ConfigPersonaje";
    for (const veLevelEntity* it = Cfg_Next(world, cls, nullptr); it; it = Cfg_Next(world, cls, it)) {
        CfgEntity e;
        Cfg_Open(&e, world, it);
        const int32_t character = Cfg_Int(&e, 3, 0);
        // Place 1 switches the entity on, and place 2 must agree with the current mode, so a level
        // can carry separate online and offline entities for one character. Both sides are reduced
        // to 0 or 1 before they are compared.
        if (!Cfg_Int(&e, 1, 0) || (Cfg_Int(&e, 2, 0) != 0) != online || character < 1 || character > kCharacters)
            continue;
        PlayerCharacter& row = PlayerSpawn.characters[character - 1];
        row.voice = Cfg_Int(&e, 4, row.voice);
        const veFloat half = Cfg_Float(&e, 5, row.standing.Max.x);
        // Heights go through an integer, so even a kept height loses its fraction.
        const veFloat height = static_cast<veFloat>(Cfg_Int(&e, 6, static_cast<int32_t>(row.standing.Max.y)));
        const veFloat crouchHalf = Cfg_Float(&e, 7, row.crouched.Max.x);
        const veFloat crouchHeight = static_cast<veFloat>(Cfg_Int(&e, 8, static_cast<int32_t>(row.crouched.Max.y)));
        // Width and depth are symmetric about the origin and the bottom is fixed at -5: half 16
        // and height 45 give a box from (-16, -5, -16) to (16, 45, 16).
        row.standing = veExtBox{{-half, -5, -half}, {half, height, half}};
        row.crouched = veExtBox{{-crouchHalf, -5, -crouchHalf}, {crouchHalf, crouchHeight, crouchHalf}};
        row.appearance = Cfg_ClampInt(Cfg_Int(&e, 9, row.appearance), 0, 255);
        row.visual = Cfg_Int(&e, 10, row.visual);
        row.standUpTestMode = Cfg_Int(&e, 11, row.standUpTestMode);
        row.secondAppearance = Cfg_Int(&e, 12, row.secondAppearance);
    }
    return 1;
}

int Cfg_ReadVolarJugador(veWorld* world, int screenWidth, int screenHeight)
{
    const char* cls = "VolarJugador";
    // The duplicate test comes first, so a refused level leaves the bar and the movement state as
    // they were.
    if (Cfg_Count(world, cls) > 1) {
        Game_Error("[ERROR] Se ha encontrado m\xE1s de una zorvane 'VolarJugador'. S\xF3lo puede existir una por "
                   "nivel.\n");
        return 0;
    }
    HudBar& bar = HudBars[kFlyingBar];
    // The image size is carried across the reset because the placement at the end needs it.
    const int32_t width = bar.imageWidth, height = bar.imageHeight;
    bar = HudBar{};
    bar.imageWidth = width;
    bar.imageHeight = height;
    bar.givenX = kFlyBarX;
    bar.givenY = kFlyBarY;
    for (int i = 0; i < 4; ++i)
        bar.fill[i] = kFlyBarFill[i];
    bar.value = 100;
    bar.countSwitch = 1;
    bar.countPeriod = 0.5f;
    // A level flies only when its entity says so: a flight of the last
    // level (its entity's or a command's) would go on here with no bar and
    // no fly key to end it.
    PlayerMovement.flying = 0;
    PlayerMovement.noClip = 0;
    CfgEntity e;
    const bool present = Cfg_Open(&e, world, Cfg_Next(world, cls, nullptr)) != 0;
    if (present) {
        const int32_t flying = Cfg_Int(&e, 2, 0);
        bar.counting = bar.shown = flying;
        bar.countSwitch = Cfg_Int(&e, 1, bar.countSwitch);
        PlayerMovement.flying = flying;
        GameConfig.flyingSetting = Cfg_Int(&e, 3, 0);
        GameConfig.flyingSounds[0] = Cfg_Int(&e, 4, 0);
        GameConfig.flyingSounds[1] = Cfg_Int(&e, 5, 0);
        bar.givenX = Cfg_Int(&e, 6, bar.givenX);
        bar.givenY = Cfg_Int(&e, 7, bar.givenY);
        bar.countPeriod = Cfg_Float(&e, 9, bar.countPeriod);
        bar.value = Cfg_ClampInt(Cfg_Int(&e, 10, bar.value), 0, 100);
        CopyFile(bar.emptyFile, sizeof bar.emptyFile, Cfg_String(&e, 11));
    }
    GameConfig.flyingEnergy = Cfg_Count(world, cls) > 0;
    // The range includes both ends: 121 - 22 + 1 = 100. The value is then held between 1 and 99,
    // so the starting 100 becomes 99 and a level's 0 becomes 1.
    bar.maximum = bar.fill[3] - bar.fill[2] + 1;
    bar.value = Cfg_ClampInt(bar.value, 1, bar.maximum - 1);
    bar.offset = bar.fill[2];
    // Placement waits until here because the entity may have replaced givenX and givenY.
    bar.x = Cfg_PlaceOnScreen(bar.givenX, screenWidth, bar.imageWidth);
    bar.y = Cfg_PlaceOnScreen(bar.givenY, screenHeight, bar.imageHeight);
    bar.active = 1;
    return 1;
}

int Cfg_ReadEquipoOnline(veWorld* world)
{
    // All rows are cleared first, so teams of the last level do not survive in one that lacks
    // them.
    for (int team = 1; team <= kTeamRows; ++team)
        PlayerSpawn.teams[team] = TeamRow{};
    const char* cls = "EquipoOnline";
    for (const veLevelEntity* it = Cfg_Next(world, cls, nullptr); it; it = Cfg_Next(world, cls, it)) {
        CfgEntity e;
        Cfg_Open(&e, world, it);
        const char* letter = Cfg_String(&e, 2);
        // The first character alone decides, and it must be a capital: "C" selects row 3, "c" is
        // skipped. A second enabled entity with the same letter overwrites the row.
        if (!Cfg_Int(&e, 1, 0) || !letter || letter[0] < 'A' || letter[0] > 'A' + kTeamRows - 1)
            continue;
        TeamRow& row = PlayerSpawn.teams[letter[0] - 'A' + 1];
        const veVec3 zero{0, 0, 0};
        row.points[0] = Cfg_Point(&e, 0, zero);
        row.points[1] = Cfg_Point(&e, 3, zero);
        row.points[2] = Cfg_Point(&e, 4, zero);
        row.value = Cfg_Int(&e, 5, 0);
    }
    return 1;
}

int Cfg_ReadCarryOver(void)
{
    // The shell's flag is used up by the first call, so a repeated call returns 0 and changes
    // nothing. A key missing from the settings file leaves its value as it stands.
    if (!Game_Imports.shell.carryOver || !*Game_Imports.shell.carryOver)
        return 0;
    *Game_Imports.shell.carryOver = 0;
    SaveGameVars.startedWithCarryOver = 1;
    CarryOver& carry = PlayerSpawn.carry;
    int32_t number = 0;
    if (IniNumber("num_vidas", &number)) {
        carry.lives = number;
        carry.carriedLives = 1;
    }
    if (IniNumber("cant_dinero", &number))
        PlayerSpawn.start.initialMoney = number;
    char text[kLevelNameSize];
    // The limit is the score's size, not that of text, so the copy below fits whole. This needs
    // carry.score to be no larger than kLevelNameSize.
    if (Plat_IniGetString(kSettingsSection, "cant_puntuacion", "", text, sizeof carry.score, kSettingsFile) > 0) {
        veStr_Copy(carry.score, sizeof carry.score, text);
        carry.carriedScore = 1;
    }
    // The name becomes "levels\<name>" at the next new game: only a plain
    // file name may come from the file.
    if (Plat_IniGetString(kSettingsSection, "nivel1", "", text, sizeof text, kSettingsFile) > 0 &&
        Level_IsSingleComponent(text))
        veStr_Copy(GameLevel.gameName, sizeof GameLevel.gameName, text);
    return 1;
}
