#pragma once
// The driver dialog (resource 101: driver list, resolution list, the dungeon
// generator buttons) and the About box (resource 102) as models: their rows,
// selections, labels, buttons and result live here, and the procedures below
// change them exactly as the window's controls would. The platform draws a
// model and feeds the player's actions back as commands; headless, the
// actions come from the scripted dialog answers (ZORVANE_DIALOG).
//
// One thread; a model is used by one dialog at a time.
#include <cstdint>

#include "Platform/Dialog.h"
#include "Platform/Window.h"

struct ModeEntry;
struct veDriverEntry;

// Control ids of dialog 101.
enum : int {
    kDlgOk = 1,
    kDlgCancel = 2,
    kDlgDriverList = 1000,
    kDlgModeList = 1002,
    kDlgAboutButton = 121,
    kDlgGenerateMaze = 667,
    kDlgGenerateDungeon = 668,
    kDlgGeneratorLabel = 669,
    kDlgTitle = 671,
    kDlgResolutionLabel = 672,
    kDlgDepthGroup = 673,
    kDlgBppLabel = 674,
    kDlgBppValue = 675,
    kDlgZBufferLabel = 676,
    kDlgZBufferValue = 677,
    kDlgEditHint = 678,
    kDlgDriverLabel = -1,    // the static "Driver", without an id of its own
};

// Control ids of dialog 102.
enum : int {
    kAboutImage = 122,
    kAboutDescription = 123,
    kAboutGameGroup = 124,
    kAboutWebButton = 126,
    kAboutProductGroup = 127,
    kAboutFixedText = 128,
};

// Dialog results.
enum : int {
    kDlgResultOk = 1,
    kDlgResultCancel = 2,
    kAboutResultClosed = 120,
};

// The messages a procedure takes: the dialog's initialisation, and a command
// whose wParam holds the control id in its low 16 bits and the notification
// code in its high 16 bits (a button click is code 0).
enum : uint32_t {
    kDlgMsgInit = 0x0110,
    kDlgMsgCommand = PLAT_WM_COMMAND,
};
enum : int {
    kListSelChange = 1,
    kListDoubleClick = 2,
    kListSetFocus = 4,
};
constexpr uintptr_t Dlg_CommandParam(int id, int code)
{
    return (static_cast<uintptr_t>(static_cast<uint16_t>(code)) << 16) | static_cast<uint16_t>(id);
}

constexpr int kDlgMaxDrivers = 40;
constexpr int kDlgTextSize = 128;
constexpr int kDlgValueSize = 4;           // Bpp, ZBufferD, num_drv, num_res
constexpr int kAboutImageNameSize = 1024;
constexpr int kAboutDescriptionSize = 1024;
constexpr int kAboutGameNameSize = 256;
constexpr int kAboutResourceBitmap = 125;

struct DlgControl {
    int id;
    char text[kDlgTextSize];
    int visible;
    int bold;
};

constexpr int kDriverDialogControls = 16;

struct DriverDialog {
    const ModeEntry* rows;
    int rowCount;
    int usePrevious;                  // -PrevMode: the first command takes the saved choice

    // Driver list: one entry per distinct driver, in order of first
    // appearance; an entry's item data is its index here.
    const veDriverEntry* drivers[kDlgMaxDrivers];
    int driverCount;
    int driverSelection;              // -1: none
    int driverExtent;                 // widest name, in characters

    // Resolution list: the row index of each entry (its item data).
    int* modeItems;                   // rowCount slots
    int modeCount;
    int modeSelection;                // -1: none
    int modeExtent;

    char caption[kDlgTextSize];
    DlgControl controls[kDriverDialogControls];
    int language;                     // 1 Spanish, 2 English

    int ended;
    int result;
    int chosenRow;                    // -1 before a choice
    int aboutShown;                   // About boxes opened from this dialog
};

struct AboutDialog {
    char caption[kDlgTextSize];
    char productGroup[kDlgTextSize];  // control 127
    char webAddress[kDlgTextSize];    // control 126
    char fixedText[kDlgTextSize];     // control 128
    char imageFile[kAboutImageNameSize]; // control 122: a file of the root, or empty
    int imageResource;                // control 122 without a file: resource 125
    char description[kAboutDescriptionSize]; // control 123
    char gameName[kAboutGameNameSize];       // control 124
    int ended;
    int result;
    int urlOpened;                    // times command 126 opened the web address
};

// Prepares the model over the rows (which must outlive it). Returns 0 when
// memory runs out. DriverDialog_Free releases what it holds.
int DriverDialog_Init(DriverDialog* dlg, const ModeEntry* rows, int rowCount, int usePrevious);
void DriverDialog_Free(DriverDialog* dlg);
// The control of that id, or null.
DlgControl* DriverDialog_Control(DriverDialog* dlg, int id);
const DlgControl* DriverDialog_Control(const DriverDialog* dlg, int id);
// What the controls do when the player picks an entry: the selection
// changes and the list notifies its dialog. An index off the list clears the
// selection (a selection change of the driver list then lists nothing).
void DriverDialog_PickDriver(DriverDialog* dlg, int index);
void DriverDialog_PickMode(DriverDialog* dlg, int index);

// Dialog 101's procedure. Returns 1 when it handled the message.
int Dlg_DriverProc(DriverDialog* dlg, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Fills the resolution list for entry driverIndex of the driver list, with
// the language, generator buttons and depth values of the settings. Returns
// 0 when that entry does not exist.
int Dlg_ListModes(DriverDialog* dlg, int driverIndex);
// Writes num_drv and num_res to section "zorvane3d" of SettingsFile.
void Dlg_SaveChoice(int driverIndex, int rowIndex);

// Dialog 102's procedure. Returns 0 for every message, as the resource's
// procedure does; the model records what happened.
int Dlg_AboutProc(AboutDialog* about, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Where dialog 101's controls go on a display, in client pixels.
struct DriverDialogLayout {
    int width, height; // client size
    int rowHeight;     // of the lists
    PlatDlgRect title, about;
    PlatDlgRect lists[2]; // driver, resolution; each caption a row above
    PlatDlgRect group, bppLabel, bppValue, zbufferLabel, zbufferValue, hint;
    PlatDlgRect generatorLabel, generateMaze, generateDungeon, ok, cancel;
};
// Lays the controls out from their texts as the dialog font measures them
// (Plat_DialogMeasureText), for the texts the model holds now and the rows
// of every driver, so that every text fits its box and no two boxes meet
// (DriverDialogLayout.cpp).
void DriverDialog_Layout(const DriverDialog* dlg, DriverDialogLayout* out);

// Runs dialog 101 modally over the rows and returns its result (1 OK, 2
// cancel, 0 when it could not run); *chosenRow gets the row chosen, or -1.
// afterFailure: the dialog opens again after a mode that could not be set,
// so the saved choice of -PrevMode is not taken again.
int DriverDialog_Run(PlatWindow owner, const ModeEntry* rows, int rowCount, int usePrevious, int afterFailure,
                     int* chosenRow);
// Runs dialog 102 modally and returns its result (120 when closed).
int AboutDialog_Run(PlatWindow owner);
