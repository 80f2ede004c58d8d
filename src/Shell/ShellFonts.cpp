/*
 * Reads the console, font and slider images, cuts the fonts into one bitmap per glyph and keeps
 * the results in the ShellFonts table. ShellFonts_LoadInterface empties the table, builds a world
 * and hands it to ShellFonts_LoadInto, which runs the loaders. A font image is read, colour-keyed
 * and cut, and each glyph is registered with ShellFonts.world before it enters its slot. That
 * world must therefore be set before a load and stay alive until ShellFonts_Free has released the
 * bitmaps.
 */
#include "Shell/ShellFonts.h"

#include "Base/Error.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Engine.h"
#include "Shell/Shell.h"
#include "Vfs/Vfs.h"
#include "World/World.h"

ShellFontTables ShellFonts;

namespace {
constexpr const char* kSource = "Shell\\ShellFonts";
constexpr const char* kConsoleBackgroundFile = "bmp\\HUD\\sistema\\consola_fondo.bmp";
constexpr const char* kSliderTrackFile = "bmp\\menu\\barradesp.bmp";
constexpr const char* kSliderKnobFile = "bmp\\menu\\barraboton.bmp";
constexpr uint32_t kFontColourKey = 255;
// Indexed by size, which counts from 1; entry 0 only fills the gap.
constexpr int kLargeCellSize[kLargeFontSizes + 1] = {0, 16, 32};
constexpr int kNameSize = 96;

void AddEntry(const char* format, const char* name)
{
    char text[kNameSize + 64];
    veStr_Format(text, sizeof text, format, name);
    veError_Add(kSource, __LINE__, text);
}

// Reads an image through the program's file system; a missing file is
// reported once here, not by the bitmap reader's own entries.
veBitmap* ReadImage(const char* name, const char* missingText)
{
    veVFile* fs = ShellVars.VfsRoot ? ShellVars.VfsRoot : veVfs_GetMainSystem();
    if (fs && !veVfs_FileExists(fs, name)) {
        AddEntry(missingText, name);
        return nullptr;
    }
    veBitmap* image = veBitmap_CreateFromFileName(name);
    if (!image)
        AddEntry(missingText, name);
    return image;
}

// Takes charge of the bitmap on failure: it is destroyed and the caller's pointer cleared, so
// callers just return. Having no current world counts as a failure.
bool Register(veBitmap** bitmap, const char* name)
{
    if (ShellFonts.world && veWorld_RegisterBitmap(*bitmap, ShellFonts.world))
        return true;
    // The literal is split after \xF1 because the following "ad" would otherwise be read as more
    // hex digits of the escape.
    AddEntry("[ERROR] A\xF1" "adiendo imagen %s \n", name);
    veBitmap_Destroy(bitmap);
    *bitmap = nullptr;
    return false;
}

// An empty slot is left alone, so loaders can call this before every fill. The world has to let go
// of the bitmap before it is destroyed.
void Release(veBitmap** bitmap)
{
    if (!*bitmap)
        return;
    if (ShellFonts.world)
        veWorld_UnregisterBitmap(*bitmap, ShellFonts.world);
    veBitmap_Destroy(bitmap);
    *bitmap = nullptr;
}

// The colour key makes index 255 transparent in every glyph cut from the
// image; a font image without it would draw its background.
bool KeyFontImage(veBitmap* image, const char* name)
{
    if (veBitmap_SetColorKey(image, 1, kFontColourKey, 0))
        return true;
    AddEntry("[ERROR] Asignando color transparente de fuente %s \n", name);
    return false;
}

// The glyph gets pixels of its own in a format with alpha bits, so it outlives the font image it
// is cut from.
veBitmap* CutGlyph(veBitmap* image, int x, int y, int width, int height, const char* name)
{
    veBitmap* glyph = veBitmap_Create(1, width, height, vePixelFormat_4444ARGB);
    if (!glyph || !veBitmap_BlitMip(image, 0, x, y, glyph, 0, 0, 0, width, height)) {
        AddEntry("[ERROR] Extrayendo caracter de fuente %s \n", name);
        if (glyph)
            veBitmap_Destroy(&glyph);
        return nullptr;
    }
    return Register(&glyph, name) ? glyph : nullptr;
}

bool LoadPlainImage(const char* name, bool keyed, veBitmap** slot)
{
    Release(slot);
    veBitmap* image = ReadImage(name, "[ERROR] Cargando imagen %s \n");
    if (!image)
        return false;
    // Unlike a font image, a plain image whose key cannot be set is still registered and used;
    // only the log entry tells.
    if (keyed && !veBitmap_SetColorKey(image, 1, kFontColourKey, 0))
        AddEntry("[ERROR] Asignando color transparente de %s \n", name);
    if (!Register(&image, name))
        return false;
    *slot = image;
    return true;
}

bool LoadSmallFont(int variant)
{
    char name[kNameSize];
    veStr_Format(name, sizeof name, "bmp\\fuentes\\3\\fuente_%02d.bmp", variant);
    veBitmap* image = ReadImage(name, "[ERROR] Cargando imagen de fuente %s \n");
    if (!image)
        return false;
    bool ok = KeyFontImage(image, name);
    // Code 65 is cut at x = 8 * 65 - 1 = 519. The first glyph that fails ends the loop, and those
    // already cut stay in the table.
    for (int code = 1; ok && code < kSmallFontCodes; ++code) {
        Release(&ShellFonts.small[variant][code]);
        ShellFonts.small[variant][code] =
            CutGlyph(image, kSmallGlyphWidth * code - 1, 0, kSmallGlyphWidth, kSmallGlyphHeight, name);
        ok = ShellFonts.small[variant][code] != nullptr;
    }
    // The font image itself was never registered, so it is destroyed directly, whether or not the
    // cutting succeeded.
    veBitmap_Destroy(&image);
    return ok;
}
} // namespace

int ShellFonts_LoadLargeFont(int size, int font)
{
    if (!ShellFonts.world || size < 1 || size > kLargeFontSizes || font < 1 || font > kLargeFontCount)
        return 0;
    char name[kNameSize];
    veStr_Format(name, sizeof name, "bmp\\fuentes\\%d\\fuente_%02d.bmp", size, font);
    veBitmap* image = ReadImage(name, "[ERROR] Cargando fuente %s \n");
    if (!image)
        return 0;
    const int cell = kLargeCellSize[size];
    bool ok = KeyFontImage(image, name);
    // In size 2, cell 37 lies in column 7 of row 3, so it is cut at x = 224, y = 96.
    for (int n = 0; ok && n < kLargeFontCells; ++n) {
        veBitmap** slot = &ShellFonts.large[size][font][n];
        Release(slot);
        *slot = CutGlyph(image, (n % kLargeFontCellsPerRow) * cell, (n / kLargeFontCellsPerRow) * cell, cell,
                         cell, name);
        ok = *slot != nullptr;
    }
    veBitmap_Destroy(&image);
    return ok ? 1 : 0;
}

// Leaves ShellFonts.engine as it is. Slots filled earlier are unregistered from the world set
// here, so bitmaps of another world must be freed beforehand.
int ShellFonts_LoadInto(veWorld* world)
{
    if (!world)
        return 0;
    ShellFonts.world = world;
    bool ok = LoadPlainImage(kConsoleBackgroundFile, false, &ShellFonts.consoleBackground);
    // The load stands left of && so that it still runs after an earlier failure; with ok first,
    // one missing file would skip all the rest.
    for (int variant = 1; variant <= kSmallFontVariants; ++variant)
        ok = LoadSmallFont(variant) && ok;
    for (int font = kMenuFirstLargeFont; font < kMenuFirstLargeFont + kMenuFontCount; ++font)
        ok = ShellFonts_LoadLargeFont(1, font) && ok;
    ok = LoadPlainImage(kSliderTrackFile, true, &ShellFonts.sliderTrack) && ok;
    ok = LoadPlainImage(kSliderKnobFile, true, &ShellFonts.sliderKnob) && ok;
    return ok ? 1 : 0;
}

int ShellFonts_LoadInterface(veEngine* engine)
{
    // Must come first, while the previous world and engine are still in the table.
    ShellFonts_Free();
    veWorld* world = engine ? veWorld_Build(nullptr, engine) : nullptr;
    if (!world || !veEngine_RegisterWorld(world, engine)) {
        veError_Add(kSource, __LINE__, " [ERROR_SEC] No se ha podido crear el mundo de las fuentes del interfaz.\n");
        veWorld_Free(&world);
        return 0;
    }
    // Marks the world as the shell's own, which is how ShellFonts_Free knows to free it.
    ShellFonts.engine = engine;
    return ShellFonts_LoadInto(world);
}

void ShellFonts_Free(void)
{
    Release(&ShellFonts.consoleBackground);
    for (auto& variant : ShellFonts.small)
        for (veBitmap*& glyph : variant)
            Release(&glyph);
    for (auto& size : ShellFonts.large)
        for (auto& font : size)
            for (veBitmap*& glyph : font)
                Release(&glyph);
    Release(&ShellFonts.sliderTrack);
    Release(&ShellFonts.sliderKnob);
    // Runs after the releases above, which still need the world. Without an engine the world
    // belongs to the caller, and only the pointer is dropped.
    if (ShellFonts.engine && ShellFonts.world) {
        veEngine_UnregisterWorld(ShellFonts.engine, ShellFonts.world);
        veWorld_Free(&ShellFonts.world);
    }
    ShellFonts.world = nullptr;
    ShellFonts.engine = nullptr;
}

veBitmap* ShellFonts_Small(int variant, int code)
{
    if (variant < 1 || variant > kSmallFontVariants || code < 1 || code >= kSmallFontCodes)
        return nullptr;
    return ShellFonts.small[variant][code];
}

// Takes a cell, not a character code: 'A' (65) is cell 33. Cells count from 0, sizes and fonts
// from 1.
veBitmap* ShellFonts_Large(int size, int font, int cell)
{
    if (size < 1 || size > kLargeFontSizes || font < 1 || font > kLargeFontCount || cell < 0 ||
        cell >= kLargeFontCells)
        return nullptr;
    return ShellFonts.large[size][font][cell];
}
