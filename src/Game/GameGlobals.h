#pragma once
// Game state that the shell's window procedure and mouse look share with the
// client, the game rules, the level loader and the command language. The
// game writes the view permissions, the key-C settings, the light ownership
// and the pause states; the shell writes the view switches, the mouse values
// and the requests. One thread; read and written between frames.
#include <cstddef>

constexpr int kViewKeyCount = 4;            // Q, A, Z, X
constexpr size_t kConsoleNoticeSize = 256;
constexpr size_t kPendingServerTextSize = 128;

// The three view switches: (1, 0, 0) for Q, (0, 0, 0) for A, (0, 1, 0) for Z,
// (0, 1, 1) for X. The first is the first-person flag the head-up display
// reads; the second also hides the crosshair.
extern int FirstPersonView;
extern int CrosshairHiddenView;
extern int ViewExtraSwitch;
// One per view key, from the level's configuration: a view key acts only
// while its entry is set.
extern int ViewPermissions[kViewKeyCount];
// The two settings of the level's player start that must both be non-zero
// for key C to act, and the request key C leaves for the player movement.
extern int KeyCAllowed[2];
extern int KeyCMoveRequest;
extern int PlayerHasLight;
extern int PlayerLightOn;
// View keys and key C do nothing while the client is paused; view keys also
// do nothing while the camera holds the view.
extern int ClientPaused;
extern int CameraViewLock;

// Bit 0 left button held, bit 1 right button held.
extern int MouseButtons;
// The cursor in client coordinates, updated every frame.
extern int MouseX;
extern int MouseY;
// This frame's view change from the mouse.
extern float MouseTurnX;
extern float MouseTurnY;
// Initial 1; the level loader and a script command change it.
extern int MouseLookEnabled;
// The console's open flag as it was when the last key was handled.
extern int ConsoleWasOpen;

// A question of the command language: the text, and the state 0 none,
// 1 waiting, 2 shown, 3 dismissed.
extern char ConsoleNotice[kConsoleNoticeSize];
extern int ConsoleNoticeState;
// Set by the level change after it saved the game: the window procedure
// makes a new host on the next message.
extern int HostRecreateRequested;

// A text line for the server: the shell fills it and sets the flag, the
// client's render step sends it as a text record and clears the flag.
extern char PendingServerText[kPendingServerTextSize];
extern int PendingServerTextFlag;
