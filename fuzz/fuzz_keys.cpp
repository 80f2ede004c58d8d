// The key file, the gamepad file and the gamepad lines of the settings over
// arbitrary bytes. The input is the key file image (its first 1460 bytes),
// then the gamepad file image (2428 bytes), then settings text; shorter
// inputs are also tried whole as either file. Checks that whatever is
// applied stays in range, that an applied key file is written back as it
// was read, and that key texts stay inside their buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Ini.h"
#include "Shell/Config.h"
#include "Shell/Gamepad.h"
#include "Shell/KeyBindings.h"

namespace {
void CheckKeys()
{
    for (const KeyBinding& row : KeyBindings)
        if (row.id < kFirstBindingId || row.id > kLastBindingId || row.code < 0 || row.code > 255)
            std::abort();
    for (int32_t entry : KeyRemap)
        if (entry < 0 || entry > 255)
            std::abort();
    if (KeyBotCount < 0 || KeyBotCount > kMaxBots)
        std::abort();
    for (const KeyBinding& row : KeyBindings) {
        char text[kKeyTextSize + 1];
        text[kKeyTextSize] = '\x55';
        const int n = Keys_KeyText(row.keyData, text, kKeyTextSize);
        if (text[kKeyTextSize] != '\x55' || n < 0 || static_cast<size_t>(n) >= kKeyTextSize || text[n] != '\0')
            std::abort();
    }
}

void CheckGamepad()
{
    int used = 0;
    for (int i = 1; i <= kGamepadRows; ++i) {
        const GamepadMap& row = GamepadMaps[i];
        if (!row.used)
            continue;
        ++used;
        const bool bindingOk = row.binding == 0 || (row.binding >= kFirstBindingId && row.binding <= kLastBindingId);
        if (row.used != 1 || !bindingOk || row.bindingKey < 0 || row.bindingKey > 255 || row.configuredKey < 0 ||
            row.configuredKey > 255)
            std::abort();
    }
    Gamepad_CountRows();
    if (GamepadMaps[0].binding != used)
        std::abort();
}

struct IniText {
    const std::string* text;
};

int GetFromText(const char* key, char* out, size_t size, void* context)
{
    const std::string& text = *static_cast<IniText*>(context)->text;
    return Plat_IniTextGetString(text.data(), text.size(), kSettingsSection, key, "", out, size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t keyPart = size < kKeyFileSize ? size : kKeyFileSize;
    const size_t padPart = size - keyPart < kGamepadFileSize ? size - keyPart : kGamepadFileSize;

    if (Keys_ApplyFileImage(data, keyPart)) {
        uint8_t written[kKeyFileSize];
        Keys_MakeFileImage(written);
        // The switches are kept as 0 or 1 and the bot count cut to 4; the
        // rest comes back byte for byte.
        if (std::memcmp(written, data, kKeyFileSize - 12) != 0)
            std::abort();
    }
    CheckKeys();
    Keys_ApplyFileImage(data, size);
    CheckKeys();

    Gamepad_ApplyFileImage(data + keyPart, padPart);
    CheckGamepad();
    Gamepad_ApplyFileImage(data, size);
    CheckGamepad();

    const std::string text(reinterpret_cast<const char*>(data + keyPart + padPart), size - keyPart - padPart);
    IniText context {&text};
    Gamepad_ReadConfigFrom(GetFromText, &context);
    CheckGamepad();
    const std::string whole(reinterpret_cast<const char*>(data), size);
    Gamepad_AddConfigValue(whole.substr(0, kGamepadIniValueSize - 1).c_str());
    CheckGamepad();
    CheckKeys();
    return 0;
}
