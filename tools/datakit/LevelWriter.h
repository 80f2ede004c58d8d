#pragma once
// Writes valid level files (".bsp", "VBSP" version 15) from a short
// description: axis-aligned brushes compiled into BSP trees (one per model),
// with faces, texture infos, textures and palettes, lightmaps, visibility
// rows, areas and area portals, entity data and model motions.
//
// The compiler is a kd-tree over the brushes' face planes (median split on
// the longest axis that still has a brush face inside the cell), so a grid of
// n boxes compiles in about n log n. Leaves are convex cells, solid or open;
// faces are the brush sides facing open cells, cut at leaf boundaries and
// into pieces of at most 512 units so that every lightmap stays within 36
// texels a side. Faces wind counter-clockwise seen from their front.
//
// Areas: one per connected region of open leaves of model 0, from 1. The
// cells covered by a door (a brush of model 1 or up) do not connect the
// regions on either side; a door that touches exactly two areas gets them as
// its areas A and B and a portal in each. Clusters: one per area; a row marks
// every cluster whose area can be reached through portals.
#include "World/Bsp.h"
#include "World/World.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datakit {

struct LevelBrush {
    veVec3 min;
    veVec3 max;
    int model = 0;         // 0 the world, 1 and up movable models (doors)
    int texture = 0;       // index into LevelDesc::textures
    int32_t contents = 1;  // leaf contents bits inside the brush; bit 0 is solid
    int32_t texFlags = 0;  // texture-info flags of its faces (0x8000: no lightmap)
    uint8_t light = 200;   // lightmap level of its faces
    veVbspColor color{255, 255, 255};  // vertex colour of its faces
    // Light styles of its faces, one stored layer each, every layer of the
    // same level; empty: no stored light (lightmap offset -1).
    std::vector<uint8_t> styles{0};
    bool flatLight = false;  // every texel and channel exactly `light`
    float alpha = 255;       // texture-info alpha (translucent and mirror faces)
    // Texture units per world unit along both texture axes: larger gives
    // more lightmap texels (at most 36 a side) for the same face.
    float texScale = 1;
};

struct LevelTexture {
    std::string name = "PIEDRA";
    int32_t width = 16;
    int32_t height = 16;
    uint8_t layout = 9;    // 17: four bytes a texel, else three
    int32_t palette = 0;
    int32_t flags = 1;
    // width x height texels of the layout's size, rows top first; any other
    // size: the writer's checker pattern.
    std::vector<uint8_t> pixels = {};
};

using LevelEntity = std::vector<std::pair<std::string, std::string>>;

struct LevelMotion {
    int model;
    std::string text;  // one motion in the motion file format, ending in a line end
};

struct LevelDesc {
    std::vector<LevelBrush> brushes;
    std::vector<LevelTexture> textures;  // empty: one default texture
    std::vector<veVec3> modelOrigins;     // by model number; missing: centre of its brushes
    std::vector<LevelEntity> entities;
    std::vector<LevelMotion> motions;
    int paletteCount = 1;
    int skyTexture = -1;  // -1: no sky textures
    veVec3 skyAxis{0, 0, 1};
    float skySpeed = 0;
};

// The compiled tables, as they go into the file.
struct LevelTables {
    veVbspHeader header{};
    veVbspSky sky{};
    std::vector<veVbspModel> models;
    std::vector<veVbspNode> nodes;
    std::vector<veVbspLeaf> leaves;
    std::vector<int32_t> clusterVisOffsets;
    std::vector<veVbspArea> areas;
    std::vector<veVbspAreaPortal> areaPortals;
    std::vector<veVbspLeafSide> leafSides;
    std::vector<veVbspPlane> planes;
    std::vector<veVbspFace> faces;
    std::vector<int32_t> leafFaces;
    std::vector<int32_t> faceVertexIndices;
    std::vector<veVec3> vertices;
    std::vector<veVbspColor> faceVertexColors;
    std::vector<uint8_t> entityData;
    std::vector<veVbspTexInfo> texInfos;
    std::vector<veVbspTexture> textures;
    std::vector<uint8_t> texturePixels;
    std::vector<uint8_t> lightmapData;
    std::vector<uint8_t> visData;
    std::vector<veVbspPalette> palettes;
    std::string motionsText;  // chunk 24 text; empty: no motions chunk
    std::vector<int32_t> leftOut;  // chunk types not written at all
};

LevelTables Level_Compile(const LevelDesc& desc);
// Header first, models before motions, end chunk last.
std::vector<uint8_t> Level_Serialize(const LevelTables& tables);
inline std::vector<uint8_t> Level_Write(const LevelDesc& desc) { return Level_Serialize(Level_Compile(desc)); }
// The world built from a level file's bytes for this engine, read through a
// memory file as a level file on disk would be; null when it does not build.
// Empty bytes are an empty file.
veWorld* Level_BuildWorld(const std::vector<uint8_t>& bytes, const veEngine* engine);

// Entity data chunk bytes for these entities.
std::vector<uint8_t> Level_EncodeEntities(const std::vector<LevelEntity>& entities);
// A "%typedef%" entity declaring className with fields {name, type}.
void Level_AddTypedef(LevelDesc& desc, const std::string& className, const std::vector<std::pair<std::string, std::string>>& fields);
// One world brush min..max of the given contents and texture.
void Level_AddBrush(LevelDesc& desc, veVec3 min, veVec3 max, int32_t contents = 1, int texture = 0);
// Six wall brushes enclosing the open box min..max, walls of the given thickness.
void Level_AddRoom(LevelDesc& desc, veVec3 min, veVec3 max, float wall, int texture = 0);
// The "light" and "spotlight" classes as the renderer and the actor lighting
// read them: "light" radius int at 0, color at 4, style int at 20, origin at
// 24 (36 bytes); "spotlight" style int at 0, radius int at 4, color at 8,
// falloff int at 24, origin at 28, angles (degrees) at 40, cone int at 52
// (56 bytes).
void Level_AddLightClasses(LevelDesc& desc);
void Level_AddLight(LevelDesc& desc, veVec3 origin, veVec3 colour, int radius, int style = 0);
void Level_AddSpotlight(LevelDesc& desc, veVec3 origin, veVec3 colour, int radius, veVec3 angles, int cone);
void Level_AddFogLight(LevelDesc& desc, veVec3 position, veVec3 colour, float brightness, float radius);
// The smallest motion text: a motion file of version 0.EF (an empty leaf).
std::string Level_MinimalMotion();

// A Door or MovingPlat entity and the entity that names its model for it.
// Both classes share one layout, in this order.
struct LevelMoverDesc {
    std::string className = "Door";
    std::string name = "puerta1";
    int model = 1;
    int loop = 0;
    int needsUseKey = 0;
    veVec3 origin{0, 0, 0};
    std::string touchFile;
    std::string shotFile;
    std::string otherFile;
    int opensWhenShot = 0;
    int opensForOthers = 0;
    int startsMoving = 0;
    int opensForPlayers = 1;
    int retriggerWhileMoving = 0;
    int sounds = 1;
    int actionKeyOrder = 0;
    int debounceMode = 0;
};
// The "Door" and "MovingPlat" class declarations.
void Level_AddMoverClasses(LevelDesc& desc);
// The mover's entity and a "DoorModel" entity named "<name>_modelo" that
// holds its model number; the classes must be declared.
void Level_AddMover(LevelDesc& desc, const LevelMoverDesc& mover);
// A model's motion whose one path moves it by `offset` over `moveSeconds`,
// holds it there for `holdSeconds` and brings it back over `moveSeconds`,
// ending at its start pose. Text form, ending in a line end.
std::string Level_SlideMotion(veVec3 offset, float moveSeconds, float holdSeconds);
// The same motion with `pathCount` paths: the first is the slide, every
// further one moves by ten times the offset, so a reader that samples any
// path but the first shows it.
std::string Level_SlideMotionPaths(veVec3 offset, float moveSeconds, float holdSeconds, int pathCount);

// Two rooms joined by a doorway closed by a door (model 1) with its motion,
// typed entities (a player start, a light with a colour, the door) and a sky.
LevelDesc Level_DemoDesc();
// A room holding an nx x ny x nz grid of boxes of the given size and spacing;
// every box shows 5 or 6 faces. For benchmark levels.
LevelDesc Level_GridDesc(int nx, int ny, int nz, float size = 32, float spacing = 64);

// Byte offsets of chunks within a written file: {type, offset of its header}.
std::vector<std::pair<int32_t, size_t>> Level_ListChunks(const std::vector<uint8_t>& file);

} // namespace datakit
