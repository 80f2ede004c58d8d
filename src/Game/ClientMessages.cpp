/*
 * Queues text lines and shows them in timed pages of four. Adding appends to a flat array, and
 * drawing both advances the page timer and prints the page, so pages turn only while something
 * draws. Both work on one shared record, where pageFirst splits lines already shown from those on
 * screen or waiting.
 */
#include "Game/ClientMessages.h"

#include <cmath>
#include <cstring>

#include "Base/Text.h"
#include "Game/Client.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"

ClientMessageState ClientMessages;

namespace {
// Moves the lines from first on to the front of the store.
void DropFront(ClientMessageState& s, int first)
{
    if (first <= 0)
        return;
    if (first > s.count)
        first = s.count;
    const int kept = s.count - first;
    // The ranges can overlap, hence memmove.
    if (kept > 0)
        std::memmove(s.lines[0], s.lines[first], static_cast<size_t>(kept) * kMessageLineSize);
    s.count = kept;
    s.pageFirst = s.pageFirst > first ? s.pageFirst - first : 0;
}
} // namespace

void ClientMessages_Reset(void)
{
    ClientMessageState& s = ClientMessages;
    s.count = 0;
    s.pageFirst = 0;
    s.pageStarted = 0;
    s.pageStart = 0.0f;
    s.pageKept = 0;
}

void ClientMessages_Add(const char* text)
{
    ClientMessageState& s = ClientMessages;
    if (!text)
        return;
    // With 64 lines and pageFirst 8, 56 stay and pageFirst becomes 0; with pageFirst 0 nothing is
    // freed.
    if (s.count >= kMessageLineCapacity)
        DropFront(s, s.pageFirst);
    if (s.count >= kMessageLineCapacity) {
        // Every line still waits: the page on screen gives way, and the next
        // one gets its full time.
        DropFront(s, kMessagePageLines);
        s.pageStarted = 0;
        s.pageKept = 0;
    }
    // A full kept page is left alone: its time has run out, so the next draw turns to the new
    // line.
    if (s.pageKept && s.count < s.pageFirst + kMessagePageLines) {
        s.pageKept = 0;
        s.pageStarted = 0;
    }
    veStr_Copy(s.lines[s.count], kMessageLineSize, text);
    ++s.count;
}

void ClientMessages_Draw(uint32_t screenSize, veFloat now)
{
    ClientMessageState& s = ClientMessages;
    if (s.pageFirst >= s.count)
        return;
    if (!std::isfinite(now))
        now = s.pageStarted ? s.pageStart : 0.0f;
    // A clock that went back (a new level's) starts the page again.
    if (!s.pageStarted || now < s.pageStart) {
        s.pageStarted = 1;
        s.pageStart = now;
    }
    // At most one page turns per draw, and its time counts from now, so a long gap skips no page.
    if (now - s.pageStart >= kMessagePageSeconds) {
        if (s.pageFirst + kMessagePageLines < s.count) {
            s.pageFirst += kMessagePageLines;
            s.pageStart = now;
            s.pageKept = 0;
        } else if (s.keepLastPage) {
            s.pageKept = 1;
        } else {
            // The lines stay stored; pageFirst at count makes the next added line open a new page.
            s.pageFirst = s.count;
            s.pageStarted = 0;
            return;
        }
    }
    if (!Game_Imports.view.drawText)
        return;
    const int width = static_cast<int>(screenSize >> 16);
    const int height = static_cast<int>(screenSize & 0xFFFF);
    for (int i = 0; i < kMessagePageLines && s.pageFirst + i < s.count; ++i) {
        char shown[kMessageLineSize + 1];
        shown[0] = kMessageColourCode;
        veStr_Copy(shown + 1, sizeof shown - 1, s.lines[s.pageFirst + i]);
        // The colour code takes no cell: the text is length - 1 cells wide.
        const int length = static_cast<int>(std::strlen(shown));
        // On a 640-pixel screen, 10 characters give (640 - 90) / 2 = 275; a text wider than the
        // screen gives a negative x.
        const int x = (width - (length - 1) * kMessageCellWidth) / 2;
        const int y = height - kMessageBottomOffset + i * kMessageLineSpacing;
        Game_Imports.view.drawText(x, y, shown);
    }
}

void Client_DrawMessages(Client* client)
{
    if (!client)
        return;
    const GameMgr* gm = client->gameMgr;
    ClientMessages_Draw(client->screenSize, gm ? gm->gameTime : 0.0f);
}
