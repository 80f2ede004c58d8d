#pragma once
// Game, view and level commands: text, online_fin_partida,
// dame_num_personaje, finj, the fixed cameras (cam1, cam0) and the player
// camera mode, lat0/lat1, establecer_valor_sistema, the fog (nie0, nie1),
// the camera bobbing and the screen fade, the objectives (obj1, pan1,
// pan0), the input prompt (inpu), the level's explosions and animations
// (expl, ani1, ani0) and the change to another level (CARGAR_NIVEL).
//
// Most of them set program-wide requests that the client side reads each
// frame: the view switches (Game/GameGlobals.h), the camera settings
// (Game/LevelConfigGame.h), the fixed camera (Game/ClientCamera.h), the fog
// request (Game/LevelConfigScene.h), the fader (ShellApi/HudTables.h), the
// objectives (Game/LevelConfigItems.h), the console's question and the
// player control's pending files (Game/PlayerControl.h). On an online
// server most of them first send themselves to clients and go on only when
// the send says so.
//
// File and level names that a command leaves for later runs (inpu,
// CARGAR_NIVEL) must stay inside their folders: a name with "..", a drive
// or a leading slash is refused with an error-log entry. One thread.
#include <cstdint>

#include "Commands/CmdDispatch.h"

struct CmdContext;
struct Element;
struct ServerApi;

constexpr int kCmdLevelEntityNumbers = 255;   // Explosion and Animacion numbers 1-255
constexpr size_t kCmdGameNameSize = 64;       // 63 characters and the terminator
constexpr int kCmdExplosionEffect = 2;
constexpr int kCmdExplosionSound = 25;
constexpr int kCmdAnimationEffect = 4;
constexpr int kCmdAnimationSound = 34;

// What these commands keep of their own, in one record so that a test
// starts afresh with one assignment (CmdGame = CmdGameGlobals{}).
struct CmdGameGlobals {
    // The first-person switch and view flag B as they were before the first
    // cam1; the camera mode and offset are saved beside the level's
    // (GameConfig.savedCameraMode, savedCameraOffset).
    int32_t savedFirstPerson = 0;
    int32_t savedCrosshairHidden = 0;
    // The values of the last Explosion entity that expl fired, for the
    // effect system.
    float explosionA = 0;
    float explosionB = 0;
    // Kept with the playback: whether the animation repeats, and the line
    // ("ani1 N") that the game control runs again when a repeating
    // animation has finished.
    int32_t animationRepeat = 0;
    char animationReplay[kCmdArgsSize] = {};
    // The level's online game type 1-3 for the mission result of
    // online_fin_partida; 3 (free) until the level's game mode is known.
    int32_t onlineGameType = 3;
    // The shell hides the mouse cursor at the first level load.
    int32_t cursorHidden = 1;
};
extern CmdGameGlobals CmdGame;

// online_fin_partida T1,T2,T3 (online only): the mission result to every
// client. 1.
int Cmd_OnlineEndGame(ServerApi* api, const char* args);
// dame_num_personaje N VAR (online only): the character of online player N
// (1-8) into VAR, "0" when that row is not in use. 1.
int Cmd_GetCharacterNumber(const char* args);
// establecer_valor_sistema NAME VALUE: bots_activos, models_activos,
// destinatarios_comandos, mostrar_raton. 1.
int Cmd_SetSystemValue(Element* player, const char* args);
// CARGAR_NIVEL LEVEL FILE: saves the game and goes to levels\LEVEL, where
// the player control runs FILE (none for "nada") once the level runs. 1.
int Cmd_LoadLevel(const char* args);
// Whether a name that a command hands on may be used as a file or level
// name: not empty, no "..", no ":" and no leading "\" or "/".
bool Cmd_SafeName(const char* name);

void CmdRow_Text(const CmdContext& c);
void CmdRow_OnlineEndGame(const CmdContext& c);
void CmdRow_CharacterNumber(const CmdContext& c);
void CmdRow_EndGame(const CmdContext& c);
void CmdRow_CameraOn(const CmdContext& c);
void CmdRow_CameraOff(const CmdContext& c);
// Gives the fixed camera in use up, as cam0 does, and puts the view back
// as it was before it; nothing without one. Also run by every level load,
// before the level's readers: a camera of the level left behind names no
// camera of the next one.
void Cmd_ReleaseFixedCamera(void);
void CmdRow_PlayerCamera(const CmdContext& c);
void CmdRow_Lat0(const CmdContext& c);
void CmdRow_Lat1(const CmdContext& c);
void CmdRow_SystemValue(const CmdContext& c);
void CmdRow_Nie0(const CmdContext& c);
void CmdRow_Nie1(const CmdContext& c);
void CmdRow_CameraBobbing(const CmdContext& c);
void CmdRow_CameraFade(const CmdContext& c);
void CmdRow_Objective(const CmdContext& c);
void CmdRow_PanelOn(const CmdContext& c);
void CmdRow_PanelOff(const CmdContext& c);
void CmdRow_Input(const CmdContext& c);
void CmdRow_Explode(const CmdContext& c);
void CmdRow_AnimationOn(const CmdContext& c);
void CmdRow_AnimationOff(const CmdContext& c);
void CmdRow_LoadLevel(const CmdContext& c);
