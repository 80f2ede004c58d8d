#pragma once
// The head-up display's pictures and the fonts a level draws with, loaded
// when a level is loaded and freed with it. Every bitmap is registered with
// the level's world, so the render driver has a texture for it from the next
// frame on.
//
// The HUD image table holds numbers 1-449 (the loader fills 1-410 as its
// list names them); each picture is looked for with LevelName, then with
// GameName as prefix ("<prefix>_<file>"), then without one, then as a JPEG
// of the same name, then as the row's fallback; a "a_" companion (prefixed
// likewise) is its alpha. The fonts are the tables of ShellFonts.h, loaded
// whole (every large font in both sizes) into the level's world in place of
// the interface set.
//
// Every missing, unreadable or oversized picture without a fallback and
// every failed registration is a critical error: there is no partial HUD.
struct veBitmap;
struct veWorld;

constexpr int kHudImageCount = 450;
constexpr int kHudImageMaxSide = 1024;

struct HudImage {
    veBitmap* bitmap;   // owned by the table
    int width;
    int height;
};
extern HudImage HudImages[kHudImageCount];

// Loads every HUD picture into the table and registers it with world;
// returns 1 (a failure does not come back).
int Hud_LoadGraphics(veWorld* world);
// Loads the console background, the small and large fonts and the slider
// images into world; returns 1.
int Hud_LoadFonts(veWorld* world);
// Takes every bitmap of both loads out of the world they were registered
// with and destroys it; returns 1. The world must still be alive.
int Hud_FreeGraphics(veWorld* world);

// The picture of a number, null when the number is outside the table or
// nothing is loaded there.
veBitmap* Hud_Image(int number);
