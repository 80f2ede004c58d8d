/*
 * Turns the level's entities into the tables the head-up display draws from. The bar frames' image
 * sizes must be in HudBars before the level's bars are read, because a centred bar needs them and
 * clearing a bar carries them over. The layout rows must be filled before the fixed health and
 * armour bars are placed, since those take their position from them. Bars, action words and radar
 * go back to their defaults on each read, while the layout rows keep whatever the new level does
 * not replace.
 */
#include "Game/LevelConfigHud.h"

#include <initializer_list>

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelConfig.h"
#include "Game/LevelConfigGame.h"
#include "ShellApi/HudTables.h"

RadarConfig LevelRadar;

namespace {
constexpr int kMarcadorRows = 20;
constexpr int kFixedBarWidth = 252;
constexpr int kFixedBarHeight = 40;
constexpr int kFixedBarFull = 200;
constexpr int kFirstBarImage = 200;         // bar n's frame is image 200 + n

struct LayoutDefault {
    float x, y, third;
};
// The third number goes into the row's shown field. A negative coordinate counts back from the far
// screen edge where Cfg_PlaceOnScreen is applied, so a y of -65 on a screen 480 high becomes 415.
const LayoutDefault kLayoutDefaults[18] = {
    {10, -65, 1},    {10, -36, 1},  {200, -36, 1},  {390, -54, 1},  {-460, 4, 0},    {10, 4, 0},
    {-223, -235, 1}, {-397, -245, 0}, {10, 40, 0},  {-300, -440, 1}, {10, -320, 0},  {10, 75, 0},
    {-128, 100, 0},  {10, -352, 0}, {320, -180, 0}, {-320, 20, 0},  {120, 16, 1},    {-470, -140, 1},
};

// Both lists must keep the same order: an AccionMenu entity names a row by number, and row 3 has
// to be Tomar in one language and Take in the other.
const char* const kWordsSpanish[kActionWords] = {"Usar", "Entregar", "Tomar", "Mostrar",
                                                 "Comprar", "Vender", "Leer", "Poner"};
const char* const kWordsEnglish[kActionWords] = {"Use", "Give", "Take", "Show", "Buy", "Sell", "Read", "Put"};

// A bar back to nothing but the size of its frame image.
void ClearBar(HudBar& bar)
{
    // The size comes from the frame image and not from the level, so it has to survive the reset;
    // without it a bar given position 0 could not be centred.
    const int32_t width = bar.imageWidth, height = bar.imageHeight;
    bar = HudBar{};
    bar.imageWidth = width;
    bar.imageHeight = height;
}

// Place 1 is the active switch of the classes read this way. An inactive entity is passed over, so
// a later active one still counts. After a null result, out may hold the last entity tried and
// must not be used.
const veLevelEntity* FirstActive(veWorld* world, const char* className, CfgEntity* out)
{
    for (const veLevelEntity* it = Cfg_Next(world, className, nullptr); it; it = Cfg_Next(world, className, it))
        if (Cfg_Open(out, world, it) && Cfg_Int(out, 1, 0))
            return it;
    return nullptr;
}
} // namespace

void Cfg_SetLayoutDefaults(void)
{
    for (int row = 0; row < 18; ++row) {
        HudLayoutRow& r = HudLayout.rows[row];
        r.givenX = kLayoutDefaults[row].x;
        r.givenY = kLayoutDefaults[row].y;
        r.shown = kLayoutDefaults[row].third;
    }
    HudLayout.computed = 0;
}

void Cfg_TakeBarImageSizes(void)
{
    if (!Game_Imports.shell.HudImageSize)
        return;
    for (int n = 1; n <= kHudBarRows; ++n) {
        int width = 0, height = 0;
        // The size goes through locals, so a frame whose image the shell cannot measure leaves the
        // bar's earlier size untouched.
        if (Game_Imports.shell.HudImageSize(kFirstBarImage + n, &width, &height)) {
            HudBars[n].imageWidth = width;
            HudBars[n].imageHeight = height;
        }
    }
}

int Cfg_ReadMarcador(veWorld* world)
{
    // Cleared ahead of the early return, so a level without an active Marcador also gets its
    // layout placed again, from the rows as they stand.
    HudLayout.computed = 0;
    CfgEntity e;
    if (!FirstActive(world, "Marcador", &e))
        return 1;
    // Rows 0-13 at places 2-43, the switch at 44, rows 14-19 at 45-62.
    for (int row = 0; row < kMarcadorRows; ++row) {
        // Three places per row, with a gap for the switch at 44: row 13 starts at 2 + 39 = 41, row
        // 14 at 45 and row 19 at 60. The row's present value is the fallback for each field.
        const int place = row < 14 ? 2 + 3 * row : 45 + 3 * (row - 14);
        HudLayoutRow& r = HudLayout.rows[row];
        r.givenX = Cfg_Float(&e, place, r.givenX);
        r.givenY = Cfg_Float(&e, place + 1, r.givenY);
        r.shown = Cfg_Float(&e, place + 2, r.shown);
    }
    ClientHudState.bloodSplashes = Cfg_Int(&e, 44, ClientHudState.bloodSplashes);
    return 1;
}

int Cfg_ReadMarcadorBarra(veWorld* world, int screenWidth, int screenHeight)
{
    for (int n = 1; n <= kLevelBars; ++n)
        ClearBar(HudBars[n]);
    // Places: running 1, visible 2, horizontal 3, number 4, x 5, y 6, the
    // fill values 8-11, value 12, direction 13, stepping 14, period 15,
    // the full and empty files 16 and 17.
    Cfg_ForEach(world, "MarcadorBarra", [&](const CfgEntity* e) {
        const int32_t number = Cfg_Int(e, 4, 0);
        if (number < 1 || number > kLevelBars)
            return;
        HudBar& bar = HudBars[number];
        // Clearing again makes the last entity with a given number win as a whole, with nothing
        // left over from an earlier one.
        ClearBar(bar);
        bar.counting = Cfg_Int(e, 1, 0);
        bar.shown = Cfg_Int(e, 2, 0);
        bar.horizontal = Cfg_Int(e, 3, 0);
        bar.givenX = Cfg_Int(e, 5, 0);
        bar.givenY = Cfg_Int(e, 6, 0);
        for (int i = 0; i < 4; ++i)
            bar.fill[i] = Cfg_Int(e, 8 + i, 0);
        // Only these two limits are held at 0 or above; the other two are stored as given.
        for (int i : {1, 3})
            if (bar.fill[i] < 0)
                bar.fill[i] = 0;
        bar.countUp = Cfg_Int(e, 13, 0);
        bar.countSwitch = Cfg_Int(e, 14, 0);
        bar.countPeriod = Cfg_Float(e, 15, 0.0f);
        veStr_Copy(bar.fullFile, sizeof bar.fullFile, Cfg_String(e, 16) ? Cfg_String(e, 16) : "");
        veStr_Copy(bar.emptyFile, sizeof bar.emptyFile, Cfg_String(e, 17) ? Cfg_String(e, 17) : "");
        // A horizontal bar runs from fill 1 up to fill 0, a vertical one from fill 2 up to fill 3.
        // With fills 243 and 43 the range is 200, the maximum 201 and the value is held to 1-200.
        // A range of 1 or less, reversed limits included, forces the value to 1.
        const int32_t range = bar.horizontal ? bar.fill[0] - bar.fill[1] : bar.fill[3] - bar.fill[2];
        bar.maximum = range + 1;
        bar.value = Cfg_ClampInt(Cfg_Int(e, 12, 0), 1, range > 1 ? range : 1);
        bar.offset = bar.horizontal ? bar.fill[1] : bar.fill[2];
        // Needs the image size that ClearBar kept, which is used when the given position is 0.
        bar.x = Cfg_PlaceOnScreen(bar.givenX, screenWidth, bar.imageWidth);
        bar.y = Cfg_PlaceOnScreen(bar.givenY, screenHeight, bar.imageHeight);
        bar.active = 1;
    });
    return 1;
}

int Cfg_PlaceHudBars(int screenWidth, int screenHeight)
{
    for (int number : {kHudHealthBar, kHudArmourBar}) {
        HudBar& bar = HudBars[number];
        // The whole record is wiped here, image size included, so the fixed frame size is written
        // back below instead of the one taken from the shell.
        bar = HudBar{};
        bar.shown = 1;
        bar.horizontal = 1;
        bar.givenX = 52;
        bar.givenY = 18;
        bar.fill[0] = 243;
        bar.fill[1] = 43;
        bar.imageWidth = kFixedBarWidth;
        bar.imageHeight = kFixedBarHeight;
        bar.offset = bar.fill[1];
        bar.countPeriod = 0.5f;
        // Here the maximum is the plain span, 243 - 43 = 200, without the extra 1 of the level's
        // bars. Health starts full and armour empty.
        bar.maximum = kFixedBarFull;
        bar.value = number == kHudHealthBar ? kFixedBarFull : 0;
        // The head-up display's health and armour bar elements place them.
        HudLayoutRow& row = HudLayout.rows[number == kHudHealthBar ? HudElem_HealthBar : HudElem_ArmourBar];
        // The position comes from the layout row; the given 52 and 18 above play no part in it.
        // The cast drops the fraction, so a row value of 0.5 becomes 0 and centres the bar.
        bar.x = Cfg_PlaceOnScreen(static_cast<int32_t>(row.givenX), screenWidth, kFixedBarWidth);
        bar.y = Cfg_PlaceOnScreen(static_cast<int32_t>(row.givenY), screenHeight, kFixedBarHeight);
        // The row now holds pixels. A position above 0 passes through a later placement unchanged,
        // whatever the screen size is then.
        row.givenX = static_cast<float>(bar.x);
        row.givenY = static_cast<float>(bar.y);
        bar.active = 1;
    }
    return 1;
}

int Cfg_ReadAccionMenu(veWorld* world)
{
    const char* const* words = Game_Imports.shell.english ? kWordsEnglish : kWordsSpanish;
    // All eight words are written first, so a word set by an earlier level does not carry over to
    // one that leaves that row alone.
    for (int row = 0; row < kActionWords; ++row)
        veStr_Copy(ActionWords[row], kActionWordSize, words[row]);
    Cfg_ForEach(world, "AccionMenu", [](const CfgEntity* e) {
        const int32_t row = Cfg_Int(e, 2, 0);
        const char* word = Cfg_String(e, 3);
        if (!Cfg_Int(e, 1, 0) || row < 1 || row > kActionWords || !word || !word[0])
            return;
        veStr_CopyN(ActionWords[row - 1], kActionWordSize, word, kActionWordLimit - 1);
    });
    return 1;
}

int Cfg_ReadConfigRadar(veWorld* world)
{
    RadarConfig& r = LevelRadar;
    r = RadarConfig{};
    CfgEntity e;
    if (FirstActive(world, "ConfigRadar", &e)) {
        // Places: size 2, range 3, colour 4, the two values 5 and 6 (the
        // first unused), a value 7, the switches 8-11.
        r.size = Cfg_Int(&e, 2, r.size);
        r.range = Cfg_Float(&e, 3, r.range);
        const veVec3 colour = Cfg_Point(&e, 4, veVec3{r.colour[0], r.colour[1], r.colour[2]});
        r.colour[0] = colour.x;
        r.colour[1] = colour.y;
        r.colour[2] = colour.z;
        // Both values are taken from place 6, so the scanner's two alphas below are always equal.
        r.values[0] = r.values[1] = Cfg_Float(&e, 6, r.values[1]);
        r.value = Cfg_Float(&e, 7, r.value);
        for (int i = 0; i < 4; ++i)
            r.switches[i] = Cfg_Int(&e, 8 + i, r.switches[i]);
    }
    // A size of 0 would divide by zero: no range scale then.
    r.rangeScale = r.size != 0 ? r.range / static_cast<float>(r.size) * 2.0f : 0.0f;
    // The derived values and the scanner copy are made outside the entity branch, so a level
    // without a ConfigRadar gets them from the defaults: 3000 / 200 x 2 = 30 for the scale and
    // about 66.7 for the third.
    r.third = static_cast<float>(r.size) / 3.0f;
    Scanner.size = r.size;
    Scanner.alpha = r.values[0];
    Scanner.marksAlpha = r.values[1];
    return 1;
}
