/*
 * Menus are doubly linked lists of items, each holding a heap copy of a record whose layout is set
 * by the item's type. Menu_AddItem measures an item once, from the font metrics of the moment, so
 * the text system must be ready before a menu is filled. Menu_Draw and Menu_Key work on
 * ShellVars.CurrentMenu: one places the column from the stored heights, the other moves the
 * selection or a slider. The helpers at the end look an item up by id, check its type through
 * DataOf and read or change its record in place, which the next draw then shows.
 */
#include "Shell/Menu.h"

#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Engine/Engine.h"
#include "Shell/Informe.h"
#include "Shell/MenuText.h"
#include "Shell/PlayerMenu.h"
#include "Shell/Shell.h"
#include "Shell/ShellFonts.h"
#include "Shell/UiSound.h"
#include "Shell/UiText.h"
#include "Shell/VidMode.h"

namespace {
constexpr const char* kSource = "Shell\\Menu";
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kAlignCentre = 0;
constexpr int kAlignStart = 1;
constexpr int kAlignEnd = 2;
constexpr int kMinSliderHeight = 15;
constexpr int kSliderHeight = 14;
constexpr int kSliderHalfHeight = 7;
constexpr int kKnobWidth = 16;
constexpr size_t kEditLimit = 62;
constexpr const char* kMoveSound = "menu1";

// Indexed by MenuItemType, so the order must follow the enum. A type left without an entry would
// get size 0, which Menu_AddItem refuses.
constexpr size_t kDataSizes[MenuItem_TypeCount] = {
    sizeof(MenuTextData), sizeof(MenuBitmapData), sizeof(MenuSliderData), sizeof(MenuKeyData),
    sizeof(MenuTwoTextsData), sizeof(MenuChoiceData), sizeof(MenuMarkedData),
};

int Larger(int a, int b)
{
    return a > b ? a : b;
}

// Width and height of an item from its fonts; 0 x 0 when the text system
// has no metrics.
void ItemSize(int type, const void* data, int* width, int* height)
{
    int normal = 0, selected = 0, characters = 0;
    switch (type) {
    // A token size: it passes the positive-size test of Menu_AddItem, while the drawing uses the
    // position in the record.
    case MenuItem_Bitmap:
        *width = *height = 1;
        return;
    case MenuItem_Text: {
        const auto* d = static_cast<const MenuTextData*>(data);
        normal = d->normalFont, selected = d->selectedFont, characters = d->length;
        break;
    }
    case MenuItem_Slider: {
        const auto* d = static_cast<const MenuSliderData*>(data);
        normal = d->normalFont, selected = d->selectedFont, characters = d->length;
        break;
    }
    case MenuItem_Key: {
        const auto* d = static_cast<const MenuKeyData*>(data);
        normal = d->normalFont, selected = d->selectedFont, characters = d->length + d->keyNameLength;
        break;
    }
    case MenuItem_TwoTexts: {
        const auto* d = static_cast<const MenuTwoTextsData*>(data);
        normal = d->normalFont, selected = d->selectedFont, characters = d->length + d->valueLength;
        break;
    }
    case MenuItem_Choice: {
        const auto* d = static_cast<const MenuChoiceData*>(data);
        normal = d->normalFont, selected = d->selectedFont, characters = d->length + d->firstLength;
        break;
    }
    // Only the marked text gets here, as Menu_AddItem turns unknown types away before measuring.
    default: {
        const auto* d = static_cast<const MenuMarkedData*>(data);
        normal = d->normalFont, selected = d->selectedFont, characters = d->length;
        break;
    }
    }
    // The larger of the two fonts counts, so rows do not move when the selection does. A font
    // without metrics gives -1; if both do, the width is not positive and Menu_AddItem refuses the
    // item, unless it is a slider, which is widened below.
    const int glyphWidth = Larger(Text_FontWidth(normal), Text_FontWidth(selected));
    const int glyphHeight = Larger(Text_FontHeight(normal), Text_FontHeight(selected));
    *width = characters * glyphWidth;
    *height = glyphHeight;
    // The bar needs room beside the label and at least its own height: a 9 pixel row becomes 14,
    // while one of 15 or more is kept.
    if (type == MenuItem_Slider) {
        *width += kMenuSliderTravel;
        if (*height < kMinSliderHeight)
            *height = kSliderHeight;
    }
}

void DrawSliderImage(veEngine* engine, veBitmap* image, int left, int right, int y, const char* failure)
{
    if (!image)
        return;
    // The image is centred on y, as Text_Draw centres its glyphs, so the bar lines up with its
    // label.
    const veEngineRect rect = {left, right, y - kSliderHalfHeight, y + kSliderHalfHeight};
    if (!veEngine_DrawScreenBitmap(nullptr, &rect, engine, image, 255.0f))
        Calvid_Error("%s", failure);
}

// Where a row of a label ending at x and a value starting at x splits: at
// the centre, unless one side would leave the screen there; then just far
// enough in for the value to end at the right edge, and never so far that
// the label starts left of the screen (a label off the left edge is not
// drawn at all). On a narrow screen the long labels of the controls page
// would otherwise vanish.
int SplitX(const Menu* menu, const char* label, const char* value, int font)
{
    // Missing metrics give -1; taken as 0, both widths vanish and the split stays at the centre.
    const int advance = Larger(Text_FontWidth(font), 0);
    const int labelWidth = static_cast<int>(std::strlen(label)) * advance;
    const int valueWidth = static_cast<int>(std::strlen(value)) * advance;
    int x = menu->width / 2;
    if (x + valueWidth > menu->width)
        x = menu->width - valueWidth;
    // Tested last, so the label wins when both sides cannot fit. With a width of 320, an advance
    // of 10, 18 label characters and 17 of value, x goes from 160 to 150 for the value, then to
    // 180 for the label, and the value runs on to 350.
    if (x < labelWidth)
        x = labelWidth;
    return x;
}

// Both texts meet at the same x with no gap added, so any space between them must be part of the
// texts.
void DrawLabelAndValue(const Menu* menu, const char* label, const char* value, int font, int y)
{
    const int x = SplitX(menu, label, value, font);
    Text_Draw(label, font, x, y, kAlignEnd);
    Text_Draw(value, font, x, y, kAlignStart);
}

// The record is cast on the strength of item->type alone, so type and data must never be changed
// separately.
void DrawItem(const Menu* menu, const MenuItem* item, int y, bool selected)
{
    const int x = menu->width / 2;
    switch (item->type) {
    case MenuItem_Text: {
        const auto* d = static_cast<const MenuTextData*>(item->data);
        Text_Draw(d->text, selected ? d->selectedFont : d->normalFont, x, y, kAlignCentre);
        break;
    }
    // Ignores y and the selection: a bitmap stands at its own screen position.
    case MenuItem_Bitmap: {
        const auto* d = static_cast<const MenuBitmapData*>(item->data);
        veEngine_BlitBitmap(menu->engine, d->bitmap, d->x, d->y, nullptr);
        break;
    }
    case MenuItem_Slider: {
        const auto* d = static_cast<const MenuSliderData*>(item->data);
        Text_Draw(d->label, selected ? d->selectedFont : d->normalFont, x, y, kAlignEnd);
        const int travel = kMenuSliderTravel - d->reserve;
        DrawSliderImage(menu->engine, ShellFonts.sliderTrack, x, x + travel + kKnobWidth, y,
                        "[ERROR] Mostrando una barra deslizadora del men\xFA.\n");
        // With a reserve of 14 the travel is 114 pixels: the knob's left edge is at x - 1 for
        // value 0, x + 56 for 0.5 and x + 113 for 1, and the track spans x to x + 130.
        const int knob = x + d->reserve / 2 - kKnobWidth / 2 + static_cast<int>(static_cast<float>(travel) * d->value);
        DrawSliderImage(menu->engine, ShellFonts.sliderKnob, knob, knob + kKnobWidth, y,
                        "[ERROR] Mostrando el bot\xF3n de una barra deslizadora del men\xFA.\n");
        break;
    }
    case MenuItem_Key: {
        const auto* d = static_cast<const MenuKeyData*>(item->data);
        const int font = selected ? d->selectedFont : d->normalFont;
        // The prompt only stands in for the key name while capturing; the stored name is
        // untouched.
        DrawLabelAndValue(menu, d->label,
                          d->capturing ? UiText_Pick("PULSA LA NUEVA TECLA", "PRESS THE NEW KEY") : d->keyName, font, y);
        break;
    }
    case MenuItem_TwoTexts: {
        const auto* d = static_cast<const MenuTwoTextsData*>(item->data);
        const int font = selected ? d->selectedFont : d->normalFont;
        DrawLabelAndValue(menu, d->label, d->value, font, y);
        break;
    }
    case MenuItem_Choice: {
        const auto* d = static_cast<const MenuChoiceData*>(item->data);
        const int font = selected ? d->selectedFont : d->normalFont;
        DrawLabelAndValue(menu, d->label, d->current ? d->second : d->first, font, y);
        break;
    }
    default: {
        const auto* d = static_cast<const MenuMarkedData*>(item->data);
        const int font = selected ? d->selectedFont : d->normalFont;
        Text_Draw(d->text, font, d->x, y, kAlignStart);
        // The mark ends where the text starts, so marking a row does not shift its text.
        if (d->marked == 1)
            Text_Draw("x ", font, d->x, y, kAlignEnd);
        break;
    }
    }
}

// Null for a missing item as well as for one of another type, so callers can pass a lookup
// straight in and test once.
template <typename Data>
Data* DataOf(MenuItem* item, int type)
{
    return item && item->type == type ? static_cast<Data*>(item->data) : nullptr;
}

MenuItem* LastItem(const Menu* menu)
{
    MenuItem* item = menu->first;
    while (item && item->next)
        item = item->next;
    return item;
}

// Up and Down skip unselectable items, one round at most: a menu of them
// only keeps its selection.
void MoveSelection(Menu* menu, bool down)
{
    UiSound_Play(kMoveSound);
    MenuItem* item = menu->selected;
    // The last step comes back to the starting item, so a sole selectable item selects itself
    // again. Past either end the walk wraps: Down from the last item goes to the first. The caller
    // must make sure that something is selected.
    for (int steps = 0; steps < menu->itemCount; ++steps) {
        item = down ? (item->next ? item->next : menu->first) : (item->previous ? item->previous : LastItem(menu));
        if (item->id != kMenuUnselectable) {
            menu->selected = item;
            return;
        }
    }
}

// Does nothing on items that are not sliders, so Left and Right leave those alone.
void StepSlider(MenuItem* item, bool right)
{
    MenuSliderData* d = DataOf<MenuSliderData>(item, MenuItem_Slider);
    if (!d)
        return;
    if (right) {
        d->value += d->step;
        // Snaps to the end as well as clamping, so rounding in repeated steps cannot leave the
        // value just short of 1. Only the end being approached is tested, so a step under 0.01 can
        // still leave the other one.
        if (d->value > 0.99f)
            d->value = 1.0f;
    } else {
        d->value -= d->step;
        if (d->value < 0.01f)
            d->value = 0.0f;
    }
}
} // namespace

size_t MenuItem_DataSize(int type)
{
    return type >= 0 && type < MenuItem_TypeCount ? kDataSizes[type] : 0;
}

Menu* Menu_Create(veEngine* engine, int width, int height, int id)
{
    if (!engine || width <= 0 || height < 0)
        return nullptr;
    Menu* menu = static_cast<Menu*>(veHeap_AllocateClear(sizeof(Menu)));
    if (!menu)
        return nullptr;
    menu->engine = engine;
    menu->width = width;
    menu->bottom = height;
    menu->id = id;
    // Nothing has set top yet: it counts on the cleared allocation. A height of 480 gives a
    // visible band from 24 to 456.
    menu->visibleTop = menu->top + kMenuVisibleMargin;
    menu->visibleBottom = menu->bottom - kMenuVisibleMargin;
    return menu;
}

int Menu_Destroy(Menu** menu)
{
    if (!menu || !*menu)
        return 0;
    for (MenuItem* item = (*menu)->first; item;) {
        // Read before the item that holds it is freed.
        MenuItem* next = item->next;
        veHeap_Free(item->data);
        veHeap_Free(item);
        item = next;
    }
    // Otherwise Menu_Draw and Menu_Key would follow a freed menu.
    if (ShellVars.CurrentMenu == *menu)
        ShellVars.CurrentMenu = nullptr;
    veHeap_Free(*menu);
    *menu = nullptr;
    return 1;
}

int Menu_AddItem(Menu* menu, int type, int id, const void* data)
{
    const size_t size = MenuItem_DataSize(type);
    if (!menu || !data || id < 1 || size == 0)
        return 0;
    int width = 0, height = 0;
    ItemSize(type, data, &width, &height);
    if (width <= 0 || height <= 0)
        return 0;
    MenuItem* item = static_cast<MenuItem*>(veHeap_AllocateClear(sizeof(MenuItem)));
    void* copy = item ? veHeap_AllocateClear(size) : nullptr;
    // The copy stays null when the item could not be allocated, so one test covers both failures.
    // Nothing is linked yet, so the menu is unchanged.
    if (!copy) {
        veHeap_Free(item);
        VE_ERROR(kSource, nullptr);
        return 0;
    }
    std::memcpy(copy, data, size);
    item->id = id;
    item->type = type;
    item->width = width;
    item->height = height;
    item->data = copy;
    MenuItem* last = LastItem(menu);
    item->previous = last;
    if (last)
        last->next = item;
    else
        menu->first = item;
    // The first item added becomes the selection whatever its id, so a menu with items has one, as
    // Menu_Key and MoveSelection need.
    if (!menu->selected)
        menu->selected = item;
    menu->widest = Larger(menu->widest, width);
    menu->totalHeight += height;
    ++menu->itemCount;
    // Worked out again, so a change to top or bottom since creation takes effect here.
    menu->visibleTop = menu->top + kMenuVisibleMargin;
    menu->visibleBottom = menu->bottom - kMenuVisibleMargin;
    return 1;
}

int Menu_Draw(void)
{
    const Menu* menu = ShellVars.CurrentMenu;
    if (!menu || !menu->first)
        return 0;
    // Centres the column, then shifts it just enough to bring the selected row into the visible
    // band. Thirty rows of 21 between 0 and 480 start at -75: with the first selected y becomes
    // 24, with the last it becomes -174, so that row ends at 456.
    int y = (menu->top + menu->bottom) / 2 - menu->totalHeight / 2;
    int selectedY = y;
    // Bitmaps take up no row, here or in the drawing loop; the two must agree or the scrolling
    // would miss the selected row.
    for (const MenuItem* item = menu->first; item && item != menu->selected; item = item->next)
        if (item->type != MenuItem_Bitmap)
            selectedY += item->height;
    const int selectedHeight = menu->selected ? menu->selected->height : 0;
    if (selectedY < menu->visibleTop)
        y += menu->visibleTop - selectedY;
    else if (selectedY + selectedHeight > menu->visibleBottom)
        y -= selectedY + selectedHeight - menu->visibleBottom;
    for (const MenuItem* item = menu->first; item; item = item->next) {
        // The first item that would cross the bottom ends the whole pass, including bitmaps later
        // in the list.
        if (y + item->height > menu->bottom)
            break;
        // Items scrolled out above the screen are not drawn at all.
        if (y + item->height > menu->top || item->type == MenuItem_Bitmap)
            DrawItem(menu, item, y, item == menu->selected);
        if (item->type != MenuItem_Bitmap)
            y += item->height;
    }
    return 1;
}

int Menu_Key(int virtualKey)
{
    Menu* menu = ShellVars.CurrentMenu;
    if (!menu || !menu->selected)
        return -1;
    if (virtualKey == kVkLeft || virtualKey == kVkRight)
        StepSlider(menu->selected, virtualKey == kVkRight);
    else if (virtualKey == kVkUp || virtualKey == kVkDown)
        MoveSelection(menu, virtualKey == kVkDown);
    // Returned for other keys too, so the id does not tell whether anything changed.
    return menu->selected->id;
}

MenuItem* Menu_FindItem(const Menu* menu, int id)
{
    // A null menu finds nothing, which lets the helpers pass CurrentMenu unchecked.
    for (MenuItem* item = menu ? menu->first : nullptr; item; item = item->next)
        if (item->id == id)
            return item;
    return nullptr;
}

int Menu_ToggleChoice(void)
{
    MenuChoiceData* d = DataOf<MenuChoiceData>(Menu_FindItem(ShellVars.CurrentMenu, MenuLastChosen), MenuItem_Choice);
    if (!d)
        return 0;
    d->current = d->current ? 0 : 1;
    return 1;
}

int Menu_SetEditing(int id, int editing)
{
    MenuTwoTextsData* d = DataOf<MenuTwoTextsData>(Menu_FindItem(ShellVars.CurrentMenu, id), MenuItem_TwoTexts);
    if (!d)
        return 0;
    d->editing = editing;
    // A value of 61 characters still takes the cursor and one of 62 does not, so the text and its
    // terminator stay within 64 bytes. Each call with editing on appends another "@", and
    // switching it off clears only the flag, leaving the text as it is.
    if (editing && std::strlen(d->value) < kEditLimit) {
        veStr_Append(d->value, sizeof d->value, "@");
        d->valueLength = static_cast<int32_t>(std::strlen(d->value));
    }
    return 1;
}

int Menu_SetCapture(int id, int capturing)
{
    MenuKeyData* d = DataOf<MenuKeyData>(Menu_FindItem(ShellVars.CurrentMenu, id), MenuItem_Key);
    if (!d)
        return 0;
    d->capturing = capturing;
    return 1;
}

float Menu_GetSliderValue(void)
{
    const MenuSliderData* d = DataOf<MenuSliderData>(Menu_FindItem(ShellVars.CurrentMenu, MenuLastChosen), MenuItem_Slider);
    // StepSlider keeps values within 0 to 1, so -1 stands apart from them.
    return d ? d->value : -1.0f;
}

int Menu_TakeModeRow(void)
{
    const MenuMarkedData* d = DataOf<MenuMarkedData>(Menu_FindItem(ShellVars.CurrentMenu, MenuLastChosen), MenuItem_MarkedText);
    if (!d)
        return 0;
    VidModeVars.ChosenMode = d->value;
    return 1;
}

int Menu_GetItemText(int id, char* buffer, size_t size, const Menu* menu)
{
    if (!buffer || size == 0)
        return 0;
    // Emptied before the lookup, so the caller has a valid string even when 0 is returned.
    buffer[0] = '\0';
    const MenuTwoTextsData* d = DataOf<MenuTwoTextsData>(Menu_FindItem(menu, id), MenuItem_TwoTexts);
    if (!d)
        return 0;
    veStr_Copy(buffer, size, d->value);
    return 1;
}
