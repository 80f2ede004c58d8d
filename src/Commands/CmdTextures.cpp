/*
 * Turns script command lines into changes to the textures of the running level: text drawn with a
 * bitmap font, a picture loaded from disk, and switches queued for animated and procedural
 * textures. A handler first passes its line through Forwarded and runs the command here only if
 * that says so. The command then cuts its arguments with Tokens, checks them, builds or loads a
 * picture, finds the target by name in the world and copies the pixels over it with PutOnTexture.
 * The commands return 1 whether or not they changed anything; some failures are reported through
 * Game_Error, others end silently. Loading, glyph lookup and the switch queues are reached through
 * the function table Game_Imports.textures.
 */
#include "Commands/CmdTextures.h"

#include <cstring>

#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdVars.h"
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Vfs/Vfs.h"
#include "World/World.h"


namespace {

constexpr size_t kPathSize = 128;
constexpr uint32_t kFontKey = 255;

// The arguments cut as the system's tokeniser cuts them: a token ends at
// its delimiter, which it consumes, so that a token taken with another set
// of delimiters starts right after it.
class Tokens {
public:
    explicit Tokens(const char* text) : p_(text ? text : "") {}
    // At blanks and commas.
    bool Word(char* out, size_t size) { return Take(out, size, " ,"); }
    // At commas only: blanks stay in the token.
    bool CommaWord(char* out, size_t size) { return Take(out, size, ","); }

private:
    // Returns false for an empty token, which is how callers notice a missing argument. A token
    // too long for out is cut, but p_ still moves past the whole of it, so the rest does not leak
    // into the next argument.
    bool Take(char* out, size_t size, const char* delimiters)
    {
        // The test of *p_ has to come first: strchr also finds the terminating zero, so without it
        // the scan would run past the end of the text.
        while (*p_ && std::strchr(delimiters, *p_))
            ++p_;
        const char* start = p_;
        while (*p_ && !std::strchr(delimiters, *p_))
            ++p_;
        veStr_CopyN(out, size, start, static_cast<size_t>(p_ - start));
        if (*p_)
            ++p_;
        return out[0] != '\0';
    }
    // Points into the caller's text, which must outlive the object.
    const char* p_;
};

struct FontCell {
    int width, height;
};

// Width and height in pixels. FontInRange has to accept the type first, because the default case
// answers for type 3 and for unknown types alike.
FontCell CellOf(int type)
{
    switch (type) {
    case 1: return FontCell{16, 16};
    case 2: return FontCell{32, 32};
    default: return FontCell{8, 16};
    }
}

bool FontInRange(int type, int number)
{
    return ((type == 1 || type == 2) && number >= 1 && number <= 31) || (type == 3 && number >= 1 && number <= 8);
}

// The cell of a character in a one-row picture of 8-pixel cells.
int SmallFontIndex(uint8_t c)
{
    switch (c) {
    case 0xD1: return 31;  // Ñ
    case 0xF1: return 30;  // ñ
    case 0xC7: return 29;  // Ç
    case 0xE7: return 28;  // ç
    default: return c;
    }
}

// Used for font types 1 and 2 only; type 3 draws lower case as written.
uint8_t UpperCase(uint8_t c)
{
    if (c == 0xF1)
        return 0xD1;
    if (c == 0xE7)
        return 0xC7;
    return static_cast<uint8_t>(veStr_ToUpper(static_cast<char>(c)));
}

// Copies the part of a w x h cell of the font at (sx, sy) that lies inside
// both pictures onto the canvas at (dx, dy): a cell across an edge is cut,
// not dropped or read past the picture.
void CopyCell(veBitmap* font, int sx, int sy, veBitmap* canvas, int dx, int dy, int w, int h)
{
    const int fw = veBitmap_GetWidth(font), fh = veBitmap_GetHeight(font);
    const int cw = veBitmap_GetWidth(canvas), ch = veBitmap_GetHeight(canvas);
    int width = w, height = h;
    // Cutting the near edge of one picture shifts the start in the other by the same amount. With
    // dx -5 and w 8, sx grows by 5, dx becomes 0 and 3 columns remain.
    if (sx < 0) { dx -= sx; width += sx; sx = 0; }
    if (dx < 0) { sx -= dx; width += dx; dx = 0; }
    if (sy < 0) { dy -= sy; height += sy; sy = 0; }
    if (dy < 0) { sy -= dy; height += dy; dy = 0; }
    // The far edges are measured from the corrected starts, so they come after the four steps
    // above. A cell wholly outside ends with a width or height of zero or less and is dropped
    // below.
    if (sx + width > fw)
        width = fw - sx;
    if (dx + width > cw)
        width = cw - dx;
    if (sy + height > fh)
        height = fh - sy;
    if (dy + height > ch)
        height = ch - dy;
    if (width <= 0 || height <= 0)
        return;
    veBitmap_BlitRect(font, sx, sy, canvas, dx, dy, width, height);
}

// A canvas of size x size in "1555 ARGB", every pixel transparent black.
veBitmap* NewCanvas(int size)
{
    veBitmap* canvas = veBitmap_Create(1, size, size, vePixelFormat_1555ARGB);
    veBitmap* rec = nullptr;
    if (!canvas || !veBitmap_LockForWrite(canvas, 0, 0, &rec)) {
        if (canvas)
            veBitmap_Destroy(&canvas);
        return nullptr;
    }
    if (void* bits = veBitmap_GetBits(rec))
        std::memset(bits, 0, veBitmap_LevelBytes(&rec->info, 0));
    veBitmap_Unlock(rec, 1);
    return canvas;
}

// Copies the picture onto level 0 of the texture, mip levels dropped; the
// unlock commits the change to the driver's copy.
void PutOnTexture(veBitmap* picture, veBitmap* texture)
{
    // Only level 0 is written, so smaller levels left in place would still show the old picture.
    veBitmap_ClearMipmaps(texture);
    veBitmap* rec = nullptr;
    if (!veBitmap_LockForWrite(texture, 0, 0, &rec))
        return;
    veBitmap_BlitMip(picture, 0, 0, 0, rec, 0, 0, 0, -1, -1);
    veBitmap_UnlockCommit(rec);
}

bool Exists(const char* path)
{
    veVFile* fs = Cmd_FileRoot();
    return fs && veVfs_FileExists(fs, path);
}

// The world of a context, whose handlers run on the side that has it.
bool Forwarded(const CmdContext& c)
{
    return Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_Recipients, c.args) != 0;
}

} // namespace

// Takes TEXTURE SIZE NUMBER TYPE X Y TEXT. The text is drawn on a fresh canvas that then replaces
// the whole picture of the texture, so nothing of the old image shows through between the letters.
int Cmd_TextToTexture(const char* args, veWorld* world)
{
    Tokens t(args);
    char texture[32], sizeText[6], numberText[3], typeText[3], xText[6], yText[6], text[256];
    // The order of the calls is the order of the arguments. The text is taken at commas only, so
    // it keeps its blanks and ends at the first comma after it starts.
    if (!t.Word(texture, sizeof texture) || !t.Word(sizeText, sizeof sizeText) ||
        !t.Word(numberText, sizeof numberText) || !t.Word(typeText, sizeof typeText) || !t.Word(xText, sizeof xText) ||
        !t.Word(yText, sizeof yText) || !t.CommaWord(text, sizeof text))
        return 1;
    if (std::strcmp(text, "@") == 0)
        veStr_Copy(text, sizeof text, " ");
    int size = Cmd_ReadInt(sizeText);
    if (size != 128 && size != 256 && size != 512)
        size = 128;
    int x0 = Cmd_ReadInt(xText), y0 = Cmd_ReadInt(yText);
    // A start at or beyond the far edge goes back to 0. A negative one is kept, and CopyCell cuts
    // off what lies outside.
    if (x0 >= size)
        x0 = 0;
    if (y0 >= size)
        y0 = 0;
    const int number = Cmd_ReadInt(numberText), type = Cmd_ReadInt(typeText);
    if (!FontInRange(type, number)) {
        Game_Error("[ERROR] en comando CTEX_TEXTO. Tipo de letra o tama\xF1o fuera de rango.\n");
        return 1;
    }
    const FontCell cell = CellOf(type);
    char fontPath[kPathSize];
    // Type 2 with number 7 gives "bmp\fuentes\2\fuente_07.bmp".
    veStr_Format(fontPath, sizeof fontPath, "bmp\\fuentes\\%d\\fuente_%02d.bmp", type, number);
    veBitmap* font = Game_Imports.textures.LoadBitmap ? Game_Imports.textures.LoadBitmap(fontPath, Cmd_FileRoot()) : nullptr;
    if (!font) {
        Game_Error("[ERROR] en comando CTEX_TEXTO. No se puede abrir el fichero de fuente: %s \n", fontPath);
        return 1;
    }
    veBitmap_SetColorKey(font, 1, kFontKey, 0);
    veBitmap* canvas = NewCanvas(size);
    int x = x0, y = y0;
    for (const char* p = text; canvas && *p; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c == '@') {
            // A line break: x at the edge makes the wrap test below succeed.
            x = size;
        } else {
            int gx = 0, gy = 0;
            bool found = true;
            if (type == 3) {
                // Cells lie side by side in one row, so "A" (65) starts at 8 * 65 - 1 = 519.
                gx = cell.width * SmallFontIndex(c) - 1;
            } else {
                found = Game_Imports.textures.GlyphOrigin && Game_Imports.textures.GlyphOrigin(type, number, UpperCase(c), &gx, &gy);
            }
            if (found)
                CopyCell(font, gx, gy, canvas, x, y, cell.width, cell.height);
            // A character without a glyph still advances, leaving a gap of one cell.
            x += cell.width + 1;
        }
        // Wraps when another whole cell would reach the edge. Type 3 on a 128 canvas from x 0
        // steps by 9: after 14 characters x is 126, and 126 + 8 passes 128. Lines step by 17, so
        // from y 0 the seventh is the last, since 119 + 16 passes 128.
        if (x + cell.width >= size) {
            y += cell.height + 1;
            if (y + cell.height >= size)
                break;
            x = x0;
        }
    }
    veBitmap_Destroy(&font);
    veBitmap* target = world ? veWorld_FindBitmap(world, texture) : nullptr;
    if (!target) {
        if (canvas)
            veBitmap_Destroy(&canvas);
        Game_Error("[ERROR] en comando CTEX_TEXTO. No existe la textura %s en el nivel.\n", texture);
        return 1;
    }
    if (!canvas)
        return 1;
    veBitmap_SetPreferredFormat(target, vePixelFormat_1555ARGB);
    PutOnTexture(canvas, target);
    veBitmap_Destroy(&canvas);
    return 1;
}

// Takes IMAGE TEXTURE. The loaded picture belongs to this function and is destroyed on both ways
// out after loading, as PutOnTexture only copies from it.
int Cmd_ChangeTexture(const char* args, veWorld* world)
{
    Tokens t(args);
    char image[32], texture[32];
    if (!t.Word(image, sizeof image) || !t.Word(texture, sizeof texture))
        return 1;
    char path[kPathSize], alpha[kPathSize];
    veStr_Format(path, sizeof path, "bmp\\texturas\\%s", image);
    // An image "wall.bmp" is paired with "a_wall.bmp" in the same folder; if that file exists, the
    // two are loaded together as picture and alpha.
    veStr_Format(alpha, sizeof alpha, "bmp\\texturas\\a_%s", image);
    // A server's line may name any file: only pictures of the folder are read.
    static const char* const kFolders[] = {"bmp\\texturas", nullptr};
    if (!Client_SafeResourceName(path, sizeof path, kFolders, nullptr) || !Exists(path)) {
        Game_Error("[ERROR] en comando 'CTEX'. No existe el fichero de textura %s", path);
        return 1;
    }
    veVFile* fs = Cmd_FileRoot();
    veBitmap* picture = nullptr;
    if (Exists(alpha))
        picture = Game_Imports.textures.LoadWithAlpha ? Game_Imports.textures.LoadWithAlpha(path, fs, alpha) : nullptr;
    else
        picture = Game_Imports.textures.LoadBitmap ? Game_Imports.textures.LoadBitmap(path, fs) : nullptr;
    if (!picture)
        return 1;
    veBitmap* target = world ? veWorld_FindBitmap(world, texture) : nullptr;
    if (!target) {
        veBitmap_Destroy(&picture);
        Game_Error("[ERROR] en comando 'CTEX'. No existe la textura %s en el nivel.", texture);
        return 1;
    }
    PutOnTexture(picture, target);
    veBitmap_Destroy(&picture);
    return 1;
}

int Cmd_QueueAnimSwitch(const char* name, int flag)
{
    if (name && Game_Imports.textures.QueueAnimSwitch)
        Game_Imports.textures.QueueAnimSwitch(name, flag);
    return 1;
}

int Cmd_SwitchProcTexture(veWorld* world, const char* args)
{
    Tokens t(args);
    char texture[64], state[32], flag[32];
    if (!t.Word(texture, sizeof texture) || !t.Word(state, sizeof state) || !t.CommaWord(flag, sizeof flag))
        return 1;
    // With the queue full the command is dropped without a message, before the texture is looked
    // up.
    if (!Game_Imports.textures.ProcSwitchesFull || Game_Imports.textures.ProcSwitchesFull())
        return 1;
    veBitmap* bitmap = world ? veWorld_FindBitmap(world, texture) : nullptr;
    if (!bitmap) {
        Game_Error("[ERROR] En comando 'textura_animada_prc'. No existe la textura '%s' en este nivel.\n", texture);
        return 1;
    }
    // Any other state word leaves the texture as it is.
    if (veStr_ICompare(state, "activa") != 0)
        return 1;
    // The flag is read without the blanks around it: "activa, no" is off.
    const char* f = flag;
    while (*f == ' ')
        ++f;
    char trimmed[32];
    veStr_Copy(trimmed, sizeof trimmed, f);
    veStr_TrimRight(trimmed);
    // Only "no", in either case, queues 0; any other flag queues 1.
    Game_Imports.textures.QueueProcSwitch(bitmap, veStr_ICompare(trimmed, "no") == 0 ? 0 : 1);
    return 1;
}

void Cmd_HandleTextToTexture(const CmdContext& c)
{
    if (Forwarded(c))
        Cmd_TextToTexture(c.args, c.world);
}

void Cmd_HandleChangeTexture(const CmdContext& c)
{
    if (Forwarded(c))
        Cmd_ChangeTexture(c.args, c.world);
}

// The argument string goes on uncut as the texture name, blanks and commas included.
void Cmd_HandleAnimStop(const CmdContext& c)
{
    if (Forwarded(c))
        Cmd_QueueAnimSwitch(c.args, 0);
}

void Cmd_HandleAnimStart(const CmdContext& c)
{
    if (Forwarded(c))
        Cmd_QueueAnimSwitch(c.args, 1);
}

void Cmd_HandleProcSwitch(const CmdContext& c)
{
    if (Forwarded(c))
        Cmd_SwitchProcTexture(c.world, c.args);
}
