// The panels of the head-up display: inventory, actions, object panel,
// scanner and, online, the scoreboard, chat, game-over panel and respawn
// countdown. Hud_Draw calls each at its step; see HudDraw.h.
#include <cstring>

#include "Base/Text.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/Hud.h"
#include "Shell/HudAssets.h"
#include "Shell/HudDraw.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/UiText.h"

namespace {
// Starts below ordinary scores so the first row above it becomes the best. A row at exactly -666
// counts as equal and leaves the best player at 0.
constexpr int kBestScoreStart = -666;
// Doubles as the mark for "no deadline set": respawnTime holds either this value or a point in
// game time, and the countdown tells them apart with an exact comparison.
constexpr float kRespawnIdle = 200.0f;
constexpr int kPriceLabelSlot = 122;
constexpr int kRowStep = 41;
// Object numbers are added to these bases, so object 5 has its icon at 305 and its large picture
// at 365 of the HUD image table.
constexpr int kObjectIconBase = 300;
constexpr int kObjectPictureBase = 360;
constexpr int kTeamIconBase = 40;
constexpr int kHealthIconBase = 37;
constexpr int kActionField = 13;

// A text drawn exactly as given: its own first byte picks the colour.
void PlainText(const HudFrame& f, int x, int y, const char* text)
{
    // Passing the text through "%s" keeps a percent sign in a chat row or label from being read as
    // a conversion.
    Console_DrawText(f.console, x, y, 1, 255, "%s", text);
}

// Objects are numbered from 1, and 0 marks an empty slot. Check a number here before using it as
// an index into Objects.
bool ValidObject(int object)
{
    return object >= 1 && object <= kObjectCount;
}

// An object's 32 x 32 icon; a failure is the icon's own critical error.
void DrawObjectIcon(const HudFrame& f, int object, int x, int y)
{
    const int image = kObjectIconBase + object;
    // The rectangle's values go left, right, top, bottom, not as corner pairs.
    if (!Hud_TryPicture(f, image, veEngineRect {x, x + 32, y, y + 32}, 255.0f))
        Hud_PictureError("[ERROR] Presentando icono del objeto n\xFAmero %d \n", object);
}

void DrawLines(const HudFrame& f, const char (*lines)[kObjectLineSize], int x, int y, int colour)
{
    // Each line keeps the row of its index, so an empty one leaves a 16-pixel gap: the third line
    // sits at y + 32 whether or not the second has text.
    for (int k = 0; k < kObjectLines; ++k) {
        char line[kObjectLineSize];
        veStr_Copy(line, sizeof line, lines[k]);
        if (line[0])
            Hud_ConsoleText(f, x, y + 16 * k, colour, line);
    }
}

void DrawPrice(const HudFrame& f, int x, int y, int price)
{
    Hud_Picture(f, 11, x + 86, y, 200.0f);
    PlainText(f, x + 22, y, UiText_Get(kPriceLabelSlot));
    char currency[kCurrencyNameSize];
    veStr_Copy(currency, sizeof currency, CurrencyName);
    // The 16 extra bytes cover the longest int (11 characters) and the space; the terminator is
    // already counted in the currency name's size.
    char text[kCurrencyNameSize + 16];
    veStr_Format(text, sizeof text, "%d %s", price, currency);
    Hud_ConsoleText(f, x + 107, y, 3, text);
}

bool SlotHolds(int slot)
{
    // The range tests come first, so a slot outside the table is refused before it is used as an
    // index.
    return slot >= 1 && slot <= kInventorySlots && ValidObject(InventoryRows[0][slot].object);
}
} // namespace

// Puts back the starting state as a whole: no best player and no respawn deadline. Scores kept
// from before would otherwise go on competing in KeepBest.
void HudPanels_Reset(void)
{
    HudPanels = HudPanelState {kBestScoreStart, 0, kRespawnIdle};
}

// Works in three stages: the held objects in a grid, then the frame around the selected cell, then
// the name, description and picture of the selection. The selection and the frame position outlive
// the call and are corrected here before they are used.
void Hud_DrawInventory(const HudFrame& f)
{
    const int x6 = HudElem_X(HudElem_Inventory), y6 = HudElem_Y(HudElem_Inventory);
    const int x9 = HudElem_X(HudElem_InventoryInfo), y9 = HudElem_Y(HudElem_InventoryInfo);
    // Decided from the selection as it stands on entry. The corrections further down may change
    // InventorySelected, which is why it is read again before the description is drawn.
    const bool described = InventorySelected >= 2 && HudElem_Shown(HudElem_InventoryInfo) != 0.0f;
    if (described)
        Hud_Picture(f, 22, x9, y9, 220.0f);
    Hud_Picture(f, 21, x6, y6, 220.0f);

    int cx = x6 + 9, cy = y6 + 46;
    int firstHeld = 0;
    for (int slot = 1; slot <= kInventorySlots; ++slot) {
        const InventorySlot& s = InventoryRows[0][slot];
        // An empty slot takes no cell, so the objects close up and a cell's place does not tell
        // its slot number.
        if (s.object == 0)
            continue;
        if (!firstHeld)
            firstHeld = slot;
        // A slot marked selected, or holding a number outside the object table, stays blank but
        // still takes its cell, so the objects after it do not move.
        if (!s.selected && ValidObject(s.object)) {
            DrawObjectIcon(f, s.object, cx, cy);
            if (s.count > 1) {
                char count[8];
                veStr_Format(count, sizeof count, "%d", s.count);
                // Glyphs are 8 pixels wide, so one digit from cx + 23 and two digits from cx + 15
                // both end at cx + 31, just inside the 32-pixel icon.
                Hud_ConsoleText(f, s.count >= 10 ? cx + 15 : cx + 23, cy + 17, 3, count);
            }
        }
        cx += kInventoryCellStep;
        if (cx > x6 + 210) {
            cx = x6 + 9;
            cy += kRowStep;
        }
    }

    // A selection that is out of range or on an empty slot goes back to 1, and the frame to (0,
    // 0), which stands for "not placed". Selection 1 takes this path too, so its frame is placed
    // anew on each call.
    if (InventorySelected <= 1 || InventorySelected > kInventorySlots || InventoryRows[0][InventorySelected].object == 0) {
        InventorySelected = 1;
        InventoryFrameX = 0;
        InventoryFrameY = 0;
    }
    // An unplaced frame goes to the first cell and the selection to the slot shown there: with
    // slots 1 to 3 empty and 4 held, slot 4 is selected. With nothing held the frame stays at (0,
    // 0) and is not drawn.
    if (firstHeld && InventoryFrameX == 0 && InventoryFrameY == 0) {
        InventoryFrameX = x6 + 7;
        InventoryFrameY = y6 + 44;
        InventorySelected = static_cast<int16_t>(firstHeld);
    }
    // A frame moved past the right edge continues in the first column of the next row; one moved
    // left of the first column continues in the last column, x6 + 175, of the row above. Zero is
    // excluded on the left because it means unplaced.
    if (InventoryFrameX > x6 + 210) {
        InventoryFrameX = x6 + 7;
        InventoryFrameY += kRowStep;
    } else if (InventoryFrameX != 0 && InventoryFrameX < x6 + 7) {
        InventoryFrameX = x6 + 175;
        InventoryFrameY -= kRowStep;
    }
    // The 36-pixel frame starts 2 pixels left of and above the 32-pixel icon, leaving a 2-pixel
    // border all round.
    if (InventoryFrameX != 0 || InventoryFrameY != 0)
        Hud_PictureSized(f, 25, InventoryFrameX, InventoryFrameY, 36, 36, 230.0f);

    const int selected = InventorySelected;
    // Past this test the object number is known to be valid, which the index into Objects relies
    // on.
    if (selected < 2 || !SlotHolds(selected) || InventoryRows[0][selected].selected)
        return;
    const int object = InventoryRows[0][selected].object;
    const ObjectInfo& info = Objects[object];
    char name[kObjectNameSize];
    veStr_Copy(name, sizeof name, info.name);
    if (name[0])
        Hud_ConsoleText(f, x6 + 50, y6 + 24, 3, name);
    if (described) {
        DrawLines(f, info.lines, x9 + 22, y9 + 18, 4);
        DrawLines(f, info.moreLines, x9 + 22, y9 + 84, 2);
        if (info.sellPrice != 0)
            DrawPrice(f, x9, y9 + 164, info.sellPrice);
    }
    const int picture = kObjectPictureBase + object;
    const int w = HudImage_Width(picture), h = HudImage_Height(picture);
    // The picture stands against the right screen edge with its bottom at the info panel's top. An
    // unloaded picture has width 0, so the width test skips it instead of raising the error.
    if (w > 4 && !Hud_TryPicture(f, picture, veEngineRect {f.width - w, f.width, y9 - h, y9}, 240.0f))
        Hud_PictureError("[ERROR] Presentando imagen del objeto n\xFAmero %d \n", object);
}

void Hud_DrawActions(const HudFrame& f)
{
    const int x7 = HudElem_X(HudElem_Actions), y7 = HudElem_Y(HudElem_Actions);
    Hud_Picture(f, 23, x7, y7, 220.0f);
    int y = y7 + 37;
    for (int i = 0; i < kActionWords; ++i) {
        char word[kActionWordSize];
        veStr_Copy(word, sizeof word, ActionWords[i]);
        const int length = static_cast<int>(std::strlen(word));
        if (length == 0)
            continue;
        // A word longer than its field starts at the field's left edge.
        const int pad = length < kActionField ? kActionField - length : 0;
        // Half a glyph (4 pixels) for each character missing from the 13-character field centres
        // the word: a 3-letter word has pad 10 and starts 40 pixels in, with 40 left after it.
        Hud_ConsoleText(f, x7 + 32 + pad * 4, y, 3, word);
        y += 21;
    }
    // Both limits must hold before the end of the function, where ActionSelected - 1 indexes
    // ActionWords.
    if (ActionSelected < 1)
        ActionSelected = 1;
    if (ActionSelected > kActionWords)
        ActionSelected = kActionWords;
    const int w = HudImage_Width(26) + 2, h = HudImage_Height(26) + 2;
    // Selection 1 puts the frame at y7 + 32, 5 pixels above the first word at y7 + 37; each
    // further step is the same 21 pixels as a row of words.
    Hud_PictureSized(f, 26, x7 + 29, y7 + 11 + 21 * ActionSelected, w, h, 230.0f);
    veStr_Copy(ActionSelectedWord, sizeof ActionSelectedWord, ActionWords[ActionSelected - 1]);
}

// SysLines.objectPanel is the request to show an object and stays set between frames. A number
// outside the table or an object without a name clears it, which closes the panel from the next
// call on.
void Hud_DrawObjectPanel(const HudFrame& f)
{
    const int object = SysLines.objectPanel;
    if (object == 0)
        return;
    if (!ValidObject(object)) {
        SysLines.objectPanel = 0;
        return;
    }
    const ObjectInfo& info = Objects[object];
    char name[kObjectNameSize];
    veStr_Copy(name, sizeof name, info.name);
    const int x10 = HudElem_X(HudElem_ObjectPanel), y10 = HudElem_Y(HudElem_ObjectPanel);
    Hud_Picture(f, 24, x10, y10, 220.0f);
    DrawObjectIcon(f, object, x10 + 26, y10 + 25);
    if (!name[0]) {
        SysLines.objectPanel = 0;
        return;
    }
    Hud_ConsoleText(f, x10 + 102, y10 + 34, 6, name);
    DrawLines(f, info.lines, x10 + 22, y10 + 75, 4);
    if (info.buyPrice != 0)
        DrawPrice(f, x10, y10 + 217, info.buyPrice);
}

namespace {
// Upper limits are exclusive: 99.9 ms gives 5, 100 ms gives 4, and 1000 ms or more gives 1.
int PingQuality(float milliseconds)
{
    if (milliseconds < 100.0f)
        return 5;
    if (milliseconds < 300.0f)
        return 4;
    if (milliseconds < 700.0f)
        return 3;
    if (milliseconds < 1000.0f)
        return 2;
    return 1;
}

// A higher score takes the lead; an equal one from another player makes it a tie, stored as player
// 0. With players 1 and 2 both at 10 the result stays 0 on later frames until someone reaches 11.
// The best score does not fall when its holder's score does.
void KeepBest(int player, const ScoreRow& row)
{
    if (row.score > HudPanels.bestScore) {
        HudPanels.bestScore = row.score;
        HudPanels.bestPlayer = static_cast<uint8_t>(player);
    } else if (row.score == HudPanels.bestScore && HudPanels.bestPlayer != player) {
        HudPanels.bestPlayer = 0;
    }
}

void DrawScoreLine(const HudFrame& f, int player, const ScoreRow& row, int x, int y)
{
    Hud_Picture(f, 31, x, y, 220.0f);
    char text[96];
    veStr_Format(text, sizeof text, "%1i", player);
    Hud_ConsoleText(f, x + 10, y + 8, 3, text);
    if (row.localPlayer)
        Hud_ConsoleText(f, x + 10, y + 10, 5, "_");
    char name[kScoreNameSize];
    veStr_Copy(name, sizeof name, row.name);
    veStr_Format(text, sizeof text, "%14s", name);
    Hud_ConsoleText(f, x + 121, y + 8, 2, text);
    veStr_Format(text, sizeof text, "%3i %3i", row.score, row.deaths);
    Hud_ConsoleText(f, x + 254, y + 9, 5, text);
    if (SettingsVars.ShowServerPing) {
        // A server shows the ping of the remote players, a client just its own, and 0 means there
        // is nothing to show. The value is in seconds: 0.15 is printed as 150.00 ms with quality
        // 4.
        float ping = 0.0f;
        if (CommandLineVars.IsServer && !row.localPlayer)
            ping = row.ping;
        else if (!CommandLineVars.IsServer && row.localPlayer)
            ping = f.client->ping;
        if (ping != 0.0f) {
            const float ms = ping * 1000.0f;
            veStr_Format(text, sizeof text, "Ping: %2.2f ms (%d)", static_cast<double>(ms), PingQuality(ms));
            PlainText(f, x + 325, y + 9, text);
        }
    }
    if (row.flagCarrier)
        Hud_Picture(f, 34, x + 29, y + 7, 255.0f);
    if (row.team >= 1 && row.team <= kScorePlayers)
        Hud_Picture(f, kTeamIconBase + row.team, x + 54, y + 7, 255.0f);
    const int state = row.outForGood ? 36 : row.playing ? 32 : 33;
    Hud_Picture(f, state, x + 79, y + 7, 255.0f);
    // Levels above 3 share the picture of level 3, number 40, which is the last one before the
    // team icons that begin at 41.
    const int health = row.healthLevel <= 3 ? row.healthLevel : 3;
    Hud_Picture(f, kHealthIconBase + health, x + 103, y + 6, 255.0f);
}
} // namespace

// Shown players close up without gaps, since the line advances only for active, connected rows.
// Drawing the board is also what feeds KeepBest, so the best player named in the game-over panel
// comes from the frames in which this ran.
void Hud_DrawScoreboard(const HudFrame& f)
{
    const int x13 = HudElem_X(HudElem_Scoreboard), y13 = HudElem_Y(HudElem_Scoreboard);
    const int lineHeight = HudImage_Height(31);
    int line = 0;
    for (int player = 1; player <= kScorePlayers; ++player) {
        const ScoreRow& row = ScoreRows[player];
        if (!row.active || row.disconnected)
            continue;
        DrawScoreLine(f, player, row, x13, y13 + line * lineHeight);
        KeepBest(player, row);
        ++line;
    }
}

// Positions before row 1 use up visible rows without drawing: from chatFirst -1, the first two
// turns are skipped and row 1 lands on the top line. Empty rows leave no gap, as y moves only
// after a text is drawn.
void Hud_DrawChat(const HudFrame& f)
{
    const int x = HudElem_X(HudElem_Chat);
    int y = HudElem_Y(HudElem_Chat);
    int row = SysLines.chatFirst;
    for (int k = 0; k < kChatVisibleRows && row <= kChatHistoryRows; ++k, ++row) {
        if (row < 1)
            continue;
        char text[kChatRowSize];
        veStr_Copy(text, sizeof text, SysLines.chat[row]);
        if (!text[0])
            continue;
        PlainText(f, x, y, text);
        y += 16;
    }
}

void Hud_DrawOnlineGameOver(const HudFrame& f)
{
    // Labels and values are placed from the corner of the centred picture, so they move with it at
    // any screen size.
    const int left = (f.width - HudImage_Width(28)) / 2, top = (f.height - HudImage_Height(28)) / 2;
    Hud_Picture(f, 28, left, top, 220.0f);
    char value[kScoreNameSize];
    const auto label = [&](int dx, int dy, const char* spanish, const char* english) {
        PlainText(f, left + dx, top + dy, UiText_Pick(spanish, english));
    };
    // The copy cuts a value to kScoreNameSize, whatever the length of its source.
    const auto field = [&](int dx, int dy, const char* text) {
        veStr_Copy(value, sizeof value, text);
        Hud_ConsoleText(f, left + dx, top + dy, 2, value);
    };
    label(190, 162, "Modo de juego:", "Game mode:");
    field(317, 162, SysLines.gameMode);
    label(510, 162, "Nivel:", "Level:");
    field(563, 162, CommandLineVars.GameName);
    label(190, 180, "Equipo ganador:", "Winning team:");
    field(325, 180, SysLines.gameOverText[1]);
    label(471, 180, "Jugador ganador:", "Winning player:");
    field(612, 180, SysLines.gameOverText[0]);
    label(190, 198, "Maximo frageador:", "Best fragger:");
    // Player 0 stands for a tie or for no score kept yet; both are shown as a tie.
    const int best = HudPanels.bestPlayer;
    if (best >= 1 && best <= kScorePlayers)
        field(340, 198, ScoreRows[best].name);
    else
        field(340, 198, UiText_Pick("<empate>", "<tie>"));
    label(498, 198, "Duracion partida:", "Playing time:");
    if (SysLines.matchClock[0])
        field(653, 198, SysLines.matchClock);
    if (SysLines.gameMode[0] == 'L') {
        veStr_Copy(value, sizeof value, SysLines.gameOverText[2]);
        Hud_ConsoleText(f, left + 190, top + 228, 4, value);
    }
    Hud_ConsoleText(f, left + 190, top + 246, 3,
                    UiText_Pick("Para jugar otra partida: Salir del juego y volver a entrar,",
                                "To play another game: Quit the game and restart,"));
    Hud_ConsoleText(f, left + 190, top + 264, 3,
                    UiText_Pick("primero el jugador Servidor y despues los jugadores Clientes.",
                                "first the Server player and then the Client players."));
}

void Hud_DrawScanner(const HudFrame& f)
{
    const int x15 = HudElem_X(HudElem_Scanner), y15 = HudElem_Y(HudElem_Scanner);
    const int size = Scanner.size;
    Hud_PictureSized(f, 260, x15, y15, size, size, Scanner.alpha);
    const int cx = x15 + size / 2, cy = y15 + size / 2;
    // The level names the mark images: one that names no loaded picture is
    // skipped rather than drawn.
    const int own = Scanner.ownImage;
    if (Hud_Image(own))
        Hud_Picture(f, own, cx - HudImage_Width(own) / 2, cy - HudImage_Height(own) / 2, Scanner.marksAlpha);
    // There are two sets of marks, and the one not being filled is drawn, so a half-written set is
    // not shown.
    const ScannerMark* marks = Scanner.marks[Scanner.filling == 0 ? 1 : 0];
    // The first unused entry ends the list; marks after a gap would not be drawn.
    for (int i = 0; i < kScannerMarks && marks[i].used; ++i) {
        const ScannerMark& m = marks[i];
        if (!Hud_Image(m.image))
            continue;
        // Half the side: marks are 12 or 18 pixels square, centred on their offset from the
        // scanner's middle.
        const int half = m.small ? 6 : 9;
        const int mx = cx + m.dx, my = cy + m.dy;
        const veEngineRect r {mx - half, mx + half, my - half, my + half};
        if (!Hud_TryPicture(f, m.image, r, Scanner.marksAlpha))
            Calvid_Error("[ERROR] Presentando gr\xE1" "fico IDX_BMP_HUD: %d B:%d L:%d R:%d T:%d\n", m.image, r.bottom,
                         r.left, r.right, r.top);
    }
}

void Hud_DrawRespawnCountdown(const HudFrame& f)
{
    // A living player, or one with no lives left, puts the deadline back to idle, so the next
    // death sets a new one.
    if (ClientHudState.lives < 1 || !ClientHudState.playerDead) {
        HudPanels.respawnTime = kRespawnIdle;
        return;
    }
    // The deadline is set once, on the first frame of a death. With a delay of 5 at time 100 it is
    // 105; at 102.4 there are 2.6 seconds left, shown as "03".
    if (HudPanels.respawnTime == kRespawnIdle)
        HudPanels.respawnTime = f.time + ClientHudState.respawnDelay;
    const float remaining = HudPanels.respawnTime - f.time;
    // An expired deadline is kept, not set to idle: going idle here would start a second countdown
    // while the player is still dead.
    if (remaining < 0.0f)
        return;
    char number[16];
    veStr_Format(number, sizeof number, "%02.0f", static_cast<double>(remaining));
    const int cx = (f.width - 64) / 2, cy = (f.height - 64) / 2;
    if (ShellVars.InterfaceLanguage == 2)
        Hud_ConsoleText(f, cx - 13, cy - 20, 5, "Respawn in");
    else
        Hud_ConsoleText(f, cx - 30, cy - 20, 5, "Reaparicion en");
    Hud_DrawText(f.hud, cx, 23, 2, cy, number);
}
