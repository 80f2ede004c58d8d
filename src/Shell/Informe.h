#pragma once
// The process log "Informe_Zorvane_3D.Log", the system report at its head,
// and the two ways out of the program: the critical-error exit and the
// orderly exit. Text is Windows-1252 inside the program; both log files are
// written as UTF-8 on disk.
#include <cstdint>

#include "Platform/Files.h"
#include "Platform/System.h"

constexpr const char* kProcessLogName = "Informe_Zorvane_3D.Log";
constexpr const char* kErrorLogName = "Zor3d.Log";
constexpr const char* kErrorBoxTitle = "*** Zorvane 3D Virtual System Error ***";
constexpr int kLogLineSize = 2048;
constexpr int kErrorMessageSize = 1024;
constexpr int kProgramToRunSize = 260;

// Appends one "%s\n" line when LogEnabled is set. The file stays open and
// each line is written at once, so a crash loses nothing already logged.
// During start-up a line that cannot be written is fatal; once the game is
// under way the log stops instead (one line on standard error says so) and
// the game plays on. Longer lines are cut to kLogLineSize.
void Informe_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Marks the end of start-up: from here on a failed log line stops the log
// rather than the program.
void Informe_SetGameUnderWay(int underWay);
// Closes the log and forgets that it stopped (a new report, tests).
void Informe_CloseLog(void);

// Creates the log anew with its header; with readSystem 1 the machine
// sections follow. Fatal when the file cannot be created.
void Informe_SystemReport(int readSystem);
// Appends the physical-memory lines; from the second call on also the
// growth since the first.
void Informe_MemoryData(void);
// The program's own figure: the growth in megabytes that the last call of
// Informe_MemoryData computed (0 before its second call; negative when
// memory was given back).
int64_t Informe_MemoryGrowthMb(void);
// Appends the processor topology lines to the open report. 0 when written,
// 1 when the system lacks the query, 2 when memory ran out, 3 otherwise.
int Informe_ProcessorCount(PlatFile report);
int Informe_CountBits(uint32_t mask);
// The topology lines of a topology already read: only the counts it knows.
// 0 when written, 1 when it holds no processor.
int Informe_WriteTopology(PlatFile report, const PlatCpuTopology& topology);
// The graphics section for an adapter already read, a line for each value
// it holds.
void Informe_WriteAdapter(PlatFile report, const PlatVideoAdapter& adapter);
// The report's list of processor extensions, each with its trailing blank.
void Informe_CpuFeatures(const PlatCpuInfo& cpu, char* out, size_t size);

// Appends the error log to the process log, newest first, every text whole
// (the error file masks them). The critical exit calls it before the release.
void Informe_LogErrorTrail(void);
// Writes "Zor3d.Log": the message, the secondary-error count and the error
// log newest first with source names masked. Returns 0 when the file could
// not be created.
int Informe_WriteErrorFile(const char* message);
// The masked form of one error-log text: every character before the first
// "[" becomes "-" and the one just before it a blank; no "[" gives all dashes.
// out must hold at least strlen(text) + 1 bytes.
void Informe_MaskErrorText(const char* text, char* out, int outSize);

// The critical-error exit: logs the banner, releases everything, writes
// "Zor3d.Log", shows the message box, shows the file and ends the process
// with code 1. An error raised while one is under way returns at once, so
// a failing release carries on.
void Calvid_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The orderly exit: releases everything, logs the message, starts
// ProgramToRun unless it is empty or "nada", and ends with code 0.
[[noreturn]] void Calvid_Exit(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same orderly exit with code 1: the program leaves as it was told to,
// but what it was told to do first (join a server, save the game) failed,
// which a launcher must be able to tell.
[[noreturn]] void Calvid_ExitFailed(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the process exit of Calvid_Error and Calvid_Exit (tests and the
// fuzzer). The hook must not return: throw or jump out of it.
typedef void (*Calvid_ExitHook)(int exitCode);
void Calvid_SetExitHook(Calvid_ExitHook hook);
// Ends the process with exitCode at once (through the hook): no release, no
// error file, no message box. For the tools whose failure is one log line.
[[noreturn]] void Calvid_EndProcess(int exitCode);
