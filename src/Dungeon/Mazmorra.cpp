// The generation as a whole: its generator, its options, the free-cell
// finder every placement uses and the order of the steps.
#include "Dungeon/Mazmorra.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Platform/Ini.h"
#include "Platform/System.h"

// Runs one generation from start to end and supplies the random numbers, options and cell searches
// it needs. Mazmorra_Generate allocates a fresh state, Mazmorra_Run resets and seeds it and hands
// it to the maze or dungeon builder, and a nonzero result brings up the message box.
// Mazmorra_ReadOptions derives its automatic amounts from the cell counts in the state, so these
// must be filled in first. The searches report through the state's found record. This module
// record outlives the runs: it holds the links, the switches, the fixed seed and the run counter.
MazmorraModule Mazmorra_Module;

namespace {
constexpr const char* kSource = ".\\Mazmorra";
constexpr const char* kIniFile = ".\\mazmorra.ini";
constexpr const char* kSection = "mazmorra";
// Room for 24 characters and the terminator; the numbered key names are built in buffers of this
// size too.
constexpr size_t kOptionSize = 25;
constexpr int32_t kMaxHeight = 65536;   // keeps H + 8 and every product of it in range
constexpr int kSearchTries = 255;

// The standard decimal conversion (leading blanks, a sign, digits), held
// inside +-1e9 so that no option can overflow what is computed from it.
int32_t ParseNumber(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    int sign = 1;
    if (*text == '-' || *text == '+') {
        sign = *text == '-' ? -1 : 1;
        ++text;
    }
    int64_t value = 0;
    // Digits stop being added once the value reaches 1e9, so the 64-bit total cannot overflow, and
    // the clamp below does the rest: 9999999999 gives 1000000000. Parsing ends at the first other
    // character, so "12abc" gives 12 and text without digits gives 0.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < 1000000000)
            value = value * 10 + (*text - '0');
    if (value > 1000000000)
        value = 1000000000;
    return static_cast<int32_t>(sign * value);
}

void ReadOption(const char* key, const char* fallback, char* out)
{
    // The out buffer must hold kOptionSize bytes, as that size is passed on whatever the caller
    // has.
    Plat_IniGetString(kSection, key, fallback, out, kOptionSize, kIniFile);
}

// A switch: on for "si", kept when the key is present with an empty value.
void ReadSwitch(const char* key, int32_t* value)
{
    char text[kOptionSize];
    ReadOption(key, "si", text);
    // Any text other than "si", in either letter case, switches it off. With an empty value the
    // module keeps what an earlier run left there.
    if (text[0] != '\0')
        *value = veStr_ICompare(text, "si") == 0;
}

// A count option: 0 for "auto" (or an empty value), else 1 and the number,
// at least 0 and at most the cap.
int ReadCountValue(const char* key, int32_t* value)
{
    char text[kOptionSize];
    ReadOption(key, "auto", text);
    // On this path the value is not written, so the caller has to supply its own default. Text
    // that is no number still counts as a number, 0.
    if (text[0] == '\0' || veStr_ICompare(text, "auto") == 0)
        return 0;
    const int32_t n = ParseNumber(text);
    *value = n < 0 ? 0 : n > kMazMaxCount ? kMazMaxCount : n;
    return 1;
}

int32_t ReadCount(const char* key, int32_t autoValue)
{
    int32_t value = 0;
    if (ReadCountValue(key, &value))
        return value;
    // The automatic amount gets the same limits as one read from the options.
    return autoValue < 0 ? 0 : autoValue > kMazMaxCount ? kMazMaxCount : autoValue;
}

int32_t Scaled(int32_t hundreds, float factor)
{
    // The fraction is dropped: 3 hundreds at 1.5 give 4, and 1 hundred at 0.5 gives 0.
    return static_cast<int32_t>(static_cast<float>(hundreds) * factor);
}

int32_t CellAt(const MazmorraState* s, int x, int y)
{
    // Cells off the grid read as wall, so the tests below can look at neighbours without checking
    // the range themselves.
    if (x < 0 || y < 0 || x >= kMazGrid || y >= kMazGrid)
        return MazCell_Wall;
    return s->cells[x][y];
}

int32_t RoomAt(const MazmorraState* s, int x, int y)
{
    // Room 0 means no room, which Mazmorra_HasRoomRecord rejects.
    if (x < 0 || y < 0 || x >= kMazGrid || y >= kMazGrid)
        return 0;
    return s->rooms[x][y];
}

bool InRoom(const MazmorraState* s, int x, int y) { return Mazmorra_HasRoomRecord(s, RoomAt(s, x, y)); }

const MazOccupancy& MarksAt(const MazmorraState* s, int x, int y)
{
    // Off the grid every mark reads as taken, so nothing can be placed there.
    static const MazOccupancy kTaken {1, 1, 1, 1, 1};
    if (x < 0 || y < 0 || x >= kMazGrid || y >= kMazGrid)
        return kTaken;
    return s->occupied[x][y];
}

bool IsWall(int32_t code) { return code == MazCell_Wall || code == MazCell_Enclosed; }
bool IsFloor(int32_t code) { return code == MazCell_Open || code == MazCell_Corridor; }

bool NextToDoor(const MazmorraState* s, int x, int y)
{
    return CellAt(s, x - 1, y) == MazCell_Door || CellAt(s, x + 1, y) == MazCell_Door ||
           CellAt(s, x, y - 1) == MazCell_Door || CellAt(s, x, y + 1) == MazCell_Door;
}

bool RoomFloorFree(const MazmorraState* s, int x, int y)
{
    // Cells beside a door are refused, which keeps the way through it clear.
    return InRoom(s, x, y) && MarksAt(s, x, y).r0 == 0 && !NextToDoor(s, x, y);
}

bool CeilingFree(const MazmorraState* s, int x, int y)
{
    const MazOccupancy& m = MarksAt(s, x, y);
    return m.r1 == 0 && m.r2 == 0;
}

// The neighbour of (x, y) on side 1 north, 2 east, 3 south, 4 west.
void Beside(int side, int x, int y, int* nx, int* ny)
{
    *nx = x + (side == 2) - (side == 4);
    *ny = y + (side == 3) - (side == 1);
}

// A strip of n + 1 cells along a wall on the given side.
bool WallStripFree(const MazmorraState* s, int x, int y, int side, int n)
{
    if (!IsFloor(CellAt(s, x, y)))
        return false;
    for (int i = 0; i <= n; ++i) {
        // Along a north or south wall the strip runs east, along an east or west wall it runs
        // north. With side 2 and n = 2 from (5, 9) the cells are (5, 9), (5, 8) and (5, 7), and
        // the wall cells behind them are (6, 9), (6, 8) and (6, 7).
        const bool across = side == 1 || side == 3;
        const int cx = across ? x + i : x;
        const int cy = across ? y : y - i;
        const int32_t code = CellAt(s, cx, cy);
        // A strip on a north wall may lie in a corridor; on the other sides its cells must be open
        // ones.
        if (side == 1 ? !IsFloor(code) : code != MazCell_Open)
            return false;
        int wx, wy;
        Beside(side, cx, cy, &wx, &wy);
        if (!IsWall(CellAt(s, wx, wy)) || MarksAt(s, cx, cy).r3 != 0)
            return false;
    }
    return true;
}

bool CellPasses(const MazmorraState* s, int kind, int x, int y, int side)
{
    const int32_t code = CellAt(s, x, y);
    const MazOccupancy& m = MarksAt(s, x, y);
    // The kind says what a placement needs; side matters only for 10 to 12 and 14. Kinds 3 and 4
    // need a second free cell, to the east or to the north, and 10 to 12 need a wall strip of 1 to
    // 3 cells. An unknown kind never passes, so a search for it finds nothing.
    switch (kind) {
    case 1:
        return IsFloor(code) && m.r0 == 0;
    case 2:
        return RoomFloorFree(s, x, y);
    case 3:
        return RoomFloorFree(s, x, y) && RoomFloorFree(s, x + 1, y);
    case 4:
        return RoomFloorFree(s, x, y) && RoomFloorFree(s, x, y - 1);
    case 10:
    case 11:
    case 12:
        return WallStripFree(s, x, y, side, kind - 10);
    case 14: {
        int wx, wy;
        Beside(side, x, y, &wx, &wy);
        return InRoom(s, x, y) && m.r0 == 0 && m.r3 == 0 && IsWall(CellAt(s, wx, wy));
    }
    case 15:
        // Corridor cells in a dungeon, open cells in a maze.
        return CeilingFree(s, x, y) && code == (s->type == Mazmorra_Dungeon ? MazCell_Corridor : MazCell_Open);
    case 16:
        return CeilingFree(s, x, y) && IsFloor(code);
    case 17:
        return InRoom(s, x, y) && CeilingFree(s, x, y);
    default:
        return false;
    }
}

void ShowResult(int kind)
{
    const MazmorraLinks& links = Mazmorra_Module.links;
    // The language link is optional: without it, or with any value but 2, the texts are Spanish.
    const bool english = links.Language && links.Language() == 2;
    const char* caption;
    const char* text;
    if (kind == Mazmorra_Dungeon) {
        caption = english ? "Dungeon generator" : "Generador de mazmorras";
        text = english ? "Dungeon generated correctly in 'levels\\mazmorra.map'\n"
                       : "Vezuzedu generada correctamente en 'levels\\mazmorra.map'\n";
    } else {
        caption = english ? "Maze generator" : "Generador de laberintos";
        text = english ? "Maze generated correctly in 'levels\\mazmorra.map'\n"
                       : "Laberinto generado correctamente en 'levels\\mazmorra.map'\n";
    }
    Plat_MessageBox(PlatWindow {}, text, caption, PLAT_MB_OK);
}
} // namespace

int Mazmorra_SetLinks(const MazmorraLinks* links)
{
    if (!links) {
        veError_Add(kSource, __LINE__, " [ERROR_SEC] Enlaces del generador: no hay enlaces");
        return 0;
    }
    // Error is the one entry that must be present. A refused record leaves the links set earlier
    // in place.
    if (!links->Error) {
        veError_Add(kSource, __LINE__, " [ERROR_SEC] Enlaces del generador: falta la entrada Error");
        return 0;
    }
    // The record is copied, so the caller's own may go away afterwards.
    Mazmorra_Module.links = *links;
    return 1;
}

int Mazmorra_Rand(MazmorraState* state)
{
    // The generator of the Microsoft C library's rand: 32-bit wrapping arithmetic, results 0 to
    // 32767. State 1 becomes 2745024, and its upper bits give 41. The whole generation draws from
    // this one sequence, so adding, removing or moving a draw changes every level made from a
    // fixed seed.
    state->random = state->random * 214013u + 2531011u;
    return static_cast<int>((state->random >> 16) & 0x7FFF);
}

void Mazmorra_Fail(MazmorraState* state, const char* text)
{
    // Only the first failure is recorded and shown; later ones, often its consequences, are
    // dropped. The flag stays set until Mazmorra_Begin resets the state.
    if (state->failed)
        return;
    state->failed = 1;
    veError_Add(kSource, __LINE__, text);
    if (Mazmorra_Module.links.Error)
        Mazmorra_Module.links.Error(text);
}

void Mazmorra_Begin(MazmorraState* state, int kind)
{
    *state = MazmorraState {};
    const uint32_t seed = Mazmorra_Module.seedFixed ? Mazmorra_Module.seed
                                                    : static_cast<uint32_t>(std::time(nullptr));
    state->random = seed;
    // The first draw is thrown away. Seeds one apart, such as the time in successive seconds, give
    // first draws only 3 or 4 apart.
    Mazmorra_Rand(state);
    state->type = kind;
    char text[kOptionSize];
    ReadOption("ver_bloques_colision", "si", text);
    state->options.showCollision = veStr_ICompare(text, "si") == 0;
    for (int n = 1; n <= kMazWallPictures; ++n) {
        char key[kOptionSize];
        veStr_Format(key, sizeof key, "cuadropared%02d", n);
        // -1 stands for automatic, to tell it from a 0 that asks for no such picture.
        if (!ReadCountValue(key, &state->options.pictures[n]))
            state->options.pictures[n] = -1;
    }
}

int32_t Mazmorra_OptionNumber(const char* key, const char* fallback)
{
    char text[kOptionSize];
    ReadOption(key, fallback, text);
    return ParseNumber(text);
}

void Mazmorra_ReadOptions(MazmorraState* state)
{
    MazmorraModule& m = Mazmorra_Module;
    // The switches are read first because the ceiling counts and the fog row below depend on them.
    ReadSwitch("poner_techos", &m.ceilings);
    ReadSwitch("poner_luces_techo", &m.ceilingLamps);
    ReadSwitch("poner_elementos_techo", &m.ceilingItems);
    ReadSwitch("usar_niebla", &m.fog);

    char text[kOptionSize];
    MazmorraOptions& o = state->options;
    ReadOption("altura_habitaciones", "600", text);
    o.roomHeight = ParseNumber(text);
    // A height out of range falls back to 600 and is not clamped. The minimum of 400 leaves space
    // for the door opening and the band above it, 280 + 64 = 344.
    if (o.roomHeight < 400 || o.roomHeight > kMaxHeight)
        o.roomHeight = 600;
    ReadOption("altura_escenario", "auto", text);
    // The scene must be at least one 8-unit slab higher than the rooms: for rooms of 600, both
    // "auto" and "500" give 608. The upper limit of 131072 stays above this minimum even for the
    // highest rooms.
    o.sceneHeight = veStr_ICompare(text, "auto") == 0 ? o.roomHeight + 8 : ParseNumber(text);
    if (o.sceneHeight < o.roomHeight + 8)
        o.sceneHeight = o.roomHeight + 8;
    if (o.sceneHeight > 2 * kMaxHeight)
        o.sceneHeight = 2 * kMaxHeight;

    // The automatic amounts work in whole hundreds of cells. With 950 cells in total the result is
    // 9, hence 18 skeletons; below 100 cells it is 0.
    const int32_t total = state->totalCount / 100;
    const int32_t open = state->openCount / 100;
    const int32_t corridor = state->corridorCount / 100;
    o.skeletons = ReadCount("esqueletos_suelo", total * 2);
    // With ceiling items off the count is 0 even if the options give a number.
    o.fans = m.ceilingItems ? ReadCount("ventiladores_techo", total) : 0;
    o.hangings = m.ceilingItems ? ReadCount("texturas_colgando_techo", total * 3) : 0;
    o.boxes = ReadCount("cajas_suelo", open * 10);
    o.corridorLamps = ReadCount("luces_pasillos", corridor * 10);
    for (int i = 0; i < 6; ++i) {
        char key[kOptionSize];
        veStr_Format(key, sizeof key, "barril%d.act", i + 1);
        o.barrels[i] = ReadCount(key, Scaled(open, 1.5f));
    }
    o.clocks = ReadCount("reloj_pared.act", Scaled(open, 0.5f));
    for (int i = 0; i < 3; ++i) {
        char key[kOptionSize];
        veStr_Format(key, sizeof key, "mesa%d.act", i + 1);
        o.tables[i] = ReadCount(key, open);
    }
    o.skulls[0] = ReadCount("calavera_palo1.act", open);
    o.skulls[1] = ReadCount("calavera_palo2.act", open);
    o.chairs = ReadCount("silla01.act", Scaled(open, 0.5f));

    // Each row holds the id the entity writer switches on, the amount and the kind of cell to
    // search for. Kind 1 is free floor, kind 17 a free ceiling inside a room.
    state->entities[0] = GenEntityRow {10, 1, 1};
    state->entities[1] = GenEntityRow {100, o.skeletons, 1};
    state->entities[2] = GenEntityRow {200, o.fans, 17};
    state->entities[3] = GenEntityRow {15, m.fog ? 1 : 0, 1};
}

void Mazmorra_FindFreeCell(MazmorraState* state, int kind)
{
    state->found = MazFreeCell {0, 0, 0, 0};
    // The spans are used as divisors below, so a grid this small is left at once with side 0.
    if (state->W - 4 <= 0 || state->L - 4 <= 0)
        return;
    for (int i = 0; i < kSearchTries; ++i) {
        // Gives 3 to W - 2: for a width of 40 the draw is 0 to 35 and x is 3 to 38, which keeps
        // clear of the border.
        const int x = Mazmorra_Rand(state) % (state->W - 4) + 3;
        const int y = Mazmorra_Rand(state) % (state->L - 4) + 3;
        const int side = Mazmorra_Rand(state) % 4 + 1;
        // Written on every try, so after a failed search it still holds the last cell's room.
        // Callers must test side, not room.
        state->found.room = RoomAt(state, x, y);
        if (CellPasses(state, kind, x, y, side)) {
            state->found.x = x;
            state->found.y = y;
            state->found.side = side;
            return;
        }
    }
}

bool Mazmorra_HasRoomRecord(const MazmorraState* state, int32_t room)
{
    return room >= 1 && room <= state->roomCount;
}

void Mazmorra_ScanFreeCell(MazmorraState* state, int kind)
{
    state->found = MazFreeCell {0, 0, 0, 0};
    const int spanX = state->W - 4, spanY = state->L - 4;
    if (spanX <= 0 || spanY <= 0)
        return;
    // Starts at a random cell and wraps round, so each cell of the range is tested once and the
    // result does not always fall in the same corner. With a span of 36, index 40 is x = 4 + 3 = 7
    // and y = 1 + 3 = 4.
    const int first = Mazmorra_Rand(state) % (spanX * spanY);
    for (int i = 0; i < spanX * spanY; ++i) {
        const int at = (first + i) % (spanX * spanY);
        const int x = at % spanX + 3, y = at / spanX + 3;
        state->found.room = RoomAt(state, x, y);
        // Only side 1 is tried, so for kinds that need a wall this finds north walls only. It also
        // gives found a nonzero side, which marks success.
        if (CellPasses(state, kind, x, y, 1)) {
            state->found.x = x;
            state->found.y = y;
            state->found.side = 1;
            return;
        }
    }
}

int Mazmorra_Run(MazmorraState* state, int kind)
{
    Mazmorra_Begin(state, kind);
    if (kind == Mazmorra_Maze)
        return Mazmorra_BuildMaze(state);
    if (kind == Mazmorra_Dungeon)
        return Mazmorra_BuildDungeon(state);
    // An unknown kind returns 0, so no success message follows.
    veError_Add(kSource, __LINE__, " [ERROR_SEC] Tipo de generaci\xF3n desconocido.\n");
    return 0;
}

void Mazmorra_Generate(int kind)
{
    // Counts runs started, including those that fail.
    ++Mazmorra_Module.runs;
    // 1.8 MB of grids: too much for the caller's stack.
    std::unique_ptr<MazmorraState> state = std::make_unique<MazmorraState>();
    const int written = Mazmorra_Run(state.get(), kind);
    // The grids are released before the message box, which would otherwise keep them in memory
    // until the user closes it.
    state.reset();
    if (written)
        ShowResult(kind);
}

int Mazmorra_RunCount(void)
{
    return Mazmorra_Module.runs;
}
