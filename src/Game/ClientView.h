#pragma once
// The client's view: its element copies become what the player sees. Every
// element with an actor model gets an engine actor in the world, posed by
// its motion, lit, and given a shadow where the level wants one; world model
// elements move their model, sprite elements their one-vertex polygon,
// light elements a dynamic light of the world. The camera
// (Game/ClientCamera.h) follows the view element, and each frame the world,
// then the head-up display and the message pages, is drawn from it. Also
// the online scoreboard rows. The eye height and the
// scoreboard live in the head-up display's tables, which the shell draws.
//
// Everything here runs in the client frame and the shell's render step,
// between the engine's begin and end frame. Resource failures are critical
// errors with the game's own texts.
#include <cstdint>

#include "Base/Math.h"
#include "Game/ClientCamera.h"
#include "ShellApi/HudTables.h"

struct Client;
struct Element;
struct GameMgr;

// What a scoreboard row of the client keeps beyond the head-up display's
// ScoreRows (ShellApi/HudTables.h): bot kills, whether the player is alive,
// its character and position.
struct ScoreExtra {
    int32_t botKills;
    int32_t alive;
    uint8_t character;
    veVec3 position;
};

// Element kinds for drawing.
enum : int {
    ViewKind_Other = 0,
    ViewKind_Player = 1,
    ViewKind_Bot = 2,
};

// Render flags of the actors the client attaches.
enum : int32_t {
    ViewActor_Ordinary = 11,
    ViewActor_FirstPerson = 10,
    ViewActor_ThirdPerson = 9,
};

// The view's state and the level settings it draws by, in one record so
// that a test starts over with one assignment (ClientViewVars =
// ClientViewState{}).
struct ClientViewState {
    // Units of a sprite's scale.
    veFloat spriteFactor = 1.0f;
    // An actor row's view angle for the camera's yaw, radians.
    veFloat yawOffset = 0.0f;
    // Rendered frames (8-bit), and the client time of the first one.
    uint8_t renderedFrames = 0;
    int firstFramesShown = 0;
    int firstFrameSeen = 0;
    veFloat firstFrameTime = 0.0f;
    // The lives the head-up display shows, and whether the player is dead.
    int livesShown = 0;
    int playerDead = 0;
    // The shell's menu is open: clicks do not reach the overlays.
    int menuOpen = 0;
    int overlayPressed = 0;
    ScoreExtra scores[kScoreRows] = {};
    // The camera's pitch, yaw in degrees within 0-360, and roll, for the
    // radar.
    veVec3 viewAngles = {0.0f, 0.0f, 0.0f};
    // The local player's name with its three choice characters in front,
    // as the host was given it.
    char localName[kScoreNameSize] = {};
};
extern ClientViewState ClientViewVars;

// The element the head-up display shows the player's values of: the own
// element, else the view element; null without either.
const Element* Client_PlayerElement(const Client* client);
// Kind for drawing: a player has actor index 0 or 250-263, a client slot and
// a control process; a bot actor index 120-127.
int Client_ElementKind(const Element* element);
// Gives the element's radar blip, then builds, replaces or removes its
// actor, world model link, sprite and light from its flags, actor index and
// scale. Returns 1, or 0 after the
// critical error of a resource that cannot be made.
int Client_UpdateVisuals(Client* client, Element* element, int temporary);
// Lights the element's actor in a colour (red, green, blue, 0-255) instead
// of its row's light value, building the actor first when the element has
// none yet; the colour stays until the actor is made again. 1 when the
// actor took it, 0 without a world or an actor.
int Client_TintActor(Client* client, Element* element, const veFloat colour[3]);
// One element's frame: its markers (Game/ClientMarkers.h), transform from
// its angles and position, visuals, light, pose, model and sprite
// placement. Nothing without a world.
int Client_ElementFrame(Client* client, Element* element, int temporary);
// Detaches and destroys the element's actor, gives its light slot back and
// deletes its polygon; the record's handles become null.
void Client_ReleaseElement(Client* client, Element* element);
// Releases temporary element i and zeroes its record.
void Client_ReleaseTemp(Client* client, int index);
// The world from the client's camera. Returns 1; 0 after its critical error.
int Client_RenderWorld(Client* client, GameMgr* gameMgr, veFloat dt);
// In network state 4: the world, the pending text line, the client state,
// the head-up display, the message pages (Game/ClientMessages.h). Returns
// 1, 0 on failure.
int Client_RenderFrame(Client* client, veFloat dt);
// Starts the first-frames count and the level-shown delay over, as every
// level load does: the menu waits for the new level's first frames, and
// mouse look and firing for its first half second.
void Client_RestartFirstFrames(void);
// Online: the scoreboard row of a player element; 0 when its client row is
// not active.
int Client_ScoreRow(const Element* element, Client* client);
