// When the world batch is drawn: the driver hands each lightmapped face to
// the engine's lightmap callback as it draws the batch, so the order of the
// callbacks shows which faces waited and which were drawn at once.
#include <vector>

#include "Driver/DriverTestSupport.h"

namespace {

constexpr FormatOffer kTexture565 = {5, 0x40002};
constexpr FormatOffer kLightmap565 = {5, 0x4};

// desc has to stay the first member: the driver gets a pointer to the whole struct as a veSurface,
// and RecordPrepare casts that pointer back to reach id.
struct OrderedSurface {
    DriverLightmapDesc desc;
    int id;
    uint8_t data[4 * 4 * 3];
};

std::vector<int> gPrepared;

// The driver calls this for a face as it draws it, so the ids pile up in drawing order. Setting
// changed to 0 reports the lightmap's data as unmodified.
void RecordPrepare(veSurface* surface, int* changed)
{
    gPrepared.push_back(reinterpret_cast<OrderedSurface*>(surface)->id);
    if (changed) *changed = 0;
}

} // namespace

class BatchTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_TRUE(Start());
        drv_->PrepareLightmap = RecordPrepare;
        // The record is global, so ids from an earlier test would otherwise still be in it.
        gPrepared.clear();
        texture_ = drv_->THandleCreate(16, 16, 1, &kTexture565);
        ASSERT_NE(texture_, nullptr);
        lightmap_ = drv_->THandleCreate(4, 4, 1, &kLightmap565);
        ASSERT_NE(lightmap_, nullptr);
    }

    // The returned pointer goes into the vector's storage, and so does LightmapData. A test must
    // reserve room for all its surfaces first, since growth would move them while waiting faces
    // still refer to them.
    OrderedSurface* Surface(int id)
    {
        surfaces_.push_back(OrderedSurface{});
        OrderedSurface& s = surfaces_.back();
        s.id = id;
        s.desc.LightmapWidth = 4;
        s.desc.LightmapHeight = 4;
        s.desc.LightmapData = s.data;
        s.desc.LightmapHandle = lightmap_;
        return &s;
    }

    int Face(OrderedSurface* s, uint32_t flags)
    {
        const DriverTexMapping mapping = {0, 0, 1, 1};
        const DriverVertex q[] = {V(4, 4, 2, 0, 0), V(20, 4, 2, 16, 0), V(20, 20, 2, 16, 16)};
        return drv_->DrawWorldPoly(q, 3, texture_, &mapping, reinterpret_cast<veSurface*>(s), flags);
    }

    THandle* texture_ = nullptr;
    THandle* lightmap_ = nullptr;
    std::vector<OrderedSurface> surfaces_;
};

TEST_F(BatchTest, TheFiveHundredAndTwelfthFaceDrawsTheFirstFiveHundredAndElevenFirst)
{
    surfaces_.reserve(600);
    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    ASSERT_EQ(drv_->BeginWorld(), 1);
    // Faces 0 to 510 wait. Adding face 511 draws those 511 and leaves the new one waiting until
    // EndWorld draws it as the 512th.
    for (int i = 0; i < 511; ++i) ASSERT_EQ(Face(Surface(i), 0), 1);
    EXPECT_TRUE(gPrepared.empty());
    ASSERT_EQ(Face(Surface(511), 0), 1);
    ASSERT_EQ(gPrepared.size(), 511u);
    EXPECT_EQ(gPrepared.front(), 0);
    EXPECT_EQ(gPrepared.back(), 510);
    ASSERT_EQ(drv_->EndWorld(), 1);
    ASSERT_EQ(gPrepared.size(), 512u);
    EXPECT_EQ(gPrepared.back(), 511);
    EXPECT_EQ(drv_->WorldPolyCount, 512);
    ASSERT_EQ(drv_->EndScene(), 1);
}

TEST_F(BatchTest, ADrawNowFaceComesAfterTheFacesBeforeItAndBeforeThoseAfterIt)
{
    surfaces_.reserve(8);
    ASSERT_EQ(drv_->BeginScene(0, 1, 1, nullptr), 1);
    ASSERT_EQ(drv_->BeginWorld(), 1);
    ASSERT_EQ(Face(Surface(1), 0), 1);
    ASSERT_EQ(Face(Surface(2), 0), 1);
    // The flag draws the waiting faces 1 and 2 before face 3, so the order of submission holds.
    // Face 4 then waits again until EndWorld.
    ASSERT_EQ(Face(Surface(3), kPoly_DrawNow), 1);
    EXPECT_EQ(gPrepared, (std::vector<int> {1, 2, 3}));
    ASSERT_EQ(Face(Surface(4), 0), 1);
    EXPECT_EQ(gPrepared.size(), 3u);
    ASSERT_EQ(drv_->EndWorld(), 1);
    EXPECT_EQ(gPrepared, (std::vector<int> {1, 2, 3, 4}));
    EXPECT_EQ(drv_->FrameStats->CurrentPass, 0);
    ASSERT_EQ(drv_->EndScene(), 1);
}
