// The one key table of every backend: for every key position its Windows
// virtual-key code on the Spanish layout, its set-1 scan code (0xE0xx for the
// extended keys), the character that MapVirtualKey type 2 gives and the name
// Spanish Windows gives it (GetKeyNameText). Texts are Windows-1252. How a
// backend's own key codes map onto these positions is the backend's
// (KeysSdl.cpp).
//
// Keys are mapped by position, not by the host's layout: a Spanish program
// bound to "the key right of L" gets VK_OEM_3 on any physical keyboard.
#include <cstring>

#include "Platform/PlatformInternal.h"
#include "Platform/Window.h"

namespace {
// Dead keys: MapVirtualKey type 2 sets the top bit.
constexpr uint32_t kDead = 0x80000000u;
// The modifiers' scan codes (the right Ctrl and Alt are these, extended).
constexpr uint32_t kScanLeftShift = 0x2A, kScanRightShift = 0x36, kScanCtrl = 0x1D, kScanAlt = 0x38;

struct KeyRow {
    uint8_t vk;
    uint16_t scan;
    uint32_t ch;
    const char* name;
};

// Generic modifier rows come before the left/right rows so that a scan
// code maps back to the generic code, as MapVirtualKey type 1 does.
const KeyRow kKeys[] = {
    {0x10, 0x2A, 0, "MAY\xDASCULAS"},
    {0x11, 0x1D, 0, "CTRL"},
    {0x12, 0x38, 0, "ALT"},
    {0x1B, 0x01, 27, "ESC"},
    {0x31, 0x02, '1', "1"},
    {0x32, 0x03, '2', "2"},
    {0x33, 0x04, '3', "3"},
    {0x34, 0x05, '4', "4"},
    {0x35, 0x06, '5', "5"},
    {0x36, 0x07, '6', "6"},
    {0x37, 0x08, '7', "7"},
    {0x38, 0x09, '8', "8"},
    {0x39, 0x0A, '9', "9"},
    {0x30, 0x0B, '0', "0"},
    {0xDB, 0x0C, '\'', "'"},
    {0xDD, 0x0D, 0xA1, "\xA1"},
    {0x08, 0x0E, 8, "RETROCESO"},
    {0x09, 0x0F, 9, "TAB"},
    {0x51, 0x10, 'Q', "Q"},
    {0x57, 0x11, 'W', "W"},
    {0x45, 0x12, 'E', "E"},
    {0x52, 0x13, 'R', "R"},
    {0x54, 0x14, 'T', "T"},
    {0x59, 0x15, 'Y', "Y"},
    {0x55, 0x16, 'U', "U"},
    {0x49, 0x17, 'I', "I"},
    {0x4F, 0x18, 'O', "O"},
    {0x50, 0x19, 'P', "P"},
    {0xBA, 0x1A, kDead | '`', "ACENTO GRAVE"},
    {0xBB, 0x1B, '+', "+"},
    {0x0D, 0x1C, 13, "ENTRAR"},
    {0xA2, 0x1D, 0, "CTRL"},
    {0x41, 0x1E, 'A', "A"},
    {0x53, 0x1F, 'S', "S"},
    {0x44, 0x20, 'D', "D"},
    {0x46, 0x21, 'F', "F"},
    {0x47, 0x22, 'G', "G"},
    {0x48, 0x23, 'H', "H"},
    {0x4A, 0x24, 'J', "J"},
    {0x4B, 0x25, 'K', "K"},
    {0x4C, 0x26, 'L', "L"},
    {0xC0, 0x27, 0xD1, "\xD1"},
    {0xDE, 0x28, kDead | 0xB4, "ACENTO AGUDO"},
    {0xDC, 0x29, 0xBA, "\xBA"},
    {0xA0, 0x2A, 0, "MAY\xDASCULAS"},
    {0xBF, 0x2B, 0xC7, "\xC7"},
    {0x5A, 0x2C, 'Z', "Z"},
    {0x58, 0x2D, 'X', "X"},
    {0x43, 0x2E, 'C', "C"},
    {0x56, 0x2F, 'V', "V"},
    {0x42, 0x30, 'B', "B"},
    {0x4E, 0x31, 'N', "N"},
    {0x4D, 0x32, 'M', "M"},
    {0xBC, 0x33, ',', ","},
    {0xBE, 0x34, '.', "."},
    {0xBD, 0x35, '-', "-"},
    {0xA1, 0x36, 0, "MAY\xDASCULAS DERECHA"},
    {0x6A, 0x37, '*', "* (TECLADO NUM\xC9RICO)"},
    {0xA4, 0x38, 0, "ALT"},
    {0x20, 0x39, ' ', "ESPACIO"},
    {0x14, 0x3A, 0, "BLOQ MAY\xDAS"},
    {0x70, 0x3B, 0, "F1"},
    {0x71, 0x3C, 0, "F2"},
    {0x72, 0x3D, 0, "F3"},
    {0x73, 0x3E, 0, "F4"},
    {0x74, 0x3F, 0, "F5"},
    {0x75, 0x40, 0, "F6"},
    {0x76, 0x41, 0, "F7"},
    {0x77, 0x42, 0, "F8"},
    {0x78, 0x43, 0, "F9"},
    {0x79, 0x44, 0, "F10"},
    {0x13, 0x45, 0, "PAUSA"},
    {0x91, 0x46, 0, "BLOQ DESPL"},
    {0x67, 0x47, '7', "7 (TECLADO NUM\xC9RICO)"},
    {0x68, 0x48, '8', "8 (TECLADO NUM\xC9RICO)"},
    {0x69, 0x49, '9', "9 (TECLADO NUM\xC9RICO)"},
    {0x6D, 0x4A, '-', "- (TECLADO NUM\xC9RICO)"},
    {0x64, 0x4B, '4', "4 (TECLADO NUM\xC9RICO)"},
    {0x65, 0x4C, '5', "5 (TECLADO NUM\xC9RICO)"},
    {0x66, 0x4D, '6', "6 (TECLADO NUM\xC9RICO)"},
    {0x6B, 0x4E, '+', "+ (TECLADO NUM\xC9RICO)"},
    {0x61, 0x4F, '1', "1 (TECLADO NUM\xC9RICO)"},
    {0x62, 0x50, '2', "2 (TECLADO NUM\xC9RICO)"},
    {0x63, 0x51, '3', "3 (TECLADO NUM\xC9RICO)"},
    {0x60, 0x52, '0', "0 (TECLADO NUM\xC9RICO)"},
    {0x6E, 0x53, '.', ". (TECLADO NUM\xC9RICO)"},
    {0xE2, 0x56, '<', "<"},
    {0x7A, 0x57, 0, "F11"},
    {0x7B, 0x58, 0, "F12"},
    {0x7C, 0x64, 0, "F13"},
    {0x7D, 0x65, 0, "F14"},
    {0x7E, 0x66, 0, "F15"},
    {0x7F, 0x67, 0, "F16"},
    {0x80, 0x68, 0, "F17"},
    {0x81, 0x69, 0, "F18"},
    {0x82, 0x6A, 0, "F19"},
    {0x83, 0x6B, 0, "F20"},
    {0x84, 0x6C, 0, "F21"},
    {0x85, 0x6D, 0, "F22"},
    {0x86, 0x6E, 0, "F23"},
    {0x87, 0x76, 0, "F24"},
    {0x0D, 0xE01C, 13, "ENTRAR (TECLADO NUM\xC9RICO)"},
    {0xA3, 0xE01D, 0, "CTRL DERECHA"},
    {0x6F, 0xE035, '/', "/ (TECLADO NUM\xC9RICO)"},
    {0x2C, 0xE037, 0, "IMPR PANT"},
    {0xA5, 0xE038, 0, "ALT DERECHA"},
    {0x90, 0xE045, 0, "BLOQ NUM"},
    {0x24, 0xE047, 0, "INICIO"},
    {0x26, 0xE048, 0, "FLECHA ARRIBA"},
    {0x21, 0xE049, 0, "RE P\xC1G"},
    {0x25, 0xE04B, 0, "FLECHA IZQUIERDA"},
    {0x27, 0xE04D, 0, "FLECHA DERECHA"},
    {0x23, 0xE04F, 0, "FIN"},
    {0x28, 0xE050, 0, "FLECHA ABAJO"},
    {0x22, 0xE051, 0, "AV P\xC1G"},
    {0x2D, 0xE052, 0, "INSERT"},
    {0x2E, 0xE053, 0, "SUPR"},
    {0x5B, 0xE05B, 0, "WINDOWS IZQUIERDA"},
    {0x5C, 0xE05C, 0, "WINDOWS DERECHA"},
    {0x5D, 0xE05D, 0, "APLICACI\xD3N"},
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

int Plat_GetKeyNameText(intptr_t lParam, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    const uint32_t data = static_cast<uint32_t>(lParam);
    uint32_t scan = (data >> PLAT_KEYDATA_SCAN_SHIFT) & PLAT_KEYDATA_SCAN_MASK;
    bool extended = (data & PLAT_KEYDATA_EXTENDED) != 0;
    // The caller does not tell left from right: the right Shift, Ctrl and
    // Alt are named as the left ones.
    if (data & PLAT_KEYDATA_ANY_SIDE) {
        if (scan == kScanRightShift)
            scan = kScanLeftShift;
        if (scan == kScanCtrl || scan == kScanAlt)
            extended = false;
    }
    const KeyRow* row = ByScan(extended ? (kPlatScanExtended | scan) : scan);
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
