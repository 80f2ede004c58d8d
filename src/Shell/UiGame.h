#pragma once
// What the console and the player menu need of the game side (the client,
// the server and the game rules), in one table handed over with
// UiGame_SetLinks once at start-up (ShellUi_InstallLinks); its entries read
// the host of the moment.
//
// Until a table is handed over (the shell's own tests do without one)
// the accessors answer as a program without a client or server would: the
// answer of each missing entry is given with it.
#include <cstddef>

struct UiGameLinks {
    // The client's menu-ready flag, set after its first rendered frames;
    // Escape in the player menu acts as Space while it is clear. Missing:
    // ready. Required.
    int (*MenuReady)(void);
    // The client's menu-blocking flag: no page opens or goes back while it is
    // set. Missing: not blocked. Required.
    int (*MenuBlocked)(void);
    // Escape on the credits page sets the client's value that a client reset
    // also sets to 4. The game keeps no such value, so it may be missing:
    // then nothing happens.
    void (*CreditsLeft)(void);
    // The local player's actor number (0 or 250-263). Missing: 0. Required.
    int (*LocalActorNumber)(void);
    // The client's gamepad-active flag. Missing: the key file's use-gamepad
    // switch and a gamepad attached. Required.
    int (*GamepadActive)(void);
    // ServerApi_SendText on the server's ServerApi with slot 0 and the
    // all-clients flag; text is sent as it is, never as a format. Missing:
    // nothing is sent. Required.
    void (*SendTextToAllClients)(const char* text);
    // The server's level name and number of elements in use. Missing: ""
    // and 0. Required.
    const char* (*ServerLevelName)(void);
    int (*ServerElementCount)(void);
    // The number of script variables in use (at most 200). Missing: 0.
    // Required.
    int (*ScriptVariableCount)(void);
    // The player movement's flying flags: on sets the first, off clears both.
    // Missing: nothing. Required.
    void (*SetPlayerFlying)(int on);
};

// Takes a copy of the table. Every entry but CreditsLeft is required: a
// table that lacks one is refused whole (one error-log entry per missing
// entry, naming it), as is a null one: 0, the table in use unchanged. 1 when
// taken.
int UiGame_SetLinks(const UiGameLinks* links);
// Test hooks: the table in use, and an unchecked hand-over so that a test
// stands in for single entries and leaves the others to their answers when
// missing (null: none, the state at start).
UiGameLinks UiGame_GetLinks(void);
void UiGame_SetTestLinks(const UiGameLinks* links);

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
