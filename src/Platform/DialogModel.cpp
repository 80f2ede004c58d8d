// The dialog's state and its keyboard and mouse rules, shared by the SDL and
// headless backends and driven directly by tests.
#include <algorithm>
#include <cstring>

#include "Platform/DialogInternal.h"
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"
#include "Platform/System.h"

namespace {
// Windows virtual-key codes. Backends translate their own key events to these before calling
// Plat_DialogModelKey.
constexpr int kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20;
constexpr int kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkUp = 0x26, kVkDown = 0x28;
// Rows scrolled for one wheel notch.
constexpr int kWheelRows = 3;

// The right and bottom edges are exclusive, so two rectangles that touch cannot both claim a
// pixel, and one with zero width or height contains nothing.
bool Contains(const PlatDlgRect& r, int x, int y)
{
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

// A null array is accepted only with a count of 0. The selection may be -1 for none, and with no
// rows -1 is the only value that passes.
bool ValidRows(const char* const* rows, int count, int selected)
{
    if (count < 0 || count > kPlatDlgMaxRows || (count > 0 && !rows))
        return false;
    for (int i = 0; i < count; ++i)
        if (!rows[i])
            return false;
    return selected >= -1 && selected < count;
}

bool ButtonUsable(const PlatDlgButtonState& b)
{
    return !(b.flags & PLAT_DLG_HIDDEN);
}

// Lists and buttons share one index range, lists first. With 2 lists and 3 buttons, 0 and 1 are
// lists and 2 to 4 are buttons; 5 fails the size test. Hidden controls cannot hold the focus.
bool FocusUsable(const PlatDialogModelRec* m, int focus)
{
    const int lists = static_cast<int>(m->lists.size());
    if (focus < 0)
        return false;
    if (focus < lists)
        return !(m->lists[focus].flags & PLAT_DLG_HIDDEN);
    return focus - lists < static_cast<int>(m->buttons.size()) && ButtonUsable(m->buttons[focus - lists]);
}

int FocusCount(const PlatDialogModelRec* m)
{
    return static_cast<int>(m->lists.size() + m->buttons.size());
}

// Keeps the view inside the rows: with 20 rows and 8 visible the largest top is 12, and a list
// whose rows all fit is pinned to 0.
void ClampTop(const PlatDialogModelRec* m, PlatDlgListState& list)
{
    const int rows = static_cast<int>(list.rows.size());
    const int maxTop = std::max(0, rows - PlatDlg_VisibleRows(m, list));
    list.top = std::clamp(list.top, 0, maxTop);
}

// Scrolls by the smallest amount that brings the selected row into view. With 8 rows visible from
// top 0, selecting row 10 gives top 3, so rows 3 to 10 show. Without a selection the position is
// just clamped.
void ShowSelection(const PlatDialogModelRec* m, PlatDlgListState& list)
{
    if (list.selected >= 0) {
        const int visible = PlatDlg_VisibleRows(m, list);
        if (list.selected < list.top)
            list.top = list.selected;
        else if (list.selected >= list.top + visible)
            list.top = list.selected - visible + 1;
    }
    ClampTop(m, list);
}

// Returns the index of the first visible button that meets both tests, or -1. A negative role
// accepts any role and a flag of 0 accepts any flags.
int FindButton(const PlatDialogModelRec* m, int role, uint32_t flag)
{
    for (size_t i = 0; i < m->buttons.size(); ++i) {
        const PlatDlgButtonState& b = m->buttons[i];
        if (ButtonUsable(b) && (role < 0 || b.role == role) && (!flag || (b.flags & flag)))
            return static_cast<int>(i);
    }
    return -1;
}

// The common end of mouse, keyboard and programmatic presses. Returns 1 when the dialog has ended,
// be it now or earlier, and 0 while it goes on; a bad index or a hidden button is ignored.
int PressIndex(PlatDialogModelRec* m, int index)
{
    if (m->ended)
        return 1;
    if (index < 0 || index >= static_cast<int>(m->buttons.size()) || !ButtonUsable(m->buttons[index]))
        return 0;
    const int id = m->buttons[index].id;
    const int role = m->buttons[index].role;
    if (role == PlatDlgRole_Link && !m->buttons[index].url.empty())
        Plat_OpenUrl(m->buttons[index].url.c_str());
    // A callback that returns 0 keeps the dialog open; without a callback a press ends it. A link
    // never ends it by itself, whatever the callback returns. The callback may have ended the
    // dialog through another call, and then the code stored by that call stays.
    const int end = m->onButton ? m->onButton(m, id, m->user) : 1;
    if (end && role != PlatDlgRole_Link && !m->ended) {
        m->ended = 1;
        m->code = id;
    }
    return m->ended;
}

// Enter and a double click on a row: the default button, else OK.
int PressDefault(PlatDialogModelRec* m)
{
    int index = FindButton(m, -1, PLAT_DLG_DEFAULT);
    if (index < 0)
        index = FindButton(m, PlatDlgRole_Ok, 0);
    // With neither button present the index is -1, which PressIndex turns into no action.
    return PressIndex(m, index);
}

// Steps through the shared focus order, wrapping at the ends and skipping hidden controls. It
// tries every position once, the current one last, so a sole usable control keeps the focus; if
// none is usable the focus becomes -1.
void MoveFocus(PlatDialogModelRec* m, int step)
{
    const int count = FocusCount(m);
    if (count == 0)
        return;
    // With no focus the start lies just before the wanted end: -1 going forward lands on 0, and 0
    // going backward lands on the last control.
    int f = m->focus < 0 ? (step > 0 ? -1 : 0) : m->focus;
    for (int i = 0; i < count; ++i) {
        // Adding count keeps the left side of % from going negative: from 0 of 5 backward, (0 - 1
        // + 5) % 5 is 4.
        f = (f + step + count) % count;
        if (FocusUsable(m, f)) {
            m->focus = f;
            return;
        }
    }
    m->focus = -1;
}

// Called after visibility changes. A focus on a hidden control passes to the next usable one, and
// a dialog that had no focus gains one when a control appears.
void FixFocus(PlatDialogModelRec* m)
{
    if (!FocusUsable(m, m->focus))
        MoveFocus(m, 1);
}

// The caller must pass a valid list and row. The callback comes last, so it sees the new selection
// and scroll position, and it runs only if the row really changed.
void SelectRow(PlatDialogModelRec* m, int list, int row)
{
    PlatDlgListState& l = m->lists[list];
    const int old = l.selected;
    l.selected = row;
    ShowSelection(m, l);
    if (old != row && m->onSelect)
        m->onSelect(m, list, m->user);
}

// Handles the list navigation keys. A list with no selection (-1) goes to row 0 for all of them
// except End, since Down yields -1 + 1.
void MoveSelection(PlatDialogModelRec* m, int list, int virtualKey)
{
    PlatDlgListState& l = m->lists[list];
    const int rows = static_cast<int>(l.rows.size());
    if (rows == 0)
        return;
    // A page is one row less than the view, so one row stays in sight as a guide: 8 visible rows
    // move by 7. The minimum of 1 keeps a one-row list moving.
    const int page = std::max(1, PlatDlg_VisibleRows(m, l) - 1);
    const int cur = l.selected;
    int row = cur;
    switch (virtualKey) {
    case kVkUp: row = cur < 0 ? 0 : cur - 1; break;
    case kVkDown: row = cur + 1; break;
    case kVkHome: row = 0; break;
    case kVkEnd: row = rows - 1; break;
    case kVkPrior: row = cur < 0 ? 0 : cur - page; break;
    case kVkNext: row = cur < 0 ? 0 : cur + page; break;
    // Leaving here keeps an unrelated key from touching the selection or the scroll position.
    default: return;
    }
    // Moves past an end stop at it: Page Down from row 18 of 20 by 7 asks for 25 and gets 19.
    // Pressing Down again asks for 20, gets 19 once more, and onSelect stays silent.
    SelectRow(m, list, std::clamp(row, 0, rows - 1));
}

// Id 0 marks a label that cannot be looked up, so any number of labels may share it. FindListId
// treats lists the same way.
PlatDlgLabelState* FindLabel(PlatDialogModelRec* m, int id)
{
    for (PlatDlgLabelState& l : m->labels)
        if (l.id == id && id != 0)
            return &l;
    return nullptr;
}

// Unlike the label and list lookups, this one has no exception for id 0.
PlatDlgButtonState* FindButtonId(PlatDialogModelRec* m, int id)
{
    for (PlatDlgButtonState& b : m->buttons)
        if (b.id == id)
            return &b;
    return nullptr;
}

PlatDlgListState* FindListId(PlatDialogModelRec* m, int id)
{
    for (PlatDlgListState& l : m->lists)
        if (l.id == id && id != 0)
            return &l;
    return nullptr;
}

bool ValidList(const PlatDialogModel* m, int list)
{
    return m && list >= 0 && list < static_cast<int>(m->lists.size());
}
// Flags of the label, button or (when lists count) list with this id.
uint32_t* FlagsOf(PlatDialogModelRec* m, int id, bool lists)
{
    // The search order decides who wins when ids repeat: labels, then buttons, then lists, the
    // same order as Plat_DialogModelSetText.
    if (PlatDlgLabelState* l = FindLabel(m, id))
        return &l->flags;
    if (PlatDlgButtonState* b = FindButtonId(m, id))
        return &b->flags;
    if (PlatDlgListState* l = lists ? FindListId(m, id) : nullptr)
        return &l->flags;
    return nullptr;
}
} // namespace

// Counts whole rows only: 130 pixels inside the border at 16 per row give 8. The floor of 1 keeps
// paging and scrolling meaningful in a box lower than one row.
int PlatDlg_VisibleRows(const PlatDialogModelRec* model, const PlatDlgListState& list)
{
    return std::max(1, (list.rect.h - 2 * kPlatDlgListBorder) / model->rowHeight);
}

int PlatDlg_HasScrollBar(const PlatDialogModelRec* model, const PlatDlgListState& list)
{
    return static_cast<int>(list.rows.size()) > PlatDlg_VisibleRows(model, list);
}

// Thumb height is to track height as visible rows are to all rows. With a track of 100, 40 rows
// and 10 visible, the height is 25; at top 15 of a range of 30 the thumb sits (100 - 25) * 15 / 30
// = 37 pixels down the track.
void PlatDlg_ScrollThumb(const PlatDialogModelRec* model, const PlatDlgListState& list, int* thumbY, int* thumbH)
{
    const int arrow = kPlatDlgScrollBarWidth;
    const int track = std::max(1, list.rect.h - 2 * kPlatDlgListBorder - 2 * arrow);
    const int rows = static_cast<int>(list.rows.size());
    const int visible = PlatDlg_VisibleRows(model, list);
    // A long list still gets a thumb of 8 pixels, or the whole track if that is shorter. When the
    // rows fit, the upper limit makes the thumb fill the track.
    const int height = std::clamp(rows > 0 ? track * visible / rows : track, std::min(8, track), track);
    // At least 1, because it divides below and would be zero or negative when the rows fit.
    const int range = std::max(1, rows - visible);
    *thumbH = height;
    *thumbY = list.rect.y + kPlatDlgListBorder + arrow + (track - height) * std::clamp(list.top, 0, range) / range;
}

// Checks the whole description before allocating, so a rejected one returns null with nothing to
// free. Texts, rows and pixels are copied; the owner and user pointers are merely stored. The
// caller releases the result with Plat_DialogModelDestroy.
PlatDialogModel* Plat_DialogModelCreate(const PlatDialogDesc* desc)
{
    if (!desc || desc->width <= 0 || desc->height <= 0 || desc->rowHeight < 0)
        return nullptr;
    // A null array is fine as long as its count is 0; the same holds for buttons and lists.
    if (desc->labelCount < 0 || desc->labelCount > kPlatDlgMaxLabels || (desc->labelCount && !desc->labels))
        return nullptr;
    if (desc->buttonCount < 0 || desc->buttonCount > kPlatDlgMaxButtons || (desc->buttonCount && !desc->buttons))
        return nullptr;
    if (desc->listCount < 0 || desc->listCount > kPlatDlgMaxLists || (desc->listCount && !desc->lists))
        return nullptr;
    for (int i = 0; i < desc->listCount; ++i)
        if (!ValidRows(desc->lists[i].rows, desc->lists[i].rowCount, desc->lists[i].selected))
            return nullptr;
    for (int i = 0; i < desc->labelCount; ++i) {
        const PlatDlgLabel& l = desc->labels[i];
        // An image label may come without pixels. If it has them, both sides must be positive and
        // within the limit, since their product sets how much is read from the caller's array.
        if (l.kind == PlatDlgLabel_Image && l.pixels
            && (l.pixelWidth <= 0 || l.pixelHeight <= 0 || l.pixelWidth > kPlatDlgMaxImageSide || l.pixelHeight > kPlatDlgMaxImageSide))
            return nullptr;
    }

    // Value initialization leaves ended, code and backend at zero, the state of a dialog that is
    // open and has no backend.
    PlatDialogModelRec* m = new PlatDialogModelRec {};
    m->title = Text(desc->title);
    m->width = desc->width;
    m->height = desc->height;
    m->rowHeight = desc->rowHeight ? desc->rowHeight : kPlatDlgDefaultRowHeight;
    for (int i = 0; i < desc->labelCount; ++i) {
        const PlatDlgLabel& l = desc->labels[i];
        PlatDlgLabelState s {l.id, l.kind, l.rect, Text(l.text), l.flags, {}, 0, 0};
        if (l.kind == PlatDlgLabel_Image && l.pixels) {
            s.pixels.assign(l.pixels, l.pixels + static_cast<size_t>(l.pixelWidth) * l.pixelHeight);
            s.pixelWidth = l.pixelWidth;
            s.pixelHeight = l.pixelHeight;
        }
        m->labels.push_back(std::move(s));
    }
    for (int i = 0; i < desc->buttonCount; ++i) {
        const PlatDlgButton& b = desc->buttons[i];
        m->buttons.push_back({b.id, b.role, b.rect, Text(b.text), b.flags, Text(b.url)});
    }
    for (int i = 0; i < desc->listCount; ++i) {
        const PlatDlgList& l = desc->lists[i];
        PlatDlgListState s {l.id, l.rect, Text(l.caption), {}, l.selected, 0, l.flags};
        for (int r = 0; r < l.rowCount; ++r)
            s.rows.emplace_back(l.rows[r]);
        m->lists.push_back(std::move(s));
        // Needs the row height set above, and brings the initial selection into view without
        // calling onSelect.
        ShowSelection(m, m->lists.back());
    }
    m->onSelect = desc->onSelect;
    m->onButton = desc->onButton;
    m->onFrame = desc->onFrame;
    m->user = desc->user;
    m->owner = desc->owner;
    m->pressed = -1;
    // The first list takes the focus, as a dialog's first tab stop would;
    // without one the default button.
    m->focus = -1;
    MoveFocus(m, 1);
    // Reaching a button here means no list could take the focus. If no default button is visible,
    // the first visible button keeps it.
    if (m->focus >= static_cast<int>(m->lists.size())) {
        const int def = FindButton(m, -1, PLAT_DLG_DEFAULT);
        if (def >= 0)
            m->focus = static_cast<int>(m->lists.size()) + def;
    }
    return m;
}

void Plat_DialogModelDestroy(PlatDialogModel* model)
{
    delete model;
}

// Returns 1 once the dialog has ended and 0 while it runs. Keys without a meaning of their own
// here go to the focused list.
int Plat_DialogModelKey(PlatDialogModel* m, int virtualKey, int shift)
{
    if (!m)
        return 0;
    if (m->ended)
        return 1;
    const int lists = static_cast<int>(m->lists.size());
    const bool onButton = m->focus >= lists && FocusUsable(m, m->focus);
    switch (virtualKey) {
    case kVkTab:
        MoveFocus(m, shift ? -1 : 1);
        break;
    case kVkReturn:
        // A focused button takes Enter ahead of the default button.
        return onButton ? PressIndex(m, m->focus - lists) : PressDefault(m);
    case kVkSpace:
        return onButton ? PressIndex(m, m->focus - lists) : 0;
    case kVkEscape:
        return Plat_DialogModelClose(m);
    default:
        if (m->focus >= 0 && m->focus < lists)
            MoveSelection(m, m->focus, virtualKey);
        break;
    }
    return m->ended;
}

// Buttons are tested before lists, so a button lying over a list gets the click. Pressing a button
// only arms and focuses it; Plat_DialogModelMouseUp carries out the press. A list reacts at once.
int Plat_DialogModelMouseDown(PlatDialogModel* m, int x, int y, int clicks)
{
    if (!m)
        return 0;
    if (m->ended)
        return 1;
    const int lists = static_cast<int>(m->lists.size());
    for (size_t i = 0; i < m->buttons.size(); ++i) {
        if (ButtonUsable(m->buttons[i]) && Contains(m->buttons[i].rect, x, y)) {
            m->pressed = static_cast<int>(i);
            m->focus = lists + static_cast<int>(i);
            return 0;
        }
    }
    for (int i = 0; i < lists; ++i) {
        PlatDlgListState& l = m->lists[i];
        if ((l.flags & PLAT_DLG_HIDDEN) || !Contains(l.rect, x, y))
            continue;
        m->focus = i;
        const int visible = PlatDlg_VisibleRows(m, l);
        // The border to the right of the bar counts as part of it, because only the left limit is
        // tested.
        const int barX = l.rect.x + l.rect.w - kPlatDlgListBorder - kPlatDlgScrollBarWidth;
        if (PlatDlg_HasScrollBar(m, l) && x >= barX) {
            int thumbY = 0, thumbH = 0;
            PlatDlg_ScrollThumb(m, l, &thumbY, &thumbH);
            // The arrow cells scroll by one row and the track on either side of the thumb by a
            // full view. A press on the thumb itself scrolls nothing.
            if (y < l.rect.y + kPlatDlgListBorder + kPlatDlgScrollBarWidth)
                l.top -= 1;
            else if (y >= l.rect.y + l.rect.h - kPlatDlgListBorder - kPlatDlgScrollBarWidth)
                l.top += 1;
            else if (y < thumbY)
                l.top -= visible;
            else if (y >= thumbY + thumbH)
                l.top += visible;
            // The steps above may overshoot either end; this brings top back into range.
            ClampTop(m, l);
            return 0;
        }
        const int offset = y - l.rect.y - kPlatDlgListBorder;
        // The top border must be ruled out before dividing: -1 / 16 truncates to 0 and would
        // select the first row in view.
        if (offset < 0)
            return 0;
        // With top 5 and 16-pixel rows, an offset of 40 is the third row in view, row 7.
        const int row = l.top + offset / m->rowHeight;
        // The strip below the last whole row, and the space after the last text, select nothing.
        if (offset / m->rowHeight >= visible || row >= static_cast<int>(l.rows.size()))
            return 0;
        SelectRow(m, i, row);
        // The row is selected first, so the button's callback already sees the new selection.
        if (clicks >= 2 && (l.flags & PLAT_DLG_DBLCLICK_OK))
            return PressDefault(m);
        // The onSelect callback may have ended the dialog.
        return m->ended;
    }
    return 0;
}

// The press counts only if the button is released over the button that was armed; dragging off it
// cancels.
int Plat_DialogModelMouseUp(PlatDialogModel* m, int x, int y)
{
    if (!m)
        return 0;
    if (m->ended)
        return 1;
    const int index = m->pressed;
    // Cleared before the press, so the button's callback no longer finds a button held.
    m->pressed = -1;
    if (index >= 0 && index < static_cast<int>(m->buttons.size()) && Contains(m->buttons[index].rect, x, y))
        return PressIndex(m, index);
    return 0;
}

// Scrolls the list under the pointer, or else the focused list, and leaves the selection alone.
// Positive notches move towards the first row: 2 notches from top 10 give top 4.
int Plat_DialogModelWheel(PlatDialogModel* m, int x, int y, int notches)
{
    if (!m)
        return 0;
    if (m->ended)
        return 1;
    int target = -1;
    for (size_t i = 0; i < m->lists.size(); ++i)
        if (!(m->lists[i].flags & PLAT_DLG_HIDDEN) && Contains(m->lists[i].rect, x, y))
            target = static_cast<int>(i);
    if (target < 0 && m->focus >= 0 && m->focus < static_cast<int>(m->lists.size()))
        target = m->focus;
    if (target >= 0) {
        m->lists[target].top -= notches * kWheelRows;
        ClampTop(m, m->lists[target]);
    }
    return 0;
}

// Presses by id as a click would. An unknown id changes nothing and returns the current ended
// state.
int Plat_DialogModelPress(PlatDialogModel* m, int buttonId)
{
    if (!m)
        return 0;
    for (size_t i = 0; i < m->buttons.size(); ++i)
        if (m->buttons[i].id == buttonId)
            return PressIndex(m, static_cast<int>(i));
    return m->ended;
}

// Used for Escape, the close box and signals. A visible Cancel button is pressed as if by the
// user, so onButton can refuse by returning 0 and the dialog stays open. Without such a button it
// ends at once with PLAT_IDCANCEL.
int Plat_DialogModelClose(PlatDialogModel* m)
{
    if (!m)
        return 0;
    if (m->ended)
        return 1;
    const int cancel = FindButton(m, PlatDlgRole_Cancel, 0);
    if (cancel >= 0)
        return PressIndex(m, cancel);
    m->ended = 1;
    m->code = PLAT_IDCANCEL;
    return 1;
}

// The code is written only when the dialog has ended; otherwise the caller's variable keeps its
// value.
int Plat_DialogModelEnded(const PlatDialogModel* m, int* code)
{
    if (!m || !m->ended)
        return 0;
    if (code)
        *code = m->code;
    return 1;
}

int Plat_DialogModelFocusId(const PlatDialogModel* m)
{
    if (!m || !FocusUsable(m, m->focus))
        return 0;
    const int lists = static_cast<int>(m->lists.size());
    return m->focus < lists ? m->lists[m->focus].id : m->buttons[m->focus - lists].id;
}

// Returns -1 both for an invalid list and for a list with no selection.
int Plat_DialogModelSelected(const PlatDialogModel* m, int list)
{
    return ValidList(m, list) ? m->lists[list].selected : -1;
}

int Plat_DialogModelTopRow(const PlatDialogModel* m, int list)
{
    return ValidList(m, list) ? m->lists[list].top : 0;
}

int Plat_DialogModelVisibleRows(const PlatDialogModel* m, int list)
{
    return ValidList(m, list) ? PlatDlg_VisibleRows(m, m->lists[list]) : 0;
}

int Plat_DialogModelRowCount(const PlatDialogModel* m, int list)
{
    return ValidList(m, list) ? static_cast<int>(m->lists[list].rows.size()) : 0;
}

// The pointer belongs to the model and goes stale when the rows are replaced or the model is
// destroyed.
const char* Plat_DialogModelRowText(const PlatDialogModel* m, int list, int row)
{
    if (!ValidList(m, list) || row < 0 || row >= static_cast<int>(m->lists[list].rows.size()))
        return nullptr;
    return m->lists[list].rows[row].c_str();
}

int Plat_DialogModelPressedId(const PlatDialogModel* m)
{
    if (!m || m->pressed < 0 || m->pressed >= static_cast<int>(m->buttons.size()))
        return 0;
    return m->buttons[m->pressed].id;
}

// Replaces all rows, or changes nothing and returns 0 if the arguments are invalid. The view
// restarts at the top and then moves to the selection; onSelect is not called.
int Plat_DialogModelSetRows(PlatDialogModel* m, int list, const char* const* rows, int count, int selected)
{
    if (!ValidList(m, list) || !ValidRows(rows, count, selected))
        return 0;
    PlatDlgListState& l = m->lists[list];
    // The rows may be this list's own texts: copy before replacing.
    std::vector<std::string> copy(rows, rows + count);
    l.rows = std::move(copy);
    l.selected = selected;
    l.top = 0;
    ShowSelection(m, l);
    return 1;
}

// Row -1 clears the selection. A change made here calls onSelect just as a click does.
int Plat_DialogModelSelect(PlatDialogModel* m, int list, int row)
{
    if (!ValidList(m, list) || row < -1 || row >= static_cast<int>(m->lists[list].rows.size()))
        return 0;
    SelectRow(m, list, row);
    return 1;
}

int Plat_DialogModelSetText(PlatDialogModel* m, int id, const char* text)
{
    if (!m)
        return 0;
    if (PlatDlgLabelState* l = FindLabel(m, id)) {
        // The new string is built before the old one is released, so the label's own text may be
        // passed in. Null clears it.
        l->text = Text(text);
        return 1;
    }
    if (PlatDlgButtonState* b = FindButtonId(m, id)) {
        b->text = Text(text);
        return 1;
    }
    if (PlatDlgListState* l = FindListId(m, id)) {
        l->caption = Text(text);
        return 1;
    }
    return 0;
}

int Plat_DialogModelSetHidden(PlatDialogModel* m, int id, int hidden)
{
    if (!m)
        return 0;
    uint32_t* flags = FlagsOf(m, id, true);
    if (!flags)
        return 0;
    *flags = hidden ? (*flags | PLAT_DLG_HIDDEN) : (*flags & ~PLAT_DLG_HIDDEN);
    // A button hidden while held is let go; otherwise it would still count as pressed.
    if (hidden && m->pressed >= 0 && !ButtonUsable(m->buttons[m->pressed]))
        m->pressed = -1;
    FixFocus(m);
    return 1;
}

int Plat_DialogModelSetBold(PlatDialogModel* m, int id, int bold)
{
    if (!m)
        return 0;
    // Lists are left out, so a list's id returns 0 here.
    uint32_t* flags = FlagsOf(m, id, false);
    if (!flags)
        return 0;
    *flags = bold ? (*flags | PLAT_DLG_BOLD) : (*flags & ~PLAT_DLG_BOLD);
    return 1;
}

int Plat_DialogReadPixels(PlatDialogModel* m, uint32_t* pixels, int capacity, int* width, int* height)
{
    if (!m || !m->backend)
        return 0;
    return PlatCore_Ops().dialog->readPixels(m, pixels, capacity, width, height);
}

int Plat_DialogPostKey(PlatDialogModel* m, int virtualKey)
{
    if (!m)
        return 0;
    // With a running backend the key is queued and handled later by its event loop; without one it
    // takes effect before this call returns.
    if (m->backend)
        return PlatCore_Ops().dialog->postKey(m, virtualKey);
    Plat_DialogModelKey(m, virtualKey, 0);
    return 1;
}

// Builds the model, blocks while the backend runs it, then reports the code and the final
// selections.
int Plat_DialogRun(const PlatDialogDesc* desc, PlatDialogResult* out)
{
    if (out) {
        // Filled in before anything can fail, so an early return leaves a failure code and no
        // selections.
        out->code = PLAT_DLG_FAILED;
        for (int& s : out->selected)
            s = -1;
    }
    PlatDialogModel* m = Plat_DialogModelCreate(desc);
    if (!m)
        return PLAT_DLG_FAILED;
    const int code = PlatCore_Ops().dialog->run(m);
    if (out) {
        // The selections live in the model and must be read before it is destroyed.
        out->code = code;
        for (size_t i = 0; i < m->lists.size(); ++i)
            out->selected[i] = m->lists[i].selected;
    }
    Plat_DialogModelDestroy(m);
    return code;
}
