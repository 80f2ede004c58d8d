#pragma once
// Modal dialog boxes: a caption, static texts, group frames and images, up
// to two list boxes and push buttons, described by one record and run until
// a button ends it. The SDL backend draws it in a window of its own (centred
// over the owner when there is one) with SDL2_ttf; the headless backend
// answers from the ZORVANE_DIALOG script (Plat_DialogNextAnswer).
//
// All texts are Windows-1252 and copied when the dialog is made, so the
// caller's buffers need not outlive the call. Positions are client-area
// pixels; the caller converts dialog units. Item ids are the caller's control
// numbers; a button's id is the code the dialog ends with.
//
// The state and the keyboard and mouse rules live in a model that needs no
// display (DialogModel.cpp), so tests feed it events and read it back.
//
// Usage, a driver list that refills a resolution list:
//
//   void OnSelect(PlatDialogModel* m, int list, void* user) {
//       if (list == 0) {   // the driver changed: show its modes
//           Modes* modes = static_cast<Modes*>(user);
//           const int driver = Plat_DialogModelSelected(m, 0);
//           Plat_DialogModelSetRows(m, 1, modes->names[driver], modes->count[driver], 0);
//       }
//   }
//   PlatDlgList lists[2] = {
//       {1000, {28, 42, 268, 109}, "Driver", driverNames, driverCount, 0, 0},
//       {1002, {306, 42, 120, 109}, "Resoluci\xF3n", modeNames, modeCount, 0, PLAT_DLG_DBLCLICK_OK},
//   };
//   PlatDlgButton buttons[2] = {
//       {1, PlatDlgRole_Ok, {300, 260, 60, 22}, "OK", PLAT_DLG_DEFAULT, nullptr},
//       {2, PlatDlgRole_Cancel, {366, 260, 60, 22}, "Cancelar", 0, nullptr},
//   };
//   PlatDialogDesc d {};
//   d.title = "Zorvane 3D"; d.width = 454; d.height = 300;
//   d.lists = lists; d.listCount = 2; d.buttons = buttons; d.buttonCount = 2;
//   d.onSelect = OnSelect; d.user = &modes; d.owner = Plat_MainWindow();
//   PlatDialogResult r;
//   if (Plat_DialogRun(&d, &r) == PLAT_DLG_FAILED)
//       ...;                // no display or no font: fall back to a message box
//   else if (r.code == 1)
//       chosen = r.selected[1];
#include <cstdint>

#include "Platform/Window.h"

enum : int {
    kPlatDlgMaxLists = 2,
    kPlatDlgMaxButtons = 16,
    kPlatDlgMaxLabels = 32,
    kPlatDlgMaxRows = 4096,
    kPlatDlgDefaultRowHeight = 16,
    kPlatDlgMaxImageSide = 4096,
    PLAT_DLG_FAILED = -1, // Plat_DialogRun: the dialog could not be shown
};

// How the SDL dialogs draw, for a layout to leave room: a list's sunken
// border and scroll bar, the space before a row's text, how far in a
// group's text starts (and ends), and how far inside its rectangle a
// button's text is clipped (its frame and bevel).
enum : int {
    kPlatDlgListBorder = 2,
    kPlatDlgScrollBarWidth = 16,
    kPlatDlgListTextPad = 3,
    kPlatDlgGroupTextInset = 8,
    kPlatDlgButtonInset = 3,
};

struct PlatDlgRect {
    int x, y, w, h;
};

// Item flags.
enum : uint32_t {
    PLAT_DLG_HIDDEN = 0x1,       // not drawn, not clickable, never focused
    PLAT_DLG_BOLD = 0x2,         // text in the bold face
    PLAT_DLG_DEFAULT = 0x4,      // button: the one Enter presses
    PLAT_DLG_CENTER = 0x8,       // label: text centred in its rectangle
    PLAT_DLG_DBLCLICK_OK = 0x10, // list: a double click on a row presses OK
};

enum PlatDlgLabelKind : int {
    PlatDlgLabel_Text = 0,  // wrapped to the rectangle's width
    PlatDlgLabel_Group = 1, // a frame with its text on the top edge
    PlatDlgLabel_Image = 2, // pixels scaled to the rectangle
};

struct PlatDlgLabel {
    int id; // 0 when the caller never changes it
    int kind;
    PlatDlgRect rect;
    const char* text;
    uint32_t flags;
    // PlatDlgLabel_Image: 0xAARRGGBB rows, top first, copied at creation.
    const uint32_t* pixels;
    int pixelWidth, pixelHeight;
};

// What a button stands for, so that keys and script answers find it:
// Enter falls back to Ok, Esc and the window's close button press Cancel;
// the script's "ok", "cancel", "about", "gen1", "gen2" and "link" press the
// button of that role.
enum PlatDlgRole : int {
    PlatDlgRole_Plain = 0,
    PlatDlgRole_Ok,
    PlatDlgRole_Cancel,
    PlatDlgRole_About,
    PlatDlgRole_Gen1,
    PlatDlgRole_Gen2,
    PlatDlgRole_Link, // opens url with Plat_OpenUrl; never ends the dialog
};

struct PlatDlgButton {
    int id; // the result code; unique among the dialog's items
    int role;
    PlatDlgRect rect;
    const char* text;
    uint32_t flags;
    const char* url; // PlatDlgRole_Link
};

struct PlatDlgList {
    int id;
    PlatDlgRect rect;    // the box; the caption is drawn one row above it
    const char* caption; // may be null
    const char* const* rows;
    int rowCount;        // at most kPlatDlgMaxRows
    int selected;        // -1 for none
    uint32_t flags;
};

typedef struct PlatDialogModelRec PlatDialogModel;

struct PlatDialogDesc {
    const char* title;
    int width, height;   // client size
    int rowHeight;       // list row height; 0: kPlatDlgDefaultRowHeight
    const PlatDlgLabel* labels;
    int labelCount;
    const PlatDlgButton* buttons;
    int buttonCount;
    const PlatDlgList* lists;
    int listCount;
    // A list's selection changed (keys, mouse, script, Plat_DialogModelSelect),
    // not when the caller sets rows. May change rows, texts and visibility.
    void (*onSelect)(PlatDialogModel* model, int list, void* user);
    // A visible button was pressed. Return 1 to end the dialog with the
    // button's id, 0 to keep it open (for instance after running a nested
    // About box). Without it every button ends the dialog. A link button
    // never does: its return value is ignored.
    int (*onButton)(PlatDialogModel* model, int buttonId, void* user);
    // SDL: called after every frame has been shown (tests read the pixels).
    void (*onFrame)(PlatDialogModel* model, void* user);
    void* user;
    PlatWindow owner;    // may be null
};

struct PlatDialogResult {
    int code;                        // the ending button's id, or PLAT_DLG_FAILED
    int selected[kPlatDlgMaxLists];  // final selection of each list, -1 for none
};

// Shows the dialog modally and returns the ending button's id (also stored
// in out, which may be null). PLAT_DLG_FAILED when the description is
// invalid, or SDL cannot open a window or find a font: the caller then falls
// back to Plat_MessageBox. Headless: takes script answers until one ends the
// dialog; "ok:<row0>:<row1>" selects those rows first (each selection runs
// onSelect, so list 1 is refilled before its row is chosen). With the script
// exhausted it presses OK on the rows as they are, and Cancel when OK does
// not end it. An answer that names no visible button or no row of the list
// is reported on standard error and fails the dialog.
int Plat_DialogRun(const PlatDialogDesc* desc, PlatDialogResult* out);

// The size of one line of text (Windows-1252) in pixels, as the SDL dialogs
// draw it for that list row height (0: the default) and flags (PLAT_DLG_BOLD
// for the bold face). Needs no display, so a layout made headless fits the
// one shown. Returns 1, or 0 when no font was found: the size is then an
// estimate on the roomy side.
int Plat_DialogMeasureText(int rowHeight, uint32_t flags, const char* text, int* width, int* height);

// The model. Create returns null for an invalid description (more items than
// the limits, a row table missing, a selection outside the rows).
PlatDialogModel* Plat_DialogModelCreate(const PlatDialogDesc* desc);
void Plat_DialogModelDestroy(PlatDialogModel* model);

// Events in client coordinates; each returns 1 once the dialog has ended.
// Keys are virtual-key codes: Up, Down, Home, End, PgUp, PgDn move the
// focused list's selection; Tab (shift: back) moves the focus over the lists
// and the visible buttons; Enter presses the focused button, else the
// default one, else Ok; Space presses the focused button; Esc presses Cancel.
int Plat_DialogModelKey(PlatDialogModel* model, int virtualKey, int shift);
// A button acts when the left button is released over the one it went down
// on; a row is selected on the press. clicks: 2 for a double click.
int Plat_DialogModelMouseDown(PlatDialogModel* model, int x, int y, int clicks);
int Plat_DialogModelMouseUp(PlatDialogModel* model, int x, int y);
// Scrolls the list under (x, y), else the focused one; notches > 0 up.
int Plat_DialogModelWheel(PlatDialogModel* model, int x, int y, int notches);
// Presses a button by id as a click would; hidden or unknown ids do nothing.
int Plat_DialogModelPress(PlatDialogModel* model, int buttonId);
// The window's close button: presses Cancel, else ends with PLAT_IDCANCEL.
int Plat_DialogModelClose(PlatDialogModel* model);

// State. Ended stores the code when it returns 1.
int Plat_DialogModelEnded(const PlatDialogModel* model, int* code);
// The focused item's id; 0 when nothing has the focus.
int Plat_DialogModelFocusId(const PlatDialogModel* model);
int Plat_DialogModelSelected(const PlatDialogModel* model, int list);
int Plat_DialogModelTopRow(const PlatDialogModel* model, int list);
int Plat_DialogModelVisibleRows(const PlatDialogModel* model, int list);
int Plat_DialogModelRowCount(const PlatDialogModel* model, int list);
const char* Plat_DialogModelRowText(const PlatDialogModel* model, int list, int row); // null past the end
// The id of the visible button that went down and is held; 0 for none.
int Plat_DialogModelPressedId(const PlatDialogModel* model);

// Changes, for the callbacks and the caller. Each returns 1, or 0 for an
// unknown list or id or a bad row.
// Replaces a list's rows without running onSelect; the view scrolls to the
// selection.
int Plat_DialogModelSetRows(PlatDialogModel* model, int list, const char* const* rows, int count, int selected);
// Selects a row as the user would, running onSelect when it changed.
int Plat_DialogModelSelect(PlatDialogModel* model, int list, int row);
int Plat_DialogModelSetText(PlatDialogModel* model, int id, const char* text);
int Plat_DialogModelSetHidden(PlatDialogModel* model, int id, int hidden);
int Plat_DialogModelSetBold(PlatDialogModel* model, int id, int bold);

// SDL, while the dialog runs (from onFrame): copies the last shown frame as
// 0xAARRGGBB rows into pixels (capacity in pixels) and returns 1 with its
// size; 0 headless or when it does not fit.
int Plat_DialogReadPixels(PlatDialogModel* model, uint32_t* pixels, int capacity, int* width, int* height);
// SDL: queues a key press and release for the dialog's window in SDL's own
// queue, as the keyboard would deliver it. Headless: fed to the model.
int Plat_DialogPostKey(PlatDialogModel* model, int virtualKey);
