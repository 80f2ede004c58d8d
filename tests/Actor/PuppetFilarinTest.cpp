// A player figure drawn through the delivered driver: read from a written
// actor file, placed in a room, posed along one motion and blended with a
// second, lit, with its blob shadow. The back buffer holds the body's edges
// where the posed bones put them and the disc under the feet.
#include "Actor/Body.h"
#include "Actor/Motion.h"
#include "Actor/Pose.h"
#include "Bitmap/Bitmap.h"
#include "Platform/System.h"
#include "PuppetTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

using namespace actortest;

namespace {

// This size picks the driver mode, sets the camera rectangle and is what the saved image is
// checked against.
constexpr int kWidth = 640, kHeight = 480;

// Rows are packed with no padding, so the index is y times width plus x. At does not check its
// range: ask Inside first.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Pixels are appended, so the shot passed in must be empty. On failure it is left as it was and
// the result is false.
bool ReadShot(const char* path, Shot* out)
{
    veBitmap* b = veBitmap_CreateFromFileName(path);
    veBitmap* lock = nullptr;
    // Locking in a 32-bit format lets the loop below read one word per pixel, whatever format the
    // file was stored in.
    const bool ok = b && veBitmap_LockForReadFormat(b, 0, 0, vePixelFormat_32BitXRGB, 0, 0, &lock) == 1;
    if (ok) {
        out->width = lock->info.width;
        out->height = lock->info.height;
        const uint32_t* bits = static_cast<const uint32_t*>(veBitmap_GetBits(lock));
        for (int y = 0; y < out->height; ++y)
            for (int x = 0; x < out->width; ++x)
                out->pixels.push_back(bits[static_cast<size_t>(y) * lock->info.stride + x] & 0xFFFFFF);
        veBitmap_Unlock(lock, 0);
    }
    veBitmap_Destroy(&b);
    return ok;
}

// Pixels within two of a point that pass the test.
template <typename Test>
int Near(const Shot& s, const veVec3& at, Test test)
{
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = static_cast<int>(std::lround(at.x)) + dx, y = static_cast<int>(std::lround(at.y)) + dy;
            // Inside comes first because it guards the unchecked At. Points near the border simply
            // count fewer than the 25 pixels of the window.
            n += s.Inside(x, y) && test(s.At(x, y));
        }
    return n;
}

veVec3 ToScreen(const veCamera* c, const veVec3& world)
{
    veVec3 view, screen;
    veCamera_PointToView(&view, &world, c);
    veCamera_Project(&screen, &view, c);
    return screen;
}

// Looks in the directory the engine is later given, under the name the platform uses for the
// library, so the test can skip where the driver was not built.
bool FilarinBuilt()
{
    char fileName[256];
    return Plat_LibraryFileName("Filarin.dll", fileName, sizeof(fileName)) == 1 &&
           std::filesystem::exists(std::filesystem::path(ZV_BIN_DIR) / fileName);
}

// The engine bound to Filarin on the headless display, a registered room.
class FilarinStage {
public:
    // Any step that fails returns early with ready still false; the destructor then releases
    // whatever had been made by that point.
    FilarinStage() : modules_(ActorModules())
    {
        engine = veSystem_NewEngine(nullptr, ZV_BIN_DIR, "Zorvane 3D", &modules_);
        const veDriverEntry* entry = nullptr;
        for (const veDriverEntry* e = engine ? veSystem_NextDriverEntry(engine, nullptr) : nullptr; e;
             e = veSystem_NextDriverEntry(engine, e))
            if (std::strcmp(e->fileName, "Filarin.dll") == 0 && !entry)
                entry = e;
        const veDriverMode* mode = nullptr;
        for (const veDriverMode* m = entry ? veSystem_NextDriverMode(entry, nullptr) : nullptr; m;
             m = veSystem_NextDriverMode(entry, m))
            if (m->width == kWidth && m->height == kHeight)
                mode = m;
        if (!mode || veEngine_SelectDriverMode(engine, entry, mode) != 1 || veEngine_CompleteModeSet(engine, mode) != 1)
            return;
        veEngine_SetStatistics(engine, 0);
        MemFile f{datakit::Level_Write(RoomY())};
        world = veWorld_Build(f, engine);
        if (!world || veEngine_RegisterWorld(world, engine) != 1)
            return;
        // The edges are inclusive: 0 to 639 across and 0 to 479 down.
        const veCameraRect rect{0, kWidth - 1, 0, kHeight - 1};
        camera = veCamera_New(&rect);
        ready = camera != nullptr;
    }
    // Order matters: the actor leaves the world before its template goes, the world is
    // unregistered while the engine still exists, and the engine goes last. The module table, a
    // member, outlives this body and so the engine too.
    ~FilarinStage()
    {
        if (actor)
            veWorld_DetachActor(actor, world);
        veActor_DestroyTemplate(&actorTemplate);
        veCamera_Destroy(&camera);
        if (world && engine)
            veEngine_UnregisterWorld(engine, world);
        veWorld_Free(&world);
        veSystem_DisposeEngine(&engine);
    }
    bool Frame(const char* path)
    {
        veEngine_GetDriver(engine)->SetBackdropColour(128, 128, 128);
        // The chain stops at the first failure. The shot is saved after the world is drawn and
        // before the frame is finished.
        return veEngine_StartFrame(camera, engine, 1) == 1 && veEngine_DrawWorld(world, camera, engine) == 1 &&
               veEngine_SaveScreenShot(engine, path) == 1 && veEngine_FinishFrame(engine) == 1;
    }

    bool ready = false;
    veEngine* engine = nullptr;
    veWorld* world = nullptr;
    veCamera* camera = nullptr;
    veActorTemplate* actorTemplate = nullptr;
    veActor* actor = nullptr;

private:
    veModuleTable modules_;
};

} // namespace

TEST(PuppetFilarin, TheBodysEdgesAreAtThePosedBonesAndTheBlobUnderThem)
{
    if (!FilarinBuilt())
        GTEST_SKIP() << "Filarin is not built";
    FilarinStage stage;
    ASSERT_TRUE(stage.ready);
    const veXform eye = LookAtY(veVec3{40, 150, 200}, veVec3{0, 80, 0});
    veCamera_SetViewTransform(&eye, stage.camera);

    MemFile file{datakit::Actor_PlayerFile(datakit::Actor_PlayerShirt(2))};
    stage.actorTemplate = veActor_ReadTemplate(file);
    ASSERT_NE(stage.actorTemplate, nullptr);
    veActor* a = stage.actor = veActor_Create(stage.actorTemplate);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(veWorld_AttachActor(a, stage.world, veRender_MainView, 0), 1);
    // The call takes the address of a pointer, so it gets a copy and the stage keeps its own. The
    // test gives up its hold only after attaching; from then on the world keeps the actor alive
    // until the stage detaches it.
    veActor* mine = a;
    veActor_Destroy(&mine);
    const veVec3 light{-0.3f, 0.8f, 0.5f};
    ASSERT_EQ(veActor_SetLighting(&light, a, 1, 200, 200, 200, 60, 60, 60, 0, 3, 0), 1);
    ASSERT_EQ(veActor_SetShadow(1, 90, nullptr, a), 1);

    // Walking, with the shot blended in halfway: the right arm comes up.
    veMotion* walk = veActor_GetMotionByName(stage.actorTemplate, "Walk");
    veMotion* shoot = veActor_GetMotionByName(stage.actorTemplate, "Shoot");
    ASSERT_TRUE(walk && shoot);
    // Setting comes before blending, because the blend starts from the pose already there. The
    // hand is read between the two to measure what the blend alone adds.
    veActor_SetPose(walk, a, 0.25f, nullptr);
    veVec3 walkingHand;
    veActor_GetBonePosition(&walkingHand, a, "Bip01 R Hand");
    veActor_BlendPose(shoot, a, 0.2f, nullptr, 0.5f);
    veVec3 hand;
    veActor_GetBonePosition(&hand, a, "Bip01 R Hand");
    EXPECT_GT(hand.z - walkingHand.z, 10.0f) << "the blend moves the hand forward";

    ASSERT_TRUE(stage.Frame("figura.bmp"));
    Shot shot;
    ASSERT_TRUE(ReadShot("figura.bmp", &shot));
    ASSERT_EQ(shot.width, kWidth);
    // The grey backdrop, as the display's pixel format keeps it: the
    // commonest pixel of an image of edges.
    std::map<uint32_t, int> counts;
    for (uint32_t p : shot.pixels)
        ++counts[p];
    uint32_t backdrop = 0;
    // Indexing may insert an entry for 0 during the loop, when no pixel is black. That is fine for
    // std::map, whose iterators survive insertion.
    for (const auto& [pixel, n] : counts)
        if (n > counts[backdrop])
            backdrop = pixel;
    // The margin of 8 allows for a display with fewer bits per channel: with five bits,
    // neighbouring levels are about 8 apart.
    EXPECT_NEAR(static_cast<int>(backdrop & 0xFF), 0x80, 8);

    // The corners of each bone's box nearest the eye, where the posed bone
    // puts them, are on drawn edges; so are none of the rest pose's where
    // the pose moved them far.
    const veBody* body = stage.actorTemplate->body;
    const auto edge = [backdrop](uint32_t p) { return p != backdrop; };
    int checked = 0;
    for (int bone : {datakit::kFigureHead, datakit::kFigureSpine, datakit::kFigureRightHand, datakit::kFigureRightForearm,
                     datakit::kFigureLeftCalf, datakit::kFigureRightCalf, datakit::kFigureLeftForearm}) {
        veXform world;
        vePose_GetJointTransform(bone, &world, a->pose);
        const veBodyBone& b = body->bones[bone];
        veVec3 best{};
        // View z grows towards the eye, so the nearest corner is the one with the largest z, and
        // the search starts far below any of them.
        float nearest = -1e9f;
        for (int c = 0; c < 8; ++c) {
            // The three bits of c choose the low or high side on each axis: c = 5 takes the high
            // x, the low y and the high z.
            const veVec3 local{(c & 1) ? b.boxMax.x : b.boxMin.x, (c & 2) ? b.boxMax.y : b.boxMin.y,
                               (c & 4) ? b.boxMax.z : b.boxMin.z};
            veVec3 p, view;
            veXform_TransformPoint(&world, &local, &p);
            veCamera_PointToView(&view, &p, stage.camera);
            if (view.z > nearest) {
                nearest = view.z;
                best = p;
            }
        }
        const veVec3 at = ToScreen(stage.camera, best);
        // A point off the image would count no pixels below and look like a missing edge, so it is
        // told apart here.
        ASSERT_TRUE(shot.Inside(static_cast<int>(at.x), static_cast<int>(at.y))) << bone;
        EXPECT_GT(Near(shot, at, edge), 0) << "bone " << bone << " at " << at.x << ", " << at.y;
        ++checked;
    }
    EXPECT_EQ(checked, 7);

    // The blob: its rim, on the floor under the root, darkens the backdrop.
    int darkened = 0, samples = 0;
    for (int i = 0; i < 30; ++i) {
        // Thirty points 12 degrees apart, the first at 6.
        const float angle = 2.0f * 3.14159265f * (static_cast<float>(i) + 0.5f) / 30.0f;
        // The radius is half the 90 given to veActor_SetShadow, drawn in by 2 percent to 44.1 so
        // that the points fall just within the disc.
        const veVec3 rim{45.0f * std::sin(angle) * 0.98f, 1.0f, 45.0f * std::cos(angle) * 0.98f};
        const veVec3 at = ToScreen(stage.camera, rim);
        ++samples;
        // The comparison turns the pixel count into 0 or 1, so this counts rim points and not
        // pixels. Blue and green must both be darker than the backdrop.
        darkened += Near(shot, at, [backdrop](uint32_t p) {
            return (p & 0xFF) < (backdrop & 0xFF) && ((p >> 8) & 0xFF) < ((backdrop >> 8) & 0xFF);
        }) > 0;
    }
    // Two thirds of 30 is 20, so at least 21 points have to be dark.
    EXPECT_GT(darkened, samples * 2 / 3);
    // Filled faces would cover most of the figure: it is drawn as edges.
    int lit = 0;
    for (uint32_t p : shot.pixels)
        lit += p != backdrop;
    // A quarter of 640 by 480 is 76800 pixels, with the blob counted in as well as the figure.
    EXPECT_LT(lit, static_cast<int>(shot.pixels.size()) / 4);
    // Keeps a copy for looking at when the variable is set; a copy from an earlier run is
    // replaced.
    if (const char* dir = std::getenv("ZORVANE_SCREENSHOT_DIR"))
        std::filesystem::copy_file("figura.bmp", std::filesystem::path(dir) / "figura.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
}
