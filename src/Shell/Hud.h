#pragma once
// The head-up display: everything drawn over the 3D view of the local
// player, from the pictures of the HUD image table (HudAssets.h) and the
// level's fonts (HudFonts.h), at the positions of HudLayout, reading the
// tables of ShellApi/HudTables.h. Hud_Draw runs once a frame after the
// world; the panels (inventory, actions, object, scanner, scoreboard, chat,
// online game over, respawn countdown) are in HudPanels.cpp.
//
// A picture the HUD needs and cannot draw is a critical error, as a missing
// picture is at the level start: the HUD draws nothing unloaded. Every
// number a table row gives (image, font, weapon, object, team) is checked
// against its table first; a row that names nothing drawable is skipped.
#include <cstdint>

#include "ShellApi/HudTables.h"

struct veEngine;

struct Hud {
    veEngine* engine;   // everything is drawn through it
};

// Where a large font's character lies in its font image, for the command
// language's text-to-texture command: fonts 1-31, sizes 1 and 2, codes
// 0-255 (codes without a cell of their own stay zero).
struct HudFontCell {
    int16_t x, y, width, height;
};
constexpr int kHudCellTableSizes = 2;
constexpr int kHudCellTableFonts = 31;
extern HudFontCell HudFontCells[kHudCellTableSizes + 1][kHudCellTableFonts + 1][256];

// Makes the display for ShellEngine and builds the font cell table. The
// size is the screen's at creation; Hud_Draw follows the client's screen.
Hud* Hud_Create(int width, int height);
void Hud_Destroy(Hud** hud);

// Draws the whole display for the client through ShellHud; always returns 1.
// Nothing is drawn while the client's local player row is free.
int Hud_Draw(const HudClient* client, float frameTime);

// Draws text with a large font (1-31) of size 1 or 2: code c takes cell
// c - 32 for codes 32-101, any other code draws a blank; glyphs of
// size x 16 pixels, advancing size x 16 + 1, alpha 200. Returns 0 as soon as
// one glyph cannot be drawn (no level fonts, font or size out of range).
int Hud_DrawText(Hud* hud, int x, int font, int size, int y, const char* text);

// The state the display keeps between frames (timers, blink phase, blood
// splashes, frame-rate counters, fader, scoreboard best, respawn time) back
// to its values at start.
void Hud_ResetState(void);
