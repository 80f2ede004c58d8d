#pragma once
// Demo files: a recording of the server message blocks a client received,
// each stored as its 4-byte little-endian length (1-19,999) and its bytes,
// with no header or trailer. A client plays a list of up to ten demo files
// in place of a live server, looping over the list, or appends every block
// it receives to a demo file. Both live in the client's block source,
// Client_NextBlock, which Client_Frame calls until it yields no block.
//
// A demo file comes from outside: every length is checked against the
// 20,000-byte block buffer before it is read, a record cut short is never
// handled, and the fatal cases are the critical errors of the game. One
// thread.
#include <cstddef>
#include <cstdint>

#include "Platform/Files.h"

struct Client;

constexpr int kDemoFiles = 10;
constexpr size_t kDemoNameSize = 64;
// The block buffer of playback: a length of this or more is refused.
constexpr int32_t kDemoBlockBuffer = 20000;

enum : int32_t {
    DemoMode_None = 0,
    DemoMode_Playing = 1,
    DemoMode_Recording = 2,
};

// Part of the Client record; all zero after Client_Create except paced.
struct DemoState {
    int32_t mode;
    int32_t fileCount;                          // 1-10 while playing
    char fileNames[kDemoFiles][kDemoNameSize];  // played in list order
    int32_t currentFile;
    PlatFile file;                              // the open demo file, or null
    int32_t paced;                              // 1: playback follows the recorded server times
};

// One server block: the bytes stay valid until the next call.
struct ClientBlock {
    int32_t length;
    const uint8_t* data;
};

// The demo state of a new client: nothing open, paced playback.
void Demo_Init(DemoState* demo);
// Closes the open demo file, if any; the mode stays.
void Demo_Close(DemoState* demo);

// Closes the open file, makes index the current file and opens it for
// reading. Returns 1; a file that does not open is the critical error
// "[ERROR] No se ha podido abrir el fichero demo: %s.\n" (and 0 when it
// returns).
int Client_OpenDemo(int index, Client* client);
// The next block for the client's reader: 1 with the block filled in, 0
// when none is ready this frame, -1 after a critical error. Playing: the
// demo file; else the in-process down queue (its whole content as one
// block, after which it is empty) or the network session. Recording: every
// non-empty block taken is appended to the demo file before it is handled.
int Client_NextBlock(Client* client, ClientBlock* block);

// Plays the listed demo files (1-10 names, each under 64 characters) in
// place of the server: the client's elements and times start afresh and
// the first file opens. 0 for a list out of those bounds, or after the
// critical error of a file that does not open.
int Client_PlayDemos(Client* client, const char* const* names, int count);
// Records every block the client receives from now on into a new file of
// that name (emptied if it exists). 0 when the file cannot be created.
int Client_RecordDemo(Client* client, const char* name);

// The settings of section "zorvane3d" in ".\zorvane3d.ini" that switch a
// new client's demo mode on: "demo_reproducir", a comma list of up to ten
// demo names to play, or else "demo_grabar", the name to record into. The
// names are plain file names of the folder "demos\"; any other name is
// skipped with an error-log entry. 1 when a mode was switched on.
int Demo_StartFromSettings(Client* client);
