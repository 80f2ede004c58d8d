// Whole-file replacement on a full disk and a read-only one: every failed
// write says so and leaves the old file whole with no temporary beside it;
// files that change together change together; unchanged contents write
// nothing; a start after a kill completes a committed group and clears the
// temporaries.
#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "Platform/Files.h"
#include "Platform/SmallDiskSupport.h"

namespace {

// Tests file replacement on small disks that are full, nearly full, read-only or left as a killed
// process would leave them. Each body sets up files with relative paths, calls the replacement
// functions and returns its failures joined as text, where an empty string means success. Slurp
// and Names then compare contents and folder listings, so a stray temporary fails a test just as
// wrong contents do.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Keeps a missing file distinct from an empty one in the comparisons and messages.
    if (!in)
        return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// the next step reads it or fills the disk.
void Put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Names starting with a dot are skipped, which drops "." and ".." and also the .filler file.
// Subfolders are listed like files, and a folder that can't be opened gives an empty set.
std::set<std::string> Names(const char* folder = ".")
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder)) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        closedir(dir);
    }
    return names;
}

std::string Check(bool ok, const std::string& what) { return ok ? "" : what + "; "; }

// Expects the contents that the tests put there before the attempted writes, and exactly those two
// names in the folder.
std::string ExpectOldFilesAndNoTemporaries()
{
    std::string failures;
    failures += Check(Slurp("save.dat") == "old save", "save.dat is " + Slurp("save.dat"));
    failures += Check(Slurp("settings.ini") == "[a]\nlives=3\n", "settings.ini is " + Slurp("settings.ini"));
    const std::set<std::string> want = {"save.dat", "settings.ini"};
    if (Names() != want) {
        failures += "files left:";
        for (const std::string& n : Names())
            failures += " " + n;
    }
    return failures;
}

const std::string kNewSave(3000, 's');
const std::string kNewSettings = "[a]\nlives=5\n";

// For cases where the group must be refused: a result of 0 is the success here, and anything else
// is reported.
std::string WriteBoth()
{
    const PlatFileReplacement files[] = {{"save.dat", kNewSave.data(), kNewSave.size()},
                                         {"settings.ini", kNewSettings.data(), kNewSettings.size()}};
    return Plat_FileWriteReplaceGroup("group.commit", files, 2) == 0 ? "" : "the group write was announced; ";
}

TEST(FilesReplace, AFullDiskRefusesEveryWriteAndLeavesTheOldFilesWhole)
{
    ZV_ON_SMALL_DISK(64, [] {
        Put("save.dat", "old save");
        Put("settings.ini", "[a]\nlives=3\n");
        // The disk is filled only after the old files are in place, so it is the replacements that
        // run out of room.
        smalldisk::LeaveFree(0, ".filler");
        std::string failures = WriteBoth();
        failures += Check(Plat_FileWriteReplace("save.dat", kNewSave.data(), kNewSave.size()) == 0,
                          "the single write was announced");
        unlink(".filler");
        return failures + ExpectOldFilesAndNoTemporaries();
    });
}

TEST(FilesReplace, ARoomForOneFileOnlyWritesNeither)
{
    // Room for the save's page and not for the settings' one: the first
    // file's temporary is written, the second's is not, so neither lands.
    ZV_ON_SMALL_DISK(64, [] {
        Put("save.dat", "old save");
        Put("settings.ini", "[a]\nlives=3\n");
        smalldisk::LeaveFree(4, ".filler");
        std::string failures = WriteBoth();
        unlink(".filler");
        return failures + ExpectOldFilesAndNoTemporaries();
    });
}

TEST(FilesReplace, AReadOnlyFolderRefusesChangesButUnchangedContentsNeedNoWrite)
{
    ZV_ON_SMALL_DISK(64, [] {
        Put("save.dat", "old save");
        Put("settings.ini", "[a]\nlives=3\n");
        // Without a read-only disk the checks below would prove nothing, so this is reported as a
        // failure. The explicit std::string keeps the lambda's return type the same on each path.
        if (!smalldisk::MakeReadOnly())
            return std::string("the disk would not turn read-only");
        std::string failures = WriteBoth();
        failures += Check(Plat_FileWriteReplace("settings.ini", kNewSettings.data(), kNewSettings.size()) == 0,
                          "a changed file was announced as written");
        // What the file already holds is no change.
        failures += Check(Plat_FileWriteReplace("save.dat", "old save", 8) == 1, "unchanged contents were refused");
        // The sizes are the exact byte counts of the old contents: 8, and 4 + 8 = 12 for the two
        // settings lines.
        const PlatFileReplacement same[] = {{"save.dat", "old save", 8}, {"settings.ini", "[a]\nlives=3\n", 12}};
        failures += Check(Plat_FileWriteReplaceGroup("group.commit", same, 2) == 1, "an unchanged group was refused");
        return failures + ExpectOldFilesAndNoTemporaries();
    });
}

TEST(FilesReplace, RoomEnoughWritesBothAndLeavesNoJournal)
{
    ZV_ON_SMALL_DISK(64, [] {
        Put("save.dat", "old save");
        Put("settings.ini", "[a]\nlives=3\n");
        const PlatFileReplacement files[] = {{"save.dat", kNewSave.data(), kNewSave.size()},
                                             {"settings.ini", kNewSettings.data(), kNewSettings.size()}};
        std::string failures = Check(Plat_FileWriteReplaceGroup("group.commit", files, 2) == 1, "the group failed");
        failures += Check(Slurp("save.dat") == kNewSave, "save.dat not new");
        failures += Check(Slurp("settings.ini") == kNewSettings, "settings.ini not new");
        // An exact match of the folder shows that both the journal and the temporaries are gone.
        failures += Check(Names() == std::set<std::string>{"save.dat", "settings.ini"}, "files left behind");
        return failures;
    });
}

TEST(FilesReplace, TheNextStartCompletesACommittedGroupAndDropsAnUncommittedOne)
{
    ZV_ON_SMALL_DISK(256, [] {
        std::string failures;
        // A kill after the commit: the journal is whole, one rename made.
        Put("save.dat", "new save");
        Put("settings.ini", "[a]\nlives=3\n");
        Put("settings.ini.Ab12Cd", kNewSettings);
        // Each line holds a temporary, a tab and its target, and "end" closes the journal. The
        // save's temporary doesn't exist, standing for the rename already made, so a missing one
        // must not stop the group from completing.
        Put("group.commit", "save.dat.Zz99Yy\tsave.dat\nsettings.ini.Ab12Cd\tsettings.ini\nend\n");
        failures += Check(Plat_FileFinishGroup("group.commit") == 1, "the committed group was not completed");
        failures += Check(Slurp("settings.ini") == kNewSettings, "the settings' rename was not completed");
        failures += Check(Slurp("save.dat") == "new save", "the save changed");
        failures += Check(Names() == std::set<std::string>{"save.dat", "settings.ini"}, "the journal stayed");

        // A journal without its end line was never committed.
        Put("settings.ini.Qq11Ww", "[a]\nlives=9\n");
        // The temporary is there and well named, so the absent end line is the only reason to
        // refuse it.
        Put("group.commit", "settings.ini.Qq11Ww\tsettings.ini\n");
        failures += Check(Plat_FileFinishGroup("group.commit") == 0, "a torn journal was taken");
        failures += Check(Slurp("settings.ini") == kNewSettings, "a torn journal renamed a file");
        // A journal naming files other than its targets' temporaries is
        // not followed.
        Put("other.txt", "keep");
        // This journal does have its end line, but other.txt is not settings.ini plus a
        // temporary's suffix. Following it would overwrite the settings with an unrelated file.
        Put("group.commit", "other.txt\tsettings.ini\nend\n");
        failures += Check(Plat_FileFinishGroup("group.commit") == 0, "a foreign journal was taken");
        failures += Check(Slurp("settings.ini") == kNewSettings && Slurp("other.txt") == "keep",
                          "a foreign journal moved a file");
        return failures;
    });
}

TEST(FilesReplace, ClearingTemporariesTakesOnlyKilledWritesOfTheNamedFiles)
{
    ZV_ON_SMALL_DISK(256, [] {
        mkdir("partidas", 0755);
        // A temporary's name is the file's name, a dot and six letters or digits. Ab12C is one
        // short, Ab-12C has six characters but one is a hyphen, and notas.txt has the right suffix
        // on a file that isn't asked for.
        for (const char* name : {"partidas/orvak_partida.dat", "partidas/orvak_partida.dat.Ab12Cd",
                                 "partidas/OTRO_PARTIDA.DAT.x1y2z3", "partidas/orvak_partida.dat.Ab12C",
                                 "partidas/orvak_partida.dat.Ab-12C", "partidas/notas.txt.ABCDEF",
                                 "zorvane3d.ini", "zorvane3d.ini.q9W8e7", "orvak_Teclas.dat.000000"})
            Put(name, "x");
        // A folder whose name fits the pattern must stay, since only files are to be cleared.
        mkdir("partidas/dir_partida.dat.ABCDEF", 0755);
        std::string failures;
        // The given name is matched as an ending and without regard to case, so both
        // orvak_partida.dat.Ab12Cd and OTRO_PARTIDA.DAT.x1y2z3 count.
        failures += Check(Plat_FileClearTemps("partidas", "_partida.dat") == 2, "not two save temporaries");
        failures += Check(Plat_FileClearTemps(".", "zorvane3d.ini") == 1, "not one settings temporary");
        // orvak_Teclas.dat itself was never made: a temporary is cleared even when its target
        // doesn't exist.
        failures += Check(Plat_FileClearTemps(".", "Teclas.dat") == 1, "not one key temporary");
        const std::set<std::string> saves = {"orvak_partida.dat", "orvak_partida.dat.Ab12C", "orvak_partida.dat.Ab-12C",
                                             "notas.txt.ABCDEF", "dir_partida.dat.ABCDEF"};
        failures += Check(Names("partidas") == saves, "the wrong files went from partidas");
        // The first call must not have touched this folder, nor the later ones partidas, which is
        // listed here as a name.
        failures += Check(Names() == std::set<std::string>{"partidas", "zorvane3d.ini"}, "the wrong files went");
        return failures;
    });
}

} // namespace
