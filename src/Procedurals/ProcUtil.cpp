/*
 * Turns a palette text into a table of 256 integer colours and writes it to a new palette on the
 * bitmap. ProcUtil_SetPalette gets that palette locked from ProcUtil_LockNewPalette, clears it and
 * lets the first word choose a filler. The fillers share an Entries table, whose written count
 * records how far they came, and a Words reader, whose final position tells the caller where its
 * other parameters begin. What was filled is written even when the numbers ran out.
 */
#include "Procedurals/ProcUtil.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Bitmap/BitmapDriver.h"
#include "Procedurals/ProcText.h"

const char* const kProcDefaultPalette = "list, 3, 0,0,0,0, 200,50,0,100, 255,100,50,255";

namespace {

constexpr const char* kSource = "procutil";
constexpr int kEntries = 256;

// The palette's separators: space, comma, tab, line ends and the control
// codes 28 and 3.
constexpr const char* kSeparators = " ,\t\n\r\x1c\x03";

// The words of a palette text, read in place: no copy, so no length limit.
// Its numbers keep the palette's own reading: an infinite real passes, a
// negative integer stops at -INT_MAX.
class Words : public ProcWords {
public:
    explicit Words(const char* text) : ProcWords(text, kSeparators) {}
    const char* Position() const { return cursor; }
    // The leading digits of the next word (with its sign), held to the int range.
    bool Integer(int* out)
    {
        const char* w;
        size_t n;
        if (!Next(&w, &n))
            return false;
        size_t i = 0;
        const bool negative = n > 0 && w[0] == '-';
        if (n > 0 && (w[0] == '-' || w[0] == '+'))
            i = 1;
        long long v = 0;
        for (; i < n && w[i] >= '0' && w[i] <= '9'; ++i)
            if (v < INT_MAX)
                v = v * 10 + (w[i] - '0');
        if (v > INT_MAX)
            v = INT_MAX;
        *out = static_cast<int>(negative ? -v : v);
        return true;
    }
    bool Real(double* out)
    {
        const char* w;
        size_t n;
        if (!Next(&w, &n))
            return false;
        char buffer[64];
        veStr_CopyN(buffer, sizeof buffer, w, n);
        *out = std::strtod(buffer, nullptr);
        return true;
    }
};

// Cut toward zero and capped at 255; values below 0 stay as they are. NaN
// and values beyond the int range, which a cast would leave undefined, are
// held to the range.
int Channel(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 255.0)
        return 255;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

struct Key {
    int c[4];
};

bool ReadKey(Words& words, Key* key)
{
    for (int& channel : key->c)
        if (!words.Integer(&channel))
            return false;
    return true;
}

enum class Fill { Done, Missing, Refused };

struct Entries {
    int c[kEntries][4];
    int written;  // entries filled before a failure
};

Fill FillList(Words& words, Entries* out, bool* usedDefault)
{
    int n = 0;
    if (!words.Integer(&n))
        return Fill::Missing;
    if (n == 0) {
        *usedDefault = true;
        // The default text gets its own reader, so the caller's words stay just behind the 0. Its
        // kind word is skipped because this function starts at the count; that count is 3, so the
        // recursion ends there.
        Words fallback(kProcDefaultPalette);
        const char* kind;
        size_t length;
        fallback.Next(&kind, &length);
        return FillList(fallback, out, usedDefault);
    }
    // A single key would make the division below divide by zero.
    if (n == 1 || n < 0)
        return Fill::Refused;
    // Entries between two neighbouring keys. With 3 keys it is 128: keys 0 and 1 are read at entry
    // 0, key 2 at entry 128. A channel going from 0 to 200 in the first segment is 100 at entry
    // 64.
    const double step = 256.0 / (n - 1);
    double keyPosition = 0.0;
    Key previous{}, next{};
    if (!ReadKey(words, &next))
        return Fill::Missing;
    int segmentStart = 0;
    for (int i = 0; i < kEntries; ++i) {
        if (i >= static_cast<int>(keyPosition)) {
            previous = next;
            if (!ReadKey(words, &next))
                return Fill::Missing;
            keyPosition += step;
            segmentStart = i;
        }
        for (int k = 0; k < 4; ++k) {
            // Widened before subtracting, as two keys near opposite ends of the int range would
            // overflow an int.
            const long long rise = static_cast<long long>(next.c[k]) - previous.c[k];
            const double v = static_cast<double>(rise * (i - segmentStart)) * (1.0 / step) + previous.c[k];
            out->c[i][k] = Channel(v);
        }
        out->written = i + 1;
    }
    return Fill::Done;
}

Fill FillPow(Words& words, Entries* out)
{
    Key maximum{};
    if (!ReadKey(words, &maximum))
        return Fill::Missing;
    double exponent[4] = {0.5, 0.5, 0.5, 0.5};
    // Whatever follows the maximum is taken as exponents, so a "pow" palette with other parameters
    // behind it has to spell out all four.
    if (!words.AtEnd()) {
        for (double& e : exponent)
            if (!words.Real(&e))
                return Fill::Missing;
        // The first exponent stays a double while the other three are rounded to float; as Channel
        // cuts fractions off, such rounding can move an entry by one.
        for (int k = 1; k < 4; ++k)
            exponent[k] = static_cast<float>(exponent[k]);
    }
    for (int i = 0; i < kEntries; ++i) {
        // x runs from 0 to 255/256, so with the default exponent a maximum of 200 gives 100 at
        // entry 64. A negative exponent makes pow infinite at entry 0, which Channel holds to 255
        // for a positive maximum.
        const double x = i * 0.00390625;
        for (int k = 0; k < 4; ++k)
            out->c[i][k] = Channel(maximum.c[k] * std::pow(x, exponent[k]));
        out->written = i + 1;
    }
    return Fill::Done;
}

Fill FillTrig(Words& words, Entries* out)
{
    double amplitude[4], frequency[4], phase[4];
    for (double* group : {amplitude, frequency, phase})
        for (int k = 0; k < 4; ++k)
            if (!words.Real(&group[k]))
                return Fill::Missing;
    // Phases are given in whole turns and become radians here; 0.25 is a quarter wave.
    for (double& p : phase)
        p *= 6.2831855f;
    for (int i = 0; i < kEntries; ++i) {
        // The factor is 2 pi / 256, so frequency 1 is one full wave over the palette.
        const float x = static_cast<float>(i) * 0.024543693f;
        for (int k = 0; k < 4; ++k) {
            const float argument = x * static_cast<float>(frequency[k]) + static_cast<float>(phase[k]);
            // The cosine is lifted to 0..2, so the peak is twice the amplitude: amplitude 100,
            // frequency 1 and phase 0 give 200 at entry 0 and 0 at entry 128.
            out->c[i][k] = Channel((std::cos(static_cast<double>(argument)) + 1.0) * amplitude[k]);
        }
        out->written = i + 1;
    }
    return Fill::Done;
}

void Write(const Entries& e, uint8_t* entries, vePixelFormat format)
{
    uint8_t* cursor = entries;
    for (int i = 0; i < e.written; ++i)
        vePixelFormat_PutColor(format, &cursor, e.c[i][0], e.c[i][1], e.c[i][2], e.c[i][3]);
}

} // namespace

int ProcUtil_LockNewPalette(veBitmap* bitmap, ProcLockedPalette* out)
{
    if (!bitmap || !out)
        return 0;
    vePalette* made = vePalette_Create(vePixelFormat_32BitARGB, kEntries);
    if (!made)
        return 0;
    const int given = veBitmap_SetPalette(bitmap, made);
    // Drops this function's own hold whether or not the bitmap took the palette; from here on it
    // is reached only through the bitmap.
    vePalette_Destroy(&made);
    ProcLockedPalette l;
    l.palette = given ? veBitmap_GetPalette(bitmap) : nullptr;
    if (!l.palette || !vePalette_Lock(l.palette, &l.entries, &l.format, &l.count))
        return 0;
    // Callers fill 256 entries without looking at the count, so a shorter palette would be
    // overrun.
    if (l.count < kEntries) {
        vePalette_Unlock(l.palette);
        return 0;
    }
    *out = l;
    return 1;
}

int ProcUtil_SetPalette(veBitmap* bitmap, const char** text)
{
    // A null text and a null *text both select the default; in the second case *text ends up at
    // the end of the default text.
    const char* source = text && *text ? *text : kProcDefaultPalette;
    ProcLockedPalette locked;
    if (!ProcUtil_LockNewPalette(bitmap, &locked))
        return 0;

    // Entries a failure or an unknown kind leaves unfilled are transparent
    // black rather than what the allocation held.
    std::memset(locked.entries, 0, static_cast<size_t>(locked.count) * vePixelFormat_BytesPerPixel(locked.format));
    Entries filled{};
    Words words(source);
    const char* kind = nullptr;
    size_t kindLength = 0;
    const char* afterPalette = nullptr;
    Fill result = Fill::Missing;
    bool usedDefault = false;
    if (words.Next(&kind, &kindLength)) {
        // The word's length is not consulted, so longer words with the same beginning match too:
        // "listing" is read as "list", "power" as "pow".
        if (veStr_INCompare(kind, "list", 4) == 0) {
            result = FillList(words, &filled, &usedDefault);
        } else if (veStr_INCompare(kind, "pow", 3) == 0) {
            result = FillPow(words, &filled);
        } else if (veStr_INCompare(kind, "trig", 4) == 0) {
            result = FillTrig(words, &filled);
        } else {
            veError_Add(kSource, __LINE__,
                        " [ERROR_SEC] Asignando paleta de colores en procedimiento. Tipo de paleta inv\xE1lido.");
            result = Fill::Done;
            // The reader already stands behind the kind word, so its start is kept for the caller
            // to read as its next parameter.
            afterPalette = kind;
        }
    }
    // Written before the result is judged, so a failed call still leaves the bitmap with a new,
    // partly filled palette.
    Write(filled, locked.entries, locked.format);
    if (result == Fill::Missing) {
        veError_Add(kSource, __LINE__, " [ERROR_SEC] En procedimientos. Par\xE1metros insuficientes.\n");
        vePalette_Unlock(locked.palette);
        return 0;
    }
    // The unlock stands first in the condition so that it also runs for a refused list.
    if (!vePalette_Unlock(locked.palette) || result == Fill::Refused)
        return 0;
    if (text)
        *text = afterPalette ? afterPalette : words.Position();
    return 1;
}
