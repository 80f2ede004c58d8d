// Flip-book textures from numbered picture files, their play and stop
// switches, and the one-time format change.
#include "ProcTestSupport.h"

#include "Procedurals/ProcTypes.h"
#include "datakit/BitmapFiles.h"
#include "datakit/Collection.h"
#include "Game/GameImports.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

using proctest::CriticalErrors;
using proctest::ErrorTrail;
using proctest::PaletteOf;
using proctest::Pixels;
using proctest::Texture;

namespace {

// The tests reach both effects through their descriptors' Create, Animate and Destroy.
const ProcDescriptor* Animar() { return ProcAnimar_GetDescriptor(); }
const ProcDescriptor* SetFormat() { return ProcSetFormat_GetDescriptor(); }

// An 8 x 8 grey picture file of one level.
std::vector<uint8_t> GreyPicture(int level)
{
    datakit::BmpFile f;
    // Three bytes per pixel, all of the same value, make the picture grey.
    f.image = datakit::RawImage{8, 8, 3, datakit::Bytes(8 * 8 * 3, static_cast<uint8_t>(level))};
    return datakit::WriteBmp(f);
}

// The grey level frame n of "anim" shows.
int FrameLevel(int n)
{
    // Frames 0 to 4 give 30, 70, 110, 150 and 190. None is 0, the level a new texture shows, so a
    // loaded frame cannot be taken for an untouched texture.
    return 30 + 40 * n;
}

// A scratch program folder with the frames of "anim" (0-4) and "otra"
// (1-2) as the main file system; the critical exit caught.
class ProcAnimar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/zv_anim_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::vector<DatakitEntry> files;
        for (int n = 0; n <= 4; ++n)
            files.push_back(Datakit_File("bmp\\texturas\\anim" + std::to_string(n) + ".bmp", GreyPicture(FrameLevel(n))));
        for (int n = 1; n <= 2; ++n)
            files.push_back(Datakit_File("bmp\\texturas\\otra" + std::to_string(n) + ".bmp", GreyPicture(FrameLevel(n))));
        ASSERT_TRUE(Datakit_WriteFolder(dir_, files));
        root_ = veVfs_OpenSystem(nullptr, veVfsKind_Disk, dir_.c_str(), nullptr, veVfsFlag_Directory | veVfsFlag_ReadOnly);
        ASSERT_NE(root_, nullptr);
        // The main file system and the shell links are global, so the old values are kept here for
        // TearDown to put back.
        previousRoot_ = veVfs_GetMainSystem();
        veVfs_SetMainSystem(root_);
        savedShell_ = Game_Imports.shell;
        Game_Imports.shell.Error = [](const char* text) { CriticalErrors().push_back(text); };
        CriticalErrors().clear();
        // The switch queue is global too; a switch left by an earlier test would otherwise reach
        // this test's instances.
        AnimSwitches = AnimSwitchQueue{};
    }
    void TearDown() override
    {
        // Instances go before their textures, since they still work on them. The entries include
        // failed creations, whose instance is null but whose texture has to be released all the
        // same.
        for (Made& m : made_) {
            if (m.instance)
                m.d->Destroy(m.instance);
            if (m.texture)
                veBitmap_Destroy(&m.texture);
        }
        // The old main file system is put back before this one is closed, so that the global never
        // points at a closed system.
        veVfs_SetMainSystem(previousRoot_);
        veVfs_Close(root_);
        Game_Imports.shell = savedShell_;
        AnimSwitches = AnimSwitchQueue{};
        std::error_code ignored;
        // The overload with an error code does not throw when the folder cannot be removed.
        std::filesystem::remove_all(dir_, ignored);
    }
    // One creation by Add, with what TearDown needs to undo it.
    struct Made {
        const ProcDescriptor* d;
        veBitmap* texture;
        void* instance;
    };
    // An instance on an 8-bit grey texture of its own, kept to the end of the test.
    AnimarInstance* Add(const char* params, veBitmap** texture = nullptr)
    {
        veBitmap* t = Texture(8, 8);
        // Create gets the address of this copy, so t still names the texture for the clean-up
        // whatever Create does to the slot.
        veBitmap* slot = t;
        void* instance = Animar()->Create(&slot, params);
        made_.push_back(Made{Animar(), t, instance});
        if (texture)
            *texture = t;
        return static_cast<AnimarInstance*>(instance);
    }
    // The texture's grey level at its first pixel, through its palette.
    static int Shown(veBitmap* texture)
    {
        const uint8_t index = Pixels(texture)[0];
        // The palette entry's low byte is one colour channel, which is enough as the channels of a
        // grey are equal.
        return static_cast<int>(PaletteOf(texture)[index] & 255);
    }
    std::string dir_;

private:
    veVFile* root_ = nullptr;
    veVFile* previousRoot_ = nullptr;
    GameShellLinks savedShell_{};
    std::vector<Made> made_;
};

TEST_F(ProcAnimar, EveryMissingWordIsItsOwnCriticalError)
{
    // Five words are needed: name, last frame, frame time, repeats and start word, separated by
    // commas or blanks. The code tells which one is missing, but 1B stands for both the second and
    // the fourth. With the tab, "anim\t4" is one word, so four remain and the fifth is missing.
    const struct {
        const char* params;
        const char* error;
    } cases[] = {
        {"", "[ERROR 1A] "},
        {"anim", "[ERROR 1B] "},
        {"anim, 4", "[ERROR 1C] "},
        {"anim, 4, 0.25", "[ERROR 1B] "},
        {"anim 4 0.25 0", "[ERROR 1D] "},
        {"anim\t4 0.25 0 true", "[ERROR 1D] "},  // a tab is no separator: the name takes it
    };
    for (const auto& c : cases) {
        CriticalErrors().clear();
        EXPECT_EQ(Add(c.params), nullptr) << c.params;
        // Exactly one error: reading stops at the first missing word.
        ASSERT_EQ(CriticalErrors().size(), 1u) << c.params;
        EXPECT_EQ(CriticalErrors()[0], std::string(c.error) + "Faltan par\xE1metros en el fichero .prc para texturas animadas.\n");
    }
    CriticalErrors().clear();
    // All five words are present here, so the refusal comes from the name and raises no critical
    // error.
    EXPECT_EQ(Add("..\\..\\levels\\orvak 4 0.25 0 true"), nullptr) << "a name that leaves the textures folder";
    EXPECT_TRUE(CriticalErrors().empty());
}

TEST_F(ProcAnimar, FramesFollowEachOtherEveryFrameTimePlusAStep)
{
    veBitmap* texture = nullptr;
    AnimarInstance* a = Add("anim, 4, 0.25, 0, TRUE", &texture);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(texture->info.hasColorKey, 1);
    EXPECT_EQ(texture->info.colorKey, 255u);
    std::vector<int> shown;
    // Steps of 0.1 pass the frame time of 0.25 at the third step, and the picture changes on the
    // fourth. Twenty steps therefore show five frames; after frame 4 play returns to frame 1, not
    // 0.
    for (int step = 1; step <= 20; ++step) {
        ASSERT_EQ(Animar()->Animate(a, 0.1f), 1);
        if (step % 4 == 0) {
            // Steps 1 to 3 are not compared, because shown is still empty and has no last element.
            shown.push_back(Shown(texture));
        } else if (step > 4) {
            EXPECT_EQ(Shown(texture), shown.back()) << "step " << step;
        }
    }
    EXPECT_EQ(shown, (std::vector<int>{FrameLevel(1), FrameLevel(2), FrameLevel(3), FrameLevel(4), FrameLevel(1)}));
}

TEST_F(ProcAnimar, ARepeatCountPlaysThatManyCyclesThenRestsOnFrameZero)
{
    veBitmap* texture = nullptr;
    AnimarInstance* a = Add("anim, 2, 0.1, 2, true", &texture);
    ASSERT_NE(a, nullptr);
    veBitmap* other = nullptr;
    AnimarInstance* b = Add("otra, 2, 0.1, 1, true", &other);
    ASSERT_NE(b, nullptr);
    std::vector<int> seen;
    // No level is -1, so the first level seen is always recorded; after that a level is added only
    // when it changes.
    int last = -1;
    for (int step = 0; step < 40; ++step) {
        ASSERT_EQ(Animar()->Animate(a, 0.1f), 1);
        ASSERT_EQ(Animar()->Animate(b, 0.1f), 1);
        if (Shown(texture) != last)
            seen.push_back(last = Shown(texture));
    }
    // The leading 0 is the texture before its first frame. Two cycles of frames 1 and 2 follow,
    // then the rest on frame 0.
    EXPECT_EQ(seen, (std::vector<int>{0, FrameLevel(1), FrameLevel(2), FrameLevel(1), FrameLevel(2), FrameLevel(0)}));
    EXPECT_EQ(a->playing, 0);
    // The count is refilled at the end of play, which is what lets a later switch play two cycles
    // again.
    EXPECT_EQ(a->repeatsLeft, 2);
    EXPECT_EQ(b->playing, 0);
    EXPECT_EQ(Shown(other), FrameLevel(2)) << "without a frame 0 the last frame stays";

    // Switched on again, it plays two more cycles: the rest kept frame 1, so
    // the first of them starts on frame 2.
    ASSERT_EQ(ProcAnim_QueueSwitch("ANIM", 1), 1);
    // Only the list is cleared. last keeps the level of frame 0, so the picture at rest is not
    // recorded as a change.
    seen.clear();
    for (int step = 0; step < 40; ++step) {
        ASSERT_EQ(Animar()->Animate(a, 0.1f), 1);
        if (Shown(texture) != last)
            seen.push_back(last = Shown(texture));
    }
    EXPECT_EQ(seen, (std::vector<int>{FrameLevel(2), FrameLevel(1), FrameLevel(2), FrameLevel(0)}));
    EXPECT_EQ(AnimSwitches.count, 0);
}

TEST_F(ProcAnimar, SwitchesApplyInQueueOrderAndEachConsumerTakesItsOwn)
{
    AnimarInstance* a = Add("anim, 4, 0.1, 0, cierto");
    AnimarInstance* b = Add("otra, 2, 0.1, 0, false");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->playing, 0) << "a start word other than true leaves it still";
    // Five switches are queued. The first step of a takes the three for its name, in any case of
    // letters: on, off, on. The step of b takes one, and "nadie" remains.
    ASSERT_EQ(ProcAnim_QueueSwitch("nadie", 1), 1);
    ASSERT_EQ(ProcAnim_QueueSwitch("anim", 1), 1);
    ASSERT_EQ(ProcAnim_QueueSwitch("otra", 1), 1);
    ASSERT_EQ(ProcAnim_QueueSwitch("Anim", 0), 1);
    ASSERT_EQ(ProcAnim_QueueSwitch("anim", 1), 1);
    ASSERT_EQ(Animar()->Animate(a, 0.1f), 1);
    ASSERT_EQ(Animar()->Animate(b, 0.1f), 1);
    EXPECT_EQ(a->playing, 1) << "the later switch wins";
    EXPECT_EQ(b->playing, 1) << "its switch is found after the first consumer took its own";
    ASSERT_EQ(AnimSwitches.count, 1);
    EXPECT_STREQ(AnimSwitches.entries[0].name, "nadie") << "a name no instance has stays";

    // The count starts at 1 because the entry for "nadie" still holds a place.
    for (int i = 1; i < kAnimMaxSwitches; ++i)
        ASSERT_EQ(ProcAnim_QueueSwitch("anim", 0), 1);
    EXPECT_EQ(ProcAnim_QueueSwitch("anim", 1), 0) << "a full queue drops the switch";
}

TEST_F(ProcAnimar, AFrameThatCannotBeLoadedFailsTheStep)
{
    // The parameters promise frames up to 6 but the files end at 4. Creation still succeeds, as
    // the missing picture is noticed only when play reaches it.
    AnimarInstance* a = Add("anim, 6, 0.1, 0, true");
    ASSERT_NE(a, nullptr);
    ErrorTrail trail;
    int result = 1;
    // The loop ends at the first failed step; the limit of 40 keeps it finite should none fail.
    for (int step = 0; step < 40 && result; ++step)
        result = Animar()->Animate(a, 0.1f);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(a->frame, 5);
    EXPECT_TRUE(trail.Has(" [ERROR_SEC] Al crear la textura animada: bmp\\texturas\\anim5.bmp\n"));
}

TEST_F(ProcAnimar, SetFormatConvertsOnceMakingAlphaFromGrey)
{
    // The sixteen pixels have different levels, 0 to 183, so a pixel converted from the wrong
    // place would show.
    veBitmap* texture = Texture(4, 4, vePixelFormat_8BitPal, 4, [](int x, int y) { return static_cast<uint8_t>(x * 60 + y); });
    veBitmap* slot = texture;
    void* instance = SetFormat()->Create(&slot, "17");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(texture->info.format, vePixelFormat_32BitARGB);
    const std::vector<uint8_t> argb = Pixels(texture);
    for (int i = 0; i < 16; ++i) {
        const int grey = (i % 4) * 60 + i / 4;
        // The fourth byte of a pixel is its alpha: the sum of the three channels divided by three,
        // rounded up. For grey that is the level itself: 61 gives (183 + 2) / 3 = 61.
        EXPECT_EQ(argb[static_cast<size_t>(i * 4 + 3)], (grey * 3 + 2) / 3) << i;
    }
    EXPECT_EQ(SetFormat()->Animate(instance, 0.1f), 1);
    SetFormat()->Destroy(instance);
    // The instance has given back its hold on the texture, which leaves the test's own reference.
    EXPECT_EQ(texture->references, 1);

    for (const char* refused : {"24", "-1"})
        EXPECT_EQ(SetFormat()->Create(&slot, refused), nullptr) << refused;
    veBitmap* none = nullptr;
    EXPECT_EQ(SetFormat()->Create(&none, "7"), nullptr);
    EXPECT_EQ(SetFormat()->Create(nullptr, "7"), nullptr);

    ErrorTrail trail;
    instance = SetFormat()->Create(&slot, "");
    ASSERT_NE(instance, nullptr) << "format 0 is only logged";
    // The literal is split because the f of "fico" is a hexadecimal digit and would be read as
    // part of \xE1.
    EXPECT_TRUE(trail.Has(" [ERROR_SEC] Asignando formato gr\xE1" "fico en textura."));
    SetFormat()->Destroy(instance);
    // A null text is not the same as an empty one: it selects a default format instead of format
    // 0.
    instance = SetFormat()->Create(&slot, nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(texture->info.format, vePixelFormat_4444ARGB) << "no text: 4444 ARGB";
    SetFormat()->Destroy(instance);
    veBitmap_Destroy(&texture);
}

} // namespace
