// Surfaces: texture coordinates, lightmap extents and placement, texel grid,
// vertex colours and flags.
#include "WorldTestSupport.h"

#include "World/Surface.h"
#include "datakit/LevelScenes.h"
#include "World/WorldRecord.h"

#include <cmath>

using namespace datakit;
using worldtest::FreeWorld;

namespace {

// One quad on the floor plane z = 0 spanning u0..u1 along x, v0..v1 along y,
// seen from above (an open leaf over a solid one).
struct FaceSpec {
    float u0 = 0, u1 = 32, v0 = 0, v1 = 32;
    veVec3 sAxis{1, 0, 0};
    veVec3 tAxis{0, 1, 0};
    // SingleFace copies the shift and scales into the texture info but leaves them out of the
    // lightmap size it records, which follows the corners and the x part of sAxis alone.
    float sShift = 0, sScale = 1, tScale = 1;
    int32_t texFlags = 0;
    int32_t leafContents = 0;
    int32_t textureWidth = 16;
    // A 255 ends the list: SingleFace stores one block of light for each entry before the first
    // 255, so the default has one style.
    uint8_t styles[4] = {0, 255, 255, 255};
    int widthChange = 0;    // recorded width minus the one the axes give
    // When false, the face gets lightmap offset -1 and the level no light data, though the face
    // still records a lightmap size.
    bool storedLight = true;
};

// Counts the points of a 16-unit grid needed to cover lo to hi, both ends included. From -8 to 40
// the grid runs from -16 to 48: 3 - (-1) + 1 = 5.
int Extent(float lo, float hi)
{
    return static_cast<int>(std::ceil(hi / 16) - std::floor(lo / 16)) + 1;
}

// Fills by hand the tables of the smallest level that holds the face: one model, one node, two
// leaves, one plane and one texture. Writing the records directly lets a case store values that
// contradict each other, such as a recorded width that differs from the extent.
LevelTables SingleFace(const FaceSpec& s)
{
    LevelTables t;
    std::memcpy(t.header.tag, "VBSP", 5);
    t.header.version = kVbspVersion;
    for (int32_t& tex : t.sky.textures)
        tex = -1;
    veVbspModel m{};
    m.rootNode = 0;
    m.leafCount = 2;
    t.models.push_back(m);
    veVbspNode n{};
    // A negative child c names leaf -1 - c, so -1 is the open leaf in front of the plane and -2
    // the solid one behind it.
    n.children[0] = -1;
    n.children[1] = -2;
    n.faceCount = 1;
    // The face is flat, so the box gets one unit of thickness on either side of z = 0.
    n.boxMin = veVec3{s.u0, s.v0, -1};
    n.boxMax = veVec3{s.u1, s.v1, 1};
    t.nodes.push_back(n);
    veVbspLeaf open{};
    open.contents = s.leafContents;
    open.leafFaceCount = 1;
    open.cluster = -1;
    veVbspLeaf solid{};
    solid.contents = 1;
    // The solid leaf lists no faces; its empty range starts at the end of the one-entry leafFaces
    // table.
    solid.firstLeafFace = 1;
    solid.cluster = -1;
    t.leaves = {open, solid};
    t.leafFaces = {0};
    t.planes.push_back(veVbspPlane{{0, 0, 1}, 0, 2});
    const veVec3 corners[4] = {{s.u0, s.v0, 0}, {s.u1, s.v0, 0}, {s.u1, s.v1, 0}, {s.u0, s.v1, 0}};
    for (int i = 0; i < 4; ++i) {
        t.faceVertexIndices.push_back(i);
        t.vertices.push_back(corners[i]);
        // Red differs at each corner (0, 10, 20, 30), so a test can tell which vertex a colour
        // came from.
        t.faceVertexColors.push_back(veVbspColor{10.0f * i, 20, 30});
    }
    veVbspFace f{};
    f.vertexCount = 4;
    f.texInfo = 0;
    std::memcpy(f.styles, s.styles, 4);
    int styles = 0;
    while (styles < 4 && s.styles[styles] != 255)
        ++styles;
    // The minimum and maximum below keep the range in order when sAxis points along -x. An axis of
    // length 0 folds it to a single point, recorded as width 1.
    const float su0 = s.u0 * s.sAxis.x, su1 = s.u1 * s.sAxis.x;
    f.lightmapWidth = Extent(std::fmin(su0, su1), std::fmax(su0, su1)) + s.widthChange;
    f.lightmapHeight = Extent(s.v0, s.v1);
    f.lightmapOffset = s.storedLight ? 0 : -1;
    // Three bytes a texel for each style: the default 3 x 3 face with one style takes 27, plus the
    // one extra byte.
    if (s.storedLight)
        t.lightmapData.assign(1 + static_cast<size_t>(f.lightmapWidth * f.lightmapHeight * 3 * styles), 100);
    t.faces.push_back(f);
    veVbspTexInfo ti{};
    ti.sAxis = s.sAxis;
    ti.tAxis = s.tAxis;
    ti.sShift = s.sShift;
    ti.sScale = s.sScale;
    ti.tScale = s.tScale;
    ti.flags = s.texFlags;
    ti.alpha = 255;
    t.texInfos.push_back(ti);
    veVbspTexture tex{};
    std::memcpy(tex.name, "SUELO", 6);
    tex.flags = 1;
    tex.width = s.textureWidth;
    tex.height = 16;
    t.textures.push_back(tex);
    t.texturePixels.assign(1 + static_cast<size_t>(s.textureWidth) * 16 * 3, 9);
    t.palettes.push_back(veVbspPalette{});
    return t;
}

// Gives null when the world refuses the level, which PerFaceCases relies on; otherwise the caller
// frees the world with FreeWorld.
veWorld* BuildFace(const FaceSpec& s) { return worldtest::BuildBytes(Level_Serialize(SingleFace(s))); }

TEST(Surfaces, LightmapPlacementAndGrid)
{
    FaceSpec face;
    face.u0 = -8;
    face.u1 = 40;
    veWorld* w = BuildFace(face);
    ASSERT_NE(w, nullptr);
    const veSurface& s = w->bsp->surfaces[0];
    EXPECT_EQ(s.lightmapWidth, 5);
    EXPECT_EQ(s.lightmapHeight, 3);
    // The grid starts at the multiple of 16 at or below the face's edge: -8 goes down to -16,
    // while an edge at 0 stays.
    EXPECT_EQ(s.lightmapMinU, -16);
    EXPECT_EQ(s.lightmapMinV, 0);
    EXPECT_EQ(s.faceIndex, 0);
    EXPECT_EQ(s.flags, veSurface_Lightmapped);
    EXPECT_EQ(s.styleCount, 1);
    EXPECT_EQ(s.uStepFixed, 16 * 1024);
    EXPECT_EQ(s.uScaleFixed, 1024);
    // Texel (0, 0) one unit in front of the face, 16 units a texel.
    EXPECT_FLOAT_EQ(s.origin.x, -16);
    EXPECT_FLOAT_EQ(s.origin.y, 0);
    EXPECT_FLOAT_EQ(s.origin.z, 1);
    EXPECT_FLOAT_EQ(s.stepU.x, 16);
    EXPECT_FLOAT_EQ(s.stepU.y, 0);
    EXPECT_FLOAT_EQ(s.stepV.y, 16);
    // The box follows the polygon's own corners, not the wider texel grid that starts at -16.
    EXPECT_FLOAT_EQ(s.box.Min.x, -8);
    EXPECT_FLOAT_EQ(s.box.Max.y, 32);
    const veSurfaceVertex& v1 = w->bsp->surfaceVertices[1];
    EXPECT_FLOAT_EQ(v1.u, 40);
    EXPECT_FLOAT_EQ(v1.r, 255) << "no vertex colours without 0x60";
    // The centre lies 12 units outside the box's edge at x = -8 and within its y and z ranges, so
    // a half size of 12 just touches and 11 falls short.
    const veVec3 centre{-20, 16, 0};
    EXPECT_EQ(veSurface_BoxTouchesCube(&s, &centre, 12), 1);
    EXPECT_EQ(veSurface_BoxTouchesCube(&s, &centre, 11), 0);
    // The cursor starts at 0 and carries the position between calls; null marks the end of the
    // walk.
    int cursor = 0;
    EXPECT_EQ(veSurface_NextLightmapped(w, &cursor), &s);
    EXPECT_EQ(veSurface_NextLightmapped(w, &cursor), nullptr);
    FreeWorld(w);
}

TEST(Surfaces, PerFaceCases)
{
    struct Case {
        const char* what;
        FaceSpec face;
        // 0 means that the world must refuse the level.
        int width;         // the surface's lightmap width when it builds
        const char* says;  // else the Surface entry's text, naming the face
    };
    std::vector<Case> cases;
    {
        FaceSpec s;
        // 560 / 16 + 1 = 36 texels, the widest lightmap accepted; the 576 below gives 37.
        s.u1 = 560;
        cases.push_back({"an extent of 36 texels", s, 36, ""});
        s.u1 = 576;
        s.storedLight = false;
        cases.push_back({"an extent of 37 texels", s, 0, " surfaces: face 0: lightmap of 37 x 3 texels, at most 36 x 36"});
    }
    {
        // The record's size is taken even a texel off the axes' extent.
        FaceSpec s;
        // The axes give 3 texels for the default face, so the recorded widths here are 2 and then
        // 4, and the surface keeps the recorded one. Each case copies s, so changes made to it
        // later don't reach cases already added, but they do carry over into the next ones.
        s.widthChange = -1;
        cases.push_back({"a recorded size one under the axes' extent", s, 2, ""});
        s.widthChange = 1;
        cases.push_back({"a recorded size one over the axes' extent", s, 4, ""});
        s.storedLight = false;
        s.widthChange = -3;
        cases.push_back({"a recorded width of 0", s, 0,
                         " surfaces: face 0: lightmap recorded as 0 x 3, a lightmap holds 1 x 1 to 36 x 36"});
        // 3 + 40 = 43 is refused even with no light data to read, so the recorded size is checked
        // on its own.
        s.widthChange = 40;
        cases.push_back({"a recorded width past 36 on a face without stored light", s, 0,
                         " surfaces: face 0: lightmap recorded as 43 x 3, a lightmap holds 1 x 1 to 36 x 36"});
        s.storedLight = true;
        s.widthChange = 0;
        s.sAxis = veVec3{0, 0, 0};
        cases.push_back({"a texture axis of length 0", s, 0, " surfaces: face 0 texture info 0: texture axes of length 0 and 1"});
        // The axis is put back first, so that the zero scale is the only thing wrong with this
        // case.
        s.sAxis = veVec3{1, 0, 0};
        s.tScale = 0;
        cases.push_back({"a texture scale of 0", s, 0, " surfaces: face 0 texture info 0: scales 1, 0 and shifts 0, 0"});
    }
    for (const Case& c : cases) {
        worldtest::ErrorTrail trail;
        veWorld* w = BuildFace(c.face);
        EXPECT_EQ(w != nullptr, c.width > 0) << c.what;
        if (w) {
            EXPECT_EQ(w->bsp->surfaces[0].lightmapWidth, c.width) << c.what;
            FreeWorld(w);
        } else {
            EXPECT_TRUE(trail.Names("Surface")) << c.what;
            EXPECT_TRUE(trail.Has(c.says)) << c.what;
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the entry begins with the World text.
            EXPECT_EQ(zvtest::ErrorEntry(0).rfind(" World ", 0), 0u) << c.what;
        }
    }
}

TEST(Surfaces, FlagsStylesOffsetsAndColours)
{
    struct Case {
        const char* what;
        FaceSpec face;
        uint32_t flags;
        int32_t styleCount;
    };
    std::vector<Case> cases;
    FaceSpec s;
    s.texFlags = veTexInfo_NoLightmap;
    s.storedLight = false;
    cases.push_back({"no lightmap", s, 0, 1});
    // Starting again from the defaults keeps one case's settings out of the next.
    s = FaceSpec{};
    s.styles[1] = 3;
    cases.push_back({"styles 0 and 3", s, veSurface_Lightmapped | veSurface_AnimatedStyles, 2});
    s = FaceSpec{};
    // Vertex colours add no surface flag; they show only in the vertex's red, checked below.
    s.texFlags = veTexInfo_Translucent | veTexInfo_VertexColors;
    cases.push_back({"translucent with vertex colours", s, veSurface_Lightmapped | veSurface_Translucent, 1});
    s = FaceSpec{};
    // The face's own record stays as it was: the wobble flag comes from the contents of the leaf
    // that lists it.
    s.leafContents = 0x10;
    cases.push_back({"listed by a marked leaf", s, veSurface_Lightmapped | veSurface_Wobbles, 1});
    for (const Case& c : cases) {
        veWorld* w = BuildFace(c.face);
        ASSERT_NE(w, nullptr) << c.what;
        const veSurface& surface = w->bsp->surfaces[0];
        EXPECT_EQ(surface.flags, c.flags) << c.what;
        EXPECT_EQ(surface.styleCount, c.styleCount) << c.what;
        // The record still says 3 x 3 here, but a surface without a lightmap reports width 0 and
        // the walk passes over it.
        if (!(c.flags & veSurface_Lightmapped)) {
            EXPECT_EQ(surface.lightmapWidth, 0) << c.what;
            EXPECT_EQ(surface.faceIndex, 0) << c.what;
            int cursor = 0;
            EXPECT_EQ(veSurface_NextLightmapped(w, &cursor), nullptr) << c.what;
        }
        const veSurfaceVertex& v = w->bsp->surfaceVertices[2];
        // Corner 2 was stored with red 10 * 2 = 20; without the flag the stored colour is ignored
        // and red is 255.
        EXPECT_FLOAT_EQ(v.r, (c.face.texFlags & veTexInfo_VertexColors) ? 20 : 255) << c.what;
        FreeWorld(w);
    }

    FaceSpec shifted;
    shifted.sShift = 70;
    shifted.textureWidth = 64;
    veWorld* w = BuildFace(shifted);
    ASSERT_NE(w, nullptr);
    // The shift is reduced by whole texture widths: 70 - 64 = 6.
    EXPECT_FLOAT_EQ(w->bsp->surfaces[0].textureOffsetU, 6);
    FreeWorld(w);
}

TEST(Surfaces, EveryFaceOfAWrittenLevel)
{
    const LevelTables tables = Level_Compile(Scene_DoorRooms());
    veWorld* w = worldtest::BuildBytes(Level_Serialize(tables));
    ASSERT_NE(w, nullptr);
    const veBspData* b = w->bsp;
    int lightmapped = 0, marked = 0;
    for (int32_t f = 0; f < b->faceCount; ++f) {
        const veSurface& s = b->surfaces[f];
        ASSERT_TRUE(s.flags & veSurface_Lightmapped) << f;
        EXPECT_EQ(s.faceIndex, f);
        EXPECT_EQ(s.lightmapWidth, b->faces[f].lightmapWidth);
        EXPECT_EQ(s.lightmapHeight, b->faces[f].lightmapHeight);
        // The remainder is 0 for negative multiples of 16 too, so this holds on both sides of the
        // origin.
        EXPECT_EQ(s.lightmapMinU % 16, 0);
        ++lightmapped;
        if (s.flags & veSurface_Wobbles)
            ++marked;
    }
    // Keeps the checks in the loop from passing on a level with hardly any faces.
    EXPECT_GT(lightmapped, 20);
    EXPECT_GT(marked, 0) << "the floor under the pool";
    int cursor = 0, walked = 0;
    while (veSurface_NextLightmapped(w, &cursor))
        ++walked;
    // The walk must give as many surfaces as the loop counted, neither skipping nor repeating one.
    EXPECT_EQ(walked, lightmapped);
    FreeWorld(w);
}

} // namespace
