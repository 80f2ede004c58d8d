// The two grid builders: the maze carved on an odd grid and the dungeon read
// from the design tool's text map, then the room grouping and the cell
// classification they share.
#include <cstdarg>
#include <cstring>
#include <vector>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Dungeon/Mazmorra.h"
#include "Vfs/Vfs.h"

namespace {
constexpr const char* kSource = ".\\Mazmorra";
constexpr const char* kDungeonFile = "vaultsmith\\dungeon.txt";
constexpr int kLineSize = 256;           // a text-map line with its line end and terminator
constexpr int kMazeFailures = 256;
// Bounds on the random picks that have a free answer: far above what any
// grid needs, so only a broken generator could reach them.
constexpr int kPickTries = 1 << 20;

const char kMissingMap[] = "[ERROR] No se ha podido encontrar el fichero 'vaultsmith\\dungeon.txt'\n";
const char kBadMap[] = "[ERROR] Leyendo fichero 'vaultsmith\\dungeon.txt'\n";

int MazeSide(const char* key)
{
    int side = Mazmorra_OptionNumber(key, "31");
    if (side == 0)
        side = 31;
    if (side % 2 == 0)
        side -= 1;
    if (side > 101)
        side = 101;
    if (side < 11)
        side = 11;
    return side;
}

// Tries sides s..4 from the current cell; 1 when one was carved.
int CarveStep(MazmorraState* s, int* x, int* y, int side)
{
    for (; side <= 4; ++side) {
        const int dx = side == 1 ? -2 : side == 3 ? 2 : 0;
        const int dy = side == 2 ? 2 : side == 4 ? -2 : 0;
        const int nx = *x + dx, ny = *y + dy;
        if (s->cells[nx][ny] == 0)
            continue;
        s->cells[nx][ny] = 0;
        s->cells[*x + dx / 2][*y + dy / 2] = 0;
        *x = nx;
        *y = ny;
        return 1;
    }
    return 0;
}

int PickOpenCell(MazmorraState* s, int* x, int* y)
{
    for (int i = 0; i < kPickTries; ++i) {
        const int px = Mazmorra_Rand(s) % (s->W - 4) + 3;
        const int py = Mazmorra_Rand(s) % (s->L - 4) + 3;
        if (s->cells[px][py] == 0 && px % 2 == 1 && py % 2 == 1) {
            *x = px;
            *y = py;
            return 1;
        }
    }
    return 0;
}

void DrawTexture(MazmorraState* s, char* out, const char* prefix, int range)
{
    Mazmorra_TextureName(out, kMazNameSize, prefix, Mazmorra_Rand(s) % range + 1);
}

int Chance(MazmorraState* s) { return Mazmorra_Rand(s) % 100 + 1 > 50; }

void DressRoom(MazmorraState* s, DungeonRoom& r)
{
    DrawTexture(s, r.floor, "suelo", 26);
    int wall = Mazmorra_Rand(s) % 62 + 1;
    Mazmorra_TextureName(r.wall, sizeof r.wall, "pared", wall);
    int first, second;
    do
        first = Mazmorra_Rand(s) % 62 + 1;
    while (first == wall);
    do
        second = Mazmorra_Rand(s) % 62 + 1;
    while (second == wall || second == first);
    Mazmorra_TextureName(r.pillar1, sizeof r.pillar1, "pared", first);
    Mazmorra_TextureName(r.pillar2, sizeof r.pillar2, "pared", second);
    DrawTexture(s, r.ceiling, "techo", 33);
    r.done = 0;
    DrawTexture(s, r.trimV1, "bordev", 26);
    DrawTexture(s, r.trimV2, "bordev", 26);
    std::memset(r.corner, 0, sizeof r.corner);
    if (Mazmorra_Rand(s) % 100 + 1 > 25) {
        // Columns come in pairs along one wall: north and south, or west
        // and east.
        const bool alongNorth = Mazmorra_Rand(s) % 100 + 1 > 50;
        const int pairs[2][2][2] = {{{0, 2}, {1, 3}}, {{0, 1}, {2, 3}}};
        for (const auto& pair : pairs[alongNorth ? 1 : 0]) {
            const int on = Chance(s);
            r.corner[pair[0]] = on;
            r.corner[pair[1]] = on;
        }
    }
    DrawTexture(s, r.trimH1, "bordeh", 41);
    DrawTexture(s, r.trimH2, "bordeh", 41);
    r.frieze = Chance(s);
    r.skirting = Chance(s);
    for (int i = 0; i < r.sizeX; ++i) {
        r.doorNorth |= s->cells[r.gridX + i][r.gridY - 1] == MazCell_Door;
        r.doorSouth |= s->cells[r.gridX + i][r.gridY + r.sizeY] == MazCell_Door;
    }
    for (int j = 0; j < r.sizeY; ++j) {
        r.doorWest |= s->cells[r.gridX - 1][r.gridY + j] == MazCell_Door;
        r.doorEast |= s->cells[r.gridX + r.sizeX][r.gridY + j] == MazCell_Door;
    }
}

int32_t MapCode(unsigned char c)
{
    switch (c) {
    case 0xB0:
        return MazCell_Wall;
    case '8':
        return MazCell_Room;
    case '9':
    case 'A':
        return MazCell_Door;
    case '1':
        return MazCell_Corridor;
    default:
        return MazCell_Open;
    }
}

// Reads the text map line by line, as its line reader hands the lines over
// (each at most 255 characters with its line end).
struct MapReader {
    MazmorraState* s;
    char border[kLineSize];
    int borderLength;
    int twoPerCell;
    int width;
    int y;
    int take;
    int ended;
    int lines;   // lines handed over so far: the number of the current one
};

// The map cannot be laid out: what was wrong, with the line of the text
// file, goes to the error log ahead of the fatal text, which names only the
// file, so that the author of the map knows what to mend.
void MapFault(MapReader* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MapFault(MapReader* r, const char* format, ...)
{
    if (r->s->failed)
        return;
    va_list args;
    va_start(args, format);
    veError_AddV(kSource, __LINE__, " vaultsmith\\dungeon.txt: ", format, args);
    va_end(args);
    Mazmorra_Fail(r->s, kBadMap);
}

// 0 after a fatal failure.
int ReadBorderLine(MapReader* r, const char* line, int length)
{
    if (length <= 0) {
        MapFault(r, "the file is empty");
        return 0;
    }
    if (length == 1) {
        MapFault(r, "line 1, the border line, is empty");
        return 0;
    }
    std::memcpy(r->border, line, static_cast<size_t>(length));
    r->border[length] = '\0';
    r->borderLength = length;
    r->twoPerCell = length > 4 && line[4] == ' ';
    r->width = r->twoPerCell ? (length - 2) / 2 : length - 4;
    r->y = 2;
    r->take = 1;
    if (r->width + 2 < kMazMinLevelSide || r->width + 2 > kMazMaxLevelSide) {
        MapFault(r, "line 1, the border line, gives a level %d columns wide; it must be %d to %d", r->width + 2,
                 kMazMinLevelSide, kMazMaxLevelSide);
        return 0;
    }
    r->s->W = r->width + 2;
    return 1;
}

int ReadRow(MapReader* r, const char* line, int length)
{
    if (length == r->borderLength && std::memcmp(line, r->border, static_cast<size_t>(length)) == 0) {
        r->ended = 1;
        r->s->L = r->y;
        if (r->y < kMazMinLevelSide) {
            MapFault(r, "line %d closes the map after %d rows; it needs at least %d", r->lines, r->y - 2,
                     kMazMinLevelSide - 2);
            return 0;
        }
        return 1;
    }
    // Row y must leave the border line a row inside the grid.
    if (r->y + 1 > kMazMaxLevelSide) {
        MapFault(r, "line %d is past the %d rows a level holds", r->lines, kMazMaxLevelSide - 2);
        return 0;
    }
    int x = 2;
    for (int i = 3; i <= length - 5; ++i) {
        if (r->take) {
            // Characters past the border line's width have no column.
            if (x < r->s->W)
                r->s->cells[x][r->y] = MapCode(static_cast<unsigned char>(line[i]));
            ++x;
        }
        if (r->twoPerCell)
            r->take = !r->take;
    }
    ++r->y;
    return 1;
}

int ReadLine(MapReader* r, const char* line, int length)
{
    ++r->lines;
    if (r->borderLength == 0)
        return ReadBorderLine(r, line, length);
    return ReadRow(r, line, length);
}

// The end of the map: its frame cleared, the grids filled.
int FinishMap(MapReader* r)
{
    MazmorraState* s = r->s;
    if (s->failed)
        return 0;
    if (!r->ended) {
        MapFault(r, "the text ends after line %d without a line equal to line 1 to close the map", r->lines);
        return 0;
    }
    for (int x = 0; x <= s->W; ++x) {
        s->cells[x][0] = s->cells[x][1] = 0;
        s->cells[x][s->L] = 0;
    }
    for (int y = 0; y <= s->L; ++y) {
        s->cells[0][y] = s->cells[1][y] = 0;
        s->cells[s->W][y] = 0;
    }
    return 1;
}

// The bytes after the last whole line, when the file ends without a line
// end (an editor that drops the final one): the line reader refuses them,
// so they are read as they stand and given the line end they lack. 0 when
// nothing, or more than a line holds, is left.
int ReadLastLine(veVFile* file, uint32_t start, char* line, size_t size)
{
    uint32_t total = 0;
    if (!veVfs_Size(file, &total) || total <= start || total - start > size - 2)
        return 0;
    const uint32_t n = total - start;
    if (!veVfs_Seek(file, static_cast<int32_t>(start), veVfsSeek_Set) || !veVfs_Read(file, n, line))
        return 0;
    for (uint32_t i = 0; i < n; ++i)
        if (line[i] == '\r' || line[i] == '\n' || line[i] == '\0')
            return 0;
    line[n] = '\n';
    line[n + 1] = '\0';
    return 1;
}

int BuildTail(MazmorraState* s)
{
    Mazmorra_ClassifyCells(s);
    Mazmorra_ReadOptions(s);
    Mazmorra_WriteGeometry(s);
    Mazmorra_WriteEntities(s);
    MapFile_Close(s);
    return !s->failed;
}
} // namespace

int Mazmorra_BuildMaze(MazmorraState* s)
{
    s->W = MazeSide("ancho_laberinto");
    s->L = MazeSide("largo_laberinto");
    const int W = s->W, L = s->L;
    for (int y = 2; y <= L - 1; ++y)
        for (int x = 2; x <= W - 1; ++x)
            s->cells[x][y] = MazCell_Wall;

    int x = 5, y = 5;
    for (int i = 0; i < kPickTries; ++i) {
        x = Mazmorra_Rand(s) % (W - 6) + 5;
        y = Mazmorra_Rand(s) % (L - 6) + 5;
        if (x % 2 == 1 && y % 2 == 1)
            break;
        x = y = 5;
    }
    int failures = 0;
    while (failures < kMazeFailures) {
        const int side = Mazmorra_Rand(s) % 4 + 1;
        if (CarveStep(s, &x, &y, side)) {
            failures = 0;
            continue;
        }
        if (!PickOpenCell(s, &x, &y))
            break;
        ++failures;
    }
    Mazmorra_FixThinCells(s);
    return BuildTail(s);
}

void Mazmorra_FixThinCells(MazmorraState* s)
{
    for (int y = 2; y <= s->L - 2; ++y)
        for (int x = 1; x <= s->W - 3; ++x)
            if (s->cells[x + 1][y] == MazCell_Wall && s->cells[x][y] == 0 && s->cells[x + 2][y] == 0 &&
                s->cells[x + 1][y - 1] == 0 && s->cells[x + 1][y + 1] == 0)
                s->cells[x + 2][y] = MazCell_Wall;
}

int Mazmorra_ReadDungeonText(MazmorraState* s, const char* text, size_t length)
{
    MapReader r {};
    r.s = s;
    size_t at = 0;
    while (at < length && !r.ended && !s->failed) {
        // The lines the file's line reader hands over: up to a line feed (a
        // CR, or CR LF, counts as one) within 255 characters; a last line
        // without a line end is given one, as the disk reading does.
        char line[kLineSize];
        int n = 0;
        bool whole = false;
        while (at < length && n < kLineSize - 1) {
            const char c = text[at++];
            if (c == '\r' || c == '\n') {
                if (c == '\r' && at < length && text[at] == '\n')
                    ++at;
                line[n++] = '\n';
                whole = true;
                break;
            }
            line[n++] = c;
        }
        if (!whole && at == length && n < kLineSize - 1) {
            line[n++] = '\n';
            whole = true;
        }
        if (!whole) {
            MapFault(&r, "line %d has no line end within %d characters", r.lines + 1, kLineSize - 1);
            break;
        }
        line[n] = '\0';
        ReadLine(&r, line, n);
    }
    if (r.borderLength == 0)
        MapFault(&r, "the file is empty");
    return FinishMap(&r);
}

int Mazmorra_BuildDungeon(MazmorraState* s)
{
    veVFile* root = veVfs_GetMainSystem();
    veVFile* own = nullptr;
    if (!root)
        root = own = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
    veVFile* file = root ? veVfs_OpenFile(kDungeonFile, root, veVfsFlag_ReadOnly) : nullptr;
    if (!file) {
        if (own)
            veVfs_Close(own);
        Mazmorra_Fail(s, kMissingMap);
        return 0;
    }
    MapReader r {};
    r.s = s;
    char line[kLineSize];
    while (!r.ended && !s->failed) {
        line[0] = '\0';
        uint32_t start = 0;
        const int told = veVfs_Tell(file, &start);
        if (!veVfs_GetS(file, sizeof line, line)) {
            uint32_t total = 0;
            const bool rest = told && veVfs_Size(file, &total) && total > start;
            // A closing border line without its line end still closes the map.
            if (rest && ReadLastLine(file, start, line, sizeof line))
                ReadLine(&r, line, static_cast<int>(std::strlen(line)));
            else if (rest)
                MapFault(&r, "line %d has no line end within %d characters", r.lines + 1, kLineSize - 1);
            else if (r.borderLength == 0)
                MapFault(&r, "the file is empty");
            break;
        }
        ReadLine(&r, line, static_cast<int>(std::strlen(line)));
    }
    veVfs_Close(file);
    if (own)
        veVfs_Close(own);
    if (!FinishMap(&r))
        return 0;
    Mazmorra_GroupRooms(s);
    return BuildTail(s);
}

void Mazmorra_GroupRooms(MazmorraState* s)
{
    int next = 1;
    for (int y = 2; y <= s->L - 2; ++y) {
        for (int x = 2; x <= s->W - 2; ++x) {
            if (s->cells[x][y] != MazCell_Room)
                continue;
            const int n = next < kMazMaxRooms ? next : kMazMaxRooms;
            ++next;
            int sizeX = 0, sizeY = 0;
            for (int row = y; row <= s->L - 1 && s->cells[x][row] == MazCell_Room; ++row) {
                int run = 0;
                for (int col = x; col <= s->W - 1 && s->cells[col][row] == MazCell_Room; ++col, ++run) {
                    s->cells[col][row] = MazCell_Open;
                    s->rooms[col][row] = n;
                }
                sizeX = run > sizeX ? run : sizeX;
                ++sizeY;
            }
            // Rooms from the 128th on share a number and have no record:
            // they are laid out as plain floor.
            if (n == kMazMaxRooms)
                continue;
            DungeonRoom& r = s->room[n];
            r.gridX = x;
            r.gridY = y;
            r.sizeX = sizeX;
            r.sizeY = sizeY;
        }
    }
    // Room cells that start in the last row or column are never reached by
    // the scan: they are left as plain floor, not as a code nothing lays out.
    for (int y = 0; y <= s->L; ++y)
        for (int x = 0; x <= s->W; ++x)
            if (s->cells[x][y] == MazCell_Room)
                s->cells[x][y] = MazCell_Open;
    s->roomCount = next - 1 < kMazMaxRooms - 1 ? next - 1 : kMazMaxRooms - 1;
    for (int n = 1; n <= s->roomCount; ++n)
        DressRoom(s, s->room[n]);
}

void Mazmorra_ClassifyCells(MazmorraState* s)
{
    std::vector<uint8_t> wallBound(static_cast<size_t>(kMazGrid) * kMazGrid, 0);
    auto marked = [&wallBound](int x, int y) -> uint8_t& { return wallBound[static_cast<size_t>(x) * kMazGrid + y]; };
    for (int y = 2; y <= s->L - 2; ++y)
        for (int x = 2; x <= s->W - 2; ++x)
            marked(x, y) = s->cells[x][y] == MazCell_Wall && s->cells[x - 1][y] == MazCell_Wall &&
                           s->cells[x + 1][y] == MazCell_Wall && s->cells[x][y - 1] == MazCell_Wall &&
                           s->cells[x][y + 1] == MazCell_Wall;
    s->openCount = s->corridorCount = 0;
    for (int y = 2; y <= s->L - 2; ++y) {
        for (int x = 2; x <= s->W - 2; ++x) {
            if (marked(x, y))
                s->cells[x][y] = MazCell_Enclosed;
            const int32_t code = s->cells[x][y];
            s->openCount += code == MazCell_Open;
            if (s->type == Mazmorra_Dungeon)
                s->corridorCount += code == MazCell_Corridor;
            else
                s->corridorCount += code == MazCell_Open;
        }
    }
    s->totalCount = s->openCount + s->corridorCount;
}
