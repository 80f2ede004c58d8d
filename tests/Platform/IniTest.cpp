#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Ini.h"
#include "PlatformTestUtil.h"

namespace {
void WriteFile(const char* name, const std::string& text)
{
    std::ofstream f(name, std::ios::binary);
    f << text;
}

std::string ReadFile(const char* name)
{
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const char* kIni = ".\\zorvane3d.ini";
} // namespace

using PlatformIniTest = PlatformTest;

TEST_F(PlatformIniTest, ReadCases)
{
    WriteFile("zorvane3d.ini",
              "; settings\r\n"
              "top=before any section\r\n"
              "[ZORVANE3D]\r\n"
              "Generar_Informe_Log = si \r\n"
              "idioma_interfaz=en\r\n"
              "quoted=\"  padded  \"\r\n"
              "single='x'\r\n"
              "half=\"open\r\n"
              "empty=\r\n"
              "garbled line without equals\r\n"
              "[broken\r\n"
              "long=abcdefghij\r\n"
              "num=-42xyz\r\n"
              "dup=first\r\n"
              "[other]\r\n"
              "idioma_interfaz=es\r\n"
              "[zorvane3d]\r\n"
              "dup=second\r\n"
              "late=found\n");
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        size_t size;
        const char* file;
        const char* want;
    };
    const Case cases[] = {
        {"zorvane3d", "generar_informe_log ", "no", 25, kIni, "si"},  // trailing blank, case
        {"Zorvane3D", "GENERAR_INFORME_LOG", "no", 25, kIni, "si"},
        {"zorvane3d", "idioma_interfaz", "es", 4, kIni, "en"},
        {"other", "idioma_interfaz", "xx", 4, kIni, "es"},
        {"zorvane3d", "quoted", "", 25, kIni, "  padded  "},
        {"zorvane3d", "single", "", 25, kIni, "x"},
        {"zorvane3d", "half", "", 25, kIni, "\"open"},
        {"zorvane3d", "empty", "dflt", 25, kIni, ""},
        {"zorvane3d", "garbled line without equals", "dflt", 25, kIni, "dflt"},
        {"zorvane3d", "long", "", 5, kIni, "abcd"},                 // cut to the buffer
        {"zorvane3d", "dup", "", 25, kIni, "first"},
        {"zorvane3d", "late", "", 25, kIni, "found"},               // second section of that name, LF line
        {"zorvane3d", "top", "none", 25, kIni, "none"},
        {"missing", "idioma_interfaz", " es ", 25, kIni, "es"},     // default trimmed
        {"zorvane3d", "missing", nullptr, 25, kIni, ""},
        {"zorvane3d", "idioma_interfaz", "def", 25, ".\\nofile.ini", "def"},
        {"zorvane3d", "idioma_interfaz", "abcdef", 3, ".\\nofile.ini", "ab"},
        {"zorvane3d", "idioma_interfaz", "def", 25, ".\\ZORVANE3D.INI", "en"}, // file name case
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 'Z', sizeof out);
        const int n = Plat_IniGetString(c.section, c.key, c.def, out, c.size, c.file);
        EXPECT_STREQ(out, c.want) << c.section << "/" << c.key;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.want))) << c.key;
    }
    EXPECT_EQ(Plat_IniGetInt("zorvane3d", "num", 7, kIni), -42);
    EXPECT_EQ(Plat_IniGetInt("zorvane3d", "idioma_interfaz", 7, kIni), 7);
    EXPECT_EQ(Plat_IniGetInt("zorvane3d", "nokey", 7, kIni), 7);
    char out[4] = "abc";
    EXPECT_EQ(Plat_IniGetString("zorvane3d", "idioma_interfaz", "d", out, 0, kIni), 0);
    EXPECT_STREQ(out, "abc"); // a zero-size buffer is never written
}

TEST_F(PlatformIniTest, ListsOfSectionsAndKeys)
{
    const std::string text = "[a]\nk1=1\nk2=2\n[b]\n";
    char out[32];
    int n = Plat_IniTextGetString(text.data(), text.size(), nullptr, nullptr, "", out, sizeof out);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::memcmp(out, "a\0b\0\0", 5), 0);
    n = Plat_IniTextGetString(text.data(), text.size(), "A", nullptr, "", out, sizeof out);
    EXPECT_EQ(std::memcmp(out, "k1\0k2\0\0", 7), 0);
    n = Plat_IniTextGetString(text.data(), text.size(), "a", nullptr, "", out, 5);
    EXPECT_EQ(n, 3); // size - 2, the cut list ends in two terminators
    EXPECT_EQ(std::memcmp(out, "k1\0\0\0", 5), 0);
}

TEST_F(PlatformIniTest, WritesKeepOtherLinesByteForByte)
{
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        // in place, keeping the key's own spelling and the CRLF endings
        {"; c\r\n[Zorvane3D]\r\nNum_Drv = 3\r\nnum_res=1\r\n", "zorvane3d", "num_drv", "0",
         "; c\r\n[Zorvane3D]\r\nNum_Drv =0\r\nnum_res=1\r\n"},
        // appended after the section's last line, before the blank separator
        {"[a]\nx=1\n\n[b]\ny=2\n", "a", "z", "3", "[a]\nx=1\nz=3\n\n[b]\ny=2\n"},
        // new section at the end of a file without a final line ending
        {"[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        // a byte-order mark does not hide the first section and stays in place
        {"\xEF\xBB\xBF[a]\nx=1\n", "A", "X", "2", "\xEF\xBB\xBF[a]\nx=2\n"},
        // empty section gets its first key right after the header
        {"[a]\n[b]\n", "a", "k", "v", "[a]\nk=v\n[b]\n"},
        // key written trimmed; value from its first non-blank, up to a line break
        {"", "s", " generar_informe_log ", "  si\r\n[evil]\r\nx=1", "[s]\r\ngenerar_informe_log=si\r\n"},
        // null value removes the key, null key the section
        {"[a]\nx=1\ny=2\n[b]\nz=3\n", "a", "x", nullptr, "[a]\ny=2\n[b]\nz=3\n"},
        {"[a]\nx=1\n[b]\nz=3\n", "A", nullptr, nullptr, "[b]\nz=3\n"},
    };
    for (const Case& c : cases) {
        WriteFile("w.ini", c.before);
        ASSERT_EQ(Plat_IniWriteString(c.section, c.key, c.value, ".\\w.ini"), 1) << c.before;
        EXPECT_EQ(ReadFile("w.ini"), c.after) << c.before;
    }
}

TEST_F(PlatformIniTest, WriteCreatesFileAndRoundTrips)
{
    ASSERT_EQ(Plat_IniWriteString("zorvane3d", "num_drv", "2", kIni), 1);
    ASSERT_EQ(Plat_IniWriteString("zorvane3d", "num_res", "5", kIni), 1);
    ASSERT_EQ(Plat_IniWriteString("zorvane3d", "num_drv", "4", kIni), 1);
    EXPECT_EQ(ReadFile("zorvane3d.ini"), "[zorvane3d]\r\nnum_drv=4\r\nnum_res=5\r\n");
    EXPECT_EQ(Plat_IniGetInt("zorvane3d", "num_drv", 0, kIni), 4);
    // Nothing of the temporary file is left beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(PlatformIniTest, RefusedWrites)
{
    WriteFile("r.ini", "[a]\nx=1\n");
    EXPECT_EQ(Plat_IniWriteString("a]b", "k", "v", ".\\r.ini"), 0);
    EXPECT_EQ(Plat_IniWriteString("a", "k=1", "v", ".\\r.ini"), 0);
    EXPECT_EQ(Plat_IniWriteString("a", "[k", "v", ".\\r.ini"), 0);
    EXPECT_EQ(Plat_IniWriteString("a", "  ", "v", ".\\r.ini"), 0);
    EXPECT_EQ(Plat_IniWriteString(nullptr, "k", "v", ".\\r.ini"), 0);
    EXPECT_EQ(Plat_IniWriteString("a", "k", "v", ".\\no_such_dir\\r.ini"), 0);
    EXPECT_EQ(ReadFile("r.ini"), "[a]\nx=1\n");
}

// Sections, keys and file names share one Windows-1252 case folding: the
// accented capitals and the four letters of 0x8A-0x9F fold, the
// multiplication sign (0xD7) is no letter.
TEST_F(PlatformIniTest, WindowsLatinLettersMatchWithoutRegardToCase)
{
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"[Configuraci\xD3N]\n\xC0\xC9=1\n", "configuraci\xF3n", "\xE0\xE9", "1"},
        {"[\x8A\x8C\x8E\x9F]\nk=2\n", "\x9A\x9C\x9E\xFF", "K", "2"},
        {"[a]\n\xD7=3\n", "A", "\xF7", "def"},
    };
    for (const Case& c : cases) {
        char out[16];
        Plat_IniTextGetString(c.text, std::strlen(c.text), c.section, c.key, "def", out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    WriteFile("\xC3\x89T\xC3\x89.ini", "[s]\nk=v\n"); // "ÉTÉ.ini" on disk
    char out[16];
    Plat_IniGetString("s", "k", "def", out, sizeof out, ".\\\xE9t\xE9.ini");
    EXPECT_STREQ(out, "v");
}

// Reads are served from a kept copy; whatever changes the file shows at the
// next read: another writer replacing it (same size, same second), writing
// into it in place, our own write, its removal.
TEST_F(PlatformIniTest, KeptCopyFollowsEveryChangeOfTheFile)
{
    char v[32];
    auto value = [&v] {
        Plat_IniGetString("s", "k", "none", v, sizeof v, kIni);
        return std::string(v);
    };
    WriteFile("zorvane3d.ini", "[s]\nk=aaaa\n");
    EXPECT_EQ(value(), "aaaa");
    EXPECT_EQ(value(), "aaaa");
    WriteFile("zorvane3d.ini.new", "[s]\nk=bbbb\n");
    ASSERT_EQ(std::rename("zorvane3d.ini.new", "zorvane3d.ini"), 0);
    EXPECT_EQ(value(), "bbbb") << "replaced by another writer";
    {
        std::fstream f("zorvane3d.ini", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(6);
        f << "cccc";
    }
    EXPECT_EQ(value(), "cccc") << "written in place";
    ASSERT_EQ(Plat_IniWriteString("s", "k", "dddd", kIni), 1);
    EXPECT_EQ(value(), "dddd") << "our own write";
    std::remove("zorvane3d.ini");
    EXPECT_EQ(value(), "none") << "removed";
    WriteFile("zorvane3d.ini", "[s]\nk=eeee\n");
    EXPECT_EQ(value(), "eeee") << "made again";
}
