#pragma once
// A scratch folder holding the interface assets the datakit writes, an
// engine bound to the recording driver (which keeps every screen bitmap; the
// decals are kept here), and the fonts loaded from the folder: what the console, menu and
// text tests draw through. Each loaded bitmap's texture handle is the bitmap
// itself, so a recorded draw names the glyph it drew.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Shell/ShellTestUtil.h"

struct veBitmap;
struct veEngine;
struct ModeEntry;
namespace datakit {
class RecordingDriver;
}

namespace uitest {

struct DrawCall {
    veBitmap* bitmap; // null for a shaded polygon
    int left, top, right, bottom;
    float alpha;
    float r, g, b;    // the first vertex's colour
};
struct BlitCall {
    veBitmap* bitmap;
    int x, y;
};

// What the recording driver was asked to draw since the last Clear.
std::vector<DrawCall>& Draws();
std::vector<BlitCall>& Blits();
void ClearDraws();

// Small glyph (variant, code) or large glyph (font, cell) a bitmap is; false
// when it is neither.
bool SmallGlyphOf(const veBitmap* bitmap, int* variant, int* code);
bool LargeGlyphOf(const veBitmap* bitmap, int* font, int* cell);
// The characters the large-font draws spell, in order (cell n is code n + 32).
std::string LargeText(const std::vector<DrawCall>& draws);
// The characters and variant of the small-font draws.
std::string SmallText(const std::vector<DrawCall>& draws);

// Interface sounds played since the last Clear (names as asked for).
std::vector<std::string>& SoundsPlayed();

class UiWorld {
public:
    // Writes the assets, opens the folder as the program's root, makes the
    // engine and loads the interface fonts and texts in the language (1
    // Spanish, 2 English).
    explicit UiWorld(int language = 1);
    ~UiWorld();
    UiWorld(const UiWorld&) = delete;
    UiWorld& operator=(const UiWorld&) = delete;

    veEngine* engine() const { return engine_; }
    const shelltest::ScratchDir& dir() const { return dir_; }
    // ModeList with two drivers: rows 0-1 of the first, row 2 of the second.
    void UseModeList(int chosen = 0);
    // Gives the loaded bitmaps (fonts, credits) their recording handles.
    void GiveHandles();

private:
    shelltest::ScratchDir dir_;
    veEngine* engine_ = nullptr;
    std::unique_ptr<datakit::RecordingDriver> recorder_;
    std::vector<ModeEntry> modes_;
};

} // namespace uitest
