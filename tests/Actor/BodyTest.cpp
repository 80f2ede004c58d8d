// Bodies: the body collection and "Geometry", lookups, materials, bump
// frames and the instance transform.
#include "Actor/Body.h"

#include "Actor/StrBlock.h"
#include "Actor/XFArray.h"
#include "ActorTestSupport.h"
#include "Bitmap/Bitmap.h"
#include "datakit/ActorFigures.h"

#include <cstring>

using actortest::ErrorTrail;
using actortest::MemFile;
using datakit::ActorBodyDesc;

namespace {
// Gives null when the body is refused; otherwise the caller owns it. The memory file closes on
// return, so the body has to stand without it from then on.
veBody* ReadBody(const ActorBodyDesc& desc)
{
    MemFile f{datakit::Actor_WriteBody(desc)};
    return veBody_ReadCollection(f);
}

// Reads the geometry part alone into an empty body, with no collection around it. On failure
// veBody_Destroy also clears the pointer, which is how the caller comes to get null.
veBody* ReadGeometry(const std::vector<uint8_t>& bytes)
{
    MemFile f{bytes};
    veBody* b = veBody_Create();
    if (!veBody_ReadGeometry(b, f))
        veBody_Destroy(&b);
    return b;
}
} // namespace

TEST(Body, TheFigureReadsWithItsBonesMaterialsAndBitmaps)
{
    veBody* b = ReadBody(datakit::Actor_FigureBody(0xB02020));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->boneCount, datakit::kFigureBoneCount);
    EXPECT_EQ(b->materialCount, 4);
    EXPECT_EQ(b->levelCount, 1);
    EXPECT_EQ(b->levels[0].faceCount, 15 * 12);
    veXform attach;
    int32_t parent = -2, index = -1;
    ASSERT_EQ(veBody_FindBone("Bip01 R Hand", b, &attach, &parent, &index), 1);
    EXPECT_EQ(index, datakit::kFigureRightHand);
    EXPECT_EQ(parent, datakit::kFigureRightForearm);
    EXPECT_FLOAT_EQ(attach.TY, -24.0f);
    // Bone names are matched with their case: the same name with a small r is not found.
    EXPECT_EQ(veBody_FindBone("Bip01 r hand", b, nullptr, nullptr, nullptr), 0);
    const char* name = nullptr;
    veBitmap* bitmap = nullptr;
    float r = 0;
    ASSERT_EQ(veBody_GetMaterial(b, 1, &name, &bitmap, &r, nullptr, nullptr), 1);
    EXPECT_STREQ(name, "cara");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(veBitmap_GetWidth(bitmap), 32);
    EXPECT_FLOAT_EQ(r, 255.0f);
    // Four materials make 0 to 3 the valid range, so one past the end and -1 are both refused.
    EXPECT_EQ(veBody_GetMaterial(b, 4, &name, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(veBody_GetMaterial(b, -1, &name, nullptr, nullptr, nullptr, nullptr), 0);
    veVec3 m, M;
    ASSERT_EQ(veBody_GetBoneBox(b, datakit::kFigureHead, &m, &M), 1);
    EXPECT_FLOAT_EQ(M.y, 22.0f);
    veBody_Destroy(&b);
    EXPECT_EQ(b, nullptr);
}

TEST(Body, OnlyMaterialsWithABitmapWordReadTheirFile)
{
    ActorBodyDesc d = datakit::Actor_TriBoneBody();
    d.materials[0].bitmapFile.clear();
    d.materials[1].bitmapFile.clear();
    // The word acts as a flag and not as an index: 7 still means that material 2 has its own file,
    // and it is stored as a hasBitmap of 1.
    d.materials[2].bitmapWord = 7;
    veBody* b = ReadBody(d);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->materials[0].bitmap, nullptr);
    EXPECT_EQ(b->materials[0].hasBitmap, 0);
    EXPECT_NE(b->materials[2].bitmap, nullptr);
    EXPECT_EQ(b->materials[2].hasBitmap, 1);
    veBody_Destroy(&b);

    // A word with no file behind it fails the body.
    d.materials[0].bitmapWord = 1;
    ErrorTrail trail;
    EXPECT_EQ(ReadBody(d), nullptr);
    EXPECT_TRUE(trail.Says("no bitmap file 0"));

    // A file that is no image names the material it belongs to.
    d.materials[0].bitmapFile = {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'};
    // A new trail sets a new marker, and trails read back only to the newest one. From here on the
    // earlier trail can no longer see the entries of its own read.
    ErrorTrail unreadable;
    EXPECT_EQ(ReadBody(d), nullptr);
    const std::string says = " body: bitmap file 0 of material \"" + d.materials[0].name + "\" unreadable";
    EXPECT_TRUE(unreadable.Says(says.c_str())) << says;
}

TEST(Body, LevelCounts)
{
    ActorBodyDesc d = datakit::Actor_TriBoneBody();
    // A body with no levels is valid. Its instance still transforms and simply ends up with no
    // faces.
    d.levels.clear();
    veBody* b = ReadBody(d);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->levelCount, 0);
    veBodyInst* inst = veBodyInst_Create(b);
    // One transform for each of the three bones; an array shorter than the bone count makes the
    // transform fail.
    veXFArray* joints = veXFArray_Create(3);
    ASSERT_NE(veBodyInst_Transform(joints, inst, nullptr, nullptr), nullptr);
    EXPECT_EQ(inst->faceCount, 0);
    veBodyInst_Destroy(&inst);
    veXFArray_Destroy(&joints);
    veBody_Destroy(&b);

    d.levels.assign(5, {});
    ErrorTrail trail;
    EXPECT_EQ(ReadBody(d), nullptr);
    EXPECT_TRUE(trail.Says("level count 5"));
    // Four levels are accepted where five were refused, so the count may run from 0 to 4. Each
    // level is a copy of the same 12 faces.
    d.levels.assign(4, datakit::Actor_TriBoneBody().levels[0]);
    b = ReadBody(d);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->levels[3].faceCount, 12);
    veBody_Destroy(&b);
}

TEST(Body, BadGeometryIsRefusedWithTheTrail)
{
    const ActorBodyDesc good = datakit::Actor_TriBoneBody();
    struct Case {
        const char* says;
        void (*change)(ActorBodyDesc&);
    };
    // This body has three bones and three materials, so index 3 is the first bad one for either. A
    // bone's parent must also have a lower index than the bone itself: bone 2 can't name itself
    // and bone 1 can't name bone 2, which rules out loops.
    const Case cases[] = {
        {"vertex index 70", [](ActorBodyDesc& d) { d.levels[0][3].vertex[1] = 70; }},
        {"vertex index -1", [](ActorBodyDesc& d) { d.levels[0][0].vertex[0] = -1; }},
        {"normal index 9", [](ActorBodyDesc& d) { d.levels[0][0].normal[2] = 9; }},
        {"material 3", [](ActorBodyDesc& d) { d.levels[0][0].material = 3; }},
        {"bone 2 parent 2", [](ActorBodyDesc& d) { d.bones[2].parent = 2; }},
        {"bone 1 parent 2", [](ActorBodyDesc& d) { d.bones[1].parent = 2; }},
        {"vertex 0 bone 3", [](ActorBodyDesc& d) { d.vertices[0].bone = 3; }},
        {"normal 0 bone -1", [](ActorBodyDesc& d) { d.normals[0].bone = -1; }},
    };
    for (const Case& c : cases) {
        ActorBodyDesc d = good;
        c.change(d);
        ErrorTrail trail;
        EXPECT_EQ(ReadBody(d), nullptr) << c.says;
        EXPECT_TRUE(trail.Says(c.says)) << c.says;
        EXPECT_TRUE(trail.Names("body"));
    }
    // Counts: a name list that does not match, 16-bit counts that turn
    // negative, face counts past the file, a truncated file.
    const std::vector<uint8_t> geometry = datakit::Actor_WriteGeometry(good);
    // Works on a fresh copy each time, so the good bytes stay good. It does not check the range:
    // at plus n must lie within the geometry.
    auto patched = [&](size_t at, const void* value, size_t n) {
        std::vector<uint8_t> b = geometry;
        std::memcpy(b.data() + at, value, n);
        return b;
    };
    // Read as a signed 16-bit number this is -32768, so the vertex count turns negative.
    const uint16_t big = 0x8000;
    // Goes over the last face count. Twelve faces of 14 bytes are 168, and the count itself takes
    // 4, so it begins 172 bytes before the end, with far too little data behind it for that many
    // faces.
    const int32_t huge = 0x7FFFFFFF;
    const int32_t version = 242;
    std::vector<std::vector<uint8_t>> bad = {
        patched(32, &big, 2),              // vertex count
        patched(4, &version, 4),
        patched(0, "BOD_", 4),
        std::vector<uint8_t>(geometry.begin(), geometry.end() - 1),
        std::vector<uint8_t>(geometry.begin(), geometry.begin() + 40),
    };
    // The last level's face count sits before its 12 faces.
    bad.push_back(patched(geometry.size() - 12 * 14 - 4, &huge, 4));
    for (const std::vector<uint8_t>& bytes : bad) {
        ErrorTrail trail;
        EXPECT_EQ(ReadGeometry(bytes), nullptr);
        EXPECT_TRUE(trail.Names("body"));
    }
    ActorBodyDesc fewNames = good;
    fewNames.materials.pop_back();
    // The faces go together with the last material, because a face that still named material 2
    // would now be out of range and the read would be refused.
    fewNames.levels[0].clear();
    std::vector<uint8_t> g = datakit::Actor_WriteGeometry(fewNames);
    veBody* b = ReadGeometry(g);
    ASSERT_NE(b, nullptr);
    veBody_Destroy(&b);
}

TEST(Body, AnAddedMaterialComesOnce)
{
    veBody* b = ReadBody(datakit::Actor_TriBoneBody());
    ASSERT_NE(b, nullptr);
    veBitmap* extra = veBitmap_Create(1, 4, 4, 3);
    int32_t index = -1;
    ASSERT_EQ(veBody_AddMaterial(b, extra, 10, 20, 30, &index), 1);
    EXPECT_EQ(index, 3);
    // The body takes its own hold next to the caller's, 1 to 2, and gives it back when it is
    // destroyed. The caller still has to destroy its bitmap.
    EXPECT_EQ(extra->references, 2);
    ErrorTrail trail;
    EXPECT_EQ(veBody_AddMaterial(b, nullptr, 1, 2, 3, &index), 0);
    EXPECT_TRUE(trail.Names("body"));
    const char* name = nullptr;
    float g = 0;
    veBody_GetMaterial(b, 3, &name, nullptr, nullptr, &g, nullptr);
    // veBody_AddMaterial takes no name, so an added material carries this fixed one.
    EXPECT_STREQ(name, "nombre material");
    EXPECT_FLOAT_EQ(g, 20.0f);
    int32_t at = 0;
    ASSERT_EQ(veBody_FindMaterialByPrefix("BN", &at, b, &name, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(at, 1);
    EXPECT_STREQ(name, "BN0metal");
    veBody_Destroy(&b);
    EXPECT_EQ(extra->references, 1);
    veBitmap_Destroy(&extra);
}

TEST(Body, InstancesPoseVerticesAndNormals)
{
    ActorBodyDesc d = datakit::Actor_TriBoneBody();
    // With transform off, the vertex skips its bone. At x 1000 it would push the box far past the
    // limit of 200 checked below if it were counted.
    d.vertices[5].transform = false;
    d.vertices[5].x = 1000;  // far outside what the bones place
    veBody* b = ReadBody(d);
    ASSERT_NE(b, nullptr);
    veBodyInst* inst = veBodyInst_Create(b);
    veXFArray* joints = veXFArray_Create(3);
    veXform* x = joints->transforms;
    x[1] = veXform{0, -1, 0, 1, 0, 0, 0, 0, 1, 100, 0, 0};  // a quarter turn about z, moved
    const veVec3 scale{2, 1, 1};
    // Scale comes first, then the bone, which takes (x, y, z) to (100 - y, x, z). Vertex 0 at (10,
    // 0, -10) is scaled to (20, 0, -10) and lands at (100, 20, -10), which also explains the box's
    // top of 20 in y.
    ASSERT_EQ(veBodyInst_Transform(joints, inst, &scale, nullptr), inst);
    EXPECT_EQ(inst->faceCount, 12);
    EXPECT_EQ(inst->facesDirty, 0);
    // Vertex 0 of the box: body (10, 0, -10) on bone 1, x doubled, then turned.
    const veBodyVertex& v0 = b->vertices[0];
    EXPECT_FLOAT_EQ(inst->vertices[0].position.x, 100 - v0.position.y);
    EXPECT_FLOAT_EQ(inst->vertices[0].position.y, 2 * v0.position.x);
    EXPECT_EQ(inst->vertices[0].bone, 1);
    // The skipped vertex keeps the body's own position and stays out of the box.
    EXPECT_FLOAT_EQ(inst->vertices[5].position.x, 1000.0f);
    EXPECT_LT(inst->boxMax.x, 200.0f);
    EXPECT_FLOAT_EQ(inst->boxMax.y, 20.0f);
    // Normals turn with the bone, without scale.
    const veVec3 n0 = b->normals[0].normal;
    // The same quarter turn takes a normal to (-y, x, z). The bone's shift of 100 must not show up
    // here, since a normal is a direction.
    EXPECT_FLOAT_EQ(inst->normals[0].x, -n0.y);
    EXPECT_FLOAT_EQ(inst->normals[0].y, n0.x);

    // With a view transform the vertex matrix is view * bone.
    veXform view;
    veXform_SetTranslation(&view, 0, 0, -500);
    // A null scale means none. The turn about z leaves z alone, so only the view's shift changes
    // it: -10 becomes -510.
    veBodyInst_Transform(joints, inst, nullptr, &view);
    EXPECT_FLOAT_EQ(inst->vertices[0].position.z, v0.position.z - 500);

    // Two transforms for three bones would leave bone 2 without one, so the call returns null and
    // not the instance.
    veXFArray* short1 = veXFArray_Create(2);
    ErrorTrail trail;
    EXPECT_EQ(veBodyInst_Transform(short1, inst, nullptr, nullptr), nullptr);
    EXPECT_TRUE(trail.Names("bodyinst"));
    veXFArray_Destroy(&short1);
    veXFArray_Destroy(&joints);
    veBodyInst_Destroy(&inst);
    EXPECT_EQ(inst, nullptr);
    veBody_Destroy(&b);
}

TEST(Body, BumpFramesAndColours)
{
    ActorBodyDesc d = datakit::Actor_TriBoneBody();
    d.vertices.push_back({0, 0, 0, 0, 0, 1, true});  // used by no face
    veBody* b = ReadBody(d);
    ASSERT_NE(b, nullptr);
    // The frames are built once for a body; a second call finds them there and returns 0.
    ASSERT_EQ(veBody_BuildBumpFrames(b), 1);
    EXPECT_EQ(veBody_BuildBumpFrames(b), 0);
    // The extra vertex was pushed last, so it has the highest index. Each vertex owns nine floats,
    // three vectors of three, and one that no face uses keeps them all at zero.
    const int32_t unused = b->vertexCount - 1;
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(b->bumpFrames[unused * 9 + i], 0.0f);
    // Every used vertex has a unit frame whose N is its corner's normal.
    const float* f = b->bumpFrames;
    // Checked on vertex 0: floats 0 to 2 are the first vector, of length one, and floats 6 to 8
    // are N, at a right angle to it.
    EXPECT_NEAR(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 1.0f, 1e-5f);
    EXPECT_NEAR(f[0] * f[6] + f[1] * f[7] + f[2] * f[8], 0.0f, 1e-5f);

    veXform bones[3];
    for (veXform& x : bones)
        veXform_SetIdentity(&x);
    // Goes in as 1 and is cleared by the first call, so the second call below runs with 0.
    int reset = 1;
    veBodyColour c{};
    veBody_BumpColour(b, 50, 60, 70, bones, unused, &c, &reset);
    EXPECT_EQ(reset, 0);
    // Each channel is 127.5 plus 127.5 times the light's share along one frame vector. An all-zero
    // frame gives a share of 0 and so the middle value, and a full share of 1 gives 255.
    EXPECT_FLOAT_EQ(c.r, 127.5f);
    EXPECT_FLOAT_EQ(c.g, 127.5f);
    EXPECT_FLOAT_EQ(c.b, 127.5f);
    // A light straight along a vertex's N gives N the full 255.
    const veVec3 n{f[6], f[7], f[8]};
    // The light vector is about 1000 long, yet the colour stops at 255: only its direction counts.
    veBody_BumpColour(b, n.x * 1000, n.y * 1000, n.z * 1000, bones, 0, &c, &reset);
    EXPECT_NEAR(c.b, 255.0f, 0.5f);
    EXPECT_FLOAT_EQ(c.a, 0.0f);
    veBody_Destroy(&b);
}
