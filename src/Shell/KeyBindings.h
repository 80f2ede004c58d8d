#pragma once
// The 35 rebindable game functions, the remap table through which the game
// looks keys up, the key file that keeps both, the texts shown for a key and
// the key names of the configuration files.
//
// The key file ("%s_Teclas.dat" with GameName when that file exists, else
// "Teclas.dat", in the current folder) is, little-endian: the version 256,
// the 35 binding rows, the 256 remap entries, then the mouse Y inversion,
// the bot count and the use-gamepad switch. It is read whole and checked
// whole: a file of another size or version, or with a value out of range,
// leaves every table at its default. It is written through a temporary
// file and a rename.
#include <cstddef>
#include <cstdint>

struct KeyBinding {
    int32_t id;      // 31-65, the controls-page item id
    int32_t code;    // Windows virtual-key code; 1, 2, 4, 5, 6 are mouse buttons
    int32_t keyData; // the key message's lParam that set it; a button's number
};
static_assert(sizeof(KeyBinding) == 12, "key file row");

constexpr int kKeyBindingCount = 35;
constexpr int kFirstBindingId = 31;
constexpr int kLastBindingId = 65;
constexpr int kKeyRemapSize = 256;
constexpr int kKeyFileVersion = 256;
constexpr int kMaxBots = 4;
constexpr size_t kKeyFileSize = 4 + kKeyBindingCount * sizeof(KeyBinding) + kKeyRemapSize * 4 + 3 * 4;
static_assert(kKeyFileSize == 1460, "key file size");
constexpr size_t kKeyTextSize = 64;

extern KeyBinding KeyBindings[kKeyBindingCount];
extern const KeyBinding KeyBindingDefaults[kKeyBindingCount];
// Entry d: the key now used for the function whose default key is d.
extern int32_t KeyRemap[kKeyRemapSize];
extern int32_t KeyMouseInvert;  // 0 at start
extern int32_t KeyBotCount;     // single-player bots, 1 at start, at most 4
extern int32_t KeyUseGamepad;   // 0 at start

// Bindings, remap (identity) and switches back to their defaults.
void Keys_ResetDefaults(void);

// The virtual-key code of a configuration key name ("F5", "ESPACIO",
// "NUMPAD."), compared exactly; 0 for an unknown name. Single letters and
// digits are not names: callers take the character's capital.
int Keys_CodeFromName(const char* name);
// The text shown for a key data word (the mouse buttons' interface texts,
// else the key's name in the interface language), followed by the gamepad
// buttons bound to the same function: "K (2 10)". Always terminated; at most
// kKeyTextSize - 1 characters. Returns its length.
int Keys_KeyText(int32_t keyData, char* buffer, size_t size);

// The binding under capture is the one whose id is MenuCaptureId.
// Stores a captured key in it: 1, or 0 when no row has that id.
int Keys_SetCaptured(int code, int32_t keyData);
// The key that just took a binding on the controls page is still down when
// the menu lets go of it; the game must not take that press as the function
// it now stands for (rebinding fire to K would fire a shot). The key stays
// held back until it is seen up.
void Keys_HoldBackUntilReleased(int code);
// 1 while code is the held-back key and still down; the first test that sees
// it up forgets it. Cheap: one compare for every other key.
int Keys_HeldBack(int code);
// The key data word of a binding, -1 when no row has that id.
int32_t Keys_GetKeyData(int id);
// The code of a binding, -1 when no row has that id.
int Keys_GetCode(int id);
// The default code of the binding under capture, -1 when none.
int Keys_DefaultOfCaptured(void);

// "<GameName>_<name>" when the program's folder holds that file, else name:
// the per-game files of the key bindings, the gamepad and the settings.
void Keys_GameFileName(const char* name, char* out, size_t size);
// The key file's name for this game.
void Keys_FileName(char* out, size_t size);
// Makes the remap table the identity and reads the key file; returns 1 when
// the file was read and applied, 0 when the defaults are in use.
int Keys_Load(void);
// Checks a key file image and, when it is sound, applies all of it; else
// every table takes its default. Returns 1 when applied.
int Keys_ApplyFileImage(const void* data, size_t size);
// The key file image of the tables in use.
void Keys_MakeFileImage(uint8_t out[kKeyFileSize]);
// Writes the key file (an unwritable file only adds an error-log entry),
// then frees the player menu. Returns 1 when the file was written.
int Keys_Save(void);
