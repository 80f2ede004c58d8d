#pragma once
// The file tools: the scrambler's users at start-up and the CRC-32 of whole
// files. At every start the shell makes an enciphered copy of every plain
// file of the data folder, writes the level checksum files when a game key
// was given, and rewrites the skeletal animation with its root-bone repairs.
//
// Every file written here goes through a temporary file and a rename, so a
// crash or a full disk never leaves half a file where a reader looks. Only
// plain files are read: folders and symbolic links in the data folder are
// passed over.
#include <cstdint>

#include "ShellApi/FileScramble.h"

constexpr const char* kEncipheredExtension = ".enc";
constexpr const char* kChecksumExtension = ".chk";
constexpr const char* kRepairedAnimationName = "animacion_ok.smd";
// A file larger than this is not copied (its copy would have to be held
// whole in memory at every start); a process-log line names it.
constexpr int64_t kEncodeMaxBytes = 64 * 1024 * 1024;

// The CRC-32 of the whole file (the reflected ISO-HDLC form). An empty
// path, a file that cannot be read or memory that cannot be had: the process
// log gets "Error" and the process ends with exit code 1.
uint32_t File_Crc32(const char* path);
// The standard CRC-32 of a block, for callers that hold the bytes already.
uint32_t File_Crc32Block(const void* data, size_t size);

// Writes "<folder>\<name>.enc", the scrambled copy of "<folder>\<name>",
// keyed by the name. An empty name does nothing; a failure to read or write
// is a critical error.
void File_EncodeFile(const char* folder, const char* name);
// Copies every plain file of folder except those whose names hold ".enc",
// ".bsp", ".smd" or ".chk" anywhere (compared with case).
void File_EncodeFolder(const char* folder);

// With a game key: a checksum file for every level ("*.bsp") of folder.
// Without one, nothing.
void File_WriteChecksums(const char* folder, const char* gameKey);
// Writes "<path>.chk": the CRC in decimal, scrambled with the key
// "<path>.chk<gameKey>". A file that cannot be written: one process-log
// line and exit code 1.
void File_WriteChecksum(const char* path, uint32_t crc, const char* gameKey);

// Rewrites "<folder>\animacion.smd" as "<folder>\animacion_ok.smd" with
// "\r\n" line ends; from the first frame ("time 0") on, root-bone lines
// ("  0 x y z ...") get the first frame's y when keepRootOffset is set and
// z + heightOffset when the offset is not 0. Without the source, nothing.
void File_RepairAnimation(const char* folder, int keepRootOffset, float heightOffset);
