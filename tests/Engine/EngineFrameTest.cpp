/*
 * Drives an engine through creation, text queueing, whole frames, screen drawing, settings and
 * world registration, and checks the engine record and what the test driver noted. Some tests use
 * a bare engine on an empty driver folder; the others bind one through BoundEngine. Queued text
 * reaches the driver as blits at the frame end, so the blits are read after the finish. Refused
 * calls return 0, and several are also checked for an entry in the error trail.
 */
#include "EngineTestSupport.h"

#include "Bitmap/Bitmap.h"
#include "Engine/BitmapList.h"
#include "Engine/EngineRecord.h"

#include <memory>
#include <string>

using namespace enginetest;

TEST(EngineObject, CreationDefaults)
{
    FakeDrivers fakes;
    EnginePtr engine = NewEngine(fakes.Directory(), "Zorvane 3D");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->bitmapsDirty, 1);
    EXPECT_EQ(engine->showStatistics, 1);
    EXPECT_FLOAT_EQ(engine->gammaWanted, 1.0f);
    EXPECT_EQ(engine->shadowEnable, 0);
    EXPECT_FLOAT_EQ(engine->shadowAlpha, 96.0f);
    EXPECT_GT(engine->timerFrequency, 0);
    ASSERT_NE(engine->font, nullptr);
    EXPECT_EQ(veBitmapList_Count(engine->bitmapList, engine->font), 1);
    // The start values spread over 50 to 249: entry 1 gets 65 + 50 = 115, entry 4 gets 260 % 200 +
    // 50 = 110.
    for (int i = 0; i < kEngineIntensityCount; ++i)
        EXPECT_EQ(engine->intensities[i], (65 * i) % 200 + 50);
    // Without a driver the window notifications and fog succeed and do nothing.
    EXPECT_EQ(veEngine_NotifyWindowMoved(engine.get()), 1);
    EXPECT_EQ(veEngine_NotifyActive(engine.get(), 1), 1);
    EXPECT_EQ(veEngine_SetFog(engine.get(), 1, 10, 20, 30, 100, 900), 1);
    ErrorTrail trail;
    EXPECT_EQ(veEngine_StartFrame(nullptr, engine.get(), 1), 0);
    EXPECT_EQ(veEngine_FinishFrame(engine.get()), 0);
    EXPECT_TRUE(trail.Has(" engine "));
    // The smart pointer gives up ownership first; otherwise its deleter would dispose of the same
    // engine a second time.
    veEngine* raw = engine.release();
    veSystem_DisposeEngine(&raw);
    EXPECT_EQ(raw, nullptr);
}

TEST(EngineText, QueueLimits)
{
    FakeDrivers fakes;
    EnginePtr engine = NewEngine(fakes.Directory());
    ASSERT_NE(engine, nullptr);
    const std::string eighty(80, 'x');
    EXPECT_EQ(veEngine_QueueText(engine.get(), eighty.c_str(), 0, 0), 1);
    EXPECT_EQ(veEngine_QueueText(engine.get(), (eighty + "y").c_str(), 0, 0), 0);
    // The limit holds for the formatted text: 80 characters and one digit make 81, so the line is
    // refused.
    EXPECT_EQ(veEngine_PrintAt(engine.get(), 0, 0, "%s%d", eighty.c_str(), 1), 0);
    for (int i = 1; i < kEngineTextLines; ++i)
        EXPECT_EQ(veEngine_PrintAt(engine.get(), 0, 15 * i, "line %d", i), 1);
    EXPECT_EQ(veEngine_QueueText(engine.get(), "21st", 0, 0), 0);
    EXPECT_EQ(engine->textLineCount, kEngineTextLines);
    EXPECT_STREQ(engine->textLines[0].text, eighty.c_str());
}

TEST(EngineFrame, QueuedTextIsBlittedWithTheFontAtTheFrameEnd)
{
    BoundEngine b;
    ASSERT_NE(b.get(), nullptr);
    // With statistics on, the frame end would queue its own lines and textLineCount would not come
    // back to 0.
    veEngine_SetStatistics(b.get(), 0);
    const std::string eighty(80, 'M');
    ASSERT_EQ(veEngine_StartFrame(nullptr, b.get(), 1), 1);
    EXPECT_EQ(b.state->beginSceneCalls, 1);
    EXPECT_EQ(b.state->lastCallerFlag, 1);
    EXPECT_EQ(b.state->lastHadRect, 0);
    ASSERT_EQ(veEngine_QueueText(b.get(), eighty.c_str(), 0, 200), 1);
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the B would become part of the character code.
    ASSERT_EQ(veEngine_QueueText(b.get(), "A\x01" "B", 100, 50), 1);
    ASSERT_EQ(veEngine_FinishFrame(b.get()), 1);
    EXPECT_EQ(b.state->endSceneCalls, 1);
    EXPECT_EQ(b.get()->textLineCount, 0);

    // 80 glyphs, then A and B: the control byte draws nothing but keeps its place.
    ASSERT_EQ(b.state->blitCount, 82);
    const FakeBlit& last = b.state->blits[79];
    EXPECT_EQ(last.x, 79 * 8);
    EXPECT_EQ(last.y, 200);
    // The glyph's place in the font bitmap is packed into one word, left in the upper 16 bits and
    // top in the lower 16.
    const uint32_t origin = b.get()->glyphOrigins[static_cast<unsigned char>('M')];
    ASSERT_EQ(last.hasRect, 1);
    EXPECT_EQ(last.rect.Left, static_cast<int>(origin >> 16));
    EXPECT_EQ(last.rect.Top, static_cast<int>(origin & 0xFFFF));
    EXPECT_EQ(last.rect.Right - last.rect.Left, 7);
    EXPECT_EQ(last.rect.Bottom - last.rect.Top, 14);
    EXPECT_EQ(b.state->blits[80].x, 100);
    // B stands in the third cell, 100 + 2 * 8 = 116, as the undrawn control byte still takes up
    // the cell at 108.
    EXPECT_EQ(b.state->blits[81].x, 116);

    // The glyphs reached the back buffer through the keyed 2D texture: ink
    // inside the text's cells, nothing elsewhere.
    int inkInText = 0, inkOutside = 0;
    for (int y = 0; y < kFakeScreenHeight; ++y)
        for (int x = 0; x < kFakeScreenWidth; ++x) {
            if (!b.state->backBuffer[y][x])
                continue;
            // The first line covers 80 cells of 8 pixels, 640 in all, and the second three cells
            // from 100 to 124; both are 14 rows high.
            const bool inText = (y >= 200 && y < 214 && x < 640) || (y >= 50 && y < 64 && x >= 100 && x < 124);
            (inText ? inkInText : inkOutside)++;
        }
    EXPECT_GT(inkInText, 80 * 10);
    EXPECT_EQ(inkOutside, 0);
}

TEST(EngineFrame, StatisticsQueuedInOneFrameAreDrawnInTheNext)
{
    BoundEngine b;
    ASSERT_NE(b.get(), nullptr);
    ASSERT_EQ(veEngine_StartFrame(nullptr, b.get(), 0), 1);
    ASSERT_EQ(veEngine_FinishFrame(b.get()), 1);
    // The statistics enter the queue too late for this frame's drawing, so nothing is blitted yet
    // and six lines wait for the next finish.
    EXPECT_EQ(b.state->blitCount, 0);
    ASSERT_EQ(b.get()->textLineCount, 6);
    EXPECT_EQ(std::string(b.get()->textLines[0].text).rfind("Fps    : ", 0), 0u);
    EXPECT_STREQ(b.get()->textLines[5].text, "Fog    :   0");
    EXPECT_EQ(b.get()->textLines[5].y, 77);
    ASSERT_EQ(veEngine_StartFrame(nullptr, b.get(), 0), 1);
    ASSERT_EQ(veEngine_FinishFrame(b.get()), 1);
    ASSERT_GT(b.state->blitCount, 0);
    EXPECT_EQ(b.state->blits[0].x, 2);
    EXPECT_EQ(b.state->blits[0].y, 2);
}

TEST(EngineFrame, IntensitiesTurnAtTheirBounds)
{
    FakeDrivers fakes;
    EnginePtr engine = NewEngine(fakes.Directory());
    ASSERT_NE(engine, nullptr);
    engine->intensities[0] = 60;
    engine->intensityDirections[0] = 0;
    engine->intensities[1] = 250;
    engine->intensityDirections[1] = 1;
    // One step is 14. Near the lower bound the value turns and rises in the same call, 60 to 74;
    // at the upper bound it stays at 250 for the call that turns it and falls to 236 in the next.
    veEngine_StepIntensities(engine.get());
    EXPECT_EQ(engine->intensities[0], 74);
    EXPECT_EQ(engine->intensityDirections[0], 1);
    EXPECT_EQ(engine->intensities[1], 250);
    EXPECT_EQ(engine->intensityDirections[1], 0);
    veEngine_StepIntensities(engine.get());
    EXPECT_EQ(engine->intensities[1], 236);
}

TEST(EngineScreen, ScreenBitmapCutting)
{
    BoundEngine b;
    ASSERT_NE(b.get(), nullptr);
    veBitmap* bitmap = veBitmap_Create(1, 64, 32, vePixelFormat_32BitXRGB);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(veEngine_RegisterBitmap(bitmap, b.get()), 1);
    ASSERT_EQ(veEngine_StartFrame(nullptr, b.get(), 1), 1);
    ASSERT_NE(bitmap->handle, nullptr);

    // The order is left, right, top, bottom with both ends included: 47 + 16 + 1 = 64 columns and
    // 41 - 10 + 1 = 32 rows match the bitmap. The 16 columns left of the screen are cut, so U
    // begins at 16 / 64 = 0.25.
    const veEngineRect shifted = {-16, 47, 10, 41};
    ASSERT_EQ(veEngine_DrawScreenBitmap(nullptr, &shifted, b.get(), bitmap, 255.0f), 1);
    ASSERT_EQ(b.state->lastPolyCount, 4);
    EXPECT_EQ(b.state->lastPolyTexture, reinterpret_cast<THandle*>(bitmap->handle));
    EXPECT_FLOAT_EQ(b.state->lastPoly[0].U, 0.25f);
    EXPECT_FLOAT_EQ(b.state->lastPoly[0].X, 0.0f);
    EXPECT_FLOAT_EQ(b.state->lastPoly[2].U, 1.0f);
    EXPECT_FLOAT_EQ(b.state->lastPoly[2].Y, 41.0f);
    EXPECT_FLOAT_EQ(b.state->lastPoly[0].Z, 1.0f);
    EXPECT_EQ(b.state->lastPolyFlags, 0x1Eu);

    const veEngineColor red = {255, 0, 0};
    ASSERT_EQ(veEngine_DrawScreenBitmap(&red, nullptr, b.get(), nullptr, 128.0f), 1);
    EXPECT_EQ(b.state->lastPolyTexture, nullptr);
    EXPECT_EQ(b.state->lastPolyFlags, 0x1Fu);
    EXPECT_FLOAT_EQ(b.state->lastPoly[1].X, 1919.0f);
    EXPECT_FLOAT_EQ(b.state->lastPoly[1].g, 0.0f);
    EXPECT_FLOAT_EQ(b.state->lastPoly[1].a, 128.0f);

    const int before = b.state->meshPolys + b.state->shadedPolys;
    struct Case { veEngineRect r; };
    // The edges themselves count as off screen: a right edge of 0 and a left edge of 1919 are
    // refused although those columns exist.
    const Case offScreen[] = {{{-100, 0, 0, 10}}, {{0, 10, -50, -1}}, {{1919, 2000, 0, 10}}, {{0, 10, 1199, 1300}}};
    for (const Case& c : offScreen) {
        ErrorTrail trail;
        EXPECT_EQ(veEngine_DrawScreenBitmap(nullptr, &c.r, b.get(), bitmap, 255.0f), 0);
        EXPECT_TRUE(trail.Has(" engine "));
    }
    EXPECT_EQ(b.state->meshPolys + b.state->shadedPolys, before);
    ASSERT_EQ(veEngine_FinishFrame(b.get()), 1);
    EXPECT_EQ(veEngine_UnregisterBitmap(b.get(), bitmap), 1);
    veBitmap_Destroy(&bitmap);
}

TEST(EngineSettings, FogShadowsAndGamma)
{
    {
        BoundEngine b(3);
        ASSERT_NE(b.get(), nullptr);
        ASSERT_EQ(veEngine_SetFog(b.get(), 1, 10, 20, 30, 100, 900), 1);
        EXPECT_EQ(b.state->lastFogEnable, 1);
        EXPECT_FLOAT_EQ(b.state->lastFog[4], 900.0f);
        veEngine_SetShadows(b.get(), 1, 2, 0, 0, 0, 96);
        EXPECT_EQ(b.get()->shadowEnable, 0);

        // Software gamma: a change under 0.1 is not applied to the bitmaps.
        ASSERT_EQ(veEngine_ChangeGamma(b.get(), 1.05f), 1);
        EXPECT_FLOAT_EQ(b.get()->gammaWanted, 1.05f);
        EXPECT_FLOAT_EQ(b.get()->gammaApplied, 1.0f);
        ASSERT_EQ(veEngine_ChangeGamma(b.get(), 1.2f), 1);
        EXPECT_FLOAT_EQ(b.get()->gammaApplied, 1.2f);
        EXPECT_FLOAT_EQ(b.get()->font->gamma, 1.2f);
        EXPECT_EQ(b.state->gammaCalls, 0);
    }
    {
        // The scratch folder is named after the test and emptied on creation, so the first engine
        // must be gone before this one is built; the two scopes see to that. With this preference
        // word shadows stay enabled and gamma goes to the driver, which leaves gammaApplied at
        // 1.0.
        BoundEngine b(0x20 | 0x4);
        ASSERT_NE(b.get(), nullptr);
        veEngine_SetShadows(b.get(), 1, 2, 10, 20, 30, 96);
        EXPECT_EQ(b.get()->shadowEnable, 1);
        ASSERT_EQ(veEngine_ChangeGamma(b.get(), 1.5f), 1);
        EXPECT_EQ(b.state->gammaCalls, 1);
        EXPECT_FLOAT_EQ(b.state->lastGamma, 1.5f);
        EXPECT_FLOAT_EQ(b.get()->gammaApplied, 1.0f);
    }
}

TEST(EngineWorlds, RegistrationCountsAndFreesAtTheLastUnregistration)
{
    FakeDrivers fakes;
    EnginePtr engine = NewEngine(fakes.Directory());
    ASSERT_NE(engine, nullptr);
    FakeWorld worlds[9];
    ASSERT_EQ(veEngine_RegisterWorld(AsWorld(&worlds[0]), engine.get()), 1);
    // Registering the same world again raises a count inside the engine: it takes no second slot
    // and adds no reference, but a second unregistration is then needed before the world is freed.
    ASSERT_EQ(veEngine_RegisterWorld(AsWorld(&worlds[0]), engine.get()), 1);
    EXPECT_EQ(worlds[0].references, 1);
    EXPECT_EQ(worlds[0].dirty, 1);
    for (int i = 1; i < 8; ++i)
        ASSERT_EQ(veEngine_RegisterWorld(AsWorld(&worlds[i]), engine.get()), 1);
    EXPECT_EQ(engine->activeWorldCount, 8);
    ErrorTrail trail;
    EXPECT_EQ(veEngine_RegisterWorld(AsWorld(&worlds[8]), engine.get()), 0);
    EXPECT_TRUE(trail.Has(" engine "));

    ASSERT_EQ(veEngine_UnregisterWorld(engine.get(), AsWorld(&worlds[0])), 1);
    EXPECT_EQ(worlds[0].freed, 0);
    ASSERT_EQ(veEngine_UnregisterWorld(engine.get(), AsWorld(&worlds[0])), 1);
    EXPECT_EQ(worlds[0].freed, 1);
    EXPECT_EQ(engine->activeWorldCount, 7);
    EXPECT_EQ(engine->activeWorlds[0], AsWorld(&worlds[1]));
    EXPECT_EQ(veEngine_UnregisterWorld(engine.get(), AsWorld(&worlds[0])), 0);

    ASSERT_EQ(veEngine_RegisterWorld(AsWorld(&worlds[8]), engine.get()), 1);
    EXPECT_EQ(engine->activeWorlds[0], AsWorld(&worlds[8]));
    // The worlds are declared after the engine and would be destroyed first, so the engine is
    // disposed of here by hand while the records it frees still exist.
    engine.reset();
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(worlds[i].freed, 1) << i;
}
