#pragma once
// The driver and mode rows and the choice of the one in use. At start-up the
// engine's sub-drivers and their modes are flattened into ModeList and sorted
// once, so row indexes (ChosenMode, the saved num_res) stay valid for the
// whole run. Every pass of the restart loop then chooses a row (the first
// that works, or the driver dialog) and sets it in the engine and the game
// manager.
#include "Platform/Window.h"

struct veDriverEntry;
struct veDriverMode;

struct ModeEntry {
    const veDriverEntry* driver;    // the engine's records, alive until exit
    const veDriverMode* mode;
    const char* driverName;
    const char* modeName;           // the mode's name, or a fixed window text
    int kind;                       // 1 D3D primary, 2 D3D, 0 Glide, 5 software, 3 other
    int width;
    int height;
    int large;                      // never taken automatically
    int windowed;
};

enum : int {
    ModeKind_Glide = 0,
    ModeKind_D3DPrimary = 1,
    ModeKind_D3D = 2,
    ModeKind_Other = 3,
    ModeKind_Software = 5,
};

constexpr int kModeListGrowth = 10;
constexpr int kWindowRowCount = 8;
constexpr int kModeFailWindowWidth = 570;
constexpr int kModeFailWindowHeight = 440;
constexpr float kVisualSizeFactor = 0.3f;

// The mode list's globals, in one record a test resets with one assignment
// (after freeing the list it holds).
struct VidModeGlobals {
    ModeEntry* ModeList = nullptr;
    int ModeCount = 0;
    int ChosenMode = -1;             // -1 before the first choice
    float VisualSizeFactor = 1.0f;   // element visuals and effects scale their sizes by it
};
extern VidModeGlobals VidModeVars;

// The kind of a driver name.
int ModeList_DriverKind(const char* driverName);
// Builds ModeList and ModeCount from ShellEngine's drivers (a list built
// before is freed first: its rows point into the engine that made it).
// Returns the row array (an engine without drivers gives no rows), or null
// without an engine or memory, after an error-log entry.
ModeEntry* ModeList_Create(void);
void ModeList_Free(void);
// qsort order: kind ascending, full screen before windowed, then width and
// height descending.
int AutoSelect_CompareModes(const void* a, const void* b);
// Tries the row that the setting modo_video names (StartModeName), then the
// rows that are not large, in order, until the engine takes one; returns 1
// with ChosenMode set, or 0.
int AutoSelect_Choose(PlatWindow window, const ModeEntry* rows, int count);
// The first row whose mode name is name, without regard to case; -1 when none.
int ModeList_FindByName(const ModeEntry* rows, int count, const char* name);
// Chooses the driver and mode of this pass (automatically, in the dialog, or
// on a restart the row already chosen) and sets it in the engine and the
// game manager. Returns only with a mode set; a cancel or a generator run
// ends the program with code 1 after the final release.
void Calvid_SelectDriver(PlatWindow window, void* instance, int pick);
