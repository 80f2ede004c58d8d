#pragma once
// The drop-down console: a 4096-byte ring of typed and printed text of which
// the last 20 lines are shown, a command line typed with the Spanish layout
// and run on Enter, the 10 timed message lines of the game, and the text
// routine with the small bitmap fonts that the banner and the head-up
// display use as well.
//
// Texts from the network or from files must reach Console_Printf and
// Console_AddMessage as "%s" arguments, never as formats. Printed text runs
// through the same key handling as typed keys: a printed "!" or double
// quote scrolls instead of being stored, and "&" or "(" is dropped while the
// console is open.
#include <cstddef>
#include <cstdint>

struct veEngine;

constexpr int kConsoleRingSize = 4096;
constexpr int kConsoleMessageCount = 10;
constexpr size_t kConsoleMessageSize = 128;
constexpr int kConsoleMaxLineLength = 60;
constexpr int kConsoleVisibleLines = 20;
constexpr float kConsoleClosedSlide = -400.0f;
constexpr size_t kConsoleCommandFileSize = 64;
constexpr size_t kConsoleAnswerSize = 64;
constexpr float kConsoleMessageSeconds = 8.0f;

struct Console {
    int32_t open;
    veEngine* engine;
    float slide;                 // top edge: -400 closed, 0 fully open
    uint8_t ring[kConsoleRingSize];
    int32_t first;               // ring position of the first visible line
    int32_t write;               // ring position of the next character
    int32_t lineLength;          // bytes in the current line, marker included
    int32_t linesShown;          // complete lines above the current one
    int32_t scroll;              // first visible line among those scrolled out
    int32_t scrolled;            // lines scrolled out at the top so far
    int32_t maxLineLength;       // 60
    int32_t visibleLines;        // 20
    char messages[kConsoleMessageCount][kConsoleMessageSize];
    float messageTimers[kConsoleMessageCount];
    uint8_t nextMessage;         // 0-9
};

// The console's switches, read by the game rules and the head-up display.
extern int CheatsAllowed;        // 1 at start; cleared on an online client
extern int CheatImmune;
extern int CheatAllWeapons;
extern int CheatEnemiesHoldFire;
extern int CheatStaticBots;
extern int CheatStaticBlocks;
extern int CheatFly;
extern int CheatNoclip;
extern int ChatVisible;          // 1 at start
extern int StatsShown;
extern int FpsSampling;
// "+name" asks the player control process to run "comandos\<name>.ini":
// the name and the request it clears once the file ran.
extern char ConsoleCommandFile[kConsoleCommandFileSize];
extern int ConsoleCommandRequest;
// The answer typed to a question of the level (ConsoleNoticeState 3).
extern char ConsoleAnswer[kConsoleAnswerSize];

// Where the message lines go and what the console hands on, handed over
// once at start-up (ShellUi_InstallLinks). Both entries are required. Until
// links are handed over (the shell's own tests do without them) "[SISTEMA]"
// lines are dropped and the message lines are shown at 0, 0.
struct ConsoleLinks {
    // Takes the "[SISTEMA]" lines of an online game (Console_ParseSystemLine).
    void (*ParseSystemLine)(const char* line);
    // The screen position of the message lines; returns whether they are shown.
    int (*MessageArea)(int* x, int* y);
};
// Takes a copy of the links: 1 when taken. A table without a required entry
// is refused whole (one error-log entry per missing entry, naming it), as is
// a null one: 0, the links in use unchanged.
int Console_SetLinks(const ConsoleLinks* links);
// Test hooks: the links in use, and an unchecked hand-over so that a test
// stands in for single entries and leaves the others missing (null: none,
// the state at start).
ConsoleLinks Console_GetLinks(void);
void Console_SetTestLinks(const ConsoleLinks* links);

// Resets the switches and the command request to their values at start.
void Console_ResetSwitches(void);

// A closed, empty console drawing with engine; null when memory is short.
Console* Console_Create(veEngine* engine);
void Console_Destroy(Console** console);
int Console_IsOpen(const Console* console);
void Console_SetOpen(Console* console, int open);
// Empties the text: first, write, line length and lines shown become 0.
void Console_Clear(Console* console);

// Formats (at most 507 characters) and feeds the text in as printed text.
int Console_Printf(Console* console, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Adds a timed message line (cut to 127 characters, shown 8 seconds), or
// hands an online "[SISTEMA]" line on.
int Console_AddMessage(Console* console, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One Windows virtual-key code; typed is 1 for the keys of the window
// procedure, 0 for printed text.
int Console_KeyInput(Console* console, int code, int typed);
// Runs the line just ended with Enter.
void Console_RunCommand(Console* console);
int Console_Scroll(Console* console, int lines);

// Draws the message lines and the console of ShellConsole.
int Console_Draw(float step);
void Console_DrawMessages(Console* console, float step);
// Draws a formatted text with the small fonts: pixels 0 takes x as a text
// column (x * 9) and y as a text row (y * 16 + 1). A first byte 2-8 picks
// that font variant, else variant 1; a first byte below 10 is not drawn.
int Console_DrawText(Console* console, int x, int y, int pixels, int alpha, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// The last visible lines as the console shows them, for tests and tools:
// each line's bytes without its marker bytes, lines joined by "\n".
size_t Console_VisibleText(const Console* console, char* out, size_t size);
