/*
 * Builds, runs and tears down one game session from its setup: a net manager, then usually a
 * client, then a server or a connection to a remote one, depending on the mode. Host_Create undoes
 * a partial build through Host_Destroy, so each build step only stores its result in the host and
 * reports failure. Each frame runs the server before the client and empties the message queue that
 * side has just worked through. Connection progress is drawn as text screens outside the normal
 * frame loop.
 */
#include "Game/Host.h"
#include "Game/Session.h"

#include <cstring>

#include "Base/Heap.h"
#include "Base/Text.h"
#include "Game/Client.h"
#include "Game/DemoFile.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Game/NetMgr.h"
#include "Game/Server.h"

// 0 in single player, 1 when hosting a network game, 2 when joining one. The no-session mode
// leaves the earlier value in place.
int32_t NetworkRole;

namespace {
constexpr int kLineHeight = 20;
constexpr int kCharWidth = 8;
constexpr int kWaitMilliseconds = 5000;

// Draws one line of a connection screen; the first line of a screen clears
// the background. A failed draw is fatal with the site's number.
void ShowLine(Host* host, int site, int line, const char* text)
{
    const int width = static_cast<int>(host->screenSize >> 16);
    const int height = static_cast<int>(host->screenSize & 0xFFFF);
    // Centred on a fixed character width: 38 characters on a 640 pixel wide screen start at (640 -
    // 304) / 2 = 168. A text wider than the screen gets a negative x.
    const int x = (width - kCharWidth * static_cast<int>(std::strlen(text))) / 2;
    const int y = (height - 16) / 2 + kLineHeight * line;
    if (!GameMgr_ClearBackground(host->gameMgr, line == 0 ? 1 : 0, nullptr, text, x, y))
        Game_Error("[ERROR %d] Mostrando l\xEDnea de texto. 'ClearBackground' fall\xF3.\n", site);
}

void Wait(void)
{
    // Without the shell's entry there is no pause and the caller carries on at once.
    if (Game_Imports.shell.Wait)
        Game_Imports.shell.Wait(kWaitMilliseconds);
}

const char* Title(void)
{
    return Game_Text("*** Modo de juego online de Zorvane 3D ***", "*** Online game mode of Zorvane 3D ***");
}

bool CreateServer(Host* host, const HostSetup* setup)
{
    // The server receives the client pointer here, so the client has to be created first; it is
    // null if the host has none.
    host->server = Server_Create(host->gameMgr, host->netMgr, host->client, setup->levelPath, setup->rules);
    return host->server != nullptr;
}

bool JoinServer(Host* host, const HostSetup* setup, const char* shownName)
{
    NetworkRole = 2;
    // The placeholder is only for the texts; the session start below still gets the empty address.
    const char* address = setup->serverAddress[0] ? setup->serverAddress : "<LOCAL>";
    char line[512];
    ShowLine(host, 3, 0, Title());
    veStr_Format(line, sizeof line,
                 Game_Text("Jugador %s conectando con el servidor %s de Zorvane 3D",
                           "Player %s connecting to server %s of Zorvane 3D"),
                 shownName, address);
    Game_Log("%s", line);
    ShowLine(host, 4, 1, line);
    if (!NetMgr_StartSession(setup->serverAddress, setup->playerName)) {
        veStr_Format(line, sizeof line,
                     Game_Text("No se ha podido establecer conexion con el servidor %s",
                               "No connection has been established with the server %s"),
                     address);
        Game_Log("%s", line);
        ShowLine(host, 5, 2, line);
        Wait();
        if (Game_Imports.shell.ExitFailed)
            Game_Imports.shell.ExitFailed("** SALIDA ** normal de Zorvane 3D");
        return false;
    }
    veStr_Format(line, sizeof line,
                 Game_Text("<><><> Conexion establecida con exito con el servidor %s <><><>",
                           "<><><> A connection was successfully established with the server %s <><><>"),
                 address);
    Game_Log("%s", line);
    ShowLine(host, 6, 2, line);
    Wait();
    return true;
}

// Creates the parts in dependency order and stops at the first failure, leaving what exists in the
// host for Host_Create to release.
bool Build(Host* host, const HostSetup* setup)
{
    host->netMgr = NetMgr_Create(setup->mode == HostMode_Single);
    if (!host->netMgr)
        return false;
    if (setup->mode != HostMode_NoSession) {
        // The client is a network client when it joins a remote server or when the start state
        // rules a server out; otherwise it shares the process with the server made below.
        const int kind = (setup->mode == HostMode_Client || setup->startState == kHostStartNoServer)
                             ? ClientMode_Network
                             : ClientMode_InProcess;
        host->client = Client_Create(host->engine, kind, host->gameMgr, host->netMgr, host->screenSize,
                                     setup->mode != HostMode_Single, setup->rules);
        if (!host->client)
            return false;
        Demo_StartFromSettings(host->client);
        // A single-player host without a level runs no server: a demo it
        // plays stands in for one, so the client loads the recorded level
        // and index rows itself, as a network client does, instead of
        // drawing a game whose world nobody loaded.
        if (setup->mode == HostMode_Single && setup->startState == kHostStartNoLevel &&
            Client_DemoPlaying(host->client))
            host->client->mode = ClientMode_Network;
    }
    // The first three characters carry the character and the team.
    const char* shownName = std::strlen(setup->playerName) > 3 ? setup->playerName + 3 : "";
    switch (setup->mode) {
    case HostMode_Server:
        NetworkRole = 1;
        ShowLine(host, 1, 0, Title());
        ShowLine(host, 2, 1, Game_Text("Iniciando modo servidor", "Starting server mode"));
        if (!veCSNetMgr_Host(setup->playerName)) {
            // Only a port conflict is reported here; any other hosting failure returns false
            // without a message from this function.
            if (const uint16_t port = veCSNetMgr_PortInUse())
                Game_Error("[ERROR] No se ha podido crear la partida en red: el puerto %u ya est\xE1 en uso por otro "
                           "programa.\n",
                           static_cast<unsigned>(port));
            return false;
        }
        return CreateServer(host, setup);
    case HostMode_Client:
        return JoinServer(host, setup, shownName);
    case HostMode_Single: {
        NetworkRole = 0;
        // Both start states succeed with no server, so host->server stays null and Host_Frame runs
        // the client alone.
        if (setup->startState == kHostStartNoServer || setup->startState == kHostStartNoLevel)
            return true;
        if (!CreateServer(host, setup))
            return false;
        // The local player joins by a direct call under the local net id, with no session start as
        // in JoinServer.
        const JoinRecord join = {setup->playerName, kNetIdLocal};
        if (!Server_AddClient(host->server, &join)) {
            Game_Error("[ERROR] Creando 'host'. No se ha podido a\xF1" "adir el jugador 'Cliente' en modo de un solo "
                       "jugador.\n");
            return false;
        }
        return true;
    }
    default:
        return true;
    }
}
} // namespace

Host* Host_Create(const HostSetup* setup, uint32_t screenSize)
{
    if (!setup)
        return nullptr;
    Host* host = static_cast<Host*>(veHeap_AllocateClear(sizeof(Host)));
    if (!host)
        return nullptr;
    host->mode = setup->mode;
    host->screenSize = screenSize;
    host->gameMgr = setup->gameMgr;
    host->engine = setup->gameMgr ? setup->gameMgr->engine : nullptr;
    if (!Build(host, setup)) {
        // Host_Destroy releases the parts and the world but not the record itself, which is why
        // the free follows.
        Host_Destroy(host);
        veHeap_Free(host);
        return nullptr;
    }
    // Set only after a complete build; it becomes null for a host that runs no server.
    CurrentServer = host->server;
    return host;
}

int Host_Frame(Host* host, float step)
{
    if (!host)
        return 0;
    // Keeps the step within 0.001 to 0.1 s: a stall of 0.5 s advances the game by 0.1, and a zero
    // or negative step by 0.001.
    step = step < 0.001f ? 0.001f : (step > 0.1f ? 0.1f : step);
    // Read again every frame so that the host's copy follows the game manager's current engine.
    if (host->gameMgr)
        host->engine = host->gameMgr->engine;
    if (host->server) {
        if (!Server_Frame(host->server, host->gameMgr, step))
            return 0;
        // Cleared before the client runs, so what the client queues upward in this frame is still
        // there for the server's next one.
        NetMgr_ClearQueue(host->netMgr, NetDirection_Up);
    }
    if (host->client) {
        // A failed frame returns before its queue is cleared and before the observer is called.
        if (!Client_Frame(host->client, step))
            return 0;
        NetMgr_ClearQueue(host->netMgr, NetDirection_Down);
    }
    if (Game_Imports.host.FrameObserver)
        Game_Imports.host.FrameObserver(host);
    return 1;
}

void Host_Destroy(Host* host)
{
    if (!host)
        return;
    if (host->server) {
        // The global is cleared only if it still names this host's server, so destroying one host
        // leaves another's server current.
        if (CurrentServer == host->server)
            CurrentServer = nullptr;
        Server_Destroy(host->server);
        host->server = nullptr;
    }
    if (host->client) {
        Client_Destroy(host->client);
        host->client = nullptr;
    }
    // The net manager goes after the server and the client, since both were created with a pointer
    // to it.
    if (host->netMgr) {
        NetMgr_Destroy(host->netMgr);
        host->netMgr = nullptr;
    }
    // The level's world belongs to the game manager but is released with the session, also when a
    // creation fails halfway.
    GameMgr_FreeWorld(host->gameMgr);
}
