#include <gtest/gtest.h>

#include "Platform/Audio.h"
#include "Platform/Platform.h"
#include "Shell/ShellTestUtil.h"
#include "Shell/UiSound.h"
#include "Vfs/Vfs.h"
#include "datakit/ShellAssets.h"

// The interface sounds the datakit writes, played through the sound
// library as the program does; without the library or the file nothing
// plays and nothing fails.
TEST(UiSound, TheDemoTonesPlayThroughTheSoundLibrary)
{
    shelltest::ScratchDir dir;
    Plat_SetBackend(PlatBackend_Headless);
    Plat_Shutdown();
    ASSERT_EQ(Plat_Init(), 1);
    ASSERT_TRUE(Datakit_WriteFolder(dir.path(), datakit::Shell_AssetEntries()));
    veVFile* root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
    ASSERT_NE(root, nullptr);
    veVfs_SetMainSystem(root);
    const UiSoundLinks library = UiSound_LibraryLinks();
    ASSERT_EQ(UiSound_SetLinks(&library), 1);

    EXPECT_EQ(UiSound_Play("menu1"), 0);
    ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), 1);
    for (const char* name : {"menu1", "menu2", "tecla_consola", "nueva_tecla.wav", "borrar_boton_gamepad.wav"})
        EXPECT_EQ(UiSound_Play(name), 1) << name;
    EXPECT_EQ(UiSound_Play("menu1"), 1);
    EXPECT_EQ(UiSound_Play("no_existe"), 0);
    UiSound_SetVolume(0.9f);
    UiSound_UnloadAll();
    BASS_Free();
    veVfs_SetMainSystem(nullptr);
    veVfs_Close(root);
}
