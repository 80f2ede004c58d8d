// SDL dialogs: a window of its own, drawn with SDL's renderer and SDL2_ttf
// in the grey look of the system's classic dialogs, and a modal event loop
// that feeds the model. The dialog redraws only after events, so an idle
// dialog costs nothing.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/DialogInternal.h"
#include "Platform/PlatformBackend.h"
#include "Platform/SdlInternal.h"

namespace {
// Raised and sunken edges are mixed from kLight, kFace, kShadow and kDark; kFace is also the
// dialog's background.
constexpr SDL_Color kFace {212, 208, 200, 255};
constexpr SDL_Color kLight {255, 255, 255, 255};
constexpr SDL_Color kShadow {128, 128, 128, 255};
constexpr SDL_Color kDark {64, 64, 64, 255};
constexpr SDL_Color kBlack {0, 0, 0, 255};
constexpr SDL_Color kWindow {255, 255, 255, 255};
constexpr SDL_Color kSelection {10, 36, 106, 255};
constexpr SDL_Color kTrack {236, 234, 230, 255};
// How often a dialog waiting for events looks for a signal.
constexpr int kSignalPollMs = 50;

// One running dialog. It lives on the stack of Run, and the model's backend field points to it for
// just as long as the event loop runs, which is how ReadPixels and PostKey reach it.
struct SdlDialog {
    SDL_Window* window;
    SDL_Renderer* renderer;
    TTF_Font* font; // the shared dialog fonts (DialogFont.cpp), not owned
    TTF_Font* bold;
    // Compared with each event's window to tell the dialog's events from those of other windows.
    uint32_t windowId;
    // The title last given to the window, so Draw sets it again only after a change.
    std::string shownTitle;
    // The last frame read back, in ARGB8888 with no padding between rows. It stays empty unless
    // the model has an onFrame callback.
    std::vector<uint32_t> frame;
    int frameWidth, frameHeight;
};

void SetColor(SDL_Renderer* r, SDL_Color c)
{
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
}

void Fill(SDL_Renderer* r, int x, int y, int w, int h, SDL_Color c)
{
    // Callers subtract borders and cells without checking the result, so an empty or negative size
    // simply draws nothing.
    if (w <= 0 || h <= 0)
        return;
    SetColor(r, c);
    const SDL_Rect rect {x, y, w, h};
    SDL_RenderFillRect(r, &rect);
}

// Both end points are drawn, so callers pass the last pixel, x + w - 1, and not the width.
void HLine(SDL_Renderer* r, int x0, int x1, int y, SDL_Color c)
{
    SetColor(r, c);
    SDL_RenderDrawLine(r, x0, y, x1, y);
}

void VLine(SDL_Renderer* r, int x, int y0, int y1, SDL_Color c)
{
    SetColor(r, c);
    SDL_RenderDrawLine(r, x, y0, x, y1);
}

// Two-pixel bevel: raised (light top-left) or sunken.
void Bevel(SDL_Renderer* r, const PlatDlgRect& b, bool sunken)
{
    const int x1 = b.x + b.w - 1, y1 = b.y + b.h - 1;
    const SDL_Color outerTl = sunken ? kShadow : kLight, outerBr = sunken ? kLight : kDark;
    const SDL_Color innerTl = sunken ? kDark : kFace, innerBr = sunken ? kFace : kShadow;
    // The bottom and right lines come after the top and left ones, so they own the corners where
    // two colours meet.
    HLine(r, b.x, x1, b.y, outerTl);
    VLine(r, b.x, b.y, y1, outerTl);
    HLine(r, b.x, x1, y1, outerBr);
    VLine(r, x1, b.y, y1, outerBr);
    HLine(r, b.x + 1, x1 - 1, b.y + 1, innerTl);
    VLine(r, b.x + 1, b.y + 1, y1 - 1, innerTl);
    HLine(r, b.x + 1, x1 - 1, y1 - 1, innerBr);
    VLine(r, x1 - 1, b.y + 1, y1 - 1, innerBr);
}

// Marks the focus with every other pixel: a width of 10 sets offsets 0, 2, 4, 6 and 8. Sizes of
// zero or less draw nothing.
void DottedRect(SDL_Renderer* r, int x, int y, int w, int h)
{
    SetColor(r, kBlack);
    for (int i = 0; i < w; i += 2) {
        SDL_RenderDrawPoint(r, x + i, y);
        SDL_RenderDrawPoint(r, x + i, y + h - 1);
    }
    for (int i = 0; i < h; i += 2) {
        SDL_RenderDrawPoint(r, x, y + i);
        SDL_RenderDrawPoint(r, x + w - 1, y + i);
    }
}

// Renders Windows-1252 text; wrap > 0 breaks lines at that width. Returns
// the texture (caller destroys) and its size, or null for empty text.
SDL_Texture* MakeText(SdlDialog* d, bool bold, const std::string& text, SDL_Color color, int wrap, int* w, int* h)
{
    if (text.empty())
        return nullptr;
    // The model keeps its texts in Windows-1252, while these SDL_ttf calls take UTF-8.
    const std::string utf8 = PlatText_ToUtf8(text.c_str());
    TTF_Font* font = bold ? d->bold : d->font;
    SDL_Surface* s = wrap > 0 ? TTF_RenderUTF8_Blended_Wrapped(font, utf8.c_str(), color, static_cast<uint32_t>(wrap))
                              : TTF_RenderUTF8_Blended(font, utf8.c_str(), color);
    if (!s)
        return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(d->renderer, s);
    *w = s->w;
    *h = s->h;
    // The texture holds its own copy, so the surface can go at once, also when creating the
    // texture failed and t is null.
    SDL_FreeSurface(s);
    return t;
}

// Draws text with its top-left at (x, y), clipped to clip.
void DrawText(SdlDialog* d, bool bold, const std::string& text, SDL_Color color, int x, int y, const SDL_Rect& clip,
              int wrap = 0, bool centre = false)
{
    int w = 0, h = 0;
    SDL_Texture* t = MakeText(d, bold, text, color, wrap, &w, &h);
    if (!t)
        return;
    // Centring replaces the x passed in: a 120-pixel text in a 200-pixel clip starts 40 pixels
    // from its left edge.
    if (centre)
        x = clip.x + (clip.w - w) / 2;
    SDL_RenderSetClipRect(d->renderer, &clip);
    const SDL_Rect dst {x, y, w, h};
    SDL_RenderCopy(d->renderer, t, nullptr, &dst);
    // A null rectangle turns clipping off; left on, it would cut whatever is drawn next.
    SDL_RenderSetClipRect(d->renderer, nullptr);
    SDL_DestroyTexture(t);
}

SDL_Rect ToSdl(const PlatDlgRect& r)
{
    return SDL_Rect {r.x, r.y, r.w, r.h};
}

void DrawLabel(SdlDialog* d, const PlatDlgLabelState& l)
{
    SDL_Renderer* r = d->renderer;
    const bool bold = (l.flags & PLAT_DLG_BOLD) != 0;
    const bool centre = (l.flags & PLAT_DLG_CENTER) != 0;
    switch (l.kind) {
    case PlatDlgLabel_Group: {
        const int textY = l.rect.y;
        // The frame's top line runs through the middle of the caption's height.
        const int lineY = textY + TTF_FontHeight(d->font) / 2;
        const PlatDlgRect frame {l.rect.x, lineY, l.rect.w, l.rect.h - (lineY - l.rect.y)};
        // Stops one pixel short to leave room for the light line: a frame at x 10 and 100 wide has
        // its shadow at 108 and its light at 109, the last pixel inside.
        const int x1 = frame.x + frame.w - 2, y1 = frame.y + frame.h - 2;
        // An etched frame: a shadow line with a light line below and right.
        HLine(r, frame.x, x1, frame.y, kShadow);
        VLine(r, frame.x, frame.y, y1, kShadow);
        HLine(r, frame.x, x1, y1, kShadow);
        VLine(r, x1, frame.y, y1, kShadow);
        HLine(r, frame.x + 1, x1 + 1, frame.y + 1, kLight);
        VLine(r, frame.x + 1, frame.y + 1, y1 + 1, kLight);
        HLine(r, frame.x, x1 + 1, y1 + 1, kLight);
        VLine(r, x1 + 1, frame.y, y1 + 1, kLight);
        int w = 0, h = 0;
        if (SDL_Texture* t = MakeText(d, bold, l.text, kBlack, 0, &w, &h)) {
            // The width is limited for source and target alike, so a long caption is cut off, not
            // squeezed.
            w = std::min(w, l.rect.w - 2 * kPlatDlgGroupTextInset);
            // Erases the stretch of frame line behind the caption.
            Fill(r, l.rect.x + kPlatDlgGroupTextInset, textY, w, h, kFace);
            const SDL_Rect src {0, 0, w, h}, dst {l.rect.x + kPlatDlgGroupTextInset, textY, w, h};
            SDL_RenderCopy(r, t, &src, &dst);
            SDL_DestroyTexture(t);
        }
        break;
    }
    case PlatDlgLabel_Image:
        if (!l.pixels.empty()) {
            SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, l.pixelWidth,
                                               l.pixelHeight);
            if (t) {
                // Lets the alpha channel of the pixels show the background through.
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                // The rows are stored without gaps, 4 bytes to a pixel.
                SDL_UpdateTexture(t, nullptr, l.pixels.data(), l.pixelWidth * 4);
                const SDL_Rect dst = ToSdl(l.rect);
                // The whole image is stretched or shrunk to the label's rectangle, whatever its
                // own size.
                SDL_RenderCopy(r, t, nullptr, &dst);
                SDL_DestroyTexture(t);
            }
        }
        break;
    // Any other kind is plain text, wrapped at the width of its rectangle and clipped to its
    // height.
    default:
        DrawText(d, bold, l.text, kBlack, l.rect.x, l.rect.y, ToSdl(l.rect), l.rect.w, centre);
        break;
    }
}

void DrawButton(SdlDialog* d, const PlatDialogModelRec* m, int index)
{
    SDL_Renderer* r = d->renderer;
    const PlatDlgButtonState& b = m->buttons[index];
    const int lists = static_cast<int>(m->lists.size());
    // In the focus order the buttons come after all lists, hence the offset.
    const bool focused = m->focus == lists + index;
    const bool pressed = m->pressed == index;
    // The default button, or the focused one while it would take Enter,
    // wears a black outer frame.
    const bool framed = (b.flags & PLAT_DLG_DEFAULT) || focused;
    PlatDlgRect face = b.rect;
    Fill(r, face.x, face.y, face.w, face.h, kFace);
    if (framed) {
        SetColor(r, kBlack);
        const SDL_Rect outer = ToSdl(face);
        SDL_RenderDrawRect(r, &outer);
        // The frame takes one pixel on each side, and the rest of the button is drawn inside it,
        // so the outer size stays the same.
        face = {face.x + 1, face.y + 1, face.w - 2, face.h - 2};
    }
    // A held button loses its bevel for a flat shadow outline, and its text moves one pixel right
    // and down.
    if (pressed) {
        SetColor(r, kShadow);
        const SDL_Rect inner = ToSdl(face);
        SDL_RenderDrawRect(r, &inner);
    } else {
        Bevel(r, face, false);
    }
    int w = 0, h = 0;
    if (SDL_Texture* t = MakeText(d, (b.flags & PLAT_DLG_BOLD) != 0, b.text, kBlack, 0, &w, &h)) {
        const int shift = pressed ? 1 : 0;
        const SDL_Rect clip {face.x + 2, face.y + 2, face.w - 4, face.h - 4};
        // Centred in the face: a 50-pixel text on an 80-pixel face starts at 15, or 16 while
        // pressed. Text that is too wide starts left of the face, and the clip trims both ends.
        const SDL_Rect dst {face.x + (face.w - w) / 2 + shift, face.y + (face.h - h) / 2 + shift, w, h};
        SDL_RenderSetClipRect(r, &clip);
        SDL_RenderCopy(r, t, nullptr, &dst);
        SDL_RenderSetClipRect(r, nullptr);
        SDL_DestroyTexture(t);
    }
    if (focused)
        DottedRect(r, face.x + 3, face.y + 3, face.w - 6, face.h - 6);
}

void Arrow(SDL_Renderer* r, int cx, int cy, bool up)
{
    SetColor(r, kBlack);
    for (int i = 0; i < 4; ++i) {
        const int y = up ? cy - 2 + i : cy + 1 - i;
        SDL_RenderDrawLine(r, cx - i, y, cx + i, y);
    }
}

void DrawList(SdlDialog* d, const PlatDialogModelRec* m, int index)
{
    SDL_Renderer* r = d->renderer;
    const PlatDlgListState& l = m->lists[index];
    if (!l.caption.empty()) {
        // The caption takes the row above the box, outside the list's rectangle, so clicks there
        // miss the list. It may run past the box to the dialog's right edge.
        const SDL_Rect clip {l.rect.x, l.rect.y - m->rowHeight, std::max(l.rect.w, m->width - l.rect.x), m->rowHeight};
        DrawText(d, false, l.caption, kBlack, l.rect.x, l.rect.y - m->rowHeight, clip);
    }
    Fill(r, l.rect.x, l.rect.y, l.rect.w, l.rect.h, kWindow);
    const bool bar = PlatDlg_HasScrollBar(m, l) != 0;
    const int border = kPlatDlgListBorder;
    const int innerX = l.rect.x + border;
    // Rows end where the scroll bar begins.
    const int innerW = l.rect.w - 2 * border - (bar ? kPlatDlgScrollBarWidth : 0);
    const int innerY = l.rect.y + border;
    const int innerH = l.rect.h - 2 * border;
    const SDL_Rect inner {innerX, innerY, innerW, innerH};
    const int visible = PlatDlg_VisibleRows(m, l);
    const bool focused = m->focus == index;
    const int textH = TTF_FontHeight(d->font);
    // Draws the same whole rows that Plat_DialogModelMouseDown accepts, so each row shown can be
    // clicked.
    for (int i = 0; i < visible; ++i) {
        const int row = l.top + i;
        if (row >= static_cast<int>(l.rows.size()))
            break;
        const int y = innerY + i * m->rowHeight;
        const bool selected = row == l.selected;
        if (selected) {
            // At least one row is drawn even in a box lower than a row; the clip keeps the
            // highlight from spilling out of it.
            SDL_RenderSetClipRect(r, &inner);
            Fill(r, innerX, y, innerW, m->rowHeight, kSelection);
            SDL_RenderSetClipRect(r, nullptr);
        }
        DrawText(d, false, l.rows[row], selected ? kLight : kBlack, innerX + kPlatDlgListTextPad, y + (m->rowHeight - textH) / 2, inner);
        if (selected && focused)
            DottedRect(r, innerX, y, innerW, std::min(m->rowHeight, innerY + innerH - y));
    }
    // An empty list has no selected row to carry the focus mark, so it goes where the first row
    // would be.
    if (focused && l.rows.empty())
        DottedRect(r, innerX, innerY, innerW, std::min(m->rowHeight, innerH));
    if (bar) {
        // This layout must agree with the hit test in Plat_DialogModelMouseDown: the bar lies
        // inside the right border, with a square arrow cell at either end.
        const int bx = l.rect.x + l.rect.w - border - kPlatDlgScrollBarWidth;
        const int by = l.rect.y + border;
        const int bh = l.rect.h - 2 * border;
        const int cell = kPlatDlgScrollBarWidth;
        Fill(r, bx, by, cell, bh, kTrack);
        const PlatDlgRect upCell {bx, by, cell, cell}, downCell {bx, by + bh - cell, cell, cell};
        Fill(r, upCell.x, upCell.y, cell, cell, kFace);
        Bevel(r, upCell, false);
        Arrow(r, bx + cell / 2, by + cell / 2, true);
        Fill(r, downCell.x, downCell.y, cell, cell, kFace);
        Bevel(r, downCell, false);
        Arrow(r, bx + cell / 2, downCell.y + cell / 2, false);
        int thumbY = 0, thumbH = 0;
        PlatDlg_ScrollThumb(m, l, &thumbY, &thumbH);
        // PlatDlg_ScrollThumb assumes a track of at least one pixel. In a box too short for both
        // arrow cells the height drops to zero or below here, and no thumb is drawn.
        const PlatDlgRect thumb {bx, std::max(thumbY, by + cell), cell, std::min(thumbH, bh - 2 * cell)};
        if (thumb.h > 0) {
            Fill(r, thumb.x, thumb.y, thumb.w, thumb.h, kFace);
            Bevel(r, thumb, false);
        }
    }
    // Drawn last, so the sunken edge lies over the background and the rows.
    Bevel(r, l.rect, true);
}

// Paints the whole dialog anew. Labels come first, so group frames lie behind the controls, and
// buttons come last, in line with the mouse rules that let a button win over a list.
void Draw(SdlDialog* d, PlatDialogModelRec* m)
{
    if (d->shownTitle != m->title) {
        d->shownTitle = m->title;
        SDL_SetWindowTitle(d->window, PlatText_ToUtf8(m->title.c_str()).c_str());
    }
    SDL_Renderer* r = d->renderer;
    SetColor(r, kFace);
    SDL_RenderClear(r);
    for (const PlatDlgLabelState& l : m->labels)
        if (!(l.flags & PLAT_DLG_HIDDEN))
            DrawLabel(d, l);
    for (size_t i = 0; i < m->lists.size(); ++i)
        if (!(m->lists[i].flags & PLAT_DLG_HIDDEN))
            DrawList(d, m, static_cast<int>(i));
    for (size_t i = 0; i < m->buttons.size(); ++i)
        if (!(m->buttons[i].flags & PLAT_DLG_HIDDEN))
            DrawButton(d, m, static_cast<int>(i));
    // Only a caller that reads frames pays for the copy; it is taken before
    // presenting, since an accelerated back buffer is undefined afterwards.
    if (m->onFrame) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(r, &w, &h);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        // If the surface or the read fails, the previous frame and its size stay as they were.
        if (s && SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0) {
            d->frame.resize(static_cast<size_t>(w) * h);
            // Copied row by row, because the surface's pitch may be larger than w * 4.
            for (int y = 0; y < h; ++y)
                SDL_memcpy(&d->frame[static_cast<size_t>(y) * w], static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                           static_cast<size_t>(w) * 4);
            d->frameWidth = w;
            d->frameHeight = h;
        }
        SDL_FreeSurface(s);
    }
    SDL_RenderPresent(r);
    // Runs after the frame is stored and shown, so the callback can fetch it with
    // Plat_DialogReadPixels. It is called even when the read failed.
    if (m->onFrame)
        m->onFrame(m, m->user);
}

// On failure it may leave a window behind; Run calls Close in either case. The fonts are looked up
// before the window is created, so a missing font does not flash an empty window.
bool Open(SdlDialog* d, PlatDialogModelRec* m)
{
    if (!PlatSdl_StartVideo(nullptr))
        return false;
    d->font = PlatDlgFont_Get(m->rowHeight, 0);
    d->bold = PlatDlgFont_Get(m->rowHeight, 1);
    if (!d->font || !d->bold) {
        std::fprintf(stderr, "Dialog: no font found (install fonts-dejavu-core)\n");
        return false;
    }

    SDL_Window* owner = m->owner ? static_cast<SDL_Window*>(m->owner->native) : nullptr;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (owner) {
        int ox = 0, oy = 0, ow = 0, oh = 0;
        SDL_GetWindowPosition(owner, &ox, &oy);
        SDL_GetWindowSize(owner, &ow, &oh);
        // Centres on the owner: for an owner at 100 and 800 wide, a 400-wide dialog starts at 300.
        x = ox + (ow - m->width) / 2;
        y = oy + (oh - m->height) / 2;
    }
    d->shownTitle = m->title;
    d->window = SDL_CreateWindow(PlatText_ToUtf8(m->title.c_str()).c_str(), x, y, m->width, m->height, SDL_WINDOW_SHOWN);
    if (!d->window) {
        std::fprintf(stderr, "Dialog: %s\n", SDL_GetError());
        return false;
    }
    d->windowId = SDL_GetWindowID(d->window);
    if (owner)
        SDL_SetWindowModalFor(d->window, owner);
    // The software renderer reads back exactly what was drawn and needs no
    // GPU; a dialog is small enough for it.
    d->renderer = SDL_CreateRenderer(d->window, -1, SDL_RENDERER_SOFTWARE);
    // Falls back to whichever renderer SDL offers first.
    if (!d->renderer)
        d->renderer = SDL_CreateRenderer(d->window, -1, 0);
    if (!d->renderer) {
        std::fprintf(stderr, "Dialog: %s\n", SDL_GetError());
        return false;
    }
    SDL_RaiseWindow(d->window);
    return true;
}

// Copes with a half-opened dialog, as fields not reached are still null. The renderer goes before
// its window, and the shared fonts stay open.
void Close(SdlDialog* d)
{
    if (d->renderer)
        SDL_DestroyRenderer(d->renderer);
    if (d->window)
        SDL_DestroyWindow(d->window);
}

// Gives 0 for event types not listed here; Handle then treats them as not belonging to the dialog
// and drops them.
uint32_t EventWindow(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
    }
}

// One event for the dialog; events of other windows are either kept for
// after the dialog (window state the main window must learn) or dropped
// (input, which a modal dialog withholds from its owner).
void Handle(SdlDialog* d, PlatDialogModelRec* m, const SDL_Event& e, std::vector<SDL_Event>& later, bool* quit)
{
    // Tested before the window check because a quit event names no window. The flag makes Run post
    // the quit again after the dialog has closed.
    if (e.type == SDL_QUIT) {
        *quit = true;
        Plat_DialogModelClose(m);
        return;
    }
    const uint32_t window = EventWindow(e);
    if (window != d->windowId) {
        if (e.type == SDL_WINDOWEVENT)
            later.push_back(e);
        return;
    }
    switch (e.type) {
    case SDL_WINDOWEVENT:
        // The close box only asks; if the Cancel button's callback refuses, the window stays.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            Plat_DialogModelClose(m);
        break;
    case SDL_KEYDOWN:
        // Keys without a virtual-key code give 0 and are ignored. Shift is taken from the event,
        // so it is the state when the key went down.
        if (const int vk = PlatKeysSdl_ToVirtualKey(e.key.keysym.scancode))
            Plat_DialogModelKey(m, vk, (e.key.keysym.mod & KMOD_SHIFT) != 0);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT)
            Plat_DialogModelMouseDown(m, e.button.x, e.button.y, e.button.clicks);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
            Plat_DialogModelMouseUp(m, e.button.x, e.button.y);
        break;
    case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        // The x and y of a wheel event are scroll amounts, so the pointer's position has to be
        // asked for separately.
        SDL_GetMouseState(&x, &y);
        // With flipped scrolling SDL reports the opposite sign; this restores positive as away
        // from the user.
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        Plat_DialogModelWheel(m, x, y, notches);
        break;
    }
    default:
        break;
    }
}
// Blocks until the model ends or a signal arrives, and returns the model's code or
// PLAT_DLG_FAILED. The dialog takes all events meanwhile, and what others need is posted again at
// the end.
int Run(PlatDialogModel* m)
{
    SdlDialog d {};
    if (!Open(&d, m)) {
        Close(&d);
        return PLAT_DLG_FAILED;
    }
    // Set only after a successful Open; from here on Plat_DialogPostKey and Plat_DialogReadPixels
    // go to this dialog.
    m->backend = &d;
    std::vector<SDL_Event> later;
    bool quit = false;
    // The loop draws only after events, so the first picture has to come before it.
    Draw(&d, m);
    while (!m->ended) {
        // A signal ends the dialog as its close button would; the quit it
        // asks for stays for the program's own pump.
        if (PlatCore_SignalPending()) {
            Plat_DialogModelClose(m);
            // Leaves the loop even if the callback refused to close.
            break;
        }
        SDL_Event e;
        // The timeout exists so that the signal test above runs again; nothing is redrawn for it.
        if (!SDL_WaitEventTimeout(&e, kSignalPollMs))
            continue;
        Handle(&d, m, e, later, &quit);
        // Takes all waiting events before drawing once, so a burst of mouse moves costs a single
        // redraw. It stops as soon as the model ends, leaving later events in the queue.
        while (!m->ended && SDL_PollEvent(&e))
            Handle(&d, m, e, later, &quit);
        if (!m->ended)
            Draw(&d, m);
    }
    // Cleared before the local dialog goes away, so later calls on the model do not reach a dead
    // object.
    m->backend = nullptr;
    Close(&d);
    // Posted only now, because within the loop they would come straight back to Handle.
    for (SDL_Event& e : later)
        SDL_PushEvent(&e);
    if (quit) {
        SDL_Event e {};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }
    // The model is still open here only when a signal broke the loop and the Cancel callback had
    // refused.
    return m->ended ? m->code : PLAT_DLG_FAILED;
}

// The capacity counts pixels, not bytes. Returns 0 and writes nothing if there is no frame yet or
// the buffer is too small; width and height may be null.
int ReadPixels(PlatDialogModel* m, uint32_t* pixels, int capacity, int* width, int* height)
{
    const SdlDialog* d = static_cast<const SdlDialog*>(m->backend);
    if (!d || d->frame.empty() || !pixels || capacity < d->frameWidth * d->frameHeight)
        return 0;
    std::copy(d->frame.begin(), d->frame.end(), pixels);
    if (width)
        *width = d->frameWidth;
    if (height)
        *height = d->frameHeight;
    return 1;
}

// Posts a key press and release to SDL's queue, so the key takes the same path through Handle as a
// real one. No modifiers are set, so a posted Tab moves forward.
int PostKey(PlatDialogModel* m, int virtualKey)
{
    const SdlDialog* d = static_cast<const SdlDialog*>(m->backend);
    if (!d)
        return 0;
    // The first position that carries the key; the main block comes before
    // the keypad in SDL's numbering.
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        // The key table is read in one direction only, so the scancode is found by trying them in
        // turn.
        if (PlatKeysSdl_ToVirtualKey(sc) != virtualKey)
            continue;
        SDL_Event e {};
        e.type = SDL_KEYDOWN;
        e.key.windowID = d->windowId;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(sc);
        e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
        if (SDL_PushEvent(&e) < 0)
            return 0;
        // The same event is reused for the release, which Handle ignores.
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        return SDL_PushEvent(&e) >= 0 ? 1 : 0;
    }
    // No scancode maps to this virtual key, so nothing was posted.
    return 0;
}
} // namespace

// The entries are matched to the table's fields by position; Plat_DialogRun and its companions
// reach them through PlatCore_Ops().
const PlatDialogOps kPlatDialogSdl = {Run, ReadPixels, PostKey};
