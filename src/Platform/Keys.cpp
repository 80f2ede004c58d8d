// The one key table of both backends: for every key position its Windows
// virtual-key code on the Spanish layout, its set-1 scan code (0xE0xx for the
// extended keys), the SDL scancode of the same position, the character that
// MapVirtualKey type 2 gives and the name Spanish Windows gives it
// (GetKeyNameText). Texts are Windows-1252.
//
// Keys are mapped by position, not by the host's layout: a Spanish program
// bound to "the key right of L" gets VK_OEM_3 on any physical keyboard.
#include <SDL_scancode.h>

#include <cstring>

#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {
// Dead keys: MapVirtualKey type 2 sets the top bit.
constexpr uint32_t kDead = 0x80000000u;

struct KeyRow {
    uint8_t vk;
    uint16_t scan;
    int sdl;
    uint32_t ch;
    const char* name;
};

// Generic modifier rows come before the left/right rows so that a scan
// code maps back to the generic code, as MapVirtualKey type 1 does.
const KeyRow kKeys[] = {
    {0x10, 0x2A, 0, 0, "MAY\xDASCULAS"},
    {0x11, 0x1D, 0, 0, "CTRL"},
    {0x12, 0x38, 0, 0, "ALT"},
    {0x1B, 0x01, SDL_SCANCODE_ESCAPE, 27, "ESC"},
    {0x31, 0x02, SDL_SCANCODE_1, '1', "1"},
    {0x32, 0x03, SDL_SCANCODE_2, '2', "2"},
    {0x33, 0x04, SDL_SCANCODE_3, '3', "3"},
    {0x34, 0x05, SDL_SCANCODE_4, '4', "4"},
    {0x35, 0x06, SDL_SCANCODE_5, '5', "5"},
    {0x36, 0x07, SDL_SCANCODE_6, '6', "6"},
    {0x37, 0x08, SDL_SCANCODE_7, '7', "7"},
    {0x38, 0x09, SDL_SCANCODE_8, '8', "8"},
    {0x39, 0x0A, SDL_SCANCODE_9, '9', "9"},
    {0x30, 0x0B, SDL_SCANCODE_0, '0', "0"},
    {0xDB, 0x0C, SDL_SCANCODE_MINUS, '\'', "'"},
    {0xDD, 0x0D, SDL_SCANCODE_EQUALS, 0xA1, "\xA1"},
    {0x08, 0x0E, SDL_SCANCODE_BACKSPACE, 8, "RETROCESO"},
    {0x09, 0x0F, SDL_SCANCODE_TAB, 9, "TAB"},
    {0x51, 0x10, SDL_SCANCODE_Q, 'Q', "Q"},
    {0x57, 0x11, SDL_SCANCODE_W, 'W', "W"},
    {0x45, 0x12, SDL_SCANCODE_E, 'E', "E"},
    {0x52, 0x13, SDL_SCANCODE_R, 'R', "R"},
    {0x54, 0x14, SDL_SCANCODE_T, 'T', "T"},
    {0x59, 0x15, SDL_SCANCODE_Y, 'Y', "Y"},
    {0x55, 0x16, SDL_SCANCODE_U, 'U', "U"},
    {0x49, 0x17, SDL_SCANCODE_I, 'I', "I"},
    {0x4F, 0x18, SDL_SCANCODE_O, 'O', "O"},
    {0x50, 0x19, SDL_SCANCODE_P, 'P', "P"},
    {0xBA, 0x1A, SDL_SCANCODE_LEFTBRACKET, kDead | '`', "ACENTO GRAVE"},
    {0xBB, 0x1B, SDL_SCANCODE_RIGHTBRACKET, '+', "+"},
    {0x0D, 0x1C, SDL_SCANCODE_RETURN, 13, "ENTRAR"},
    {0xA2, 0x1D, SDL_SCANCODE_LCTRL, 0, "CTRL"},
    {0x41, 0x1E, SDL_SCANCODE_A, 'A', "A"},
    {0x53, 0x1F, SDL_SCANCODE_S, 'S', "S"},
    {0x44, 0x20, SDL_SCANCODE_D, 'D', "D"},
    {0x46, 0x21, SDL_SCANCODE_F, 'F', "F"},
    {0x47, 0x22, SDL_SCANCODE_G, 'G', "G"},
    {0x48, 0x23, SDL_SCANCODE_H, 'H', "H"},
    {0x4A, 0x24, SDL_SCANCODE_J, 'J', "J"},
    {0x4B, 0x25, SDL_SCANCODE_K, 'K', "K"},
    {0x4C, 0x26, SDL_SCANCODE_L, 'L', "L"},
    {0xC0, 0x27, SDL_SCANCODE_SEMICOLON, 0xD1, "\xD1"},
    {0xDE, 0x28, SDL_SCANCODE_APOSTROPHE, kDead | 0xB4, "ACENTO AGUDO"},
    {0xDC, 0x29, SDL_SCANCODE_GRAVE, 0xBA, "\xBA"},
    {0xA0, 0x2A, SDL_SCANCODE_LSHIFT, 0, "MAY\xDASCULAS"},
    {0xBF, 0x2B, SDL_SCANCODE_BACKSLASH, 0xC7, "\xC7"},
    {0xBF, 0x2B, SDL_SCANCODE_NONUSHASH, 0xC7, "\xC7"},
    {0x5A, 0x2C, SDL_SCANCODE_Z, 'Z', "Z"},
    {0x58, 0x2D, SDL_SCANCODE_X, 'X', "X"},
    {0x43, 0x2E, SDL_SCANCODE_C, 'C', "C"},
    {0x56, 0x2F, SDL_SCANCODE_V, 'V', "V"},
    {0x42, 0x30, SDL_SCANCODE_B, 'B', "B"},
    {0x4E, 0x31, SDL_SCANCODE_N, 'N', "N"},
    {0x4D, 0x32, SDL_SCANCODE_M, 'M', "M"},
    {0xBC, 0x33, SDL_SCANCODE_COMMA, ',', ","},
    {0xBE, 0x34, SDL_SCANCODE_PERIOD, '.', "."},
    {0xBD, 0x35, SDL_SCANCODE_SLASH, '-', "-"},
    {0xA1, 0x36, SDL_SCANCODE_RSHIFT, 0, "MAY\xDASCULAS DERECHA"},
    {0x6A, 0x37, SDL_SCANCODE_KP_MULTIPLY, '*', "* (TECLADO NUM\xC9RICO)"},
    {0xA4, 0x38, SDL_SCANCODE_LALT, 0, "ALT"},
    {0x20, 0x39, SDL_SCANCODE_SPACE, ' ', "ESPACIO"},
    {0x14, 0x3A, SDL_SCANCODE_CAPSLOCK, 0, "BLOQ MAY\xDAS"},
    {0x70, 0x3B, SDL_SCANCODE_F1, 0, "F1"},
    {0x71, 0x3C, SDL_SCANCODE_F2, 0, "F2"},
    {0x72, 0x3D, SDL_SCANCODE_F3, 0, "F3"},
    {0x73, 0x3E, SDL_SCANCODE_F4, 0, "F4"},
    {0x74, 0x3F, SDL_SCANCODE_F5, 0, "F5"},
    {0x75, 0x40, SDL_SCANCODE_F6, 0, "F6"},
    {0x76, 0x41, SDL_SCANCODE_F7, 0, "F7"},
    {0x77, 0x42, SDL_SCANCODE_F8, 0, "F8"},
    {0x78, 0x43, SDL_SCANCODE_F9, 0, "F9"},
    {0x79, 0x44, SDL_SCANCODE_F10, 0, "F10"},
    {0x13, 0x45, SDL_SCANCODE_PAUSE, 0, "PAUSA"},
    {0x91, 0x46, SDL_SCANCODE_SCROLLLOCK, 0, "BLOQ DESPL"},
    {0x67, 0x47, SDL_SCANCODE_KP_7, '7', "7 (TECLADO NUM\xC9RICO)"},
    {0x68, 0x48, SDL_SCANCODE_KP_8, '8', "8 (TECLADO NUM\xC9RICO)"},
    {0x69, 0x49, SDL_SCANCODE_KP_9, '9', "9 (TECLADO NUM\xC9RICO)"},
    {0x6D, 0x4A, SDL_SCANCODE_KP_MINUS, '-', "- (TECLADO NUM\xC9RICO)"},
    {0x64, 0x4B, SDL_SCANCODE_KP_4, '4', "4 (TECLADO NUM\xC9RICO)"},
    {0x65, 0x4C, SDL_SCANCODE_KP_5, '5', "5 (TECLADO NUM\xC9RICO)"},
    {0x66, 0x4D, SDL_SCANCODE_KP_6, '6', "6 (TECLADO NUM\xC9RICO)"},
    {0x6B, 0x4E, SDL_SCANCODE_KP_PLUS, '+', "+ (TECLADO NUM\xC9RICO)"},
    {0x61, 0x4F, SDL_SCANCODE_KP_1, '1', "1 (TECLADO NUM\xC9RICO)"},
    {0x62, 0x50, SDL_SCANCODE_KP_2, '2', "2 (TECLADO NUM\xC9RICO)"},
    {0x63, 0x51, SDL_SCANCODE_KP_3, '3', "3 (TECLADO NUM\xC9RICO)"},
    {0x60, 0x52, SDL_SCANCODE_KP_0, '0', "0 (TECLADO NUM\xC9RICO)"},
    {0x6E, 0x53, SDL_SCANCODE_KP_PERIOD, '.', ". (TECLADO NUM\xC9RICO)"},
    {0xE2, 0x56, SDL_SCANCODE_NONUSBACKSLASH, '<', "<"},
    {0x7A, 0x57, SDL_SCANCODE_F11, 0, "F11"},
    {0x7B, 0x58, SDL_SCANCODE_F12, 0, "F12"},
    {0x7C, 0x64, SDL_SCANCODE_F13, 0, "F13"},
    {0x7D, 0x65, SDL_SCANCODE_F14, 0, "F14"},
    {0x7E, 0x66, SDL_SCANCODE_F15, 0, "F15"},
    {0x7F, 0x67, SDL_SCANCODE_F16, 0, "F16"},
    {0x80, 0x68, SDL_SCANCODE_F17, 0, "F17"},
    {0x81, 0x69, SDL_SCANCODE_F18, 0, "F18"},
    {0x82, 0x6A, SDL_SCANCODE_F19, 0, "F19"},
    {0x83, 0x6B, SDL_SCANCODE_F20, 0, "F20"},
    {0x84, 0x6C, SDL_SCANCODE_F21, 0, "F21"},
    {0x85, 0x6D, SDL_SCANCODE_F22, 0, "F22"},
    {0x86, 0x6E, SDL_SCANCODE_F23, 0, "F23"},
    {0x87, 0x76, SDL_SCANCODE_F24, 0, "F24"},
    {0x0D, 0xE01C, SDL_SCANCODE_KP_ENTER, 13, "ENTRAR (TECLADO NUM\xC9RICO)"},
    {0xA3, 0xE01D, SDL_SCANCODE_RCTRL, 0, "CTRL DERECHA"},
    {0x6F, 0xE035, SDL_SCANCODE_KP_DIVIDE, '/', "/ (TECLADO NUM\xC9RICO)"},
    {0x2C, 0xE037, SDL_SCANCODE_PRINTSCREEN, 0, "IMPR PANT"},
    {0xA5, 0xE038, SDL_SCANCODE_RALT, 0, "ALT DERECHA"},
    {0x90, 0xE045, SDL_SCANCODE_NUMLOCKCLEAR, 0, "BLOQ NUM"},
    {0x24, 0xE047, SDL_SCANCODE_HOME, 0, "INICIO"},
    {0x26, 0xE048, SDL_SCANCODE_UP, 0, "FLECHA ARRIBA"},
    {0x21, 0xE049, SDL_SCANCODE_PAGEUP, 0, "RE P\xC1G"},
    {0x25, 0xE04B, SDL_SCANCODE_LEFT, 0, "FLECHA IZQUIERDA"},
    {0x27, 0xE04D, SDL_SCANCODE_RIGHT, 0, "FLECHA DERECHA"},
    {0x23, 0xE04F, SDL_SCANCODE_END, 0, "FIN"},
    {0x28, 0xE050, SDL_SCANCODE_DOWN, 0, "FLECHA ABAJO"},
    {0x22, 0xE051, SDL_SCANCODE_PAGEDOWN, 0, "AV P\xC1G"},
    {0x2D, 0xE052, SDL_SCANCODE_INSERT, 0, "INSERT"},
    {0x2E, 0xE053, SDL_SCANCODE_DELETE, 0, "SUPR"},
    {0x5B, 0xE05B, SDL_SCANCODE_LGUI, 0, "WINDOWS IZQUIERDA"},
    {0x5C, 0xE05C, SDL_SCANCODE_RGUI, 0, "WINDOWS DERECHA"},
    {0x5D, 0xE05D, SDL_SCANCODE_APPLICATION, 0, "APLICACI\xD3N"},
};

const KeyRow* ByVk(int vk)
{
    for (const KeyRow& row : kKeys)
        if (row.vk == vk)
            return &row;
    return nullptr;
}

const KeyRow* ByScan(uint32_t scan)
{
    for (const KeyRow& row : kKeys)
        if (row.scan == scan)
            return &row;
    return nullptr;
}
} // namespace

uint32_t PlatKeys_ScanOf(int virtualKey)
{
    const KeyRow* row = ByVk(virtualKey);
    return row ? row->scan : 0;
}

int PlatKeys_FromSdlScancode(int scancode)
{
    if (scancode <= 0)
        return 0;
    for (const KeyRow& row : kKeys)
        if (row.sdl == scancode)
            return row.vk;
    return 0;
}

int Plat_GetKeyNameText(intptr_t lParam, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    const uint32_t data = static_cast<uint32_t>(lParam);
    uint32_t scan = (data >> 16) & 0xFFu;
    bool extended = (data >> 24) & 1u;
    // Bit 25: the caller does not tell left from right.
    if ((data >> 25) & 1u) {
        if (scan == 0x36)
            scan = 0x2A;
        if (scan == 0x1D || scan == 0x38)
            extended = false;
    }
    const KeyRow* row = ByScan(extended ? (0xE000u | scan) : scan);
    if (!row || scan == 0)
        return 0;
    const size_t length = std::strlen(row->name);
    const size_t n = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
    std::memcpy(buffer, row->name, n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

uint32_t Plat_VirtualKeyToScanCode(int virtualKey)
{
    return PlatKeys_ScanOf(virtualKey);
}

int Plat_ScanCodeToVirtualKey(uint32_t scanCode)
{
    const KeyRow* row = ByScan(scanCode);
    return row ? row->vk : 0;
}

uint32_t Plat_VirtualKeyToChar(int virtualKey)
{
    const KeyRow* row = ByVk(virtualKey);
    return row ? row->ch : 0;
}
