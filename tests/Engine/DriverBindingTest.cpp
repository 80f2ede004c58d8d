/*
 * Lists and binds rendering drivers from fake libraries and checks both the engine's record and
 * what the fakes were told. A test installs fakes under chosen file names, adjusts the state that
 * Install returns, and then creates the engine, which builds its driver list at that moment;
 * changes meant for the listing must come before. An entry and one of its modes then go to
 * veEngine_SelectDriverMode, which loads and starts the library. The fakes are declared before the
 * engine, so they outlive it and their counters can still be read after it has gone.
 */
#include "EngineTestSupport.h"
#include "Engine/EngineRecord.h"

#include <memory>
#include <string>

using namespace enginetest;

// Every kind of library in the table: good ones are listed, the others are
// skipped, and only the wrong versions leave a log entry naming the file.
TEST(DriverListing, SkipsBadLibrariesAndKeepsGoodOnes)
{
    FakeDrivers fakes;
    fakes.Install("good", "Kestrona.dll");
    fakes.Install("nohook", "Brisko.dll");
    fakes.Install("minor2", "Tamvelia.dll");
    fakes.Install("major101", "Pellumi.dll");
    fakes.Install("hookfails", "Pellumi2.dll");
    FakeDriverState* nuvarc = fakes.Install("good", "Nuvarc.dll");
    ASSERT_NE(nuvarc, nullptr);
    // One adapter instead of the fake's usual two, so the two good libraries give 2 + 1 = 3
    // entries.
    nuvarc->subDriverCount = 1;
    // The trail has to be in place before the engine is created, since the bad versions are logged
    // during the listing.
    ErrorTrail trail;

    EnginePtr engine = NewEngine(fakes.Directory(), "Zorvane 3D");
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->driverCount, 3);
    EXPECT_NE(FindEntry(engine.get(), "Kestrona.dll", 0), nullptr);
    EXPECT_NE(FindEntry(engine.get(), "Kestrona.dll", 1), nullptr);
    const veDriverEntry* n = FindEntry(engine.get(), "Nuvarc.dll", 0);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(veSystem_GetDriverName(n), "Fake adapter 0");
    ASSERT_EQ(n->modeCount, 3);
    // Passing no mode starts the walk at the first one; passing the last one ends it with null.
    const veDriverMode* window = veSystem_NextDriverMode(n, nullptr);
    int w = 0, h = 0;
    ASSERT_EQ(veSystem_GetModeSize(window, &w, &h), 1);
    EXPECT_STREQ(window->name, "WindowMode");
    // The window mode has no size of its own and reports -1 for both sides.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    const veDriverMode* m1 = veSystem_NextDriverMode(n, window);
    const veDriverMode* m2 = veSystem_NextDriverMode(n, m1);
    EXPECT_EQ(m1->width, 640);
    EXPECT_EQ(m2->height, 600);
    EXPECT_EQ(veSystem_NextDriverMode(n, m2), nullptr);

    // The file name stands apart from the line number: " System 212 Tamvelia.dll".
    EXPECT_TRUE(trail.Has(" Tamvelia.dll"));
    EXPECT_TRUE(trail.Has(" Pellumi.dll"));
    EXPECT_FALSE(trail.Has("Brisko.dll"));
    EXPECT_FALSE(trail.Has("Kestrona.dll"));
    // Listing only looks at the libraries; none stays bound afterwards.
    EXPECT_EQ(engine->driver, nullptr);
    EXPECT_EQ(engine->driverActive, 0);
}

TEST(DriverListing, KeepsElevenDriversAndThirtyOneModes)
{
    FakeDrivers fakes;
    FakeDriverState* s = fakes.Install("good", "Kestrona.dll");
    ASSERT_NE(s, nullptr);
    // Both numbers exceed what the engine keeps, so the surplus must be dropped without failing
    // the creation.
    s->subDriverCount = 12;
    s->modeCount = 40;
    EnginePtr engine = NewEngine(fakes.Directory(), "Zorvane 3D");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->driverCount, kEngineMaxDrivers);
    for (int i = 0; i < engine->driverCount; ++i) {
        EXPECT_EQ(engine->drivers[i].modeCount, kEngineMaxModes);
        // The index comes from the entry's place in the engine's own table. An entry from
        // elsewhere, or a null on either side, gives -1.
        EXPECT_EQ(veEngine_DriverIndex(engine.get(), &engine->drivers[i]), i);
    }
    const veDriverEntry stranger{};
    EXPECT_EQ(veEngine_DriverIndex(engine.get(), &stranger), -1);
    EXPECT_EQ(veEngine_DriverIndex(engine.get(), nullptr), -1);
    EXPECT_EQ(veEngine_DriverIndex(nullptr, &engine->drivers[0]), -1);
}

// The second adapter's modes cannot be listed. The first stays, and the third is not tried,
// although it would have worked.
TEST(DriverListing, FailedModeListingEndsTheDriversListing)
{
    FakeDrivers fakes;
    FakeDriverState* s = fakes.Install("good", "Kestrona.dll");
    ASSERT_NE(s, nullptr);
    s->subDriverCount = 3;
    s->failModesOf = 1;
    EnginePtr engine = NewEngine(fakes.Directory(), "Zorvane 3D");
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->driverCount, 1);
    EXPECT_EQ(engine->drivers[0].id, 0);
}

TEST(DriverListing, DirectorySeparatorsAndOverlongPaths)
{
    FakeDrivers fakes;
    fakes.Install("good", "Kestrona.dll");
    const std::string dir = fakes.Directory();
    // The directory may be given bare or with either kind of separator at its end.
    for (const std::string& d : {dir, dir + "/", dir + "\\"}) {
        void* lib = veEngine_LoadDriverLibrary(d.c_str(), "Kestrona.dll");
        EXPECT_NE(lib, nullptr) << d;
        Plat_LibraryFree(lib);
    }
    EXPECT_EQ(veEngine_LoadDriverLibrary(dir.c_str(), "Filarin.dll"), nullptr);

    ErrorTrail trail;
    std::string longDir = dir;
    // Each "/." leaves the path pointing to the same directory, so only its length can make the
    // load fail.
    while (longDir.size() < 250)
        longDir += "/.";
    EXPECT_EQ(veEngine_LoadDriverLibrary(longDir.c_str(), "Kestrona.dll"), nullptr);
    EXPECT_TRUE(trail.Has(" System "));
}

namespace {
void MarkLightmapBuilt(veSurface*, int* changed)
{
    *changed = 1;
}
} // namespace

// Follows one driver from selection to unloading and checks each value it is handed on the way.
TEST(DriverBinding, StartsTheChosenModeAndUnloadsAgain)
{
    FakeDrivers fakes;
    FakeDriverState* s = fakes.Install("good", "Kestrona.dll");
    ASSERT_NE(s, nullptr);
    veModuleTable modules = FakeModules();
    modules.light.BuildLightmap = MarkLightmapBuilt;
    EnginePtr engine = NewEngine(fakes.Directory(), "Zorvane 3D", modules);
    ASSERT_NE(engine, nullptr);
    const veDriverEntry* entry = FindEntry(engine.get(), "Kestrona.dll", 1);
    ASSERT_NE(entry, nullptr);
    const veDriverMode* window = veSystem_NextDriverMode(entry, nullptr);

    ASSERT_EQ(veEngine_SelectDriverMode(engine.get(), entry, window), 1);
    EXPECT_EQ(engine->driverActive, 1);
    ASSERT_NE(engine->driver, nullptr);
    // The light module's function must reach the driver as its own PrepareLightmap hook.
    EXPECT_EQ(engine->driver->PrepareLightmap, &MarkLightmapBuilt);
    EXPECT_EQ(s->startCalls, 1);
    EXPECT_STREQ(s->lastStart.AppName, "Zorvane 3D");
    // The adapter and mode come from the chosen entry: adapter 1 and the window mode, whose size
    // of -1 is passed on unchanged.
    EXPECT_EQ(s->lastStart.SubDriverId, 1);
    EXPECT_STREQ(s->lastStart.SubDriverName, "Fake adapter 1");
    EXPECT_EQ(s->lastStart.ModeId, 0);
    EXPECT_STREQ(s->lastStart.ModeName, "WindowMode");
    EXPECT_EQ(s->lastStart.Width, -1);
    EXPECT_EQ(s->lastStart.Height, -1);
    EXPECT_EQ(s->lastStart.Window, nullptr);

    // Formats chosen from the fake's offers: 2D, 565 world texture, 4444 and
    // a lightmap offer; no palette or alpha-handle offer.
    EXPECT_EQ(engine->formatChosen[veTexUse_Surface2D], 1);
    EXPECT_EQ(engine->formats[veTexUse_Surface2D].PixelFormat, 13);
    // World and plain textures end up with the same format, while textures with alpha get another.
    EXPECT_EQ(engine->formats[veTexUse_World].PixelFormat, 5);
    EXPECT_EQ(engine->formats[veTexUse_Texture].PixelFormat, 5);
    EXPECT_EQ(engine->formats[veTexUse_AlphaTexture].PixelFormat, 7);
    EXPECT_EQ(engine->formats[veTexUse_Lightmap].Flags, kOffer_Lightmap);
    // A use for which nothing suitable was offered stays unchosen, and the start still succeeds.
    EXPECT_EQ(engine->formatChosen[veTexUse_Palette], 0);
    EXPECT_EQ(engine->formatChosen[veTexUse_AlphaHandle], 0);
    EXPECT_EQ(engine->offeredFormatCount, 4);

    ASSERT_EQ(veEngine_UnloadDriver(engine.get()), 1);
    EXPECT_EQ(s->stopCalls, 1);
    EXPECT_EQ(engine->driverActive, 0);
    EXPECT_EQ(engine->driver, nullptr);
    EXPECT_EQ(engine->library, nullptr);
    // Unloading with nothing bound counts as success, so it may be called again.
    EXPECT_EQ(veEngine_UnloadDriver(engine.get()), 1);
}

TEST(DriverBinding, SelectingAnotherDriverStopsTheFirst)
{
    FakeDrivers fakes;
    FakeDriverState* first = fakes.Install("good", "Kestrona.dll");
    FakeDriverState* second = fakes.Install("good", "Nuvarc.dll");
    ASSERT_TRUE(first && second);
    EnginePtr engine = NewEngine(fakes.Directory(), "Zorvane 3D");
    ASSERT_NE(engine, nullptr);
    const veDriverEntry* a = FindEntry(engine.get(), "Kestrona.dll", 0);
    const veDriverEntry* b = FindEntry(engine.get(), "Nuvarc.dll", 0);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(veEngine_SelectDriverMode(engine.get(), a, &a->modes[1]), 1);
    ASSERT_EQ(veEngine_SelectDriverMode(engine.get(), b, &b->modes[2]), 1);
    // The second selection itself stops the first driver; the test does not unload in between.
    EXPECT_EQ(first->stopCalls, 1);
    EXPECT_EQ(second->startCalls, 1);
    EXPECT_EQ(second->lastStart.Width, 800);
    EXPECT_STREQ(engine->chosenEntry.fileName, "Nuvarc.dll");
    // Destroying the engine stops the driver that is still bound.
    engine.reset();
    EXPECT_EQ(second->stopCalls, 1);
}

// Every way a selection can fail leaves no driver bound and no library loaded.
TEST(DriverBinding, FailedSelectionsLeaveNothingLoaded)
{
    FakeDrivers fakes;
    FakeDriverState* s = fakes.Install("good", "Kestrona.dll");
    fakes.Install("nohook", "Brisko.dll");
    fakes.Install("minor2", "Tamvelia.dll");
    fakes.Install("hookfails", "Pellumi2.dll");
    ASSERT_NE(s, nullptr);
    EnginePtr engine = NewEngine(fakes.Directory(), "Zorvane 3D");
    ASSERT_NE(engine, nullptr);
    const veDriverEntry* good = FindEntry(engine.get(), "Kestrona.dll", 0);
    ASSERT_NE(good, nullptr);

    // In order: a driver that refuses to start, one without the hook, one of the wrong version,
    // one whose hook fails, and a file that was not installed.
    struct Case { const char* file; bool startFails; };
    const Case cases[] = {
        {"Kestrona.dll", true}, {"Brisko.dll", false}, {"Tamvelia.dll", false},
        {"Pellumi2.dll", false}, {"Sorvatil.dll", false},
    };
    for (const Case& c : cases) {
        // The bad libraries never made it into the list, so a good entry is copied and only its
        // file name changed.
        veDriverEntry entry = *good;
        std::snprintf(entry.fileName, sizeof(entry.fileName), "%s", c.file);
        s->startFails = c.startFails ? 1 : 0;
        ErrorTrail trail;
        EXPECT_EQ(veEngine_SelectDriverMode(engine.get(), &entry, &entry.modes[1]), 0) << c.file;
        EXPECT_EQ(engine->driverActive, 0) << c.file;
        EXPECT_EQ(engine->driver, nullptr) << c.file;
        EXPECT_EQ(engine->library, nullptr) << c.file;
        EXPECT_TRUE(trail.Has(" engine ")) << c.file;
        // A failed start is logged under the driver's name, since the library did load; the other
        // failures name the file.
        EXPECT_TRUE(trail.Has(std::string(" ") + (c.startFails ? good->name : c.file))) << c.file;
        // With no driver bound a frame cannot be started.
        EXPECT_EQ(veEngine_StartFrame(nullptr, engine.get(), 1), 0) << c.file;
    }
    // A driver whose start failed is not told to stop.
    EXPECT_EQ(s->stopCalls, 0);
    s->startFails = 0;
    // The same engine still works after five failures in a row.
    EXPECT_EQ(veEngine_SelectDriverMode(engine.get(), good, &good->modes[1]), 1);
}

TEST(DriverBinding, NoDriverTableEntryFoundGivesAnEmptyList)
{
    FakeDrivers fakes;
    EnginePtr engine = NewEngine(fakes.Directory(), "Zorvane 3D");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->driverCount, 0);
    // Asking for the first entry of an empty list gives null, and selecting with null arguments is
    // refused with 0.
    EXPECT_EQ(veSystem_NextDriverEntry(engine.get(), nullptr), nullptr);
    EXPECT_EQ(veEngine_SelectDriverMode(engine.get(), nullptr, nullptr), 0);
}
