/*
 * Carries out the script commands for texts, views, fog, objectives, prompts, explosions, the
 * level animation and level changes. Each CmdRow_ function takes a CmdContext, and many of them
 * first call Forward, which offers the line to the clients and tells whether to act here too.
 * Acting mostly means parsing the arguments, checking ranges and writing shared globals such as
 * GameVars, GameConfig, PlayerCtl or LevelScene. CmdGame holds what must survive between commands,
 * above all the view saved by cam1 for cam0. Names that lead to a file being opened later pass
 * through Cmd_SafeName before they are stored.
 */
#include "Commands/CmdGame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdPlayer.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdSetPieces.h"
#include "Commands/CmdVars.h"
#include "Fx/FxPool.h"
#include "Game/ClientCamera.h"
#include "Game/ClientView.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Level.h"
#include "Game/LevelConfig.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelConfigScene.h"
#include "Game/PlayerControl.h"
#include "Game/SaveGame.h"
#include "Game/ServerApi.h"
#include "Game/Spawn.h"
#include "Game/Server.h"
#include "Game/SystemText.h"
#include "Platform/Window.h"
#include "Rules/BotMind.h"
#include "ShellApi/HudTables.h"

CmdGameGlobals CmdGame;

namespace {
constexpr const char* kSource = ".\\Comandos";
constexpr char kTextCode = 3;                 // the colour code of a script's text
// The kNameToken, kSystemToken and kMissionText limits count characters without the terminator, so
// the buffers declared from them are one larger.
constexpr size_t kNameToken = 63;
constexpr size_t kShortToken = 7;
constexpr size_t kSystemToken = 31;
constexpr size_t kMissionText = 63;
constexpr int kOnlinePlayers = 8;
constexpr float kMaxColour = 255.0f;
constexpr const char* kExplosionClass = "Explosion";
constexpr const char* kAnimationClass = "Animacion";
// Animacion places: the repeat switch, the shade, the first and last
// frames, the number, the scale factor and the frames per second.
constexpr int kAnimRepeat = 1, kAnimShade = 3, kAnimFirst = 6, kAnimLast = 7, kAnimNumber = 8, kAnimScale = 9,
              kAnimRate = 10;

bool ServerSide(const ServerApi* api) { return api && api->side == ApiSide_Server; }

// True means that the command must also run here, false that the caller has to stop. The word sent
// is the one the command was called by, so one helper serves several rows.
bool Forward(const CmdContext& c, int mode, const char* args)
{
    return Cmd_ForwardToClients(c.api, c.word, c.player, mode, args) != 0;
}

// The next piece of text up to a comma (blanks belong to it), cut to keep
// characters; returns where the piece ends.
const char* CutAtComma(const char* text, char* out, size_t keep)
{
    // Leading commas are skipped, which means an empty piece cannot occur between two others:
    // "A,,B" gives "A" and then "B". The returned pointer stands on the closing comma, and the
    // next call steps over it.
    const char* p = text;
    while (*p == ',')
        ++p;
    const char* start = p;
    while (*p && *p != ',')
        ++p;
    // The copy is limited by keep but p has already passed the whole piece, so the tail of an
    // overlong piece does not turn up as the next one.
    veStr_CopyN(out, keep + 1, start, static_cast<size_t>(p - start));
    return p;
}

// A colour component 0-255, or false.
bool Component(const char* text, float* out)
{
    const double v = std::atof(text);
    // The finite test is needed for NaN, which atof can return: both range comparisons are false
    // for it, and it would be accepted as a colour.
    if (!std::isfinite(v) || v < 0 || v > kMaxColour)
        return false;
    *out = static_cast<float>(v);
    return true;
}

// The three switches are written together so that nothing of the previous camera mode stays behind
// when another is chosen.
void SetView(int firstPerson, int crosshairHidden, int extra)
{
    GameVars.FirstPersonView = firstPerson;
    GameVars.CrosshairHiddenView = crosshairHidden;
    GameVars.ViewExtraSwitch = extra;
}

void RefuseName(const char* command, const char* name)
{
    char text[kCmdArgsSize];
    veStr_Format(text, sizeof text, " [ERROR] Comando '%s': nombre de fichero no permitido: %s", command, name);
    veError_Add(kSource, __LINE__, text);
}

// The member pointer picks the field, which lets obj1, pan1 and pan0 share the forwarding and the
// checks. Rows count from 1, and a number outside 1 to kObjectiveRows or a row that is not active
// changes nothing.
void SetObjectiveField(const CmdContext& c, int32_t ObjectiveRow::*field, int32_t value)
{
    if (!Forward(c, CmdForward_Recipients, c.args))
        return;
    const int n = Cmd_FirstNumber(c.args);
    if (n < 1 || n > kObjectiveRows)
        return;
    ObjectiveRow& row = LevelObjectives.rows[n];
    if (!row.active)
        return;
    row.*field = value;
}

// Shared by nie0 and nie1, which differ in the request number and the fog mode. Neither has
// arguments, so an empty string is forwarded.
void SetFog(const CmdContext& c, int request, int32_t mode)
{
    if (!Forward(c, CmdForward_Recipients, ""))
        return;
    LevelFog& fog = LevelScene.fog;
    fog.request = request;
    // A level in the mode without far clip keeps that mode; the request above is still written for
    // it.
    if (fog.mode != FogMode_NoFarClip)
        fog.mode = mode;
}

// The setting lives in two places, the player's start values and the key switch, and both must get
// the same value.
void SetLat(const CmdContext& c, int value)
{
    if (Forward(c, CmdForward_Recipients, "")) {
        PlayerSpawn.start.secondMoveSetting = value;
        GameVars.KeyCAllowed[1] = value;
    }
}

void SetBotsHeld(int held)
{
    // The switches are the console's ENEMIGOS and STATICBOTS, which the
    // shell lends the bots; without them there is nothing to hold.
    const GameCheatLinks& cheats = Game_Imports.cheats;
    if (cheats.botsHoldFire)
        *cheats.botsHoldFire = held;
    if (cheats.botsHoldStill)
        *cheats.botsHoldStill = held;
}

// Acts on a change alone: asking for the state the cursor already has leaves the platform cursor
// and the mouse turn untouched. cursorHidden must therefore follow each Plat_ShowCursor call made
// here.
void ShowMouse(bool show)
{
    if (show == !CmdGame.cursorHidden)
        return;
    Plat_ShowCursor(show ? 1 : 0);
    CmdGame.cursorHidden = show ? 0 : 1;
    // Turn values gathered before the switch are dropped, so they are not applied to the view
    // afterwards.
    GameVars.MouseTurnX = 0;
    GameVars.MouseTurnY = 0;
}

// Reads a whole-number or a floating-point field of an entity.
// A missing or non-finite field keeps the fallback as it is: the last
// animation's value, which may be no whole number at all.
float EntityNumber(const CfgEntity* e, int place, float fallback)
{
    return Cfg_Float(e, place, fallback);
}
} // namespace

// The leading-slash test looks at the first character alone, so a subfolder is allowed:
// "zona\mapa" passes, while "\mapa", "c:mapa" and "..\mapa" fail. Two dots in a row are refused
// anywhere, even in "a..b". Null and empty names are refused as well.
bool Cmd_SafeName(const char* name)
{
    return name && name[0] && name[0] != '\\' && name[0] != '/' && !std::strstr(name, "..") &&
           !std::strchr(name, ':');
}

// Needs three non-empty texts separated by commas. With fewer it returns before anything is built
// or sent.
int Cmd_OnlineEndGame(ServerApi* api, const char* args)
{
    char texts[3][kMissionText + 1];
    const char* p = args ? args : "";
    for (char* text : texts) {
        p = CutAtComma(p, text, kMissionText);
        if (!text[0])
            return 1;
    }
    // The texts go through the game-over line's own cut and separator
    // rule: a "#" or ":" of a script would split the client's fields.
    SysText_GameOverMission(CmdGame.onlineGameType, texts[0], texts[1], texts[2]);
    // The line is sent right here, so it is taken off the pending state and marked as seen first.
    // Passing it through "%s" keeps percent signs in a script's text from being read as format
    // codes.
    if (SysText.gameOverPending) {
        SysText.gameOverPending = 0;
        SysText.gameOverSeen = 1;
        ServerApi_SendText(api, 0, 1, "%s", SysText.gameOver);
    }
    return 1;
}

// With both tokens present the variable is written in any case, so a script does not read a stale
// value: player 9, or a row not in use, gives "0". With a token missing the variable keeps its old
// value.
int Cmd_GetCharacterNumber(const char* args)
{
    static const size_t kSizes[] = {kShortToken, kNameToken};
    const CmdTokens t(args, 2, kSizes);
    if (t.count < 2)
        return 1;
    const int n = Cmd_ReadInt(t.text[0]);
    char value[kVarTextSize] = "0";
    // The range test comes first and guards the two array accesses that follow.
    if (n >= 1 && n <= kOnlinePlayers && ScoreRows[n].active)
        veStr_Format(value, sizeof value, "%d", ClientViewVars.scores[n].character);
    Var_Set(t.text[1], 0, value);
    return 1;
}

// The first word picks the setting, and the rest of the line after blanks and commas is the value,
// cut to 31 characters. A missing name or value, or an unknown name, changes nothing.
int Cmd_SetSystemValue(Element* player, const char* args)
{
    char name[kSystemToken + 1];
    const char* p = Cmd_CutWord(args ? args : "", name, sizeof name);
    while (*p == ' ' || *p == ',')
        ++p;
    char value[kSystemToken + 1];
    veStr_Copy(value, sizeof value, p);
    if (!name[0] || !value[0])
        return 1;
    // For the two switches that use it, "si" in either case means yes and any other word means no.
    // The bots' sense is turned round below: active bots are bots not held.
    const bool yes = veStr_ICompare(value, "si") == 0;
    if (veStr_ICompare(name, "bots_activos") == 0)
        SetBotsHeld(yes ? 0 : 1);
    else if (veStr_ICompare(name, "models_activos") == 0)
        Cmd_SetModelsActive(value);
    else if (veStr_ICompare(name, "destinatarios_comandos") == 0)
        Cmd_SelectRecipients(player, value);
    else if (veStr_ICompare(name, "mostrar_raton") == 0)
        ShowMouse(yes);
    return 1;
}

// Both names are checked before any state changes, so a refused command leaves the current level
// and its pending requests as they were. The word "nada" stands for no file and skips the file
// check.
int Cmd_LoadLevel(const char* args)
{
    static const size_t kSizes[] = {kNameToken, kNameToken};
    const CmdTokens t(args, 2, kSizes);
    if (t.count < 2)
        return 1;
    const char* level = t.text[0];
    const char* file = t.text[1];
    const bool noFile = veStr_ICompare(file, "nada") == 0;
    // The level is opened as "levels\LEVEL" and the file runs from
    // "comandos\": neither may reach out of its folder.
    if (!Cmd_SafeName(level) || (!noFile && !Cmd_SafeName(file))) {
        // Reports the name that failed: if the level name passes, it must have been the file.
        RefuseName("CARGAR_NIVEL", Cmd_SafeName(level) ? file : level);
        return 1;
    }
    if (!noFile) {
        veStr_Copy(PlayerCtl.levelChangeFile, sizeof PlayerCtl.levelChangeFile, file);
        PlayerCtl.levelChangePending = 1;
    }
    veStr_Copy(GameLevel.pendingAction, sizeof GameLevel.pendingAction, kActionLoadLevel);
    veStr_Copy(GameLevel.commandLevel, sizeof GameLevel.commandLevel, level);
    CmdVars.levelChangeMark = 1;
    Game_Log("Procesando comando 'CARGAR_NIVEL': Nivel: '%s'  Comandos: '%s'", level, file);
    // The new level name is in place before the lives are carried over and the game is saved, and
    // the request to recreate the host comes after the save. Keep this order, since the calls work
    // on shared state.
    veStr_Copy(GameLevel.levelName, sizeof GameLevel.levelName, level);
    Game_CarryLivesOver();
    Game_SaveGame(1);
    GameVars.HostRecreateRequested = 1;
    return 1;
}

// On an online server each recipient gets the text through its own client slot. In other cases, or
// with a slot out of range, slot 0 is used.
void CmdRow_Text(const CmdContext& c)
{
    // An empty message becomes one blank, so there is always a character after the colour code.
    const char* message = c.args[0] ? c.args : " ";
    const bool server = Cmd_OnlineServer() && ServerSide(c.api);
    Cmd_EachRecipient([&](Element* e) {
        const int slot = server && e->clientSlot >= 0 && e->clientSlot < kMaxClientSlots ? e->clientSlot : 0;
        ServerApi_SendText(c.api, slot, 0, "%c%s", kTextCode, message);
    });
}

void CmdRow_OnlineEndGame(const CmdContext& c) { Cmd_OnlineEndGame(c.api, c.args); }

void CmdRow_CharacterNumber(const CmdContext& c) { Cmd_GetCharacterNumber(c.args); }

// The result of the send is not used: the game ends here whichever clients were reached.
void CmdRow_EndGame(const CmdContext& c)
{
    Forward(c, CmdForward_All, c.args);
    PlayerCtl.gameOver = 1;
}

// Switches to a fixed camera of the level and forces a plain view: no first person, no crosshair,
// camera mode and offsets zero. Cmd_ReleaseFixedCamera undoes this from the saved values.
void CmdRow_CameraOn(const CmdContext& c)
{
    if (!Forward(c, CmdForward_Recipients, c.args))
        return;
    const int n = Cmd_FirstNumber(c.args);
    if (n < 0 || n > kFixedCameras)
        return;
    LevelGameConfig& g = GameConfig;
    CmdGameGlobals& s = CmdGame;
    // Saved only when no fixed camera is in use. With "cam1 1" followed by "cam1 2", a second save
    // would store the forced view of camera 1, and cam0 could no longer bring back the player's
    // own.
    if (ClientCamera.fixedCamera == 0) {
        s.savedFirstPerson = GameVars.FirstPersonView;
        s.savedCrosshairHidden = GameVars.CrosshairHiddenView;
        g.savedCameraMode = g.cameraMode;
        for (int axis = 0; axis < 3; ++axis)
            g.savedCameraOffset[axis] = g.cameraOffset[axis];
    }
    ClientCamera.fixedCamera = n;
    const float hold = LevelScene.cameras[n].value;
    // The camera's value is a holding time: at time 100 a value of 5 sets the return to 105. Zero
    // or a non-finite value stores 0, which means no return time.
    PlayerCtl.fixedCameraReturn = hold != 0 && std::isfinite(hold) ? ServerApi_GetTime(c.api) + hold : 0;
    GameVars.FirstPersonView = 0;
    GameVars.CrosshairHiddenView = 1;
    g.cameraMode = 0;
    for (int32_t& axis : g.cameraOffset)
        axis = 0;
}

void CmdRow_CameraOff(const CmdContext& c)
{
    if (!Forward(c, CmdForward_Recipients, ""))
        return;
    Cmd_ReleaseFixedCamera();
}

void Cmd_ReleaseFixedCamera(void)
{
    LevelGameConfig& g = GameConfig;
    // Without a camera in use the saved values are defaults or left over from an earlier one, and
    // restoring them would overwrite the view the player has now.
    if (ClientCamera.fixedCamera != 0) {
        GameVars.FirstPersonView = CmdGame.savedFirstPerson;
        GameVars.CrosshairHiddenView = CmdGame.savedCrosshairHidden;
        g.cameraMode = g.savedCameraMode;
        for (int axis = 0; axis < 3; ++axis)
            g.cameraOffset[axis] = g.savedCameraOffset[axis];
    }
    ClientCamera.fixedCamera = 0;
    PlayerCtl.fixedCameraReturn = 0;
}

// The modes "1" and "3" keep the crosshair, "rpg" and "plat" hide it, and "plat" also sets the
// extra switch. Any other word leaves the view as it is.
void CmdRow_PlayerCamera(const CmdContext& c)
{
    if (!Forward(c, CmdForward_Recipients, c.args))
        return;
    char mode[kSystemToken + 1];
    Cmd_CutWord(c.args, mode, sizeof mode);
    if (std::strcmp(mode, "1") == 0)
        SetView(1, 0, 0);
    else if (std::strcmp(mode, "3") == 0)
        SetView(0, 0, 0);
    else if (veStr_ICompare(mode, "rpg") == 0)
        SetView(0, 1, 0);
    else if (veStr_ICompare(mode, "plat") == 0)
        SetView(0, 1, 1);
}

void CmdRow_Lat0(const CmdContext& c) { SetLat(c, 0); }

void CmdRow_Lat1(const CmdContext& c) { SetLat(c, 1); }

void CmdRow_SystemValue(const CmdContext& c)
{
    char name[kSystemToken + 1];
    Cmd_CutWord(c.args, name, sizeof name);
    // Who gets the commands is the server's own choice: it is never sent.
    if (veStr_ICompare(name, "destinatarios_comandos") != 0) {
        // The mouse switch concerns the chosen recipients, whereas the other settings go to all
        // clients.
        const int mode = veStr_ICompare(name, "mostrar_raton") == 0 ? CmdForward_Recipients : CmdForward_All;
        if (!Forward(c, mode, c.args))
            return;
    }
    Cmd_SetSystemValue(c.player, c.args);
}

void CmdRow_Nie0(const CmdContext& c) { SetFog(c, 1, FogMode_None); }

void CmdRow_Nie1(const CmdContext& c) { SetFog(c, 2, FogMode_FarClip); }

// Sent to the event's player rather than to the chosen recipients. The number 1 switches the
// bobbing on and any other number switches it off.
void CmdRow_CameraBobbing(const CmdContext& c)
{
    if (Forward(c, CmdForward_EventPlayer, c.args))
        GameConfig.headBob = Cmd_FirstNumber(c.args) == 1 ? 1 : 0;
}

// The line is checked before it is forwarded, so a bad colour is neither sent nor used.
// "img_a_negro 255,0,0" gives red 255, green 0 and blue 0. With "255 0 0" the green piece runs to
// the end of the line, blue stays empty and the command is dropped.
void CmdRow_CameraFade(const CmdContext& c)
{
    // MODE and R end at blanks or commas, G and B at commas.
    char mode[kNameToken + 1], red[kNameToken + 1], green[kNameToken + 1], blue[kNameToken + 1];
    const char* p = Cmd_CutWord(c.args, mode, sizeof mode);
    p = Cmd_CutWord(p, red, sizeof red);
    p = CutAtComma(p, green, kNameToken);
    CutAtComma(p, blue, kNameToken);
    float colour[3];
    if (!mode[0] || !red[0] || !green[0] || !blue[0] || !Component(red, &colour[0]) ||
        !Component(green, &colour[1]) || !Component(blue, &colour[2]))
        return;
    if (!Forward(c, CmdForward_Recipients, c.args))
        return;
    for (int i = 0; i < 3; ++i)
        ClientHudState.faderColour[i] = colour[i];
    // An unknown mode keeps the fader's state, though the colour above has been stored by then.
    if (veStr_ICompare(mode, "img_a_negro") == 0)
        ClientHudState.faderState = HudFader_FadeOut;
    else if (veStr_ICompare(mode, "negro_a_img") == 0)
        ClientHudState.faderState = HudFader_FadeIn;
}

void CmdRow_Objective(const CmdContext& c) { SetObjectiveField(c, &ObjectiveRow::done, 1); }

void CmdRow_PanelOn(const CmdContext& c) { SetObjectiveField(c, &ObjectiveRow::value, 1); }

void CmdRow_PanelOff(const CmdContext& c) { SetObjectiveField(c, &ObjectiveRow::value, 0); }

// The argument is PROMPT=FILE, split at the first "=": "Nombre?=saluda.txt" shows "Nombre?" and
// keeps "saluda.txt" for the answer. Without "=" nothing is stored here. Away from an online
// server the result is 1, so the prompt is shown locally.
void CmdRow_Input(const CmdContext& c)
{
    const int result = Cmd_OnlineServer() ? Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_EventPlayer,
                                                                  c.args)
                                          : 1;
    const char* equals = std::strchr(c.args, '=');
    if (!equals)
        return;
    char prompt[kCmdGameNameSize];
    veStr_CopyN(prompt, sizeof prompt, c.args, static_cast<size_t>(equals - c.args));
    char file[kCmdGameNameSize];
    veStr_Copy(file, sizeof file, equals + 1);
    // The answer runs "comandos\FILE" with %INPUT% holding typed text.
    if (!Cmd_SafeName(file)) {
        RefuseName("inpu", file);
        return;
    }
    if (Cmd_Online()) {
        // Online, the server keeps the file with the player who was asked, so several players can
        // have questions open with different files. The prompt itself depends on the send's
        // result.
        if (ServerSide(c.api) && c.player) {
            veStr_Copy(c.player->commandFile, sizeof c.player->commandFile, file);
            c.player->inputPending = 1.0f;
        }
        if (result) {
            veStr_Copy(GameVars.ConsoleNotice, sizeof GameVars.ConsoleNotice, prompt);
            GameVars.ConsoleNoticeState = 1;
        }
        return;
    }
    // Offline there is one player, so the file goes to the player control instead of an element.
    veStr_Copy(GameVars.ConsoleNotice, sizeof GameVars.ConsoleNotice, prompt);
    veStr_Copy(PlayerCtl.promptFile, sizeof PlayerCtl.promptFile, file);
    GameVars.ConsoleNoticeState = 1;
}

// Fires each Explosion entity that carries the number, not just the first, so one command can set
// off a group. Entities that cannot be opened are skipped.
void CmdRow_Explode(const CmdContext& c)
{
    const int n = Cmd_FirstNumber(c.args);
    if (n < 1 || n > kCmdLevelEntityNumbers || !c.world)
        return;
    for (const veLevelEntity* it = Cfg_Next(c.world, kExplosionClass, nullptr); it;
         it = Cfg_Next(c.world, kExplosionClass, it)) {
        CfgEntity e;
        if (!Cfg_Open(&e, c.world, it) || Cfg_Int(&e, 1, 0) != n)
            continue;
        // Set before the call below, so the values belong to the explosion being started. With
        // several matches the last one's values remain.
        CmdGame.explosionA = EntityNumber(&e, 2, 0);
        CmdGame.explosionB = EntityNumber(&e, 3, 0);
        const veVec3 at = Cfg_Point(&e, 0, veVec3{0, 0, 0});
        ServerApi_Explosion(c.api, kCmdExplosionEffect, &at, kCmdExplosionSound);
    }
}

void CmdRow_AnimationOn(const CmdContext& c)
{
    // The level animation's playback, which the effect pool owns and plays.
    FxAnimPlayback& v = FxPlayback;
    // An animation already playing is not disturbed: the command does nothing until the state is
    // back at 0.
    if (v.state != 0)
        return;
    const int n = Cmd_FirstNumber(c.args);
    if (n < 1 || n > kCmdLevelEntityNumbers || !c.world)
        return;
    for (const veLevelEntity* it = Cfg_Next(c.world, kAnimationClass, nullptr); it;
         it = Cfg_Next(c.world, kAnimationClass, it)) {
        CfgEntity e;
        if (!Cfg_Open(&e, c.world, it) || Cfg_Int(&e, kAnimNumber, 0) != n)
            continue;
        v.scale = EntityNumber(&e, kAnimScale, v.scale);
        v.framesPerSecond = EntityNumber(&e, kAnimRate, v.framesPerSecond);
        const int32_t shade = Cfg_Int(&e, kAnimShade, static_cast<int32_t>(v.shade));
        // Held within 0 to 255 before it becomes a float: 300 gives 255 and -5 gives 0.
        v.shade = static_cast<float>(shade < 0 ? 0 : shade > 255 ? 255 : shade);
        const int32_t first = Cfg_Int(&e, kAnimFirst, 1);
        // The level counts frames from 1 and the playback from 0: 5 becomes 4, and 1 or anything
        // lower becomes 0.
        v.firstFrame = first > 1 ? first - 1 : 0;
        v.lastFrame = Cfg_Int(&e, kAnimLast, v.lastFrame);
        // Rebuilds the command line from its word and arguments, for example "ani1 4", so that a
        // repeat can run it again.
        veStr_Format(CmdGame.animationReplay, sizeof CmdGame.animationReplay, "%s %s", c.word, c.args);
        v.state = 1;
        CmdGame.animationRepeat = Cfg_Int(&e, kAnimRepeat, 0);
        const veVec3 at = Cfg_Point(&e, 0, veVec3{0, 0, 0});
        ServerApi_Explosion(c.api, kCmdAnimationEffect, &at, kCmdAnimationSound);
    }
}

// The repeat switch has to be cleared along with the state; otherwise the stored line could start
// the animation again.
void CmdRow_AnimationOff(const CmdContext&)
{
    CmdGame.animationRepeat = 0;
    FxPlayback.state = 0;
}

void CmdRow_LoadLevel(const CmdContext& c) { Cmd_LoadLevel(c.args); }
