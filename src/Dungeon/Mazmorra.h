#pragma once
// The maze and dungeon generator: one call writes the level source
// "levels\mazmorra.map", either a random maze carved on an odd grid (sized by
// ".\mazmorra.ini", section "mazmorra") or a dungeon read from the text map
// that the Vaultsmith design tool exports (".\vaultsmith\dungeon.txt").
// Nothing is read back: the level is compiled and loaded later like any
// other.
//
// A generation works on one MazmorraState, fresh for each call. The .map
// text is built in memory and reaches the disk only when the generation
// closes it, through a temporary file renamed over the old one: a failure
// at any point leaves the previous level source as it was.
//
// Failures are fatal: their texts go to the shell's critical-error exit
// (Mazmorra_Module.links.Error), which does not return in the program. When
// it returns (tests, or no shell linked: the text then only goes to the
// error log) the generation stops where it is and writes nothing.
//
// One thread, the caller's; the state is not shared.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : int {
    Mazmorra_Maze = 1,     // a maze from ".\mazmorra.ini"
    Mazmorra_Dungeon = 2,  // a dungeon from the dungeon design tool's export
};

constexpr int kMazGrid = 256;            // cells per side of every grid
constexpr int kMazMaxRooms = 128;        // room records 1..128; 128 is shared
constexpr int kMazMaxLevelSide = 253;    // a dungeon's W and L, so x + 2 stays in the grid
constexpr int kMazMinLevelSide = 5;      // the free-cell search needs W - 4 and L - 4 above 0
constexpr int kMazMaxCount = 4096;       // any count option, so a typo cannot make a hang
constexpr float kMazCellSize = 196.0f;
constexpr size_t kMazNameSize = 32;
constexpr size_t kMazLongTextSize = 64;
constexpr int kMazWallPictures = 30;

// Cell codes.
enum : int32_t {
    MazCell_Open = 0,
    MazCell_Wall = 1,
    MazCell_Corridor = 2,
    MazCell_Room = 8,       // only while a dungeon map is read
    MazCell_Enclosed = 10,  // a wall with walls on its four sides: no brush
    MazCell_Door = 65,
};

// Occupancy marks of one cell; 0 is free.
struct MazOccupancy {
    int32_t r0;  // floor
    int32_t r1;  // ceiling
    int32_t r2;  // ceiling
    int32_t r3;  // wall
    int32_t r4;  // never set
};

struct DungeonRoom {
    float x, height, y;              // west edge, ceiling height, south edge (level units)
    char floor[kMazNameSize];
    char ceiling[kMazNameSize];
    char wall[kMazNameSize];
    char trimV1[kMazNameSize];
    char trimV2[kMazNameSize];
    char trimH1[kMazNameSize];
    char trimH2[kMazNameSize];
    char pillar1[kMazNameSize];
    char pillar2[kMazNameSize];
    int32_t doorNorth, doorSouth, doorEast, doorWest;
    int32_t done;                    // the floor has been written
    int32_t gridX, gridY;            // top-left cell
    int32_t sizeX, sizeY;            // cells
    int32_t corner[4];               // corner columns 1..4
    int32_t frieze, skirting;
};

struct GenEntityRow {
    int32_t id;
    int32_t count;
    uint8_t kind;   // free-cell search kind
};

enum : uint8_t { GenLight_Plain = 1, GenLight_Dynamic = 2 };
struct GenLight {
    uint8_t type;
    float x, y, height;
    char radiusFunction[kMazLongTextSize];
    float radiusSpeed;
    float red, green, blue;
    float value;
    float minRadius;
    int32_t number;
};

struct GenProp {
    char actorFile[kMazLongTextSize];
    float x, y, height;
    float orientation[3];
    float scale;
};

// The option values of one generation ("auto" already resolved).
struct MazmorraOptions {
    int32_t roomHeight;      // H
    int32_t sceneHeight;     // S
    int32_t skeletons;
    int32_t fans;
    int32_t hangings;
    int32_t boxes;
    int32_t corridorLamps;
    int32_t barrels[6];      // barril1..barril6
    int32_t clocks;
    int32_t tables[3];       // mesa1..mesa3
    int32_t skulls[2];       // calavera_palo1, calavera_palo2
    int32_t chairs;
    int32_t pictures[kMazWallPictures + 1];   // 1..30: "auto" is -1 until resolved
    int32_t showCollision;   // ver_bloques_colision
};

struct MazFreeCell {
    int32_t x, y, side;      // all 0 when none was found
    int32_t room;            // room number of the last cell tried
};

// The writer's face slots, in the order MapFile_WriteBox writes them.
enum : int { MazFace_Top, MazFace_Bottom, MazFace_West, MazFace_East, MazFace_North, MazFace_South, MazFace_Count };

struct MazmorraState {
    int32_t type;
    int32_t W, L;
    int32_t cells[kMazGrid][kMazGrid];   // [x][y]
    int32_t rooms[kMazGrid][kMazGrid];
    MazOccupancy occupied[kMazGrid][kMazGrid];
    int32_t openCount, corridorCount, totalCount;
    DungeonRoom room[kMazMaxRooms + 1];   // 1-based
    int32_t roomCount;
    GenEntityRow entities[4];
    std::vector<GenLight> lights;
    std::vector<GenProp> props;
    int32_t dynamicLights;
    MazFreeCell found;
    MazmorraOptions options;
    uint32_t random;                     // the generator's state
    // The .map text and the writer's slots.
    int32_t mapOpen;
    std::string mapText;
    char faces[MazFace_Count][kMazNameSize];
    float box[6];                        // x0, y0, bottom, x1, y1, top
    int32_t failed;                      // a fatal failure stopped the generation
};

// What the generator reaches of the shell, handed over once at start-up
// (Mazmorra_SetLinks, from Shell_LinkGenerator in Shell/ShellGameLinks.cpp).
struct MazmorraLinks {
    // Required: the critical-error exit; normally does not return.
    void (*Error)(const char* text);
    // Optional: the interface language, 2 English, else Spanish; null: the
    // result message box is Spanish.
    int (*Language)(void);
};

// What outlives one generation: the shell's links, the four switches
// (on at program start, kept when their key is present but empty) and the
// seed tests fix.
struct MazmorraModule {
    MazmorraLinks links {nullptr, nullptr};
    int32_t ceilings = 1;        // poner_techos
    int32_t ceilingLamps = 1;    // poner_luces_techo
    int32_t ceilingItems = 1;    // poner_elementos_techo
    int32_t fog = 1;             // usar_niebla
    int32_t seedFixed = 0;       // 0: each generation seeds from the clock
    uint32_t seed = 0;
    int32_t runs = 0;
};
extern MazmorraModule Mazmorra_Module;

// Checks the shell's links and installs a copy: 1, or 0 after an error-log
// entry naming each missing required entry ("falta la entrada Error"),
// leaving the links in use unchanged. Tests that run the generator without
// the shell write Mazmorra_Module.links directly; a fatal text then only goes
// to the error log while Error is null.
int Mazmorra_SetLinks(const MazmorraLinks* links);

// Writes the level source of the given kind and shows the result message
// box; returns when done. Any other kind writes nothing and shows nothing.
void Mazmorra_Generate(int kind);
// How many runs were asked for in this process.
int Mazmorra_RunCount(void);

// The generation without its message box: a fresh state, the grid of the
// kind, the .map written. Returns 1 when the file was written, 0 after a
// fatal failure or for an unknown kind.
int Mazmorra_Run(MazmorraState* state, int kind);
// Clears the state, seeds its generator (the fixed seed or the clock) and
// reads the decoration options that the tables take.
void Mazmorra_Begin(MazmorraState* state, int kind);
// Fill the grids and run the common tail: classification, options, the
// .map written and closed. 1 on success.
int Mazmorra_BuildMaze(MazmorraState* state);
int Mazmorra_BuildDungeon(MazmorraState* state);

// Grid steps, public for the tests.
void Mazmorra_FixThinCells(MazmorraState* state);
void Mazmorra_GroupRooms(MazmorraState* state);
void Mazmorra_ClassifyCells(MazmorraState* state);
// Reads a dungeon text map from the lines of text (each with its line end).
// 0 after a fatal failure.
int Mazmorra_ReadDungeonText(MazmorraState* state, const char* text, size_t length);
void Mazmorra_ReadOptions(MazmorraState* state);
// An option of ".\mazmorra.ini" read as a number by the standard decimal
// conversion (0 when it does not start with one), held inside +-1e9.
int32_t Mazmorra_OptionNumber(const char* key, const char* fallback);
// A room number with a record: rooms from the 128th on share number 128,
// have none and are laid out as plain floor, without a room's slabs to
// stand on or hang from; 0 is no room.
bool Mazmorra_HasRoomRecord(const MazmorraState* state, int32_t room);
// Sets state->found; x, y and side 0 when no cell passed in 255 tries.
void Mazmorra_FindFreeCell(MazmorraState* state, int kind);
// The cells the search draws from, row by row from a drawn one, until one
// passes the kind's test (side 1, for kinds whose test ignores the side);
// state->found as Mazmorra_FindFreeCell sets it. For the one placement that
// may not fail: on a large level with little floor, 255 random tries can
// all miss while a free cell exists. Costs a pass over the level.
void Mazmorra_ScanFreeCell(MazmorraState* state, int kind);

// A draw of the generation's generator, 0..32767.
int Mazmorra_Rand(MazmorraState* state);
// A fatal failure: the text to the shell's exit and the error log, and the
// state marked so that every later step returns at once.
void Mazmorra_Fail(MazmorraState* state, const char* text);

// The level source writer: the .map text in the state, written to the disk
// by MapFile_Close.
void MapFile_Open(MazmorraState* state);
void MapFile_SetBoxFaces(MazmorraState* state, float x0, float y0, float top, float sizeX, float height,
                         float sizeY);
void MapFile_WriteBox(MazmorraState* state, int a, int b, int c);
// Every face slot to one texture name.
void MapFile_SetAllFaces(MazmorraState* state, const char* texture);
void MapFile_Close(MazmorraState* state);
void Mazmorra_WriteGeometry(MazmorraState* state);
void Mazmorra_WriteEntities(MazmorraState* state);
// "prefix" + two digits: "techomaz07", "techomaz11".
void Mazmorra_TextureName(char* out, size_t size, const char* prefix, int number);

// Level decorations.
void Mazmorra_DecorateRooms(MazmorraState* state);
void Mazmorra_CorridorLamps(MazmorraState* state);
void Mazmorra_PlaceDecorations(MazmorraState* state);

// The level frame, shared by the writer and the decorations.
float Mazmorra_ExtentX(const MazmorraState* state);
float Mazmorra_ExtentY(const MazmorraState* state);
// West and south edges of cell (x, y).
float Mazmorra_CellX0(const MazmorraState* state, int x);
float Mazmorra_CellY0(const MazmorraState* state, int y);
