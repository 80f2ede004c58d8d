#pragma once
// The message pages of the client's view: the text lines the server sends
// (pick-ups, kills, the level's texts) shown four at a time, centred near
// the bottom of the screen. A page shows for 18 s of game time, then the
// next page of four follows; after the last page the lines are hidden, or
// the last page stays while the keep-messages switch is on. Lines that
// arrive while a page is short of four join it; joining a page that the
// switch holds past its time gives it its time again.
//
// Every level load empties the pages (ClientMessages_Reset). The drawing
// itself is the shell's (its console font); the view hands each line over
// with its colour code in front. One thread.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct Client;

constexpr int kMessagePageLines = 4;
constexpr int kMessageLineCapacity = 64;          // lines waiting or shown
constexpr size_t kMessageLineSize = 128;          // as the console's message lines: 127 characters
constexpr veFloat kMessagePageSeconds = 18.0f;
constexpr int kMessageBottomOffset = 120;         // pixels above the bottom edge of the first line
constexpr int kMessageLineSpacing = 17;
constexpr int kMessageCellWidth = 9;              // the console font's advance
constexpr char kMessageColourCode = 2;

// One record, so that a test starts over with one assignment
// (ClientMessages = ClientMessageState{}).
struct ClientMessageState {
    char lines[kMessageLineCapacity][kMessageLineSize] = {};
    int32_t count = 0;              // lines held; 0: nothing to draw
    int32_t pageFirst = 0;          // the first line of the current page; count: all shown
    int32_t pageStarted = 0;        // the page's timer runs from pageStart
    veFloat pageStart = 0.0f;       // game time of the page's first drawing
    int32_t pageKept = 0;           // the page's time is up and the keep switch holds it
    // The level's keep-messages switch (the Configuracion entity's optional
    // last field): the last page stays on screen.
    int32_t keepLastPage = 0;
};
extern ClientMessageState ClientMessages;

// Empties the pages (a level load); the keep switch stays.
void ClientMessages_Reset(void);
// Adds a received line (cut to 127 characters). When the store is full,
// lines already shown make room first; failing that, the page on screen
// is dropped for the newer lines.
void ClientMessages_Add(const char* text);
// Turns the pages by the game time now and draws the current one on a
// screen of the client's size (width in the high 16 bits, height in the
// low ones).
void Client_DrawMessages(Client* client);
// The same against an explicit screen size and game time.
void ClientMessages_Draw(uint32_t screenSize, veFloat now);
