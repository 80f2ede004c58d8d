#pragma once
// The head-up display record. Until it lands: an empty record.
struct Hud;

// Builds the head-up display for the screen size; null on failure.
Hud* Hud_Create(int width, int height);
// Frees it and clears *hud.
void Hud_Destroy(Hud** hud);
