/*
 * Checks how SoundChannel_FindFile turns a bare sound name into a path under wav, looking in the
 * main file system, which is opened here over a scratch folder. The caller's buffer is both input
 * and output: it comes back holding the path, or empty when the search fails.
 */
#include "Commands/SoundChannel.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/Platform.h"
#include "Shell/ShellTestUtil.h"
#include "Vfs/Vfs.h"

TEST(SoundChannel, FindsTheBareNameThenTheExtensionsInOrder)
{
    Plat_SetBackend(PlatBackend_Headless);
    Plat_Init();
    shelltest::ScratchDir dir;
    shelltest::WriteFile(dir.file("wav/tema.ogg"), "x");
    shelltest::WriteFile(dir.file("wav/tema.wav"), "x");
    shelltest::WriteFile(dir.file("wav/solo"), "x");
    veVFile* root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
    ASSERT_NE(root, nullptr);
    veVfs_SetMainSystem(root);

    struct Case {
        const char* name;
        int found;
        const char* result;
    };
    const Case cases[] = {
        {"tema", 1, "wav\\tema.wav"},
        {"solo", 1, "wav\\solo"},
        {"falta", 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", c.name);
        EXPECT_EQ(SoundChannel_FindFile(buffer, sizeof buffer), c.found) << c.name;
        EXPECT_STREQ(buffer, c.result);
    }
    // A path that does not fit the caller's buffer is not handed back cut.
    char small[8] = "tema";
    // The name itself fits, but the result wav\tema.wav needs 12 characters and a terminator, 13
    // bytes against 8.
    EXPECT_EQ(SoundChannel_FindFile(small, sizeof small), 0);
    EXPECT_STREQ(small, "");

    veVfs_SetMainSystem(nullptr);
    veVfs_Close(root);
}
