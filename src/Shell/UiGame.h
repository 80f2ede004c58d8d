#pragma once
// What the console and the player menu need of the game side (the client,
// the server and the game rules), in one table the game side fills when it
// starts. Every entry may be null; the answer of a null entry is given with
// it, and is what a program without a client or server sees.
#include <cstddef>

struct UiGameLinks {
    // The client's menu-ready flag, set after its first rendered frames;
    // Escape in the player menu acts as Space while it is clear. Null: ready.
    int (*MenuReady)(void);
    // The client's menu-blocking flag: no page opens or goes back while it is
    // set. Null: not blocked.
    int (*MenuBlocked)(void);
    // Escape on the credits page sets the client's value that a client reset
    // also sets to 4. Null: nothing.
    void (*CreditsLeft)(void);
    // The local player's actor number. Null: 0.
    int (*LocalActorNumber)(void);
    // The client's gamepad-active flag. Null: the key file's use-gamepad
    // switch and a gamepad attached.
    int (*GamepadActive)(void);
    // ServerApi_SendText on the server's ServerApi with slot 0 and the
    // all-clients flag; text is sent as it is. Null: nothing is sent.
    void (*SendTextToAllClients)(const char* text);
    // The server's level name and number of elements in use. Null: "" and 0.
    const char* (*ServerLevelName)(void);
    int (*ServerElementCount)(void);
    // The number of script variables in use (at most 200). Null: 0.
    int (*ScriptVariableCount)(void);
    // The player movement's flying flags: on sets the first, off clears both.
    // Null: nothing.
    void (*SetPlayerFlying)(int on);
};
extern UiGameLinks UiGame_Links;

int UiGame_MenuReady(void);
int UiGame_MenuBlocked(void);
void UiGame_CreditsLeft(void);
int UiGame_LocalActorNumber(void);
int UiGame_GamepadActive(void);
void UiGame_SendTextToAllClients(const char* text);
const char* UiGame_ServerLevelName(void);
int UiGame_ServerElementCount(void);
int UiGame_ScriptVariableCount(void);
void UiGame_SetPlayerFlying(int on);

// Fills the pending text line to the server (PendingServerText, cut to its
// 127 characters) from a format with its arguments and sets its flag.
void UiGame_SetPendingServerText(const char* format, ...) __attribute__((format(printf, 1, 2)));
