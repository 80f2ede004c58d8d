// The console's ring, its key handling and its drawing; the commands are in
// ConsoleCommands.cpp.
#include "Shell/Console.h"

#include <cstdarg>
#include <cstring>

#include "Base/Heap.h"
#include "Base/Text.h"
#include "Engine/Engine.h"
#include "Engine/ModuleTable.h"
#include "Game/GameGlobals.h"
#include "Game/SystemText.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/ShellFonts.h"
#include "Shell/UiSound.h"

int CheatsAllowed = 1;
int CheatImmune;
int CheatAllWeapons;
int CheatEnemiesHoldFire;
int CheatStaticBots;
int CheatStaticBlocks;
int CheatFly;
int CheatNoclip;
int ChatVisible = 1;
int StatsShown;
int FpsSampling;
char ConsoleCommandFile[kConsoleCommandFileSize];
int ConsoleCommandRequest;
char ConsoleAnswer[kConsoleAnswerSize];

namespace {
constexpr const char* kLinksSource = "Shell\\Console";

ConsoleLinks gLinks;

constexpr int kVkBack = 8;
constexpr int kVkLineFeed = 10;
constexpr int kVkReturn = 13;
constexpr int kVkShift = 16;
constexpr int kVkMenu = 18;
constexpr int kVkEscape = 27;
constexpr int kVkPrior = 33;
constexpr int kVkNext = 34;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kFirstIgnoredCode = 17;
constexpr int kLastIgnoredCode = 27;
constexpr uint8_t kPrintedMarker = 1;
constexpr size_t kFormatSize = 508;      // 507 characters and the terminator
constexpr size_t kMessageFormatSize = 256;
constexpr size_t kRecodedPrefix = 256;
constexpr float kSlideSpeed = 700.0f;
constexpr float kHiddenSlide = -350.0f;
constexpr int kBackgroundWidth = 640;
constexpr int kBackgroundHeight = 384;
constexpr float kBackgroundAlpha = 215.0f;
constexpr float kGlyphAlpha = 240.0f;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kLineStep = 17;
constexpr int kPromptColumn = 4;
constexpr int kTextColumn = 6;
constexpr int kTypedVariant = 3;
constexpr int kPrintedVariant = 2;
constexpr int kBlankGlyph = 32;
constexpr int kMessageColumnWidth = 8;
constexpr int kMessageRowHeight = 16;

// The shift flag: set by a Shift key, cleared by the next character.
int gShift;

int Wrap(int position)
{
    return ((position % kConsoleRingSize) + kConsoleRingSize) % kConsoleRingSize;
}

// The Spanish keyboard. Letters arrive as capitals and stay capitals.
int AltGrOf(int code)
{
    switch (code) {
    case 0x31: return '|';
    case 0x32: return '@';
    case 0x33: return '#';
    case 0xBA: return '[';
    case 0xBB: return ']';
    case 0xBF: return '}';
    case 0xDC: return '\\';
    case 0xDE: return '{';
    default: return code;
    }
}

int ShiftOf(int code)
{
    static const char kDigits[] = "=!\".$%&/()";
    if (code >= 0x30 && code <= 0x39)
        return static_cast<unsigned char>(kDigits[code - 0x30]);
    switch (code) {
    case 0xBA: return '^';
    case 0xBB: return '*';
    case 0xBC: return ';';
    case 0xBD: return '_';
    case 0xBE: return ':';
    case 0xDB: return '?';
    case 0xDE: return '"';
    case 0xE2: return '>';
    default: return code;
    }
}

uint8_t PlainOf(int code)
{
    if (code >= 1 && code <= 127)
        return static_cast<uint8_t>(code);
    switch (code) {
    case 0xBA: return '`';
    case 0xBB: return '+';
    case 0xBC: return ',';
    case 0xBD: return '-';
    case 0xBE: return '.';
    case 0xBF: return 0xC7;
    case 0xC0: return 0xD1;
    case 0xDB: return '\'';
    case 0xDE: return '\'';
    case 0xE2: return '<';
    default: return ' ';
    }
}

// The small fonts hold Ñ, ñ, Ç and ç at codes 31, 30, 29 and 28.
uint8_t RecodeSpanish(uint8_t c)
{
    switch (c) {
    case 0xD1: return 31;
    case 0xF1: return 30;
    case 0xC7: return 29;
    case 0xE7: return 28;
    default: return c;
    }
}

void Recode(char* text, size_t limit)
{
    for (size_t i = 0; i < limit && text[i]; ++i)
        text[i] = static_cast<char>(RecodeSpanish(static_cast<uint8_t>(text[i])));
}

// Walks forward past the next line end from position; the whole ring at most.
int StartOfNextLine(const Console* c, int position)
{
    for (int steps = 0; steps < kConsoleRingSize; ++steps, position = Wrap(position + 1))
        if (c->ring[position] == kVkLineFeed)
            return Wrap(position + 1);
    return position;
}

// position is a line start; returns the start of the line before it, or -1
// when that line is no longer whole in the ring. Going back from position
// the bytes grow older down to the one at write, the oldest; past it lie the
// newest. A byte never written (0) ends the history as a line end does. So
// once the ring has wrapped, paging back stops at the oldest whole line
// instead of going round into the newest ones.
int StartOfPreviousLine(const Console* c, int position)
{
    const int older = Wrap(position - 1 - c->write);
    int p = Wrap(position - 2);
    for (int steps = 0; steps < older; ++steps, p = Wrap(p - 1)) {
        if (c->ring[p] == kVkLineFeed || c->ring[p] == 0)
            return Wrap(p + 1);
    }
    return -1;
}

void PlayKeySound(const char* name)
{
    UiSound_Play(name);
}

void StoreByte(Console* c, uint8_t byte)
{
    c->ring[c->write] = byte;
    c->write = Wrap(c->write + 1);
    ++c->lineLength;
}

void EndLine(Console* c, int typed)
{
    if (c->lineLength <= 0)
        return;
    if (c->linesShown < c->visibleLines - 1) {
        ++c->linesShown;
    } else {
        c->first = StartOfNextLine(c, c->first);
        ++c->scroll;
        ++c->scrolled;
    }
    c->ring[c->write] = kVkLineFeed;
    c->write = Wrap(c->write + 1);
    if (typed) {
        PlayKeySound("tecla_enter");
        Console_RunCommand(c);
    }
    c->lineLength = 0;
}

void StoreCharacter(Console* c, int code, int typed)
{
    if (c->lineLength >= c->maxLineLength)
        return;
    if (c->open && Plat_IsKeyDown(kVkMenu))
        code = AltGrOf(code);
    if (gShift)
        code = ShiftOf(code);
    if (code == kVkShift) {
        gShift = 1;
        return;
    }
    gShift = 0;
    const uint8_t character = PlainOf(code);
    if (!typed && c->lineLength == 0)
        StoreByte(c, kPrintedMarker);
    StoreByte(c, character);
}

// Printed text is stored as the characters it holds. Run through the key
// handling, its bytes would be taken for key codes: "!" and the double quote
// (page up and down) scrolled the console, "&" and "(" (the arrows) were
// dropped while it was open, accented letters became blanks and a held Alt
// turned digits into AltGr signs. Only its line ends act; other control bytes
// (the code bytes of an online player's name among them) are not shown, and
// a text longer than a line is wrapped.
void FeedText(Console* c, const char* text)
{
    // A line the player is typing (no printed byte in it) is taken out and
    // typed again below the printed text, so a message that arrives meanwhile
    // neither splits it nor leaves Enter running only what follows it. The
    // answers of a command come while its line has just been ended: a line
    // end in the range means there is nothing being typed.
    char typed[kConsoleMaxLineLength];
    int typedLength = 0;
    if (c->lineLength > 0 && c->lineLength <= static_cast<int>(sizeof typed)) {
        const int start = Wrap(c->write - c->lineLength);
        bool typing = true;
        for (int i = 0; i < c->lineLength && typing; ++i) {
            const uint8_t byte = c->ring[Wrap(start + i)];
            typing = byte != kPrintedMarker && byte != kVkLineFeed;
        }
        if (typing) {
            typedLength = c->lineLength;
            for (int i = 0; i < typedLength; ++i)
                typed[i] = static_cast<char>(c->ring[Wrap(start + i)]);
            c->write = start;
        }
    }
    c->lineLength = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const uint8_t byte = *p;
        if (byte == kVkLineFeed || byte == kVkReturn) {
            EndLine(c, 0);
            continue;
        }
        if (byte < ' ')
            continue;
        // A printed line longer than the console's goes on on the next line
        // rather than losing its end.
        if (c->lineLength >= c->maxLineLength)
            EndLine(c, 0);
        if (c->lineLength == 0)
            StoreByte(c, kPrintedMarker);
        StoreByte(c, byte);
    }
    if (typedLength > 0) {
        EndLine(c, 0);
        for (int i = 0; i < typedLength; ++i)
            StoreByte(c, static_cast<uint8_t>(typed[i]));
    }
}

veEngine* EngineOf(const Console* c)
{
    return c && c->engine ? c->engine : ShellVars.ShellEngine;
}

// One glyph of the console window; a failed draw ends the program.
void DrawRingGlyph(veEngine* engine, int code, int column, int y, int variant)
{
    veBitmap* glyph = ShellFonts_Small(variant, code);
    const int x = column * kCellWidth;
    if (!glyph || y < 0 || x + kCellWidth - 1 > kScreenLimitX)
        return;
    const veEngineRect rect = {x, x + kCellWidth - 1, y, y + kCellHeight};
    if (!veEngine_DrawScreenBitmap(nullptr, &rect, engine, glyph, kGlyphAlpha))
        Calvid_Error("[ERROR] Presentando caracteres en la consola del sistema.");
}

int GlyphOfRingByte(uint8_t byte)
{
    if (byte < 128)
        return byte;
    const uint8_t recoded = RecodeSpanish(byte);
    return recoded < 128 ? recoded : kBlankGlyph;
}

// The visible lines, from first to write, at most 20: each line begins with
// the prompt, typed text in variant 3 until a marker switches to variant 2.
template <typename LineStart, typename Glyph, typename LineEnd>
void WalkVisibleLines(const Console* c, LineStart lineStart, Glyph glyph, LineEnd lineEnd)
{
    int lines = 0;
    bool atLineStart = true;
    int variant = kTypedVariant;
    for (int p = c->first; p != c->write && lines < c->visibleLines; p = Wrap(p + 1)) {
        if (atLineStart) {
            lineStart();
            variant = kTypedVariant;
            atLineStart = false;
        }
        const uint8_t byte = c->ring[p];
        if (byte == kVkLineFeed) {
            lineEnd();
            ++lines;
            atLineStart = true;
        } else if (byte == kPrintedMarker) {
            variant = kPrintedVariant;
        } else {
            glyph(byte, variant);
        }
    }
    if (atLineStart && lines < c->visibleLines)
        lineStart();
}
} // namespace

int Console_SetLinks(const ConsoleLinks* links)
{
    constexpr const char* kTable = " [ERROR_SEC] Enlaces de la consola";
    return veModule_SetLinks(kLinksSource, kTable, links, &gLinks, [](veModuleChecker& c, const ConsoleLinks* t) {
        VE_MODULE_REQUIRE(c, t, ParseSystemLine);
        VE_MODULE_REQUIRE(c, t, MessageArea);
    });
}

ConsoleLinks Console_GetLinks(void)
{
    return gLinks;
}

void Console_SetTestLinks(const ConsoleLinks* links)
{
    gLinks = links ? *links : ConsoleLinks {};
}

void Console_ResetSwitches(void)
{
    CheatsAllowed = 1;
    CheatImmune = CheatAllWeapons = CheatEnemiesHoldFire = CheatStaticBots = CheatStaticBlocks = 0;
    CheatFly = CheatNoclip = 0;
    ChatVisible = 1;
    StatsShown = FpsSampling = 0;
    ConsoleCommandFile[0] = '\0';
    ConsoleCommandRequest = 0;
    ConsoleAnswer[0] = '\0';
    gShift = 0;
}

Console* Console_Create(veEngine* engine)
{
    Console* c = static_cast<Console*>(veHeap_AllocateClear(sizeof(Console)));
    if (!c)
        return nullptr;
    c->engine = engine;
    c->slide = kConsoleClosedSlide;
    c->maxLineLength = kConsoleMaxLineLength;
    c->visibleLines = kConsoleVisibleLines;
    return c;
}

void Console_Destroy(Console** console)
{
    if (!console || !*console)
        return;
    if (ShellVars.ShellConsole == *console)
        ShellVars.ShellConsole = nullptr;
    veHeap_Free(*console);
    *console = nullptr;
}

int Console_IsOpen(const Console* console)
{
    return console && console->open ? 1 : 0;
}

void Console_SetOpen(Console* console, int open)
{
    if (console)
        console->open = open ? 1 : 0;
}

void Console_Clear(Console* console)
{
    if (!console)
        return;
    console->first = console->write = console->lineLength = console->linesShown = 0;
}

int Console_Printf(Console* console, const char* format, ...)
{
    if (!console || !format)
        return 1;
    char text[kFormatSize];
    VE_STR_FORMAT_ARGS(text, format);
    FeedText(console, text);
    return 1;
}

int Console_KeyInput(Console* c, int code, int typed)
{
    if (!c || code <= 0 || code > 255)
        return 1;
    if (c->open && (code == kVkUp || code == kVkDown))
        return 1;
    if (typed) {
        PlayKeySound("tecla_consola");
        if (code == kVkEscape || code == kVkLeft || code == kVkUp || code == kVkRight)
            return 1;
    }
    if (code >= kFirstIgnoredCode && code <= kLastIgnoredCode)
        return 1;
    if (code == kVkBack) {
        if (c->lineLength > 0) {
            c->write = Wrap(c->write - 1);
            --c->lineLength;
        }
        return 1;
    }
    if (code == kVkLineFeed || code == kVkReturn) {
        EndLine(c, typed);
        return 1;
    }
    if (code == kVkPrior) {
        if (c->scroll - 1 >= 0 && c->scroll - 1 <= c->scrolled)
            Console_Scroll(c, -1);
        return 1;
    }
    if (code == kVkNext)
        return Console_Scroll(c, 1);
    StoreCharacter(c, code, typed);
    return 1;
}

int Console_Scroll(Console* c, int lines)
{
    if (!c || c->scroll + lines < 0 || c->scroll + lines > c->scrolled)
        return 1;
    for (; lines > 0; --lines, ++c->scroll)
        c->first = StartOfNextLine(c, c->first);
    for (; lines < 0; ++lines, --c->scroll) {
        const int previous = StartOfPreviousLine(c, c->first);
        if (previous < 0)
            break;
        c->first = previous;
    }
    return 1;
}

int Console_AddMessage(Console* console, const char* format, ...)
{
    if (!console || !format)
        return 1;
    char text[kMessageFormatSize];
    VE_STR_FORMAT_ARGS(text, format);
    Recode(text, sizeof text);
    if (CommandLineVars.OnlineGame && SysText_IsNotice(text)) {
        if (gLinks.ParseSystemLine)
            gLinks.ParseSystemLine(text);
        return 1;
    }
    const int slot = console->nextMessage % kConsoleMessageCount;
    veStr_Copy(console->messages[slot], kConsoleMessageSize, text);
    console->messageTimers[slot] = kConsoleMessageSeconds;
    console->nextMessage = static_cast<uint8_t>((slot + 1) % kConsoleMessageCount);
    return 1;
}

void Console_DrawMessages(Console* console, float step)
{
    if (!console)
        return;
    int x = 0, y = 0;
    if (gLinks.MessageArea)
        gLinks.MessageArea(&x, &y);
    const int column = x / kMessageColumnWidth;
    const int row = y / kMessageRowHeight;
    for (int i = 0; i < kConsoleMessageCount; ++i) {
        const int slot = ((console->nextMessage - 1 - i) % kConsoleMessageCount + kConsoleMessageCount) %
                         kConsoleMessageCount;
        if (!(console->messageTimers[slot] > 0.0f))
            break;
        Console_DrawText(console, column, row + kConsoleMessageCount - i, 0, 255, "%s", console->messages[slot]);
        console->messageTimers[slot] -= step;
    }
}

int Console_DrawText(Console* console, int x, int y, int pixels, int alpha, const char* format, ...)
{
    veEngine* engine = EngineOf(console);
    if (!engine || !format)
        return 1;
    char text[kFormatSize];
    VE_STR_FORMAT_ARGS(text, format);
    Recode(text, kRecodedPrefix);
    int px = pixels ? x : x * kCellWidth;
    const int py = pixels ? y : y * kCellHeight + 1;
    const uint8_t firstByte = static_cast<uint8_t>(text[0]);
    const int variant = firstByte >= 2 && firstByte <= kSmallFontVariants ? firstByte : 1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (*p && *p < 10)
        ++p;
    for (; *p; ++p, px += kCellWidth) {
        veBitmap* glyph = *p < 128 ? ShellFonts_Small(variant, *p) : nullptr;
        if (!glyph || px + kCellWidth - 1 > kScreenLimitX)
            continue;
        const veEngineRect rect = {px, px + kCellWidth - 1, py, py + kCellHeight};
        veEngine_DrawScreenBitmap(nullptr, &rect, engine, glyph, static_cast<float>(alpha));
    }
    return 1;
}

int Console_Draw(float step)
{
    Console* c = ShellVars.ShellConsole;
    if (!c)
        return 1;
    int x = 0, y = 0;
    const int messagesShown = gLinks.MessageArea ? gLinks.MessageArea(&x, &y) : 1;
    if (messagesShown)
        Console_DrawMessages(c, step);
    if (c->open) {
        c->slide += step * kSlideSpeed;
        if (c->slide > 0.0f)
            c->slide = 0.0f;
    } else {
        c->slide -= step * kSlideSpeed;
        if (c->slide < kConsoleClosedSlide)
            c->slide = kConsoleClosedSlide;
    }
    // Without its background (nothing loaded yet) the window is not drawn.
    if (c->slide < kHiddenSlide || !ShellFonts.consoleBackground)
        return 1;
    veEngine* engine = EngineOf(c);
    const int top = static_cast<int>(c->slide);
    const veEngineRect background = {0, kBackgroundWidth, top, top + kBackgroundHeight};
    if (!veEngine_DrawScreenBitmap(nullptr, &background, engine, ShellFonts.consoleBackground, kBackgroundAlpha))
        Calvid_Error("[ERROR] Presentando fondo gr\xE1" "fico de la consola del sistema.");
    int lineY = top;
    int column = kPromptColumn;
    WalkVisibleLines(
        c,
        [&] {
            DrawRingGlyph(engine, '*', kPromptColumn, lineY, kTypedVariant);
            DrawRingGlyph(engine, '>', kPromptColumn + 1, lineY, kTypedVariant);
            column = kTextColumn;
        },
        [&](uint8_t byte, int variant) { DrawRingGlyph(engine, GlyphOfRingByte(byte), column++, lineY, variant); },
        [&] { lineY += kLineStep; });
    return 1;
}

size_t Console_VisibleText(const Console* console, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = '\0';
    if (!console)
        return 0;
    size_t length = 0;
    auto put = [&](char ch) {
        if (length + 1 < size) {
            out[length++] = ch;
            out[length] = '\0';
        }
    };
    bool pendingBreak = false;
    WalkVisibleLines(
        console,
        [&] {
            if (pendingBreak)
                put('\n');
            pendingBreak = false;
        },
        [&](uint8_t byte, int) { put(static_cast<char>(byte)); }, [&] { pendingBreak = true; });
    return length;
}
