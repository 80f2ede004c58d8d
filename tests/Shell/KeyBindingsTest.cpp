/*
 * Checks how key bindings are captured, saved to a fixed-size file, read back and shown as text.
 * The bindings live in globals, so the fixture resets them before and after a test, and a file
 * image built from those globals serves as a snapshot: equal images mean equal bindings, remap
 * table and switches. The bad-file cases spoil one spot of a good image and expect the load to
 * refuse it and leave the globals as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Base/Reader.h"
#include "Base/Text.h"
#include "Shell/Config.h"
#include "Shell/Gamepad.h"
#include "Shell/KeyBindings.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Shell/UiTestSupport.h"
#include "Shell/UiText.h"

namespace {
constexpr int32_t kKeyDataK = 0x00250001;     // scan 0x25
constexpr int32_t kKeyDataSpace = 0x00390001; // scan 0x39

class KeyBindingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keys_ResetDefaults();
        std::memset(GamepadMaps, 0, sizeof GamepadMaps);
        MenuCaptureId = -1;
    }
    void TearDown() override
    {
        Keys_ResetDefaults();
        std::memset(GamepadMaps, 0, sizeof GamepadMaps);
        MenuCaptureId = -1;
        CommandLineVars.GameName[0] = '\0';
    }
    std::string Image()
    {
        uint8_t image[kKeyFileSize];
        Keys_MakeFileImage(image);
        return std::string(reinterpret_cast<char*>(image), sizeof image);
    }
    // Writes the value low byte first, whatever the byte order of the machine: 300 (0x12C) becomes
    // 2C 01 00 00, and -1 becomes four FF bytes.
    static void Patch(std::string& image, size_t offset, int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            image[offset + i] = static_cast<char>(value >> (8 * i));
    }
    // As a member it is built before SetUp and destroyed after TearDown, so its folder is there
    // for the whole test.
    uitest::UiWorld world;
};

// Offsets into the key file: a 4-byte version, rows of 12 bytes with the id at +0 and the code at
// +4, the remap table of 4-byte entries, then the switches with the bot count at +4. They build on
// each other, so a new row or table size moves everything behind it.
constexpr size_t kRowsAt = 4;
constexpr size_t kRemapAt = kRowsAt + kKeyBindingCount * 12;
constexpr size_t kSwitchesAt = kRemapAt + kKeyRemapSize * 4;
} // namespace

TEST_F(KeyBindingsTest, KeyNamesAreExactAndInTheirOrder)
{
    struct Case {
        const char* name;
        int code;
    };
    // Names match exactly: "f5" fails on its case and "ESPACIOS" on its extra letter. 0 means no
    // such name, which is also the answer for a plain letter such as "K".
    const Case cases[] = {{"F5", 116}, {"f5", 0}, {"F13", 124}, {"ESPACIO", 32}, {"NUMPAD.", 110},
                          {"IZQUIERDA", 37}, {"DERCONTROL", 163}, {"", 0}, {"K", 0}, {"ESPACIOS", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Keys_CodeFromName(c.name), c.code) << c.name;
    EXPECT_EQ(Keys_CodeFromName(nullptr), 0);
}

TEST_F(KeyBindingsTest, ACapturedKeyIsSavedWholeAndReadBack)
{
    // Selects binding 31 for the capture calls that follow. Its default code is 1, which is why
    // KeyRemap[1] must hold 75 ('K') after the load.
    MenuCaptureId = 31;
    KeyRemap[Keys_DefaultOfCaptured()] = 'K';
    ASSERT_EQ(Keys_SetCaptured('K', kKeyDataK), 1);
    KeyBotCount = 3;
    KeyUseGamepad = 1;
    const std::string saved = Image();
    ASSERT_EQ(Keys_Save(), 1);
    EXPECT_EQ(shelltest::ReadFile(world.dir().file("Teclas.dat")), saved);
    EXPECT_EQ(saved.size(), 1460u);

    // Wipes the new values from memory, so what the checks below find can only come from the file.
    Keys_ResetDefaults();
    ASSERT_EQ(Keys_Load(), 1);
    EXPECT_EQ(Keys_GetCode(31), 75);
    EXPECT_EQ(KeyRemap[1], 75);
    EXPECT_EQ(KeyBotCount, 3);
    EXPECT_EQ(KeyUseGamepad, 1);
    EXPECT_EQ(Image(), saved);
    // Nothing is left beside the file.
    int files = 0;
    // Counts by the start of the name, so a temporary such as "Teclas.dat.x" would raise the count
    // to 2.
    for (const auto& entry : std::filesystem::directory_iterator(world.dir().path()))
        files += entry.path().filename().string().rfind("Teclas", 0) == 0;
    EXPECT_EQ(files, 1);
}

TEST_F(KeyBindingsTest, ABadKeyFileLeavesEveryDefault)
{
    MenuCaptureId = 31;
    Keys_SetCaptured('K', kKeyDataK);
    // Differs from the defaults by the captured K, so a load that copied rows before it met the
    // bad value would show in the comparison.
    const std::string good = Image();
    Keys_ResetDefaults();
    const std::string defaults = Image();

    struct Case {
        const char* what;
        size_t offset; // SIZE_MAX: cut the file instead
        int32_t value;
    };
    const Case cases[] = {
        {"version 255", 0, 255},
        {"id 30", kRowsAt, 30},
        {"id given twice", kRowsAt + 12, 31},
        {"code 256", kRowsAt + 4, 256},
        {"remap -1", kRemapAt + 40, -1},
        {"remap 300", kRemapAt, 300},
        {"negative bots", kSwitchesAt + 4, -1},
        {"one byte short", SIZE_MAX, 0},
    };
    for (const Case& c : cases) {
        std::string image = good;
        if (c.offset == SIZE_MAX)
            image.pop_back();
        else
            Patch(image, c.offset, c.value);
        shelltest::WriteFile(world.dir().file("Teclas.dat"), image);
        EXPECT_EQ(Keys_Load(), 0) << c.what;
        EXPECT_EQ(Image(), defaults) << c.what;
    }
    std::string many = good;
    // Too many bots do not spoil the file: 9 is cut to 4, while the -1 above fails the load.
    Patch(many, kSwitchesAt + 4, 9);
    shelltest::WriteFile(world.dir().file("Teclas.dat"), many);
    EXPECT_EQ(Keys_Load(), 1);
    EXPECT_EQ(KeyBotCount, 4);
}

TEST_F(KeyBindingsTest, TheGamesOwnKeyFileIsUsedOnlyWhenItExists)
{
    veStr_Copy(CommandLineVars.GameName, sizeof CommandLineVars.GameName, "orvak");
    char name[64];
    Keys_FileName(name, sizeof name);
    EXPECT_STREQ(name, "Teclas.dat");
    // Zero bytes are enough, because the choice of name depends on the file being there and not on
    // its content.
    shelltest::WriteFile(world.dir().file("orvak_Teclas.dat"), "");
    Keys_FileName(name, sizeof name);
    EXPECT_STREQ(name, "orvak_Teclas.dat");
    ASSERT_EQ(Keys_Save(), 1);
    EXPECT_EQ(shelltest::ReadFile(world.dir().file("orvak_Teclas.dat")).size(), 1460u);
    EXPECT_FALSE(shelltest::FileExists(world.dir().file("Teclas.dat")));
}

TEST_F(KeyBindingsTest, AnUnwritableKeyFileIsSkippedAndTheOldOneKept)
{
    // A directory cannot be replaced by a plain file, so the save fails whatever rights the test
    // runs with.
    std::filesystem::create_directory(world.dir().file("Teclas.dat"));
    EXPECT_EQ(Keys_Save(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(world.dir().file("Teclas.dat")));
}

TEST_F(KeyBindingsTest, KeyTextsNameTheKeyInTheLanguageWithItsGamepadButtons)
{
    struct Case {
        int32_t keyData;
        const char* spanish;
        const char* english;
    };
    const Case cases[] = {
        {1, "Boton Izqui. Raton", "Left Mouse Button"},
        {6, "Boton 2 Raton", "Mouse Button 2"},
        {kKeyDataK, "K", "K"},
        {kKeyDataSpace, "ESPACIO", "SPACE"},
        {0x01480001, "FLECHA ARRIBA", "UP"},
        // A default word names no key: the binding's key (Home) does.
        {30000001, "INICIO", "HOME"},
    };
    for (int language : {1, 2}) {
        ShellVars.InterfaceLanguage = static_cast<uint8_t>(language);
        UiText_SetLanguage();
        for (const Case& c : cases) {
            char text[kKeyTextSize];
            Keys_KeyText(c.keyData, text, sizeof text);
            EXPECT_STREQ(text, language == 1 ? c.spanish : c.english) << c.keyData;
        }
    }
    MenuCaptureId = 31;
    Keys_SetCaptured('K', kKeyDataK);
    // Bit n is shown as button n + 1, so bits 1 and 9 give "2 10".
    GamepadMaps[5] = GamepadMap {31, (1u << 1) | (1u << 9), 1, 1, 0, 0};
    char text[kKeyTextSize];
    Keys_KeyText(kKeyDataK, text, sizeof text);
    EXPECT_STREQ(text, "K (2 10)");
    GamepadMaps[5].buttons = 0xFFFFFFFFu;
    // All 32 buttons would need 90 characters: 55 digits, 31 spaces and 4 for "K (" and ")". The
    // text is cut to 63.
    EXPECT_EQ(Keys_KeyText(kKeyDataK, text, sizeof text), 63);
}
