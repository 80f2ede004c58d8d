// The links of the shell's interface modules: the program fills every
// section so that its module's setter takes it, and each setter refuses a
// table without a required entry, naming the entry, and keeps the links it
// had; an optional entry may be left out.
#include "Base/ErrorTrailSupport.h"
#include "Shell/ShellUi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The shell's interface links back to their state at start.
void ResetLinks()
{
    Console_SetTestLinks(nullptr);
    UiGame_SetTestLinks(nullptr);
    WndProc_SetTestLinks(nullptr);
    const UiSoundLinks library = UiSound_LibraryLinks();
    UiSound_SetLinks(&library);
}

int SetAll(const ShellUiLinks& l)
{
    return Console_SetLinks(&l.console) && UiGame_SetLinks(&l.game) && UiSound_SetLinks(&l.sound) &&
           WndProc_SetLinks(&l.window);
}

struct EntryCase {
    // The entry as the error names it.
    const char* entry;
    bool required;
    void (*drop)(ShellUiLinks& links);
    // Hands its module the section of links.
    int (*set)(const ShellUiLinks& links);
    // Whether the module's links in use hold the entry.
    bool (*held)();
};

#define ENTRY_CASE(required, section, Module, entry)                                 \
    EntryCase                                                                        \
    {                                                                                \
        #entry, required, [](ShellUiLinks& l) { l.section.entry = nullptr; },        \
            [](const ShellUiLinks& l) { return Module##_SetLinks(&l.section); },     \
            [] { return Module##_GetLinks().entry != nullptr; }                      \
    }

const EntryCase kEntryCases[] = {
    ENTRY_CASE(true, console, Console, ParseSystemLine),
    ENTRY_CASE(true, console, Console, MessageArea),
    ENTRY_CASE(true, game, UiGame, MenuReady),
    ENTRY_CASE(true, game, UiGame, MenuBlocked),
    ENTRY_CASE(false, game, UiGame, CreditsLeft),
    ENTRY_CASE(true, game, UiGame, LocalActorNumber),
    ENTRY_CASE(true, game, UiGame, GamepadActive),
    ENTRY_CASE(true, game, UiGame, SendTextToAllClients),
    ENTRY_CASE(true, game, UiGame, ServerLevelName),
    ENTRY_CASE(true, game, UiGame, ServerElementCount),
    ENTRY_CASE(true, game, UiGame, ScriptVariableCount),
    ENTRY_CASE(true, game, UiGame, SetPlayerFlying),
    ENTRY_CASE(true, sound, UiSound, Load),
    ENTRY_CASE(true, sound, UiSound, Play),
    ENTRY_CASE(false, sound, UiSound, SetVolume),
    ENTRY_CASE(false, sound, UiSound, Free),
    ENTRY_CASE(true, window, WndProc, MenuHandleKey),
    ENTRY_CASE(false, window, WndProc, MenuPlayerName),
    ENTRY_CASE(false, window, WndProc, RemapKey),
    ENTRY_CASE(true, window, WndProc, ConsoleIsOpen),
    ENTRY_CASE(true, window, WndProc, ConsoleSetOpen),
    ENTRY_CASE(true, window, WndProc, ConsoleClear),
    ENTRY_CASE(true, window, WndProc, ConsoleKeyInput),
    ENTRY_CASE(true, window, WndProc, ConsolePrint),
    ENTRY_CASE(false, window, WndProc, HudToggleCrosshair),
};

} // namespace

TEST(ShellUiLinks, EachSetterRefusesATableWithoutARequiredEntryAndKeepsItsLinks)
{
    ShellUiLinks program;
    ShellUi_FillLinks(&program);
    for (const EntryCase& c : kEntryCases) {
        SCOPED_TRACE(c.entry);
        ASSERT_EQ(SetAll(program), 1);
        ShellUiLinks links = program;
        c.drop(links);
        zvtest::ErrorTrail trail;
        if (c.required) {
            EXPECT_EQ(c.set(links), 0);
            EXPECT_TRUE(trail.Has(std::string("falta la entrada ") + c.entry)) << trail.Newest();
            EXPECT_TRUE(c.held()) << "the links in use stay";
        } else {
            EXPECT_EQ(c.set(links), 1);
            EXPECT_FALSE(trail.Added()) << trail.Newest();
            EXPECT_FALSE(c.held());
        }
    }
    ResetLinks();
}

// The screenshot sound comes as a pair, and no module takes a null table.
TEST(ShellUiLinks, AHalfSoundPairAndANullTableAreRefused)
{
    ShellUiLinks links;
    ShellUi_FillLinks(&links);
    links.window.SoundPlay = nullptr;
    zvtest::ErrorTrail trail;
    EXPECT_EQ(WndProc_SetLinks(&links.window), 0);
    EXPECT_TRUE(trail.Has("SoundLoad / SoundPlay")) << trail.Newest();
    links.window.SoundLoad = nullptr;
    EXPECT_EQ(WndProc_SetLinks(&links.window), 1) << "without both, screenshots are silent";

    for (int refused : {Console_SetLinks(nullptr), UiGame_SetLinks(nullptr), UiSound_SetLinks(nullptr),
                        WndProc_SetLinks(nullptr)})
        EXPECT_EQ(refused, 0);
    ResetLinks();
}
