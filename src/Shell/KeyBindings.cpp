/*
 * Keeps the player's key choices in global tables, loads and saves them as one fixed-size image,
 * and turns stored key words into text for display. Each binding row joins an id to a virtual-key
 * code and a key data word: the word yields the key's name, and it also leads back to the row when
 * the code or the gamepad buttons are needed. Loading resets the tables first and copies file
 * values in only after all checks pass, so a rejected file ends in the defaults. Capturing a key
 * edits the row picked by MenuCaptureId, and saving writes out whatever the tables then hold.
 */
#include "Shell/KeyBindings.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Base/Error.h"
#include "Base/Reader.h"
#include "Base/Text.h"
#include "Platform/Encoding.h"
#include "Platform/Files.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/Gamepad.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Shell/UiText.h"
#include "Vfs/Vfs.h"

namespace {
constexpr const char* kSource = "Shell\\KeyBindings";
constexpr int kLanguageEnglish = 2;
constexpr int kMaxKeyCode = 255;

struct KeyName {
    const char* name;
    int code;
};

// In the order they are compared; the first match wins.
const KeyName kKeyNames[] = {
    {"F12", 123}, {"F11", 122}, {"F10", 121}, {"F9", 120}, {"F8", 119}, {"F7", 118}, {"F6", 117},
    {"F5", 116}, {"F4", 115}, {"F3", 114}, {"F2", 113}, {"F1", 112}, {"F13", 124}, {"F14", 125},
    {"F15", 126}, {"F16", 127}, {"F17", 128}, {"F18", 129}, {"F19", 130}, {"F20", 131}, {"F21", 132},
    {"F22", 133}, {"F23", 134}, {"F24", 135}, {"PAUSE", 19}, {"SCROLL", 145}, {"SNAPSHOT", 44},
    {"INSERT", 45}, {"DELETE", 46}, {"PRIOR", 33}, {"NEXT", 34}, {"END", 35}, {"HOME", 36},
    {"CAPITAL", 20}, {"CONTROL", 17}, {"SHIFT", 16}, {"ALT", 18}, {"TAB", 9}, {"BACK", 8},
    {"MBUTTON", 4}, {"XBUTTON1", 5}, {"XBUTTON2", 6}, {"IZQUIERDA", 37}, {"DERECHA", 39},
    {"ARRIBA", 38}, {"ABAJO", 40}, {"NUMPAD0", 96}, {"NUMPAD1", 97}, {"NUMPAD2", 98}, {"NUMPAD3", 99},
    {"NUMPAD4", 100}, {"NUMPAD5", 101}, {"NUMPAD6", 102}, {"NUMPAD7", 103}, {"NUMPAD8", 104},
    {"NUMPAD9", 105}, {"NUMPAD*", 106}, {"NUMPAD/", 111}, {"NUMPAD+", 107}, {"NUMPAD-", 109},
    {"NUMPAD.", 110}, {"IZQSHIFT", 160}, {"DERSHIFT", 161}, {"IZQCONTROL", 162}, {"DERCONTROL", 163},
    {"RETURN", 13}, {"ESCAPE", 27}, {"ESPACIO", 32},
};

// English names of the keys whose name differs from the Spanish one, by
// scan code (0xE0xx for the extended keys); every other key is named the
// same in both languages.
struct EnglishKeyName {
    uint32_t scan;
    const char* name;
};
// The extended bit separates keys that share a low byte: 0x45 alone is PAUSE while 0xE045 is NUM
// LOCK, and 0x4B is NUM 4 while 0xE04B is LEFT. Dropping the prefix would give the wrong name.
const EnglishKeyName kEnglishKeyNames[] = {
    {0x0E, "BACKSPACE"}, {0x1C, "ENTER"}, {0x2A, "SHIFT"}, {0x36, "RIGHT SHIFT"},
    {0x39, "SPACE"}, {0x3A, "CAPS LOCK"}, {0x45, "PAUSE"}, {0x46, "SCROLL LOCK"},
    {0x1A, "GRAVE ACCENT"}, {0x28, "ACUTE ACCENT"}, {0x37, "NUM *"}, {0x47, "NUM 7"}, {0x48, "NUM 8"},
    {0x49, "NUM 9"}, {0x4A, "NUM -"}, {0x4B, "NUM 4"}, {0x4C, "NUM 5"}, {0x4D, "NUM 6"},
    {0x4E, "NUM +"}, {0x4F, "NUM 1"}, {0x50, "NUM 2"}, {0x51, "NUM 3"}, {0x52, "NUM 0"},
    {0x53, "NUM DEL"}, {0xE01C, "NUM ENTER"}, {0xE01D, "RIGHT CTRL"}, {0xE035, "NUM /"},
    {0xE037, "PRNT SCRN"}, {0xE038, "RIGHT ALT"}, {0xE045, "NUM LOCK"}, {0xE047, "HOME"},
    {0xE048, "UP"}, {0xE049, "PAGE UP"}, {0xE04B, "LEFT"}, {0xE04D, "RIGHT"}, {0xE04F, "END"},
    {0xE050, "DOWN"}, {0xE051, "PAGE DOWN"}, {0xE052, "INSERT"}, {0xE053, "DELETE"},
    {0xE05B, "LEFT WINDOWS"}, {0xE05C, "RIGHT WINDOWS"}, {0xE05D, "APPLICATION"},
};

// Mouse buttons: key data word and interface text slot.
struct ButtonText {
    int32_t keyData;
    int slot;
};
// These small words cannot clash with a real key message, whose scan code sits in bits 16 to 23
// and makes the word far larger than 6.
constexpr ButtonText kButtonTexts[] = {{1, 13}, {2, 14}, {4, 15}, {5, 16}, {6, 17}};

// Searches by id instead of computing id - 31, because a loaded key file may hold its rows in any
// order.
int RowOf(int id)
{
    for (int i = 0; i < kKeyBindingCount; ++i)
        if (KeyBindings[i].id == id)
            return i;
    return -1;
}

// When two rows hold the same word, the first one in table order is returned.
int RowOfKeyData(int32_t keyData)
{
    for (int i = 0; i < kKeyBindingCount; ++i)
        if (KeyBindings[i].keyData == keyData)
            return i;
    return -1;
}

int DefaultRowOf(int id)
{
    for (int i = 0; i < kKeyBindingCount; ++i)
        if (KeyBindingDefaults[i].id == id)
            return i;
    return -1;
}

// Rebuilds the scan code from bits 16 to 23 and the extended flag in bit 24. For example
// 0x014B0001 gives 0x4B with the flag set, so 0xE04B, which the English table names LEFT.
uint32_t ScanOfKeyData(int32_t keyData)
{
    const uint32_t data = static_cast<uint32_t>(keyData);
    const uint32_t scan = (data >> 16) & 0xFFu;
    return ((data >> 24) & 1u) ? (0xE000u | scan) : scan;
}

// The key data word a key message of this code carries.
int32_t KeyDataOfCode(int code)
{
    // The reverse of ScanOfKeyData, with a repeat count of 1 in the low bits: scan code 0xE04B
    // becomes 0x014B0001, the same word the default row 33 holds. A code without a scan code gives
    // 0.
    const uint32_t scan = Plat_VirtualKeyToScanCode(code);
    uint32_t data = 1u | ((scan & 0xFFu) << 16);
    if ((scan & 0xFF00u) == 0xE000u)
        data |= 1u << 24;
    return scan ? static_cast<int32_t>(data) : 0;
}

// The English table is tried first and only for that language; a key absent from it falls through
// to the platform's name. A result of 0 or less tells Keys_KeyText that no name was found.
int KeyNameOf(int32_t keyData, char* out, size_t size)
{
    if (ShellVars.InterfaceLanguage == kLanguageEnglish) {
        const uint32_t scan = ScanOfKeyData(keyData);
        for (const EnglishKeyName& row : kEnglishKeyNames)
            if (row.scan == scan) {
                veStr_Copy(out, size, row.name);
                return static_cast<int>(std::strlen(out));
            }
    }
    return Plat_GetKeyNameText(keyData, out, static_cast<int>(size));
}

// Finds the binding row by its key data word, then the gamepad map by that row's id. The buffer
// stays as it was when either is missing or no button is set.
void AppendGamepadButtons(int32_t keyData, char* buffer, size_t size)
{
    const int row = RowOfKeyData(keyData);
    const GamepadMap* map = row < 0 ? nullptr : Gamepad_FindBinding(KeyBindings[row].id);
    if (!map)
        return;
    char buttons[kKeyTextSize] = "(";
    for (int n = 1; n <= kGamepadButtons; ++n) {
        // Button n is bit n - 1 of the mask, so buttons 2 and 10 are bits 1 and 9.
        if (!(map->buttons & (1u << (n - 1))))
            continue;
        char number[8];
        veStr_Format(number, sizeof number, "%d ", n);
        veStr_Append(buttons, sizeof buttons, number);
    }
    const size_t length = std::strlen(buttons);
    if (length < 2)
        return;
    // Each number was added with a trailing blank, so "(2 10 " becomes "(2 10)" by overwriting the
    // last one. The length test above keeps a lone "(" from being turned into ")".
    buttons[length - 1] = ')';
    // The joined text is built apart because buffer is also one of its inputs; formatting straight
    // into buffer would overwrite what is being read.
    char text[2 * kKeyTextSize];
    veStr_Format(text, sizeof text, "%s %s", buffer, buttons);
    veStr_CopyN(buffer, size, text, kKeyTextSize - 1);
}

bool InRange(int32_t value)
{
    return value >= 0 && value <= kMaxKeyCode;
}
} // namespace

// The controls page and the game rely on the ids and default codes; the key
// data words of the keyboard defaults past the arrows name no real key.
const KeyBinding KeyBindingDefaults[kKeyBindingCount] = {
    {31, 1, 1},
    {32, 2, 2},
    {33, 37, 0x014B0001},
    {34, 39, 0x014D0001},
    {35, 38, 0x01480001},
    {36, 40, 0x01500001},
    {37, 17, 0x011D0001},
    {38, 36, 30000001},
    {39, 35, 30000002},
    {40, 46, 30000003},
    {41, 45, 30000004},
    {42, 81, 30000005},
    {43, 65, 30000006},
    {44, 90, 30000007},
    {45, 88, 30000008},
    {46, 67, 30000009},
    {47, 86, 30000010},
    {48, 87, 30000011},
    {49, 79, 30000012},
    {50, 80, 30000013},
    {51, 77, 30000014},
    {52, 78, 30000015},
    {53, 32, 30000016},
    {54, 70, 30000017},
    {55, 71, 30000018},
    {56, 83, 30000019},
    {57, 73, 30000020},
    {58, 69, 30000021},
    {59, 82, 30000022},
    {60, 72, 30000023},
    {61, 89, 30000024},
    {62, 74, 30000025},
    {63, 75, 30000026},
    {64, 76, 30000027},
    {65, 4, 4},
};

KeyBinding KeyBindings[kKeyBindingCount];
int32_t KeyRemap[kKeyRemapSize];
int32_t KeyMouseInvert;
int32_t KeyBotCount = 1;
int32_t KeyUseGamepad;

namespace {
// The tables hold their defaults before anything runs.
struct DefaultsAtStart {
    // Static storage starts zeroed, which would leave every row with id 0 and every remap entry
    // pointing at key 0. The defaults table is made of constants, so it is already filled when
    // this constructor copies it.
    DefaultsAtStart() { Keys_ResetDefaults(); }
} gDefaultsAtStart;
} // namespace

void Keys_ResetDefaults(void)
{
    std::memcpy(KeyBindings, KeyBindingDefaults, sizeof KeyBindings);
    // Identity mapping: entry 75 holds 75, so each function answers to its default key.
    for (int i = 0; i < kKeyRemapSize; ++i)
        KeyRemap[i] = i;
    KeyMouseInvert = 0;
    KeyBotCount = 1;
    KeyUseGamepad = 0;
}

int Keys_CodeFromName(const char* name)
{
    if (!name)
        return 0;
    for (const KeyName& row : kKeyNames)
        if (std::strcmp(row.name, name) == 0)
            return row.code;
    return 0;
}

// The original keyData is kept throughout, even when the name comes from a word rebuilt from the
// row's code, because only the original matches the row that leads to the gamepad buttons.
int Keys_KeyText(int32_t keyData, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    bool button = false;
    for (const ButtonText& row : kButtonTexts) {
        if (row.keyData == keyData) {
            veStr_Copy(buffer, size, UiText_Get(row.slot));
            button = true;
        }
    }
    // The default words 30000001 to 30000027 all decode to scan code 0xE0C9, which the English
    // table lacks. They differ as whole words, though, so RowOfKeyData can still tell their rows
    // apart.
    if (!button && KeyNameOf(keyData, buffer, size) <= 0) {
        // A default word names no key of its own: the binding's key does.
        const int row = RowOfKeyData(keyData);
        buffer[0] = '\0';
        if (row >= 0)
            KeyNameOf(KeyDataOfCode(KeyBindings[row].code), buffer, size);
    }
    AppendGamepadButtons(keyData, buffer, size);
    return static_cast<int>(std::strlen(buffer));
}

// Changes the one row only: KeyRemap is not updated here, and other rows are not checked for the
// same key.
int Keys_SetCaptured(int code, int32_t keyData)
{
    const int row = RowOf(MenuCaptureId);
    if (row < 0)
        return 0;
    KeyBindings[row].code = code;
    KeyBindings[row].keyData = keyData;
    return 1;
}

namespace {
// There is a single slot, so holding back a second key replaces the first.
int HeldBackKey = 0; // 0: none
} // namespace

void Keys_HoldBackUntilReleased(int code)
{
    // A code outside 1 to 255 clears the slot, since 0 stands for no key.
    HeldBackKey = code > 0 && code < kKeyRemapSize ? code : 0;
}

int Keys_HeldBack(int code)
{
    if (HeldBackKey == 0 || code != HeldBackKey)
        return 0;
    if (Plat_IsKeyDown(code))
        return 1;
    // The release is noticed only when this code is asked about; after that, the next press counts
    // as normal.
    HeldBackKey = 0;
    return 0;
}

int32_t Keys_GetKeyData(int id)
{
    const int row = RowOf(id);
    return row < 0 ? -1 : KeyBindings[row].keyData;
}

int Keys_GetCode(int id)
{
    const int row = RowOf(id);
    return row < 0 ? -1 : KeyBindings[row].code;
}

int Keys_DefaultOfCaptured(void)
{
    const int row = DefaultRowOf(MenuCaptureId);
    return row < 0 ? -1 : KeyBindingDefaults[row].code;
}

// The prefixed name is chosen only if that file already exists. Saving goes through the same
// choice, so it updates a per-game file but does not create one.
void Keys_GameFileName(const char* name, char* out, size_t size)
{
    char prefixed[kPlatMaxPath];
    if (CommandLineVars.GameName[0] != '\0' && veStr_Format(prefixed, sizeof prefixed, "%s_%s", CommandLineVars.GameName, name) && ShellVars.VfsRoot &&
        veVfs_FileExists(ShellVars.VfsRoot, prefixed)) {
        veStr_Copy(out, size, prefixed);
        return;
    }
    veStr_Copy(out, size, name);
}

void Keys_FileName(char* out, size_t size)
{
    Keys_GameFileName("Teclas.dat", out, size);
}

int Keys_ApplyFileImage(const void* data, size_t size)
{
    // Resetting before any check means each early return below leaves a complete set of defaults.
    Keys_ResetDefaults();
    if (!data || size != kKeyFileSize)
        return 0;
    veReader reader(data, size);
    if (reader.i32() != kKeyFileVersion)
        return 0;
    // Rows and remap are gathered in locals and copied at the end, so a bad value late in the
    // image cannot leave the tables half changed.
    KeyBinding rows[kKeyBindingCount];
    uint64_t seen = 0;
    for (KeyBinding& row : rows) {
        row.id = reader.i32();
        row.code = reader.i32();
        row.keyData = reader.i32();
        if (row.id < kFirstBindingId || row.id > kLastBindingId || !InRange(row.code))
            return 0;
        // Id 31 takes bit 0 and id 65 bit 34, hence the 64-bit mask. With 35 rows, ids limited to
        // 35 values and duplicates refused, each id must appear exactly once.
        const uint64_t bit = 1ull << (row.id - kFirstBindingId);
        if (seen & bit)
            return 0;
        seen |= bit;
    }
    int32_t remap[kKeyRemapSize];
    for (int32_t& entry : remap) {
        entry = reader.i32();
        if (!InRange(entry))
            return 0;
    }
    const int32_t invert = reader.i32();
    const int32_t bots = reader.i32();
    const int32_t gamepad = reader.i32();
    if (!reader.ok() || bots < 0)
        return 0;
    std::memcpy(KeyBindings, rows, sizeof KeyBindings);
    std::memcpy(KeyRemap, remap, sizeof KeyRemap);
    KeyMouseInvert = invert != 0 ? 1 : 0;
    // A negative count rejects the image, but one that is too large is only lowered: 7 becomes 4.
    KeyBotCount = bots > kMaxBots ? kMaxBots : bots;
    KeyUseGamepad = gamepad != 0 ? 1 : 0;
    return 1;
}

// The field order must match Keys_ApplyFileImage, and the fields must add up to the copied size: 4
// + 420 + 1024 + 12 = 1460 bytes. A new field needs changes in both functions and in kKeyFileSize.
void Keys_MakeFileImage(uint8_t out[kKeyFileSize])
{
    std::vector<uint8_t> bytes;
    veWriter<std::vector<uint8_t>> writer(bytes);
    writer.i32(kKeyFileVersion);
    for (const KeyBinding& row : KeyBindings) {
        writer.i32(row.id);
        writer.i32(row.code);
        writer.i32(row.keyData);
    }
    for (int32_t entry : KeyRemap)
        writer.i32(entry);
    writer.i32(KeyMouseInvert);
    writer.i32(KeyBotCount);
    writer.i32(KeyUseGamepad);
    std::memcpy(out, bytes.data(), kKeyFileSize);
}

int Keys_Load(void)
{
    char name[kPlatMaxPath];
    Keys_FileName(name, sizeof name);
    PlatFile file = Plat_FileOpen(name, PLAT_FILE_READ);
    // A missing file simply means defaults and adds no error entry, unlike a file that exists but
    // is rejected.
    if (!file) {
        Keys_ResetDefaults();
        return 0;
    }
    // A file of the wrong size is not read at all: it cannot be applied.
    uint8_t image[kKeyFileSize];
    const int64_t size = Plat_FileSize(file);
    const bool read = size == static_cast<int64_t>(kKeyFileSize) && Plat_FileRead(file, image, sizeof image) == size;
    Plat_FileClose(file);
    // Passing null makes the apply step reset the tables and return 0, so an unreadable file takes
    // the same path as an invalid one.
    const int applied = read ? Keys_ApplyFileImage(image, sizeof image) : Keys_ApplyFileImage(nullptr, 0);
    if (!applied) {
        char text[kPlatMaxPath + 64];
        veStr_Format(text, sizeof text, " [ERROR_SEC] Fichero de teclas no v\xE1lido: %s\n", name);
        veError_Add(kSource, __LINE__, text);
    }
    return applied;
}

int Keys_Save(void)
{
    char name[kPlatMaxPath];
    Keys_FileName(name, sizeof name);
    uint8_t image[kKeyFileSize];
    Keys_MakeFileImage(image);
    const int written = Plat_FileWriteReplace(name, image, sizeof image);
    if (!written) {
        char text[kPlatMaxPath + 64];
        veStr_Format(text, sizeof text, " [ERROR_SEC] No se ha podido escribir el fichero de teclas: %s\n", name);
        veError_Add(kSource, __LINE__, text);
        // Written as the menu goes (at a restart or the exit), with no
        // message line left to show it.
        char utf8[sizeof text * 3];
        Plat_Cp1252ToUtf8(text + 1, utf8, sizeof utf8);
        std::fprintf(stderr, "Zorvane 3D: %s", utf8);
        std::fflush(stderr);
    }
    // Runs whether or not the write succeeded, so the menu must not be used after a save.
    Gmenu_Destroy();
    return written;
}
