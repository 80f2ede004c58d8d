// The module table the engine is created with: required entries and pairs
// are checked at creation, and the optional entries are called where the
// engine needs them.
#include "EngineTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/EngineRecord.h"

#include <string>

using namespace enginetest;

namespace {

using Edit = void (*)(veModuleTable&);

// One way to spoil a working table. The edit is a plain function pointer, so the lambdas in
// kRefused cannot capture anything.
struct RefusedTable {
    const char* what;
    Edit edit;
    const char* named;   // the entry the log entry must name
};

// The earlier rows each remove a single required entry. The last three leave half of a pair, and
// there the log has to name both halves, since either could be the mistake.
const RefusedTable kRefused[] = {
    {"no world free", [](veModuleTable& t) { t.world.Free = nullptr; }, "world.Free"},
    {"no world reference", [](veModuleTable& t) { t.world.AddReference = nullptr; }, "world.AddReference"},
    {"no bitmap list", [](veModuleTable& t) { t.world.GetBitmapList = nullptr; }, "world.GetBitmapList"},
    {"no dirty flag", [](veModuleTable& t) { t.world.BitmapsDirty = nullptr; }, "world.BitmapsDirty"},
    {"no lightmap walk", [](veModuleTable& t) { t.world.NextLightmapSurface = nullptr; },
     "world.NextLightmapSurface"},
    {"no world render", [](veModuleTable& t) { t.world.RenderView = nullptr; }, "world.RenderView"},
    {"no lightmap builder", [](veModuleTable& t) { t.light.BuildLightmap = nullptr; }, "light.BuildLightmap"},
    {"light tables made, never freed", [](veModuleTable& t) { t.light.FreeTables = nullptr; },
     "light.CreateTables / light.FreeTables"},
    {"user polygons freed, never made", [](veModuleTable& t) { t.userPolys.FreeEngine = [](veEngine*) {}; },
     "userPolys.PrepareEngine / userPolys.FreeEngine"},
    {"half a logo", [](veModuleTable& t) { t.logo.SecondPart = [](veEngine*) { return 1; }; },
     "logo.FirstPart / logo.SecondPart"},
};

TEST(ModuleTable, EngineRefusesATableWithoutARequiredEntry)
{
    FakeDrivers fakes;
    for (const RefusedTable& c : kRefused) {
        // A fresh table for each row, so that one row's edit cannot cause the next row's refusal.
        veModuleTable t = FakeModules();
        c.edit(t);
        ErrorTrail trail;
        EXPECT_EQ(NewEngine(fakes.Directory(), nullptr, t), nullptr) << c.what;
        EXPECT_TRUE(trail.Has(c.named)) << c.what;
        EXPECT_TRUE(trail.Has(" System ")) << c.what;
    }
    ErrorTrail trail;
    // Here no table is passed at all, and the entry looked for is " Modules " instead of " System
    // ".
    EXPECT_EQ(veSystem_NewEngine(nullptr, fakes.Directory().c_str(), nullptr, nullptr), nullptr);
    EXPECT_TRUE(trail.Has(" Modules "));
    // The control case: the same directory with an unedited table makes an engine, so the refusals
    // above come from the edits.
    EXPECT_NE(NewEngine(fakes.Directory()), nullptr) << "every required entry, no optional one";
}

// What the optional entries saw, in call order.
std::string gCalls;

// Logs the call and passes the result through, so a lambda can record its step and choose success
// or failure in one expression. The names end in a space, which keeps the joined log readable.
int Note(const char* call, int result)
{
    gCalls += call;
    return result;
}

// The address of gCalls is only a non-null mark that the tables exist; the free functions in these
// tests never look at it.
int MakeLightTables(veEngine* e)
{
    e->lightTables = &gCalls;
    return Note("light+ ", 1);
}

int MakeUserPolys(veEngine* e)
{
    e->userPolyStorage = &gCalls;
    return Note("polys+ ", 1);
}

// Follows one engine from creation through mode set, frame and destruction, comparing the whole
// call log at each stage so that an extra or misplaced call shows as well as a missing one.
TEST(ModuleTable, EngineCallsTheOptionalEntriesAtTheirSteps)
{
    veModuleTable t = FakeModules();
    t.light.CreateTables = MakeLightTables;
    t.light.FreeTables = [](veEngine*) { Note("light- ", 0); };
    t.userPolys.PrepareEngine = MakeUserPolys;
    t.userPolys.FreeEngine = [](veEngine*) { Note("polys- ", 0); };
    t.logo.FirstPart = [](veEngine*) { return Note("logo1 ", 1); };
    t.logo.SecondPart = [](veEngine*) { return Note("logo2 ", 1); };
    gCalls.clear();
    {
        // The engine lives in this inner block because its destruction has to happen before the
        // log is compared for the free calls.
        BoundEngine b(3, 0, t);
        ASSERT_NE(b.get(), nullptr);
        // Creation runs the light step before the polygon step. The logo parts are absent until
        // the mode set is completed.
        EXPECT_EQ(gCalls, "light+ polys+ ");
        ASSERT_EQ(veEngine_CompleteModeSet(b.get(), &b.get()->chosenMode), 1);
        EXPECT_EQ(gCalls, "light+ polys+ logo1 logo2 ");

        // The camera's own rectangle reaches BeginScene.
        const veCameraRect screen{10, 630, 20, 460};
        // The camera rectangle is given as left, right, top, bottom: 10, 630, 20, 460 must arrive
        // as Left 10, Right 630, Top 20, Bottom 460. A swapped pair would show, as the four values
        // differ.
        veCamera* camera = veCamera_New(&screen);
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(veEngine_StartFrame(camera, b.get(), 1), 1);
        ASSERT_EQ(b.state->lastHadRect, 1);
        EXPECT_EQ(b.state->lastRect.Left, 10);
        EXPECT_EQ(b.state->lastRect.Top, 20);
        EXPECT_EQ(b.state->lastRect.Right, 630);
        EXPECT_EQ(b.state->lastRect.Bottom, 460);
        ASSERT_EQ(veEngine_FinishFrame(b.get()), 1);

        // A world is drawn through the table's render entry.
        FakeWorld world;
        EXPECT_EQ(veEngine_DrawWorld(AsWorld(&world), camera, b.get()), 1);
        EXPECT_EQ(world.renders, 1);
        veCamera_Destroy(&camera);
    }
    // Freed in the reverse of the order they were made: polygons first, then light tables.
    EXPECT_EQ(gCalls, "light+ polys+ logo1 logo2 polys- light- ");

    // A first part that fails fails the mode set and the second never runs.
    t.logo.FirstPart = [](veEngine*) { return Note("logo1 ", 0); };
    BoundEngine b(3, 0, t);
    ASSERT_NE(b.get(), nullptr);
    // Creating this second engine logged its own steps; they are dropped so that only the mode set
    // remains.
    gCalls.clear();
    ErrorTrail trail;
    EXPECT_EQ(veEngine_CompleteModeSet(b.get(), &b.get()->chosenMode), 0);
    EXPECT_EQ(gCalls, "logo1 ");
    EXPECT_TRUE(trail.Has(" engine "));
}

TEST(ModuleTable, FailedModuleStepFailsTheCreationAndFreesWhatWasMade)
{
    veModuleTable t = FakeModules();
    t.light.CreateTables = MakeLightTables;
    t.light.FreeTables = [](veEngine*) { Note("light- ", 0); };
    // Fails without storing anything in userPolyStorage, unlike MakeUserPolys.
    t.userPolys.PrepareEngine = [](veEngine*) { return Note("polys+ ", 0); };
    t.userPolys.FreeEngine = [](veEngine*) { Note("polys- ", 0); };
    FakeDrivers fakes;
    gCalls.clear();
    ErrorTrail trail;
    EXPECT_EQ(NewEngine(fakes.Directory(), nullptr, t), nullptr);
    // Only the step that succeeded is undone: "light- " follows the failure, and there is no
    // "polys- " for storage that was never made.
    EXPECT_EQ(gCalls, "light+ polys+ light- ");
    EXPECT_TRUE(trail.Has(" System "));
}

} // namespace
