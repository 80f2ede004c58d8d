/*
 * Keeps the process log, writes the error file and ends the program. Informe_SystemReport starts
 * the log afresh with a header and, on request, a description of the machine; Informe_Log then
 * appends to it, so lines logged before the report are lost. Calvid_Error logs the failure, shuts
 * everything down, writes the error file, tells the player and exits, while Calvid_Exit and
 * Calvid_ExitFailed take a shorter path to the same end. Text is handled in Windows-1252 and
 * turned into UTF-8 as it is written to a file. The log handle and the flags beside it are shared
 * state that decides whether a failed write ends the program or just stops the log.
 */
#include "Shell/Informe.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Commands/CmdExternal.h"
#include "Commands/CmdShell.h"
#include "Platform/Clock.h"
#include "Platform/Encoding.h"
#include "Platform/System.h"
#include "Shell/Shell.h"

namespace {
// Equal to the length of the report's title line, so the rules of asterisks above and below it
// frame it exactly.
constexpr int kRuleWidth = 50;
// Windows-1252 text grows at most threefold as UTF-8.
constexpr size_t kUtf8LineSize = kLogLineSize * 3 + 2;
constexpr const char* kUnknown = "<Desconocido>";

// Called with the exit code just before the process ends; null when nothing has been set.
Calvid_ExitHook gExitHook = nullptr;
// Set by the first critical error and not cleared again, so errors raised while that one is being
// handled are ignored.
int gErrorUnderWay = 0;
// The process log, open from its first line to the end of the process.
PlatFile gLog = nullptr;
// Decides what a failed log write means: a critical error while 0, the end of logging while 1.
int gGameUnderWay = 0;
int gLogStopped = 0;
// Free memory at the first Informe_MemoryData call, the base for later growth; 0 means no base has
// been taken.
uint64_t gFirstFreeKb = 0;
// Holds a signed result in an unsigned variable. Readers cast it back to int64_t, so a shrinking
// use of memory comes out negative.
uint64_t gGrowthMb = 0;

// The hook runs before std::exit, and so before exit handlers and the destructors of static
// objects.
[[noreturn]] void EndProcess(int exitCode)
{
    if (gExitHook)
        gExitHook(exitCode);
    std::exit(exitCode);
}

// Writes a Windows-1252 line as UTF-8 followed by a line feed.
int WriteLine(PlatFile file, const char* text)
{
    char utf8[kUtf8LineSize];
    // One byte is held back from the conversion, because the line feed replaces the terminator and
    // the write then covers n + 1 bytes without a terminator. Text and line feed go out in one
    // write, and a partial write counts as failure.
    Plat_Cp1252ToUtf8(text, utf8, sizeof utf8 - 1);
    const size_t n = std::strlen(utf8);
    utf8[n] = '\n';
    return Plat_FileWrite(file, utf8, n + 1) == static_cast<int64_t>(n + 1) ? 1 : 0;
}

// Declared apart from its definition because GCC does not accept the attribute in this position on
// a definition. It has the compiler check the arguments against the format.
int WriteFormat(PlatFile file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int WriteFormat(PlatFile file, const char* format, ...)
{
    char line[kLogLineSize];
    VE_STR_FORMAT_ARGS(line, format);
    return WriteLine(file, line);
}

void WriteRule(PlatFile file, char c)
{
    char rule[kRuleWidth + 1];
    std::memset(rule, c, kRuleWidth);
    rule[kRuleWidth] = '\0';
    WriteLine(file, rule);
}

// A row matches on vendor, family and an inclusive range of models. Because the first match wins,
// a row for a whole family has to stand below the rows for its single models.
struct CpuModelName {
    const char* vendor;
    uint32_t family;
    int modelLow; // -1: any model of the family
    int modelHigh;
    const char* name;
};

// Checked in order; the first row that matches names the processor.
const CpuModelName kCpuModels[] = {
    {"GenuineIntel", 3, -1, -1, "80386"},
    {"GenuineIntel", 4, -1, -1, "80486"},
    {"GenuineIntel", 5, 0, 0, "Pentium 60/66 A-step"},
    {"GenuineIntel", 5, 1, 1, "Pentium 60/66"},
    {"GenuineIntel", 5, 2, 2, "Pentium 75 - 200"},
    {"GenuineIntel", 5, 3, 3, "OverDrive PODP5V83"},
    {"GenuineIntel", 5, 4, 4, "Pentium MMX"},
    {"GenuineIntel", 5, 7, 7, "Mobile Pentium 75 - 200"},
    {"GenuineIntel", 5, 8, 8, "Mobile Pentium MMX"},
    {"GenuineIntel", 5, -1, -1, "Pentium"},
    {"GenuineIntel", 6, 0, 0, "Pentium Pro A-step"},
    {"GenuineIntel", 6, 1, 1, "Pentium PRO"},
    {"GenuineIntel", 6, 3, 3, "Pentium II (Klamath)"},
    {"GenuineIntel", 6, 5, 5, "Pentium II (Deschutes), Celeron (Covington), Mobile Pentium II (Dixon)"},
    {"GenuineIntel", 6, 6, 6, "Mobile Pentium II, Celeron (Mendocino)"},
    {"GenuineIntel", 6, 7, 7, "Pentium III (Katmai)"},
    {"GenuineIntel", 6, 8, 8, "Pentium III (Coppermine)"},
    {"GenuineIntel", 6, 9, 9, "Mobile Pentium III, Pentium M (Banias)"},
    {"GenuineIntel", 6, 10, 10, "Pentium III (0.18 \xB5m)"},
    {"GenuineIntel", 6, 11, 11, "Pentium III (0.13 \xB5m)"},
    {"GenuineIntel", 6, 13, 13, "Pentium M (Dothan)"},
    {"GenuineIntel", 6, 14, 14, "Pentium M o Core Duo (Yonah)"},
    {"GenuineIntel", 6, 15, 15, "Core 2 Duo"},
    {"GenuineIntel", 6, 22, 22, "Celeron"},
    {"GenuineIntel", 6, 23, 23, "Core 2 Duo"},
    {"GenuineIntel", 6, 26, 26, "Core i7"},
    {"GenuineIntel", 6, 28, 28, "Atom"},
    {"GenuineIntel", 6, 29, 29, "Xeon"},
    {"GenuineIntel", 6, 30, 30, "Core i5 o Core i7"},
    {"GenuineIntel", 6, 37, 37, "Core i3 o Core i5"},
    {"GenuineIntel", 6, 42, 42, "Core i3 o Core i5"},
    {"GenuineIntel", 6, 44, 44, "Core i7"},
    {"GenuineIntel", 6, 45, 45, "Xeon"},
    {"GenuineIntel", 6, 0, 15, "Pentium PRO, II, III"},
    {"GenuineIntel", 7, -1, -1, "Itanium (IA-64)"},
    {"GenuineIntel", 15, 0, 0, "Pentium IV Willamette (0.18 \xB5m)"},
    {"GenuineIntel", 15, 1, 1, "Pentium IV (0.18 \xB5m)"},
    {"GenuineIntel", 15, 2, 2, "Pentium IV Northwood (0.13 \xB5m)"},
    {"GenuineIntel", 15, 3, 3, "Pentium IV Prescott (0.09 \xB5m)"},
    {"GenuineIntel", 15, 4, 4, "Pentium IV Prescott (0.09 \xB5m)"},
    {"GenuineIntel", 15, 6, 6, "Pentium IV Extreme Edition, Presler (65 nm)"},
    {"GenuineIntel", 15, -1, -1, "Pentium IV"},
    {"AuthenticAMD", 4, -1, -1, "Am486"},
    {"AuthenticAMD", 5, 0, 0, "K5 SSA5 (PR75, PR90, PR100)"},
    {"AuthenticAMD", 5, 1, 1, "K5 5k86 (PR120, PR133)"},
    {"AuthenticAMD", 5, 2, 2, "K5 5k86 (PR166)"},
    {"AuthenticAMD", 5, 3, 3, "K5 modelo 3"},
    {"AuthenticAMD", 5, 6, 6, "K6 modelo 6"},
    {"AuthenticAMD", 5, 7, 7, "K6 modelo 7"},
    {"AuthenticAMD", 5, 8, 8, "K6-2"},
    {"AuthenticAMD", 5, 9, 9, "K6-III"},
    {"AuthenticAMD", 5, 13, 13, "K6-2+,  K6-III+"},
    {"AuthenticAMD", 5, -1, -1, "K5, K6"},
    {"AuthenticAMD", 6, 0, 0, "K7 Athlon modelo 0"},
    {"AuthenticAMD", 6, 1, 1, "K7 Athlon modelo 1"},
    {"AuthenticAMD", 6, 2, 2, "K7 Athlon modelo 2"},
    {"AuthenticAMD", 6, 3, 3, "K7 Duron"},
    {"AuthenticAMD", 6, 4, 4, "K7 Athlon (Thunderbird)"},
    {"AuthenticAMD", 6, 6, 6, "K7 Athlon XP MP (Palomino)"},
    {"AuthenticAMD", 6, 7, 7, "K7 Duron (Morgan)"},
    {"AuthenticAMD", 6, 8, 8, "K7 Athlon XP / Duron (Applebred/Thoroughbred)"},
    {"AuthenticAMD", 6, 10, 10, "K7 Athlon XP (Barton)"},
    {"AuthenticAMD", 6, -1, -1, "K7 - Athlon, Duron"},
    {"AuthenticAMD", 15, 4, 4, "K8 Athlon 64 (0.13 \xB5m 754)"},
    {"AuthenticAMD", 15, 5, 5, "K8 Athlon 64 FX lub Opteron"},
    {"AuthenticAMD", 15, 7, 7, "K8 Athlon 64 (0.13 \xB5m 939)"},
    {"AuthenticAMD", 15, -1, -1, "K8 Athlon 64"},
    {"CentaurHauls", 6, -1, -1, "VIA C7-M"},
    {"GenuineTMx86", 5, -1, -1, "Transmeta TMx86"},
    {"GenuineTMx86", 15, -1, -1, "Transmeta TMx86"},
};

// Intel family 6 model 12 has no row of its own and falls through to the 0 to 15 range, "Pentium
// PRO, II, III"; model 60 matches no row and gives the unknown text.
const char* CpuModelNameOf(const PlatCpuInfo& cpu)
{
    for (const CpuModelName& row : kCpuModels) {
        if (std::strcmp(row.vendor, cpu.vendor) != 0 || row.family != cpu.family)
            continue;
        // Has to come before the range test: cast to unsigned, -1 would become the largest value
        // and nothing would match.
        if (row.modelLow < 0)
            return row.name;
        if (cpu.model >= static_cast<uint32_t>(row.modelLow) && cpu.model <= static_cast<uint32_t>(row.modelHigh))
            return row.name;
    }
    return kUnknown;
}

// Splits "Name 6.1.0 arch" into the name and the first three numbers of the
// version; returns 0 when the text holds no name.
int SplitOsVersion(const char* text, char* name, size_t nameSize, long numbers[3])
{
    // Numbers the text does not give stay 0, so "Linux 5.10" yields 5, 10 and 0.
    numbers[0] = numbers[1] = numbers[2] = 0;
    const char* p = text;
    while (*p && *p != ' ')
        ++p;
    veStr_CopyN(name, nameSize, text, static_cast<size_t>(p - text));
    if (name[0] == '\0')
        return 0;
    // The name keeps a space at its end, which the report prints with it.
    veStr_Append(name, nameSize, " ");
    while (*p == ' ')
        ++p;
    // The digit test keeps strtol from accepting a sign or blanks. "5.15.0-91" gives 5, 15 and 0:
    // the "-" after the third number is not a dot and ends the loop.
    for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i) {
        char* end = nullptr;
        numbers[i] = std::strtol(p, &end, 10);
        p = end;
        if (*p != '.')
            break;
        ++p;
    }
    return 1;
}

// Indexed from 0 for Sunday. The last name is split in two literals because "b", "a" and "d" are
// hexadecimal digits and would be taken into the \xE1 escape; other texts here are split for the
// same reason.
const char* const kDayNames[7] = {
    "Domingo", "Lunes", "Martes", "Mi\xE9rcoles", "Jueves", "Viernes", ("S\xE1" "bado"),
};
} // namespace

// There is room for one hook: a new one replaces the last, and null removes it.
void Calvid_SetExitHook(Calvid_ExitHook hook)
{
    gExitHook = hook;
}

// Ends the process through the hook alone, without logging or shutting anything down.
void Calvid_EndProcess(int exitCode)
{
    EndProcess(exitCode);
}

void Informe_Log(const char* format, ...)
{
    if (!ShellVars.LogEnabled || gLogStopped)
        return;
    char line[kLogLineSize];
    VE_STR_FORMAT_ARGS(line, format);
    // Appending creates the log when it went missing, as a text-mode append
    // does, and never empties one. Every line is one write of its own, so a
    // crash loses nothing already logged.
    if (!gLog)
        gLog = Plat_FileOpen(kProcessLogName, PLAT_FILE_APPEND);
    if (gLog && WriteLine(gLog, line))
        return;
    // Calvid_Error logs too, and that write may fail in turn and come back here. The nested
    // Calvid_Error then returns at once because an error is already under way, so this goes one
    // level deep; the return below serves that case.
    if (!gGameUnderWay) {
        Calvid_Error("%s\n No ha podido escribir en el fichero 'Informe_Zorvane_3D.log'\n", line);
        return;
    }
    // Once a game is under way the log is not worth the game: it stops,
    // once, and says so where the player's launcher sees it.
    gLogStopped = 1;
    Plat_FileClose(gLog);
    gLog = nullptr;
    // This text bypasses WriteLine, so its accented letter is already spelled in UTF-8.
    std::fprintf(stderr,
                 "Zorvane 3D: No ha podido escribir en el fichero 'Informe_Zorvane_3D.log'; el informe se detiene "
                 "aqu\xC3\xAD y el juego sigue.\n");
    std::fflush(stderr);
}

void Informe_SetGameUnderWay(int underWay)
{
    gGameUnderWay = underWay ? 1 : 0;
}

// Does not end logging for good: with the stop flag cleared, the next Informe_Log opens the file
// again for appending. A failed write is also a critical error again until the game is reported
// under way.
void Informe_CloseLog(void)
{
    Plat_FileClose(gLog);
    gLog = nullptr;
    gLogStopped = 0;
    gGameUnderWay = 0;
}

int Informe_CountBits(uint32_t mask)
{
    int count = 0;
    // Each round clears the lowest set bit, so the loop runs once per set bit: 11 becomes 10, then
    // 8, then 0, giving 3. A mask of 0 gives 0.
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}

void Informe_CpuFeatures(const PlatCpuInfo& cpu, char* out, size_t size)
{
    constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26; // leaf 1, EDX
    constexpr uint32_t kSse3 = 1u << 0;                                    // leaf 1, ECX
    constexpr uint32_t kNx = 1u << 20, k3dNow = 1u << 31;                  // leaf 0x80000001, EDX
    if (!out || size == 0)
        return;
    // Starts from an empty string, which is the result when no feature is found; each name added
    // brings its own space, so a filled list ends in one.
    out[0] = '\0';
    if (cpu.featuresEdx & kMmx)
        veStr_Append(out, size, "MMX ");
    if (cpu.extFeaturesEdx & k3dNow)
        veStr_Append(out, size, "3DNow! ");
    if (cpu.featuresEdx & kSse)
        veStr_Append(out, size, "SSE ");
    if (cpu.featuresEdx & kSse2)
        veStr_Append(out, size, "SSE2 ");
    if (cpu.featuresEcx & kSse3)
        veStr_Append(out, size, "SSE3 ");
    if (cpu.extFeaturesEdx & kNx)
        veStr_Append(out, size, "NX ");
}

// Returns a status, not a count: 0 when the topology lines were written, 1 when nothing was
// written and the caller has to give a count of its own.
int Informe_ProcessorCount(PlatFile report)
{
    PlatCpuTopology topology {};
    if (!Plat_GetCpuTopology(&topology))
        return 1;
    return Informe_WriteTopology(report, topology);
}

int Informe_WriteTopology(PlatFile report, const PlatCpuTopology& topology)
{
    if (topology.logical <= 0)
        return 1;
    // A count the kernel did not give is left out, never written as 0.
    if (topology.numaNodes > 0)
        WriteFormat(report, "N\xFAmero de nodos NUMA: %d", topology.numaNodes);
    if (topology.sockets > 0)
        WriteFormat(report, "N\xFAmero f\xEDsico de z\xF3" "calos: %d", topology.sockets);
    if (topology.cores > 0)
        WriteFormat(report, "N\xFAmero de n\xFA" "cleos del procesador: %d", topology.cores);
    WriteFormat(report, "N\xFAmero de procesadores l\xF3gicos: %d", topology.logical);
    if (topology.cachesKnown)
        WriteFormat(report, "N\xFAmero de procesadores caches L1/L2/L3: %d/%d/%d", topology.caches[0],
                    topology.caches[1], topology.caches[2]);
    return 0;
}

void Informe_WriteAdapter(PlatFile report, const PlatVideoAdapter& adapter)
{
    // Linux tells no BIOS, DAC or build of the adapter: those lines are left
    // out, and so is any other whose value the kernel did not give.
    WriteLine(report, "--- Unidad de Procesamiento Gr\xE1" "fico (GPU) ---");
    if (adapter.provider[0])
        WriteFormat(report, "Adaptador: %s %s", adapter.provider, adapter.driver);
    else
        WriteFormat(report, "Adaptador: %s", adapter.driver);
    if (adapter.chip[0])
        WriteFormat(report, "Tipo de chip: %s", adapter.chip);
    // Shifting by 20 turns bytes into whole megabytes: 536870912 gives 512. Anything below one
    // megabyte gives 0 and is left out like an unknown value.
    if (adapter.memoryBytes >> 20)
        WriteFormat(report, "Memoria: %" PRIu64 " MBytes", adapter.memoryBytes >> 20);
    if (adapter.driverVersion[0])
        WriteFormat(report, "Versi\xF3n del 'driver' de v\xED" "deo: %s", adapter.driverVersion);
    WriteLine(report, "");
}

// With readSystem equal to 1 the log begins with the header and the machine's data; any other
// value writes the header alone.
void Informe_SystemReport(int readSystem)
{
    PlatSystemTime now {};
    char computer[256];
    char user[256];
    PlatCpuInfo cpu {};
    char os[256];
    PlatVideoAdapter adapter {};
    int haveAdapter = 0;
    int haveOs = 0;
    // The name buffers are filled just here and read below under the same condition; os also needs
    // haveOs, since it has no substitute text when the call fails.
    if (readSystem == 1) {
        Plat_GetLocalTime(&now);
        if (!Plat_GetComputerName(computer, sizeof computer))
            veStr_Copy(computer, sizeof computer, kUnknown);
        if (!Plat_GetUserName(user, sizeof user))
            veStr_Copy(user, sizeof user, kUnknown);
        Plat_GetCpuInfo(&cpu);
        haveOs = Plat_GetOsVersion(os, sizeof os);
        haveAdapter = Plat_GetVideoAdapter(&adapter);
    }

    // The shared handle is closed before the file is created anew through a local one. Once that
    // is closed as well, the next Informe_Log appends after the report.
    Informe_CloseLog();
    PlatFile file = Plat_FileOpen(kProcessLogName, PLAT_FILE_CREATE);
    if (!file) {
        Calvid_Error("[ERROR] No se ha podido crear el fichero 'Informe_Zorvane_3D.log'\n");
        return;
    }
    WriteRule(file, '*');
    WriteLine(file, "*  Fichero de informe de procesos de Zorvane 3D  *");
    WriteRule(file, '*');
    WriteLine(file, "");
    WriteRule(file, '=');
    WriteFormat(file, "%s v%s %s", ProductName, ProductVersion, ProductBuild);
    WriteLine(file, "Compilaci\xF3n --> Fecha:Dec 15 2020, Hora:08:39:51");
    WriteRule(file, '=');
    WriteLine(file, "");

    if (readSystem == 1) {
        WriteLine(file, "--- PC ---");
        WriteFormat(file, "Nombre: %s", computer);
        WriteFormat(file, "Usuario: %s", user);
        WriteLine(file, "");

        // All six names with their spaces take 28 characters, so 64 bytes leave room for a few
        // more.
        char features[64];
        Informe_CpuFeatures(cpu, features, sizeof features);
        WriteLine(file, "--- Unidad Central de Procesamiento (CPU) ---");
        WriteFormat(file, "Fabricante: %s", cpu.vendor);
        WriteFormat(file, "Nombre: %s --> %s", CpuModelNameOf(cpu), cpu.brand);
        WriteFormat(file, "Familia seg\xFAn Reg: %s Family %u Model %u Stepping %u", cpu.architecture, cpu.family,
                    cpu.model, cpu.stepping);
        WriteFormat(file, "Familia seg\xFAn CPU: Familia:%u  Modelo:%u  Stepping:%u", cpu.family, cpu.model,
                    cpu.stepping);
        WriteFormat(file, "Velocidad: %u MHz", cpu.mhz);
        WriteFormat(file, "Instrucciones extendidas: %s", features);
        // If the topology gave no lines, the count from the processor data stands in for it.
        if (Informe_ProcessorCount(file) != 0)
            WriteFormat(file, "N\xFAmero de procesadores l\xF3gicos: %u", cpu.processorCount);
        WriteLine(file, "");

        char osName[256];
        long version[3];
        if (haveOs && SplitOsVersion(os, osName, sizeof osName, version)) {
            WriteLine(file, "--- Sistema Operativo ---");
            WriteFormat(file, "Nombre: %s%s", osName, "");
            WriteFormat(file, "Versi\xF3n interna: %ld.%ld", version[0], version[1]);
            WriteFormat(file, "Actualizaci\xF3n: %s", "");
            WriteFormat(file, "Build: %ld", version[2]);
            WriteLine(file, "");
        }

        if (haveAdapter)
            Informe_WriteAdapter(file, adapter);

        WriteLine(file, "");
        // The remainder keeps an odd day number inside the seven names.
        WriteFormat(file, "Fecha actual: %s %ld - %ld - %ld", kDayNames[now.dayOfWeek % 7], static_cast<long>(now.day),
                    static_cast<long>(now.month), static_cast<long>(now.year));
        WriteFormat(file, "Hora actual: %ld:%ld:%ld", static_cast<long>(now.hour), static_cast<long>(now.minute),
                    static_cast<long>(now.second));
        WriteLine(file, "");
    }
    Plat_FileClose(file);
}

// The first call takes the base and later ones also log the growth since then. From 2048000 KB
// free down to 1536000 KB the difference is 512000 KB, logged as 500 MB.
void Informe_MemoryData(void)
{
    PlatMemoryStatus status {};
    Plat_GetMemoryStatus(&status);
    const uint64_t totalKb = status.totalPhys >> 10;
    const uint64_t freeKb = status.availPhys >> 10;
    const uint64_t usedKb = totalKb - freeKb;
    Informe_Log("\n--- Datos de memoria del sistema ---");
    Informe_Log("Memoria Total  : %" PRIu64 " MBytes ( %" PRIu64 " KBytes )", totalKb >> 10, totalKb);
    Informe_Log("Memoria Libre  : %" PRIu64 " MBytes ( %" PRIu64 " KBytes )", freeKb >> 10, freeKb);
    Informe_Log("Memoria Ocupada: %" PRIu64 " MBytes ( %" PRIu64 " KBytes ) %d %%", usedKb >> 10, usedKb,
                static_cast<int>(status.memoryLoad));
    if (gFirstFreeKb != 0) {
        // Both sides are made signed before subtracting: when more memory is free than at the
        // start the growth is negative, and unsigned arithmetic would turn it into a huge number.
        const int64_t grownKb = static_cast<int64_t>(gFirstFreeKb) - static_cast<int64_t>(freeKb);
        gGrowthMb = static_cast<uint64_t>(grownKb >> 10);
        Informe_Log("Memoria Ocupada desde el inicio: %" PRId64 " Mbytes", static_cast<int64_t>(gGrowthMb));
    } else {
        gFirstFreeKb = freeKb;
    }
    Informe_Log("%s", "");
}

// Stays 0 until Informe_MemoryData has run a second time, and changes only when that runs again.
int64_t Informe_MemoryGrowthMb(void)
{
    return static_cast<int64_t>(gGrowthMb);
}

// "abc [E] x" becomes "--- [E] x": the text before the bracket turns into dashes and the character
// next to it into a space. Without a bracket the whole text is dashes; with one at the start
// nothing changes.
void Informe_MaskErrorText(const char* text, char* out, int outSize)
{
    if (outSize <= 0)
        return;
    veStr_Copy(out, static_cast<size_t>(outSize), text);
    char* bracket = std::strchr(out, '[');
    char* stop = bracket ? bracket : out + std::strlen(out);
    for (char* p = out; p < stop; ++p)
        *p = '-';
    if (bracket && bracket > out)
        bracket[-1] = ' ';
}

void Informe_LogErrorTrail(void)
{
    // The error file masks every text before its first "[", which hides all
    // of a loader's entry (its file, record and value); the process log keeps
    // them whole. Taken before the release, whose own failures would push the
    // oldest entries out of the 30-entry log.
    const int count = veError_GetCount();
    Informe_Log("Errores secundarios:%3i", count);
    for (int i = count - 1; i >= 0; --i) {
        int32_t code = 0;
        const char* text = nullptr;
        if (!veError_GetEntry(i, &code, &text))
            continue;
        char line[sizeof(veErrorEntry::text)];
        veStr_Copy(line, sizeof line, text);
        // WriteLine adds its own line feed, so one left at the end of an entry would put a blank
        // line into the log.
        veStr_TrimRight(line);
        Informe_Log("Error#:%3i, C\xF3" "digo#:%3i, Info: %s", i, static_cast<int>(code), line);
    }
}

// Returns 1 only if each line went out whole, which the caller uses to choose what to tell the
// player.
int Informe_WriteErrorFile(const char* message)
{
    PlatFile file = Plat_FileOpen(kErrorLogName, PLAT_FILE_CREATE);
    if (!file)
        return 0;
    bool written = WriteFormat(file, "Mensaje de error: %s\n", message);
    const int count = veError_GetCount();
    // The write stands to the left of && so that it is still carried out after an earlier failure;
    // the other way round, one failed line would suppress the rest.
    written = WriteFormat(file, "Errores secundarios:%3i", count) && written;
    for (int i = count - 1; i >= 0; --i) {
        int32_t code = 0;
        const char* text = nullptr;
        if (!veError_GetEntry(i, &code, &text))
            continue;
        char masked[sizeof(veErrorEntry::text)];
        Informe_MaskErrorText(text, masked, sizeof masked);
        written = WriteFormat(file, "Error#:%3i, C\xF3" "digo#:%3i, Info: %s", i, static_cast<int>(code), masked) &&
                  written;
    }
    written = WriteLine(file, "\nConsulta el fichero 'Brisko.Log'. Podr\xED" "a contener errores relacionados con el "
                              "'driver' de v\xED" "deo.") &&
              written;
    Plat_FileClose(file);
    // A file the disk had no room for is no file to send the player to.
    if (!written)
        Plat_FileDelete(kErrorLogName);
    return written ? 1 : 0;
}

// The order matters: the message and the error trail are logged before the shutdown, and the
// player is told after it. Normally this does not return, but a call made while another error is
// being handled does, so callers need a return of their own behind it.
void Calvid_Error(const char* format, ...)
{
    if (gErrorUnderWay)
        return;
    gErrorUnderWay = 1;

    char message[kErrorMessageSize];
    // Formatted before the shutdown, as the arguments may point into memory that is released
    // there.
    VE_STR_FORMAT_ARGS(message, format);

    Informe_Log("\n***********************************");
    Informe_Log("********** ERROR CRITICO **********");
    Informe_Log("***********************************");
    Informe_Log("En este punto se ha producido el error cr\xEDtico: %s", message);
    Informe_Log("Se procede a liberar la memoria y cerrar el programa.");
    Informe_LogErrorTrail();
    Calvid_ShutdownAll();
    Informe_Log("**SALIDA** por error: %s", message);

    // The 80 extra bytes hold the longer of the two closing sentences, so a full-length message is
    // not cut.
    char boxText[kErrorMessageSize + 80];
    // Written after the shutdown, so its list of secondary errors can include failures of the
    // release itself, which the trail in the log was taken too early to show.
    if (Informe_WriteErrorFile(message)) {
        veStr_Format(boxText, sizeof boxText, "%s\n\nM\xE1s informaci\xF3n en el fichero 'Zor3d.Log'", message);
        Plat_MessageBox(nullptr, boxText, kErrorBoxTitle, PLAT_MB_OK | PLAT_MB_ICONERROR);
        Plat_ShowFile(kErrorLogName);
    } else {
        veStr_Format(boxText, sizeof boxText, "%s\nNo se ha podido escribir en el fichero 'Zor3d.log'", message);
        Plat_MessageBox(nullptr, boxText, kErrorBoxTitle, PLAT_MB_OK | PLAT_MB_ICONERROR);
    }
    EndProcess(1);
}

namespace {
[[noreturn]] void ExitV(int exitCode, const char* format, va_list args)
{
    char message[kErrorMessageSize];
    // The message is built first because its arguments may not outlive the shutdown.
    veStr_FormatV(message, sizeof message, format, args);

    Calvid_ShutdownAll();
    Informe_Log("%s\n", message);
    // An empty name or "nada", in upper or lower case, means there is no program to start. The
    // start comes after the shutdown, so this program has released its own things by then.
    if (ProgramToRun[0] != '\0' && veStr_ICompare(ProgramToRun, "nada") != 0)
        Cmd_StartProgramLine(ProgramToRun);
    EndProcess(exitCode);
}
} // namespace

// Ends with exit code 0, and Calvid_ExitFailed with 1, which is their only difference. ExitV does
// not return, so no va_end follows in either.
void Calvid_Exit(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ExitV(0, format, args);
}

void Calvid_ExitFailed(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ExitV(1, format, args);
}
