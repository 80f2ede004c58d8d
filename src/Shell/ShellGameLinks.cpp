// What the game side reaches of the shell, the command language and the
// rules: the exits, the process log, the console and the settings the game
// reads, and the entries of the parts above the game side, handed over in
// the game side's imports before every host.
#include "Shell/ShellGameLinks.h"

#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdHud.h"
#include "Commands/CmdLinks.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdSetPieces.h"
#include "Commands/CmdTextures.h"
#include "Commands/CmdVars.h"
#include "Commands/GameControl.h"
#include "Commands/SoundChannel.h"
#include "Dungeon/Mazmorra.h"
#include "Fx/Fx.h"
#include "Fx/FxPool.h"
#include "Game/Client.h"
#include "Game/ClientMove.h"
#include "Game/ClientView.h"
#include "Game/Door.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Game/LevelConfigItems.h"
#include "Game/SaveGame.h"
#include "Game/Spawn.h"
#include "Game/PlayerControl.h"
#include "Platform/Clock.h"
#include "Platform/Signal.h"
#include "Rules/BotMind.h"
#include "Procedurals/BmUtil.h"
#include "Procedurals/ProcEngine.h"
#include "Procedurals/ProcTypes.h"
#include "Rules/Damage.h"
#include "Rules/Inventory.h"
#include "Rules/ItemObject.h"
#include "Rules/WeaponView.h"
#include "Rules/Weapons.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/Gamepad.h"
#include "Shell/Hud.h"
#include "Shell/HudAssets.h"
#include "Shell/HudDraw.h"
#include "Shell/HudFonts.h"
#include "Shell/Informe.h"
#include "Shell/KeyBindings.h"
#include "Shell/MenuText.h"
#include "Shell/Shell.h"
#include "Shell/ShellMenuLinks.h"
#include "Shell/SystemLines.h"
#include "Shell/UiSound.h"
#include "Shell/WeaponTune.h"
#include "World/Light.h"

namespace {
void Error(const char* text) { Calvid_Error("%s", text); }
void Exit(const char* text) { Calvid_Exit("%s", text); }
void ExitFailed(const char* text) { Calvid_ExitFailed("%s", text); }
// A level load pumps no messages for seconds on end; each file it reads is
// announced with a "Cargando" line before it is read and each step ends with
// an "... OK" line, points where nothing is half made, so a signal that
// arrived meanwhile is taken there.
void Log(const char* text)
{
    Informe_Log("%s", text);
    const size_t length = std::strlen(text);
    if (std::strncmp(text, "Cargando", 8) == 0 || (length >= 3 && std::strcmp(text + length - 3, " OK") == 0))
        Plat_PollSignal();
}

void ConsolePrint(const char* text)
{
    if (ShellVars.ShellConsole)
        Console_Printf(ShellVars.ShellConsole, "%s", text);
}

void ConsoleMessage(const char* text)
{
    if (ShellVars.ShellConsole)
        Console_AddMessage(ShellVars.ShellConsole, "%s", text);
}

// A line of the client's message pages, in pixels, as its own text.
void DrawMessageText(int x, int y, const char* text)
{
    if (ShellVars.ShellConsole)
        Console_DrawText(ShellVars.ShellConsole, x, y, 1, 255, "%s", text);
}

int Language() { return ShellVars.InterfaceLanguage; }

void Wait(int milliseconds) { Plat_Sleep(static_cast<uint32_t>(milliseconds)); }

int RulesRunning() { return CmdFiles.running; }

int HudImageSize(int image, int* width, int* height)
{
    *width = HudImage_Width(image);
    *height = HudImage_Height(image);
    return *width > 0 && *height > 0;
}

// The overlay image command's view of the display's image table.
void SetHudImage(int number, veBitmap* bitmap, int width, int height)
{
    if (number >= 1 && number < kHudImageCount)
        HudImages[number] = HudImage {bitmap, width, height};
}

veBitmap* LoadHudPicture(char* path, size_t size) { return Image_Load(path, size, 0, 0); }

int RulesForwardToPlayer(ServerApi* api, const char* word, Element* player, const char* args)
{
    return Cmd_ForwardToClients(api, word, player, CmdForward_EventPlayer, args);
}

// The damage and death timer rows: armed to fire at once, for the game
// control's next pass.
void RulesDefer(int row, const char* file, Element* player, Element* second)
{
    if (row < 1 || row > kCmdTimerRows)
        return;
    CmdTimer& timer = CmdDispatch.timers[row];
    timer.active = 1;
    timer.fireTime = 0;
    veStr_Copy(timer.file, sizeof timer.file, file);
    timer.player = player;
    timer.second = second;
    timer.playerGeneration = Element_Generation(player);
    timer.secondGeneration = Element_Generation(second);
}

const char* RulesTeamName(int team)
{
    return team >= 1 && team <= kTeamNameRows ? CmdVars.teamNames[team] : nullptr;
}

// The head-up display over the client's view: the local player's values as
// the client holds them, and the client's state of this frame (its lives and
// death, worked out just before, the checkpoint message, the level's
// respawn delay) in the display's table; the client's keys open and close
// the inventory there themselves.
int DrawHud(Client* client, float dt)
{
    constexpr float kDegrees = 57.29579f;
    constexpr uint16_t kValueBits = 0x7FFF;
    HudClient hud {};
    const Element* player = Client_PlayerElement(client);
    hud.screenSize = client->screenSize;
    hud.playerInUse = player && player->used;
    // The server sends the player's health to its own slot only; the client
    // never writes it into its copy of the player's element.
    const bool ownSlot = client->ownSlot >= 0 && client->ownSlot < kMaxClientSlots;
    hud.health = hud.playerInUse && ownSlot ? client->rows[client->ownSlot].health : 0;
    hud.armour = static_cast<uint16_t>(client->itemValues[ItemEntry_Armour] & kValueBits);
    for (int i = 0; i < kHudWeaponCount; ++i)
        hud.weapons[i] = client->itemValues[i];
    hud.currentWeapon = static_cast<uint16_t>(client->weapon % kHudWeaponCount);
    hud.flagCarried = (client->itemValues[ItemEntry_FlagCarrier] & kValueBits) != 0 ? 1 : 0;
    hud.serverMarker = (client->itemValues[ItemEntry_HostPlayer] & kValueBits) != 0 ? 1 : 0;
    hud.gameTime = client->gameMgr ? client->gameMgr->gameTime : 0.0f;
    hud.ping = client->ping;
    hud.pitch = client->inputPitch * kDegrees;
    hud.console = client->gameMgr ? client->gameMgr->console : nullptr;
    ClientHudState.lives = ClientViewVars.livesShown;
    ClientHudState.playerDead = ClientViewVars.playerDead;
    ClientHudState.checkpointShown = PlayerCtl.checkpointShown;
    ClientHudState.respawnDelay = PlayerSpawn.start.respawnDelay;
    // The level's objectives as the commands obj1, pan1 and pan0 left them.
    for (int i = 1; i <= kHudObjectiveRows && i <= kObjectiveRows; ++i) {
        const ObjectiveRow& row = LevelObjectives.rows[i];
        HudObjective& shown = ClientHudState.objectives[i];
        shown.used = row.active;
        shown.shown = row.value;
        shown.done = row.done;
        veStr_Copy(shown.text, sizeof shown.text, row.text);
    }
    return Hud_Draw(&hud, dt);
}

// The client names its sounds by their path below the program's folder
// ("wav/zoom_on.wav"); the interface sounds are looked up below "wav".
void PlayClientSound(const char* file)
{
    if (!file)
        return;
    if (veStr_IStartsWith(file, "wav/") || veStr_IStartsWith(file, "wav\\"))
        file += 4;
    UiSound_Play(file);
}

// The adjustment keys on the client's current weapon; the weapons they
// grant reach the move's weapon keys at once.
void TuneWeapons(Client* client)
{
    HudClient hud {};
    hud.currentWeapon = static_cast<uint16_t>(client->weapon % kHudWeaponCount);
    Weapon_TuneKeys(&hud, client->gameMgr ? client->gameMgr->window : PlatWindow{});
    if (CheatAllWeapons)
        ClientMoveVars.allWeapons = 1;
}
void PlayEmptyWeapon(int) { UiSound_Play("sin_municion"); }
void PlayPauseKey() { UiSound_Play("tecla_pausa"); }
void ScrollConsoleMessages(int lines) { Console_Scroll(ShellVars.ShellConsole, lines); }
int ConsoleIsOpen() { return Console_IsOpen(ShellVars.ShellConsole); }

// The save games carry the command language's score, money and record
// texts; the end-of-game music stops its channels, and the pause key pauses
// and resumes them.
void FillSaveGame(SaveGameLinks* links)
{
    links->score = {CmdVars.scoreText, sizeof CmdVars.scoreText};
    links->money = {CmdVars.moneyText, sizeof CmdVars.moneyText};
    links->carriedScore = {CmdVars.carriedScore, sizeof CmdVars.carriedScore};
    links->carriedMoney = {CmdVars.carriedMoney, sizeof CmdVars.carriedMoney};
    links->record = {CmdVars.bestScoreText, sizeof CmdVars.bestScoreText};
    links->PauseAllChannels = SoundChannel_PauseAll;
}

// The client's move builder: the shell's keys, gamepad, sounds, weapon
// adjustment and console, and the command language's external programs.
void FillMove(ClientMoveLinks* links)
{
    links->keyRemap = KeyRemap;
    links->keyHeldBack = Keys_HeldBack;
    links->gamepadKeys = Gamepad_SendKeys;
    links->playSound = PlayClientSound;
    links->playEmpty = PlayEmptyWeapon;
    links->tuneWeapons = TuneWeapons;
    links->externalProgram = GameControl_ClientExternal;
    links->playPauseSound = PlayPauseKey;
    links->scrollMessages = ScrollConsoleMessages;
    links->consoleOpen = ConsoleIsOpen;
}

// The shell's services and the settings the game reads, as they are now.
void FillShell(GameShellLinks* links)
{
    links->Error = Error;
    links->Exit = Exit;
    links->ExitFailed = ExitFailed;
    links->Log = Log;
    links->ConsolePrint = ConsolePrint;
    links->ConsoleMessage = ConsoleMessage;
    links->Wait = Wait;
    links->vfsRoot = ShellVars.VfsRoot;
    links->online = CommandLineVars.OnlineGame;
    links->english = ShellVars.InterfaceLanguage == 2;
    links->characterNumber = CommandLineVars.CharacterNumber;
    links->botsWanted = KeyBotCount;
    links->showStats = CommandLineVars.ShowStatsSwitch;
    links->onlineGameMode = CommandLineVars.ServerGameMode;
    links->TeamName = RulesTeamName;
    veStr_Copy(links->gameName, sizeof links->gameName, CommandLineVars.GameName);
    links->shadowsForcedOff = SettingsVars.ShadowMode == 2;
    links->carryOver = &CommandLineVars.CarryOver;
    links->KeyCodeFromName = Keys_CodeFromName;
    links->HudImageSize = HudImageSize;
}

// The game manager's steps above it: the shell's head-up display, memory
// report and sound-file lookup, the script sound channels, the procedures,
// and the parts the effect systems and the rules fill themselves.
void FillManager(GameMgrLinks* links)
{
    links->LoadHudFonts = Hud_LoadFonts;
    links->LoadHudGraphics = Hud_LoadGraphics;
    links->LoadImage = Image_Load;
    links->WaitIntroKey = Calvid_WaitIntroKey;
    links->FreeHudGraphics = Hud_FreeGraphics;
    links->MemoryData = Informe_MemoryData;
    links->FindSoundFile = SoundChannel_FindFile;
    links->StartLevelMusic = SoundChannel_StartLevelMusic;
    links->FreeScriptSounds = SoundChannel_FreeAll;
    links->SetMusicVolume = SoundChannel_SetMusicVolume;
    links->CreateProcedures = ProcEng_CreateLink;
    links->AnimateProcedures = ProcEng_Animate;
    links->DestroyProcedures = ProcEng_DestroyLink;
    Fx_SetGameLinks(links);
    FxPool_SetGameLinks(links);
    Inventory_SetGameLinks(links);
    Rules_SetLevelLinks(links);
    links->ResetForLevel = Shell_ResetForLevel;
    links->FirstLoadDefaults = Commands_FirstLoadDefaults;
}
} // namespace

void Shell_FillGameImports(GameImports* imports)
{
    *imports = GameImports{};
    FillShell(&imports->shell);
    FillManager(&imports->mgr);
    imports->client.RunQueuedCommands = Cmd_RunQueued;
    // The program watches no frames itself; a driver outside it (a test
    // that plays one game between two processes) installs its observer in
    // the imports in use before Calvid_Main, and it stays.
    imports->host = Game_Imports.host;
    // The lights, bolts and sprites follow the local player's view.
    imports->fx.LocalClient = [] { return ShellVars.ShellHost ? ShellVars.ShellHost->client : nullptr; };
    imports->hud = CmdHudLinks{Hud_Image, SetHudImage, LoadHudPicture};
    // The texture commands reach the loaders, the glyph table and the
    // procedures' queues through these.
    imports->textures = CmdTextureLinks{veBmUtil_LoadBitmap, veBmUtil_LoadWithAlpha, HudFonts_GlyphOrigin,
                                        ProcEng_SwitchesFull, ProcEng_QueueSwitch, ProcAnim_QueueSwitch};
    // The player control's command language entries and the movers', then
    // the weapons and damage of the rules.
    Commands_FillImports(imports);
    imports->player.FireCurrent = Weapon_FireCurrent;
    imports->player.Damage = Player_DamageLink;
    imports->player.GrantCheatWeapons = Weapon_GrantCheatWeapons;
    // The rules run a line as the player control does: through a copy, since
    // the dispatcher cuts its line.
    imports->rules = RulesLinks{CmdFile_Run, RulesRunning, RulesDefer, Var_Set,
                                imports->player.Execute, RulesForwardToPlayer, Var_Get};
    FillSaveGame(&imports->saveGame);
    // The game control asks the platform and the settings themselves.
    imports->gameControl = GameControlLinks{};
    FillMove(&imports->move);
    imports->view = ClientViewLinks{DrawHud, SpecificActor_ClientFrame, VerArma_ClientFrame, ItemObject_Radar,
                                    DrawMessageText};
    imports->cheats = GameCheatLinks{&CheatImmune, &CheatAllWeapons, &CheatEnemiesHoldFire, &CheatStaticBots,
                                     &CheatStaticBlocks};
}

void Shell_LinkGame(GameMgr* mgr)
{
    GameImports imports;
    Shell_FillGameImports(&imports);
    if (!Game_SetImports(&imports))
        Calvid_Error("[ERROR] Enlazando las importaciones del juego.\n");
    // online_fin_partida names the server's game mode in its line.
    if (CommandLineVars.ServerGameMode >= 1 && CommandLineVars.ServerGameMode <= 3)
        CmdGame.onlineGameType = CommandLineVars.ServerGameMode;
    // "luces_dinamicas_en_arquitec=no": the architecture keeps its stored
    // lightmaps for the rest of the process.
    if (SettingsVars.WorldDynamicLightsOff)
        veLight_DisableDynamic();
    ShellVars.HostSetup.gameMgr = mgr;
    ClientMoveVars.invertMouse = KeyMouseInvert;
    ClientMoveVars.useGamepad = KeyUseGamepad;
    veStr_Copy(ClientViewVars.localName, sizeof ClientViewVars.localName, ShellVars.HostSetup.playerName);
    const char* names[kCmdVarMax];
    const char* values[kCmdVarMax];
    const int pairs = CommandLineVars.CmdLineVarCount < kCmdVarMax ? CommandLineVars.CmdLineVarCount : kCmdVarMax;
    for (int i = 0; i < pairs; ++i) {
        names[i] = CommandLineVars.CmdLineVars[i + 1].name;
        values[i] = CommandLineVars.CmdLineVars[i + 1].value;
    }
    Commands_SetPredefinedVars(names, values, pairs);
    // The item objects' flag rules follow the online game mode.
    ItemObjects.gameMode = CommandLineVars.ServerGameMode;
    Shell_LinkPlayerMenu();
}

void Shell_PassConsoleRequest(void)
{
    if (!ConsoleCommandRequest)
        return;
    ConsoleCommandRequest = 0;
    Commands_RequestConsoleFile(ConsoleCommandFile);
}

void Shell_LinkGenerator(void)
{
    const MazmorraLinks links {Error, Language};
    if (!Mazmorra_SetLinks(&links))
        Calvid_Error("[ERROR] Enlazando el generador de mazmorras.\n");
}
