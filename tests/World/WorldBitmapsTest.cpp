// World bitmaps: the level's textures as engine bitmaps in the world's list.
#include "WorldTestSupport.h"

#include "Bitmap/Bitmap.h"
#include "Engine/BitmapList.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "datakit/LevelScenes.h"
#include "World/WorldRecord.h"

using namespace datakit;
using worldtest::Build;
using worldtest::FreeWorld;

namespace {

// Checks that a level's textures become engine bitmaps held by the world, with the right format,
// palette, texels, colour key and companion chain, and that references balance when the world is
// freed. Levels are compiled in memory, built into a world, and the bitmaps are then looked up by
// name. TexturedRoom makes a level with one cube per texture, so that each texture is used by a
// face. Driver preferences decide whether companions chain, and the bitmap module keeps them
// outside the world, so a test that sets them must reset them.
LevelDesc TexturedRoom(std::vector<LevelTexture> textures, int translucentTexture)
{
    LevelDesc d;
    d.textures = std::move(textures);
    Level_AddRoom(d, veVec3{0, 0, 0}, veVec3{256, 256, 128}, 16);
    for (size_t i = 0; i < d.textures.size(); ++i) {
        // The cubes are 32 wide and 40 apart: texture 0 spans x 16 to 48 and texture 1 spans 56 to
        // 88. Six fit in the room, the last ending at 248.
        LevelBrush b;
        b.min = veVec3{16.0f + 40 * i, 16, 0};
        b.max = veVec3{48.0f + 40 * i, 48, 32};
        b.texture = static_cast<int>(i);
        // Passing -1 matches no index, so no cube is made translucent.
        if (static_cast<int>(i) == translucentTexture)
            b.texFlags = veTexInfo_Translucent;
        d.brushes.push_back(b);
    }
    return d;
}

TEST(WorldBitmaps, TexturesBecomeBitmapsOfTheWorld)
{
    ASSERT_EQ(worldtest::TestEngine()->driverActive, 0) << "no driver, no chains";
    const LevelDesc desc = Scene_DoorRooms();
    const LevelTables tables = Level_Compile(desc);
    veWorld* w = worldtest::BuildBytes(Level_Serialize(tables));
    ASSERT_NE(w, nullptr);
    veWBitmapList* list = w->bsp->bitmapList;
    ASSERT_EQ(veWBitmap_GetCount(list), 3);
    // The build drops the raw texels once the bitmaps exist, which is why the comparison below
    // reads them from the compiled tables.
    EXPECT_EQ(w->bsp->texturePixelSize, 0);
    EXPECT_EQ(w->bsp->texturePixels, nullptr);
    EXPECT_EQ(w->bitmapsDirty, 1);

    struct Expect {
        const char* name;
        int width;
        vePixelFormat format;
        int levels;
    } expected[] = {{"piedra", 16, vePixelFormat_24BitRGB, 1}, {"Puerta", 8, vePixelFormat_32BitARGB, 4}, {"CIELO", 4, vePixelFormat_24BitRGB, 1}};
    for (int i = 0; i < 3; ++i) {
        const Expect& e = expected[i];
        veBitmap* bitmap = veWorld_FindBitmap(w, e.name);
        ASSERT_NE(bitmap, nullptr) << e.name;
        // The records keep the order of the file's textures, so index i serves for the list, the
        // expectations and the tables alike.
        EXPECT_EQ(bitmap, list->records[i].bitmap);
        EXPECT_EQ(veBitmap_GetWidth(bitmap), e.width);
        EXPECT_EQ(bitmap->info.format, e.format);
        EXPECT_EQ(bitmap->driverLevels, e.levels) << e.name;
        EXPECT_EQ(veBitmapList_Count(w->bitmapList, bitmap), 1) << e.name;
        ASSERT_NE(veBitmap_GetPalette(bitmap), nullptr);
        const veVbspPalette& pal = tables.palettes[tables.textures[i].palette];
        // The expected entry is packed as alpha, red, green, blue from the high byte down, with
        // alpha full because the file's palette holds only three colours per entry.
        EXPECT_EQ(vePalette_GetEntry(veBitmap_GetPalette(bitmap), 7),
                  0xFF000000u | uint32_t{pal.rgb[7][0]} << 16 | uint32_t{pal.rgb[7][1]} << 8 | pal.rgb[7][2]);

        // Texels row by row as the file holds them.
        veBitmap* rec = nullptr;
        ASSERT_EQ(veBitmap_LockForRead(bitmap, 0, 0, &rec), 1);
        const uint8_t* bits = static_cast<const uint8_t*>(veBitmap_GetBits(rec));
        const int texel = e.format == vePixelFormat_32BitARGB ? 4 : 3;
        // The texels start one byte after the texture's pixelOffset, so the extra 1 steps over
        // that byte.
        const uint8_t* file = tables.texturePixels.data() + tables.textures[i].pixelOffset + 1;
        const int row = e.width * texel;
        // The stride counts pixels, so it is multiplied by the texel size, while rows in the file
        // are packed. For the 16 wide RGB texture the last file row begins at 15 x 48 = 720. Width
        // stands in for height because the textures are square.
        const int last = (e.width - 1) * rec->info.stride * texel;
        EXPECT_EQ(std::memcmp(bits, file, static_cast<size_t>(row)), 0) << e.name;
        EXPECT_EQ(std::memcmp(bits + last, file + (e.width - 1) * row, static_cast<size_t>(row)), 0) << e.name;
        // The lock hands out its own record, and it is that record, not the bitmap, which is
        // unlocked.
        veBitmap_Unlock(rec, 0);
    }
    EXPECT_EQ(veWorld_FindBitmap(w, "nada"), nullptr);

    // Freed with the world: a reference of our own is the last one left.
    veBitmap* kept = veWorld_FindBitmap(w, "PIEDRA");
    // The extra reference keeps the bitmap alive past FreeWorld, so its count can still be read.
    // The name is found in capitals although the level spells it in small letters.
    veBitmap_AddReference(kept);
    FreeWorld(w);
    EXPECT_EQ(kept->references, 1);
    EXPECT_EQ(veBitmap_Destroy(&kept), 1);
}

TEST(WorldBitmaps, ColourKeysOfTranslucentTextures)
{
    for (uint8_t layout : {uint8_t{9}, uint8_t{17}}) {
        // Both textures can have layout 9, but only the second is used by a translucent face. The
        // opaque one gets no key, so the key needs the translucent use as well as the layout.
        veWorld* w = Build(TexturedRoom({LevelTexture{"MURO", 16, 16, 9, 0, 1}, LevelTexture{"VIDRIO", 16, 16, layout, 0, 1}}, 1));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(veBitmap_HasColorKey(veWorld_FindBitmap(w, "MURO")), 0);
        veBitmap* glass = veWorld_FindBitmap(w, "VIDRIO");
        EXPECT_EQ(veBitmap_HasColorKey(glass), layout == 9 ? 1 : 0) << int{layout};
        if (layout == 9) {
            EXPECT_EQ(glass->info.colorKey, 0xFF00FEu);
        }
        FreeWorld(w);
    }
}

TEST(WorldBitmaps, CompanionsStayPlainWithoutADriver)
{
    veWorld* w = Build(TexturedRoom({LevelTexture{"BN0ROCA", 8, 8, 9, 0, 1}, LevelTexture{"BDBROCA", 8, 8, 9, 0, 1},
                                     LevelTexture{"BM0ROCA", 8, 8, 9, 0, 1}, LevelTexture{"BMBROCA", 8, 8, 9, 0, 1}},
                                    -1));
    ASSERT_NE(w, nullptr);
    for (const char* name : {"BN0ROCA", "BDBROCA", "BM0ROCA", "BMBROCA"}) {
        veBitmap* b = veWorld_FindBitmap(w, name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->chainNext, nullptr) << name;
        // The names alone must not form a chain: without driver preferences neither head flag may
        // be set.
        EXPECT_EQ(b->useFlags & (kBitmapUse_MultiTextureHead | kBitmapUse_BumpMapHead), 0u) << name;
    }
    FreeWorld(w);
}

TEST(WorldBitmaps, CompanionsChainAsTheWorldsEngineAllows)
{
    // The world reads the engine's copy of the driver's preferences, which
    // binding a driver also hands to the bitmap module; no driver needs to be
    // bound for the build to read them.
    const worldtest::EnginePtr engine = worldtest::NewEngine(worldtest::TestModules());
    ASSERT_NE(engine, nullptr);
    engine->preferences.Words[0] = kPref0_TextureChains;
    veBitmap_SetDriverPreferences(engine->preferences.Words);
    const LevelDesc desc =
        TexturedRoom({LevelTexture{"BN0ROCA", 8, 8, 9, 0, 1}, LevelTexture{"BDBROCA", 8, 8, 9, 0, 1}}, -1);
    veWorld* w = worldtest::BuildBytes(Level_Write(desc), engine.get());
    ASSERT_NE(w, nullptr);
    veBitmap* first = veWorld_FindBitmap(w, "BN0ROCA");
    ASSERT_NE(first, nullptr);
    // The BN0 texture becomes the head and links to its BDB companion, the same pair of names that
    // stayed apart without preferences.
    EXPECT_EQ(first->chainNext, veWorld_FindBitmap(w, "BDBROCA"));
    EXPECT_NE(first->useFlags & kBitmapUse_MultiTextureHead, 0u);
    FreeWorld(w);
    const int none[4] = {0, 0, 0, 0};
    // Zeros are put back so that later tests in this process don't chain textures by accident.
    veBitmap_SetDriverPreferences(none);
}

TEST(WorldBitmaps, RegisterAndUnregister)
{
    veWorld* w = worldtest::BuildEmpty();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(veWBitmap_GetCount(w->bsp->bitmapList), 0);
    veBitmap* own = veBitmap_Create(1, 4, 4, vePixelFormat_24BitRGB);
    ASSERT_NE(own, nullptr);
    // The flag is cleared before a call so that its value afterwards shows what that call did.
    w->bitmapsDirty = 0;
    EXPECT_EQ(veWorld_RegisterBitmap(own, w), 1);
    EXPECT_EQ(w->bitmapsDirty, 1);
    EXPECT_EQ(own->useFlags & 0xFFFFu, kOffer_3D);
    w->bitmapsDirty = 0;
    EXPECT_EQ(veWorld_RegisterBitmap(own, w), 1);
    EXPECT_EQ(w->bitmapsDirty, 0) << "already listed";
    // The bitmap was registered twice, so the first unregister only lowers the count and leaves
    // the list unchanged. The second removes it and marks the list dirty, and a third finds
    // nothing and returns 0.
    EXPECT_EQ(veWorld_UnregisterBitmap(own, w), 1);
    EXPECT_EQ(w->bitmapsDirty, 0);
    EXPECT_EQ(veWorld_UnregisterBitmap(own, w), 1);
    EXPECT_EQ(w->bitmapsDirty, 1);
    EXPECT_EQ(veWorld_UnregisterBitmap(own, w), 0);
    // Registered bitmaps are released with the world.
    veWorld_RegisterBitmap(own, w);
    FreeWorld(w);
    // The one reference left is the test's own from veBitmap_Create, so the world gave back
    // exactly what it had taken.
    EXPECT_EQ(own->references, 1);
    veBitmap_Destroy(&own);
}

} // namespace
