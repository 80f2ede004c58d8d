/*
 * Flattens the engine's drivers and modes into one array of rows, then picks a row and sets it.
 * ModeList_Create builds the array, and AutoSelect_CompareModes gives the order in which
 * AutoSelect_Choose tries its rows. Calvid_SelectDriver takes the row from that choice, from the
 * dialog or from the pass before, and repeats with the dialog until the engine accepts one or the
 * user cancels. The chosen row is kept as an index, so the array must not be reordered after a
 * choice.
 */
#include "Shell/VidMode.h"

#include <cstdlib>
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Engine/Engine.h"
#include "Game/GameMgr.h"
#include "Platform/System.h"
#include "Shell/Config.h"
#include "Shell/DriverDialog.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"

VidModeGlobals VidModeVars;

namespace {
constexpr const char* kModeListSource = "modelist";
constexpr const char* kAutoSelectSource = "AutoSelect";
constexpr int kErrorTextSize = 256;

struct WindowRow {
    const char* name;
    int width;
    int height;
    // Given by hand for each window, not worked out from the size as for the engine's other modes.
    // The automatic choice skips rows that have it set.
    int large;
};

// What a sub-driver's window mode becomes: these rows, in this order.
const WindowRow kWindowRows[kWindowRowCount] = {
    {"800 x 600 Window", 800, 600, 1},    {"640 x 480 Window", 640, 480, 0},
    {"320 x 240 Window", 320, 240, 0},    {"1024 x 768 Window", 1024, 768, 0},
    {"1280 x 720 Window", 1280, 720, 0},  {"1280 x 1024 Window", 1280, 1024, 0},
    {"1440 x 900 Window", 1440, 900, 0},  {"1680 x 1050 Window", 1680, 1050, 0},
};

// Rows allocated in ModeList, while ModeCount is the rows used. It lives outside VidModeVars, so
// resetting that record without ModeList_Free would leave it describing an array that is gone.
int gCapacity;

// Whether word stands anywhere in text, without regard to case. Null text
// holds nothing.
bool Contains(const char* text, const char* word)
{
    const size_t length = std::strlen(word);
    for (const char* p = text ? text : ""; *p; ++p)
        if (veStr_INCompare(p, word, length) == 0)
            return true;
    return false;
}

// One more row at the end, growing the array by kModeListGrowth rows when it
// is full. Returns null when memory runs out.
ModeEntry* AppendRow()
{
    // The list starts with 10 rows, so the 11th makes it 20. Growing may move the array, so a row
    // pointer holds only until the next append.
    if (VidModeVars.ModeCount >= gCapacity) {
        const size_t rows = static_cast<size_t>(gCapacity) + kModeListGrowth;
        // Kept apart from ModeList until it is known to be good, so a failure does not lose the
        // pointer that FailList still has to free.
        ModeEntry* grown = static_cast<ModeEntry*>(veHeap_Realloc(VidModeVars.ModeList, rows * sizeof(ModeEntry)));
        if (!grown)
            return nullptr;
        VidModeVars.ModeList = grown;
        gCapacity = static_cast<int>(rows);
    }
    ModeEntry* row = &VidModeVars.ModeList[VidModeVars.ModeCount++];
    std::memset(row, 0, sizeof *row);
    return row;
}

ModeEntry* FailList(const char* text)
{
    // The line number logged is this one for every failure; only the text tells the cases apart.
    veError_Add(kModeListSource, __LINE__, text);
    ModeList_Free();
    return nullptr;
}

// Sets the row in the engine: the library loaded for good, started and its
// pixel formats read, then the rest of the mode set.
int SetRowInEngine(veEngine* engine, const ModeEntry& row)
{
    // The order matters: the second call runs only when the driver and its mode were taken.
    return veEngine_SelectDriverMode(engine, row.driver, row.mode) && veEngine_CompleteModeSet(engine, row.mode);
}

// One row of the automatic choice: a windowed row's window placed first.
// Whether the engine took it; a row it refused leaves an error-log entry.
bool TryRow(PlatWindow window, veEngine* engine, const ModeEntry& row)
{
    // A refused window row leaves the window at that row's size until something places it again.
    if (row.windowed)
        GameMgr_PlaceWindow(window, row.width, row.height);
    if (SetRowInEngine(engine, row))
        return true;
    char text[kErrorTextSize];
    // Missing names become empty strings, since %s must not get a null pointer. The literal is
    // split after the \xED escape because the d and e that follow are hex digits and would be read
    // as part of it.
    veStr_Format(text, sizeof text,
                 " [ERROR_SEC] Auto-selecci\xF3n de 'driver' de v\xED" "deo y resoluci\xF3n: %s (%s)\n",
                 row.driverName ? row.driverName : "", row.modeName ? row.modeName : "");
    veError_Add(kAutoSelectSource, __LINE__, text);
    return false;
}

[[noreturn]] void EndWithoutMode()
{
    Calvid_ShutdownAll();
    std::exit(1);
}

// Runs the driver dialog; a result that is neither OK nor cancel ends the
// program. Returns the row chosen, or -1.
int ChooseInDialog(PlatWindow window, int afterFailure)
{
    int row = -1;
    const int result = DriverDialog_Run(window, VidModeVars.ModeList, VidModeVars.ModeCount, CommandLineVars.UsePreviousMode, afterFailure, &row);
    if (result != kDlgResultOk && result != kDlgResultCancel) {
        veError_Add(kCalvidSource, __LINE__, " [ERROR_SEC] En la ventana de selecci\xF3n de 'driver' de v\xED" "deo.\n");
        EndWithoutMode();
    }
    // Cancel gives -1 whatever the dialog wrote to row, and the caller ends the program on a
    // negative row.
    return result == kDlgResultOk ? row : -1;
}
} // namespace

int ModeList_DriverKind(const char* driverName)
{
    // The tests run in order and the first match wins. A name with "D3D" and "Primary" gives kind
    // 1, while "Primary" without "D3D" falls through to 3, as does a null name.
    if (Contains(driverName, "D3D"))
        return Contains(driverName, "PRIMARY") || Contains(driverName, "PRIMARIA") ? ModeKind_D3DPrimary
                                                                                 : ModeKind_D3D;
    if (Contains(driverName, "GLIDE"))
        return ModeKind_Glide;
    if (Contains(driverName, "SOFT"))
        return ModeKind_Software;
    return ModeKind_Other;
}

void ModeList_Free(void)
{
    // ChosenMode is not reset here, so it can point past the end of a shorter list built later;
    // Calvid_SelectDriver checks for that.
    veHeap_Free(VidModeVars.ModeList);
    VidModeVars.ModeList = nullptr;
    VidModeVars.ModeCount = 0;
    gCapacity = 0;
}

ModeEntry* ModeList_Create(void)
{
    // Freed before the engine check, so a failed build leaves an empty list and never the old
    // rows.
    ModeList_Free();
    veEngine* engine = ShellVars.ShellEngine;
    if (!engine) {
        veError_Add(kModeListSource, __LINE__,
                    " [ERROR_SEC] Creando lista de 'drivers' y modos de v\xED" "deo. Error en 'GetDriverSystem'.\n");
        return nullptr;
    }
    // The array exists even without rows: an engine without drivers gives an
    // empty list, not a failure.
    VidModeVars.ModeList = static_cast<ModeEntry*>(veHeap_AllocateClear(kModeListGrowth * sizeof(ModeEntry)));
    if (!VidModeVars.ModeList)
        return FailList(" [ERROR_SEC 1] Creando lista de 'drivers' y modos de v\xED" "deo. Error reservando memoria.\n");
    gCapacity = kModeListGrowth;

    for (const veDriverEntry* driver = veSystem_NextDriverEntry(engine, nullptr); driver;
         driver = veSystem_NextDriverEntry(engine, driver)) {
        const char* driverName = veSystem_GetDriverName(driver);
        const int kind = ModeList_DriverKind(driverName);
        for (const veDriverMode* mode = veSystem_NextDriverMode(driver, nullptr); mode;
             mode = veSystem_NextDriverMode(driver, mode)) {
            int width = 0;
            int height = 0;
            veSystem_GetModeSize(mode, &width, &height);
            // A size of -1 by -1 marks the window mode, which has no size of its own. It becomes
            // eight rows that share the same driver and mode, so a driver with three sized modes
            // and this one gives 11 rows.
            if (width == -1 && height == -1) {
                for (int w = 0; w < kWindowRowCount; ++w) {
                    ModeEntry* row = AppendRow();
                    if (!row) {
                        char text[kErrorTextSize];
                        // The number in the text is the window row counted from 1 and held at 5:
                        // the first row gives 01, the fifth to eighth all give 05.
                        veStr_Format(text, sizeof text,
                                     " [ERROR_SEC 0%d] Creando lista de 'drivers' y modos de v\xED" "deo. Error de "
                                     "resoluci\xF3n en ventana.\n",
                                     w < 5 ? w + 1 : 5);
                        return FailList(text);
                    }
                    *row = {driver, mode, driverName, kWindowRows[w].name, kind,
                            kWindowRows[w].width, kWindowRows[w].height, kWindowRows[w].large, 1};
                }
                continue;
            }
            ModeEntry* row = AppendRow();
            if (!row)
                return FailList(
                    " [ERROR_SEC 1] Creando lista de 'drivers' y modos de v\xED" "deo. Error reservando memoria.\n");
            // Rows above 640 x 480 in either direction count as large: 640 x 480 does not, 800 x
            // 600 does. A mode counts as windowed when its name contains "win" in any case.
            const char* modeName = veSystem_GetModeName(mode);
            *row = {driver, mode, driverName, modeName, kind, width, height,
                    width > 640 || height > 480 ? 1 : 0, Contains(modeName, "WIN") ? 1 : 0};
        }
    }
    return VidModeVars.ModeList;
}

int AutoSelect_CompareModes(const void* a, const void* b)
{
    const ModeEntry* x = static_cast<const ModeEntry*>(a);
    const ModeEntry* y = static_cast<const ModeEntry*>(b);
    // The kind numbers are the ranking, so Glide comes first and software last.
    if (x->kind != y->kind)
        return x->kind < y->kind ? -1 : 1;
    if (x->windowed != y->windowed)
        return x->windowed ? 1 : -1;
    // The signs are reversed to put bigger modes first: 1024 wide before 640, and at equal width
    // 1280 x 1024 before 1280 x 720. Rows equal in all four keys get no fixed order from qsort.
    if (x->width != y->width)
        return x->width > y->width ? -1 : 1;
    if (x->height != y->height)
        return x->height > y->height ? -1 : 1;
    return 0;
}

int AutoSelect_Choose(PlatWindow window, const ModeEntry* rows, int count)
{
    veEngine* engine = ShellVars.ShellGameMgr ? ShellVars.ShellGameMgr->engine : ShellVars.ShellEngine;
    if (!rows || !engine)
        return 0;
    // The row the settings name (modo_video) goes first, large or not; the
    // usual order follows when none has that name or it cannot be set.
    const int named = SettingsVars.StartModeName[0] != '\0' ? ModeList_FindByName(rows, count, SettingsVars.StartModeName) : -1;
    if (named >= 0 && TryRow(window, engine, rows[named])) {
        VidModeVars.ChosenMode = named;
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        // The named row was already refused above and is not tried twice; without a named row the
        // index is -1 and matches nothing.
        if (rows[i].large || i == named)
            continue;
        if (TryRow(window, engine, rows[i])) {
            VidModeVars.ChosenMode = i;
            return 1;
        }
    }
    return 0;
}

int ModeList_FindByName(const ModeEntry* rows, int count, const char* name)
{
    // Window texts repeat for every driver with a window mode, so the match is the one that stands
    // first in the list.
    for (int i = 0; rows && name && i < count; ++i)
        if (rows[i].modeName && veStr_ICompare(rows[i].modeName, name) == 0)
            return i;
    return -1;
}

void Calvid_SelectDriver(PlatWindow window, void*, int pick)
{
    GameMgr* mgr = ShellVars.ShellGameMgr;
    GameMgr_FreeView(mgr);
    veEngine* engine = mgr ? mgr->engine : nullptr;

    int openDialog = 0;
    int afterFailure = 0;
    // A restart skips both ways of choosing and goes into the loop with the row of the pass
    // before.
    if (!ShellVars.RestartRequested) {
        if (pick) {
            openDialog = 1;
        } else if (!AutoSelect_Choose(window, VidModeVars.ModeList, VidModeVars.ModeCount)) {
            veError_Add(kCalvidSource, __LINE__,
                        " [ERROR_SEC] En selecci\xF3n autom\xE1tica del modo de v\xED" "deo. Intenta seleccionarlo "
                        "manualmente.\n");
            openDialog = 1;
        }
    }

    for (;;) {
        if (openDialog)
            VidModeVars.ChosenMode = ChooseInDialog(window, afterFailure);
        if (VidModeVars.ChosenMode < 0)
            EndWithoutMode();
        // The row accepted by the automatic choice is set a second time in this loop, so a driver
        // it left bound is unloaded here first.
        if (veEngine_DriverBound(engine))
            veEngine_UnloadDriver(engine);
        // A row past the list (a restart after a changed list) is a mode
        // that cannot be set, not a read past the rows.
        const ModeEntry* row = VidModeVars.ChosenMode < VidModeVars.ModeCount ? &VidModeVars.ModeList[VidModeVars.ChosenMode] : nullptr;
        if (row && row->windowed)
            GameMgr_PlaceWindow(window, row->width, row->height);
        if (row && engine && SetRowInEngine(engine, *row))
            break;
        // A window that holds the mouse capture would keep receiving the mouse input meant for the
        // message box and the dialog.
        if (Plat_GetCapture())
            Plat_ReleaseCapture();
        GameMgr_PlaceWindow(window, kModeFailWindowWidth, kModeFailWindowHeight);
        veError_Add(kCalvidSource, __LINE__,
                    " [ERROR_SEC] Asignando 'driver' de v\xED" "deo y resoluci\xF3n de pantalla.\n");
        Plat_MessageBox(window,
                        "Error al intentar establecer el modo de v\xED" "deo seleccionado.\nSeguramente tu tarjeta "
                        "gr\xE1" "fica no lo soporta.\n\nRevisa los valores de 'Bpp' y 'ZBufferD' del fichero "
                        "D3D24.INI.",
                        "Error 'driver' de v\xED" "deo", PLAT_MB_OK | PLAT_MB_ICONERROR);
        // From now on every turn opens the dialog, so the loop ends with a mode set or with a
        // cancel.
        openDialog = 1;
        afterFailure = 1;
    }

    const ModeEntry& row = VidModeVars.ModeList[VidModeVars.ChosenMode];
    // The engine already has the mode; the game manager now gets the same size, and a refusal here
    // is reported without going back to the dialog.
    if (!GameMgr_SetDriverMode(mgr, row.width, row.height))
        Calvid_Error("[ERROR 2] Asignando 'driver' de v\xED" "deo y resoluci\xF3n de pantalla.\n");
    VidModeVars.VisualSizeFactor = kVisualSizeFactor;
}
