#pragma once
// The menu bitmap-font text system and the image loader. Until they land:
// a text system with nothing to draw and no images.
struct veBitmap;

// Builds the text system for this pass. Returns 1 or 0.
int Text_Create(void);
// Clears the font metrics and marks the text system not ready.
void Text_ClearFontMetrics(void);
// Loads an image of any readable type, scaled to the wanted size; null when
// there is none.
veBitmap* Image_Load(const char* name, int width, int height);
