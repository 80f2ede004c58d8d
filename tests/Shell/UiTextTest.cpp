/*
 * Checks the table of interface texts in Spanish and English, slot by slot, and how the language
 * setting selects it. Language and texts are globals: a test changes ShellVars.InterfaceLanguage
 * and calls UiText_SetLanguage, or lets Config_ReadGameSettings do the work from a settings file,
 * then reads UiTexts and UiFileSuffix.
 */
#include <gtest/gtest.h>

#include <string>

#include "Shell/Config.h"
#include "Shell/Shell.h"
#include "Shell/ShellTestUtil.h"
#include "Shell/UiText.h"

namespace {
class UiTextTest : public ::testing::Test {
protected:
    // Language 1 is put back after each test, since the globals outlive the fixture.
    void TearDown() override
    {
        ShellVars.InterfaceLanguage = 1;
        UiText_SetLanguage();
    }
};
} // namespace

TEST_F(UiTextTest, EachLanguageFillsItsColumnAndTheUnusedSlotsStayEmpty)
{
    struct Case {
        int slot;
        const char* spanish;
        const char* english;
    };
    // The samples include slots with format marks and leading control bytes, which must come
    // through unchanged in both languages.
    const Case cases[] = {
        {0, "Nueva partida", "New game"},
        {3, "Salir", "Quit"},
        {4, "Comenzar", "Start"},
        {12, "Si", "Yes"},
        {13, "Boton Izqui. Raton", "Left Mouse Button"},
        {57, "*** Felicidades. El equipo %s es el ganador", "*** Congratulations. The team %s is the winner"},
        {60, "\x02%c %s ha muerto", "\x02%c %s has died"},
        {84, "[SRV] Error 'Cliente' %d no activo\n", "[SRV] Error 'Client' %d not active\n"},
        {85, "[SRV] Error 'Cliente' %d no activo\n", "[SRV] Error 'Client' %d not active\n"},
        {107, ">>> Comando no reconocido <<<\n", ">>> Command is not recognized <<<\n"},
        {120, "\x04" "Cargando nivel, esperar ...", "\x04" "Loading level, wait ..."},
        {125, "Nadie ha ganado, han muerto todos los jugadores.", "No one is the winner, all players have died."},
    };
    const int empty[] = {19, 70, 75, 79, 116, 119};
    // English is filled over Spanish in the same process, so a slot left over from the first pass
    // would show up in the second.
    for (int language : {1, 2}) {
        ShellVars.InterfaceLanguage = static_cast<uint8_t>(language);
        UiText_SetLanguage();
        for (const Case& c : cases)
            EXPECT_STREQ(UiTexts[c.slot], language == 1 ? c.spanish : c.english) << "slot " << c.slot;
        for (int slot : empty)
            EXPECT_STREQ(UiTexts[slot], "") << "slot " << slot;
        EXPECT_STREQ(UiFileSuffix, language == 1 ? "" : "_eng");
    }
    // Slot 125 is the last one sampled above; 126 and -1 must give an empty string, not a read
    // outside the table.
    EXPECT_STREQ(UiText_Get(126), "");
    EXPECT_STREQ(UiText_Get(-1), "");
}

TEST_F(UiTextTest, TheSettingChoosesTheLanguageAndAnUnknownOneChangesNothing)
{
    shelltest::ScratchDir dir;
    struct Case {
        const char* setting;
        const char* slot4;
        const char* suffix;
    };
    // Each pass reads the setting again; "fr" keeps what the pass before set.
    const Case cases[] = {{"en", "Start", "_eng"}, {"fr", "Start", "_eng"}, {"es", "Comenzar", ""}};
    for (const Case& c : cases) {
        shelltest::WriteFile(dir.file("zorvane3d.ini"), std::string("[zorvane3d]\nidioma_interfaz=") + c.setting + "\n");
        Config_ReadGameSettings();
        // Texts and file suffix are checked together, because a change of language must move both.
        EXPECT_STREQ(UiTexts[4], c.slot4) << c.setting;
        EXPECT_STREQ(UiFileSuffix, c.suffix) << c.setting;
    }
}
