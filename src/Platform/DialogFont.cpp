// The dialog font: one regular and one bold face a size, opened on first
// need and kept until Plat_Shutdown. The SDL dialogs draw with it and the
// callers measure their texts with it, headless as well (SDL2_ttf needs no
// display), so that a layout made without a display fits the one shown.
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/Dialog.h"
#include "Platform/DialogInternal.h"
#include "Platform/PlatformInternal.h"

namespace {
// The first font found is used. DejaVu Sans comes with fonts-dejavu-core;
// the others cover distributions that keep it elsewhere or ship none.
const char* const kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/liberation-sans/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    "/usr/share/fonts/gnu-free/FreeSans.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
};
// The point size for a list row height: the row keeps a few pixels of air.
constexpr int kRowAir = 5;
constexpr int kMinPointSize = 8;
// Sizes kept open at once; a program uses one or two.
constexpr int kMaxSizes = 4;
// Without a font, texts are estimated at this many pixels a character, as
// wide as the widest common dialog fonts, so that a layout stays roomy.
constexpr int kEstimatedCharWidth = 8;

struct Face {
    int size;
    TTF_Font* regular;
    TTF_Font* bold;
};

struct Fonts {
    int ttfUp;
    int searched;            // the font files were looked for
    const char* path;        // the one found, or null
    Face faces[kMaxSizes];
    int count;
};
Fonts g_fonts;

int PointSize(int rowHeight)
{
    const int row = rowHeight > 0 ? rowHeight : kPlatDlgDefaultRowHeight;
    return std::max(kMinPointSize, row - kRowAir);
}

const Face* Open(int size)
{
    for (int i = 0; i < g_fonts.count; ++i)
        if (g_fonts.faces[i].size == size)
            return &g_fonts.faces[i];
    if (!g_fonts.ttfUp) {
        if (TTF_Init() != 0)
            return nullptr;
        g_fonts.ttfUp = 1;
    }
    if (!g_fonts.searched) {
        g_fonts.searched = 1;
        for (const char* path : kFontPaths) {
            if (TTF_Font* probe = TTF_OpenFont(path, size)) {
                TTF_CloseFont(probe);
                g_fonts.path = path;
                break;
            }
        }
    }
    if (!g_fonts.path || g_fonts.count >= kMaxSizes)
        return nullptr;
    Face face {size, TTF_OpenFont(g_fonts.path, size), TTF_OpenFont(g_fonts.path, size)};
    if (!face.regular || !face.bold) {
        if (face.regular)
            TTF_CloseFont(face.regular);
        if (face.bold)
            TTF_CloseFont(face.bold);
        return nullptr;
    }
    TTF_SetFontStyle(face.bold, TTF_STYLE_BOLD);
    g_fonts.faces[g_fonts.count] = face;
    return &g_fonts.faces[g_fonts.count++];
}
} // namespace

TTF_Font* PlatDlgFont_Get(int rowHeight, int bold)
{
    const Face* face = Open(PointSize(rowHeight));
    return face ? (bold ? face->bold : face->regular) : nullptr;
}

void PlatDlgFont_CloseAll(void)
{
    for (int i = 0; i < g_fonts.count; ++i) {
        TTF_CloseFont(g_fonts.faces[i].regular);
        TTF_CloseFont(g_fonts.faces[i].bold);
    }
    if (g_fonts.ttfUp)
        TTF_Quit();
    g_fonts = Fonts {};
}

int Plat_DialogMeasureText(int rowHeight, uint32_t flags, const char* text, int* width, int* height)
{
    const std::string utf8 = PlatText_ToUtf8(text);
    int w = 0, h = 0;
    TTF_Font* font = PlatDlgFont_Get(rowHeight, (flags & PLAT_DLG_BOLD) != 0);
    const int measured = font && (utf8.empty() || TTF_SizeUTF8(font, utf8.c_str(), &w, &h) == 0);
    if (measured) {
        h = TTF_FontHeight(font);
    } else {
        w = static_cast<int>(std::strlen(text ? text : "")) * kEstimatedCharWidth;
        h = PointSize(rowHeight) + kRowAir / 2;
    }
    if (utf8.empty())
        w = 0;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return measured ? 1 : 0;
}
