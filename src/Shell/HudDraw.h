#pragma once
// What the display's drawers share: the frame being drawn and the picture
// and text helpers. Internal to Hud.cpp and HudPanels.cpp.
#include "Engine/Engine.h"
#include "ShellApi/HudTables.h"

struct Console;
struct Hud;

struct HudFrame {
    Hud* hud;
    veEngine* engine;
    Console* console;
    const HudClient* client;
    int width, height;          // the client's screen
    float time;                 // game time
    float step;                 // frame time
};

// The kept state of the panels.
struct HudPanelState {
    int32_t bestScore;          // -666 at start, never reset during a run
    uint8_t bestPlayer;         // 0 for none or a tie
    float respawnTime;          // 200 while idle
};
extern HudPanelState HudPanels;
void HudPanels_Reset(void);

// A picture of the HUD image table's own size; the picture's width and
// height, 0 when the number holds nothing.
int HudImage_Width(int number);
int HudImage_Height(int number);
// Draws the picture over rect; false when it is not loaded or the draw
// failed (the caller gives its own critical error).
bool Hud_TryPicture(const HudFrame& f, int number, const veEngineRect& rect, float alpha,
                    const veEngineColor* colour = nullptr);
// Draws the picture at its own size with its top-left at (x, y); a failure
// is the critical error "[ERROR] Presentando gráfico IDX_BMP_HUD: %d \n".
bool Hud_Picture(const HudFrame& f, int number, int x, int y, float alpha);
bool Hud_PictureSized(const HudFrame& f, int number, int x, int y, int width, int height, float alpha);
// A critical error naming a picture number, with the given format.
void Hud_PictureError(const char* format, int number);
// Text in the console font at pixel (x, y) in colour variant 2-8, drawn as
// it is (never as a format).
void Hud_ConsoleText(const HudFrame& f, int x, int y, int colour, const char* text, float alpha = 255.0f);

// An element's screen position as whole pixels, and its shown value.
int HudElem_X(int element);
int HudElem_Y(int element);
float HudElem_Shown(int element);

// The panels, at their steps of Hud_Draw.
void Hud_DrawInventory(const HudFrame& f);
void Hud_DrawActions(const HudFrame& f);
void Hud_DrawObjectPanel(const HudFrame& f);
void Hud_DrawScoreboard(const HudFrame& f);
void Hud_DrawScanner(const HudFrame& f);
void Hud_DrawOnlineGameOver(const HudFrame& f);
void Hud_DrawChat(const HudFrame& f);
void Hud_DrawRespawnCountdown(const HudFrame& f);
