/*
 * Ties sets of gamepad buttons to key codes in one table and turns the buttons held on the first
 * joystick into key presses and releases. Loading clears the table, takes the saved menu rows from
 * the file and then puts configuration rows into the rows still free, so saved rows win when space
 * is short. Capturing a button set changes one row and writes the table back at once. Sending
 * compares the held buttons with a pressed flag kept per row, so a key event goes out only when a
 * row changes state.
 */
#include "Shell/Gamepad.h"

#include <cstring>
#include <vector>

#include "Base/Error.h"
#include "Base/Reader.h"
#include "Base/Text.h"
#include "Platform/Files.h"
#include "Platform/Ini.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/KeyBindings.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Vfs/Vfs.h"

GamepadMap GamepadMaps[kGamepadRows + 1];

namespace {
constexpr const char* kSource = "Shell\\Gamepad";
constexpr int kVkCapital = 0x14;
// Also the index mask in KeyOfRow, so it has to stay one less than a power of two.
constexpr int kMaxKeyCode = 255;
constexpr const char* kNewButtonSound = "nuevo_boton_gamepad.wav";
constexpr const char* kClearButtonSound = "borrar_boton_gamepad.wav";

// Rows whose key the last Gamepad_SendKeys pressed.
bool gPressed[kGamepadRows + 1];

// An unused row passes whatever its other fields hold; a used one must have the flag at exactly 1.
bool RowIsSound(const GamepadMap& row)
{
    if (row.used == 0)
        return true;
    const bool bindingOk = row.binding == 0 || (row.binding >= kFirstBindingId && row.binding <= kLastBindingId);
    const bool keysOk = row.bindingKey >= 0 && row.bindingKey <= kMaxKeyCode && row.configuredKey >= 0 &&
                        row.configuredKey <= kMaxKeyCode;
    return row.used == 1 && bindingOk && keysOk;
}

// The search starts at 1: row 0 holds the count and its used flag stays 0, so it would look free.
GamepadMap* FirstFreeRow()
{
    for (int i = 1; i <= kGamepadRows; ++i)
        if (!GamepadMaps[i].used)
            return &GamepadMaps[i];
    return nullptr;
}

bool IsSeparator(char c)
{
    return c == ' ' || c == ',' || c == '\t';
}

// A button number: decimal digits only, 1-32.
int ButtonOf(const char* token, size_t length)
{
    if (length == 0 || length > 2)
        return 0;
    int value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (token[i] < '0' || token[i] > '9')
            return 0;
        value = value * 10 + (token[i] - '0');
    }
    // "32" runs 3, then 3 * 10 + 2 = 32 and is kept; "33" becomes 0, which the caller takes as no
    // button.
    return value >= 1 && value <= kGamepadButtons ? value : 0;
}

// A name that Keys_CodeFromName knows wins; otherwise the first character decides, so an unknown
// "foo" gives 70, the code of F. The token must not be empty.
int KeyOfToken(const char* token, size_t length)
{
    if (length < kGamepadKeyTokenSize) {
        char name[kGamepadKeyTokenSize];
        std::memcpy(name, token, length);
        name[length] = '\0';
        if (const int code = Keys_CodeFromName(name))
            return code;
    }
    return static_cast<unsigned char>(veStr_ToUpper(token[0]));
}

void ConfigFileName(char* out, size_t size)
{
    char name[kPlatMaxPath];
    Keys_GameFileName("zorvane3d.ini", name, sizeof name);
    veStr_Format(out, size, ".\\%s", name);
}

// Menu rows pass through KeyRemap at each send, so a later remap takes effect without touching the
// row; configured keys are sent as they stand.
int KeyOfRow(const GamepadMap& row)
{
    if (row.configuredKey)
        return row.configuredKey;
    return KeyRemap[row.bindingKey & kMaxKeyCode];
}
} // namespace

void Gamepad_CountRows(void)
{
    int used = 0;
    for (int i = 1; i <= kGamepadRows; ++i)
        if (GamepadMaps[i].used)
            ++used;
    GamepadMaps[0] = GamepadMap {};
    GamepadMaps[0].binding = used;
}

void Gamepad_FileName(char* out, size_t size)
{
    Keys_GameFileName("Gamepad.dat", out, size);
}

int Gamepad_ApplyFileImage(const void* data, size_t size)
{
    std::memset(GamepadMaps, 0, sizeof GamepadMaps);
    // The table is already empty here, so a refused image leaves no rows.
    if (!data || size != kGamepadFileSize)
        return 0;
    veReader reader(data, size);
    reader.i32();
    int taken = 0;
    for (GamepadMap& row : GamepadMaps) {
        GamepadMap read {};
        read.binding = reader.i32();
        read.buttons = reader.u32();
        read.used = reader.i32();
        read.bindingKey = reader.i32();
        read.configuredKey = reader.i32();
        read.reserved = reader.i32();
        // Row 0 is read only to keep the reader in step; its count is made anew below. Rows with a
        // configured key are dropped because Gamepad_ReadConfigRows would add them a second time.
        if (&row == &GamepadMaps[0] || !read.used || !RowIsSound(read) || read.configuredKey != 0)
            continue;
        read.reserved = 0;
        row = read;
        ++taken;
    }
    Gamepad_CountRows();
    return taken;
}

// Writes the fields in the order Gamepad_ApplyFileImage reads them: 4 + 101 * 24 = 2428 bytes.
void Gamepad_MakeFileImage(uint8_t out[kGamepadFileSize])
{
    std::vector<uint8_t> bytes;
    veWriter<std::vector<uint8_t>> writer(bytes);
    writer.i32(kGamepadFileVersion);
    for (const GamepadMap& row : GamepadMaps) {
        writer.i32(row.binding);
        writer.u32(row.buttons);
        writer.i32(row.used);
        writer.i32(row.bindingKey);
        writer.i32(row.configuredKey);
        writer.i32(row.reserved);
    }
    std::memcpy(out, bytes.data(), kGamepadFileSize);
}

int Gamepad_AddConfigValue(const char* value)
{
    if (!value)
        return 0;
    int key = 0;
    uint32_t mask = 0;
    bool first = true;
    for (const char* p = value; *p;) {
        while (*p && IsSeparator(*p))
            ++p;
        const char* token = p;
        while (*p && !IsSeparator(*p))
            ++p;
        const size_t length = static_cast<size_t>(p - token);
        if (length == 0)
            break;
        if (first) {
            key = KeyOfToken(token, length);
            first = false;
        } else if (const int button = ButtonOf(token, length)) {
            // Button n sets bit n - 1: buttons 1 and 3 give 1 | 4 = 5.
            mask |= 1u << (button - 1);
        }
    }
    GamepadMap* row = FirstFreeRow();
    if (!mask || !key || !row)
        return 0;
    *row = GamepadMap {0, mask, 1, 0, key, 0};
    return 1;
}

int Gamepad_ReadConfigFrom(GamepadConfigGetFn get, void* context)
{
    int added = 0;
    for (int n = 1; n <= kGamepadRows && FirstFreeRow(); ++n) {
        char key[32];
        veStr_Format(key, sizeof key, "gamepad_a_tecla_%d", n);
        char value[kGamepadIniValueSize];
        // Keys numbered 1, 2 and 4 yield only the first two, as the gap ends the walk; a value
        // that maps nothing adds 0 and the walk goes on.
        if (get(key, value, sizeof value, context) <= 0)
            break;
        added += Gamepad_AddConfigValue(value);
    }
    return added;
}

int Gamepad_ReadConfigRows(void)
{
    char file[kPlatMaxPath];
    ConfigFileName(file, sizeof file);
    return Gamepad_ReadConfigFrom(
        [](const char* key, char* out, size_t size, void* context) {
            return Plat_IniGetString(kSettingsSection, key, "", out, size, static_cast<const char*>(context));
        },
        file);
}

void Gamepad_Load(void)
{
    std::memset(GamepadMaps, 0, sizeof GamepadMaps);
    char name[kPlatMaxPath];
    Gamepad_FileName(name, sizeof name);
    if (PlatFile file = Plat_FileOpen(name, PLAT_FILE_READ)) {
        uint8_t image[kGamepadFileSize];
        const int64_t size = Plat_FileSize(file);
        // A short read counts as invalid too, so a half-filled image is not applied.
        const bool read = size == static_cast<int64_t>(kGamepadFileSize) && Plat_FileRead(file, image, sizeof image) == size;
        Plat_FileClose(file);
        if (!read) {
            char text[kPlatMaxPath + 64];
            veStr_Format(text, sizeof text, " [ERROR_SEC] Fichero del Gamepad no v\xE1lido: %s\n", name);
            veError_Add(kSource, __LINE__, text);
        } else {
            Gamepad_ApplyFileImage(image, sizeof image);
        }
    }
    // Has to follow the file step, which clears the table.
    Gamepad_ReadConfigRows();
    Gamepad_CountRows();
    Gamepad_ResetKeyState();
}

int Gamepad_Save(void)
{
    // Counted first because row 0 goes into the image.
    Gamepad_CountRows();
    char name[kPlatMaxPath];
    Gamepad_FileName(name, sizeof name);
    uint8_t image[kGamepadFileSize];
    Gamepad_MakeFileImage(image);
    if (Plat_FileWriteReplace(name, image, sizeof image))
        return 1;
    char text[kPlatMaxPath + 96];
    veStr_Format(text, sizeof text,
                 "[ERROR] Salvando datos del Gamepad. No se ha podido crear el fichero: %s \n", name);
    veError_Add(kSource, __LINE__, text);
    return 0;
}

const GamepadMap* Gamepad_FindBinding(int binding)
{
    for (int i = 1; i <= kGamepadRows; ++i)
        if (GamepadMaps[i].used && GamepadMaps[i].binding == binding)
            return &GamepadMaps[i];
    return nullptr;
}

const char* Gamepad_AssignCaptured(void)
{
    PlatJoyInfo info {};
    if (!Plat_JoystickRead(0, &info) || info.buttons == 0)
        return nullptr;
    const int binding = MenuCaptureId;
    GamepadMap* firstFree = nullptr;
    GamepadMap* found = nullptr;
    // Looks for the binding's own row and notes the first free one on the way, so a binding
    // already mapped is overwritten, not doubled.
    for (int i = 1; i <= kGamepadRows && !found; ++i) {
        GamepadMap& row = GamepadMaps[i];
        if (!row.used && !firstFree)
            firstFree = &row;
        else if (row.used && row.binding == binding)
            found = &row;
    }
    const char* sound = nullptr;
    // Caps Lock held or switched on: the binding's buttons are taken away.
    if (found && (Plat_IsKeyDown(kVkCapital) || Plat_IsKeyToggled(kVkCapital))) {
        *found = GamepadMap {};
        sound = kClearButtonSound;
    } else if (GamepadMap* row = found ? found : firstFree) {
        *row = GamepadMap {binding, info.buttons, 1, Keys_DefaultOfCaptured(), 0, 0};
        sound = kNewButtonSound;
    }
    Gamepad_Save();
    return sound;
}

void Gamepad_ResetKeyState(void)
{
    std::memset(gPressed, 0, sizeof gPressed);
}

int Gamepad_SendKeys(void)
{
    PlatJoyInfo info {};
    // A failed read counts as no buttons held, so losing the gamepad releases the pressed keys.
    const uint32_t held = Plat_JoystickRead(0, &info) ? info.buttons : 0;
    int sent = 0;
    for (int i = 1; i <= kGamepadRows; ++i) {
        const GamepadMap& row = GamepadMaps[i];
        // Extra buttons do not matter: a mask of 5 is met by held 7 (7 & 5 = 5) but not by held 4.
        const bool down = row.used && row.buttons != 0 && (held & row.buttons) == row.buttons;
        if (down == gPressed[i])
            continue;
        gPressed[i] = down;
        Plat_SendKey(KeyOfRow(row), down ? 1 : 0);
        ++sent;
    }
    return sent;
}
