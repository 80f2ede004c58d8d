#pragma once
// The driver and mode rows and the choice of the one in use. Until the
// engine's driver listing is wired in, the list holds one row: the window
// mode of the delivered driver, taken without a dialog.
#include "Platform/Window.h"

struct veDriverEntry;
struct veDriverMode;

struct ModeEntry {
    const veDriverEntry* driver;
    const veDriverMode* mode;
    const char* driverName;
    const char* modeName;
    int kind;       // 1 D3D primary, 2 D3D, 0 Glide, 5 software, 3 other
    int width;
    int height;
    int large;      // above 640 x 480: never taken automatically
    int windowed;
};

extern ModeEntry* ModeList;
extern int ModeCount;
extern int ChosenMode;          // -1 before the first choice
extern float VisualSizeFactor;

// Builds ModeList from the engine's drivers. Returns ModeList, or null.
ModeEntry* ModeList_Create(void);
// qsort order of the rows: the kind first, then smaller modes first.
int AutoSelect_CompareModes(const void* a, const void* b);
// Chooses the driver and mode for this pass (the row already chosen on a
// restart) and sets it in the engine and the game manager.
void Calvid_SelectDriver(PlatWindow window, void* instance, int pick);
