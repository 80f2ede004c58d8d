// The level source writer: the generator's grids become the text of
// "levels\mazmorra.map", the level compiler's input. One world entity of
// axis-aligned box brushes (three points and a texture line per face), then
// the point entities as blocks of quoted key and value lines, every line
// ending in CR LF.
//
// The text grows in the state and reaches the disk once, at close, through
// a temporary file renamed over the old one.
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Dungeon/Mazmorra.h"
#include "Platform/Files.h"

namespace {
// Turns the finished grids and lists of a MazmorraState into map text. MapFile_Open starts the
// world entity. Mazmorra_WriteGeometry calls it, then writes the outer shell, the cells and the
// decorations, and closes that entity; Mazmorra_WriteEntities must follow, because its blocks
// stand after the world's, and MapFile_Close puts the text on disk. Each brush takes two steps:
// MapFile_SetBoxFaces leaves the extents in the state's box, and MapFile_WriteBox prints them with
// the texture names then in the state's faces. Once the state's failed flag is set, boxes are no
// longer written and the disk file is left alone.
constexpr const char* kSource = ".\\Mazmorra";
constexpr const char* kMapFolder = ".\\levels";
constexpr const char* kMapFile = ".\\levels\\mazmorra.map";
constexpr float kSlab = 8.0f;
constexpr float kDoorHeight = 280.0f;
constexpr float kDoorBand = 64.0f;
// Added to a cell's west and south edges to get the point where an entity stands.
constexpr float kHalfCell = 98.0f;

void Append(MazmorraState* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(MazmorraState* s, const char* format, ...)
{
    // One call must fit in this buffer with its terminator, so longer text has to be appended in
    // several calls.
    char piece[512];
    va_list args;
    va_start(args, format);
    veStr_FormatV(piece, sizeof piece, format, args);
    va_end(args);
    s->mapText += piece;
}

void KeyLine(MazmorraState* s, const char* key, const char* value)
{
    // Character 34 is the double quote: key classname and value light give "classname" "light".
    // Nothing is escaped, so neither string may hold a quote itself.
    Append(s, "%c%s%c %c%s%c\r\n", 34, key, 34, 34, value, 34);
}

// Whole numbers as the format prints them, without a "-0".
float Whole(float v)
{
    // With the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4. A
    // value such as -0.3 rounds to negative zero, which compares equal to 0 and is replaced by
    // plain 0.
    const float r = std::nearbyint(v);
    return r == 0.0f ? 0.0f : r;
}

void TripleLine(MazmorraState* s, const char* key, float a, float b, float c)
{
    char value[96];
    veStr_Format(value, sizeof value, "%.0f %.0f %.0f", Whole(a), Whole(b), Whole(c));
    KeyLine(s, key, value);
}

void NumberLine(MazmorraState* s, const char* key, float v)
{
    char value[48];
    veStr_Format(value, sizeof value, "%.0f", Whole(v));
    KeyLine(s, key, value);
}

// The hot path of the writer (a large maze has some 100,000 points): the
// whole numbers of "( %.0f %.0f %.0f ) " and the texture line's integers
// are put down with to_chars instead of the printf family's float code,
// giving the same bytes.
void PutInt(std::string& out, long long v)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

void FaceLine(MazmorraState* s, const float (&p)[3][3], const char* texture, int first, int second)
{
    // Each of the three points becomes "( x y z ) ", so (-8, 0, 600) gives "( -8 0 600 ) ". Then
    // come the texture name, its two shifts, a rotation of 0 and two scales of 1. The values must
    // be finite and fit a long long, since the cast has no check.
    std::string& out = s->mapText;
    for (const auto& point : p) {
        out += "( ";
        for (float v : point) {
            PutInt(out, static_cast<long long>(Whole(v)));
            out += ' ';
        }
        out += ") ";
    }
    out += texture;
    out += ' ';
    PutInt(out, first);
    out += ' ';
    PutInt(out, second);
    out += " 0 1.000000 1.000000\r\n";
}

void CorridorFaces(MazmorraState* s, int corridor)
{
    // Resets the faces for one cell: corridor 3 gives pasillo03a on west and east, pasillo03b on
    // north and south, and pasillo00 on top and bottom. It runs before each cell so that names set
    // for an earlier cell do not carry over.
    char name[kMazNameSize];
    veStr_Copy(s->faces[MazFace_Top], kMazNameSize, "pasillo00");
    veStr_Copy(s->faces[MazFace_Bottom], kMazNameSize, "pasillo00");
    veStr_Format(name, sizeof name, "pasillo%02da", corridor);
    veStr_Copy(s->faces[MazFace_West], kMazNameSize, name);
    veStr_Copy(s->faces[MazFace_East], kMazNameSize, name);
    veStr_Format(name, sizeof name, "pasillo%02db", corridor);
    veStr_Copy(s->faces[MazFace_North], kMazNameSize, name);
    veStr_Copy(s->faces[MazFace_South], kMazNameSize, name);
}

const DungeonRoom* RoomRecord(const MazmorraState* s, int x, int y)
{
    // Neighbours of edge cells may lie off the grid, hence the range check before the lookup. Room
    // numbers start at 1; any number outside 1 to roomCount yields null, meaning no room there.
    if (x < 0 || y < 0 || x >= kMazGrid || y >= kMazGrid)
        return nullptr;
    const int n = s->rooms[x][y];
    return n >= 1 && n <= s->roomCount ? &s->room[n] : nullptr;
}

void WallFacesFromRooms(MazmorraState* s, int x, int y)
{
    // Each side of a wall block takes the wall texture of the room it faces, so one block between
    // two rooms can show a different picture to each. Sides that face no room keep the corridor
    // texture set before. Grid rows grow southwards, so y + 1 is the south neighbour.
    const struct {
        int face, dx, dy;
    } sides[] = {{MazFace_North, 0, -1}, {MazFace_South, 0, 1}, {MazFace_West, -1, 0}, {MazFace_East, 1, 0}};
    for (const auto& side : sides)
        if (const DungeonRoom* r = RoomRecord(s, x + side.dx, y + side.dy))
            veStr_Copy(s->faces[side.face], kMazNameSize, r->wall);
}

// A room's slabs, written at its first cell (its north-west corner).
void WriteRoomSlabs(MazmorraState* s, DungeonRoom& r, int x, int y)
{
    const float H = static_cast<float>(s->options.roomHeight);
    const float west = Mazmorra_CellX0(s, x);
    // The cell origin is its south edge, so one cell size is added to reach the room's north edge.
    // The room extends south from there, and its low y corner is north - sizeY.
    const float north = Mazmorra_CellY0(s, y) + kMazCellSize;
    const float sizeX = static_cast<float>(r.sizeX) * kMazCellSize;
    const float sizeY = static_cast<float>(r.sizeY) * kMazCellSize;
    // Marks the room as written, so its other cells do not write the slabs again.
    r.done = 1;
    veStr_Copy(s->faces[MazFace_Top], kMazNameSize, r.floor);
    // The floor slab fills heights 0 to 8, resting on the level's own floor, whose top is at 0.
    // Only the top face gets the room's floor texture; the others keep the corridor names.
    MapFile_SetBoxFaces(s, west, north - sizeY, kSlab, sizeX, kSlab, sizeY);
    MapFile_WriteBox(s, 0, 0, 0);
    // The room keeps its south-west corner and its height for steps that run after the cells.
    r.x = west;
    r.height = H;
    r.y = north - sizeY;
    if (!Mazmorra_Module.ceilings)
        return;
    // The ceiling is seen from below, so its texture goes on the bottom face. The slab hangs down
    // from the room height: for 600 it fills 592 to 600.
    veStr_Copy(s->faces[MazFace_Bottom], kMazNameSize, r.ceiling);
    MapFile_SetBoxFaces(s, west, north - sizeY, H, sizeX, kSlab, sizeY);
    MapFile_WriteBox(s, 0, 0, 0);
}

void WriteCell(MazmorraState* s, int x, int y, int corridor)
{
    const int32_t code = s->cells[x][y];
    const float H = static_cast<float>(s->options.roomHeight);
    const float x0 = Mazmorra_CellX0(s, x);
    const float y0 = Mazmorra_CellY0(s, y);
    CorridorFaces(s, corridor);
    // Outside the dungeon type there are no room textures or doors to handle: a wall cell is one
    // full-height block and other cells add nothing.
    if (s->type != Mazmorra_Dungeon) {
        if (code == MazCell_Wall) {
            MapFile_SetBoxFaces(s, x0, y0, H, kMazCellSize, H, kMazCellSize);
            MapFile_WriteBox(s, 0, 0, 0);
        }
        return;
    }
    if (code == MazCell_Wall || code == MazCell_Door) {
        WallFacesFromRooms(s, x, y);
        if (code == MazCell_Wall) {
            MapFile_SetBoxFaces(s, x0, y0, H, kMazCellSize, H, kMazCellSize);
            MapFile_WriteBox(s, 0, 0, 0);
            return;
        }
        // A door cell is closed above and open below. With a room height of 600 this upper block
        // is 600 - 280 - 64 = 256 high and fills 344 to 600; the band below it fills 280 to 344,
        // and the opening runs from 0 to 280. The height option's minimum of 400 keeps this
        // block's height positive.
        MapFile_SetBoxFaces(s, x0, y0, H, kMazCellSize, H - kDoorHeight - kDoorBand, kMazCellSize);
        MapFile_WriteBox(s, 0, 0, 0);
        char band[kMazNameSize];
        Mazmorra_TextureName(band, sizeof band, "montante", Mazmorra_Rand(s) % 12 + 1);
        // Relies on the four side faces having consecutive values from West to South.
        for (int face = MazFace_West; face <= MazFace_South; ++face)
            veStr_Copy(s->faces[face], kMazNameSize, band);
        MapFile_SetBoxFaces(s, x0, y0, kDoorHeight + kDoorBand, kMazCellSize, kDoorBand, kMazCellSize);
        MapFile_WriteBox(s, 0, 0, 0);
        return;
    }
    if (code == MazCell_Open && s->rooms[x][y] >= 1 && s->rooms[x][y] <= s->roomCount) {
        // The cells are visited row by row from the north and west, so the first open cell met of
        // a room is the one its slabs are measured from.
        DungeonRoom& r = s->room[s->rooms[x][y]];
        if (!r.done)
            WriteRoomSlabs(s, r, x, y);
    }
}

void WriteEntityRow(MazmorraState* s, const GenEntityRow& row)
{
    const float H = static_cast<float>(s->options.roomHeight);
    for (int i = 0; i < row.count && !s->failed; ++i) {
        // The result comes back in the state's found record, where side 0 means that no cell
        // passed.
        Mazmorra_FindFreeCell(s, row.kind);
        // The random search may miss a free cell that exists. Row 10, the player start, therefore
        // gets a second search that goes through the whole range of cells.
        if (s->found.side == 0 && row.id == 10)
            Mazmorra_ScanFreeCell(s, row.kind);
        if (s->found.side == 0) {
            // A level without a start is a failure, which also ends the loop. For other rows the
            // entity is left out and the next one is tried.
            if (row.id == 10)
                Mazmorra_Fail(s, "[ERROR] No se ha podido encontrar una posici\xF3n libre para la zorvane "
                                 "'DeathMatchStart'\n");
            continue;
        }
        const float x = Mazmorra_CellX0(s, s->found.x) + kHalfCell;
        const float y = Mazmorra_CellY0(s, s->found.y) + kHalfCell;
        Append(s, "{\r\n");
        switch (row.id) {
        case 10:
            KeyLine(s, "classname", "DeathMatchStart");
            TripleLine(s, "Origin", x, y, 25.0f);
            break;
        case 100: {
            // Draws 1 to 7: 7 picks the skull, 1 to 6 pick the skeleton of that number.
            const int v = Mazmorra_Rand(s) % 7 + 1;
            char actor[kMazNameSize];
            if (v == 7)
                veStr_Copy(actor, sizeof actor, "calavera1.ACT");
            else
                veStr_Format(actor, sizeof actor, "esquesuelo%d.ACT", v);
            KeyLine(s, "classname", "SpecificActor");
            KeyLine(s, "ActorFile", actor);
            KeyLine(s, "Bloqueo", "False");
            KeyLine(s, "Sombra", "0");
            TripleLine(s, "Origin", x, y, 11.0f);
            break;
        }
        case 200:
            KeyLine(s, "classname", "SpecificActor");
            KeyLine(s, "ActorFile", "ventilador.ACT");
            KeyLine(s, "scale", "0.45 0.45 0.45");
            KeyLine(s, "RotateY", "True");
            // Hangs from the room ceiling: with a room height of 600 the origin is at 595.
            TripleLine(s, "Origin", x, y, H - 5.0f);
            break;
        default:
            KeyLine(s, "classname", "Fx_Niebla");
            KeyLine(s, "Color", "0 0 0");
            KeyLine(s, "DistFinalNiebla", "2000.0");
            KeyLine(s, "DistIncioNiebla", "900.0");
            TripleLine(s, "Origin", x, y, 25.0f);
            break;
        }
        Append(s, "}\r\n");
    }
}

void WriteLight(MazmorraState* s, const GenLight& light)
{
    Append(s, "{\r\n");
    // The same value field is the light's strength for a plain light and its outer radius for a
    // dynamic one. Positions and colours are rounded to whole numbers in both forms.
    if (light.type == GenLight_Plain) {
        KeyLine(s, "classname", "light");
        TripleLine(s, "origin", light.x, light.y, light.height);
        TripleLine(s, "color", light.red, light.green, light.blue);
        NumberLine(s, "light", light.value);
    } else {
        char value[48];
        KeyLine(s, "classname", "DynamicLight");
        TripleLine(s, "origin", light.x, light.y, light.height);
        TripleLine(s, "Color", light.red, light.green, light.blue);
        NumberLine(s, "MaxRadius", light.value);
        NumberLine(s, "MinRadius", light.minRadius);
        veStr_Format(value, sizeof value, "%d", light.number);
        KeyLine(s, "Num_luz", value);
        KeyLine(s, "RadiusFunction", light.radiusFunction);
        // Printed with one decimal, unlike the radii, because a whole number would lose speeds
        // below 1.
        veStr_Format(value, sizeof value, "%.1f", static_cast<double>(light.radiusSpeed));
        KeyLine(s, "RadiusSpeed", value);
    }
    Append(s, "}\r\n");
}

void WriteProp(MazmorraState* s, const GenProp& prop)
{
    Append(s, "{\r\n");
    KeyLine(s, "classname", "SpecificActor");
    TripleLine(s, "Origin", prop.x, prop.y, prop.height);
    KeyLine(s, "ActorFile", prop.actorFile);
    KeyLine(s, "Bloqueo", "False");
    // An orientation of three zeros is left out of the block.
    if (prop.orientation[0] != 0.0f || prop.orientation[1] != 0.0f || prop.orientation[2] != 0.0f)
        TripleLine(s, "Orientation", prop.orientation[0], prop.orientation[1], prop.orientation[2]);
    // A scale of 0 or less means that no scale line is written. One decimal is kept, so 1.26 is
    // printed as 1.3 on all three axes.
    if (prop.scale > 0.0f) {
        char value[96];
        const double v = prop.scale;
        veStr_Format(value, sizeof value, "%.1f %.1f %.1f", v, v, v);
        KeyLine(s, "scale", value);
    }
    Append(s, "}\r\n");
}
} // namespace

float Mazmorra_ExtentX(const MazmorraState* s) { return static_cast<float>(s->W) * kMazCellSize + 16.0f; }
float Mazmorra_ExtentY(const MazmorraState* s) { return static_cast<float>(s->L - 2) * kMazCellSize + 16.0f; }

float Mazmorra_CellX0(const MazmorraState* s, int x)
{
    // Column 1 begins on the level's west edge, with the level centred on the origin; the result
    // is the cell's west edge.
    return -Mazmorra_ExtentX(s) / 2.0f + static_cast<float>(x - 1) * kMazCellSize;
}

float Mazmorra_CellY0(const MazmorraState* s, int y)
{
    // Rows run from north to south while world y grows northwards, hence the subtraction. The
    // result is the cell's south edge. Row 1 has it on the level's north edge, so rows 2 to L - 1
    // lie inside the extent, the last ending 16 units from the south edge; this is where the L - 2
    // in the y extent comes from.
    return Mazmorra_ExtentY(s) / 2.0f - static_cast<float>(y - 1) * kMazCellSize;
}

void Mazmorra_TextureName(char* out, size_t size, const char* prefix, int number)
{
    // Prefix suelomaz and number 3 give suelomaz03.
    veStr_Format(out, size, "%s%02d", prefix, number);
}

void MapFile_Open(MazmorraState* s)
{
    if (s->failed)
        return;
    // Opening is only a flag and an empty text; nothing touches the disk yet. A second open before
    // the close is a failure, since it would throw away the text gathered so far.
    if (s->mapOpen) {
        Mazmorra_Fail(s, "[ERROR] Creando el fichero 'levels\\mazmorra.map', a\xFAn est\xE1 abierto.\n");
        return;
    }
    s->mapOpen = 1;
    s->mapText.clear();
    // This brace stays open: the boxes written next belong to the world entity until
    // Mazmorra_WriteGeometry closes it.
    Append(s, "{\r\n");
    KeyLine(s, "classname", "worldspawn");
}

void MapFile_SetBoxFaces(MazmorraState* s, float x0, float y0, float top, float sizeX, float height, float sizeY)
{
    // Stores the low corner first, then the high one. The height is measured down from top, so top
    // 0 and height 8 give a box from -8 to 0. The texture names are not touched.
    s->box[0] = x0;
    s->box[1] = y0;
    s->box[2] = top - height;
    s->box[3] = x0 + sizeX;
    s->box[4] = y0 + sizeY;
    s->box[5] = top;
}

void MapFile_SetAllFaces(MazmorraState* s, const char* texture)
{
    for (auto& face : s->faces)
        veStr_Copy(face, kMazNameSize, texture);
}

void MapFile_WriteBox(MazmorraState* s, int a, int b, int c)
{
    if (s->failed)
        return;
    if (!s->mapOpen) {
        Mazmorra_Fail(s, "[ERROR] Escribiendo en el fichero 'levels\\mazmorra.map'\n");
        return;
    }
    const float x0 = s->box[0], y0 = s->box[1], zb = s->box[2];
    const float x1 = s->box[3], y1 = s->box[4], zt = s->box[5];
    // The three points of each face run clockwise as seen from outside the box, which is how this
    // map format tells the solid side; swapping two of them would turn the plane round. The
    // arguments a, b and c are texture shifts along x, height and y, and each face takes the two
    // that lie in its plane.
    Append(s, "{\r\n");
    FaceLine(s, {{x0, y1, zt}, {x1, y1, zt}, {x1, y0, zt}}, s->faces[MazFace_Top], a, c);
    FaceLine(s, {{x0, y0, zb}, {x1, y0, zb}, {x1, y1, zb}}, s->faces[MazFace_Bottom], a, c);
    FaceLine(s, {{x0, y1, zt}, {x0, y0, zt}, {x0, y0, zb}}, s->faces[MazFace_West], c, b);
    FaceLine(s, {{x1, y1, zb}, {x1, y0, zb}, {x1, y0, zt}}, s->faces[MazFace_East], c, b);
    FaceLine(s, {{x1, y1, zt}, {x0, y1, zt}, {x0, y1, zb}}, s->faces[MazFace_North], a, b);
    FaceLine(s, {{x1, y0, zb}, {x0, y0, zb}, {x0, y0, zt}}, s->faces[MazFace_South], a, b);
    Append(s, "}\r\n");
}

void MapFile_Close(MazmorraState* s)
{
    if (s->failed)
        return;
    if (!s->mapOpen) {
        Mazmorra_Fail(s, "[ERROR] Cerrando el fichero 'levels\\mazmorra.map'\n");
        return;
    }
    // Cleared before the write, so the map counts as closed even when the disk step fails.
    s->mapOpen = 0;
    if (!Plat_IsDirectory(kMapFolder) && !Plat_DirectoryCreate(kMapFolder)) {
        veError_Add(kSource, __LINE__, " levels: the folder is missing and cannot be made");
    } else if (!Plat_FileWriteReplace(kMapFile, s->mapText.data(), s->mapText.size())) {
        veError_Add(kSource, __LINE__, " levels\\mazmorra.map: cannot be written there; the previous one is kept");
    } else {
        // Success leaves here; both error branches above fall through to the common failure below.
        return;
    }
    Mazmorra_Fail(s, "[ERROR] Creando el fichero 'levels\\mazmorra.map'\n");
}

void Mazmorra_WriteGeometry(MazmorraState* s)
{
    const float S = static_cast<float>(s->options.sceneHeight);
    MapFile_Open(s);
    if (s->failed)
        return;
    const float EX = Mazmorra_ExtentX(s), EY = Mazmorra_ExtentY(s);
    char name[kMazNameSize];
    Mazmorra_TextureName(name, sizeof name, "techomaz", Mazmorra_Rand(s) % 12 + 1);
    MapFile_SetAllFaces(s, name);
    // The shell's roof slab has its top at the scene height and the floor slab below has its top
    // at 0. The slabs cover the same area, inside which the cells are laid out.
    MapFile_SetBoxFaces(s, -EX / 2, -EY / 2, S, EX, kSlab, EY);
    MapFile_WriteBox(s, 0, 0, 0);
    Mazmorra_TextureName(name, sizeof name, "suelomaz", Mazmorra_Rand(s) % 9 + 1);
    MapFile_SetAllFaces(s, name);
    MapFile_SetBoxFaces(s, -EX / 2, -EY / 2, 0.0f, EX, kSlab, EY);
    MapFile_WriteBox(s, 0, 0, 0);

    MapFile_SetAllFaces(s, "muronorte01");
    // The walls stand on the floor slab and end under the roof slab: for a scene height of 608
    // they fill 0 to 600. Each lies just outside the extent, in the order south, north, east,
    // west, so they take no room from the cells.
    const float wall = S - kSlab;
    MapFile_SetBoxFaces(s, -EX / 2, -EY / 2 - kSlab, wall, EX, wall, kSlab);
    MapFile_WriteBox(s, 0, 0, 0);
    MapFile_SetBoxFaces(s, -EX / 2, EY / 2, wall, EX, wall, kSlab);
    MapFile_WriteBox(s, 0, 0, 0);
    MapFile_SetBoxFaces(s, EX / 2, -EY / 2, wall, kSlab, wall, EY);
    MapFile_WriteBox(s, 0, 0, 0);
    MapFile_SetBoxFaces(s, -EX / 2 - kSlab, -EY / 2, wall, kSlab, wall, EY);
    MapFile_WriteBox(s, 0, 0, 0);

    // Drawn once, so the whole level shares one corridor texture set.
    const int corridor = Mazmorra_Rand(s) % 13 + 1;
    for (int y = 1; y <= s->L - 1; ++y)
        for (int x = 1; x <= s->W - 1; ++x)
            WriteCell(s, x, y, corridor);
    // These steps come after the cells, once the rooms' corners and heights are filled in, and
    // before the closing brace, so boxes they write still belong to the world entity.
    if (s->type == Mazmorra_Dungeon)
        Mazmorra_DecorateRooms(s);
    Mazmorra_CorridorLamps(s);
    Mazmorra_PlaceDecorations(s);
    if (!s->failed)
        Append(s, "}\r\n");
}

void Mazmorra_WriteEntities(MazmorraState* s)
{
    if (s->failed || !s->mapOpen)
        return;
    // Unused rows have id 0, and a count of 0 switches a row off. If a row fails, the lights and
    // props are still appended, but MapFile_Close then leaves the disk untouched.
    for (const GenEntityRow& row : s->entities)
        if (row.id != 0 && row.count != 0)
            WriteEntityRow(s, row);
    for (const GenLight& light : s->lights)
        WriteLight(s, light);
    for (const GenProp& prop : s->props)
        WriteProp(s, prop);
}
