/*
 * Reads files of a folder whole into memory and writes derived files beside them: scrambled
 * copies, scrambled CRC-32 values for levels, and an animation with its root bone's position
 * changed. Sources are not modified; results go to a path with an extension added or, for the
 * animation, to a different name. The folder functions list the names first, drop what is not a
 * plain file, then hand one file at a time to the single-file functions. Failures are logged or
 * reported through Informe_Log, Calvid_Error or LogAndEnd, not returned to the caller.
 */
#include "Shell/FileTools.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Text.h"
#include "Platform/Files.h"
#include "Platform/Signal.h"
#include "Shell/Informe.h"

namespace {
// A name holding any of these anywhere ("mapa.bsp.bak" too) is passed over:
// copies, levels, animations and checksums are never enciphered again.
constexpr const char* kSkippedExtensions[] = {".enc", ".bsp", ".smd", ".chk"};
constexpr const char* kLevelPattern = "*.bsp";
constexpr const char* kAnimationName = "animacion.smd";

// A null or empty folder gives the bare name, so the path stays relative. The separator is added
// only when the folder does not already end in a backslash.
std::string Join(const char* folder, const char* name)
{
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + name;
}


// A plain file: not a folder and not a symbolic link (a link could lead the
// start-up to read and copy any file of the machine).
bool IsPlainFile(const std::string& systemPath)
{
    if (Plat_IsDirectory(systemPath.c_str()))
        return false;
    char host[kPlatMaxHostPath];
    if (!Plat_PathToHost(systemPath.c_str(), host, sizeof host))
        return false;
    std::error_code ec;
    // symlink_status describes the entry itself, where status would follow a link and report its
    // target as a regular file.
    const auto status = std::filesystem::symlink_status(host, ec);
    return !ec && std::filesystem::is_regular_file(status);
}

// The whole file; false when it cannot be opened or read. limit < 0 takes
// any size; a larger file sets *tooLarge.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* out, int64_t limit, bool* tooLarge)
{
    PlatFile f = Plat_FileOpen(path.c_str(), PLAT_FILE_READ);
    if (!f)
        return false;
    const int64_t size = Plat_FileSize(f);
    // A negative size counts as a read failure, not as too large, because size > limit is then
    // false for the limits in use. *tooLarge is written only on this path, so the caller must set
    // it to false beforehand.
    if (size < 0 || (limit >= 0 && size > limit)) {
        Plat_FileClose(f);
        if (tooLarge)
            *tooLarge = size > limit;
        return false;
    }
    // The extra byte keeps the buffer non-empty for an empty file; the resize below drops it
    // again.
    out->assign(static_cast<size_t>(size) + 1, 0);
    const int64_t got = size ? Plat_FileRead(f, out->data(), static_cast<size_t>(size)) : 0;
    Plat_FileClose(f);
    if (got != size)
        return false;
    out->resize(static_cast<size_t>(size));
    return true;
}

// Entry i is the result of pushing the byte i through eight shift steps, low bit first. For i =
// 128, seven shifts bring it down to 1 and the eighth gives 0xEDB88320. The table is built on the
// first call and kept.
const uint32_t* CrcTable()
{
    static uint32_t table[256];
    static bool built = false;
    if (!built) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        built = true;
    }
    return table;
}

[[noreturn]] void LogAndEnd(const char* line)
{
    Informe_Log("%s", line);
    Calvid_EndProcess(1);
}
} // namespace

// The usual CRC-32, with the register inverted before and after. Empty input gives 0, and the text
// "123456789" gives 0xCBF43926.
uint32_t File_Crc32Block(const void* data, size_t size)
{
    const uint32_t* table = CrcTable();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Zero is a valid sum (an empty file has it), so failure has no return value: a null, empty or
// unreadable path ends the process.
uint32_t File_Crc32(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!path || !path[0] || !ReadWhole(path, &bytes, -1, nullptr))
        LogAndEnd("Error");
    return File_Crc32Block(bytes.data(), bytes.size());
}

void File_EncodeFile(const char* folder, const char* name)
{
    if (!name || !name[0])
        return;
    const std::string path = Join(folder, name);
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    if (!ReadWhole(path, &bytes, kEncodeMaxBytes, &tooLarge)) {
        if (tooLarge) {
            Informe_Log("Fichero demasiado grande para cifrarlo: %s", path.c_str());
            return;
        }
        Calvid_Error("[ERROR] No se ha podido leer el fichero a cifrar %s \n", path.c_str());
    }
    // Works in place on the copy in memory. It gets the bare name, not the path, so the folder
    // plays no part in the call.
    File_Scramble(name, 1, bytes.data(), bytes.size());
    const std::string copy = path + kEncipheredExtension;
    if (!Plat_FileWriteReplace(copy.c_str(), bytes.data(), bytes.size()))
        Calvid_Error("[ERROR] No se ha podido escribir el fichero cifrado %s \n", copy.c_str());
    // Reached only after a copy was attempted; the early returns above leave the generator as it
    // was.
    Prng_Seed(static_cast<uint32_t>(std::time(nullptr)));
}

namespace {
// The names of the folder's entries matching pattern, but "." and "..";
// taken whole before anything is written, so no listing sees its own copies.
std::vector<std::string> ListNames(const char* folder, const char* pattern)
{
    std::vector<std::string> names;
    PlatFileInfo info {};
    PlatFind find = Plat_FindFirst(Join(folder, pattern).c_str(), &info);
    if (!find)
        return names;
    // Plat_FindFirst has already filled info with the first match, so the body runs before the
    // first Plat_FindNext.
    do {
        if (std::strcmp(info.name, ".") && std::strcmp(info.name, ".."))
            names.emplace_back(info.name);
    } while (Plat_FindNext(find, &info));
    Plat_FindClose(find);
    return names;
}
} // namespace

void File_EncodeFolder(const char* folder)
{
    for (const std::string& name : ListNames(folder, "*.*")) {
        bool skipped = false;
        for (const char* part : kSkippedExtensions)
            skipped = skipped || name.find(part) != std::string::npos;
        if (!skipped && IsPlainFile(Join(folder, name.c_str())))
            File_EncodeFile(folder, name.c_str());
        // A folder of large files takes a while; a signal ends the start here.
        Plat_PollSignal();
    }
}

void File_WriteChecksum(const char* path, uint32_t crc, const char* gameKey)
{
    char text[16];
    // The largest value, 4294967295, takes ten digits and fits with its terminator.
    veStr_Format(text, sizeof text, "%u", crc);
    const std::string name = std::string(path ? path : "") + kChecksumExtension;
    // The key holds the path exactly as passed, plus the extension and gameKey, so another
    // spelling of the same path gives another key.
    const std::string key = name + (gameKey ? gameKey : "");
    File_Scramble(key.c_str(), 1, reinterpret_cast<uint8_t*>(text), std::strlen(text));
    if (!Plat_FileWriteReplace(name.c_str(), text, std::strlen(text)))
        LogAndEnd("Error escribiendo fichero de control");
}

void File_WriteChecksums(const char* folder, const char* gameKey)
{
    // Without a game key no checksum file is written at all.
    if (!gameKey || !gameKey[0])
        return;
    for (const std::string& name : ListNames(folder, kLevelPattern)) {
        const std::string path = Join(folder, name.c_str());
        if (IsPlainFile(path))
            File_WriteChecksum(path.c_str(), File_Crc32(path.c_str()), gameKey);
    }
}

namespace {
// Splits off the text up to the next single blank; false when there is none.
bool SplitBlank(std::string* rest, std::string* field)
{
    // Two blanks in a row yield an empty field: "1.0  2.0" splits into "1.0", then "".
    const size_t blank = rest->find(' ');
    if (blank == std::string::npos)
        return false;
    *field = rest->substr(0, blank);
    rest->erase(0, blank + 1);
    return true;
}

bool StartsFirstFrame(const std::string& line)
{
    // The seventh character is checked so that "time 01" does not pass for the first frame.
    return line.compare(0, 6, "time 0") == 0 && (line.size() == 6 || line[6] == ' ' || line[6] == '\t');
}

// Carried from line to line through one animation; reference is the second field of the first root
// line that splits, kept as text so that it is written back unchanged.
struct RootRepair {
    int keepRootOffset;
    float heightOffset;
    bool haveReference = false;
    std::string reference;
};

// A root-bone line, repaired; unchanged when it does not split in four.
std::string RepairRootLine(const std::string& line, RootRepair* repair)
{
    // The caller has matched the prefix "  0 ", which makes substr(4) valid. With heightOffset 5
    // and keepRootOffset 0, "  0 1.0 2.0 3.0 0 0 0" becomes "  0 1.0 2.0 8.000000 0 0 0".
    std::string rest = line.substr(4), x, y, z;
    if (!SplitBlank(&rest, &x) || !SplitBlank(&rest, &y) || !SplitBlank(&rest, &z))
        return line;
    if (!repair->haveReference) {
        repair->reference = y;
        repair->haveReference = true;
    }
    if (repair->keepRootOffset)
        y = repair->reference;
    // A zero offset skips the reformatting, so the field keeps its original digits.
    if (repair->heightOffset != 0.0f) {
        char* end = nullptr;
        const double value = std::strtod(z.c_str(), &end);
        // A third field that is not a number is left as it was.
        if (end && end != z.c_str() && *end == '\0') {
            char text[64];
            veStr_Format(text, sizeof text, "%.6f", value + static_cast<double>(repair->heightOffset));
            z = text;
        }
    }
    return "  0 " + x + " " + y + " " + z + " " + rest;
}
} // namespace

void File_RepairAnimation(const char* folder, int keepRootOffset, float heightOffset)
{
    const std::string source = Join(folder, kAnimationName);
    if (!Plat_FileExists(source.c_str()) || !IsPlainFile(source))
        return;
    std::vector<uint8_t> bytes;
    if (!ReadWhole(source, &bytes, -1, nullptr))
        Calvid_Error("[ERROR] No se ha podido leer el fichero %s \n", source.c_str());
    RootRepair repair {keepRootOffset, heightOffset, false, {}};
    bool inFrames = false, firstFrameSeen = false;
    std::string out;
    size_t start = 0;
    // A last line without a newline is still taken, and a closing newline adds no empty line:
    // "a\nb" comes out as "a\r\nb\r\n".
    while (start < bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        std::string line(reinterpret_cast<const char*>(bytes.data()) + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines starting with "  0 " ahead of the first frame pass through untouched. inFrames is
        // never cleared, so the root lines of later frames are repaired too.
        if (!firstFrameSeen && StartsFirstFrame(line)) {
            firstFrameSeen = true;
            inFrames = true;
        } else if (inFrames && line.compare(0, 4, "  0 ") == 0) {
            line = RepairRootLine(line, &repair);
        }
        out += line;
        out += "\r\n";
    }
    const std::string target = Join(folder, kRepairedAnimationName);
    if (!Plat_FileWriteReplace(target.c_str(), out.data(), out.size()))
        Calvid_Error("[ERROR] No se ha podido crear el fichero %s \n", target.c_str());
}
