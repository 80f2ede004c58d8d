// The level texture commands: text in a bitmap font, a picture file, the
// animated textures' play and stop, and the procedures' switches.
#include "CmdTestSupport.h"

#include "Bitmap/Bitmap.h"
#include "Commands/CmdTextures.h"
#include "Game/Server.h"
#include "Procedurals/BmUtil.h"
#include "Procedurals/ProcEngine.h"
#include "Procedurals/ProcTypes.h"
#include "Shell/HudFonts.h"
#include "World/WorldTestSupport.h"
#include "datakit/BitmapFiles.h"
#include "datakit/Collection.h"
#include "datakit/FontImages.h"
#include "datakit/ProcData.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using cmdtest::CmdFixture;

// A picture of one colour, as a BMP of 24 bits.
std::vector<uint8_t> Solid(int side, uint8_t r, uint8_t g, uint8_t b)
{
    datakit::BmpFile f;
    f.image = datakit::RawImage{side, side, 3, datakit::Bytes(static_cast<size_t>(side * side * 3))};
    for (size_t i = 0; i < f.image.pixels.size(); i += 3) {
        // Blue comes first, the byte order of 24-bit BMP pixels; a red of 200 therefore reads back
        // as 0x00C80000.
        f.image.pixels[i] = b;
        f.image.pixels[i + 1] = g;
        f.image.pixels[i + 2] = r;
    }
    return datakit::WriteBmp(f);
}

// Gives each test a level with two textures, a folder of fonts and pictures, and empty switch
// queues. Commands run through Exec; their effect is then read from the texture's pixels, from the
// queues or from the recorded errors.
class CmdTextures : public CmdFixture {
protected:
    void SetUp() override
    {
        CmdFixture::SetUp();
        // The base SetUp must have made dir by now. Only verde.bmp has a companion with the a_
        // prefix, so both ways of loading a picture get used. secreto.bmp lies outside
        // bmp\texturas and really exists, which means the "..\" case fails because of its path and
        // not for want of a file.
        ASSERT_TRUE(Datakit_WriteFolder(
            dir, {Datakit_File("bmp\\fuentes\\3\\fuente_01.bmp", datakit::Font_SmallImage(1)),
                  Datakit_File("bmp\\fuentes\\1\\fuente_02.bmp", datakit::Font_LargeImage(1, 2)),
                  Datakit_File("bmp\\texturas\\rojo.bmp", Solid(16, 200, 0, 0)),
                  Datakit_File("bmp\\texturas\\verde.bmp", Solid(16, 0, 200, 0)),
                  Datakit_File("bmp\\texturas\\a_verde.bmp", Solid(16, 90, 90, 90)),
                  Datakit_File("bmp\\secreto.bmp", Solid(16, 1, 2, 3))}));
        // Filled by position, so the functions must stay in the order in which CmdTextureLinks
        // declares its members.
        const CmdTextureLinks links{veBmUtil_LoadBitmap, veBmUtil_LoadWithAlpha, HudFonts_GlyphOrigin,
                                    ProcEng_SwitchesFull, ProcEng_QueueSwitch,  ProcAnim_QueueSwitch};
        Game_Imports.textures = links;
        world = worldtest::Build(datakit::Proc_TextureLevel());
        ASSERT_NE(world, nullptr);
        // GetWorld is a plain function pointer and its lambda can capture nothing, hence the world
        // is handed over through a static.
        CurrentWorld() = world;
        api.GetWorld = [](void*) { return CurrentWorld(); };
        fire = veWorld_FindBitmap(world, datakit::kProcFireTexture);
        water = veWorld_FindBitmap(world, datakit::kProcWaterTexture);
        ASSERT_NE(fire, nullptr);
        ASSERT_NE(water, nullptr);
        // Both queues are globals that outlive a test; the checks on entries[0] and on the counts
        // need them to start empty.
        ProcSwitches = ProcSwitchQueue{};
        AnimSwitches = AnimSwitchQueue{};
    }
    void TearDown() override
    {
        // The world goes first, while the base still holds the file system open, and the static is
        // cleared so that GetWorld cannot return a freed world.
        veWorld_Free(&world);
        CurrentWorld() = nullptr;
        ProcSwitches = ProcSwitchQueue{};
        AnimSwitches = AnimSwitchQueue{};
        CmdFixture::TearDown();
    }
    int Exec(const std::string& line, Element* player = nullptr)
    {
        // Cmd_Execute takes a non-const char*, so it gets a terminated copy of its own and the
        // caller's string stays as it was.
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        return Cmd_Execute(&api, player, text.data());
    }
    // Level 0 of a texture as "32 bit ARGB" values, rows one after another.
    static std::vector<uint32_t> Argb(veBitmap* b)
    {
        veBitmap* rec = nullptr;
        EXPECT_EQ(veBitmap_LockForReadFormat(b, 0, 0, vePixelFormat_32BitARGB, 0, 0, &rec), 1);
        std::vector<uint32_t> out;
        if (!rec)
            return out;
        const uint32_t* bits = static_cast<const uint32_t*>(veBitmap_GetBits(rec));
        // Rows in memory are stride pixels apart, which may be more than the width. The copy drops
        // that padding, so callers index it as y * width + x.
        for (int y = 0; y < rec->info.height; ++y)
            for (int x = 0; x < rec->info.width; ++x)
                out.push_back(bits[y * rec->info.stride + x]);
        veBitmap_Unlock(rec, 0);
        return out;
    }
    // Whether any pixel of the rectangle is lit: the canvas's transparent
    // black comes out of its 5-bit channels as a level of at most 8.
    static bool Inked(const std::vector<uint32_t>& argb, int width, int x0, int y0, int w, int h)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                // Alpha is ignored and one channel above 8 is enough. The rectangle must lie
                // inside the picture, as nothing here checks it.
                const uint32_t v = argb[static_cast<size_t>(y * width + x)];
                if (((v >> 16) & 255) > 8 || ((v >> 8) & 255) > 8 || (v & 255) > 8)
                    return true;
            }
        return false;
    }

    veWorld* world = nullptr;
    veBitmap* fire = nullptr;
    veBitmap* water = nullptr;

private:
    static veWorld*& CurrentWorld()
    {
        static veWorld* w = nullptr;
        return w;
    }
};

TEST_F(CmdTextures, TextLinesBreakAtTheAtSignAndStartAgainAtX)
{
    // "1 3" selects bmp\fuentes\3\fuente_01.bmp and "5 2" is the starting point. Letters are 8 by
    // 16 with one pixel between them: A covers columns 5 to 12, B 14 to 21, and the second line
    // starts at row 2 + 17 = 19.
    EXPECT_EQ(Exec("ctex_texto FUEGO 300 1 3 5 2 AB@CD"), 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(fire->preferredFormat, vePixelFormat_1555ARGB);
    EXPECT_EQ(fire->info.lastLevel, 0);
    const std::vector<uint32_t> p = Argb(fire);
    // Stops the test here if the lock failed, since Inked would otherwise index an empty vector.
    ASSERT_EQ(p.size(), 64u * 64u);
    EXPECT_TRUE(Inked(p, 64, 5, 2, 8, 16)) << "A";
    EXPECT_TRUE(Inked(p, 64, 14, 2, 8, 16)) << "B, one pixel after A";
    EXPECT_FALSE(Inked(p, 64, 23, 0, 41, 19)) << "nothing after B on the first line";
    EXPECT_TRUE(Inked(p, 64, 5, 19, 8, 16)) << "C, 17 pixels below, at X again";
    EXPECT_TRUE(Inked(p, 64, 14, 19, 8, 16)) << "D";
    EXPECT_FALSE(Inked(p, 64, 0, 36, 64, 28));

    // An X past the size starts at 0; the whole picture is replaced.
    EXPECT_EQ(Exec("ctex_texto FUEGO 128 1 3 200 0 A"), 1);
    const std::vector<uint32_t> q = Argb(fire);
    EXPECT_TRUE(Inked(q, 64, 0, 0, 8, 16));
    EXPECT_FALSE(Inked(q, 64, 8, 0, 56, 64)) << "the earlier letters are gone";
    EXPECT_EQ(Exec("ctex_texto FUEGO 128 1 3 0 0 @"), 1);
    EXPECT_FALSE(Inked(Argb(fire), 64, 0, 0, 64, 64)) << "@ alone blanks the texture";
}

TEST_F(CmdTextures, LargeFontsTakeTheirCellsFromTheDisplaysTable)
{
    // The literal is split because "\xF1a" would be read as one longer hex escape. Cells are 16
    // wide here, so the second letter starts at column 17 and has 15 columns left in the 32-wide
    // texture.
    EXPECT_EQ(Exec("ctex_texto AGUA 128 2 1 0 0 \xF1" "a, y mas"), 1) << "the text ends at a comma";
    EXPECT_TRUE(errors.empty());
    const std::vector<uint32_t> p = Argb(water);
    EXPECT_TRUE(Inked(p, 32, 0, 0, 16, 16)) << "\xD1";
    EXPECT_TRUE(Inked(p, 32, 17, 0, 15, 16)) << "A";
    EXPECT_FALSE(Inked(p, 32, 0, 17, 32, 15));

    // Too long for one line: it wraps and what does not fit is dropped.
    EXPECT_EQ(Exec("ctex_texto AGUA 128 2 1 0 0 ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ"), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CmdTextures, BadFontsMissingFilesAndMissingTexturesEndTheProgram)
{
    // Messages are compared byte for byte, including the closing newline that the CTEX ones lack.
    // Font 5 of size 2 passes the range check and fails only when its file is opened, whereas 9 of
    // size 3 and 32 of size 1 are refused before that.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"ctex_texto FUEGO 128 9 3 0 0 A", "[ERROR] en comando CTEX_TEXTO. Tipo de letra o tama\xF1o fuera de rango.\n"},
        {"ctex_texto FUEGO 128 32 1 0 0 A", "[ERROR] en comando CTEX_TEXTO. Tipo de letra o tama\xF1o fuera de rango.\n"},
        {"ctex_texto FUEGO 128 5 2 0 0 A",
         "[ERROR] en comando CTEX_TEXTO. No se puede abrir el fichero de fuente: bmp\\fuentes\\2\\fuente_05.bmp \n"},
        {"ctex_texto NADA 128 1 3 0 0 A", "[ERROR] en comando CTEX_TEXTO. No existe la textura NADA en el nivel.\n"},
        {"ctex nada.bmp FUEGO", "[ERROR] en comando 'CTEX'. No existe el fichero de textura bmp\\texturas\\nada.bmp"},
        {"ctex ..\\secreto.bmp FUEGO", "[ERROR] en comando 'CTEX'. No existe el fichero de textura bmp\\texturas\\..\\secreto.bmp"},
        {"ctex rojo.bmp NADA", "[ERROR] en comando 'CTEX'. No existe la textura NADA en el nivel."},
        {"textura_animada_prc NADA apagada no",
         "[ERROR] En comando 'textura_animada_prc'. No existe la textura 'NADA' en este nivel.\n"},
    };
    for (const auto& c : cases) {
        errors.clear();
        EXPECT_EQ(Exec(c.line), 1) << c.line;
        // The hook in this fixture records the text and returns, so a command that carried on
        // after its error could report a second one.
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_EQ(errors[0], c.error);
    }
    errors.clear();
    for (const char* missing : {"ctex_texto FUEGO 128 1 3 0 0", "ctex rojo.bmp", "textura_animada_prc FUEGO activa"})
        EXPECT_EQ(Exec(missing), 1) << missing;
    EXPECT_TRUE(errors.empty()) << "a missing argument does nothing";
    // Covers the failed line on NADA as well as the one lacking its last argument: neither may
    // leave a switch behind.
    EXPECT_EQ(ProcSwitches.count, 0);
}

TEST_F(CmdTextures, APictureReplacesTheTexturesCornerWithItsAlphaWhenThereIsOne)
{
    // The picture is 16 by 16 and the texture 64 wide, so (15, 15) is the last pixel replaced and
    // (16, 16) the first one kept. Masking with 0x00FFFFFF leaves alpha out of the comparison.
    EXPECT_EQ(Exec("ctex rojo.bmp FUEGO"), 1);
    const std::vector<uint32_t> p = Argb(fire);
    EXPECT_EQ(p[0] & 0x00FFFFFFu, 0x00C80000u);
    EXPECT_EQ(p[15 * 64 + 15] & 0x00FFFFFFu, 0x00C80000u);
    EXPECT_NE(p[16 * 64 + 16] & 0x00FFFFFFu, 0x00C80000u) << "only the picture's own size";
    // Unlike ctex_texto, which turns the texture to 1555, ctex has to leave the preferred format
    // alone.
    const vePixelFormat preferred = water->preferredFormat;
    EXPECT_EQ(Exec("ctex verde.bmp, AGUA"), 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Argb(water)[0] & 0x00FFFFFFu, 0x0000C800u);
    EXPECT_EQ(water->preferredFormat, preferred);
}

TEST_F(CmdTextures, AnimatedTexturesAndProceduresAreSwitchedThroughTheirQueues)
{
    // Two requests for one name stay two entries in the order given; the later one does not
    // replace the earlier.
    EXPECT_EQ(Exec("tea1 engranaje"), 1);
    EXPECT_EQ(Exec("tea0 engranaje"), 1);
    ASSERT_EQ(AnimSwitches.count, 2);
    EXPECT_STREQ(AnimSwitches.entries[0].name, "engranaje");
    EXPECT_EQ(AnimSwitches.entries[0].playing, 1);
    EXPECT_EQ(AnimSwitches.entries[1].playing, 0);
    EXPECT_EQ(Exec("tea1 " + std::string(100, 'x')), 1);
    EXPECT_EQ(std::string(AnimSwitches.entries[2].name), std::string(63, 'x'));
    // Ends only because each accepted command adds one entry, repeated names included.
    while (AnimSwitches.count < kAnimMaxSwitches)
        Exec("tea1 relleno");
    EXPECT_EQ(Exec("tea1 otra"), 1);
    EXPECT_STRNE(AnimSwitches.entries[kAnimMaxSwitches - 1].name, "otra") << "a full queue drops it";

    // "activa" with "no" queues a 0 and with "si" a 1, whatever the case and with commas or blanks
    // between. "apagada" queues nothing, which is why four lines leave three entries; yet its
    // texture is still looked up, as the NADA case among the errors shows.
    EXPECT_EQ(Exec("textura_animada_prc FUEGO activa no"), 1);
    EXPECT_EQ(Exec("textura_animada_prc agua,ACTIVA,si"), 1);
    EXPECT_EQ(Exec("textura_animada_prc FUEGO activa, NO "), 1);
    EXPECT_EQ(Exec("textura_animada_prc FUEGO apagada no"), 1);
    ASSERT_EQ(ProcSwitches.count, 3);
    EXPECT_EQ(ProcSwitches.entries[0].bitmap, fire);
    EXPECT_EQ(ProcSwitches.entries[0].active, 0);
    EXPECT_EQ(ProcSwitches.entries[1].bitmap, water);
    EXPECT_EQ(ProcSwitches.entries[1].active, 1);
    EXPECT_EQ(ProcSwitches.entries[2].active, 0);
    // Fills the rest directly, without going through the command.
    while (ProcSwitches.count < kProcMaxSwitches)
        ProcEng_QueueSwitch(fire, 1);
    EXPECT_EQ(Exec("textura_animada_prc NADA activa no"), 1);
    EXPECT_TRUE(errors.empty()) << "a full queue looks for nothing";
}

TEST_F(CmdTextures, AnOnlineServerSendsThemToTheRecipientsClientsFirst)
{
    auto server = std::make_unique<Server>();
    // Static for the same reason as the world: the GetClientSlot lambda cannot capture the local
    // server.
    static Server* current = nullptr;
    current = server.get();
    // The slot and the netId differ on purpose: the text must be addressed to slot 3, not to 13.
    server->slots[3].active = 1;
    server->slots[3].netId = 13;
    api.GetClientSlot = [](void*, int slot) { return &current->slots[slot]; };
    Element remote{};
    remote.used = 1;
    remote.clientSlot = 3;
    NetworkRole = 1;
    CmdDispatch.recipients[0] = &remote;
    EXPECT_EQ(Exec("tea1 engranaje"), 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, 3);
    EXPECT_EQ(sent[0].text, "[SISTEMA]TELE_COM_CLI:tea1 engranaje#");
    EXPECT_EQ(AnimSwitches.count, 0) << "the server does not run it for another's client";
    NetworkRole = 0;
    // The static would otherwise keep pointing at a server that is destroyed on leaving this test.
    current = nullptr;
}

} // namespace
