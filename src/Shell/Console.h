#pragma once
// The in-game console. Until it lands: drawing calls that draw nothing.
struct Console;

// Draws the console (open or closing) for this frame.
void Console_Draw(float step);
// Draws one text line of the console font at a line number with an alpha.
void Console_DrawText(int line, int alpha, const char* format, ...) __attribute__((format(printf, 3, 4)));
