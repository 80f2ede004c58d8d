#pragma once
// The dialog model's state, shared by the model and the two backends that
// run it; nothing outside src/Platform includes this header.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Dialog.h"

struct PlatDlgLabelState {
    int id;
    int kind;
    PlatDlgRect rect;
    std::string text;
    uint32_t flags;
    std::vector<uint32_t> pixels;
    int pixelWidth, pixelHeight;
};

struct PlatDlgButtonState {
    int id;
    int role;
    PlatDlgRect rect;
    std::string text;
    uint32_t flags;
    std::string url;
};

struct PlatDlgListState {
    int id;
    PlatDlgRect rect;
    std::string caption;
    std::vector<std::string> rows;
    int selected;
    int top; // first row in view
    uint32_t flags;
};

struct PlatDialogModelRec {
    std::string title;
    int width, height;
    int rowHeight;
    std::vector<PlatDlgLabelState> labels;
    std::vector<PlatDlgButtonState> buttons;
    std::vector<PlatDlgListState> lists;
    void (*onSelect)(PlatDialogModel*, int, void*);
    int (*onButton)(PlatDialogModel*, int, void*);
    void (*onFrame)(PlatDialogModel*, void*);
    void* user;
    PlatWindow owner;
    // Focus: 0..lists-1 a list, lists.. a button, -1 nothing.
    int focus;
    int pressed; // button index held by the mouse, -1 none
    int ended;
    int code;
    // The backend's running dialog (DialogSdl.cpp); null while no backend
    // runs the model (headless, and tests that feed it events).
    void* backend;
};

// Rows that fit in the list box.
int PlatDlg_VisibleRows(const PlatDialogModelRec* model, const PlatDlgListState& list);
// 1 when the list has more rows than fit, and so shows a scroll bar.
int PlatDlg_HasScrollBar(const PlatDialogModelRec* model, const PlatDlgListState& list);
// The scroll bar's thumb: its top and height in client pixels. The bar is
// kPlatDlgScrollBarWidth wide at the list's right edge, with a square arrow
// cell at each end.
void PlatDlg_ScrollThumb(const PlatDialogModelRec* model, const PlatDlgListState& list, int* thumbY, int* thumbH);

// The backends of Plat_DialogRun and of the two calls that need a display
// are the dialog tables of PlatformBackend.h.

// The dialog font (DialogFont.cpp): the face for a list row height, opened on
// first need and kept until PlatDlgFont_CloseAll (Plat_Shutdown); null when
// no font file was found.
typedef struct _TTF_Font TTF_Font;
TTF_Font* PlatDlgFont_Get(int rowHeight, int bold);
void PlatDlgFont_CloseAll(void);
