#pragma once
// The gamepad mapping: each row ties a set of gamepad buttons, all held
// together, to a key. Rows come from the controls page (a button set for a
// key binding) and from the configuration keys "gamepad_a_tecla_%d"
// ("ESPACIO,1,3": buttons 1 and 3 held together are the space bar).
//
// The file ("%s_Gamepad.dat" with GameName when that file exists, else
// "Gamepad.dat") is, little-endian, a version word (256; not checked when
// read) and the whole table, row 0 included: 2428 bytes. A file of another
// size is not used; rows out of range are dropped and the rows counted
// again. It is written through a temporary file and a rename.
#include <cstddef>
#include <cstdint>

struct GamepadMap {
    int32_t binding;       // key binding id 31-65; 0 for a configuration row
    uint32_t buttons;      // button n (1-32) is bit n - 1
    int32_t used;          // 1 for a live row
    int32_t bindingKey;    // the binding's default key code (menu rows)
    int32_t configuredKey; // the key code of a configuration row
    int32_t reserved;      // always 0
};
static_assert(sizeof(GamepadMap) == 24, "gamepad file row");

constexpr int kGamepadRows = 100;          // rows 1-100; row 0's first word counts them
constexpr int kGamepadButtons = 32;
constexpr int kGamepadFileVersion = 256;
constexpr size_t kGamepadFileSize = 4 + (kGamepadRows + 1) * sizeof(GamepadMap);
static_assert(kGamepadFileSize == 2428, "gamepad file size");
constexpr size_t kGamepadIniValueSize = 128;
constexpr size_t kGamepadKeyTokenSize = 16;

extern GamepadMap GamepadMaps[kGamepadRows + 1];

// Clears every row, reads the file, drops its configuration rows (they come
// back from the configuration), adds the configuration rows and counts.
void Gamepad_Load(void);
// Writes the file and counts the rows; 1, or 0 when it cannot be written
// (with an error-log entry; the table stays as it is).
int Gamepad_Save(void);
// Row 0's first word becomes the number of used rows 1-100.
void Gamepad_CountRows(void);
void Gamepad_FileName(char* out, size_t size);

// Checks a file image and takes its sound rows, without the configuration
// rows; a wrong size takes none. Returns the rows taken.
int Gamepad_ApplyFileImage(const void* data, size_t size);
void Gamepad_MakeFileImage(uint8_t out[kGamepadFileSize]);
// One configuration value: adds its row to the first free row; returns 1
// when a row was added, 0 when the value maps nothing or no row is free.
int Gamepad_AddConfigValue(const char* value);
// Reads "gamepad_a_tecla_1" upwards from the configuration file until a key
// is missing or empty or no row is free; returns the rows added.
int Gamepad_ReadConfigRows(void);
// The same over any source of values: get stores the key's value (cut to
// size) and returns its length, 0 when it is missing.
typedef int (*GamepadConfigGetFn)(const char* key, char* out, size_t size, void* context);
int Gamepad_ReadConfigFrom(GamepadConfigGetFn get, void* context);

// The first used row of a key binding, or null.
const GamepadMap* Gamepad_FindBinding(int binding);
// Assigns the buttons held to the binding under capture (Escape on the
// controls page with a gamepad active): Caps Lock held removes the binding's
// row instead. Saves the table and returns the sound to play, or null when
// no gamepad button is held.
const char* Gamepad_AssignCaptured(void);

// What the client's input step does with the rows: a row whose buttons are
// all held presses its key (the configured key, or the binding's key
// through KeyRemap) and releases it when they are let go. Returns the
// number of key events sent.
int Gamepad_SendKeys(void);
void Gamepad_ResetKeyState(void);
