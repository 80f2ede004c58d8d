// The game, view and level commands on the rules' test room: texts, the end
// of the game, cameras, fog, fades, objectives, the input prompt, system
// switches, explosions, animations and the change of level; and the energy
// weapon and the specific actor's position query beside them.
#include "CmdWorldSupport.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdLinks.h"
#include "Commands/CmdPlayer.h"
#include "datakit/GameData.h"
#include "Fx/FxPool.h"
#include "Game/ClientCamera.h"
#include "Game/ClientView.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Level.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelConfigScene.h"
#include "Game/PlayerControl.h"
#include "Game/Spawn.h"
#include "Game/SystemText.h"
#include "Rules/BotMind.h"
#include "Rules/SpecificActor.h"
#include "ShellApi/HudTables.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
using cmdworld::CmdWorld;

// One text as the game sent it. Kept with its slot and the mark for everyone, since many tests
// turn on who was told and not only on what was said.
struct SentText {
    int slot;
    int all;
    std::string text;
};

class GameCmd : public CmdWorld {
protected:
    void SetUp() override
    {
        CmdWorld::SetUp();
        Reset();
    }
    // Some tests point these globals at their own local variables, so the links are cut before the
    // next test could follow them.
    void TearDown() override
    {
        Game_Imports.cheats = GameCheatLinks{};
        FxPlayback = FxAnimPlayback{};
        SpecificActors.actors = nullptr;
        SpecificActors.count = 0;
        CmdWorld::TearDown();
    }

    // Every value these commands write starts over, and what is sent, with
    // its slot, and what is logged are recorded.
    void Reset()
    {
        // Tests that load another room call Reset again after Load. The room's entities survive
        // it; only these values and the two recordings start over.
        CmdGame = CmdGameGlobals{};
        GameVars = GameGlobals{};
        GameConfig = LevelGameConfig{};
        ClientCamera = ClientCameraState{};
        PlayerCtl = PlayerControlGlobals{};
        Game_Imports.player = PlayerLinks{};
        LevelScene = SceneConfig{};
        LevelObjectives = ObjectiveTable{};
        GameLevel = LevelGlobals{};
        SysText = SysTextGlobals{};
        // The callbacks are plain function pointers and cannot capture the fixture, so they find
        // it through Self(), which is set before they are installed.
        Self() = this;
        world->api.SendText = [](void*, int slot, int all, const char* text) {
            Self()->sent.push_back({slot, all, text});
        };
        Game_Imports.shell.Log = [](const char* text) { Self()->logged.push_back(text); };
        sent.clear();
        logged.clear();
    }

    void Offline()
    {
        NetworkRole = 0;
        Game_Imports.shell.online = 0;
    }

    // Drops slot and mark, so that a whole exchange can be compared at once and in order.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const SentText& s : sent)
            out.push_back(s.text);
        return out;
    }

    // The fixture of the running test. Each Reset points it at the current object, so texts never
    // land in the lists of a finished test.
    static GameCmd*& Self()
    {
        static GameCmd* self = nullptr;
        return self;
    }

    std::vector<SentText> sent;
    std::vector<std::string> logged;
};

TEST_F(GameCmd, TextGoesToEachRecipientsSlotWithItsColourCode)
{
    Element* host = world->NewPlayer(0, 1);
    Element* guest = world->NewPlayer(3, 2);
    Exec("text Hola %s", host);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, 0);
    EXPECT_EQ(sent[0].all, 0);
    // The line is sent as plain text behind its colour code, and "%s" arrives untouched.
    EXPECT_EQ(sent[0].text, std::string("\x03") + "Hola %s");

    // Online on the server: each recipient's own slot; one without a slot
    // (a bot) is told on slot 0.
    Element bot{};
    bot.clientSlot = -1;
    sent.clear();
    // The texts go out in the order of this list: the guest on slot 3, the bot moved from -1 to 0,
    // and the host on 0.
    GoOnline({guest, &bot, host});
    Exec("text Ve", guest);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].slot, 3);
    EXPECT_EQ(sent[1].slot, 0);
    EXPECT_EQ(sent[2].slot, 0);
}

TEST_F(GameCmd, AFixedCameraSavesTheViewOnceAndCam0RestoresIt)
{
    Element* p = world->NewPlayer();
    GameVars.FirstPersonView = 1;
    GameVars.CrosshairHiddenView = 0;
    GameConfig.cameraMode = 4;
    GameConfig.cameraOffset[1] = 30;
    // A camera's value is the number of seconds it holds: 2.5 at time 10 gives a return at 12.5.
    // Camera 7 keeps the value 0 and so has no return time.
    LevelScene.cameras[5].value = 2.5f;
    world->time = 10;

    Exec("cam0", p);                    // no camera in use: nothing changes
    EXPECT_EQ(GameVars.FirstPersonView, 1);

    // Taking the camera stores the player's view settings and then clears them, which the next
    // checks show field by field.
    Exec("cam1 5", p);
    EXPECT_EQ(ClientCamera.fixedCamera, 5);
    EXPECT_FLOAT_EQ(PlayerCtl.fixedCameraReturn, 12.5f);
    EXPECT_EQ(GameVars.FirstPersonView, 0);
    EXPECT_EQ(GameVars.CrosshairHiddenView, 1);
    EXPECT_EQ(GameConfig.cameraMode, 0);
    EXPECT_EQ(GameConfig.cameraOffset[1], 0);

    // Changing from camera 5 to 7 must not store the view again: what is in force now is the
    // camera's own view, and cam0 would then restore that instead of the player's.
    Exec("cam1 7", p);                  // value 0: held until cam0
    EXPECT_EQ(ClientCamera.fixedCamera, 7);
    EXPECT_EQ(PlayerCtl.fixedCameraReturn, 0);
    // A number out of range is ignored and camera 7 stays in use.
    Exec("cam1 65", p);
    EXPECT_EQ(ClientCamera.fixedCamera, 7);

    Exec("CAM0", p);
    EXPECT_EQ(ClientCamera.fixedCamera, 0);
    EXPECT_EQ(GameVars.FirstPersonView, 1);
    EXPECT_EQ(GameVars.CrosshairHiddenView, 0);
    EXPECT_EQ(GameConfig.cameraMode, 4);
    EXPECT_EQ(GameConfig.cameraOffset[1], 30);
}

// A fixed camera in use when the level changes is given up by the load,
// before the next level's settings apply: its number names no camera there.
TEST_F(GameCmd, ALevelLoadGivesTheFixedCameraUpAndPutsTheViewBack)
{
    Element* p = world->NewPlayer();
    GameVars.FirstPersonView = 1;
    GameVars.CrosshairHiddenView = 0;
    LevelScene.cameras[5].value = 2.5f;
    Exec("cam1 5", p);
    ASSERT_EQ(ClientCamera.fixedCamera, 5);
    // The stored view has to be put back here, because after the reset no camera is in use and a
    // later cam0 would do nothing.
    Commands_ResetForLevel(640, 480);
    EXPECT_EQ(ClientCamera.fixedCamera, 0);
    EXPECT_EQ(PlayerCtl.fixedCameraReturn, 0);
    EXPECT_EQ(GameVars.FirstPersonView, 1);
    EXPECT_EQ(GameVars.CrosshairHiddenView, 0);
}

// The game over, the movement lock and the timers that a level's commands
// set on its clock end with that level: the next game plays.
TEST_F(GameCmd, ALevelLoadEndsTheGameOverAndTheMovementLock)
{
    Element* p = world->NewPlayer();
    world->time = 50;
    Exec("finj %A%", p);
    Exec("mov0 30", p);
    Exec("velocidad 300 20", p);
    // These checks make sure that the commands really set the values; otherwise the zeros after
    // the reset would prove nothing.
    ASSERT_EQ(PlayerCtl.gameOver, 1);
    ASSERT_EQ(PlayerCtl.movementLocked, 1);
    ASSERT_NE(PlayerCtl.speedRestoreTime, 0);
    // No command in this test sets the checkpoint values, so they are set by hand.
    PlayerCtl.checkpointUntil = 55;
    PlayerCtl.checkpointShown = 1;
    Commands_ResetForLevel(640, 480);
    EXPECT_EQ(PlayerCtl.gameOver, 0);
    EXPECT_EQ(PlayerCtl.movementLocked, 0);
    EXPECT_EQ(PlayerCtl.movementLockUntil, 0);
    EXPECT_EQ(PlayerCtl.speedRestoreTime, 0);
    EXPECT_EQ(PlayerCtl.checkpointUntil, 0);
    EXPECT_EQ(PlayerCtl.checkpointShown, 0);
}

// The server sends the guest's client the command itself, between "[SISTEMA]TELE_COM_CLI:" and
// "#", and leaves its own camera and view alone. cam0 has no arguments, but the blank after the
// word is still sent.
TEST_F(GameCmd, OnlineARemotePlayersCameraIsItsClientsOwn)
{
    world->NewPlayer(0, 1);
    Element* guest = world->NewPlayer(2, 2);
    GoOnline({guest});
    Exec("cam1 3", guest);
    Exec("cam0", guest);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"[SISTEMA]TELE_COM_CLI:cam1 3#", "[SISTEMA]TELE_COM_CLI:cam0 #"}));
    EXPECT_EQ(ClientCamera.fixedCamera, 0);
    EXPECT_EQ(GameVars.FirstPersonView, 0);
    EXPECT_EQ(GameVars.CrosshairHiddenView, 0);
}

// Modes are given by number or by name, without regard to case. Whatever is not recognised, such
// as "otro" or 13, ends up in the same mode as PLAT. Nothing is reset between rows, so each
// command has to write all three switches.
TEST_F(GameCmd, PlayerCameraModes)
{
    struct Case {
        const char* line;
        int first, crosshair, extra;
    } cases[] = {
        {"camara_jugador 1", 1, 0, 0},   {"camara_jugador rpg", 0, 1, 0}, {"camara_jugador 3", 0, 0, 0},
        {"camara_jugador PLAT", 0, 1, 1}, {"camara_jugador otro", 0, 1, 1}, {"camara_jugador 13", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Exec(c.line, nullptr);
        EXPECT_EQ(GameVars.FirstPersonView, c.first);
        EXPECT_EQ(GameVars.CrosshairHiddenView, c.crosshair);
        EXPECT_EQ(GameVars.ViewExtraSwitch, c.extra);
    }
}

TEST_F(GameCmd, SmallSwitches)
{
    Element* p = world->NewPlayer();
    Exec("lat1", p);
    EXPECT_EQ(PlayerSpawn.start.secondMoveSetting, 1);
    EXPECT_EQ(GameVars.KeyCAllowed[1], 1) << "lat1 lets key C crouch";
    Exec("lat0", p);
    EXPECT_EQ(PlayerSpawn.start.secondMoveSetting, 0);
    EXPECT_EQ(GameVars.KeyCAllowed[1], 0);
    Exec("FX_BOBBING_CAMARA 1", p);
    EXPECT_EQ(GameConfig.headBob, 1);
    // This switch takes a number: "si" reads as 0 and turns the bobbing off.
    Exec("FX_BOBBING_CAMARA si", p);
    EXPECT_EQ(GameConfig.headBob, 0);
    Exec("finj %A%", p);
    EXPECT_EQ(PlayerCtl.gameOver, 1);
}

// Each command leaves a request, 2 for on and 1 for off, besides changing the mode. A level whose
// fog works without the far clip keeps that mode even when nie0 switches the fog off.
TEST_F(GameCmd, FogRequestsKeepALevelFogWithoutFarClip)
{
    Exec("nie1", nullptr);
    EXPECT_EQ(LevelScene.fog.request, 2);
    EXPECT_EQ(LevelScene.fog.mode, FogMode_FarClip);
    Exec("nie0", nullptr);
    EXPECT_EQ(LevelScene.fog.request, 1);
    EXPECT_EQ(LevelScene.fog.mode, FogMode_None);
    LevelScene.fog.mode = FogMode_NoFarClip;
    Exec("nie0", nullptr);
    EXPECT_EQ(LevelScene.fog.request, 1);
    EXPECT_EQ(LevelScene.fog.mode, FogMode_NoFarClip);
}

// The four values are the kind of fade and three colours, separated by commas, blanks or both.
// Nothing is reset between rows, so the refused lines come first, while the colour is still 0: one
// value too high, one missing and one negative. An unknown kind with a good colour stores the
// colour but starts no fade.
TEST_F(GameCmd, FadeNeedsFourValuesWithinTheColourRange)
{
    struct Case {
        const char* line;
        int state;
        float r, g, b;
    } cases[] = {
        {"FX_FADE_CAMARA img_a_negro 0,0,300", HudFader_Off, 0, 0, 0},
        {"FX_FADE_CAMARA img_a_negro 0,0", HudFader_Off, 0, 0, 0},
        {"FX_FADE_CAMARA img_a_negro -1,0,0", HudFader_Off, 0, 0, 0},
        {"FX_FADE_CAMARA other 10,20,30", HudFader_Off, 10, 20, 30},
        {"FX_FADE_CAMARA IMG_A_NEGRO 1.5, 2,255", HudFader_FadeOut, 1.5f, 2, 255},
        {"FX_FADE_CAMARA negro_a_img 0 5,6", HudFader_FadeIn, 0, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Exec(c.line, nullptr);
        EXPECT_EQ(ClientHudState.faderState, c.state);
        EXPECT_FLOAT_EQ(ClientHudState.faderColour[0], c.r);
        EXPECT_FLOAT_EQ(ClientHudState.faderColour[1], c.g);
        EXPECT_FLOAT_EQ(ClientHudState.faderColour[2], c.b);
    }
    // The colour is read after substitution, as the clients read the line
    // the server sends them.
    Var_Set("R", 0, "40");
    Exec("FX_FADE_CAMARA otro %R%,20,30", nullptr);
    EXPECT_FLOAT_EQ(ClientHudState.faderColour[0], 40);
}

TEST_F(GameCmd, ObjectivesChangeOnlyRowsTheLevelHas)
{
    // Only row 2 is in use. Commands for row 4, which is inactive, and for the numbers 11 and 0
    // must change nothing.
    LevelObjectives.rows[2].active = 1;
    Exec("obj1 4", nullptr);
    EXPECT_EQ(LevelObjectives.rows[4].done, 0);
    Exec("pan1 2", nullptr);
    EXPECT_EQ(LevelObjectives.rows[2].value, 1);
    Exec("obj1 2", nullptr);
    EXPECT_EQ(LevelObjectives.rows[2].done, 1);
    Exec("pan0 2", nullptr);
    EXPECT_EQ(LevelObjectives.rows[2].value, 0);
    Exec("pan1 11", nullptr);
    Exec("pan1 0", nullptr);
    EXPECT_EQ(LevelObjectives.rows[0].value, 0);
}

// The part before "=" is the question and the part after it the command file that will receive the
// answer. Without "=" there is no file to run, so nothing is asked.
TEST_F(GameCmd, OfflineInputAsksAndLeavesItsFile)
{
    Element* p = world->NewPlayer();
    Exec("inpu Tu nombre", p);
    EXPECT_EQ(GameVars.ConsoleNoticeState, 0);
    Exec("inpu Tu nombre=respuesta", p);
    EXPECT_STREQ(GameVars.ConsoleNotice, "Tu nombre");
    EXPECT_STREQ(PlayerCtl.promptFile, "respuesta");
    EXPECT_EQ(GameVars.ConsoleNoticeState, 1);
    // The file runs with typed text: it must stay in "comandos\".
    GameVars.ConsoleNoticeState = 0;
    // The notice state was lowered first, so a refused line shows by leaving it at 0. The earlier
    // file name stays as well, so a refusal never leaves a half-changed prompt.
    for (const char* line : {"inpu P=..\\zorvane3d", "inpu P=\\abs", "inpu P=c:x", "inpu P="}) {
        SCOPED_TRACE(line);
        Exec(line, p);
        EXPECT_EQ(GameVars.ConsoleNoticeState, 0);
        EXPECT_STREQ(PlayerCtl.promptFile, "respuesta");
    }
}

TEST_F(GameCmd, OnlineInputWaitsForTheRemotePlayersAnswer)
{
    world->NewPlayer(0, 1);
    Element* guest = world->NewPlayer(2, 2);
    GoOnline({guest});
    Exec("inpu Clave=abrir", guest);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"[SISTEMA]TELE_COM_CLI:inpu Clave=abrir#"}));
    // The server remembers on the guest's element which file waits for the answer, so the file
    // name does not have to come back from the client.
    EXPECT_STREQ(guest->commandFile, "abrir");
    EXPECT_FLOAT_EQ(guest->inputPending, 1.0f);
    // The guest's client asks: the server's console does not.
    EXPECT_EQ(GameVars.ConsoleNoticeState, 0);
}

// Both links point at local variables of this test; TearDown removes them. The switches hold the
// opposite of the command's word: "bots_activos no" raises the two hold flags, and "mostrar_raton
// si" lowers the hidden mark.
TEST_F(GameCmd, SystemValues)
{
    int holdFire = 0, holdStill = 0;
    Game_Imports.cheats.botsHoldFire = &holdFire;
    Game_Imports.cheats.botsHoldStill = &holdStill;
    Element* p = world->NewPlayer();
    Exec("establecer_valor_sistema bots_activos no", p);
    EXPECT_EQ(holdFire, 1);
    EXPECT_EQ(holdStill, 1);
    Exec("establecer_valor_sistema bots_activos SI", p);
    EXPECT_EQ(holdFire, 0);
    EXPECT_EQ(holdStill, 0);
    Exec("establecer_valor_sistema otro si", p);
    // Without a value the command does nothing, and so does the unknown name before it; the flags
    // keep the 0 from "SI".
    Exec("establecer_valor_sistema bots_activos", p);
    EXPECT_EQ(holdFire, 0);

    Exec("establecer_valor_sistema mostrar_raton si", p);
    EXPECT_EQ(CmdGame.cursorHidden, 0);
    Exec("establecer_valor_sistema mostrar_raton no", p);
    EXPECT_EQ(CmdGame.cursorHidden, 1);

    // Online the server chooses its recipients itself, without telling.
    Element* guest = world->NewPlayer(2, 2);
    GoOnline({p});
    Exec("establecer_valor_sistema destinatarios_comandos INJ3, INJ1", p);
    EXPECT_TRUE(sent.empty());
    // The recipients chosen above now apply instead of the guest who ran the command. The single
    // text is for the remote one, and the flag set here shows that the server carried out the
    // command for itself as well.
    Exec("establecer_valor_sistema bots_activos no", guest);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"[SISTEMA]TELE_COM_CLI:establecer_valor_sistema bots_activos no#"}));
    EXPECT_EQ(holdFire, 1);
}

TEST_F(GameCmd, CharacterNumberOfAnOnlinePlayer)
{
    GoOnline({});
    // The character number is given only for an active score row. Row 2 is inactive and 9 has no
    // player, so both answer "0" and not an old number.
    ScoreRows[3].active = 1;
    ClientViewVars.scores[3].character = 7;
    Exec("dame_num_personaje 3 RES", nullptr);
    EXPECT_EQ(Var("RES"), "7");
    Exec("dame_num_personaje 9 RES", nullptr);
    EXPECT_EQ(Var("RES"), "0");
    Exec("dame_num_personaje 2 RES", nullptr);
    EXPECT_EQ(Var("RES"), "0");
    // Reset does not cover these three globals, so the test clears them itself. It uses no ASSERT,
    // so a failed check cannot skip this.
    ScoreRows[3] = ScoreRow{};
    ClientViewVars = ClientViewState{};
    Game_Imports.view = ClientViewLinks{};
}

// "#" and ":" have a meaning in the message, so inside a field each becomes a blank: "Ganan#rojos"
// travels as "Ganan rojos". The first call has two fields and a game type of 0, and sends nothing.
// The second carries the type 2 as the first field of its message, and its "%s" goes through
// untouched.
TEST_F(GameCmd, TheOnlineMissionResultKeepsItsFields)
{
    GoOnline({});
    Exec("online_fin_partida Ganan#rojos,Fin:ya", nullptr);
    EXPECT_TRUE(sent.empty());
    CmdGame.onlineGameType = 2;
    Exec("online_fin_partida Ganan#rojos,Fin:ya,%s", nullptr);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].all, 1);
    EXPECT_EQ(sent[0].text, "[SISTEMA]GAMEOVER_LIBRE_SI_MISION:2#Ganan rojos#Fin ya#%s#");
    EXPECT_EQ(SysText.gameOverPending, 0);
}

// The test room with three explosions, two of them sharing number 4, and one animation with number
// 6. Animacion is declared only if the room does not declare it already. Entities must follow
// their declaration, whose field list says how their texts are read.
datakit::LevelDesc RoomWithEffects()
{
    datakit::LevelDesc d = datakit::Play_TestRoom();
    datakit::Level_AddTypedef(d, "Explosion",
                              {{"origin", "point"}, {"numero", "int"}, {"valorA", "veFloat"}, {"valorB", "veFloat"}});
    if (!datakit::GameData_Declared(d, "Animacion"))
        datakit::Level_AddTypedef(d, "Animacion",
                                  {{"origin", "point"}, {"repetir", "int"}, {"sonido", "string"}, {"tono", "int"},
                                   {"al_inicio", "int"}, {"fotogramas", "string"}, {"primero", "int"},
                                   {"ultimo", "int"}, {"numero", "int"}, {"escala", "veFloat"},
                                   {"velocidad", "veFloat"}});
    d.entities.push_back({{"classname", "Explosion"}, {"origin", "1 2 3"}, {"numero", "4"}, {"valorA", "1.5"},
                          {"valorB", "2"}});
    d.entities.push_back({{"classname", "Explosion"}, {"origin", "5 6 7"}, {"numero", "9"}});
    d.entities.push_back({{"classname", "Explosion"}, {"origin", "8 9 10"}, {"numero", "4"}, {"valorA", "3"},
                          {"valorB", "4"}});
    d.entities.push_back({{"classname", "Animacion"}, {"origin", "0 50 0"}, {"repetir", "1"}, {"tono", "300"},
                          {"primero", "3"}, {"ultimo", "12"}, {"numero", "6"}, {"escala", "2.5"},
                          {"velocidad", "12"}});
    return d;
}

TEST_F(GameCmd, ExplosionsFireEveryEntityOfTheirNumber)
{
    Load(RoomWithEffects());
    Reset();
    // Both entities with number 4 fire, in the order the room lists them, and the one with number
    // 9 stays quiet. The two values are kept once for all, so those of the last entity, 3 and 4,
    // remain.
    Exec("expl 4", nullptr);
    ASSERT_EQ(world->blasts.size(), 2u);
    EXPECT_EQ(world->blasts[0].type, 2);
    EXPECT_EQ(world->blasts[0].sound, 25);
    EXPECT_FLOAT_EQ(world->blasts[0].at.z, 3);
    EXPECT_FLOAT_EQ(world->blasts[1].at.x, 8);
    EXPECT_FLOAT_EQ(CmdGame.explosionA, 3);
    EXPECT_FLOAT_EQ(CmdGame.explosionB, 4);
    // 0 and 256 are no usable numbers, and no entity has 3, so the count stays at 2.
    Exec("expl 0", nullptr);
    Exec("expl 256", nullptr);
    Exec("expl 3", nullptr);
    EXPECT_EQ(world->blasts.size(), 2u);
}

TEST_F(GameCmd, AnAnimationStartsOnlyWhenIdleAndAni0StopsItsRepeat)
{
    Load(RoomWithEffects());
    Reset();
    FxPlayback = FxAnimPlayback{};
    FxPlayback.lastFrame = 32;
    // These are references into the playback state, so each check below sees what the last command
    // left there.
    float& scale = FxPlayback.scale;
    float& rate = FxPlayback.framesPerSecond;
    float& shade = FxPlayback.shade;
    int32_t& first = FxPlayback.firstFrame;
    int32_t& last = FxPlayback.lastFrame;
    int32_t& state = FxPlayback.state;
    Exec("ani1 5", nullptr);
    EXPECT_EQ(state, 0);
    Exec("ani1 %X% 6", nullptr);        // raw: "%X%" reads as 0
    EXPECT_EQ(state, 0);
    // The entity's values are adapted on the way in. The tone 300 is held to 255, and the first
    // frame counts from 1 in the level but from 0 here, so 3 becomes 2. The last frame stays 12.
    Exec("ani1 6", nullptr);
    EXPECT_EQ(state, 1);
    EXPECT_FLOAT_EQ(scale, 2.5f);
    EXPECT_FLOAT_EQ(rate, 12);
    EXPECT_FLOAT_EQ(shade, 255);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 12);
    EXPECT_EQ(CmdGame.animationRepeat, 1);
    // The command line itself is kept, so that a repeating animation can be started again with it.
    EXPECT_STREQ(CmdGame.animationReplay, "ani1 6");
    ASSERT_EQ(world->blasts.size(), 1u);
    EXPECT_EQ(world->blasts[0].type, 4);
    EXPECT_EQ(world->blasts[0].sound, 34);
    EXPECT_FLOAT_EQ(world->blasts[0].at.y, 50);

    Exec("ani1 6", nullptr);            // playing: nothing
    EXPECT_EQ(world->blasts.size(), 1u);
    // Stopping must clear the repeat as well as the state, or the kept line would start the
    // animation again.
    Exec("ani0", nullptr);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(CmdGame.animationRepeat, 0);
    // Online the rows after the online cut are unknown words.
    GoOnline({});
    Exec("ani1 6", nullptr);
    EXPECT_EQ(state, 0);
}

// A value is used when it is finite, however large, so 1e20 is taken. "nan" and "inf" are passed
// over one by one: the animation still starts, with the scale and rate left by the one before it.
TEST_F(GameCmd, AnAnimationWithoutAUsableValueKeepsTheLastOne)
{
    datakit::LevelDesc d = RoomWithEffects();
    d.entities.push_back({{"classname", "Animacion"}, {"numero", "7"}, {"escala", "1e20"}, {"velocidad", "2.5"}});
    d.entities.push_back({{"classname", "Animacion"}, {"numero", "8"}, {"escala", "nan"}, {"velocidad", "inf"}});
    Load(d);
    Reset();
    FxPlayback = FxAnimPlayback{};
    FxPlayback.lastFrame = 32;
    float& scale = FxPlayback.scale;
    float& rate = FxPlayback.framesPerSecond;
    int32_t& state = FxPlayback.state;
    Exec("ani1 7", nullptr);
    EXPECT_FLOAT_EQ(scale, 1e20f);
    EXPECT_FLOAT_EQ(rate, 2.5f);
    // The state is set back to idle by hand, since ani1 does nothing while an animation plays.
    state = 0;
    Exec("ani1 8", nullptr);
    EXPECT_EQ(state, 1);
    EXPECT_FLOAT_EQ(scale, 1e20f);
    EXPECT_FLOAT_EQ(rate, 2.5f);
}

// "nada" in the second word means that no command file follows, so no file is noted for the next
// level. Level and file may be separated by a blank or by a comma.
TEST_F(GameCmd, ALevelChangeSavesAndLeavesItsRequests)
{
    Exec("CARGAR_NIVEL nivel2 nada", nullptr);
    EXPECT_EQ(PlayerCtl.levelChangeFlag, 0);
    EXPECT_STREQ(GameLevel.pendingAction, kActionLoadLevel);
    EXPECT_STREQ(GameLevel.commandLevel, "nivel2");
    EXPECT_STREQ(GameLevel.levelName, "nivel2");
    EXPECT_EQ(CmdVars.levelChangeMark, 1);
    EXPECT_EQ(GameVars.HostRecreateRequested, 1);
    // The lives go with the player into the next level.
    EXPECT_EQ(PlayerSpawn.carry.levelChange, 1);
    PlayerSpawn.carry = CarryOver{};
    // The level about to load is saved first (the scratch folder has no
    // partidas folder, so the save itself is refused).
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[0], "Procesando comando 'CARGAR_NIVEL': Nivel: 'nivel2'  Comandos: 'nada'");
    EXPECT_EQ(logged[1], "Salvando partida del juego ''");

    Exec("CARGAR_NIVEL nivel3,entrada", nullptr);
    EXPECT_STREQ(PlayerCtl.levelChangeFile, "entrada");
    EXPECT_STREQ(GameLevel.commandLevel, "nivel3");
    // The file is for the level it goes to: not due in the level it leaves,
    // due once the next level's reset has run.
    EXPECT_EQ(PlayerCtl.levelChangeFlag, 0);
    Player_ResetLevelState();
    EXPECT_EQ(PlayerCtl.levelChangeFlag, 1);
    // The flag is lowered as if the file had run. The first reset used up the request, so a second
    // reset must not raise it again, or the file would run in every later level.
    PlayerCtl.levelChangeFlag = 0;
    Player_ResetLevelState();
    EXPECT_EQ(PlayerCtl.levelChangeFlag, 0) << "due once";
}

// Level and file are both checked before anything is written. A parent step, a leading slash or a
// drive in either word, or a missing second word, drops the whole command, so a good level name
// with a bad file does not change the level.
TEST_F(GameCmd, ALevelChangeStaysInsideItsFolders)
{
    for (const char* line : {"CARGAR_NIVEL ..\\..\\x nada", "CARGAR_NIVEL /etc/x nada", "CARGAR_NIVEL c:x nada",
                             "CARGAR_NIVEL nivel2 ..\\x", "CARGAR_NIVEL nivel2"}) {
        SCOPED_TRACE(line);
        Exec(line, nullptr);
        EXPECT_EQ(GameLevel.pendingAction[0], '\0');
        EXPECT_EQ(PlayerCtl.levelChangeFlag, 0);
        EXPECT_EQ(PlayerCtl.levelChangePending, 0);
        EXPECT_EQ(GameVars.HostRecreateRequested, 0);
    }
}

TEST_F(GameCmd, AnEnergyWeaponSoundsBlastsAndAnimatesItsPlayer)
{
    Element* p = world->NewPlayer();
    p->position = veVec3{10, 0, 20};
    // One element inside the blast's radius of 90, one outside it.
    Element* near = world->Bot(veVec3{60, 0, 20});
    near->health = 300;
    Element* far = world->Bot(veVec3{10, 0, 200});
    far->health = 300;
    EnergyAnimation& a = LevelScene.energy[5];
    a.count = 40;
    a.size = 90;
    world->time = 3;
    Exec("ARMAENERGIA 5", p);            // the level has no animation 5
    Exec("ARMAENERGIA 5", nullptr);
    a.active = 1;
    // This entry above 0 forbids firing. It is set only after the animation is active, so that the
    // refusal has one cause.
    p->itemAmount[ItemEntry_WeaponHidden] = 1;
    Exec("ARMAENERGIA 5", p);            // firing forbidden
    Exec("ARMAENERGIA 21", p);
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(near->health, 300);

    p->itemAmount[ItemEntry_WeaponHidden] = 0;
    // The weapon state starts with other values, so that the checks after the shot show the weapon
    // number being set and the timer going back to 0.
    SysLines.weapons[p->actorIndex] = ClientWeaponState{0, 2.0f, 9};
    Exec("ARMAENERGIA 5", p);
    // The shot's sound, then the sound of the element the blast hurt.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].sound, 254);
    EXPECT_EQ(played[1].at.x, near->position.x);
    EXPECT_FLOAT_EQ(played[0].at.y, p->position.y + p->shotOffset.y);
    // The blast: the animation's count as damage within its size around the
    // player, who is spared, pushed three times its offset and lifted by 15.
    EXPECT_EQ(near->health, 260);
    EXPECT_FLOAT_EQ(near->velocity.x, 150);
    EXPECT_FLOAT_EQ(near->velocity.y, 45);
    EXPECT_EQ(far->health, 300);
    EXPECT_EQ(SysLines.weapons[p->actorIndex].weapon, 5);
    EXPECT_EQ(SysLines.weapons[p->actorIndex].timer, 0.0f);
    EXPECT_EQ(SysLines.weapons[p->actorIndex].flag, 0);
    // Offline the shot sends no text.
    EXPECT_TRUE(sent.empty());

    Element* guest = world->NewPlayer(2, 3);
    GoOnline({guest});
    Exec("ARMAENERGIA 5", guest);
    // Online the shot is passed on as one text for everyone, whoever fired it.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"[SISTEMA]ORDEN_CLIENTE:ORDEN_ARMAEN#025105#"}));
    EXPECT_EQ(sent[0].all, 1);
}

// The name is compared without regard to case. Values are rounded to the nearest whole number and
// not cut: 12.6 becomes 13 and -3.4 becomes -3. A name that no actor has leaves the variables as
// they were, so a script cannot tell a miss from an unchanged position.
TEST_F(GameCmd, ASpecificActorsPositionIsReportedRounded)
{
    SpecificActor actors[2] = {};
    veStr_Copy(actors[0].entityName, sizeof actors[0].entityName, "SpecificActor1");
    veStr_Copy(actors[1].entityName, sizeof actors[1].entityName, "SpecificActor2");
    actors[0].position = veVec3{1, 1, 1};
    actors[1].position = veVec3{12.6f, 0, -3.4f};
    // The global borrows this local array, and TearDown drops the pointer again.
    SpecificActors.actors = actors;
    SpecificActors.count = 2;
    Exec("DAME_POSICION_SPECIF specificactor2", nullptr);
    EXPECT_EQ(Var("POSICION_X_SPECIF"), "13");
    EXPECT_EQ(Var("POSICION_Y_SPECIF"), "0");
    EXPECT_EQ(Var("POSICION_Z_SPECIF"), "-3");
    Exec("DAME_POSICION_SPECIF SpecificActor9", nullptr);
    EXPECT_EQ(Var("POSICION_X_SPECIF"), "13");
}

} // namespace
