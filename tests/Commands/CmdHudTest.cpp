// The head-up display commands: messages, overlays, the overlay pictures
// and the level's bars, as the command files and a server's forwarded lines
// give them.
#include "CmdTestSupport.h"

#include "Bitmap/Bitmap.h"
#include "Commands/CmdHud.h"
#include "Commands/CmdTextures.h"
#include "Game/Element.h"
#include "Game/LevelDefaults.h"
#include "Game/Server.h"
#include "Procedurals/BmUtil.h"
#include "Procedurals/ProcEngine.h"
#include "Procedurals/ProcTypes.h"
#include "Shell/HudAssets.h"
#include "Shell/HudFonts.h"
#include "Shell/MenuText.h"
#include "ShellApi/HudTables.h"
#include "World/WorldTestSupport.h"
#include "datakit/BitmapFiles.h"
#include "datakit/Collection.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using cmdtest::CmdFixture;

// Single command lines go through Cmd_Execute, and the tests then read the global display tables
// that the commands change. CmdHud resets those tables around each test and fixes the time at 20,
// so that end times can be worked out by hand. Messages and overlays are looked up by number over
// rows that count from 1, which shows both where an entry landed and whether it appears twice.
// CmdOverlayImage adds picture files, a world and the loading links for the command that replaces
// an overlay's image. Lines meant for clients are read from the captured sent list, and fatal
// messages from errors.
datakit::RawImage Grey(int width, int height, int bytesPerPixel)
{
    // The rows are packed without padding: a 40 by 20 picture at 3 bytes per pixel takes 2400
    // bytes.
    return datakit::RawImage{width, height, bytesPerPixel,
                             datakit::Bytes(static_cast<size_t>(width * height * bytesPerPixel), 0x80)};
}

datakit::Bytes Bmp(int width, int height)
{
    datakit::BmpFile f;
    f.image = Grey(width, height, 3);
    return datakit::WriteBmp(f);
}

datakit::Bytes Tga(int width, int height)
{
    datakit::TgaFile f;
    f.image = Grey(width, height, 3);
    return datakit::WriteTga(f);
}

class CmdHud : public CmdFixture {
protected:
    void SetUp() override
    {
        CmdFixture::SetUp();
        // The tables are globals, and rows left by an earlier test would change the entry numbers
        // the tests expect.
        HudTables_Reset();
        Cfg_SetFirstLoadDefaults();
        // With the time at 20, a duration of 5 must end at 25 and one of 3 at 23.
        time = 20.0f;
    }
    void TearDown() override
    {
        HudTables_Reset();
        CmdFixture::TearDown();
    }
    // Cmd_Execute takes a writable, zero-terminated buffer, so the line is copied first. The
    // result is 1 even for lines whose arguments are refused, so the tests must look at the tables
    // to tell whether a command had an effect.
    int Exec(const std::string& line, Element* player = nullptr)
    {
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        return Cmd_Execute(&api, player, text.data());
    }
    // The entries showing message n.
    static std::vector<int> MessageEntries(int n)
    {
        // Returning the rows instead of a yes or no lets a test catch a number shown twice: {1, 2}
        // would differ from the expected {2}.
        std::vector<int> rows;
        for (int i = 1; i <= kHudMessageRows; ++i)
            if (HudMessages[i].active && HudMessages[i].id == n)
                rows.push_back(i);
        return rows;
    }
    static std::vector<int> OverlayEntries(int n)
    {
        std::vector<int> rows;
        for (int i = 1; i <= kHudOverlayRows; ++i)
            if (HudOverlays[i].active && HudOverlays[i].number == n)
                rows.push_back(i);
        return rows;
    }
};

TEST_F(CmdHud, AMessageTakesEveryFieldAndKeepsTheBlanksOfItsText)
{
    // The arguments are number 7, duration 5, font 12, size 2, position -40 and 30, scale 150,
    // mouse 1, colour 10 20 30 and opacity 200. The scale is a percentage, so 150 is stored as
    // 1.5.
    EXPECT_EQ(Exec("msj1 7 5 12 2 -40 30 150 1 10 20 30 200 Hola,  mundo   cruel"), 1);
    const HudMessage& m = HudMessages[1];
    EXPECT_EQ(m.active, 1);
    EXPECT_EQ(m.id, 7);
    EXPECT_FLOAT_EQ(m.endTime, 25.0f);
    EXPECT_EQ(m.font, 12);
    EXPECT_EQ(m.fontSize, 2);
    EXPECT_EQ(m.x, -40);
    EXPECT_EQ(m.y, 30);
    EXPECT_FLOAT_EQ(m.scale, 1.5f);
    EXPECT_EQ(m.mouse, 1);
    EXPECT_FLOAT_EQ(m.colour.r, 10.0f);
    EXPECT_FLOAT_EQ(m.colour.g, 20.0f);
    EXPECT_FLOAT_EQ(m.colour.b, 30.0f);
    EXPECT_FLOAT_EQ(m.alpha, 200.0f);
    // The blank the command puts after its arguments stays with the text.
    EXPECT_STREQ(m.text, "Hola,  mundo   cruel ");

    // Duration 0: until msj0. The same number takes the same entry.
    EXPECT_EQ(Exec("msj1 7 0 1 3 0 0 100 0 255 255 255 255 Otra"), 1);
    EXPECT_EQ(MessageEntries(7), std::vector<int>{1});
    // A duration of 0 is stored as an end time of 0 and is not added to the current time, which
    // would give 20.
    EXPECT_FLOAT_EQ(m.endTime, 0.0f);
    EXPECT_STREQ(m.text, "Otra ");

    // A text longer than the entry is cut to its 127 characters.
    EXPECT_EQ(Exec("msj1 8 0 1 3 0 0 100 0 255 255 255 255 " + std::string(200, 'x')), 1);
    // The cut also drops the blank that shorter texts keep at their end.
    EXPECT_EQ(std::string(HudMessages[2].text), std::string(127, 'x'));
}

TEST_F(CmdHud, ShortOrOutOfRangeMessageLinesShowNothing)
{
    const char* const lines[] = {
        "msj1 3 0 1 3 0 0 100 0 255 255 255",      // no opacity
        "msj1 3 0 1 3 0 0 100 0 255 255 255 255",  // no text
        "msj1 0 0 1 3 0 0 100 0 255 255 255 255 Cero",
        "msj1 129 0 1 3 0 0 100 0 255 255 255 255 Fuera",
    };
    // All rows are checked after each line, because a refused message could have landed in any of
    // them.
    for (const char* line : lines) {
        EXPECT_EQ(Exec(line), 1);
        for (int i = 1; i <= kHudMessageRows; ++i)
            EXPECT_EQ(HudMessages[i].active, 0) << line;
    }
    // The fields read before the line ended stay in the entry, still unused.
    EXPECT_EQ(HudMessages[1].id, kHudTableEnd);
    EXPECT_EQ(HudMessages[1].font, 1);
}

TEST_F(CmdHud, AFreedEntryIsReusedWithoutShowingANumberTwice)
{
    ASSERT_EQ(Exec("msj1 1 0 1 3 0 0 100 0 255 255 255 255 Uno"), 1);
    ASSERT_EQ(Exec("msj1 2 0 1 3 0 0 100 0 255 255 255 255 Dos"), 1);
    ASSERT_EQ(Exec("msj0 1"), 1);
    EXPECT_EQ(HudMessages[1].active, 0);
    // A freed row holds 0, while a row that was never used holds kHudTableEnd. The difference lets
    // a search go on past the freed row and find message 2 behind it.
    EXPECT_EQ(HudMessages[1].id, 0);

    // Message 2 again: its own entry, not the freed one before it.
    ASSERT_EQ(Exec("msj1 2 0 1 3 0 0 100 0 255 255 255 255 Dos otra vez"), 1);
    EXPECT_EQ(MessageEntries(2), std::vector<int>{2});
    ASSERT_EQ(Exec("msj0 2"), 1);
    EXPECT_TRUE(MessageEntries(2).empty());

    // A new number takes the first freed entry.
    ASSERT_EQ(Exec("msj1 9 0 1 3 0 0 100 0 255 255 255 255 Nueve"), 1);
    // Rows 1 and 2 are both free by now, and the lower one is taken.
    EXPECT_EQ(MessageEntries(9), std::vector<int>{1});
}

TEST_F(CmdHud, OverlaysTakeTheirFieldsAndTheWholeScreenScaleExactly)
{
    ASSERT_EQ(Exec("overlay1 4 3 -10 0 1000 1 10 20 30 40"), 1);
    const HudOverlay& o = HudOverlays[1];
    EXPECT_EQ(o.active, 1);
    EXPECT_EQ(o.number, 4);
    EXPECT_FLOAT_EQ(o.endTime, 23.0f);
    EXPECT_EQ(o.x, -10);
    EXPECT_EQ(o.y, 0);
    // Compared exactly, unlike the colours: 1000 has to give the very constant that stands for the
    // whole screen.
    EXPECT_EQ(o.scale, kHudScaleFullScreen);
    EXPECT_EQ(o.mouse, 1);
    EXPECT_FLOAT_EQ(o.colour.g, 20.0f);
    EXPECT_FLOAT_EQ(o.alpha, 40.0f);

    ASSERT_EQ(Exec("overlay1 5 0 0 0 100 0 255 255 255"), 1);
    EXPECT_TRUE(OverlayEntries(5).empty()) << "no opacity";
    // Overlay numbers end at 64, so 65 is the first one refused.
    ASSERT_EQ(Exec("overlay1 65 0 0 0 100 0 255 255 255 255"), 1);
    EXPECT_TRUE(OverlayEntries(65).empty());

    // Freed and shown again: one entry per number.
    ASSERT_EQ(Exec("overlay1 6 0 0 0 100 0 255 255 255 255"), 1);
    ASSERT_EQ(Exec("overlay0 4"), 1);
    EXPECT_EQ(HudOverlays[1].active, 0);
    ASSERT_EQ(Exec("overlay1 6 0 5 5 100 0 255 255 255 255"), 1);
    // Row 1 is free at this point, yet overlay 6 stays in row 2, where it was first shown.
    EXPECT_EQ(OverlayEntries(6), std::vector<int>{2});
    ASSERT_EQ(Exec("overlay0 6"), 1);
    EXPECT_TRUE(OverlayEntries(6).empty());
}

TEST_F(CmdHud, BarsOfTheLevelStartStopShowAndTakeValuesWithinTheirRange)
{
    HudBar& bar = HudBars[3];
    // Setting active stands for the level having configured the bar; without it the commands leave
    // a bar alone, as bar 4 shows below.
    bar.active = 1;
    // The largest value a bar accepts is one less than its maximum, here 100, and the smallest is
    // 1.
    bar.maximum = 101;
    bar.value = 50;
    Element player{};
    ASSERT_EQ(Exec("BARRAACTIVAR 3", &player), 1);
    EXPECT_EQ(bar.counting, 1);
    // The player who runs the command becomes the bar's owner.
    EXPECT_EQ(bar.owner, &player);
    ASSERT_EQ(Exec("BARRADESACTIVAR 3", &player), 1);
    EXPECT_EQ(bar.counting, 0);
    ASSERT_EQ(Exec("BARRAVISIBLE 3"), 1);
    EXPECT_EQ(bar.shown, 1);
    ASSERT_EQ(Exec("BARRAINVISIBLE 3"), 1);
    EXPECT_EQ(bar.shown, 0);

    struct Case {
        const char* line;
        int32_t value;
    };
    // The cases run in order on the same bar. 150 is cut to 100, and 0 and -8 are raised to 1. A
    // comma separates arguments as well as a blank does, so 77 is stored, and the last three lines
    // must leave it there: one has no value, and bars 21 and 0 do not exist.
    const Case cases[] = {
        {"BARRAVALOR 3 40", 40},   {"BARRAVALOR 3 150", 100}, {"BARRAVALOR 3 0", 1},
        {"BARRAVALOR 3 -8", 1},    {"BARRAVALOR 3,77", 77},   {"BARRAVALOR 3", 77},
        {"BARRAVALOR 21 5", 77},   {"BARRAVALOR 0 5", 77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Exec(c.line), 1);
        EXPECT_EQ(bar.value, c.value) << c.line;
    }

    // A bar the level did not configure is left alone.
    HudBar& absent = HudBars[4];
    absent.maximum = 50;
    ASSERT_EQ(Exec("BARRAACTIVAR 4"), 1);
    ASSERT_EQ(Exec("BARRAVISIBLE 4"), 1);
    ASSERT_EQ(Exec("BARRAVALOR 4 10"), 1);
    EXPECT_EQ(absent.counting, 0);
    EXPECT_EQ(absent.shown, 0);
    EXPECT_EQ(absent.value, 0);
}

TEST_F(CmdHud, AnOnlineServerSendsThemToTheRecipientsAndKeepsRunningTheBarsItCounts)
{
    auto server = std::make_unique<Server>();
    // The slot callback is a lambda without captures, so it can reach the server only through a
    // static pointer.
    static Server* current = nullptr;
    current = server.get();
    server->slots[2].active = 1;
    server->slots[2].netId = 12;
    api.GetClientSlot = [](void*, int slot) { return &current->slots[slot]; };
    Element remote{};
    remote.used = 1;
    // The element's slot number leads to slots[2], and the same number must come back as the slot
    // of each sent line.
    remote.clientSlot = 2;
    NetworkRole = 1;
    CmdDispatch.recipients[0] = &remote;
    HudBars[5].active = 1;
    HudBars[5].maximum = 20;

    EXPECT_EQ(Exec("BARRAVISIBLE 5"), 1);
    EXPECT_EQ(Exec("BARRAACTIVAR 5"), 1);
    EXPECT_EQ(Exec("msj1 3 0 1 3 0 0 100 0 255 255 255 255 Hecho"), 1);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].slot, 2);
    // The command travels unchanged between the prefix and the closing #. The message text gets no
    // trailing blank here, unlike one stored locally.
    EXPECT_EQ(sent[0].text, "[SISTEMA]TELE_COM_CLI:BARRAVISIBLE 5#");
    EXPECT_EQ(sent[2].text, "[SISTEMA]TELE_COM_CLI:msj1 3 0 1 3 0 0 100 0 255 255 255 255 Hecho#");
    EXPECT_EQ(HudBars[5].shown, 0) << "the remote player's client shows it";
    EXPECT_EQ(HudBars[5].counting, 1) << "the server counts the bar itself";
    EXPECT_TRUE(MessageEntries(3).empty());
    // The role is a global, so it goes back to 0 to keep later tests from forwarding their
    // commands.
    NetworkRole = 0;
    current = nullptr;
}

// cambiar_imagen_overlay over the display's own image table, with pictures
// of the scratch folder.
class CmdOverlayImage : public CmdHud {
protected:
    // The pictures cover the cases the tests need: bmp and tga files of different sizes, one wider
    // than the 1024 limit, and one that lies outside the texturas folder.
    void SetUp() override
    {
        CmdHud::SetUp();
        ASSERT_TRUE(Datakit_WriteFolder(
            dir, {Datakit_File("bmp\\texturas\\cartel.bmp", Bmp(40, 20)),
                  Datakit_File("bmp\\texturas\\marco.bmp", Bmp(16, 16)),
                  Datakit_File("bmp\\texturas\\a_marco.bmp", Bmp(16, 16)),
                  Datakit_File("bmp\\texturas\\foto.tga", Tga(24, 12)),
                  Datakit_File("bmp\\texturas\\enorme.bmp", Bmp(2048, 4)),
                  Datakit_File("bmp\\secreto.bmp", Bmp(8, 8))}));
        // Makes the scratch folder the main file system, so that the loaders find the pictures
        // written above.
        veVfs_SetMainSystem(root);
        const CmdTextureLinks textures{veBmUtil_LoadBitmap, veBmUtil_LoadWithAlpha, HudFonts_GlyphOrigin,
                                       ProcEng_SwitchesFull, ProcEng_QueueSwitch,  ProcAnim_QueueSwitch};
        Game_Imports.textures = textures;
        // The second link writes straight into HudImages, which lets the tests read the bitmap and
        // its size from the table.
        const CmdHudLinks links{Hud_Image,
                                [](int n, veBitmap* b, int w, int h) { HudImages[n] = HudImage{b, w, h}; },
                                [](char* path, size_t size) { return Image_Load(path, size, 0, 0); }};
        Game_Imports.hud = links;
        world = worldtest::BuildEmpty();
        ASSERT_NE(world, nullptr);
        CurrentWorld() = world;
        api.GetWorld = [](void*) { return CurrentWorld(); };
    }
    void TearDown() override
    {
        // Each bitmap is unregistered while the world still exists and only then destroyed; the
        // world is freed after the last one. Clearing the entry keeps the next test from finding a
        // dangling pointer.
        for (HudImage& image : HudImages) {
            if (image.bitmap) {
                veWorld_UnregisterBitmap(image.bitmap, world);
                veBitmap_Destroy(&image.bitmap);
            }
            image = HudImage{};
        }
        veWorld_Free(&world);
        CurrentWorld() = nullptr;
        veVfs_SetMainSystem(nullptr);
        CmdHud::TearDown();
    }
    // GetWorld is set to a lambda without captures, so the world has to be reachable through a
    // static as well as the member.
    static veWorld*& CurrentWorld()
    {
        static veWorld* w = nullptr;
        return w;
    }
    veWorld* world = nullptr;
};

TEST_F(CmdOverlayImage, PicturesOfEveryKindReplaceTheOverlaysImage)
{
    ASSERT_EQ(Exec("cambiar_imagen_overlay 3 cartel.bmp"), 1);
    // Overlay n uses image 100 + n: overlay 3 is image 103 and overlay 64 is image 164.
    veBitmap* first = HudImages[103].bitmap;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(HudImages[103].width, 40);
    EXPECT_EQ(HudImages[103].height, 20);

    // The old picture leaves the world before the new one comes in.
    ASSERT_EQ(Exec("cambiar_imagen_overlay 3 foto.tga"), 1);
    ASSERT_NE(HudImages[103].bitmap, nullptr);
    // The size proves the replacement. Comparing pointers would not, since a new bitmap may get
    // the address of the old one.
    EXPECT_EQ(HudImages[103].width, 24);
    EXPECT_EQ(HudImages[103].height, 12);

    ASSERT_EQ(Exec("cambiar_imagen_overlay 64 marco.bmp"), 1);
    ASSERT_NE(HudImages[164].bitmap, nullptr);
    EXPECT_EQ(HudImages[164].width, 16);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(CmdOverlayImage, BadNumbersAndMissingPicturesAreReportedAndOversizedOnesEndTheProgram)
{
    struct Case {
        const char* line;
        const char* text;
    };
    // The last case names a picture that does exist, one folder up, but it is reported just like a
    // missing file.
    const Case cases[] = {
        {"cambiar_imagen_overlay 65 cartel.bmp", "[ERROR] Numero de overlay 65 fuera de rango"},
        {"cambiar_imagen_overlay 0 cartel.bmp", "[ERROR] Numero de overlay 0 fuera de rango"},
        {"cambiar_imagen_overlay 2 falta.bmp", "[ERROR] No existe el fichero de la textura: bmp\\texturas\\falta.bmp"},
        {"cambiar_imagen_overlay 2 ..\\secreto.bmp",
         "[ERROR] No existe el fichero de la textura: bmp\\texturas\\..\\secreto.bmp"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that exactly one report must come from the line under test.
        sent.clear();
        EXPECT_EQ(Exec(c.line), 1);
        ASSERT_EQ(sent.size(), 1u) << c.line;
        EXPECT_EQ(sent[0].slot, 0);
        // The report goes to slot 0 alone and is not sent to everyone.
        EXPECT_EQ(sent[0].all, 0);
        EXPECT_EQ(sent[0].text, c.text);
    }
    EXPECT_EQ(HudImages[102].bitmap, nullptr);

    ASSERT_EQ(Exec("cambiar_imagen_overlay 2 cartel.bmp"), 1);
    // At 2048 by 4 only the width is over the limit, which is enough. This message arrives in
    // errors, not in the sent list used for the cases above.
    ASSERT_EQ(Exec("cambiar_imagen_overlay 2 enorme.bmp"), 1);
    ASSERT_EQ(errors.size(), 1u);
    // The literal is broken after \xE1 because the f that follows is a hexadecimal digit and would
    // be read as part of the escape.
    EXPECT_EQ(errors[0], "[ERROR] No se permiten gr\xE1"
                         "ficos HUD de tama\xF1os superiores a 1024 x 1024\nLa imagen bmp\\texturas\\enorme.bmp "
                         "supera esos l\xEDmites.");
    EXPECT_EQ(HudImages[102].bitmap, nullptr) << "neither the old picture nor the refused one";
}

} // namespace
