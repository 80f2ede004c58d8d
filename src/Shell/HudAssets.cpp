/*
 * Loads the pictures and font glyphs of the head-up display into two global tables, HudImages and
 * HudFonts, and registers each bitmap with a world. A picture's row number picks a run in
 * kImageRuns, which gives a file name; the lookup turns that into a path, and the bitmap is
 * loaded, size-checked and registered. Fonts are cut glyph by glyph out of one image per font.
 * Both loaders record the world in gWorld before anything else, because registering and releasing
 * go through it. Hud_FreeGraphics empties both tables and forgets the world last; the accessors at
 * the end check their indices and return null, or 0, for what is out of range.
 */
#include "Shell/HudAssets.h"

#include <cstring>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Shell/Config.h"
#include "Shell/HudFonts.h"
#include "Shell/Informe.h"
#include "Shell/MenuText.h"
#include "Shell/Shell.h"
#include "Shell/UiText.h"
#include "Vfs/Vfs.h"
#include "World/World.h"

// Indexed directly by the picture number of kImageRuns. Numbers that no run covers, such as 49 or
// 300, never receive a bitmap, so readers must expect null.
HudImage HudImages[kHudImageCount];
// Small glyphs are found by variant and character code, large ones by size, font and cell.
// Variants, sizes and fonts are loaded from 1, and small codes from 1 as well.
HudFontTables HudFonts;

namespace {
constexpr const char* kSystemFolder = "bmp\\HUD\\sistema\\";
constexpr const char* kOnlineFolder = "bmp\\HUD\\online\\";
constexpr const char* kIntroFolder = "bmp\\intros\\";
constexpr const char* kOverlayFolder = "bmp\\HUD\\overlays\\";
constexpr const char* kBarFolder = "bmp\\HUD\\barras\\";
constexpr const char* kObjectFolder = "bmp\\HUD\\objetos\\";
constexpr size_t kNameSize = 64;
// Room for folder, prefix and file name at up to 64 bytes each, plus separators such as "_a_": 3 *
// 64 + 8 = 200 bytes.
constexpr size_t kPathSize = 3 * kNameSize + 8;
constexpr uint32_t kFontColourKey = 255;
// Cell side in pixels by font size. Entry 0 only fills the place of a size that does not exist.
constexpr int kLargeCell[kHudLargeSizes + 1] = {0, 16, 32};

// How a row's file name takes its number: as written, with the interface
// language's suffix, with its place in the run, or with a letter A-H.
enum class Naming { Plain, Suffix, Index, Letter };

// Consecutive picture numbers that share a folder and a name pattern. Both ends are inclusive;
// fallback is a file in the same folder, or null when the picture has no substitute.
struct ImageRun {
    int first, last;
    const char* folder;
    const char* file;
    const char* fallback;
    Naming naming;
};

// Unless the naming is Plain, file is a format string, and its conversion must match the naming:
// %s for Suffix, %d for Index, %c for Letter. Numbering restarts at 1 in each run, so 101 to 164
// read overlay_01.bmp to overlay_64.bmp, and 301 and 361 both belong to object 01.
const ImageRun kImageRuns[] = {
    {1, 1, kSystemFolder, "vida_ico_mini.bmp", nullptr, Naming::Plain},
    {2, 2, kSystemFolder, "vida_ico.bmp", nullptr, Naming::Plain},
    {3, 3, kSystemFolder, "salud_ico.bmp", nullptr, Naming::Plain},
    {4, 4, kSystemFolder, "armadura_ico.bmp", nullptr, Naming::Plain},
    {5, 8, kSystemFolder, "arma_%d_ico.bmp", nullptr, Naming::Index},
    {9, 9, kSystemFolder, "puntuacion_ico%s.bmp", nullptr, Naming::Suffix},
    {10, 10, kSystemFolder, "record_ico%s.bmp", nullptr, Naming::Suffix},
    {11, 11, kSystemFolder, "dinero_ico_mini.bmp", nullptr, Naming::Plain},
    {12, 12, kSystemFolder, "dinero_ico.bmp", nullptr, Naming::Plain},
    {13, 13, kSystemFolder, "game_over_msj.bmp", nullptr, Naming::Plain},
    {14, 14, kSystemFolder, "checkpoint_msj.bmp", nullptr, Naming::Plain},
    {15, 15, kIntroFolder, "final_juego.bmp", nullptr, Naming::Plain},
    {16, 19, kSystemFolder, "punto_mira_%d.bmp", nullptr, Naming::Index},
    {20, 20, kSystemFolder, "panel_objetivos%s.bmp", nullptr, Naming::Suffix},
    {21, 21, kSystemFolder, "inventario%s.bmp", nullptr, Naming::Suffix},
    {22, 22, kSystemFolder, "inventario_descripcion.bmp", nullptr, Naming::Plain},
    {23, 23, kSystemFolder, "acciones%s.bmp", nullptr, Naming::Suffix},
    {24, 24, kSystemFolder, "panel_objeto.bmp", nullptr, Naming::Plain},
    {25, 25, kSystemFolder, "inventario_selec.bmp", nullptr, Naming::Plain},
    {26, 26, kSystemFolder, "acciones_selec.bmp", nullptr, Naming::Plain},
    {27, 27, kOnlineFolder, "bandera_capturada.bmp", nullptr, Naming::Plain},
    {28, 28, kOnlineFolder, "fin_partida_online%s.bmp", nullptr, Naming::Suffix},
    {29, 29, kOnlineFolder, "no_fin_partida_online%s.bmp", nullptr, Naming::Suffix},
    {30, 30, kOnlineFolder, "no_fin_partida_srv_online%s.bmp", nullptr, Naming::Suffix},
    {31, 31, kOnlineFolder, "linea_marcador_frags.bmp", nullptr, Naming::Plain},
    {32, 32, kOnlineFolder, "vivo_ico.bmp", nullptr, Naming::Plain},
    {33, 33, kOnlineFolder, "muerto_ico.bmp", nullptr, Naming::Plain},
    {34, 34, kOnlineFolder, "bandera_ico.bmp", nullptr, Naming::Plain},
    {35, 35, kOnlineFolder, "muerto_offline_ico.bmp", nullptr, Naming::Plain},
    {36, 36, kOnlineFolder, "muerto_fin_ico.bmp", nullptr, Naming::Plain},
    {37, 40, kOnlineFolder, "salud_%d_ico.bmp", nullptr, Naming::Index},
    {41, 48, kOnlineFolder, "equipo_%c_ico.bmp", nullptr, Naming::Letter},
    {50, 53, kSystemFolder, "sangre_salpicada_%d.bmp", nullptr, Naming::Index},
    {70, 70, kSystemFolder, "fx_fade.bmp", nullptr, Naming::Plain},
    {71, 71, kSystemFolder, "tecla_accion_1.bmp", nullptr, Naming::Plain},
    {72, 72, kSystemFolder, "tecla_accion_2.bmp", nullptr, Naming::Plain},
    {101, 164, kOverlayFolder, "overlay_%02d.bmp", "overlay_base.bmp", Naming::Index},
    {201, 220, kBarFolder, "barra_%02d_a.bmp", "barra_base_a.bmp", Naming::Index},
    {231, 250, kBarFolder, "barra_%02d_b.bmp", "barra_base_b.bmp", Naming::Index},
    {260, 260, kSystemFolder, "escaner.bmp", nullptr, Naming::Plain},
    {261, 268, kSystemFolder, "bot_escaner_ico_%d.bmp", nullptr, Naming::Index},
    {270, 277, kSystemFolder, "jugador_escaner_ico_%d.bmp", nullptr, Naming::Index},
    {280, 283, kSystemFolder, "simbolo_escaner_ico_%d.bmp", nullptr, Naming::Index},
    {301, 350, kObjectFolder, "objeto_%02d.bmp", "objeto_00.bmp", Naming::Index},
    {361, 410, kObjectFolder, "objeto_%02d_imagen.bmp", "objeto_00_imagen.bmp", Naming::Index},
};

// The world the loaded bitmaps are registered with.
veWorld* gWorld;

// Looks in the shell's own file system if one is set, else in the engine's main one. With neither,
// every file counts as absent.
bool Exists(const char* name)
{
    veVFile* fs = ShellVars.VfsRoot ? ShellVars.VfsRoot : veVfs_GetMainSystem();
    return fs && veVfs_FileExists(fs, name);
}

// A level or game name prefixes file names in the program's folders only as
// a plain name: level scripts set LevelName, and a name that climbs out of
// the folder or names another one is not used as a prefix.
bool PlainPrefix(const char* prefix)
{
    // An empty prefix is refused too, or the name would begin with a stray underscore. Two dots in
    // a row refuse the name wherever they stand, even in "a..b".
    return prefix[0] != '\0' && !std::strpbrk(prefix, "\\/:") && !std::strstr(prefix, "..");
}

// Result of a lookup. FindPrefixed fills alpha with a candidate name it has not tested; FindImage
// then keeps it or empties it.
struct FoundImage {
    char image[kPathSize];
    char alpha[kPathSize];  // empty for none
    bool jpeg;
    bool seen;  // image was just found to exist
};

// Steps 1-3 of the lookup for one file name: the level-prefixed, the
// game-prefixed and the plain name, each with its alpha companion. Leaves
// the plain name when none exists.
bool FindPrefixed(const char* folder, const char* file, FoundImage* found)
{
    // The level comes first, so its own picture wins over the game's. The pointer comparison in
    // the loop tells which of the two is being tried.
    const char* prefixes[] = {CommandLineVars.LevelName, CommandLineVars.GameName};
    for (const char* prefix : prefixes) {
        // A game name that is the level's asks what was just asked.
        if (!PlainPrefix(prefix) || (prefix == CommandLineVars.GameName && std::strcmp(CommandLineVars.GameName, CommandLineVars.LevelName) == 0))
            continue;
        // With prefix "nivel1" and file "vida_ico.bmp" the image is folder + "nivel1_vida_ico.bmp"
        // and its alpha companion folder + "nivel1_a_vida_ico.bmp".
        veStr_Format(found->image, kPathSize, "%s%s_%s", folder, prefix, file);
        if (Exists(found->image)) {
            veStr_Format(found->alpha, kPathSize, "%s%s_a_%s", folder, prefix, file);
            return true;
        }
    }
    veStr_Format(found->image, kPathSize, "%s%s", folder, file);
    veStr_Format(found->alpha, kPathSize, "%sa_%s", folder, file);
    return Exists(found->image);
}

// Tries the three names with the extension given, then the same three as jpg, and last settles on
// the fallback or the plain name without testing it. That last path may not exist, which is why
// seen stays false and LoadImageRow checks again.
void FindImage(const char* folder, const char* file, const char* fallback, FoundImage* found)
{
    found->jpeg = false;
    found->seen = false;
    if (FindPrefixed(folder, file, found)) {
        found->seen = true;
        if (!Exists(found->alpha))
            found->alpha[0] = '\0';
        return;
    }
    // The jpg search overwrites found->image, so the plain name is saved for use in the error
    // message.
    char plain[kPathSize];
    veStr_Copy(plain, sizeof plain, found->image);
    char jpeg[kNameSize];
    veStr_Copy(jpeg, sizeof jpeg, file);
    const size_t length = std::strlen(jpeg);
    if (length >= 3) {
        // Swaps the last three characters in place, "vida_ico.bmp" becoming "vida_ico.jpg". The
        // length does not change, so the terminator already there still holds.
        std::memcpy(jpeg + length - 3, "jpg", 3);
        if (FindPrefixed(folder, jpeg, found)) {
            found->alpha[0] = '\0';
            found->jpeg = true;
            return;
        }
    }
    // The failed searches left a candidate alpha name behind. Unless it is emptied, LoadImageRow
    // would try to load the fallback with a companion.
    found->alpha[0] = '\0';
    if (fallback)
        veStr_Format(found->image, kPathSize, "%s%s", folder, fallback);
    else
        veStr_Copy(found->image, kPathSize, plain);
}

// The image with its separate alpha image attached; both must have one size.
veBitmap* LoadWithAlpha(const char* image, const char* alpha)
{
    veBitmap* colour = veBitmap_CreateFromFileName(image);
    veBitmap* mask = veBitmap_CreateFromFileName(alpha);
    // Evaluation stops at the first failure, so sizes are read only when both bitmaps exist and
    // the alpha is attached only when they agree.
    bool ok = colour && mask && veBitmap_GetWidth(colour) == veBitmap_GetWidth(mask) &&
              veBitmap_GetHeight(colour) == veBitmap_GetHeight(mask) && veBitmap_SetAlpha(colour, mask);
    // The mask is destroyed on success as well; only the colour bitmap leaves this function, and
    // the caller owns it.
    if (mask)
        veBitmap_Destroy(&mask);
    if (!ok && colour)
        veBitmap_Destroy(&colour);
    return ok ? colour : nullptr;
}

// Fails when no world is recorded, so a load started with a null world stops at its first bitmap.
bool Register(veBitmap* bitmap)
{
    return gWorld && veWorld_RegisterBitmap(bitmap, gWorld);
}

// Accepts an empty slot, which lets the tables be freed after a partial load. The bitmap must
// leave the world before it is destroyed, and the slot is nulled so that a second call does
// nothing.
void Release(veBitmap** bitmap)
{
    if (!*bitmap)
        return;
    if (gWorld)
        veWorld_UnregisterBitmap(*bitmap, gWorld);
    veBitmap_Destroy(bitmap);
    *bitmap = nullptr;
}

// Reports failure by leaving the row without a bitmap, which the caller tests. The row must be
// released beforehand, since its entry is simply overwritten.
void LoadImageRow(int number, const char* folder, const char* file, const char* fallback)
{
    FoundImage found;
    FindImage(folder, file, fallback, &found);
    veBitmap* bitmap = nullptr;
    if (found.alpha[0] != '\0') {
        bitmap = LoadWithAlpha(found.image, found.alpha);
        if (!bitmap) {
            Calvid_Error("[ERROR] No se han podido cargar los ficheros gr\xE1" "ficos %s y %s \n", found.image,
                         found.alpha);
            return;
        }
    } else if (found.jpeg) {
        bitmap = Image_Load(found.image, sizeof found.image, 0, 0);
    } else {
        // A picture already seen is not looked up twice; the fallback or plain name is tested here
        // for the first time.
        bitmap = found.seen || Exists(found.image) ? veBitmap_CreateFromFileName(found.image) : nullptr;
    }
    if (!bitmap) {
        Calvid_Error("[ERROR] No se ha podido cargar el fichero gr\xE1" "fico %s \n", found.image);
        return;
    }
    HudImage& entry = HudImages[number];
    entry = HudImage {bitmap, veBitmap_GetWidth(bitmap), veBitmap_GetHeight(bitmap)};
    // A side of exactly kHudImageMaxSide passes. The check comes before registration, so a refused
    // bitmap can be destroyed without being unregistered. Here and below the whole row is reset,
    // leaving no size without a picture.
    if (entry.width > kHudImageMaxSide || entry.height > kHudImageMaxSide) {
        veBitmap_Destroy(&entry.bitmap);
        entry = HudImage {};
        Calvid_Error("[ERROR] No se permiten gr\xE1" "ficos HUD de tama\xF1os superiores a 1024 x 1024\n"
                     "La imagen %s supera esos l\xEDmites.\n",
                     found.image);
        return;
    }
    if (!Register(entry.bitmap)) {
        veBitmap_Destroy(&entry.bitmap);
        entry = HudImage {};
        Calvid_Error("[ERROR] A\xF1" "adiendo gr\xE1" "fico %s \n", found.image);
    }
}

void RowFileName(const ImageRun& run, int number, char* out, size_t size)
{
    // Place in the run, counted from 1. Row 7 of run 5-8 gives 3, hence arma_3_ico.bmp; row 43 of
    // run 41-48 also gives 3, and 'A' + 3 - 1 is 'C', hence equipo_C_ico.bmp.
    const int n = number - run.first + 1;
    switch (run.naming) {
    case Naming::Plain: veStr_Copy(out, size, run.file); break;
    case Naming::Suffix: veStr_Format(out, size, run.file, UiFileSuffix); break;
    case Naming::Index: veStr_Format(out, size, run.file, n); break;
    case Naming::Letter: veStr_Format(out, size, run.file, 'A' + n - 1); break;
    }
}

// A font image keyed on index 255, or a critical error.
veBitmap* LoadFontImage(const char* name, const char* missingText)
{
    // The caller owns the image returned and destroys it once the glyphs are cut. missingText is a
    // format that must take the name as its one %s.
    veBitmap* image = Exists(name) ? veBitmap_CreateFromFileName(name) : nullptr;
    if (!image) {
        Calvid_Error(missingText, name);
        return nullptr;
    }
    if (!veBitmap_SetColorKey(image, 1, kFontColourKey, 0)) {
        veBitmap_Destroy(&image);
        Calvid_Error("[ERROR] Asignando color transparente de fuente %s \n", name);
        return nullptr;
    }
    return image;
}

// One glyph cut from a font image into a bitmap of its own, registered.
bool CutGlyph(veBitmap* image, int x, int y, int side, int height, int code, const char* name, veBitmap** slot)
{
    veBitmap* glyph = veBitmap_Create(1, side, height, vePixelFormat_4444ARGB);
    // The cell must lie wholly inside the font image, so an image too small for its layout fails
    // here rather than giving partial glyphs. Only x is tested for a negative value, as callers
    // pass a y of 0 or more.
    if (!glyph || x < 0 || x + side > veBitmap_GetWidth(image) || y + height > veBitmap_GetHeight(image) ||
        !veBitmap_BlitMip(image, 0, x, y, glyph, 0, 0, 0, side, height)) {
        if (glyph)
            veBitmap_Destroy(&glyph);
        Calvid_Error("[ERROR] Extrayendo caracter %d de fuente %s \n", code, name);
        return false;
    }
    // The slot is written only after registration succeeds, so whatever the table holds can go
    // through Release.
    if (!Register(glyph)) {
        veBitmap_Destroy(&glyph);
        Calvid_Error("[ERROR] A\xF1" "adiendo caracter %d de fuente %s \n", code, name);
        return false;
    }
    *slot = glyph;
    return true;
}

bool LoadPlain(const char* name, bool keyed, veBitmap** slot)
{
    veBitmap* image = Exists(name) ? veBitmap_CreateFromFileName(name) : nullptr;
    if (!image) {
        Calvid_Error("[ERROR] Cargando imagen %s \n", name);
        return false;
    }
    // Unlike in LoadFontImage, a failed colour key is only recorded here and the picture is still
    // used.
    if (keyed && !veBitmap_SetColorKey(image, 1, kFontColourKey, 0))
        veError_Add("Shell\\HudAssets", __LINE__, " [ERROR_SEC] Asignando color transparente de una imagen del men\xFA");
    if (!Register(image)) {
        veBitmap_Destroy(&image);
        Calvid_Error("[ERROR] A\xF1" "adiendo imagen %s \n", name);
        return false;
    }
    *slot = image;
    return true;
}

// Small glyphs lie in one row and are stored under their character code itself. Code c starts at
// kHudSmallWidth * c - 1, one pixel left of a plain grid; code 0 would start at -1, so the loop
// begins at 1.
bool LoadSmallFont(int variant)
{
    char name[kNameSize];
    veStr_Format(name, sizeof name, "bmp\\fuentes\\3\\fuente_%02d.bmp", variant);
    veBitmap* image = LoadFontImage(name, "[ERROR] Cargando imagen de fuente %s \n");
    bool ok = image != nullptr;
    for (int code = 1; ok && code < kHudSmallCodes; ++code)
        ok = CutGlyph(image, kHudSmallWidth * code - 1, 0, kHudSmallWidth, kHudSmallHeight, code, name,
                      &HudFonts.small[variant][code]);
    // Glyphs have bitmaps of their own, so the source image goes whether or not every cut worked.
    // Those cut before a failure stay in the table until Hud_FreeGraphics.
    if (image)
        veBitmap_Destroy(&image);
    return ok;
}

// Cells run left to right, then down, in squares of 16 or 32 pixels, and are stored by cell
// number. Adding kHudLargeFirstCode only turns the cell into a character code for the error
// message. HudFonts_GlyphOrigin repeats this layout, so the two must change together.
bool LoadLargeFont(int size, int font)
{
    char name[kNameSize];
    veStr_Format(name, sizeof name, "bmp\\fuentes\\%d\\fuente_%02d.bmp", size, font);
    veBitmap* image = LoadFontImage(name, "[ERROR] Cargando fuente %s \n");
    bool ok = image != nullptr;
    const int cell = kLargeCell[size];
    for (int n = 0; ok && n < kHudLargeCells; ++n)
        ok = CutGlyph(image, (n % kHudLargeCellsPerRow) * cell, (n / kHudLargeCellsPerRow) * cell, cell, cell,
                      n + kHudLargeFirstCode, name, &HudFonts.large[size][font][n]);
    if (image)
        veBitmap_Destroy(&image);
    return ok;
}
} // namespace

int Hud_LoadGraphics(veWorld* world)
{
    Informe_Log("Cargando ficheros gr\xE1" "ficos del HUD (Heads-Up Display)");
    gWorld = world;
    for (const ImageRun& run : kImageRuns) {
        for (int number = run.first; number <= run.last; ++number) {
            char file[kNameSize];
            RowFileName(run, number, file, sizeof file);
            // Frees the picture of an earlier load, so the graphics can be loaded again for
            // another level without piling up.
            Release(&HudImages[number].bitmap);
            LoadImageRow(number, run.folder, file, run.fallback);
            // The first missing picture ends the load. Rows already filled stay registered until
            // they are loaded again or Hud_FreeGraphics runs.
            if (!HudImages[number].bitmap)
                return 0;
        }
    }
    Informe_Log("Carga de ficheros gr\xE1" "ficos del HUD OK");
    return 1;
}

// Once one step fails, ok skips all the later ones. The slots are filled without being released
// first, so Hud_FreeGraphics must come before a second load.
int Hud_LoadFonts(veWorld* world)
{
    Informe_Log("Cargando fuentes gr\xE1" "ficas del HUD (Heads-Up Display)");
    gWorld = world;
    bool ok = LoadPlain("bmp\\HUD\\sistema\\consola_fondo.bmp", false, &HudFonts.consoleBackground);
    for (int variant = 1; ok && variant <= kHudSmallVariants; ++variant)
        ok = LoadSmallFont(variant);
    for (int size = 1; ok && size <= kHudLargeSizes; ++size)
        for (int font = 1; ok && font <= kHudLargeFonts; ++font)
            ok = LoadLargeFont(size, font);
    ok = ok && LoadPlain("bmp\\menu\\barradesp.bmp", true, &HudFonts.sliderTrack);
    ok = ok && LoadPlain("bmp\\menu\\barraboton.bmp", true, &HudFonts.sliderKnob);
    if (!ok)
        return 0;
    Informe_Log("Carga de fuentes gr\xE1" "ficas del HUD OK");
    return 1;
}

int Hud_FreeGraphics(veWorld* world)
{
    Informe_Log("Liberando memoria de gr\xE1" "ficos del HUD");
    // A null world keeps the one recorded by the last load, so the bitmaps can still be
    // unregistered.
    if (world)
        gWorld = world;
    Release(&HudFonts.consoleBackground);
    // The loops go by reference down to the pointer, so that Release nulls the table's own entry
    // and not a copy.
    for (auto& variant : HudFonts.small)
        for (veBitmap*& glyph : variant)
            Release(&glyph);
    for (auto& size : HudFonts.large)
        for (auto& font : size)
            for (veBitmap*& glyph : font)
                Release(&glyph);
    Release(&HudFonts.sliderTrack);
    Release(&HudFonts.sliderKnob);
    for (HudImage& image : HudImages) {
        Release(&image.bitmap);
        image = HudImage {};
    }
    // Must follow the last Release, which needs the world to unregister. From here Register
    // refuses until a loader records a world again.
    gWorld = nullptr;
    Informe_Log("Liberaci\xF3n memoria de gr\xE1" "ficos del HUD OK");
    return 1;
}

// Null means either a number outside the table or a row with nothing loaded, so callers need a
// single test.
veBitmap* Hud_Image(int number)
{
    return number >= 0 && number < kHudImageCount ? HudImages[number].bitmap : nullptr;
}

int HudFonts_LargeCell(uint8_t code)
{
    // The large fonts have no separate small letters: 'a' (97) becomes 'A' (65) and, with a first
    // code of 32, takes cell 33.
    if (code >= 'a' && code <= 'z')
        code = static_cast<uint8_t>(code - 'a' + 'A');
    // These codes lie beyond the plain range and are given cells 60 to 63 by hand; 0xD1 and 0xF1,
    // and likewise 0xC7 and 0xE7, are the two cases of one Latin-1 letter and share a cell. With a
    // first code of 32, codes 92 to 95 reach the same four cells by subtraction.
    switch (code) {
    case 0xA1: return 63;
    case 0xBF: return 62;
    case 0xC7: case 0xE7: return 61;
    case 0xD1: case 0xF1: return 60;
    default: break;
    }
    // The subtraction is done in int, so a control code gives a negative cell instead of wrapping
    // round. Anything outside the table falls back to cell 0.
    const int cell = code - kHudLargeFirstCode;
    return cell >= 0 && cell < kHudLargeCells ? cell : 0;
}

// On a bad size, font or pointer it returns 0 and leaves x and y untouched. The font is only
// range-checked, since all fonts of one size share a layout; the same code at size 2 lies at twice
// the coordinates of size 1.
int HudFonts_GlyphOrigin(int size, int font, uint8_t code, int* x, int* y)
{
    if (size < 1 || size > kHudLargeSizes || font < 1 || font > kHudLargeFonts || !x || !y)
        return 0;
    const int cell = HudFonts_LargeCell(code);
    *x = (cell % kHudLargeCellsPerRow) * kLargeCell[size];
    *y = (cell / kHudLargeCellsPerRow) * kLargeCell[size];
    return 1;
}

// Takes a cell, not a character code; HudFonts_LargeCell makes the conversion. The result is also
// null for a glyph that has not been loaded, and the bitmap still belongs to the table.
veBitmap* HudFonts_Large(int size, int font, int cell)
{
    if (size < 1 || size > kHudLargeSizes || font < 1 || font > kHudLargeFonts || cell < 0 || cell >= kHudLargeCells)
        return nullptr;
    return HudFonts.large[size][font][cell];
}
