#pragma once
// The menu widgets: a Menu is a vertical list of items of seven types drawn
// centred on the screen with the menu texts (MenuText.h), scrolled so that
// the selected item stays in view and driven by the arrow keys. Only
// CurrentMenu is drawn and takes keys.
//
// Items keep private copies of their data records, but text pointers are not
// copied: the texts must outlive the menu.
#include <cstddef>
#include <cstdint>

struct veBitmap;
struct veEngine;

constexpr int kMenuUnselectable = 65535;
constexpr size_t kMenuValueSize = 64;
constexpr size_t kMenuMarkedTextSize = 100;
constexpr int kMenuVisibleMargin = 24;
constexpr int kMenuSliderTravel = 128;

enum MenuItemType : int {
    MenuItem_Text = 0,
    MenuItem_Bitmap = 1,
    MenuItem_Slider = 2,
    MenuItem_Key = 3,
    MenuItem_TwoTexts = 4,
    MenuItem_Choice = 5,
    MenuItem_MarkedText = 6,
    MenuItem_TypeCount = 7,
};

struct MenuTextData {
    const char* text;
    int32_t length;
    int32_t normalFont, selectedFont;
};
struct MenuBitmapData {
    veBitmap* bitmap;
    int32_t x, y;
};
struct MenuSliderData {
    const char* label;
    int32_t length;
    int32_t normalFont, selectedFont;
    int32_t unused[2];
    int32_t reserve;  // knob travel reserve; the builders use 14
    float value;      // 0-1
    float step;
};
struct MenuKeyData {
    const char* label;
    int32_t length;
    char keyName[kMenuValueSize];
    int32_t keyNameLength;
    int32_t normalFont, selectedFont;
    int32_t capturing;
};
struct MenuTwoTextsData {
    const char* label;
    int32_t length;
    char value[kMenuValueSize];
    int32_t valueLength;
    int32_t normalFont, selectedFont;
    int32_t editing;
};
struct MenuChoiceData {
    const char* label;
    int32_t length;
    char first[kMenuValueSize];
    int32_t firstLength;
    char second[kMenuValueSize];
    int32_t secondLength;
    int32_t normalFont, selectedFont;
    int32_t current;  // 0 first, 1 second
};
struct MenuMarkedData {
    char text[kMenuMarkedTextSize];
    int32_t length;
    int32_t normalFont, selectedFont;
    int32_t marked;
    int32_t x;
    int32_t value;    // associated value (a mode row for the mode pages)
};

struct MenuItem {
    MenuItem* next;
    MenuItem* previous;
    int32_t id;       // kMenuUnselectable: never selected
    int32_t type;
    int32_t width, height;
    void* data;
};

struct Menu {
    veEngine* engine;
    int32_t width;
    int32_t top;
    int32_t bottom;
    int32_t widest;
    int32_t totalHeight;
    int32_t reserved[2];
    int32_t itemCount;
    int32_t id;
    MenuItem* first;
    MenuItem* selected;
    int32_t visibleTop;
    int32_t visibleBottom;
};

// Null when engine is null, width is not positive, height is negative or
// memory is short.
Menu* Menu_Create(veEngine* engine, int width, int height, int id);
// Frees every item and the menu and clears *menu; 0 when there is none.
int Menu_Destroy(Menu** menu);
// Appends a copy of data (MenuItem_DataSize(type) bytes). 0 when the menu
// or data is missing, id is below 1, the type is unknown, memory is short
// or the item's size comes out not positive.
int Menu_AddItem(Menu* menu, int type, int id, const void* data);
// The size of a type's data record; 0 for an unknown type.
size_t MenuItem_DataSize(int type);
// Draws CurrentMenu; 0 when there is none or it is empty. A failed slider
// image draw is a critical error; slider images not loaded draw nothing.
int Menu_Draw(void);
// Applies an arrow key to CurrentMenu and returns the selected item's id
// afterwards; -1 when there is no current menu or it is empty.
int Menu_Key(int virtualKey);

// Helpers on CurrentMenu: each acts on the first item with the id and
// returns 1, or 0 when there is none.
int Menu_ToggleChoice(void);                  // the item of MenuLastChosen
int Menu_SetEditing(int id, int editing);     // appends the "@" cursor when switched on
int Menu_SetCapture(int id, int capturing);
float Menu_GetSliderValue(void);              // the slider of MenuLastChosen, or -1
int Menu_TakeModeRow(void);                   // ChosenMode from the item of MenuLastChosen
// Copies the value text of the item in menu (cut to size); leaves "" when
// there is none.
int Menu_GetItemText(int id, char* buffer, size_t size, const Menu* menu);
// The first item of the menu with the id, or null.
MenuItem* Menu_FindItem(const Menu* menu, int id);
