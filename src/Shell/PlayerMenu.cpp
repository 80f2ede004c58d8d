/*
 * Builds the player's menu pages and turns key presses into page changes, setting changes and game
 * actions. Gmenu_Create loads the bindings and the credits image, then fills the global MenuPages;
 * CurrentMenu points at the page on show, and null there means the menu is closed. Gmenu_HandleKey
 * sends each key to a text field being edited, to a binding waiting for its key, or to the current
 * page, whose chosen id goes through ChooseItem or ApplySlider. Pages exist only between
 * Gmenu_Create and Gmenu_Destroy, while volumes, switches and the chosen game type are plain
 * globals that outlive them.
 */
#include "Shell/PlayerMenu.h"

#include <cstring>
#include <initializer_list>

#include "Base/Error.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Engine.h"
#include "Game/ClientMove.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/SaveGame.h"
#include "Platform/Audio.h"
#include "Platform/Files.h"
#include "Platform/Window.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/Gamepad.h"
#include "Shell/Informe.h"
#include "Shell/KeyBindings.h"
#include "Shell/Menu.h"
#include "Shell/MenuText.h"
#include "Shell/Shell.h"
#include "Shell/UiGame.h"
#include "Shell/UiSound.h"
#include "Shell/UiText.h"
#include "Shell/VidMode.h"

int MenuLastChosen = -1;
int MenuLastAction = -1;
// Stays -1 until a level item is chosen; Item_Start then returns MenuAction_LoadGame for -1 and
// the stored type otherwise. Gmenu_Destroy leaves it alone, so it survives a rebuild of the pages.
int MenuGameType = -1;
// While this is not -1, Gmenu_HandleKey hands every key to HandleEditing, ahead of capture and
// navigation.
int MenuEditingId = -1;
// The id of the binding waiting for its new key, or -1. It also tells HandleCapture which row of
// the controls page to refresh.
int MenuCaptureId = -1;
int MenuAddressId = -1;
int MenuNameId = 28;
// Holds one of two fixed Spanish texts set by ChooseItem. Item_Start compares it with "cargar
// partida" to tell loading from starting, so the text copied and the text compared must stay
// identical.
char MenuStartMode[kMenuStartModeSize];

namespace {
// Where both volume sliders stand at start, and the music volume they give.
constexpr float kVolumeStart = 0.7f;
constexpr int kMusicVolumeStart = 70;
} // namespace

float EffectsVolume = kVolumeStart;
int MusicVolume = kMusicVolumeStart;
float MenuEffectsSlider = kVolumeStart;
float MenuMusicSlider = kVolumeStart;
// Zero until the player moves the effects slider; Gmenu_ResetVolumes puts it back to zero.
int EffectsVolumeChosen;
// Owned here once LoadCredits has registered it with the engine. The credits page only gets the
// pointer, and Gmenu_Destroy unregisters and frees the bitmap.
veBitmap* MenuCreditsImage;
PlayerMenuPages MenuPages;

namespace {
constexpr const char* kSource = "Shell\\PlayerMenu";
constexpr int kVkBack = 8;
constexpr int kVkReturn = 13;
constexpr int kVkEscape = 27;
constexpr int kVkSpace = 32;
constexpr int kVkLeft = 37;
constexpr int kVkRight = 39;
// Taken off the screen height to get the page height: a 768-line screen gives pages of 707 lines.
constexpr int kMenuHeightMargin = 61;
constexpr int kNormalFont = 0;
constexpr int kSelectedFont = 1;
constexpr int kSliderReserve = 14;
constexpr float kSliderStep = 0.05f;
// The inverse of the factor 4 in ApplySlider: gamma 1.0 puts the slider at 0.25, and the slider's
// far end is gamma 4.0. Change both together.
constexpr float kGammaToSlider = 0.25f;
// The lowest gamma handed to the game manager; the setting itself may still be 0.
constexpr float kMinGamma = 0.01f;
constexpr int kDriverItemX = 50;
// The longest edited value, with its '@' cursor counted: 62 typed characters and the cursor, then
// a terminator at index 63.
constexpr size_t kEditLimit = 63;
constexpr size_t kImageNameSize = 300;

// Ids are what Menu_Key yields and ChooseItem switches on, next to some MenuAction values, so no
// two of those case labels may be equal. Drivers and modes take whole ranges: driver 3 is item
// 1003. Ids from kFirstBindingId to kLastBindingId are key bindings and start a capture when
// chosen.
enum ItemId : int {
    Item_LoadGame = 5, Item_NewGame = 6, Item_Game = 7, Item_Start = 11, Item_Options = 22,
    Item_ScreenMode = 24, Item_FxVolume = 25, Item_MusicVolume = 26, Item_Brightness = 27,
    Item_Controls = 29, Item_InvertMouse = 66, Item_UseGamepad = 67, Item_EngineStats = 68,
    Item_FpsCounter = 69, Item_Credits = 70, Item_UserMenu = 72, Item_FirstUserOption = 74,
    Item_LastUserOption = 83, Item_Quit = 85, Item_CreditsImage = 4000,
    Item_FirstDriver = 1000, Item_LastDriver = 1999, Item_FirstMode = 2000, Item_LastMode = 2999,
};

// The controls page, in its order, with the labels of the functions.
struct ControlRow {
    int id;
    const char* spanish;
    const char* english;
};
// A row's position, not its id, selects its entry in SettingsVars.ControlConfigurable, so moving a
// row here moves it to another switch. Ids do not follow the order: 41 stands before 40.
const ControlRow kControlRows[] = {
    {31, "Disparar  ", "Fire  "},
    {32, "Saltar  ", "Jump  "},
    {33, "Ir a la izquierda  ", "Move left  "},
    {34, "Ir a la derecha  ", "Move right  "},
    {35, "Avanzar  ", "Move forward  "},
    {36, "Retroceder  ", "Move back  "},
    {37, "Siguiente arma  ", "Next weapon  "},
    {38, "Mirar arriba  ", "Look up  "},
    {39, "Mirar abajo  ", "Look down  "},
    {41, "Girar a la derecha  ", "Turn right  "},
    {40, "Girar a la izquierda  ", "Turn left  "},
    {46, "Agacharse  ", "Crouch  "},
    {47, "Levantarse  ", "Get up  "},
    {42, "Camara 1ra persona  ", "Camera 1st person  "},
    {43, "Camara 3ra persona  ", "Camera 3rd person  "},
    {44, "Camara RPG  ", "Camera RPG  "},
    {45, "Camara Plataformas  ", "Camera Platforms  "},
    {53, "Accion  ", "Action  "},
    {48, "Consola de sistema  ", "System console  "},
    {49, "Objetivos mision  ", "Mission objectives  "},
    {57, "Inventario  ", "Inventory  "},
    {58, "SELECCION OBJETO +  ", "OBJECT SELECTION +  "},
    {59, "SELECCION OBJETO -  ", "OBJECT SELECTION -  "},
    {60, "SELECCION ACCION +  ", "ACTION SELECTION +  "},
    {61, "SELECCION ACCION -  ", "ACTION SELECTION -  "},
    {62, "Volar On-Off  ", "Fly On-Off  "},
    {63, "Levantar bloque-objeto  ", "Lift block-object  "},
    {64, "Tirar de bloque-objeto  ", "Pull block-object  "},
    {65, "Zoom On-Off  ", "Zoom On-Off  "},
    {51, "Luz On-Off  ", "Light On-Off  "},
    {54, "Punto de mira On-Off  ", "Crosshair On-Off  "},
    {50, "Pausar-reanudar juego  ", "Pause-resume game  "},
    {56, "Capturar pantalla  ", "Screenshot  "},
    {Item_InvertMouse, "Invertir eje-Y raton  ", "Invert Y-axis mouse  "},
    {Item_UseGamepad, "Usar Gamepad  ", "Use Gamepad  "},
};
static_assert(sizeof kControlRows / sizeof kControlRows[0] == kControlSwitches, "one row per control switch");

constexpr const char* kNo = "No";
constexpr const char* kServerOnlyText = "----------";

int32_t Length(const char* text)
{
    return static_cast<int32_t>(std::strlen(text));
}

bool AddText(Menu* menu, int id, const char* text)
{
    // Unselected and selected looks differ by font alone: font 0 normally, font 1 under the
    // selection.
    const MenuTextData data = {text, Length(text), kNormalFont, kSelectedFont};
    return Menu_AddItem(menu, MenuItem_Text, id, &data) != 0;
}

bool AddSlider(Menu* menu, int id, const char* label, float value)
{
    MenuSliderData data {};
    data.label = label;
    data.length = Length(label);
    data.normalFont = kNormalFont;
    data.selectedFont = kSelectedFont;
    data.reserve = kSliderReserve;
    // Settings can lie outside the slider's range: a gamma of 6.0 arrives as 1.5 and is shown as
    // 1.0. The setting keeps its own value until the slider is moved.
    data.value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    data.step = kSliderStep;
    return Menu_AddItem(menu, MenuItem_Slider, id, &data) != 0;
}

bool AddChoice(Menu* menu, int id, const char* label, int current)
{
    MenuChoiceData data {};
    data.label = label;
    data.length = Length(label);
    // The first text stands for off and the second for on, matching current being 0 or 1.
    veStr_Copy(data.first, sizeof data.first, kNo);
    data.firstLength = Length(data.first);
    veStr_Copy(data.second, sizeof data.second, UiText_Get(12));
    data.secondLength = Length(data.second);
    data.normalFont = kNormalFont;
    data.selectedFont = kSelectedFont;
    data.current = current ? 1 : 0;
    return Menu_AddItem(menu, MenuItem_Choice, id, &data) != 0;
}

bool AddKey(Menu* menu, int id, const char* label)
{
    MenuKeyData data {};
    data.label = label;
    data.length = Length(label);
    // The key name comes from the bindings as they are now, so Keys_Load must have run before the
    // controls page is built.
    Keys_KeyText(Keys_GetKeyData(id), data.keyName, sizeof data.keyName);
    data.keyNameLength = Length(data.keyName);
    data.normalFont = kNormalFont;
    data.selectedFont = kSelectedFont;
    return Menu_AddItem(menu, MenuItem_Key, id, &data) != 0;
}

bool AddMarked(Menu* menu, int id, const char* text, int x, int marked, int value)
{
    MenuMarkedData data {};
    veStr_Copy(data.text, sizeof data.text, text);
    // Measured on the copy, not on the source, so the length still fits if the text was cut to the
    // field.
    data.length = Length(data.text);
    data.normalFont = kNormalFont;
    data.selectedFont = kSelectedFont;
    data.marked = marked ? 1 : 0;
    data.x = x;
    data.value = value;
    return Menu_AddItem(menu, MenuItem_MarkedText, id, &data) != 0;
}

// Gives the size of the chosen video mode, or failing that the game manager's screen size. Both
// results are 0 when neither is known.
void MenuSize(int* width, int* height)
{
    // The list may be missing and the chosen row may be out of range; both must be ruled out
    // before the row's address is used.
    const ModeEntry* row = VidModeVars.ModeList && VidModeVars.ChosenMode >= 0 && VidModeVars.ChosenMode < VidModeVars.ModeCount ? &VidModeVars.ModeList[VidModeVars.ChosenMode] : nullptr;
    *width = row ? row->width : 0;
    *height = row ? row->height : 0;
    // A window row may name no size of its own: the screen's is used.
    if ((*width <= 0 || *height <= 0) && ShellVars.ShellGameMgr) {
        *width = static_cast<int>(ShellVars.ShellGameMgr->screenSize >> 16);
        *height = static_cast<int>(ShellVars.ShellGameMgr->screenSize & 0xFFFF);
    }
}

// Tries the game's own credits picture first and the common one second. Only a registered image
// reaches MenuCreditsImage, since Gmenu_Destroy unregisters whatever it finds there.
bool LoadCredits(veEngine* engine, int width, int height)
{
    char name[kImageNameSize];
    veBitmap* image = nullptr;
    if (CommandLineVars.GameName[0] != '\0' && veStr_Format(name, sizeof name, "bmp\\menu\\%s_creditos", CommandLineVars.GameName))
        image = Image_Load(name, sizeof name, width, height);
    // The name is written afresh, because Image_Load may have been working on the same buffer to
    // add file extensions.
    if (!image) {
        veStr_Copy(name, sizeof name, "bmp\\menu\\creditos");
        image = Image_Load(name, sizeof name, width, height);
    }
    if (!image) {
        veError_Add(kSource, __LINE__,
                    " [ERROR_SEC] No se encuentra el fichero de cr\xE9" "ditos del juego: bmp\\menu\\creditos.bmp \n");
        return false;
    }
    // A bitmap the engine refuses still belongs to this function and has to be freed here, as
    // MenuCreditsImage never gets to see it.
    if (!veEngine_RegisterBitmap(image, engine)) {
        veBitmap_Destroy(&image);
        veError_Add(kSource, __LINE__, " [ERROR_SEC] A\xF1" "adiendo la pantalla de cr\xE9" "ditos del juego.\n");
        return false;
    }
    MenuCreditsImage = image;
    return true;
}

bool BuildMainPages(veEngine* engine, int width, int height)
{
    // A reference, so the page is in MenuPages as soon as it exists and Gmenu_Destroy can free it
    // if a later step fails. The other page builders store their pages at once for the same
    // reason.
    Menu*& main = MenuPages.main;
    main = Menu_Create(engine, width, height, MenuPage_Main);
    bool ok = main && AddText(main, Item_NewGame, UiText_Get(0)) && AddText(main, Item_LoadGame, UiText_Get(1)) &&
              AddText(main, Item_Options, UiText_Get(2));
    // Row 0 of the player menu is the entry on the main page; the rows after it are the options of
    // the user page. The entry is left out when row 0 is disabled.
    if (ok && SettingsVars.PlayerMenuRows[0].enabled)
        ok = AddText(main, Item_UserMenu, SettingsVars.PlayerMenuRows[0].text);
    ok = ok && AddText(main, Item_Quit, UiText_Get(3));

    MenuPages.level = Menu_Create(engine, width, height, MenuPage_Level);
    // The test of ok and of the page comes before AddText, so an item is never added to a page
    // that could not be made. The item bears the game's name, or "-" without one.
    ok = ok && MenuPages.level && AddText(MenuPages.level, Item_Game, CommandLineVars.GameName[0] ? CommandLineVars.GameName : "-");
    MenuPages.start = Menu_Create(engine, width, height, MenuPage_Start);
    return ok && MenuPages.start && AddText(MenuPages.start, Item_Start, UiText_Get(4));
}

bool BuildOptionsPage(veEngine* engine, int width, int height)
{
    Menu*& options = MenuPages.options;
    options = Menu_Create(engine, width, height, MenuPage_Options);
    if (!options || !AddText(options, Item_ScreenMode, UiText_Get(5)))
        return false;
    // The driver and mode pages are reached only through the screen mode item, so they are built
    // along with this page, and a failure there fails the options page too.
    if (!Gmenu_CreateDriverMenu(engine, VidModeVars.ModeList, VidModeVars.ModeCount, VidModeVars.ChosenMode, width, height)) {
        veError_Add(kSource, __LINE__,
                    " [ERROR_SEC 1] No se ha podido crear el men\xFA de selecci\xF3n de resoluci\xF3n de pantalla.\n");
        return false;
    }
    return AddSlider(options, Item_FxVolume, UiText_Get(6), MenuEffectsSlider) &&
           AddSlider(options, Item_MusicVolume, UiText_Get(7), MenuMusicSlider) &&
           AddSlider(options, Item_Brightness, UiText_Get(8), CommandLineVars.GammaSetting * kGammaToSlider) &&
           AddText(options, Item_Controls, UiText_Get(9)) &&
           AddChoice(options, Item_EngineStats, UiText_Get(10), CommandLineVars.ShowStatsSwitch) &&
           AddChoice(options, Item_FpsCounter, UiText_Get(18), StatsShown) &&
           AddText(options, Item_Credits, UiText_Get(11));
}

bool BuildControlsPage(veEngine* engine, int width, int height)
{
    Menu*& controls = MenuPages.controls;
    controls = Menu_Create(engine, width, height, MenuPage_Controls);
    if (!controls)
        return false;
    // Switches that are off leave their row out, but position still advances, which keeps the
    // table and the switches in step.
    for (int position = 0; position < kControlSwitches; ++position) {
        if (!SettingsVars.ControlConfigurable[position])
            continue;
        const ControlRow& row = kControlRows[position];
        const char* label = UiText_Pick(row.spanish, row.english);
        bool added;
        // These two rows are on-off switches; the others show a key name and wait for a new key
        // when chosen.
        if (row.id == Item_InvertMouse)
            added = AddChoice(controls, row.id, label, KeyMouseInvert);
        else if (row.id == Item_UseGamepad)
            added = AddChoice(controls, row.id, label, KeyUseGamepad);
        else
            added = AddKey(controls, row.id, label);
        if (!added)
            return false;
    }
    return true;
}

bool BuildCreditsAndUserPages(veEngine* engine, int width, int height)
{
    MenuPages.credits = Menu_Create(engine, width, height, MenuPage_Credits);
    // Uses the image LoadCredits stored, so that has to have succeeded before this page is built.
    const MenuBitmapData credits = {MenuCreditsImage, 0, 0};
    if (!MenuPages.credits || !Menu_AddItem(MenuPages.credits, MenuItem_Bitmap, Item_CreditsImage, &credits))
        return false;
    // Without row 0 nothing on the main page leads here, so the user page stays null, which is no
    // failure.
    if (!SettingsVars.PlayerMenuRows[0].enabled)
        return true;
    MenuPages.user = Menu_Create(engine, width, height, MenuPage_User);
    if (!MenuPages.user)
        return false;
    // Only a client of an online game sees the dashes in place of rows reserved for the server;
    // offline and on the server the real text is shown.
    const bool onlineClient = CommandLineVars.OnlineGame && !CommandLineVars.IsServer;
    for (int n = 1; n < kPlayerMenuRows; ++n) {
        const PlayerMenuRow& row = SettingsVars.PlayerMenuRows[n];
        if (!row.enabled)
            continue;
        const char* text = row.serverOnly && onlineClient ? kServerOnlyText : row.text;
        // The id follows the row number and not the count of enabled rows: row 1 is 74 and row 3
        // is 76 even if row 2 is disabled. ChooseItem takes 73 off again to get the row number.
        if (!AddText(MenuPages.user, Item_FirstUserOption + n - 1, text))
            return false;
    }
    return true;
}

// A choice item of a page showing a switch's state.
void ShowSwitch(Menu* page, int id, int on)
{
    MenuItem* item = Menu_FindItem(page, id);
    // The type is checked before the cast because item data is untyped; an id missing from the
    // page is passed over.
    if (item && item->type == MenuItem_Choice)
        static_cast<MenuChoiceData*>(item->data)->current = on ? 1 : 0;
}

void ShowPage(Menu* page)
{
    // The console's STATS and STATSM switch the frame counter too: the
    // options page shows the switches as they are now, not as they were
    // when the page was built.
    if (page && page == MenuPages.options) {
        ShowSwitch(page, Item_EngineStats, CommandLineVars.ShowStatsSwitch);
        ShowSwitch(page, Item_FpsCounter, StatsShown);
    }
    ShellVars.CurrentMenu = page;
}

bool Showing(const Menu* page)
{
    // A page that was not built is null, and so is CurrentMenu while the menu is closed. Without
    // the first test every unbuilt page would seem to be on show.
    return page && ShellVars.CurrentMenu == page;
}

bool ShowingModePage()
{
    // Slots of drivers without modes are null, and Showing turns those down.
    for (Menu* page : MenuPages.modes)
        if (Showing(page))
            return true;
    return false;
}

// Moves one level up from the current page. With the menu closed it opens the main page, and from
// the main page it closes the menu, so Escape works both ways. Start and user pages take the last
// branch, back to the main page.
void GoBack()
{
    if (!ShellVars.CurrentMenu || Showing(MenuPages.level) || Showing(MenuPages.options)) {
        ShowPage(MenuPages.main);
    } else if (Showing(MenuPages.main)) {
        ShowPage(nullptr);
    } else if (Showing(MenuPages.controls) || Showing(MenuPages.drivers)) {
        ShowPage(MenuPages.options);
    } else if (Showing(MenuPages.credits)) {
        ShowPage(MenuPages.options);
        UiGame_CreditsLeft();
    } else if (ShowingModePage()) {
        ShowPage(MenuPages.drivers);
    } else {
        ShowPage(MenuPages.main);
    }
}

// Edits the value in place, with an '@' as its last character serving as the cursor. Return and
// Escape both keep what was typed and only remove the cursor.
int HandleEditing(uintptr_t virtualKey)
{
    MenuItem* item = Menu_FindItem(ShellVars.CurrentMenu, MenuEditingId);
    MenuTwoTextsData* d = item && item->type == MenuItem_TwoTexts ? static_cast<MenuTwoTextsData*>(item->data) : nullptr;
    // The field is not on the current page or is of another type: editing ends here, or all later
    // keys would keep coming to this function.
    if (!d) {
        MenuEditingId = -1;
        return MenuAction_None;
    }
    size_t length = std::strlen(d->value);
    const bool cursor = length > 0 && d->value[length - 1] == '@';
    if (virtualKey == kVkReturn || virtualKey == kVkEscape) {
        if (cursor)
            d->value[--length] = '\0';
        d->editing = 0;
        MenuEditingId = -1;
    } else if (virtualKey == kVkBack) {
        // The cursor moves one place left over the last character: "ab@" becomes "a@". With only
        // the cursor left there is nothing to delete.
        if (cursor && length >= 2) {
            d->value[length - 2] = '@';
            d->value[--length] = '\0';
        }
    } else {
        const uint32_t mapped = Plat_VirtualKeyToChar(static_cast<int>(virtualKey & 0xFF));
        // Control characters and keys that give no character are ignored.
        const bool character = mapped >= 32 && mapped <= 255;
        if (cursor && character && length < kEditLimit) {
            // The new character takes the cursor's place and the cursor moves on: "a@" and b give
            // "ab@".
            d->value[length - 1] = static_cast<char>(mapped);
            d->value[length] = '@';
            d->value[++length] = '\0';
        }
    }
    d->valueLength = static_cast<int32_t>(length);
    return MenuAction_None;
}

// Binds the pressed key to the waiting function and ends the capture. Escape never becomes a
// binding: it leaves the key as it is, unless an active gamepad makes an assignment of its own and
// names the sound for it.
int HandleCapture(intptr_t keyData, uintptr_t virtualKey)
{
    // The key-downs that a held key repeats are no new key: holding the
    // Enter that started the capture a moment too long would bind Enter.
    if (static_cast<uint32_t>(keyData) & PLAT_KEYDATA_PREVIOUS)
        return MenuAction_None;
    const char* sound = nullptr;
    if (virtualKey != kVkEscape) {
        const int code = static_cast<int>(virtualKey & 0xFF);
        const int defaultCode = Keys_DefaultOfCaptured();
        // The default code is the index and the new key the value; a function without a default
        // code in range changes no remap entry.
        if (defaultCode >= 0 && defaultCode < kKeyRemapSize)
            KeyRemap[defaultCode] = code;
        Keys_SetCaptured(code, static_cast<int32_t>(keyData));
        Keys_HoldBackUntilReleased(code);
        sound = "nueva_tecla.wav";
    } else {
        if (UiGame_GamepadActive())
            sound = Gamepad_AssignCaptured();
        if (!sound)
            sound = "no_nueva_tecla.wav";
    }
    // The row is refreshed after a refused key as well, since its capturing mark has to go in
    // either case.
    MenuItem* item = Menu_FindItem(MenuPages.controls, MenuCaptureId);
    if (item && item->type == MenuItem_Key) {
        auto* d = static_cast<MenuKeyData*>(item->data);
        Keys_KeyText(Keys_GetKeyData(MenuCaptureId), d->keyName, sizeof d->keyName);
        d->keyNameLength = Length(d->keyName);
        d->capturing = 0;
    }
    UiSound_Play(sound);
    // Cleared last: the row lookup and the key text above still need the id.
    MenuCaptureId = -1;
    return MenuAction_None;
}

void ApplySlider(int id, float value)
{
    if (id == Item_FxVolume) {
        MenuEffectsSlider = value;
        EffectsVolumeChosen = 1;
        // The slider covers only the upper part of the volume: 0 gives 0.6, 0.5 gives 0.8 and 1
        // gives 1.0. The lowest position therefore does not silence the effects.
        EffectsVolume = 0.6f + 0.4f * value;
        if (ShellVars.ShellGameMgr)
            GameMgr_SetMasterVolume(ShellVars.ShellGameMgr, EffectsVolume);
        UiSound_SetVolume(EffectsVolume);
    } else if (id == Item_MusicVolume) {
        MenuMusicSlider = value;
        // Cut to a whole number from 0 to 100, so 0.5 becomes 50. Music, samples and streams all
        // get the same figure.
        MusicVolume = static_cast<int>(value * 100.0f);
        BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, static_cast<uint32_t>(MusicVolume));
        BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, static_cast<uint32_t>(MusicVolume));
        BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<uint32_t>(MusicVolume));
    } else if (id == Item_Brightness) {
        // A slider at 0 stores gamma 0, but the game manager is given 0.01. A slider move of 0.05
        // changes gamma by 0.2.
        CommandLineVars.GammaSetting = value * 4.0f;
        if (ShellVars.ShellGameMgr)
            GameMgr_ApplyGamma(ShellVars.ShellGameMgr, CommandLineVars.GammaSetting < kMinGamma ? kMinGamma : CommandLineVars.GammaSetting);
    }
}

// Carries out the chosen item and returns the action for the caller. Page and setting changes are
// finished here and return MenuAction_None; starting a game, quitting and user options close the
// menu and return something else.
int ChooseItem(int id)
{
    UiSound_Play("menu2");
    switch (id) {
    case Item_LoadGame:
        veStr_Copy(MenuStartMode, sizeof MenuStartMode, "cargar partida");
        ShowPage(MenuPages.start);
        return MenuAction_None;
    // A new game passes through the level page, where Item_Game sets the game type; loading goes
    // straight to the start page and leaves the type as it was.
    case Item_NewGame:
        veStr_Copy(MenuStartMode, sizeof MenuStartMode, "comenzar partida");
        ShowPage(MenuPages.level);
        return MenuAction_None;
    case Item_Game:
        // Without a level on the command line the page's "-" names none: a
        // game started there would run no level and leave the player on a
        // black screen with no menu to come back to.
        if (CommandLineVars.LevelPath[0] == '\0')
            return MenuAction_None;
        [[fallthrough]];
    case MenuAction_LoadGame:
    case MenuAction_NewGameB:
    case MenuAction_NewGameC:
        MenuGameType = id;
        ShowPage(MenuPages.start);
        Informe_Log("Opci\xF3n 'Nueva partida' seleccionada por el jugador");
        return MenuAction_None;
    case Item_Start:
        // The level loader of the game started now reads the save game.
        if (std::strcmp(MenuStartMode, "cargar partida") == 0)
            Game_RequestLoadGame();
        if (MenuGameType == -1) {
            ShowPage(nullptr);
            return MenuAction_LoadGame;
        }
        if (MenuGameType == MenuAction_LoadGame || MenuGameType == MenuAction_NewGame ||
            MenuGameType == MenuAction_NewGameB || MenuGameType == MenuAction_NewGameC) {
            ShowPage(nullptr);
            return MenuGameType;
        }
        return MenuAction_None;
    case Item_Options:
        ShowPage(MenuPages.options);
        return MenuAction_None;
    case Item_ScreenMode:
        ShowPage(MenuPages.drivers);
        return MenuAction_None;
    case 28:
        MenuEditingId = 28;
        // Only marks the field as being edited; the characters arrive through HandleEditing from
        // the next key on.
        Menu_SetEditing(28, 1);
        return MenuAction_None;
    case Item_Controls:
        ShowPage(MenuPages.controls);
        return MenuAction_None;
    case Item_InvertMouse:
        Menu_ToggleChoice();
        KeyMouseInvert = KeyMouseInvert ? 0 : 1;
        // The game in progress takes the switch at once, not at the next host.
        ClientMoveVars.invertMouse = KeyMouseInvert;
        return MenuAction_None;
    case Item_UseGamepad:
        Menu_ToggleChoice();
        KeyUseGamepad = KeyUseGamepad ? 0 : 1;
        ClientMoveVars.useGamepad = KeyUseGamepad;
        return MenuAction_None;
    case Item_EngineStats:
        CommandLineVars.ShowStatsSwitch = CommandLineVars.ShowStatsSwitch ? 0 : 1;
        // The shown state is set from the switch, not toggled, so the two cannot drift apart when
        // the console changes the switch.
        ShowSwitch(ShellVars.CurrentMenu, Item_EngineStats, CommandLineVars.ShowStatsSwitch);
        if (ShellVars.ShellGameMgr)
            GameMgr_SetShowStats(ShellVars.ShellGameMgr, CommandLineVars.ShowStatsSwitch);
        return MenuAction_None;
    case Item_FpsCounter:
        StatsShown = StatsShown ? 0 : 1;
        ShowSwitch(ShellVars.CurrentMenu, Item_FpsCounter, StatsShown);
        return MenuAction_None;
    case Item_Credits:
        ShowPage(MenuPages.credits);
        return MenuAction_None;
    case Item_UserMenu:
        // The page is missing when the player menu is disabled; ShowPage with null would close the
        // menu.
        if (MenuPages.user)
            ShowPage(MenuPages.user);
        return MenuAction_None;
    case Item_Quit:
        Informe_Log("Opci\xF3n 'Salir' seleccionada por el jugador");
        ShowPage(nullptr);
        return MenuAction_Quit;
    default:
        break;
    }
    if (id >= kFirstBindingId && id <= kLastBindingId) {
        MenuCaptureId = id;
        // Nothing is bound yet: the next new key-down goes to HandleCapture.
        Menu_SetCapture(id, 1);
        return MenuAction_None;
    }
    if (id >= Item_FirstUserOption && id <= Item_LastUserOption) {
        // The text carries the row number, not the item id: item 74 is sent as 01 and item 83 as
        // 10.
        UiGame_SetPendingServerText("[SISTEMA]OPCIUSER:#%04d#%02d#", UiGame_LocalActorNumber(), id - 73);
        ShowPage(nullptr);
        return id;
    }
    if (id >= Item_FirstDriver && id <= Item_LastDriver) {
        const int driver = id - Item_FirstDriver;
        // The index is checked against the array before use, because the id range has room for
        // 1000 drivers and the array for only kMenuMaxDrivers.
        if (driver < kMenuMaxDrivers && MenuPages.modes[driver])
            ShowPage(MenuPages.modes[driver]);
        return MenuAction_None;
    }
    // Mode ids repeat from page to page, so the id alone does not tell the mode; Menu_TakeModeRow
    // has to succeed before a restart is asked for.
    if (id >= Item_FirstMode && id <= Item_LastMode && Menu_TakeModeRow()) {
        ShellVars.RestartRequested = 1;
        ShowPage(nullptr);
    }
    return MenuAction_None;
}
} // namespace

// Sets the variables only. Nothing is passed on to BASS, the game manager or the interface sounds.
void Gmenu_ResetVolumes(void)
{
    EffectsVolume = kVolumeStart;
    MusicVolume = kMusicVolumeStart;
    MenuEffectsSlider = MenuMusicSlider = kVolumeStart;
    EffectsVolumeChosen = 0;
}

// Sorts the mode rows into one page per driver, making a page and its entry in the driver list
// when the driver's first row turns up. Returns 0 on failure and leaves the pages made so far in
// MenuPages for Gmenu_Destroy. An empty or null list gives an empty driver page and counts as
// success.
int Gmenu_CreateDriverMenu(veEngine* engine, const ModeEntry* rows, int count, int chosen, int width, int height)
{
    MenuPages.drivers = Menu_Create(engine, width, height, MenuPage_Drivers);
    if (!MenuPages.drivers)
        return 0;
    int modesInPage[kMenuMaxDrivers] = {};
    const veDriverEntry* chosenDriver = rows && chosen >= 0 && chosen < count ? rows[chosen].driver : nullptr;
    for (int i = 0; rows && i < count; ++i) {
        const ModeEntry& row = rows[i];
        const int n = veEngine_DriverIndex(engine, row.driver);
        // Rows whose driver has no slot in MenuPages.modes are left out of the menu.
        if (n < 0 || n >= kMenuMaxDrivers)
            continue;
        Menu*& page = MenuPages.modes[n];
        if (!page) {
            page = Menu_Create(engine, width, height, MenuPage_FirstModes + n);
            if (!page || !AddMarked(MenuPages.drivers, Item_FirstDriver + n,
                                    row.driverName ? row.driverName : "", kDriverItemX, row.driver == chosenDriver, 0))
                return 0;
        }
        // Ids restart at 2000 on each page, so the value i carries the row's place in the whole
        // list. If rows 0 and 1 belong to one driver and row 2 to another, row 2 is item 2000 on
        // its own page with value 2.
        if (!AddMarked(page, Item_FirstMode + modesInPage[n], row.modeName ? row.modeName : "", width / 4, i == chosen,
                       i))
            return 0;
        ++modesInPage[n];
    }
    return 1;
}

// Rebuilds everything from scratch. Returns 0 only without an engine; when the credits image or a
// page fails it still returns 1, and MenuPages then holds no pages.
int Gmenu_Create(void)
{
    veEngine* engine = ShellVars.ShellEngine;
    if (!engine)
        return 0;
    Gmenu_Destroy();
    // Kept for Gmenu_Destroy, which needs the engine to unregister the credits image. It is set
    // after the call above because that call clears MenuPages.
    MenuPages.engine = engine;
    int width = 0, height = 0;
    MenuSize(&width, &height);
    // The bindings are read even when no menu can be built: they are saved
    // when the pass ends, and unread they would be saved as the defaults.
    Keys_Load();
    Gamepad_Load();
    if (!LoadCredits(engine, width, height))
        return 1;
    const int pageHeight = height - kMenuHeightMargin;
    const bool built = BuildMainPages(engine, width, pageHeight) && BuildOptionsPage(engine, width, pageHeight) &&
                       BuildControlsPage(engine, width, pageHeight) &&
                       BuildCreditsAndUserPages(engine, width, pageHeight);
    if (!built) {
        VE_ERROR(kSource, " [ERROR_SEC] No se han podido crear los men\xFA" "s del jugador.\n");
        Gmenu_Destroy();
    }
    return 1;
}

// May be called with nothing built, or after a build that stopped halfway. The bitmap goes first,
// while MenuPages still names the engine it is registered with; clearing MenuPages earlier would
// lose both the engine and the page pointers.
void Gmenu_Destroy(void)
{
    if (MenuCreditsImage) {
        if (MenuPages.engine)
            veEngine_UnregisterBitmap(MenuPages.engine, MenuCreditsImage);
        veBitmap_Destroy(&MenuCreditsImage);
        MenuCreditsImage = nullptr;
    }
    Menu* const pages[] = {MenuPages.main, MenuPages.level, MenuPages.start, MenuPages.options, MenuPages.user,
                           MenuPages.controls, MenuPages.credits, MenuPages.drivers};
    for (Menu* page : pages) {
        // Menu_Destroy takes the address of a pointer it may change, and the array's elements are
        // const, hence the copy. The originals are cleared together below.
        Menu* doomed = page;
        Menu_Destroy(&doomed);
    }
    for (Menu*& page : MenuPages.modes)
        Menu_Destroy(&page);
    MenuPages = PlayerMenuPages {};
    // The page it pointed at is gone. The two ids below are reset for the same reason, or the next
    // key would go to an item that no longer exists.
    ShellVars.CurrentMenu = nullptr;
    MenuEditingId = MenuCaptureId = -1;
}

// Editing and capture come before the Escape handling, because both give Escape a meaning of their
// own. Only Return on a page can give an action other than MenuAction_None.
int Gmenu_HandleKey(intptr_t keyData, uintptr_t virtualKey)
{
    if (MenuEditingId != -1)
        return HandleEditing(virtualKey);
    if (MenuCaptureId != -1)
        return HandleCapture(keyData, virtualKey);
    if (virtualKey == kVkEscape) {
        if (!UiGame_MenuReady()) {
            // Before the menu is ready, Escape counts as the space bar and goes on to the current
            // page, if there is one.
            virtualKey = kVkSpace;
        } else {
            if (!UiGame_MenuBlocked() && MenuPages.main) {
                UiSound_Play("menu3");
                GoBack();
            }
            return MenuAction_None;
        }
    }
    if (!ShellVars.CurrentMenu)
        return MenuAction_None;
    // Has to run before the slider and Return handling, which both work on the id it yields.
    MenuLastChosen = Menu_Key(static_cast<int>(virtualKey));
    int action = MenuAction_None;
    if (virtualKey == kVkLeft || virtualKey == kVkRight) {
        const float value = Menu_GetSliderValue();
        // A negative value means there is no slider to apply.
        if (value >= 0.0f)
            ApplySlider(MenuLastChosen, value);
    } else if (virtualKey == kVkReturn) {
        action = ChooseItem(MenuLastChosen);
    }
    MenuLastAction = MenuLastChosen;
    return action;
}

// Returns the first non-empty name found on these pages, or else the command line's. The text lies
// in MenuPages.playerName, so the next call may overwrite it and Gmenu_Destroy clears it; copy it
// to keep it.
const char* Gmenu_PlayerName(void)
{
    char* name = MenuPages.playerName;
    for (Menu* page : {MenuPages.main, MenuPages.options, MenuPages.user, MenuPages.start, MenuPages.level}) {
        if (Menu_GetItemText(MenuNameId, name, sizeof MenuPages.playerName, page) && name[0] != '\0')
            return name;
    }
    return CommandLineVars.PlayerName;
}
