/*
 * Draws the shell's bitmaps pixel by pixel, synthesises its beeps and gathers both, with the font
 * images and a test command file, into one list of folder and file entries. Shell_AssetEntries
 * drives the rest, and the other Shell_ functions each return a finished file as bytes.
 * Full-colour pictures go from Image24 through Put to WriteBmp; the slider parts hold palette
 * indices and go through KeyedBmp instead. Sounds go from ToneSpec lists through Shell_ToneWav to
 * WriteWav. No state is kept between calls.
 */
#include "datakit/ShellAssets.h"

#include "Engine/EngineFont.h"
#include "datakit/FontImages.h"
#include "datakit/SoundFiles.h"

#include <cmath>
#include <cstring>

namespace datakit {
namespace {
// Serves both the sample counts and the WAV's rate field, so pitch and length stay right if it
// changes.
constexpr int kSampleRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
    uint8_t r, g, b;
};

RawImage Image24(int width, int height)
{
    RawImage img;
    img.width = width;
    img.height = height;
    img.bytesPerPixel = 3;
    img.pixels.assign(static_cast<size_t>(width) * height * 3, 0);
    return img;
}

// Pixels outside the image are dropped, so callers may let text and shadows run over an edge.
void Put(RawImage& img, int x, int y, Colour c)
{
    if (x < 0 || y < 0 || x >= img.width || y >= img.height)
        return;
    uint8_t* p = img.pixels.data() + (static_cast<size_t>(y) * img.width + x) * 3;
    // The bytes of a pixel are stored blue first.
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

// Text in the engine's glyphs, each pixel a scale x scale block.
void DrawText24(RawImage& img, const char* text, int x, int y, int scale, Colour ink, Colour shadow)
{
    // The shadow of the whole string is drawn before any ink; letter by letter, a shadow could
    // cover the ink of its neighbour. The offset is scale / 2 + 1: 3 pixels at scale 5, 2 at scale
    // 2.
    for (int pass = 0; pass < 2; ++pass) {
        int left = x + (pass == 0 ? scale / 2 + 1 : 0);
        const int top = y + (pass == 0 ? scale / 2 + 1 : 0);
        // Bytes are read unsigned so that accented letters such as 0xC9 index glyph 201 and not a
        // negative one.
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
            // Each glyph row is a bit mask with bit 7 as its leftmost column.
            for (int gy = 0; gy < kEngineFontCellHeight; ++gy)
                for (int gx = 0; gx < kEngineFontCellWidth; ++gx)
                    if ((veEngineFont_Glyphs[*c][gy] >> (7 - gx)) & 1)
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx)
                                Put(img, left + gx * scale + dx, top + gy * scale + dy, pass == 0 ? shadow : ink);
            left += kEngineFontCellWidth * scale;
        }
    }
}

// One byte counts as one character cell; the shadow's overhang is left out.
int TextWidth(const char* text, int scale)
{
    return static_cast<int>(std::strlen(text)) * kEngineFontCellWidth * scale;
}

// Text wider than the image gets a negative left edge and loses both ends in Put.
void DrawCentred(RawImage& img, const char* text, int y, int scale, Colour ink)
{
    DrawText24(img, text, (img.width - TextWidth(text, scale)) / 2, y, scale, ink, Colour {0, 0, 0});
}

// Pads the palette to 256 entries, unlisted ones black. The list may hold at most 256 colours,
// since they are stored by index.
Bytes KeyedBmp(const RawImage& img, const std::vector<uint32_t>& colours)
{
    BmpFile f;
    f.image = img;
    f.palette.assign(256, 0);
    for (size_t i = 0; i < colours.size(); ++i)
        f.palette[i] = colours[i];
    // Set after the colours, so the key entry wins over a colour listed at the same index.
    f.palette[kFontKeyIndex] = 0xFF00FF;
    return WriteBmp(f);
}

std::vector<uint8_t> Text(const char* s)
{
    return std::vector<uint8_t>(s, s + std::strlen(s));
}
} // namespace

Bytes Shell_ConsoleBackground()
{
    // Deep blue, lighter towards the bottom, with faint scan lines and a
    // bright lower edge: drawn stretched to 640 x 384 and translucent.
    RawImage img = Image24(320, 192);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // Multiplying before dividing keeps the integer ramp smooth: 20 on row 0, 20 + 9550 /
            // 192 = 69 on row 191.
            const int shade = 20 + y * 50 / img.height;
            Colour c {static_cast<uint8_t>(shade / 3), static_cast<uint8_t>(shade / 2 + 8),
                      static_cast<uint8_t>(shade + 30)};
            if (y % 4 == 0)
                c = Colour {static_cast<uint8_t>(c.r + 6), static_cast<uint8_t>(c.g + 8), static_cast<uint8_t>(c.b + 14)};
            // Replaces the shade outright on rows 189 to 191.
            if (y >= img.height - 3)
                c = Colour {90, 160, 255};
            Put(img, x, y, c);
        }
    }
    BmpFile f;
    f.image = img;
    return WriteBmp(f);
}

Bytes Shell_SliderTrack()
{
    // A groove with a light rim, 128 x 16.
    RawImage img = Font_KeyedImage(128, 16);
    // Index 1 is the rim and 2 the inside; pixels outside this 124 x 6 box keep the value
    // Font_KeyedImage gave them.
    for (int y = 5; y <= 10; ++y)
        for (int x = 2; x < 126; ++x)
            img.pixels[static_cast<size_t>(y) * img.width + x] = (y == 5 || y == 10 || x == 2 || x == 125) ? 1 : 2;
    return KeyedBmp(img, {0, 0xB0B8C8, 0x283040});
}

Bytes Shell_SliderKnob()
{
    // A gold disc with a dark rim, 16 x 16.
    RawImage img = Font_KeyedImage(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The centre falls between pixels 7 and 8, which makes the disc symmetric. Row 0 is at
            // least 7.52 away, so the disc covers rows and columns 1 to 14.
            const double dx = x - 7.5, dy = y - 7.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Beyond 6.0 comes the rim (2); inside it, rows up to 5 take the highlight (3) and the
            // rest the gold (1).
            if (d <= 7.5)
                img.pixels[static_cast<size_t>(y) * img.width + x] = d > 6.0 ? 2 : (dy < -2.0 ? 3 : 1);
        }
    }
    return KeyedBmp(img, {0, 0xFFC830, 0x503000, 0xFFF0A0});
}

Bytes Shell_CreditsImage()
{
    RawImage img = Image24(640, 480);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            Put(img, x, y, Colour {static_cast<uint8_t>(8 + y / 24), static_cast<uint8_t>(10 + y / 20),
                                   static_cast<uint8_t>(30 + y / 8)});
    DrawCentred(img, "ZORVANE 3D", 40, 5, Colour {255, 200, 48});
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the D
    // would join \xC9.
    DrawCentred(img, "CR\xC9" "DITOS - CREDITS", 130, 2, Colour {230, 230, 230});
    const char* const lines[] = {
        "Motor, men\xFA" "s y consola",
        "el equipo de Zorvane 3D",
        "",
        "Gr\xE1" "ficos y sonidos hechos en c\xF3" "digo",
        "",
        "Gracias por jugar - Thanks for playing",
    };
    // An empty line draws nothing but still moves y down by 36, which leaves the gaps between the
    // groups.
    int y = 200;
    for (const char* line : lines) {
        DrawCentred(img, line, y, 2, Colour {170, 220, 255});
        y += 36;
    }
    BmpFile f;
    f.image = img;
    return WriteBmp(f);
}

// Notes follow one another without a pause; an empty list gives a WAV with no samples.
Bytes Shell_ToneWav(const std::vector<ToneSpec>& notes)
{
    WavFile wav;
    wav.pcm.rate = kSampleRate;
    for (const ToneSpec& note : notes) {
        // Rounds down: 35 ms gives 771 samples. The product is an int, so a note must stay under
        // about 97 seconds.
        const int count = kSampleRate * note.milliseconds / 1000;
        double phase = 0.0;
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / count;
            const double hz = note.startHz + (note.endHz - note.startHz) * t;
            // The phase is summed step by step because the pitch moves. Taking the sine of hz
            // times time directly would overshoot: a glide from 440 to 1320 would end sounding at
            // 2200.
            phase += 2.0 * kPi * hz / kSampleRate;
            // The 64-sample rise, about 3 ms, starts the note from silence and avoids a click.
            const double attack = i < 64 ? i / 64.0 : 1.0;
            // t is the fraction of the note played, so notes of any length fade to about 3% at
            // their end.
            const double envelope = attack * std::exp(-3.5 * t);
            // A little of the third harmonic gives the beep some body.
            const double wave = std::sin(phase) + 0.25 * std::sin(3.0 * phase);
            // The wave stays within 1.25, so the peak is at most 11250 and fits 16 bits.
            wav.pcm.samples.push_back(static_cast<int16_t>(wave * envelope * 9000.0));
        }
    }
    return WriteWav(wav);
}

std::vector<DatakitEntry> Shell_AssetEntries()
{
    // Parent folders come before their children, and all folders before the files placed in them.
    std::vector<DatakitEntry> entries = {
        Datakit_Folder("bmp"),
        Datakit_Folder("bmp\\fuentes"),
        Datakit_Folder("bmp\\fuentes\\1"),
        Datakit_Folder("bmp\\fuentes\\3"),
        Datakit_Folder("bmp\\menu"),
        Datakit_Folder("bmp\\HUD"),
        Datakit_Folder("bmp\\HUD\\sistema"),
        Datakit_Folder("wav"),
        Datakit_Folder("comandos"),
    };
    for (int font = 27; font <= 29; ++font)
        entries.push_back(Datakit_File("bmp\\fuentes\\1\\fuente_" + std::to_string(font) + ".bmp", Font_LargeImage(1, font)));
    // The zero in the name is fixed text, so the two-digit pattern holds for variants 1 to 9 only.
    for (int variant = 1; variant <= 8; ++variant)
        entries.push_back(Datakit_File("bmp\\fuentes\\3\\fuente_0" + std::to_string(variant) + ".bmp",
                                       Font_SmallImage(variant)));
    entries.push_back(Datakit_File("bmp\\HUD\\sistema\\consola_fondo.bmp", Shell_ConsoleBackground()));
    entries.push_back(Datakit_File("bmp\\menu\\barradesp.bmp", Shell_SliderTrack()));
    entries.push_back(Datakit_File("bmp\\menu\\barraboton.bmp", Shell_SliderKnob()));
    entries.push_back(Datakit_File("bmp\\menu\\creditos.bmp", Shell_CreditsImage()));

    struct Sound {
        const char* name;
        std::vector<ToneSpec> notes;
    };
    // Each triple is start pitch, end pitch and milliseconds; equal pitches hold a steady note.
    // "tecla_enter" plays 771 samples at 660 Hz, then 992 at 990 Hz.
    const Sound sounds[] = {
        {"tecla_consola", {{1800, 1500, 25}}},
        {"tecla_enter", {{660, 660, 35}, {990, 990, 45}}},
        {"menu1", {{880, 920, 50}}},
        {"menu2", {{660, 660, 60}, {990, 990, 90}}},
        {"menu3", {{700, 440, 100}}},
        {"menu4", {{523, 523, 60}, {659, 659, 60}, {784, 784, 90}}},
        {"nueva_tecla", {{440, 1320, 180}}},
        {"no_nueva_tecla", {{660, 220, 180}}},
        {"nuevo_boton_gamepad", {{523, 523, 50}, {784, 784, 50}, {1046, 1046, 80}}},
        {"borrar_boton_gamepad", {{784, 784, 70}, {392, 392, 110}}},
    };
    for (const Sound& s : sounds)
        entries.push_back(Datakit_File(std::string("wav\\") + s.name + ".wav", Shell_ToneWav(s.notes)));

    // The console's "+PRUEBA": a line on the console, a message on the
    // head-up display and a variable the player can test.
    entries.push_back(Datakit_File("comandos\\PRUEBA.ini",
                                   Text("; Fichero de comandos de prueba de la consola\r\n"
                                        "texto_consola Fichero PRUEBA procesado en %POSICION_X_JUGADOR% "
                                        "%POSICION_Z_JUGADOR%\r\n"
                                        "msj1 1 5 3 1 0 -64 100 0 255 255 255 255 Fichero PRUEBA procesado\r\n"
                                        "pone PRUEBA=1\r\n")));
    return entries;
}

} // namespace datakit
