// The file and ini-variable commands in a scratch program folder: searching,
// reading, writing, measuring and deleting files, the ini variables of the
// levels folder, and names that would leave those folders.
#include "VarCmdSupport.h"

#include "Base/Error.h"
#include "Commands/CmdFiles.h"
#include "Commands/CmdStrings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The program folder is the current directory, as for the program: the ini
// commands name ".\levels\" from it.
class FileCommands : public varcmd::VarCmdFixture {
protected:
    // The base set-up comes first, since it provides dir. The old working directory is kept so
    // that TearDown can go back to it.
    void SetUp() override
    {
        VarCmdFixture::SetUp();
        previous = fs::current_path();
        fs::current_path(dir);
        fs::create_directory(dir + "/levels");
    }
    // The process leaves the scratch folder before the base tears down. The outside file lies
    // beside that folder, so it is removed separately; the error code keeps remove from throwing
    // when there is nothing to delete.
    void TearDown() override
    {
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove(Outside(), ignored);
        VarCmdFixture::TearDown();
    }
    void Put(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    // A missing file reads as empty text, so tests that care about the difference ask Exists.
    // Binary mode keeps the CR LF pairs as written.
    std::string Get(const std::string& name) const
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const std::string& name) const { return fs::exists(dir + "/" + name); }
    // A file beside the program folder, which no command may reach.
    std::string Outside() const { return dir + "_fuera.txt"; }
    std::string OutsideFromInside() const { return "..\\" + fs::path(Outside()).filename().string(); }
    // Refused names go to the error log and not to the critical errors the fixture collects, so
    // tests read the newest entry here. An empty log gives an empty text.
    static std::string LastErrorEntry()
    {
        const char* text = nullptr;
        int32_t code = 0;
        const int count = veError_GetCount();
        return count > 0 && veError_GetEntry(count - 1, &code, &text) ? text : "";
    }

    fs::path previous;
};

// Positions count from 1, and the character at position p is the digit (p - 1) % 10, so 3 to 5
// gives "234". A FROM of 0 counts as 1, a TO of 0 or past the end means the end, and the result is
// cut to 63 characters. In texto.txt the CR and LF are positions 15 and 16, which puts the second
// "hola" at 17. Search occurrence 0 finds the first match.
TEST_F(FileCommands, LengthsReadsAndSearches)
{
    Put("vacio.txt", "");
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += static_cast<char>('0' + i % 10);
    Put("cien.txt", hundred);
    Put("texto.txt", "Hola AAA mundo\r\nhola");
    struct Case {
        const char* line;
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"dame_longitud_fichero falta.txt L", "L", "-1"},
        {"dame_longitud_fichero vacio.txt L", "L", "0"},
        {"dame_longitud_fichero CIEN.TXT,L", "L", "100"},       // names fold as on the original platform
        {"fichero_a_variable cien.txt V 1 0", "V", hundred.substr(0, 63)},
        {"fichero_a_variable cien.txt V 3 5", "V", "234"},
        {"fichero_a_variable cien.txt V 0 2", "V", "01"},
        {"fichero_a_variable cien.txt V 98 500", "V", "789"},
        {"fichero_a_variable cien.txt V 100 0", "V", "9"},
        {"fichero_a_variable cien.txt V 101 0", "V", ""},
        {"fichero_a_variable falta.txt V 1 0", "V", ""},
        {"fichero_a_variable cien.txt V 5 3", "V", "sin"},          // TO below FROM
        {"fichero_a_variable cien.txt V 5", "V", "sin"},
        {"buscar_cadena_fichero texto.txt 1 hola", kFoundPositionVar, "1"},
        {"buscar_cadena_fichero texto.txt 2 HOLA", kFoundPositionVar, "17"},
        {"buscar_cadena_fichero texto.txt 2 aa", kFoundPositionVar, "7"},  // overlapping
        {"buscar_cadena_fichero texto.txt 3 aa", kFoundPositionVar, "0"},
        {"buscar_cadena_fichero texto.txt 0 a aaa,x", kFoundPositionVar, "4"},
        {"buscar_cadena_fichero texto.txt 1 holaX", kFoundPositionVar, "0"},  // no match past the end
        {"buscar_cadena_fichero falta.txt 1 hola", kFoundPositionVar, "0"},
        {"buscar_cadena_fichero texto.txt 1", kFoundPositionVar, "sin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The marker "sin" tells a variable that was left alone from one set to an empty text or
        // to 0.
        Var_Set(c.name, 0, "sin");
        EXPECT_EQ(Exec(c.line), 1);
        EXPECT_EQ(Var(c.name), c.value);
    }
}

TEST_F(FileCommands, ASearchFindsMatchesAcrossTheReadChunks)
{
    // The first match covers offsets 4094 to 4097 and so crosses 4096; found positions are the
    // offset plus 1. The zero byte at 5000 lies before the second match, so the search must not
    // take it for the end of the text.
    std::string bytes(10000, '.');
    bytes.replace(4094, 4, "llAv");
    bytes.replace(9000, 4, "LLAV");
    bytes[5000] = '\0';
    Put("grande.bin", bytes);
    Exec("buscar_cadena_fichero grande.bin 1 llav");
    EXPECT_EQ(Var(kFoundPositionVar), "4095");
    Exec("buscar_cadena_fichero grande.bin 2 llav");
    EXPECT_EQ(Var(kFoundPositionVar), "9001");
    // Matches may overlap: in a row of dots the second one starts a single character after the
    // first.
    Exec("buscar_cadena_fichero grande.bin 2 ....");
    EXPECT_EQ(Var(kFoundPositionVar), "2");
}

TEST_F(FileCommands, WritesCreateOrEmptyTheFileAndDeletesRemoveIt)
{
    Var_Set("A", 0, "uno");
    Var_Set("B", 0, "dos");
    Var_Set("C", 0, "tres");
    // The old content is longer than the new, so leftover bytes would show if the file were not
    // emptied first.
    Put("salida.txt", std::string(500, 'z'));
    Exec("variable_a_fichero TODAS salida.txt");
    EXPECT_EQ(Get("salida.txt"), "1: A = uno\r\n2: B = dos\r\n3: C = tres\r\n");
    Exec("variable_a_fichero B salida.txt");
    EXPECT_EQ(Get("salida.txt"), "dos");
    // A variable that was never set is written as "0", the value it reads as.
    Exec("variable_a_fichero NADA nueva.txt");
    EXPECT_EQ(Get("nueva.txt"), "0");
    // The command does not create folders, so nothing appears.
    Exec("variable_a_fichero A no_hay\\carpeta.txt");
    EXPECT_FALSE(Exists("no_hay"));

    Exec("eliminar_fichero salida.txt");
    EXPECT_FALSE(Exists("salida.txt"));
    // Deleting a file that is already gone is no error: the command still answers 1.
    EXPECT_EQ(Exec("eliminar_fichero salida.txt"), 1);
    EXPECT_TRUE(errors.empty());
}

// Each line names the same existing file beside the program folder: by a parent step, by an
// absolute path, with a drive, with a leading backslash, and by going down and up again. A refusal
// logs an entry but does not end the game, and the command still answers 1.
TEST_F(FileCommands, NamesThatLeaveTheProgramFolderAreRefused)
{
    std::ofstream(Outside(), std::ios::binary) << "fuera";
    const std::string outside = OutsideFromInside();
    const std::string absolute = Outside();
    const Strings lines = {
        "eliminar_fichero " + outside,
        "eliminar_fichero " + absolute,
        "variable_a_fichero A " + outside,
        "variable_a_fichero A C:" + absolute,
        "variable_a_fichero A \\" + absolute.substr(1),
        "eliminar_fichero sub\\..\\" + outside,
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const int before = veError_GetCount();
        EXPECT_EQ(Exec(line), 1);
        EXPECT_TRUE(fs::exists(Outside()));
        // The count stops growing once the log is full, so at capacity only the text of the last
        // entry can prove the refusal.
        EXPECT_TRUE(veError_GetCount() > before || before == kErrorLogCapacity);
        EXPECT_NE(LastErrorEntry().find("Fichero fuera de la carpeta del juego"), std::string::npos);
    }
    std::ifstream in(Outside(), std::ios::binary);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "fuera");

    // The read commands give their not-found results.
    Exec("dame_longitud_fichero " + outside + " L");
    EXPECT_EQ(Var("L"), "-1");
    // A refused name differs from a missing file: the missing one sets the variable to empty text,
    // the refused one does not set it at all, and it still reads as "0".
    Exec("fichero_a_variable " + outside + " V 1 0");
    EXPECT_EQ(Var("V"), "0") << "nothing read, nothing set";
    Exec("buscar_cadena_fichero " + outside + " 1 fuera");
    EXPECT_EQ(Var(kFoundPositionVar), "0");

    // A name a variable carries is checked after the substitution.
    Var_Set("NOMBRE", 0, outside.c_str());
    Exec("eliminar_fichero %NOMBRE%");
    EXPECT_TRUE(fs::exists(Outside()));
    EXPECT_TRUE(errors.empty());
}

// The program's settings and executable are protected by name in its own folder. Upper case and a
// leading ".\" or "./" must not get round the check, and the read commands answer as if the file
// were missing.
TEST_F(FileCommands, TheProgramsOwnFilesAreNeitherReadNorWrittenNorDeleted)
{
    Put("zorvane3d.ini", "[zorvane3d]\r\nnum_drv=0\r\n");
    Put("juego_zorvane3d.ini", "x");
    Put("Zorvane3d.exe", "MZ");
    Var_Set("A", 0, "[zorvane3d]\nprogramas_externos=si");
    const Strings lines = {
        "variable_a_fichero A zorvane3d.ini",  "variable_a_fichero A .\\ZORVANE3D.INI",
        "variable_a_fichero A ./zorvane3d.ini", "eliminar_fichero juego_zorvane3d.ini",
        "eliminar_fichero Zorvane3d.exe",      "variable_a_fichero todas zorvane3d.exe",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Exec(line), 1);
        EXPECT_NE(LastErrorEntry().find("Fichero propio del programa"), std::string::npos);
    }
    EXPECT_EQ(Get("zorvane3d.ini"), "[zorvane3d]\r\nnum_drv=0\r\n");
    EXPECT_EQ(Get("juego_zorvane3d.ini"), "x");
    EXPECT_EQ(Get("Zorvane3d.exe"), "MZ");
    Exec("dame_longitud_fichero zorvane3d.ini L");
    EXPECT_EQ(Var("L"), "-1");
    Exec("buscar_cadena_fichero zorvane3d.ini 1 num_drv");
    EXPECT_EQ(Var(kFoundPositionVar), "0");
    // A file of its own name in a folder of the game is the level's.
    fs::create_directory(dir + "/datos");
    Exec("variable_a_fichero A datos\\zorvane3d.ini");
    // Where the host does not treat the backslash as a separator, the file may carry it in its own
    // name, so both places are accepted.
    EXPECT_TRUE(Exists("datos/zorvane3d.ini") || Exists("datos\\zorvane3d.ini"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileCommands, IniVariablesLiveInTheLevelsFolder)
{
    Var_Set("LLAVE", 0, "abierta");
    Exec("SALVAVARIABLE partida LLAVE datos.ini");
    // The variable is changed between saving and loading, so "abierta" can only have come back
    // from the file.
    Var_Set("LLAVE", 0, "x");
    Exec("CARGAVARIABLE partida LLAVE datos.ini");
    EXPECT_EQ(Var("LLAVE"), "abierta");
    EXPECT_NE(Get("levels/datos.ini").find("LLAVE=abierta"), std::string::npos);

    Exec("CARGAVARIABLE partida PUERTA datos.ini");
    EXPECT_EQ(Var("PUERTA"), "0") << "a key not in the file";
    Exec("CARGAVARIABLE otra LLAVE falta.ini");
    EXPECT_EQ(Var("LLAVE"), "0") << "a file that is not there";

    Exec("BORRAVARIABLE partida LLAVE datos.ini");
    Exec("CARGAVARIABLE partida LLAVE datos.ini");
    EXPECT_EQ(Var("LLAVE"), "0");

    // The words are taken as written: no substitution, single blanks.
    Var_Set("A", 0, "5");
    // The key in the file is the literal "%A%". No variable has that name, so its value is saved
    // as 0 and not as 5.
    Exec("SALVAVARIABLE partida %A% datos.ini");
    EXPECT_NE(Get("levels/datos.ini").find("%A%=0"), std::string::npos);
    Var_Set("B", 0, "sin");
    // The second blank upsets the split into words, so B is not loaded and keeps its marker.
    Exec("CARGAVARIABLE partida  B datos.ini");
    EXPECT_EQ(Var("B"), "sin");
    EXPECT_TRUE(errors.empty());
}

// The extension decides, in either case of letters. A wrong one or none is refused and logged for
// saving, loading and deleting alike, before the file is changed or created.
TEST_F(FileCommands, TheIniCommandsTouchOnlyIniFiles)
{
    Put("levels/nivel1.bsp", "IBSP");
    Put("levels/nivel1.txt", "[partida]\r\nLLAVE=1\r\n");
    Var_Set("LLAVE", 0, "abierta");
    for (const char* line : {"SALVAVARIABLE partida LLAVE nivel1.bsp", "BORRAVARIABLE partida LLAVE nivel1.bsp",
                             "CARGAVARIABLE partida LLAVE nivel1.txt", "SALVAVARIABLE partida LLAVE nivel1"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Exec(line), 1);
        EXPECT_NE(LastErrorEntry().find("Solo se admiten ficheros .ini"), std::string::npos);
    }
    EXPECT_EQ(Get("levels/nivel1.bsp"), "IBSP");
    EXPECT_FALSE(Exists("levels/nivel1"));
    EXPECT_EQ(Var("LLAVE"), "abierta");
    Exec("SALVAVARIABLE partida LLAVE datos.INI");
    EXPECT_NE(Get("levels/datos.INI").find("LLAVE=abierta"), std::string::npos);
    EXPECT_TRUE(errors.empty());
}

// A key that is present but empty loads as empty text, while an absent key loads as "0".
TEST_F(FileCommands, AnEmptyIniValueLoadsAsAnEmptyVariable)
{
    Put("levels/vacio.ini", "[partida]\r\nNOMBRE=\r\n");
    Var_Set("NOMBRE", 0, "x");
    EXPECT_EQ(Exec("CARGAVARIABLE partida NOMBRE vacio.ini"), 1);
    EXPECT_EQ(Var("NOMBRE"), "");
    EXPECT_TRUE(errors.empty()) << "a value the level saved itself does not end the game";
}

// A write fails when the folder "sub" does not exist, or when the key holds "=", the character
// that divides key from value. Each failure raises one critical error, which repeats the whole
// command.
TEST_F(FileCommands, AFailedIniWriteIsCritical)
{
    Exec("SALVAVARIABLE partida LLAVE sub\\datos.ini");
    Exec("SALVAVARIABLE partida LL=AVE datos.ini");
    Exec("BORRAVARIABLE partida LL=AVE datos.ini");
    ASSERT_EQ(errors.size(), 3u);
    const std::string tail[] = {"] en comando SALVAVARIABLE partida LLAVE sub\\datos.ini \n",
                                "] en comando SALVAVARIABLE partida LL=AVE datos.ini \n",
                                "] en comando BORRAVARIABLE partida LL=AVE datos.ini \n"};
    for (int i = 0; i < 3; ++i) {
        // rfind from position 0 only matches at the start, so this checks the prefix. What stands
        // between prefix and tail is left open.
        EXPECT_EQ(errors[i].rfind("[ERROR ", 0), 0u) << errors[i];
        EXPECT_NE(errors[i].find(tail[i]), std::string::npos) << errors[i];
    }

    // A name outside the levels folder is refused before any profile call.
    errors.clear();
    // Two parent steps are needed, because these commands start one folder deeper, in levels.
    const std::string outside = "..\\..\\" + fs::path(Outside()).filename().string();
    Exec("SALVAVARIABLE partida LLAVE " + outside);
    Exec("BORRAVARIABLE partida LLAVE " + outside);
    Exec("CARGAVARIABLE partida LLAVE C:\\x.ini");
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(fs::exists(Outside()));
    EXPECT_NE(LastErrorEntry().find("CARGAVARIABLE"), std::string::npos);

    // Nor does a line feed inside a command line write a line of its own.
    Exec("SALVAVARIABLE partida LLAVE\nOTRA datos.ini");
    Exec("SALVAVARIABLE par\ntida LLAVE datos.ini");
    // The file was never created, so the failed writes with "=" left nothing behind either.
    EXPECT_FALSE(Exists("levels/datos.ini"));
    EXPECT_NE(LastErrorEntry().find("caracteres de control"), std::string::npos);
    EXPECT_TRUE(errors.empty());
}

} // namespace
