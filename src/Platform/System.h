#pragma once
// System services: names, memory, processor data, message boxes, starting
// programs and showing files, shared libraries.
#include <cstddef>
#include <cstdint>

#include "Platform/Window.h"

// Windows-1252. Return 1, or 0 when the name is unknown or had to be cut
// (the buffer then holds what fitted, always terminated).
int Plat_GetUserName(char* out, size_t size);
int Plat_GetComputerName(char* out, size_t size);

// MEMORYSTATUS in bytes.
struct PlatMemoryStatus {
    uint32_t memoryLoad; // percent
    uint64_t totalPhys;
    uint64_t availPhys;
    uint64_t totalPageFile;
    uint64_t availPageFile;
    uint64_t totalVirtual;
    uint64_t availVirtual;
};
void Plat_GetMemoryStatus(PlatMemoryStatus* out);

struct PlatCpuInfo {
    char vendor[13];        // CPUID leaf 0
    char brand[49];         // CPUID leaves 0x80000002-4
    uint32_t family, model, stepping;
    uint32_t featuresEdx, featuresEcx; // CPUID leaf 1
    uint32_t extFeaturesEdx;           // CPUID leaf 0x80000001 (3DNow!, NX); 0 when absent
    uint32_t mhz;           // from /proc/cpuinfo or /sys, 0 when unknown
    uint32_t processorCount;
    uint32_t pageSize;
    char architecture[32];
};
void Plat_GetCpuInfo(PlatCpuInfo* out);
// Operating-system name and version for the report ("Linux 6.1.0 x86_64").
int Plat_GetOsVersion(char* out, size_t size);
// The processor topology as the kernel lists it: a count of 0 is unknown
// (caches: when cachesKnown is 0). Returns 1 when at least the logical
// processors were read. sysRoot stands for /sys (tests give a tree of their
// own).
struct PlatCpuTopology {
    int numaNodes;
    int sockets;
    int cores;
    int logical;
    int caches[3]; // level 1, 2 and 3, each instruction and data cache counted
    int cachesKnown;
};
int Plat_ReadCpuTopology(const char* sysRoot, PlatCpuTopology* out);
int Plat_GetCpuTopology(PlatCpuTopology* out);
// The first graphics adapter with a kernel driver; empty texts and a memory
// of 0 are what the kernel does not tell. Windows-1252. Returns 0 when no
// adapter was found.
struct PlatVideoAdapter {
    char provider[64];      // the PCI vendor's name
    char driver[64];        // the kernel driver
    char chip[64];          // "PCI vvvv:dddd"
    char driverVersion[64];
    uint64_t memoryBytes;
};
int Plat_ReadVideoAdapter(const char* sysRoot, PlatVideoAdapter* out);
int Plat_GetVideoAdapter(PlatVideoAdapter* out);

// MessageBox flags and answers (the Win32 values).
enum : uint32_t {
    PLAT_MB_OK = 0x0, PLAT_MB_OKCANCEL = 0x1, PLAT_MB_YESNO = 0x4,
    PLAT_MB_ICONERROR = 0x10, PLAT_MB_ICONQUESTION = 0x20, PLAT_MB_ICONWARNING = 0x30, PLAT_MB_ICONINFORMATION = 0x40,
    PLAT_MB_TYPEMASK = 0xF, PLAT_MB_ICONMASK = 0xF0,
};
enum : int { PLAT_IDOK = 1, PLAT_IDCANCEL = 2, PLAT_IDYES = 6, PLAT_IDNO = 7 };
// SDL: a real message box. Headless: title and text on standard error and
// the answer OK (or YES).
int Plat_MessageBox(PlatWindow owner, const char* text, const char* title, uint32_t flags);

// Scripted dialog answers (ZORVANE_DIALOG, read by Plat_Init): a comma-
// separated list, one answer per dialog shown, such as "ok:0:1,cancel" (OK
// with driver row 0 and resolution row 1, then Cancel), "about", "gen1",
// "gen2". The dialog model that reads them is the shell's. Stores the next
// answer (cut to the buffer) and returns 1; returns 0 when the list is
// exhausted or absent, and the caller then takes OK on the preselected rows.
int Plat_DialogNextAnswer(char* out, size_t size);
// Replaces the list (tests); null empties it.
void Plat_DialogSetScript(const char* answers);

// Starts a program with an argument vector (posix_spawn, never a shell),
// without waiting for it. argv[0] is the program, looked up in PATH; the
// vector ends with a null. Arguments are Windows-1252. Headless: recorded,
// not started. Returns 1 or 0.
int Plat_StartProgram(const char* const* argv);
// Windows show commands that the starts below take (WinExec's and
// ShellExecute's nCmdShow).
constexpr int kPlatShowHide = 0;
constexpr int kPlatShowNormal = 1;
// The same with the show command a level gives for the program's window.
// Another program's windows are out of this layer's reach, so only the
// hidden mode changes the start: the program runs with its standard input,
// output and error on the null device, showing nothing of itself on the
// game's terminal, as a hidden console shows nothing; any other mode starts
// it as Plat_StartProgram does (the desktop places its window). Headless
// records the mode with the line.
int Plat_StartProgramShown(const char* const* argv, int show);
// Whether a top-level window has exactly this title (Windows-1252). Other
// programs' windows are out of this layer's sight on every backend: only
// the program's own main window can answer 1; for any other title the
// answer is 0 ("no such window"), so a caller that waits for another
// program's window to close waits only its own time limit.
int Plat_FindWindowTitle(const char* title);
// Shows a file to the user (xdg-open in place of Notepad); not in headless.
int Plat_ShowFile(const char* systemPath);
// Opens a web address (xdg-open); not in headless.
int Plat_OpenUrl(const char* url);
// What headless recorded instead of starting: one line per request, the
// arguments joined by single blanks. index from 0; returns 0 past the end.
int Plat_GetStartedProgram(int index, char* out, size_t size);
// The show command recorded with request index (kPlatShowNormal for
// Plat_StartProgram and the file and address openers); -1 past the end.
int Plat_GetStartedProgramShow(int index);

// Shared libraries. Plat_LibraryFileName is the one place where a library
// name of the system ("Filarin.dll") becomes the platform's file name
// ("Filarin.so").
int Plat_LibraryFileName(const char* systemName, char* out, size_t size);
// Loads a library by its system path ("Filarin.dll" or ".\\Filarin.so"); a
// name without a folder is taken from the current directory, never from the
// library search path. Null on failure, with the reason in
// Plat_LibraryLastError.
void* Plat_LibraryLoad(const char* systemPath);
const char* Plat_LibraryLastError(void);
void* Plat_LibrarySymbol(void* library, const char* name);
void Plat_LibraryFree(void* library);
