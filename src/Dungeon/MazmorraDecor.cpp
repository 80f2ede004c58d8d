// Level decorations: room furniture built from brushes (corner columns,
// friezes and skirting boards, pillars), ceiling and wall lamps with a light
// each, wall pictures, hanging cloths, chains and cobwebs, stacks of boxes
// and actor props standing in a collision box. Every placement marks the
// occupancy grid so that later ones avoid its cell; every search is the
// bounded free-cell search, and a loop of placements ends at its first
// failed search.
#include <cmath>

#include "Base/Text.h"
#include "Dungeon/Mazmorra.h"

namespace {
constexpr float kCell = kMazCellSize;
// Bounds the retries in FindPictureCell, where each retry is itself a bounded search, so a level
// without a suitable wall costs time but cannot hang the run.
constexpr int kPictureSearches = 256;

// The remainder by 256 of a coordinate cut toward zero, with the sign of
// the dividend, as the texture offsets take it.
int Rem256(float v)
{
    // The cut comes before the remainder, and C++ keeps the dividend's sign: 300.7 gives 44 and
    // -300.7 gives -44, not 212.
    return static_cast<int>(std::trunc(v)) % 256;
}

// Outside the grid this hands back a shared scratch record, cleared on each such call, so callers
// can write marks without a bounds check and the mark is simply lost. Footprints that spill into a
// neighbouring cell rely on this.
MazOccupancy* Marks(MazmorraState* s, int x, int y)
{
    static MazOccupancy outside;
    if (x < 0 || y < 0 || x >= kMazGrid || y >= kMazGrid) {
        outside = MazOccupancy {};
        return &outside;
    }
    return &s->occupied[x][y];
}

// Enclosed cells count as wall too, since classification only recodes walls that have walls on
// their four sides. A cell outside the grid is no wall, so nothing is hung on the grid's edge.
bool IsWall(const MazmorraState* s, int x, int y)
{
    if (x < 0 || y < 0 || x >= kMazGrid || y >= kMazGrid)
        return false;
    return s->cells[x][y] == MazCell_Wall || s->cells[x][y] == MazCell_Enclosed;
}

// Changes one slot and leaves the other five as they were. Boards and Pillars set the slots once
// and then write several boxes, so they depend on the slots outliving a write.
void SetFace(MazmorraState* s, int face, const char* texture)
{
    veStr_Copy(s->faces[face], kMazNameSize, texture);
}

// Relies on West, East, North and South being consecutive in the MazFace enum; reordering it would
// make this loop hit the top or bottom slot.
void SetSides(MazmorraState* s, const char* texture)
{
    for (int face = MazFace_West; face <= MazFace_South; ++face)
        SetFace(s, face, texture);
}

// x and y are the west and south edges, and the height is measured downward from top: top 136 with
// height 136 stands on level 0. The three integers go to the writer as they are; callers derive
// them from the box's far edges and top, or pass 0. The face slots must be filled before the call.
void Box(MazmorraState* s, float x, float y, float top, float sizeX, float height, float sizeY, int a, int b, int c)
{
    MapFile_SetBoxFaces(s, x, y, top, sizeX, height, sizeY);
    MapFile_WriteBox(s, a, b, c);
}

// Queues a light in s->lights; no map text is written here. plainAbove is the percentage of
// dynamic lights: with 20, draws 1 to 20 give a dynamic light and 21 to 100 a plain one. With a
// fixed seed the result depends on the order of the draws, so adding or moving one changes
// everything placed afterwards.
void AddLight(MazmorraState* s, float x, float y, float height, float value, int plainAbove, float minDrop,
              const char* const (&functions)[4], const float (&speeds)[4])
{
    GenLight light {};
    light.value = value;
    // Each colour channel falls in 10..254, so no channel is ever fully off.
    light.red = static_cast<float>(Mazmorra_Rand(s) % 245 + 10);
    light.green = static_cast<float>(Mazmorra_Rand(s) % 245 + 10);
    light.blue = static_cast<float>(Mazmorra_Rand(s) % 245 + 10);
    light.x = x;
    light.y = y;
    light.height = height;
    if (Mazmorra_Rand(s) % 100 + 1 > plainAbove) {
        light.type = GenLight_Plain;
    } else {
        light.type = GenLight_Dynamic;
        // Incremented before use, so dynamic lights are numbered from 1 in a fresh state; plain
        // lights keep number 0.
        light.number = ++s->dynamicLights;
        light.minRadius = value - minDrop;
        // One index picks both the function and its speed, so the two arrays passed in must stay
        // paired entry by entry.
        const int f = Mazmorra_Rand(s) % 4;
        veStr_Copy(light.radiusFunction, sizeof light.radiusFunction, functions[f]);
        light.radiusSpeed = speeds[f];
    }
    s->lights.push_back(light);
}

// Mind the parameter order: top comes between x and y. The light is added even when the
// ceilingLamps switch is off; the switch drops only the visible box. The texture is drawn before
// the switch is tested, so the random sequence is the same either way.
void CeilingLamp(MazmorraState* s, float x, float top, float y, float thickness)
{
    char bottom[kMazNameSize];
    Mazmorra_TextureName(bottom, sizeof bottom, "luzcuadro", Mazmorra_Rand(s) % 10 + 1);
    if (Mazmorra_Module.ceilingLamps) {
        MapFile_SetAllFaces(s, "luzcuadro00");
        SetFace(s, MazFace_Bottom, bottom);
        Box(s, x, y, top, 128, thickness, 128, -Rem256(x + 128), Rem256(top), Rem256(y + 128));
    }
    static const char* const kFunctions[4] = {"azaz", "gkgtemrhmth",
                                              "abcdefghijklmnopqrstuvwxyzyxwvutsrqponmlkjihgfedcba",
                                              "mmmmmaaaaammmmmaaaaaabcdefgabcdefg"};
    static const float kSpeeds[4] = {4.0f, 6.7f, 3.0f, 5.0f};
    const float value = static_cast<float>(Mazmorra_Rand(s) % 300 + 650);
    // The light sits under the middle of the 128 by 128 box, 25 below its underside: top 400 and
    // thickness 32 put it at 343. The value is 650..949, and a dynamic light's minimum radius is
    // 150 less.
    AddLight(s, x + 64, y + 64, top - thickness - 25, value, 20, 150, kFunctions, kSpeeds);
}

// Sides are 1 north, 2 east, 3 south and 4 west, naming the wall the lamp hangs on. The lit
// texture goes on both broad faces, so opposite walls need no separate case.
void WallLamp(MazmorraState* s, float x, float top, float y, float sizeX, float sizeY, int side)
{
    char lit[kMazNameSize];
    Mazmorra_TextureName(lit, sizeof lit, "luzvertical", Mazmorra_Rand(s) % 6 + 1);
    MapFile_SetAllFaces(s, "luzvertical00");
    const bool acrossY = side == 1 || side == 3;
    SetFace(s, acrossY ? MazFace_North : MazFace_West, lit);
    SetFace(s, acrossY ? MazFace_South : MazFace_East, lit);
    Box(s, x, y, top, sizeX, 256, sizeY, -Rem256(x + sizeX), Rem256(top), Rem256(y + sizeY));
    static const char* const kFunctions[4] = {"azaz", "azabdfjklnolkjba", "mmmaaammmaaammmabcdefaaaammmmabcdefmmmaaaa",
                                              "aaaazzzzzzaaaammmmaaazzzzzmmmmaaammmmaaazzzzzzzz"};
    static const float kSpeeds[4] = {3.6f, 5.3f, 2.8f, 1.5f};
    const float value = static_cast<float>(Mazmorra_Rand(s) % 300 + 250);
    // Starts at the centre of the box, then the switch moves one axis 50 units from the box's west
    // or south edge into the room, so the light does not start inside the lamp or the wall.
    float lx = x + sizeX / 2, ly = y + sizeY / 2;
    switch (side) {
    case 1: ly = y - 50; break;
    case 3: ly = y + 50; break;
    case 2: lx = x - 50; break;
    default: lx = x + 50; break;
    }
    AddLight(s, lx, ly, top - 128, value, 35, 75, kFunctions, kSpeeds);
}

void CornerColumns(MazmorraState* s, const DungeonRoom& r)
{
    const float H = static_cast<float>(s->options.roomHeight);
    // Box takes the west and south edges, so the far columns step back by their own width of 64: a
    // room at x 0 that is 5 cells wide gets its east column at 980 - 64 = 916.
    const float east = r.x + static_cast<float>(r.sizeX) * kCell - 64;
    const float north = r.y + static_cast<float>(r.sizeY) * kCell - 64;
    // Grid rows count southward while level y grows northward, so row gridY pairs with the north
    // edge. The order is north-west, north-east, south-west, south-east, matching r.corner.
    const struct {
        float x, y;
        int cx, cy;
    } corners[4] = {{r.x, north, r.gridX, r.gridY},
                    {east, north, r.gridX + r.sizeX - 1, r.gridY},
                    {r.x, r.y, r.gridX, r.gridY + r.sizeY - 1},
                    {east, r.y, r.gridX + r.sizeX - 1, r.gridY + r.sizeY - 1}};
    for (int i = 0; i < 4; ++i) {
        if (!r.corner[i])
            continue;
        const auto& c = corners[i];
        SetFace(s, MazFace_Top, "caja00");
        SetFace(s, MazFace_Bottom, "caja00");
        // The two north columns take trimV1, the two south ones trimV2.
        SetSides(s, i < 2 ? r.trimV1 : r.trimV2);
        Box(s, c.x, c.y, H, 64, H, 64, -Rem256(c.x + 64), Rem256(H) - 8, Rem256(c.y + 64));
        MazOccupancy* m = Marks(s, c.cx, c.cy);
        // The floor and ceiling marks keep pillars out of this cell, and r3 = 1 is the value
        // RoomWallLamps tests before hanging a lamp.
        m->r0 = 300;
        m->r1 = 300;
        m->r3 = 1;
    }
}

// One pass of boards round the room; a side with a door is left out when
// skipDoors is set.
void Boards(MazmorraState* s, const DungeonRoom& r, const char* trim, float top, bool skipDoors)
{
    // The boards are 2 thick and lie inside the room's outline, hence the 2 taken off the far
    // edges. With skipDoors a side with a door loses its whole board, not just the stretch in
    // front of the door.
    const float sizeX = static_cast<float>(r.sizeX) * kCell;
    const float sizeY = static_cast<float>(r.sizeY) * kCell;
    SetFace(s, MazFace_Top, r.wall);
    SetFace(s, MazFace_Bottom, r.wall);
    SetSides(s, trim);
    const int along = -Rem256(r.x + sizeX);
    if (!(skipDoors && r.doorWest))
        Box(s, r.x, r.y, top, 2, 136, sizeY, -Rem256(r.x + 2), Rem256(top), 0);
    if (!(skipDoors && r.doorEast))
        Box(s, r.x + sizeX - 2, r.y, top, 2, 136, sizeY, -Rem256(r.x + sizeX - 2 + 2), Rem256(top), 0);
    if (!(skipDoors && r.doorNorth))
        Box(s, r.x, r.y + sizeY - 2, top, sizeX, 136, 2, along, Rem256(top), 0);
    if (!(skipDoors && r.doorSouth))
        Box(s, r.x, r.y, top, sizeX, 136, 2, along, Rem256(top), 0);
}

// Rooms under 8 cells both ways get one lamp in the middle. Otherwise two are spread along x if
// the room is under 8 cells deep, else along y. For 12 by 6 cells the columns are (12 - 2) / 3 = 3
// and 12 - 3 - 1 = 8, both in row 2.
void RoomCeilingLamps(MazmorraState* s, const DungeonRoom& r)
{
    const int SX = r.sizeX, SY = r.sizeY;
    int offsets[2][2];
    int count = 2;
    if (SX < 8 && SY < 8) {
        offsets[0][0] = (SX - 1) / 2;
        offsets[0][1] = (SY - 1) / 2;
        count = 1;
    } else if (SY < 8) {
        offsets[0][0] = (SX - 2) / 3;
        offsets[1][0] = SX - (SX - 2) / 3 - 1;
        offsets[0][1] = offsets[1][1] = (SY - 1) / 2;
    } else {
        offsets[0][0] = offsets[1][0] = (SX - 1) / 2;
        offsets[0][1] = (SY - 2) / 3;
        offsets[1][1] = SY - (SY - 2) / 3 - 1;
    }
    for (int i = 0; i < count; ++i) {
        const int cx = offsets[i][0], cy = offsets[i][1];
        // Marked even if the lamp box itself is switched off. Pillars tests r1, so no pillar rises
        // through a lamp.
        MazOccupancy* m = Marks(s, r.gridX + cx, r.gridY + cy);
        m->r1 = 500;
        m->r2 = 500;
        // cy counts rows from the north but r.y is the south edge, so the row is flipped: with 6
        // rows, cy 2 lies 3 cells above r.y.
        CeilingLamp(s, r.x + static_cast<float>(cx) * kCell, static_cast<float>(s->options.roomHeight),
                    r.y + static_cast<float>(SY - 1 - cy) * kCell, 32);
    }
}

// Makes 0 to 3 attempts; one that lands on an unsuitable cell is dropped, not repeated, so a room
// may end up with fewer lamps than drawn. The room must be at least one cell each way, because its
// sizes are used as divisors.
void RoomWallLamps(MazmorraState* s, const DungeonRoom& r)
{
    const int attempts = Mazmorra_Rand(s) % 4;
    for (int i = 0; i < attempts; ++i) {
        const int side = Mazmorra_Rand(s) % 4 + 1;
        int cx, cy;
        if (side == 1 || side == 3) {
            cx = Mazmorra_Rand(s) % r.sizeX;
            cy = side == 1 ? r.sizeY - 1 : 0;
        } else {
            cy = Mazmorra_Rand(s) % r.sizeY;
            cx = side == 2 ? r.sizeX - 1 : 0;
        }
        // Here cy counts from the south, unlike in RoomCeilingLamps, so it is flipped for the
        // grid: side 1 has cy = sizeY - 1, which gives row gridY.
        const int gx = r.gridX + cx, gy = r.gridY + r.sizeY - 1 - cy;
        MazOccupancy* m = Marks(s, gx, gy);
        // The cell just beyond the chosen side. It has to be wall, otherwise the lamp would hang
        // in a doorway or other opening.
        const int nx = gx + (side == 2) - (side == 4);
        const int ny = gy + (side == 3) - (side == 1);
        if (m->r3 == 1 || m->r0 == 1 || !IsWall(s, nx, ny))
            continue;
        m->r0 = m->r2 = m->r3 = 790;
        float x = r.x + static_cast<float>(cx) * kCell;
        float y = r.y + static_cast<float>(cy) * kCell;
        float sizeX = 64, sizeY = 8;
        // Pushes the 8-thick box against its wall: 188 + 8 = 196, the cell size. South and west
        // lamps already start at the wall and need only the 64 shift along it.
        switch (side) {
        case 1: y += 188; x += 64; break;
        case 3: x += 64; break;
        case 2: x += 188; y += 64; sizeX = 8; sizeY = 64; break;
        default: y += 64; sizeX = 8; sizeY = 64; break;
        }
        // The top is fixed at 396 whatever the room height, so the lamp spans 140 to 396.
        WallLamp(s, x, 396, y, sizeX, sizeY, side);
    }
}

void Pillars(MazmorraState* s, const DungeonRoom& r)
{
    // Each spot lies one cell in from the walls, so a side of 2 cells has no room for one.
    if (r.sizeX <= 2 || r.sizeY <= 2)
        return;
    const float H = static_cast<float>(s->options.roomHeight);
    const float farX = r.x + static_cast<float>(r.sizeX - 2) * kCell;
    const float farY = r.y + static_cast<float>(r.sizeY - 2) * kCell;
    // In a room 3 cells wide or deep some spots coincide. The mark left by a placed pillar then
    // stops a second one in the same cell; a 3 by 3 room gets up to four draws for a single
    // pillar.
    const struct {
        int cx, cy;
        float x, y;
    } spots[4] = {{r.gridX + 1, r.gridY + r.sizeY - 2, r.x + kCell, r.y + kCell},
                  {r.gridX + r.sizeX - 2, r.gridY + r.sizeY - 2, farX, r.y + kCell},
                  {r.gridX + 1, r.gridY + 1, r.x + kCell, farY},
                  {r.gridX + r.sizeX - 2, r.gridY + 1, farX, farY}};
    for (const auto& p : spots) {
        MazOccupancy* m = Marks(s, p.cx, p.cy);
        // The draw is made only for a free cell and succeeds half the time, so earlier marks also
        // affect how many random numbers are used.
        if (m->r0 != 0 || m->r1 != 0 || Mazmorra_Rand(s) % 100 + 1 <= 50)
            continue;
        MapFile_SetAllFaces(s, r.pillar1);
        // A 96-wide shaft from floor to ceiling, inset 16 so that it is centred on the 128-wide
        // blocks written next at the top and the foot (16 + 96 + 16 = 128).
        Box(s, p.x + 16, p.y + 16, H, 96, H, 96, 0, 0, 0);
        MapFile_SetAllFaces(s, r.pillar2);
        Box(s, p.x, p.y, H, 128, 64, 128, 0, 0, 0);
        Box(s, p.x, p.y, 64, 128, 64, 128, 0, 0, 0);
        m->r0 = 301;
        m->r1 = 301;
    }
}

// A picture is built from square pieces of side w and thickness t. Layout 1 is a single piece, 2
// is two side by side, 3 is two stacked and 4 is two by two. The lowest piece starts at 8 + h;
// count applies when the option is "auto".
struct WallPictureDef {
    const char* names[4];
    uint8_t layout;
    float w;
    // Nonzero moves the box 1 unit off the wall and leaves only the face towards the room visible.
    int32_t standOff;
    float h;
    float t;
    int32_t inRoom;
    int32_t outOfRoom;
    int32_t count;
};

// Adjacent string literals are joined at compile time, so PIC2("04") yields "cuadropared04a" and
// "cuadropared04b".
#define PIC1(n) {"cuadropared" n, nullptr, nullptr, nullptr}
#define PIC2(n) {"cuadropared" n "a", "cuadropared" n "b", nullptr, nullptr}
#define PIC4(n) {"cuadropared" n "a", "cuadropared" n "b", "cuadropared" n "c", "cuadropared" n "d"}
// Indexed by picture number, so row 0 is a filler that keeps number and index equal.
// PlaceWallPicture reads as many names as the layout has pieces, so each row needs a macro that
// fits its layout.
const WallPictureDef kPictures[kMazWallPictures + 1] = {
    {{nullptr, nullptr, nullptr, nullptr}, 0, 0, 0, 0, 0, 0, 0, 0},
    {PIC1("01"), 1, 256, 0, 130, 4, 1, 0, 10},  {PIC1("02"), 1, 256, 0, 130, 4, 1, 0, 10},
    {PIC4("03"), 4, 256, 0, 70, 4, 1, 0, 10},   {PIC2("04"), 2, 256, 0, 130, 4, 1, 0, 5},
    {PIC2("05"), 3, 256, 0, 0, 4, 1, 0, 10},    {PIC4("06"), 4, 256, 0, 70, 4, 1, 0, 10},
    {PIC4("07"), 4, 256, 0, 70, 4, 1, 0, 10},   {PIC1("08"), 1, 256, 0, -8, 2, 0, 1, 10},
    {PIC1("09"), 1, 256, 0, 130, 4, 1, 0, 10},  {PIC1("10"), 1, 128, 0, 165, 2, 1, 1, 15},
    {PIC1("11"), 1, 256, 0, 130, 2, 0, 1, 10},  {PIC1("12"), 1, 256, 0, 130, 2, 1, 0, 10},
    {PIC1("13"), 1, 256, 0, 135, 2, 0, 1, 10},  {PIC1("14"), 1, 256, 1, 140, 2, 1, 0, 10},
    {PIC1("15"), 1, 256, 1, 140, 2, 1, 0, 10},  {PIC1("16"), 1, 128, 1, 155, 2, 1, 0, 10},
    {PIC1("17"), 1, 256, 1, 140, 2, 1, 0, 10},  {PIC1("18"), 1, 128, 0, 165, 2, 1, 1, 15},
    {PIC1("19"), 1, 128, 0, 165, 2, 1, 1, 15},  {PIC1("20"), 1, 256, 0, 140, 4, 1, 0, 8},
    {PIC2("21"), 2, 256, 0, 130, 4, 1, 0, 2},   {PIC2("22"), 2, 256, 0, 130, 4, 1, 0, 3},
    {PIC4("23"), 4, 256, 0, 70, 4, 1, 0, 13},   {PIC4("24"), 4, 256, 0, 55, 4, 1, 0, 13},
    {PIC1("25"), 1, 256, 0, 140, 4, 1, 0, 18},  {PIC1("26"), 1, 256, 0, 140, 4, 1, 0, 5},
    {PIC1("27"), 1, 256, 0, 140, 4, 1, 0, 5},   {PIC2("28"), 3, 256, 0, 30, 4, 1, 0, 2},
    {PIC1("29"), 1, 128, 0, 165, 2, 0, 1, 5},   {PIC1("30"), 1, 256, 0, 130, 2, 0, 1, 10},
};
#undef PIC1
#undef PIC2
#undef PIC4

struct HangingDef {
    const char* name;
    float width, height;
};
// PlaceHanging draws an index with % 18, so a change in length must be made there too. Chains and
// ropes appear twice under one name where they come in two lengths.
const HangingDef kHangings[18] = {
    {"telarana1", 128, 128},    {"telarana2", 128, 128},    {"telarana3", 128, 128},    {"cadena_sangre", 32, 128},
    {"suciedad01", 128, 256},   {"suciedad02", 128, 128},   {"estandarte01", 128, 256}, {"estandarte02", 128, 256},
    {"estandarte03", 128, 256}, {"estandarte04", 64, 128},  {"estandarte05", 64, 128},  {"estandarte06", 64, 128},
    {"cadena01", 32, 128},      {"cadena01", 32, 256},      {"cadena02", 64, 128},      {"cadena02", 64, 256},
    {"cuerda01", 32, 128},      {"cuerda01", 32, 256},
};

// The size is that of the collision box, not of the model. The offsets move box and actor
// together; the side offsets push a prop against the wall it was found at.
struct ActorPropDef {
    const char* actorFile;
    float sizeX, sizeY, sizeZ;
    float heightOffset, xOffset, yOffset;
    float side2X, side4X;   // x offsets on sides 2 and 4
    float side1Y, side3Y;   // y offsets on sides 1 and 3
    float orientation[3];
    float scale;
};
// The row index is the number PlaceProps is given, written as a literal in
// Mazmorra_PlaceDecorations, so new rows belong at the end. The 64 offsets of mesa1 and mesa2 make
// the overhang run one way: mesa1 starts (196 - 245) / 2 + 64 = 39.5 into its cell and ends at
// 284.5, in the cell to the east.
const ActorPropDef kProps[14] = {
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 0},
    {"barril1.ACT", 64, 64, 128, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 1},
    {"barril2.ACT", 64, 64, 128, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 1},
    {"barril3.ACT", 64, 64, 124, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 1},
    {"reloj_pared.ACT", 50, 50, 276, 1, 0, 0, 64, -64, 64, -64, {0, 0, 0}, 1},
    {"mesa1.ACT", 245, 105, 98, 1, 64, 0, 0, 0, 0, 0, {0, 0, 0}, 1},
    {"mesa2.ACT", 150, 250, 80, 1, 0, 64, 0, 0, 0, 0, {0, 0, 0}, 1},
    {"calavera_palo1.ACT", 20, 20, 195, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 1},
    {"calavera_palo2.ACT", 20, 20, 235, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 1},
    {"barril4.ACT", 64, 64, 124, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 1},
    {"barril5.ACT", 64, 64, 124, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 1},
    {"barril6.ACT", 80, 80, 108, 1, 0, 0, 0, 0, 0, 0, {-90, 0, 0}, 1},
    {"silla01.ACT", 30, 30, 50, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 1},
    {"mesa3.ACT", 190, 115, 130, 1, 0, 0, 0, 0, 0, 0, {-90, 0, 0}, 1},
};

// An option of 0 means none; only a negative one falls back to the table's count.
int PictureCount(const MazmorraState* s, int number)
{
    const int32_t option = s->options.pictures[number];
    return option >= 0 ? option : kPictures[number].count;
}

// The search kind follows the width on the wall: up to 196 gives 10, one 256 piece or a stacked
// pair 11, and two pieces abreast 12. PlaceWallPicture marks 1, 2 or 3 cells for the same cases,
// so change both together.
int PictureKind(const WallPictureDef& p)
{
    if (p.layout == 1)
        return p.w <= kCell ? 10 : 11;
    return p.layout == 3 ? 11 : 12;
}

// A search that lands where the picture may hang; 0 when none did.
int FindPictureCell(MazmorraState* s, const WallPictureDef& p)
{
    const int kind = PictureKind(p);
    // A picture allowed both inside and outside rooms takes the first cell found.
    if (p.inRoom && p.outOfRoom) {
        Mazmorra_FindFreeCell(s, kind);
        return s->found.side != 0;
    }
    // The search does not know about rooms, so it is repeated until the cell is on the wanted
    // side. Rooms without a record count as outside. A search that finds nothing ends the loop at
    // once.
    for (int i = 0; i < kPictureSearches; ++i) {
        Mazmorra_FindFreeCell(s, kind);
        if (s->found.side == 0)
            return 0;
        if (Mazmorra_HasRoomRecord(s, s->found.room) == (p.inRoom != 0))
            return 1;
    }
    return 0;
}

// Works on the cell and side left in s->found, so no other search may run between FindPictureCell
// and this call.
void PlaceWallPicture(MazmorraState* s, int number)
{
    const WallPictureDef& p = kPictures[number];
    const int side = s->found.side;
    const bool across = side == 1 || side == 3;   // the wall runs along x
    const int pieces = p.layout == 1 ? 1 : p.layout == 4 ? 4 : 2;
    const float X0 = Mazmorra_CellX0(s, s->found.x), Y0 = Mazmorra_CellY0(s, s->found.y);
    for (int n = 1; n <= pieces; ++n) {
        float x = X0, y = Y0, top = 8 + p.h + p.w;
        MapFile_SetAllFaces(s, p.names[p.layout == 1 ? 0 : n - 1]);
        SetFace(s, MazFace_Top, "cuadropared00");
        SetFace(s, MazFace_Bottom, "cuadropared00");
        if (p.standOff) {
            static const int kShown[5] = {0, MazFace_South, MazFace_West, MazFace_North, MazFace_East};
            char shown[kMazNameSize];
            // The wanted texture is saved first because MapFile_SetAllFaces overwrites its slot.
            // The face shown is the one opposite the wall: side 1, the north wall, shows the south
            // face.
            veStr_Copy(shown, sizeof shown, s->faces[kShown[side]]);
            MapFile_SetAllFaces(s, "transparente");
            SetFace(s, kShown[side], shown);
            y += side == 1 ? -1.0f : side == 3 ? 1.0f : 0.0f;
            x += side == 2 ? -1.0f : side == 4 ? 1.0f : 0.0f;
        }
        float sizeX = p.w, sizeY = p.t;
        // Only the north and east walls need this shift; on the other two the cell's own edge is
        // already the wall.
        if (side == 1)
            y += kCell - p.t;
        if (side == 2)
            x += kCell - p.t;
        if (!across) {
            sizeX = p.t;
            sizeY = p.w;
        }
        // Pieces 1 and 2 form the upper row. With h 70 and w 256 the lower pieces top out at 8 +
        // 70 + 256 = 334 and the upper ones at 590. The sideways shift runs east on north and
        // south walls, and north on east and west walls.
        if (p.layout == 4) {
            if (n <= 2)
                top += p.w;
            if (across && (n == 2 || n == 4))
                x += p.w;
            if (!across && (n == 1 || n == 3))
                y += p.w;
        } else if (p.layout == 3) {
            if (n == 1)
                top += p.w;
        } else if (p.layout == 2) {
            if (!across && n == 1)
                y += p.w;
            if (across && n == 2)
                x += p.w;
        }
        Box(s, x, y, top, sizeX, p.w, sizeY, -Rem256(x + p.w), Rem256(top), Rem256(y + p.w));
    }
    // 256 units reach into a second cell and 512 into a third. The cells run east, or north, which
    // is towards smaller grid rows, the same way the pieces were shifted.
    const int cells = p.w <= kCell ? 1 : p.layout == 2 || p.layout == 4 ? 3 : 2;
    for (int i = 0; i < cells; ++i)
        Marks(s, s->found.x + (across ? i : 0), s->found.y - (across ? 0 : i))->r3 = 1;
}

// The cloth is a 2-thick sheet centred in the cell, turned along x or y with equal chance. Its top
// and bottom faces are transparent so that only the picture shows.
void PlaceHanging(MazmorraState* s)
{
    const float H = static_cast<float>(s->options.roomHeight);
    const HangingDef& h = kHangings[Mazmorra_Rand(s) % 18];
    SetFace(s, MazFace_Top, "transparente");
    SetFace(s, MazFace_Bottom, "transparente");
    SetSides(s, h.name);
    const bool thinX = Mazmorra_Rand(s) % 100 + 1 < 51;
    const float sizeX = thinX ? 2 : h.width, sizeY = thinX ? h.width : 2;
    const float x = Mazmorra_CellX0(s, s->found.x) + (kCell - sizeX) / 2;
    const float y = Mazmorra_CellY0(s, s->found.y) + (kCell - sizeY) / 2;
    Box(s, x, y, H - 7, sizeX, h.height, sizeY, -Rem256(x + h.height), Rem256(H - 7), Rem256(y + h.height));
    Marks(s, s->found.x, s->found.y)->r1 = 502;
}

// Stacks one to three boxes, none wider than the one below. Draws of 128, 64 and 128 give tops at
// 137 and 201, then stop, since 128 exceeds the limit of 64. The first box always fits because the
// limit starts at the largest size.
void PlaceBoxStack(MazmorraState* s)
{
    const int boxes = Mazmorra_Rand(s) % 3 + 1;
    float limit = 128, stacked = 0;
    const float X0 = Mazmorra_CellX0(s, s->found.x), Y0 = Mazmorra_CellY0(s, s->found.y);
    for (int i = 0; i < boxes; ++i) {
        const int k = Mazmorra_Rand(s) % 35 + 1;
        const float size = (k >= 8 && k <= 13) || k == 27 ? 64.0f : 128.0f;
        if (size > limit)
            break;
        char name[kMazNameSize];
        veStr_Format(name, sizeof name, "caja%02dancho", k);
        SetFace(s, MazFace_West, name);
        SetFace(s, MazFace_East, name);
        veStr_Format(name, sizeof name, "caja%02dlargo", k);
        SetFace(s, MazFace_North, name);
        SetFace(s, MazFace_South, name);
        veStr_Format(name, sizeof name, "caja%02dalto", k);
        SetFace(s, MazFace_Top, name);
        SetFace(s, MazFace_Bottom, name);
        const float x = X0 + (kCell - size) / 2, y = Y0 + (kCell - size) / 2;
        const float top = 9 + stacked + size;
        Box(s, x, y, top, size, size, size, -Rem256(x + size), Rem256(top), Rem256(y + size));
        stacked += size;
        limit = size;
    }
    Marks(s, s->found.x, s->found.y)->r0 = 302;
}

// Writes a collision box into the map text and queues the actor in s->props. Side 0 means the prop
// stands free: no wall offset and no turn.
void PlaceActorProp(MazmorraState* s, int number, int side)
{
    const ActorPropDef& p = kProps[number];
    const float X0 = Mazmorra_CellX0(s, s->found.x), Y0 = Mazmorra_CellY0(s, s->found.y);
    const float sideX = side == 2 ? p.side2X : side == 4 ? p.side4X : 0.0f;
    const float sideY = side == 1 ? p.side1Y : side == 3 ? p.side3Y : 0.0f;
    const float x = X0 + (kCell - p.sizeX) / 2 + p.xOffset + sideX;
    const float y = Y0 + (kCell - p.sizeY) / 2 + p.yOffset + sideY;
    MapFile_SetAllFaces(s, s->options.showCollision ? "caja00" : "transparente");
    Box(s, x, y, 9 + p.sizeZ, p.sizeX, p.sizeZ, p.sizeY, -Rem256(x + p.sizeX), Rem256(9 + p.sizeZ),
        Rem256(y + p.sizeY));
    // A prop larger than a cell also blocks the neighbour it overhangs: the one to the east, or
    // the one to the north, which is the row above in the grid.
    Marks(s, s->found.x, s->found.y)->r0 = 304;
    if (p.sizeX > kCell)
        Marks(s, s->found.x + 1, s->found.y)->r0 = 304;
    if (p.sizeY > kCell)
        Marks(s, s->found.x, s->found.y - 1)->r0 = 304;

    GenProp prop {};
    veStr_Copy(prop.actorFile, sizeof prop.actorFile, p.actorFile);
    // 98 is half a cell, and the offsets are those used for the box, so the actor stays centred in
    // its collision box.
    prop.x = X0 + 98 + p.xOffset + sideX;
    prop.y = Y0 + 98 + p.yOffset + sideY;
    prop.height = p.heightOffset + 8;
    for (int i = 0; i < 3; ++i)
        prop.orientation[i] = p.orientation[i];
    // Turns the prop according to its wall, on top of the table's own orientation; on side 1 the
    // model keeps its own heading.
    prop.orientation[1] += side == 3 ? 180.0f : side == 2 ? -90.0f : side == 4 ? 90.0f : 0.0f;
    prop.scale = p.scale;
    s->props.push_back(prop);
}

// Stops at the first failed search, so fewer than count may be placed. Each prop marks its cell
// before the next search, which is what keeps them apart.
void PlaceProps(MazmorraState* s, int count, int number, int kind, bool passSide)
{
    for (int i = 0; i < count && !s->failed; ++i) {
        Mazmorra_FindFreeCell(s, kind);
        if (s->found.side == 0)
            return;
        PlaceActorProp(s, number, passSide ? s->found.side : 0);
    }
}
} // namespace

void Mazmorra_DecorateRooms(MazmorraState* s)
{
    const float H = static_cast<float>(s->options.roomHeight);
    // Rooms whose floor has not been written are skipped, so this has to run after the geometry.
    // Within a room the order matters: columns mark the corners before wall lamps test them, and
    // ceiling lamps mark their cells before pillars do.
    for (int n = 1; n <= s->roomCount && !s->failed; ++n) {
        const DungeonRoom& r = s->room[n];
        if (!r.done)
            continue;
        CornerColumns(s, r);
        if (r.frieze)
            Boards(s, r, r.trimH1, H, false);
        // The skirting reaches from 0 to 136 and would cross a doorway, so sides with doors are
        // left out; the frieze hangs from the ceiling height and goes all the way round.
        if (r.skirting)
            Boards(s, r, r.trimH2, 136, true);
        RoomCeilingLamps(s, r);
        RoomWallLamps(s, r);
        Pillars(s, r);
    }
}

void Mazmorra_CorridorLamps(MazmorraState* s)
{
    const float H = static_cast<float>(s->options.roomHeight);
    for (int i = 0; i < s->options.corridorLamps && !s->failed; ++i) {
        Mazmorra_FindFreeCell(s, 15);
        if (s->found.side == 0)
            return;
        MazOccupancy* m = Marks(s, s->found.x, s->found.y);
        m->r1 = m->r2 = 501;
        // The 32 shift roughly centres the 128-wide lamp in the 196 cell.
        CeilingLamp(s, Mazmorra_CellX0(s, s->found.x) + 32, H, Mazmorra_CellY0(s, s->found.y) + 32, 16);
    }
}

void Mazmorra_PlaceDecorations(MazmorraState* s)
{
    // The groups are placed in a fixed order, and earlier ones take cells from later ones. A
    // failed search ends only its own picture number or group; the next still gets its turn.
    for (int number = 1; number <= kMazWallPictures; ++number) {
        const WallPictureDef& p = kPictures[number];
        if (!p.inRoom && !p.outOfRoom)
            continue;
        const int count = PictureCount(s, number);
        for (int i = 0; i < count && !s->failed; ++i) {
            if (!FindPictureCell(s, p))
                break;
            PlaceWallPicture(s, number);
        }
    }
    for (int i = 0; i < s->options.hangings && !s->failed; ++i) {
        Mazmorra_FindFreeCell(s, 16);
        if (s->found.side == 0)
            break;
        PlaceHanging(s);
    }
    for (int i = 0; i < s->options.boxes && !s->failed; ++i) {
        Mazmorra_FindFreeCell(s, 2);
        if (s->found.side == 0)
            break;
        PlaceBoxStack(s);
    }
    // Rows of kProps: barrels 4 to 6 sit at 9 to 11, after the clock, tables and skulls, so option
    // index and row number differ.
    const int barrels[6] = {1, 2, 3, 9, 10, 11};
    for (int i = 0; i < 6; ++i)
        PlaceProps(s, s->options.barrels[i], barrels[i], 2, false);
    PlaceProps(s, s->options.chairs, 12, 2, false);
    // Clocks are the one prop that passes the found side on, since they stand against a wall and
    // must turn to face away from it.
    PlaceProps(s, s->options.clocks, 4, 14, true);
    PlaceProps(s, s->options.tables[0], 5, 3, false);
    PlaceProps(s, s->options.tables[1], 6, 4, false);
    PlaceProps(s, s->options.tables[2], 13, 4, false);
    PlaceProps(s, s->options.skulls[0], 7, 2, false);
    PlaceProps(s, s->options.skulls[1], 8, 2, false);
}
