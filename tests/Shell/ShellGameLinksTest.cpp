// What the shell hands the game side for a level load.
#include <gtest/gtest.h>

#include "Commands/CmdVars.h"
#include "Shell/Shell.h"
#include "Shell/ShellGameLinks.h"

namespace {

// Runs the defaults once per language, 1 for Spanish and 2 for English, sampling names 1, 3 and 8.
// The second pass also shows that a call replaces names already set.
TEST(ShellGameLinks, TheTeamsAreNamedInTheInterfaceLanguage)
{
    const uint8_t language = InterfaceLanguage;
    struct Case {
        uint8_t language;
        const char* first;
        const char* third;
        const char* last;
    } cases[] = {{1, "Rojo", "Azul claro", "Negro"}, {2, "Red", "Light blue", "Black"}};
    for (const Case& c : cases) {
        InterfaceLanguage = c.language;
        Shell_SetTeamNameDefaults();
        EXPECT_STREQ(CmdVars.teamNames[1], c.first);
        EXPECT_STREQ(CmdVars.teamNames[3], c.third);
        EXPECT_STREQ(CmdVars.teamNames[8], c.last);
    }
    // Both globals outlive this test, so the language goes back and the names are blanked.
    InterfaceLanguage = language;
    for (auto& name : CmdVars.teamNames)
        name[0] = '\0';
}

} // namespace
