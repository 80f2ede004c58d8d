/*
 * Draws the client's heads-up display: counters, crosshair, scripted pictures and messages,
 * dialogue, bars, panels, frame rate and fader. Hud_Draw packs the client record, engine and
 * screen size into one HudFrame and passes it to the draw functions in a fixed order, so later
 * ones lie over earlier ones and the fader comes last. What has to last between frames, such as
 * blink times and the fade, is held in gState. Shared tables and switches such as HudBars,
 * SysLines and ClientHudState say what to show, and drawing also writes to them when a timer,
 * count or fade ends.
 */
#include "Shell/Hud.h"

#include <cstring>
#include <initializer_list>

#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Commands/CmdDialog.h"
#include "Game/ClientMessages.h"
#include "Game/GameGlobals.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/HudAssets.h"
#include "Shell/HudDraw.h"
#include "Shell/HudFonts.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/SystemLines.h"
#include "Shell/UiText.h"

// Sizes and fonts count from 1; BuildCellTable leaves the entries at index 0 as zeros.
HudFontCell HudFontCells[kHudCellTableSizes + 1][kHudCellTableFonts + 1][256];

namespace {
// The literal is split after \xE1 because a hex escape runs on over hex digits and would swallow
// the "f" that follows.
constexpr const char* kPictureError = "[ERROR] Presentando gr\xE1" "fico IDX_BMP_HUD: %d \n";
constexpr int kCellTableCount = 120;
constexpr int kCellsPerRow = 10;
constexpr float kIconAlpha = 200.0f;
constexpr float kObjectPanelSeconds = 4.0f;
constexpr float kActionKeySeconds = 3.0f;
constexpr float kBlinkSeconds = 0.3f;
constexpr float kBloodSeconds = 2.0f;
constexpr int kFpsSamples = 32;
constexpr int kFpsFirstKept = 3;
constexpr float kFpsResultSeconds = 10.0f;
constexpr float kFadeSpeed = 50.0f;
constexpr int kUiFpsSampling = 121;
constexpr int kNumberFont = 29;
constexpr int kLivesFont = 31;
constexpr int kMoneyFont = 30;
// Added to a message's id before it competes with overlay numbers for the one mouse target; it
// keeps the two apart as long as overlay numbers stay at 1000 or below.
constexpr int kMessageMouseBase = 1000;

// The state kept between frames.
struct HudState {
    // Starting at 100 makes a first frame with less health count as a loss.
    float lastHealth = 100.0f;
    float bloodUntil = 0.0f;
    int blinkPhase = 0;
    float nextBlink = 0.0f;
    int fpsFrames = 0;
    // Negative means no second has been started yet.
    float fpsNextSecond = -1.0f;
    int fpsSamples[kFpsSamples + 1] = {};
    char fpsText[16] = "";
    int fpsResult = 0;
    float fpsResultUntil = 0.0f;
    float fadeAlpha = 0.0f;
    float fadeDirection = 0.0f;
    // The highest target number found under the pointer in the current frame; DrawScripted clears
    // it and hands the result to HudMouseOver.
    int mouseCandidate = 0;
};
HudState gState;

// The large-font cells in order; the filler "@" of cell 59 and of cells
// 64-119 ends on the last of them.
void BuildCellTable()
{
    char order[kCellTableCount];
    const char* direct = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const size_t directCount = std::strlen(direct);
    std::memcpy(order, direct, directCount);
    size_t n = directCount;
    order[n++] = '@';
    // Cells 60 to 63 are single Windows-1252 bytes: the capital N with tilde, the capital C with
    // cedilla and the inverted question and exclamation marks.
    order[n++] = '\xD1';
    order[n++] = '\xC7';
    order[n++] = '\xBF';
    order[n++] = '\xA1';
    while (n < kCellTableCount)
        order[n++] = '@';
    for (int size = 1; size <= kHudCellTableSizes; ++size) {
        const int cell = 16 * size;
        for (int font = 1; font <= kHudCellTableFonts; ++font) {
            for (int i = 0; i < kCellTableCount; ++i) {
                // The cast matters: where char is signed, bytes such as \xD1 would give a negative
                // index. Example: "0" is cell 16, so at size 2 it lies in column 6 and row 1, at 6
                // * 32 = 192 across and 32 down.
                HudFontCell& c = HudFontCells[size][font][static_cast<uint8_t>(order[i])];
                c = HudFontCell {static_cast<int16_t>((i % kCellsPerRow) * cell),
                                 static_cast<int16_t>((i / kCellsPerRow) * cell), static_cast<int16_t>(cell),
                                 static_cast<int16_t>(cell)};
            }
        }
    }
}

// The screen size is packed in one word, width in the high 16 bits: 1024 by 768 is 0x04000300, and
// 0x0400 is 1024.
int ScreenWidthOf(const HudClient* client)
{
    return static_cast<int>(client->screenSize >> 16);
}

int ScreenHeightOf(const HudClient* client)
{
    return static_cast<int>(client->screenSize & 0xFFFF);
}

void PlaceElements(int W, int H)
{
    // The rows stand in the order of the HudElem numbers, which index HudLayout.rows; a new
    // element needs its default at the matching place.
    const int defaults[kHudLayoutRows][2] = {
        {10, H - 65},  {10, H - 36},  {200, H - 36}, {390, H - 54}, {W - 460, 4},
        {10, 4},       {W - 223, H - 235}, {W - 397, H - 245}, {10, 40}, {W - 300, H - 440},
        {(W - 294) / 2, (H - 246) / 2}, {10, 75}, {W - 128, 100}, {10, H - 352}, {320, H - 180},
        {W - 320, 20}, {120, 16}, {W - 470, H - 140}, {1, 1}, {1, 1}, {1, 1},
    };
    for (int i = 0; i < kHudLayoutRows; ++i) {
        HudLayoutRow& row = HudLayout.rows[i];
        const int gx = static_cast<int>(row.givenX), gy = static_cast<int>(row.givenY);
        // Both coordinates must be given: x 50 with y 0 falls back to the default for both. A
        // negative one counts from the far edge, so x -100 on a 1024 wide screen is 924.
        if (gx != 0 && gy != 0) {
            row.screenX = static_cast<float>(gx > 0 ? gx : W + gx);
            row.screenY = static_cast<float>(gy > 0 ? gy : H + gy);
        } else {
            row.screenX = static_cast<float>(defaults[i][0]);
            row.screenY = static_cast<float>(defaults[i][1]);
        }
    }
    // Hud_Draw skips this function while the flag is set, so a new screen size or new given
    // positions take effect only after it is cleared.
    HudLayout.computed = 1;
}

// The field is a number, not a plain switch: DrawBars reads the same value as the size of the
// health and armour bars.
bool Shown(int element)
{
    return HudElem_Shown(element) != 0.0f;
}

// Writes the index only when it returns true, so callers must test the result before using it.
bool WeaponOwned(const HudClient* c, int* index)
{
    const int w = c->currentWeapon;
    if (w < 0 || w >= kHudWeaponCount || !(c->weapons[w] & kHudWeaponOwned))
        return false;
    *index = w;
    return true;
}

void DrawNumberBeside(const HudFrame& f, int image, int x, int y, int font, int size, int dy, const char* text)
{
    Hud_DrawText(f.hud, x + HudImage_Width(image) + 4, font, size, y + dy, text);
}

// An icon and its number in font 29, size 2.
void DrawCounter(const HudFrame& f, int element, int image, const char* text)
{
    if (!Shown(element))
        return;
    const int x = HudElem_X(element), y = HudElem_Y(element);
    Hud_Picture(f, image, x, y, kIconAlpha);
    DrawNumberBeside(f, image, x, y, kNumberFont, 2, 0, text);
}

void DrawVitals(const HudFrame& f)
{
    const HudClient* c = f.client;
    char text[16];
    veStr_Format(text, sizeof text, "%d", c->health > 0 ? c->health : 0);
    DrawCounter(f, HudElem_Health, 3, text);
    // The word carries more than the amount, so the mask has to come before printing.
    veStr_Format(text, sizeof text, "%d", c->armour & kHudArmourMask);
    DrawCounter(f, HudElem_Armour, 4, text);
    int weapon = 0;
    if (Shown(HudElem_Ammo) && WeaponOwned(c, &weapon)) {
        const int image = 5 + weapon;
        const int x = HudElem_X(HudElem_Ammo), y = HudElem_Y(HudElem_Ammo);
        Hud_Picture(f, image, x, y, kIconAlpha);
        veStr_Format(text, sizeof text, "%d", c->weapons[weapon] & kHudWeaponAmmoMask);
        // Size 2 glyphs are 32 pixels high, so this offset sets the number's bottom level with the
        // icon's.
        DrawNumberBeside(f, image, x, y, kNumberFont, 2, HudImage_Height(image) - 32, text);
    }
}

void Hud_DrawBloodSplash(const HudFrame& f)
{
    // The four pictures, 50 to 53, are all drawn at the size of picture 50.
    const int w = HudImage_Width(50), h = HudImage_Height(50);
    const int corners[4][2] = {{0, 0}, {f.width - w, 0}, {0, f.height - h}, {f.width - w, f.height - h}};
    for (int i = 0; i < 4; ++i)
        Hud_PictureSized(f, 50 + i, corners[i][0], corners[i][1], w, h, 100.0f);
}

void DrawBlood(const HudFrame& f)
{
    const float health = static_cast<float>(f.client->health);
    // Reaching exactly 100 resets the comparison first, so a fall from 120 to 100 shows no blood,
    // while one from 100 to 80 does for two seconds.
    if (health == 100.0f)
        gState.lastHealth = 100.0f;
    if (health < gState.lastHealth)
        gState.bloodUntil = f.time + kBloodSeconds;
    // Stored on each call, so a further loss restarts the two seconds and steady health lets them
    // run out.
    gState.lastHealth = health;
    if (f.time < gState.bloodUntil)
        Hud_DrawBloodSplash(f);
}

// A timer of 666 asks to be started; the panel shows until it runs out.
bool RunTimer(float* timer, float now, float seconds)
{
    // The value has three meanings: 0 is off, kHudTimerRequest asks for a start, and anything else
    // is the absolute end time. A request at time 50 for 4 seconds stores 54; the first call at 54
    // or later sets it to 0 and returns false.
    if (*timer == 0.0f)
        return false;
    if (*timer == kHudTimerRequest) {
        *timer = now + seconds;
        return true;
    }
    if (now >= *timer) {
        *timer = 0.0f;
        return false;
    }
    return true;
}

void Hud_DrawActionKey(const HudFrame& f)
{
    // Checked before RunTimer, which replaces the request with an end time; afterwards a fresh
    // start could no longer be told from a running one.
    if (SysLines.actionKeyTimer == kHudTimerRequest) {
        gState.blinkPhase = 0;
        gState.nextBlink = f.time + kBlinkSeconds;
    }
    if (!RunTimer(&SysLines.actionKeyTimer, f.time, kActionKeySeconds))
        return;
    if (f.time >= gState.nextBlink) {
        // Flips between 0 and 1, so pictures 71 and 72 take turns every 0.3 seconds.
        gState.blinkPhase ^= 1;
        gState.nextBlink = f.time + kBlinkSeconds;
    }
    if (Shown(HudElem_ActionKey))
        Hud_Picture(f, 71 + gState.blinkPhase, HudElem_X(HudElem_ActionKey), HudElem_Y(HudElem_ActionKey),
                    kIconAlpha);
}

// Centres across the screen only; the caller works out the top edge.
void DrawCentred(const HudFrame& f, int image, int top, float alpha)
{
    Hud_Picture(f, image, (f.width - HudImage_Width(image)) / 2, top, alpha);
}

void DrawCrosshair(const HudFrame& f)
{
    int weapon = 0;
    if (!ClientHudState.crosshairShown || ClientHudState.crosshairHidden || GameVars.CrosshairHiddenView ||
        !WeaponOwned(f.client, &weapon))
        return;
    const int image = 16 + weapon;
    int top = (f.height - HudImage_Height(image)) / 2;
    const WeaponViewConfig& view = WeaponViews[weapon];
    const bool onlineClient = CommandLineVars.OnlineGame && !CommandLineVars.IsServer;
    // The drop applies only outside the first person view: for weapon 3 in any game, for the other
    // weapons only on an online client that is not the server.
    if (!GameVars.FirstPersonView && (weapon == 3 || onlineClient) && view.crosshairDrop != 0.0f) {
        float drop = view.crosshairDrop;
        // A divisor of 0 means a fixed drop and must not be divided by. With a drop of 20, pitch
        // 30 and divisor 2 the crosshair moves down 20 + 15 = 35 pixels.
        if (view.crosshairPitchDivisor != 0.0f)
            drop += f.client->pitch / view.crosshairPitchDivisor;
        top += static_cast<int>(drop);
    }
    Hud_Picture(f, image, (f.width - HudImage_Width(image)) / 2, top, 160.0f);
}

void DrawLives(const HudFrame& f)
{
    const int lives = ClientHudState.lives;
    if (lives < 1)
        DrawCentred(f, 13, (f.height - HudImage_Height(13)) / 2, kIconAlpha);
    if (Shown(HudElem_ExtraLives)) {
        // One icon is drawn for each life beyond the first: 3 lives give two icons here and the
        // number 2 below.
        const int step = HudImage_Width(1) + 5;
        const int x = HudElem_X(HudElem_ExtraLives), y = HudElem_Y(HudElem_ExtraLives);
        // Icons past the right edge would not be seen; a huge count stops there.
        for (int k = 1; k < lives && x + (k - 1) * step < f.width; ++k)
            Hud_Picture(f, 1, x + (k - 1) * step, y, 220.0f);
    }
    if (Shown(HudElem_Lives)) {
        const int x = HudElem_X(HudElem_Lives), y = HudElem_Y(HudElem_Lives);
        Hud_Picture(f, 2, x, y, kIconAlpha);
        char text[16];
        veStr_Format(text, sizeof text, "%d", lives > 1 ? lives - 1 : 0);
        DrawNumberBeside(f, 2, x, y, kLivesFont, 2, 6, text);
    }
}

// x 0 centres, a positive x counts from the left, a negative one from the
// right edge; y likewise.
int Place(int given, int screen, int size)
{
    // The size counts only when centring: 200 wide on a 1024 screen starts at 412, while a given
    // -200 starts at 824 whatever the size.
    if (given == 0)
        return (screen - size) / 2;
    return given > 0 ? given : screen + given;
}

bool MouseCanPoint(void)
{
    return !GameVars.MouseLookEnabled && !ClientHudState.playerDead;
}

// The right and bottom edges are outside, so two areas that touch never both claim a pixel.
bool MouseInside(const veEngineRect& r)
{
    return GameVars.MouseX >= r.left && GameVars.MouseX < r.right && GameVars.MouseY >= r.top && GameVars.MouseY < r.bottom;
}

void Hud_DrawOverlay(const HudFrame& f, const HudOverlay& row)
{
    if (row.number < 1 || row.number > kHudOverlayRows)
        return;
    const int image = 100 + row.number;
    veEngineRect r {};
    // Full screen ignores the row's x and y; the other scales are applied before Place, so
    // centring works with the size really drawn.
    if (row.scale == kHudScaleFullScreen) {
        r = veEngineRect {0, f.width, 0, f.height};
    } else {
        const float scale = row.scale == 1.0f ? 1.0f : row.scale;
        const int w = static_cast<int>(static_cast<float>(HudImage_Width(image)) * scale);
        const int h = static_cast<int>(static_cast<float>(HudImage_Height(image)) * scale);
        const int x = Place(row.x, f.width, w), y = Place(row.y, f.height, h);
        r = veEngineRect {x, x + w, y, y + h};
    }
    // The highest number under the pointer wins, whatever the order of the rows in the table.
    if (MouseCanPoint() && row.mouse && MouseInside(r) && row.number > gState.mouseCandidate)
        gState.mouseCandidate = row.number;
    const veEngineColor colour {row.colour.r, row.colour.g, row.colour.b};
    if (!Hud_TryPicture(f, image, r, row.alpha, &colour))
        Hud_PictureError("[ERROR] Presentando 'overlay' n\xFAmero %02d \n", row.number);
}

// Draws one scripted line in one of two ways. Font size 3 goes to the console as 8 by 16 cells,
// with the font number as colour; sizes 1 and 2 are drawn glyph by glyph with the row's scale and
// colour. An unknown size or font draws nothing and cannot become a mouse target.
void Hud_DrawMessage(const HudFrame& f, const HudMessage& row)
{
    char text[kHudMessageTextSize];
    veStr_Copy(text, sizeof text, row.text);
    const int length = static_cast<int>(std::strlen(text));
    int cell = 0;
    if (row.fontSize == 3) {
        if (row.font < 1 || row.font > 8)
            return;
        cell = 8;
    } else if (row.fontSize == 1 || row.fontSize == 2) {
        if (row.font < 1 || row.font > kHudLargeFonts)
            return;
        cell = 16 * row.fontSize;
        // A scale of zero or less is ignored and leaves the full cell size.
        if (row.scale != 1.0f && row.scale > 0.0f)
            cell = static_cast<int>(static_cast<float>(cell) * row.scale);
        // A small scale can truncate the cell to 0 pixels: 16 * 0.05 is 0.8, which becomes 0.
        if (cell < 1)
            return;
    } else {
        return;
    }
    const int cellHeight = row.fontSize == 3 ? 16 : cell;
    const int x = Place(row.x, f.width, length * cell), y = Place(row.y, f.height, cellHeight);
    const veEngineRect area {x, x + length * cell, y, y + cellHeight};
    const int target = row.id + kMessageMouseBase;
    if (MouseCanPoint() && row.mouse && MouseInside(area) && target > gState.mouseCandidate)
        gState.mouseCandidate = target;
    if (row.fontSize == 3) {
        int variant = row.font;
        // A message under the pointer takes the next colour, with 8 going round to 1. HudMouseOver
        // still holds the previous frame's target here, as DrawScripted sets it after both tables.
        if (HudMouseOver == target)
            variant = variant == 8 ? 1 : variant + 1;
        Hud_ConsoleText(f, x, y, variant, text, row.alpha);
        return;
    }
    // A line that would pass the right edge goes on below, from the row's x.
    int gx = x, gy = y;
    for (int i = 0; i < length; ++i) {
        // The second test keeps the first glyph of a line where it is even when one cell is wider
        // than the room left; without it that glyph would be pushed down a line.
        if (gx + cell > f.width && gx != x) {
            gx = x;
            gy += cell + 1;
        }
        veBitmap* glyph = HudFonts_Large(row.fontSize, row.font, HudFonts_LargeCell(static_cast<uint8_t>(text[i])));
        const veEngineRect r {gx, gx + cell, gy, gy + cell};
        const veEngineColor colour {row.colour.r, row.colour.g, row.colour.b};
        // One missing glyph or failed draw gives up the rest of the message.
        if (!glyph || !veEngine_DrawScreenBitmap(&colour, &r, f.engine, glyph, row.alpha))
            return;
        gx += cell + 1;
    }
}

// Table rows whose end time has passed become inactive; the others are
// drawn. Both tables end at their first row numbered 65000.
void DrawScripted(const HudFrame& f)
{
    gState.mouseCandidate = 0;
    // The row limit is tested before the end mark, so a table with no end mark is not read past
    // its last row.
    for (int i = 1; i <= kHudOverlayRows && HudOverlays[i].number != kHudTableEnd; ++i) {
        HudOverlay& row = HudOverlays[i];
        if (!row.active)
            continue;
        // An end time of 0 means the row has none and stays until it is switched off.
        if (row.endTime != 0.0f && row.endTime < f.time) {
            row.active = 0;
            continue;
        }
        Hud_DrawOverlay(f, row);
    }
    for (int i = 1; i <= kHudMessageRows && HudMessages[i].id != kHudTableEnd; ++i) {
        HudMessage& row = HudMessages[i];
        if (!row.active)
            continue;
        if (row.endTime != 0.0f && row.endTime < f.time) {
            row.active = 0;
            continue;
        }
        Hud_DrawMessage(f, row);
    }
    // Set only after both tables are seen, since a message can still outbid an overlay.
    HudMouseOver = MouseCanPoint() ? gState.mouseCandidate : 0;
}

// The top of what the dialogue must stay above: the server's message pages
// (their first line kMessageBottomOffset above the bottom edge) and a shown
// health or armour bar that the level puts in the lower half of the screen.
int DialogueFloor(const HudFrame& f)
{
    int floor = f.height - kMessageBottomOffset;
    for (const int number : {kHudHealthBar, kHudArmourBar}) {
        const int element = number == kHudHealthBar ? HudElem_HealthBar : HudElem_ArmourBar;
        const HudBar& bar = HudBars[number];
        if (!bar.active || !bar.shown || HudElem_Shown(element) == 0.0f)
            continue;
        // Taken from the layout and not from bar.y, because DrawBars copies the position into the
        // bar only later in the frame.
        const int top = HudElem_Y(element);
        if (top >= f.height / 2 && top < floor)
            floor = top;
    }
    return floor;
}

// The shown dialogue in the console font, one line a row, at the left of the
// lower part of the screen, its last line just above the message pages and
// the bars (the counters along the bottom edge stay clear). A dialogue too
// long for the room from a third of the height down keeps its first lines.
void DrawDialogue(const HudFrame& f)
{
    constexpr int kLineHeight = 16, kMargin = 16, kGap = 4, kDialogueColour = 1;
    const DialogueLinesRecord& d = Dialogues;
    const int count = d.count < kDialogueLines ? d.count : kDialogueLines;
    const int bottom = DialogueFloor(f) - kGap;
    // Three lines above a bottom of 500 start at 500 - 48 = 452 and end exactly at 500.
    int y = bottom - count * kLineHeight;
    // On a 600 high screen 25 lines would start at 100; they are moved to 200, and the loop stops
    // after 18, as a 19th would end at 504.
    if (y < f.height / 3)
        y = f.height / 3;
    for (int i = 1; i <= count && y + kLineHeight <= bottom; ++i, y += kLineHeight)
        Hud_ConsoleText(f, kMargin, y, kDialogueColour, d.lines[i], 255.0f);
}

// Draws the frame picture 200 + number, then the fill 230 + number stretched over the filled part,
// where one unit of value is one pixel. A negative value hides the bar whole; 0 leaves the empty
// frame.
void Hud_DrawBar(const HudFrame& f, int number, int sizeSwitch, const veEngineColor& colour)
{
    const HudBar& bar = HudBars[number];
    int w = HudImage_Width(200 + number), h = HudImage_Height(200 + number);
    int offset = bar.offset, value = bar.value;
    if (value < 0)
        return;
    if (sizeSwitch > 1) {
        w /= 2;
        h /= 2;
        // Halved with the frame so a horizontal fill keeps its share of it: value 150 at offset 10
        // becomes 75 at offset 5.
        if (bar.horizontal) {
            offset /= 2;
            value /= 2;
        }
    }
    const veEngineRect frame {bar.x, bar.x + w, bar.y, bar.y + h};
    if (!Hud_TryPicture(f, 200 + number, frame, 255.0f))
        Hud_PictureError("[ERROR] Presentando marco gr\xE1" "fico de la barra n\xFAmero: %02d \n", number);
    if (value == 0)
        return;
    veEngineRect content {};
    if (bar.horizontal) {
        content = veEngineRect {bar.x + offset, bar.x + offset + value, bar.y, bar.y + h};
    } else {
        // A vertical bar fills upwards from its base. With h 100, offset 10 and value 40 the base
        // is 90 and the fill covers 50 to 90 below bar.y.
        const int base = h - offset;
        content = veEngineRect {bar.x, bar.x + w, bar.y + base - value, bar.y + base};
    }
    if (!Hud_TryPicture(f, 230 + number, content, 255.0f, &colour))
        Hud_PictureError("[ERROR] Presentando contenido gr\xE1" "fico de la barra n\xFAmero: %02d \n", number);
}

void StepBarCount(HudBar& bar, float now)
{
    // Makes one step per call at most. The next one is timed from now, so a long frame delays the
    // count and the missed steps are not caught up.
    if (!bar.countSwitch || !bar.counting || now <= bar.nextStep)
        return;
    bar.nextStep = now + bar.countPeriod;
    if (bar.countUp) {
        ++bar.value;
        // Reaching the maximum, or 0 when counting down, clears counting, and the value then
        // stays.
        if (bar.value >= bar.maximum)
            bar.counting = 0;
    } else {
        --bar.value;
        if (bar.value <= 0)
            bar.counting = 0;
    }
}

void DrawBars(const HudFrame& f)
{
    const bool onlineClient = CommandLineVars.OnlineGame && !CommandLineVars.IsServer;
    for (int number = 1; number <= kHudDrawnBars; ++number) {
        HudBar& bar = HudBars[number];
        if (!bar.active || !bar.shown)
            continue;
        if (onlineClient)
            StepBarCount(bar, f.time);
        veEngineColor colour {255.0f, 255.0f, 255.0f};
        int sizeSwitch = 1;
        if (number == kHudHealthBar || number == kHudArmourBar) {
            const int element = number == kHudHealthBar ? HudElem_HealthBar : HudElem_ArmourBar;
            // 0 hides the bar, 1 draws it full size and 2 or more at half size. The cast drops
            // fractions, so a value below 1 hides it too.
            sizeSwitch = static_cast<int>(HudElem_Shown(element));
            if (sizeSwitch == 0)
                continue;
            bar.x = HudElem_X(element);
            bar.y = HudElem_Y(element);
            if (number == kHudHealthBar) {
                const int health = f.client->health;
                // Two pixels a point, so 100 health fills 200. Position and value are written into
                // the shared bar on each frame and replace whatever was put there.
                bar.value = health > 0 ? health * 2 : 0;
                // Up to 30 is red, 31 to 54 orange and 55 or more green.
                colour = health < 31 ? veEngineColor {255.0f, 0.0f, 0.0f}
                         : health > 54 ? veEngineColor {0.0f, 255.0f, 0.0f}
                                       : veEngineColor {255.0f, 45.0f, 0.0f};
            } else {
                bar.value = (f.client->armour & kHudArmourMask) * 2;
                colour = veEngineColor {71.0f, 201.0f, 224.0f};
            }
        }
        Hud_DrawBar(f, number, sizeSwitch, colour);
    }
}

void Hud_DrawObjectives(const HudFrame& f)
{
    const int left = (f.width - HudImage_Width(20)) / 2, top = (f.height - HudImage_Height(20)) / 2;
    Hud_Picture(f, 20, left, top, 220.0f);
    int y = top + 113;
    for (int i = 1; i <= kHudObjectiveRows; ++i) {
        const HudObjective& o = ClientHudState.objectives[i];
        if (!o.used || !o.shown)
            continue;
        char line[kHudObjectiveTextSize + 4];
        char objective[kHudObjectiveTextSize];
        veStr_Copy(objective, sizeof objective, o.text);
        // Both cases put one character before the text, so done and open objectives keep the same
        // indent. The marker and the space take 2 of the 4 extra bytes in line.
        veStr_Format(line, sizeof line, "%c %s", o.done ? 18 : ' ', objective);
        Hud_ConsoleText(f, left + 26, y, 2, line);
        // Moved on only for a drawn row, so hidden objectives leave no gap.
        y += 20;
    }
}

void DrawScoreTexts(const HudFrame& f)
{
    char text[kHudCounterTextSize];
    veStr_Copy(text, sizeof text, ClientHudState.score);
    DrawCounter(f, HudElem_Score, 9, text);
    veStr_Copy(text, sizeof text, ClientHudState.record);
    DrawCounter(f, HudElem_Record, 10, text);
    if (Shown(HudElem_Money)) {
        const int x = HudElem_X(HudElem_Money), y = HudElem_Y(HudElem_Money);
        Hud_Picture(f, 12, x, y, kIconAlpha);
        veStr_Copy(text, sizeof text, ClientHudState.money);
        DrawNumberBeside(f, 12, x, y, kMoneyFont, 1, 8, text);
    }
}

void DrawFrameRate(const HudFrame& f)
{
    if (StatsShown) {
        ++gState.fpsFrames;
        // The second test catches a game clock that went back: with the next second at 501 and the
        // time now 3, it is set to 4 instead of waiting for 501.
        if (gState.fpsNextSecond < 0.0f || gState.fpsNextSecond > f.time + 1.0f)
            gState.fpsNextSecond = f.time + 1.0f;
        if (f.time >= gState.fpsNextSecond) {
            gState.fpsNextSecond = f.time + 1.0f;
            if (FpsSampling > 0 && FpsSampling < kFpsSamples) {
                // Raised before the store, so a run started at 1 puts its first sample in slot 2.
                // That one is left out of the average, which takes slots 3 to 32, 30 samples.
                ++FpsSampling;
                gState.fpsSamples[FpsSampling] = gState.fpsFrames;
                if (FpsSampling == kFpsSamples) {
                    int sum = 0;
                    for (int i = kFpsFirstKept; i <= kFpsSamples; ++i)
                        sum += gState.fpsSamples[i];
                    gState.fpsResult = sum / (kFpsSamples - kFpsFirstKept + 1);
                    Informe_Log("--> Muestreo FPS: %d", gState.fpsResult);
                    gState.fpsResultUntil = f.time + kFpsResultSeconds;
                    // A finished run ends the sampling and also hides the running count.
                    FpsSampling = 0;
                    StatsShown = 0;
                }
            }
            veStr_Format(gState.fpsText, sizeof gState.fpsText, "%d", gState.fpsFrames);
            gState.fpsFrames = 0;
        }
        Hud_DrawText(f.hud, 10, kLivesFont, 2, 5, gState.fpsText);
    }
    // Outside the block above because StatsShown is already 0 when the result has to be shown for
    // its ten seconds.
    if (f.time < gState.fpsResultUntil) {
        char number[16];
        veStr_Format(number, sizeof number, "%d", gState.fpsResult);
        char line[kUiTextSize + 16];
        // The slot serves as the format and gets the number as a string, so its text must hold one
        // %s and no other conversion.
        veStr_Format(line, sizeof line, UiText_Get(kUiFpsSampling), number);
        // The slot's leading byte picks the colour.
        Hud_ConsoleText(f, 2, 114, static_cast<uint8_t>(line[0]), line + 1);
    }
}

void DrawOnline(const HudFrame& f)
{
    if (!CommandLineVars.OnlineGame)
        return;
    // The picture for no lives left gives way once the game is over and its panel takes the
    // screen.
    if (!SysLines.gameOver && ClientHudState.lives < 1) {
        const int image = f.client->serverMarker == 1 ? 30 : 29;
        DrawCentred(f, image, 80, kIconAlpha);
    }
    if (SysLines.gameOver)
        Hud_DrawOnlineGameOver(f);
    if (Shown(HudElem_Scoreboard))
        Hud_DrawScoreboard(f);
    if (ChatVisible && Shown(HudElem_Chat))
        Hud_DrawChat(f);
}

void Hud_DrawFader(const HudFrame& f)
{
    // A reference, so each change goes back to ClientHudState, where Hud_Draw reads whether the
    // fader is still needed.
    int& state = ClientHudState.faderState;
    if (state == HudFader_FadeIn) {
        gState.fadeAlpha = 254.0f;
        gState.fadeDirection = -1.0f;
        state = HudFader_Running;
    } else if (state == HudFader_FadeOut) {
        gState.fadeAlpha = 1.0f;
        gState.fadeDirection = 1.0f;
        state = HudFader_Running;
    } else if (state == HudFader_Black) {
        gState.fadeAlpha = 255.0f;
    }
    // Not joined to the chain above, so a fade takes its first step in the frame that starts it.
    if (state == HudFader_Running) {
        // With a frame step of 0.02 the alpha moves by 0.02 * 50 = 1, so a whole fade takes about
        // 255 such frames.
        gState.fadeAlpha += gState.fadeDirection * f.step * kFadeSpeed;
        if (gState.fadeAlpha > 255.0f) {
            gState.fadeAlpha = 255.0f;
            // Black is kept and drawn on each frame until the state is changed; the other end,
            // Off, stops the drawing.
            state = HudFader_Black;
        } else if (gState.fadeAlpha < 0.0f) {
            gState.fadeAlpha = 0.0f;
            state = HudFader_Off;
        }
    }
    const veEngineRect screen {0, f.width, 0, f.height};
    if (!Hud_TryPicture(f, 70, screen, gState.fadeAlpha)) {
        Calvid_Error("[ERROR] Presentando efecto 'fader'\n");
    }
}
} // namespace

HudPanelState HudPanels;

// An unknown number measures 0, so layout sums can go on without a check of their own.
int HudImage_Width(int number)
{
    return number >= 0 && number < kHudImageCount ? HudImages[number].width : 0;
}

int HudImage_Height(int number)
{
    return number >= 0 && number < kHudImageCount ? HudImages[number].height : 0;
}

// Reports failure only through its result and logs nothing, so each caller can name the picture in
// its own message.
bool Hud_TryPicture(const HudFrame& f, int number, const veEngineRect& rect, float alpha, const veEngineColor* colour)
{
    veBitmap* bitmap = Hud_Image(number);
    return bitmap && f.engine && veEngine_DrawScreenBitmap(colour, &rect, f.engine, bitmap, alpha);
}

// The format must take exactly one integer.
void Hud_PictureError(const char* format, int number)
{
    Calvid_Error(format, number);
}

bool Hud_PictureSized(const HudFrame& f, int number, int x, int y, int width, int height, float alpha)
{
    if (Hud_TryPicture(f, number, veEngineRect {x, x + width, y, y + height}, alpha))
        return true;
    Hud_PictureError(kPictureError, number);
    return false;
}

bool Hud_Picture(const HudFrame& f, int number, int x, int y, float alpha)
{
    return Hud_PictureSized(f, number, x, y, HudImage_Width(number), HudImage_Height(number), alpha);
}

// The colour travels as the leading byte of the string, ahead of the text. It must not be 0, which
// would end the string before the text.
void Hud_ConsoleText(const HudFrame& f, int x, int y, int colour, const char* text, float alpha)
{
    Console_DrawText(f.console, x, y, 1, static_cast<int>(alpha), "%c%s", colour, text);
}

int HudElem_X(int element)
{
    return element >= 0 && element < kHudLayoutRows ? static_cast<int>(HudLayout.rows[element].screenX) : 0;
}

int HudElem_Y(int element)
{
    return element >= 0 && element < kHudLayoutRows ? static_cast<int>(HudLayout.rows[element].screenY) : 0;
}

float HudElem_Shown(int element)
{
    return element >= 0 && element < kHudLayoutRows ? HudLayout.rows[element].shown : 0.0f;
}

Hud* Hud_Create(int, int)
{
    Informe_Log("Creando HUD cliente");
    Hud* hud = static_cast<Hud*>(veHeap_AllocateClear(sizeof(Hud)));
    if (!hud)
        return nullptr;
    // The engine pointer is copied here, so ShellEngine has to be set before the call, and a Hud
    // made earlier does not follow a later change.
    hud->engine = ShellVars.ShellEngine;
    BuildCellTable();
    Informe_Log("Creaci\xF3n de HUD cliente OK");
    return hud;
}

// Takes the address of the caller's pointer and clears it, so a second call does nothing. The
// engine is not released.
void Hud_Destroy(Hud** hud)
{
    if (!hud || !*hud)
        return;
    veHeap_Free(*hud);
    *hud = nullptr;
}

// Draws left to right in square cells and returns 0 at the first glyph that fails, with the
// earlier ones already on the screen. Empty text succeeds.
int Hud_DrawText(Hud* hud, int x, int font, int size, int y, const char* text)
{
    veEngine* engine = hud ? hud->engine : nullptr;
    if (!engine || !text)
        return 0;
    const int side = size * 16;
    for (const char* p = text; *p; ++p) {
        const int code = static_cast<uint8_t>(*p);
        if (code >= kHudLargeFirstCode && code < kHudLargeFirstCode + kHudLargeCells) {
            veBitmap* glyph = HudFonts_Large(size, font, code - kHudLargeFirstCode);
            const veEngineRect r {x, x + side, y, y + side};
            if (!glyph || !veEngine_DrawScreenBitmap(nullptr, &r, engine, glyph, 200.0f))
                return 0;
        } else if (size < 1 || size > kHudLargeSizes || font < 1 || font > kHudLargeFonts) {
            // A character outside the glyph range draws nothing but still takes up a cell. As no
            // glyph lookup can fail for it, size and font are checked here instead.
            return 0;
        }
        // One pixel lies between cells, so size 2 text moves on 33 pixels a character.
        x += side + 1;
    }
    return 1;
}

// The kept times are absolute game times, so this is needed when the clock starts again: a
// bloodUntil from the old game would otherwise lie far ahead and keep the splashes on.
void Hud_ResetState(void)
{
    gState = HudState {};
    HudPanels_Reset();
}

int Hud_Draw(const HudClient* client, float frameTime)
{
    // With no client, player or Hud there is nothing to draw, and that counts as success.
    if (!client || !client->playerInUse || !ShellVars.ShellHud)
        return 1;
    HudFrame f {};
    f.hud = ShellVars.ShellHud;
    f.engine = ShellVars.ShellHud->engine;
    f.console = client->console ? client->console : ShellVars.ShellConsole;
    f.client = client;
    f.width = ScreenWidthOf(client);
    f.height = ScreenHeightOf(client);
    f.time = client->gameTime;
    f.step = frameTime;
    // Placed on the first drawn frame, since the defaults depend on the screen size that comes
    // with the client.
    if (!HudLayout.computed)
        PlaceElements(f.width, f.height);

    DrawVitals(f);
    if (ClientHudState.bloodSplashes)
        DrawBlood(f);
    if (ClientHudState.inventoryOpen) {
        if (Shown(HudElem_Inventory))
            Hud_DrawInventory(f);
        if (Shown(HudElem_Actions))
            Hud_DrawActions(f);
    }
    // The timer is run before the element is tested, so a hidden panel's request still starts and
    // runs out instead of waiting to appear later.
    if (RunTimer(&SysLines.objectPanelTimer, f.time, kObjectPanelSeconds) && Shown(HudElem_ObjectPanel))
        Hud_DrawObjectPanel(f);
    Hud_DrawActionKey(f);
    DrawCrosshair(f);
    if (Shown(HudElem_Flag) && f.client->flagCarried == 1)
        Hud_Picture(f, 27, HudElem_X(HudElem_Flag), HudElem_Y(HudElem_Flag), kIconAlpha);
    DrawLives(f);
    DrawScripted(f);
    if (Dialogues.shown)
        DrawDialogue(f);
    DrawBars(f);
    // The picture is looked up first, so a missing one is passed over without an error line.
    if (SysLines.gameOverPanel && Hud_Image(15))
        Hud_PictureSized(f, 15, 0, 0, f.width, f.height, 255.0f);
    if (ClientHudState.objectivesOpen)
        Hud_DrawObjectives(f);
    DrawScoreTexts(f);
    if (Shown(HudElem_Scanner))
        Hud_DrawScanner(f);
    if (ClientHudState.checkpointShown)
        DrawCentred(f, 14, (f.height - HudImage_Height(14)) / 2, 255.0f);
    DrawFrameRate(f);
    DrawOnline(f);
    if (ClientHudState.respawnDelay > 0.0f)
        Hud_DrawRespawnCountdown(f);
    if (ClientHudState.faderState != HudFader_Off)
        Hud_DrawFader(f);
    return 1;
}
