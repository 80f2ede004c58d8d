/*
 * Checks the keyboard tables of a Spanish layout in both directions: virtual key to scan code,
 * scan code to key name, and scan code back to virtual key. One table drives that round trip; the
 * other tests cover short buffers, key data without a name and the characters that keys give.
 * Names and characters are Windows-1252, so an accented letter is one escaped byte and lengths
 * count bytes.
 */
#include <cstring>

#include "Platform/Window.h"
#include "PlatformTestUtil.h"

using PlatformKeysTest = PlatformTest;

TEST_F(PlatformKeysTest, VirtualKeysScanCodesAndSpanishNames)
{
    struct Case {
        int vk;
        uint32_t scan;
        const char* name;
    };
    const Case cases[] = {
        {0x1B, 0x01, "ESC"},
        {'1', 0x02, "1"},
        {0xDB, 0x0C, "'"},          // right of 0
        {0xDD, 0x0D, "\xA1"},       // right of that: inverted exclamation
        {0x08, 0x0E, "RETROCESO"},
        {0x09, 0x0F, "TAB"},
        {'Q', 0x10, "Q"},
        {0xBA, 0x1A, "ACENTO GRAVE"}, // right of P
        {0xBB, 0x1B, "+"},
        {0x0D, 0x1C, "ENTRAR"},
        {0x11, 0x1D, "CTRL"},
        {0xC0, 0x27, "\xD1"},       // right of L
        {0xDE, 0x28, "ACENTO AGUDO"},
        {0xDC, 0x29, "\xBA"},
        {0x10, 0x2A, "MAY\xDASCULAS"},
        {0xBF, 0x2B, "\xC7"},
        {0xBC, 0x33, ","},
        {0xBD, 0x35, "-"},
        {0x12, 0x38, "ALT"},
        {0x20, 0x39, "ESPACIO"},
        {0x70, 0x3B, "F1"},
        {0x7B, 0x58, "F12"},
        {0xE2, 0x56, "<"},
        {0x68, 0x48, "8 (TECLADO NUM\xC9RICO)"},
        {0x26, 0xE048, "FLECHA ARRIBA"},
        {0x25, 0xE04B, "FLECHA IZQUIERDA"},
        {0x2E, 0xE053, "SUPR"},
        {0x2D, 0xE052, "INSERT"},
        {0x24, 0xE047, "INICIO"},
        {0xA3, 0xE01D, "CTRL DERECHA"},
        {0xA5, 0xE038, "ALT DERECHA"},
        {0x6F, 0xE035, "/ (TECLADO NUM\xC9RICO)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Plat_VirtualKeyToScanCode(c.vk), c.scan) << c.name;
        // Packs the scan code as a key message carries it: repeat count 1, low byte in bits 16-23,
        // bit 24 for the 0xE0 prefix. 0xE048 becomes 0x01480001.
        const uint32_t data = 1u | ((c.scan & 0xFFu) << 16) | (((c.scan >> 8) == 0xE0) ? 1u << 24 : 0u);
        char name[64];
        const int n = Plat_GetKeyNameText(static_cast<intptr_t>(data), name, sizeof name);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.name)));
        // The prefix must count on the way back: 0x48 is the keypad 8 (0x68), while 0xE048 is the
        // up arrow (0x26).
        EXPECT_EQ(Plat_ScanCodeToVirtualKey(c.scan), c.vk) << c.name;
    }
}

TEST_F(PlatformKeysTest, KeyNameEdgeCases)
{
    char name[8];
    // Cut to the buffer and terminated.
    EXPECT_EQ(Plat_GetKeyNameText(0x01480001 | (1 << 24), name, 6), 5);
    // Size 6 holds five characters of FLECHA ARRIBA and the terminator; the result counts only the
    // five.
    EXPECT_STREQ(name, "FLECH");
    // Key data words that name no key give an empty text.
    EXPECT_EQ(Plat_GetKeyNameText(30000001, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    // Bit 25: right shift named as the left one.
    char big[64];
    Plat_GetKeyNameText(0x00360001 | (1 << 25), big, sizeof big);
    EXPECT_STREQ(big, "MAY\xDASCULAS");
    // Scan code 1 does have a name, ESC, but without room for it the length is 0.
    EXPECT_EQ(Plat_GetKeyNameText(0x00010001, name, 0), 0);
}

TEST_F(PlatformKeysTest, CharactersOfKeys)
{
    EXPECT_EQ(Plat_VirtualKeyToChar('A'), static_cast<uint32_t>('A'));
    EXPECT_EQ(Plat_VirtualKeyToChar(0x20), static_cast<uint32_t>(' '));
    EXPECT_EQ(Plat_VirtualKeyToChar(0xC0), 0xD1u);
    EXPECT_EQ(Plat_VirtualKeyToChar(0xDE), 0x800000B4u); // dead acute accent
    // The up arrow gives no character, which reads as 0.
    EXPECT_EQ(Plat_VirtualKeyToChar(0x26), 0u);
}
