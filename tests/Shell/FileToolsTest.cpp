/*
 * Exercises the file tools on real files in a scratch folder: the keyed scrambling, the CRC-32,
 * the passes that encipher or checksum a folder, and the repair of an animation's root lines. The
 * tests write their input through the scratch folder's full path, while the tools get relative
 * names, so both must lead to the same place. Folder tests work in a data folder that SetUp
 * creates first. Enciphered results are checked by scrambling the expected text or by turning the
 * file's bytes back, which ties those tests to the round trip proved at the start.
 */
#include "Shell/FileTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "Platform/Platform.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/ShellTestUtil.h"

using shelltest::FileExists;
using shelltest::ReadFile;
using shelltest::WriteFile;

namespace {
class FileTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat_SetBackend(PlatBackend_Headless);
        Plat_Init();
        std::filesystem::create_directory(dir.file("encriptados"));
    }
    std::string Data(const std::string& name) const { return dir.file("encriptados/" + name); }
    shelltest::ScratchDir dir;
};

// Mode 1 enciphers and mode 0 restores. The text is taken by value because the tool works in
// place, so the caller's string stays as it was. The length is passed along, which lets the bytes
// behind a zero be handled too.
std::string Scrambled(const char* key, int mode, std::string text)
{
    File_Scramble(key, mode, reinterpret_cast<uint8_t*>(text.data()), text.size());
    return text;
}
} // namespace

TEST_F(FileTools, ScramblingRoundTripsAndTheKeyFollowsTheName)
{
    const std::string text = "[Seccion]\r\nclave=valor con acentos \xE1\xE9\xED\r\n";
    const std::string hidden = Scrambled("a.ini", 1, text);
    EXPECT_NE(hidden, text);
    EXPECT_EQ(Scrambled("a.ini", 0, hidden), text);
    // The enciphered copy's name keys like its plain counterpart.
    EXPECT_EQ(Scrambled("a.ini.enc", 0, hidden), text);
    // The key ignores the case of the name.
    EXPECT_EQ(Scrambled("A.INI", 1, text), hidden);
    EXPECT_NE(Scrambled("b.ini", 1, text), hidden);
    // A zero stays a zero and the bytes behind it are scrambled too.
    const std::string withZero("ab\0cd", 5);
    const std::string out = Scrambled("k", 1, withZero);
    EXPECT_EQ(out[2], '\0');
    EXPECT_NE(out.substr(3), "cd");
    EXPECT_EQ(Scrambled("k", 0, out), withZero);
    // Keys past 63 characters are cut.
    const std::string longKey(63, 'k');
    // The first key has 66 characters and the second 63. Both must give the same bytes, since the
    // extra three are dropped.
    EXPECT_EQ(Scrambled((longKey + "zzz").c_str(), 1, text), Scrambled(longKey.c_str(), 1, text));
}

// Every byte comes back, and a scrambled text holds no zero before its end:
// over random buffers of every byte value and length, and over every file
// of the demo folder as its enciphered copy is read back.
TEST_F(FileTools, ScramblingGivesBackEveryByteOfAnyFile)
{
    // A fixed seed makes the same buffers on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n = 0; n < 400; ++n) {
        // Lengths run from 0 to 2999, the empty buffer included. About a quarter of the bytes are
        // forced to zero, far more than chance would give.
        std::string bytes(random() % 3000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 4 == 0 ? 0 : random() % 256);
        const std::string key = "f" + std::to_string(n) + ".ini";
        const std::string hidden = Scrambled(key.c_str(), 1, bytes);
        // Zeros must match in both directions: one that vanished, or a new one, would move the
        // point where a reader of C strings stops.
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(hidden[i] == '\0', bytes[i] == '\0') << key << " byte " << i;
        ASSERT_EQ(Scrambled((key + ".enc").c_str(), 0, hidden), bytes) << key;
    }

    // The demo's data folders; its thirteen command and dialogue files
    // are among them.
    int demoFiles = 0, commandFiles = 0;
    for (const char* folder : {"comandos", "levels", "actors", "armas", "objetos", "bmp", "wav", "logo"}) {
        // The iterator throws if a folder is missing, so each one named here has to exist in the
        // demo.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(ZV_BIN_DIR) + "/" + folder)) {
            if (!entry.is_regular_file())
                continue;
            const std::string name = entry.path().filename().string();
            const std::string plain = ReadFile(entry.path().string());
            ++demoFiles;
            commandFiles += std::string(folder) == "comandos";
            const std::string hidden = Scrambled(name.c_str(), 1, plain);
            // The first zero, or the end, must fall at the same place before and after scrambling.
            ASSERT_EQ(std::strlen(hidden.c_str()), std::strlen(plain.c_str())) << name;
            ASSERT_EQ(Scrambled((name + ".enc").c_str(), 0, hidden), plain) << name;
        }
    }
    EXPECT_GE(commandFiles, 13);
    // Fails if the folders other than the command one contributed no files.
    EXPECT_GT(demoFiles, commandFiles);
}

TEST_F(FileTools, Crc32IsTheStandardOneAndAMissingFileEndsWithOne)
{
    WriteFile(dir.file("nueve.txt"), "123456789");
    // This is the well-known check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(File_Crc32("nueve.txt"), 0xCBF43926u);
    EXPECT_EQ(File_Crc32Block("", 0), 0u);
    // Has to be set before the exit checks, so that the child process that runs each call has the
    // log on as well.
    ShellVars.LogEnabled = 1;
    // The call ends its process, so it runs in a child. The log the child leaves in the scratch
    // folder is then read here.
    EXPECT_EXIT(File_Crc32("no_existe.txt"), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(File_Crc32(""), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(ReadFile(dir.file(kProcessLogName)).find("Error\n"), std::string::npos);
    EXPECT_FALSE(FileExists(dir.file(kErrorLogName)));
    ShellVars.LogEnabled = 0;
}

TEST_F(FileTools, EncodeFolderCopiesPlainFilesOnlyAndSkipsFolders)
{
    WriteFile(Data("a.ini"), "x=1\n");
    // The last three names carry a skipped extension in the middle. They are passed over as well,
    // so the match is made anywhere in the name and not only at its end.
    for (const char* name : {"x.bsp", "x.smd", "x.chk", "x.enc", "x.BSP", "mapa.bsp.bak", "a.enc.old", "b.chk~"})
        WriteFile(Data(name), "datos");
    // A folder named like a text file shows that it is the kind of entry that counts, not the
    // name.
    std::filesystem::create_directory(Data("sub.txt"));
    std::filesystem::create_symlink(dir.file("fuera.txt"), Data("enlace.txt"));
    WriteFile(dir.file("fuera.txt"), "secreto");

    File_EncodeFolder("encriptados");
    ASSERT_TRUE(FileExists(Data("a.ini.enc")));
    // The key is the plain file's name, without the folder and without the added extension.
    EXPECT_EQ(ReadFile(Data("a.ini.enc")), Scrambled("a.ini", 1, "x=1\n"));
    // The skip list compares with case: an upper-case extension is copied.
    EXPECT_TRUE(FileExists(Data("x.BSP.enc")));
    for (const char* name : {"x.bsp.enc", "x.smd.enc", "x.chk.enc", "x.enc.enc", "sub.txt.enc", "enlace.txt.enc",
                             "mapa.bsp.bak.enc", "a.enc.old.enc", "b.chk~.enc"})
        EXPECT_FALSE(FileExists(Data(name))) << name;
    // The next start makes the copy again, and again passes over the folder.
    WriteFile(Data("a.ini"), "x=2\n");
    // The second pass must replace the old copy and must not encipher the copy itself, which its
    // extension keeps out.
    File_EncodeFolder("encriptados");
    EXPECT_EQ(Scrambled("a.ini.enc", 0, ReadFile(Data("a.ini.enc"))), "x=2\n");
    EXPECT_FALSE(FileExists(Data("a.ini.enc.enc")));
}

TEST_F(FileTools, ChecksumsAreWrittenOnlyWithAGameKey)
{
    WriteFile(Data("orvak.bsp"), "123456789");
    WriteFile(Data("notas.txt"), "otro");
    File_WriteChecksums("encriptados", "");
    EXPECT_FALSE(FileExists(Data("orvak.bsp.chk")));

    File_WriteChecksums("encriptados", "clave");
    ASSERT_TRUE(FileExists(Data("orvak.bsp.chk")));
    EXPECT_FALSE(FileExists(Data("notas.txt.chk")));
    // The key is the folder, a backslash, the checksum file's name and the game key, joined with
    // nothing between the last two. The content is the CRC as decimal text, here 3421780262.
    EXPECT_EQ(Scrambled("encriptados\\orvak.bsp.chkclave", 0, ReadFile(Data("orvak.bsp.chk"))),
              std::to_string(0xCBF43926u));
}

TEST_F(FileTools, AnimationRepairRewritesRootLinesFromTheFirstFrame)
{
    // With no animation to read, no repaired file may appear.
    File_RepairAnimation("encriptados", 1, 1.5f);
    EXPECT_FALSE(FileExists(Data("animacion_ok.smd")));

    WriteFile(Data("animacion.smd"), "version 1\n"
                                     "skeleton\n"
                                     "  0 9 9 9 0 0 0\n"
                                     "time 0\n"
                                     "  0 1.0 2.5 3.0 0 0 0\r\n"
                                     "  1 4 5 6 0 0 0\n"
                                     "time 1\n"
                                     "  0 1.1 7.0 z 0 0 0\n"
                                     "  0 sin_campos\n"
                                     "end\n");
    // The 1 holds the root's second coordinate at its first frame's value, and 1.5 is added to the
    // third. The first frame gives 3.0 + 1.5 = 4.500000, and in the second 7.0 becomes 2.5. The
    // "z" is no number and stays. Root lines ahead of the first "time", other bones and lines
    // without fields are copied, and each line ends in CR LF.
    File_RepairAnimation("encriptados", 1, 1.5f);
    EXPECT_EQ(ReadFile(Data("animacion_ok.smd")), "version 1\r\n"
                                                  "skeleton\r\n"
                                                  "  0 9 9 9 0 0 0\r\n"
                                                  "time 0\r\n"
                                                  "  0 1.0 2.5 4.500000 0 0 0\r\n"
                                                  "  1 4 5 6 0 0 0\r\n"
                                                  "time 1\r\n"
                                                  "  0 1.1 2.5 z 0 0 0\r\n"
                                                  "  0 sin_campos\r\n"
                                                  "end\r\n");
    // With both repairs off the text comes back line for line.
    File_RepairAnimation("encriptados", 0, 0.0f);
    // Finding 7.0 again shows that the earlier output was replaced and that the source file still
    // held its own values.
    EXPECT_NE(ReadFile(Data("animacion_ok.smd")).find("  0 1.1 7.0 z 0 0 0\r\n"), std::string::npos);
}
