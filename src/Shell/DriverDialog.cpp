/*
 * Lets the player pick a display driver and resolution at start-up, with an About box beside it.
 * One DriverDialog model holds the state, and Dlg_DriverProc changes it in answer to messages,
 * whether they come from the platform's dialog box, from scripted answers or from the saved
 * choice. DriverDialog_Run sets the order: initialise, send the init message, send a focus
 * command, show the box if there is a display, then use up answers until the model has ended. A
 * resolution is held as a position in the current driver's list, and modeItems turns it into a row
 * of the caller's table.
 */
#include "Shell/DriverDialog.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Heap.h"
#include "Base/Text.h"
#include "Dungeon/Mazmorra.h"
#include "Platform/Dialog.h"
#include "Platform/Ini.h"
#include "Platform/Platform.h"
#include "Platform/System.h"
#include "Shell/Config.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"
#include "Shell/VidMode.h"
#include "Vfs/Vfs.h"

namespace {
// Both ini files are named relative to the current directory, apart from the settings file held in
// SettingsVars.SettingsFile.
constexpr const char* kMazmorraIni = ".\\mazmorra.ini";
constexpr const char* kMazmorraSection = "mazmorra";
constexpr const char* kD3D24Ini = ".\\D3D24.ini";
constexpr const char* kD3D24Section = "d3d24";
// These numbers leave the dialog too: Dlg_DriverProc stores the language in
// ShellVars.InterfaceLanguage before it generates a dungeon.
constexpr int kLanguageSpanish = 1;
constexpr int kLanguageEnglish = 2;
constexpr int kAnswerSize = 64;

// The dialog's language switch, kept from the last resolution list filled:
// the About box opened from the dialog follows it.
int gDialogLanguage = kLanguageSpanish;

// The Spanish text must be present, because DriverDialog_Init copies it into the control. Accented
// letters are single bytes written as hex escapes; a literal is split after one when the next
// letter is itself a hex digit, as the "d" after ED is, or the escape would swallow it.
struct ControlText {
    int id;
    const char* spanish;
    const char* english; // null: the same in both languages
};

// The controls with a text of their own, in the resource's order.
const ControlText kControlTexts[kDriverDialogControls] = {
    {kDlgGeneratorLabel, "Generador de mazmorras v1.1:", "Dungeons generator v1.1:"},
    {kDlgGenerateDungeon, "Generar mazmorra 'Vaultsmith'", "Generate dungeon 'Vaultsmith'"},
    {kDlgGenerateMaze, "Generar mazmorra laberinto", "Generate dungeon maze"},
    {kDlgCancel, "Cancelar", "Cancel"},
    {kDlgOk, "OK", nullptr},
    {kDlgTitle, "Selecciona 'driver' de v\xED" "deo y resoluci\xF3n de pantalla",
     "Select display driver and screen resolution"},
    {kDlgDriverLabel, "Driver", nullptr},
    {kDlgResolutionLabel, "Resoluci\xF3n", "Resolution"},
    {kDlgAboutButton, "?", nullptr},
    {kDlgDepthGroup, " Calidad del color y 'buffering' de profundidad ", " Color depth and depth buffering "},
    {kDlgBppLabel, "Bpp:", nullptr},
    {kDlgZBufferLabel, "ZBufferD:", nullptr},
    {kDlgBppValue, "??", nullptr},
    {kDlgZBufferValue, "??", nullptr},
    {kDlgEditHint, "(Edita el fichero D3D24.INI para modificar estos dos valores)",
     "(Edit the file D3D24.INI to modify these two values)"},
    {kDlgDriverList, "", nullptr},
};

// The controls whose text the English interface replaces when the list is
// filled, and the generator controls that follow the generator setting.
const int kEnglishControls[] = {kDlgCancel, kDlgTitle, kDlgResolutionLabel, kDlgEditHint, kDlgDepthGroup};
// Kept apart from kEnglishControls because these are translated only while the generator setting
// shows them.
const int kGeneratorControls[] = {kDlgGenerateMaze, kDlgGenerateDungeon, kDlgGeneratorLabel};
const int kBoldControls[] = {kDlgBppValue, kDlgZBufferValue, kDlgTitle, kDlgDepthGroup, kDlgAboutButton};

// Returns null for an id without a row, such as kDlgModeList, which has no text of its own.
const ControlText* FindText(int id)
{
    for (const ControlText& t : kControlTexts)
        if (t.id == id)
            return &t;
    return nullptr;
}

void SetText(DriverDialog* dlg, int id, const char* text)
{
    if (DlgControl* c = DriverDialog_Control(dlg, id))
        veStr_Copy(c->text, sizeof c->text, text);
}

// A control whose English text is null keeps the text it has, so "OK" or "Driver" needs no second
// copy.
void UseEnglishText(DriverDialog* dlg, int id)
{
    const ControlText* t = FindText(id);
    if (t && t->english)
        SetText(dlg, id, t->english);
}

// A null name counts as width 0, so a row without a name cannot break the extent calculations.
int Length(const char* text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// A saved index: decimal digits only, else -1.
int ParseIndex(const char* text)
{
    if (!text || text[0] == '\0')
        return -1;
    int value = 0;
    for (const char* p = text; *p; ++p) {
        // A sign or a space is refused as well: "12" gives 1 and then 12, while "-1" and " 3" both
        // give -1, which the callers treat as out of range.
        if (*p < '0' || *p > '9')
            return -1;
        value = value * 10 + (*p - '0');
    }
    return value;
}

// Only marks the model. Dlg_DriverProc ignores messages from then on, OnButton reports the end to
// the box, and the loop in DriverDialog_Run stops.
void EndDialog(DriverDialog* dlg, int result)
{
    dlg->ended = 1;
    dlg->result = result;
}

// The selected resolution becomes the choice; nothing happens without one.
void TakeSelectedMode(DriverDialog* dlg)
{
    // With an empty list or no selection the dialog stays open, which is why DriverDialog_Run
    // follows an unanswered OK with a cancel.
    if (dlg->modeSelection < 0 || dlg->modeSelection >= dlg->modeCount)
        return;
    // The row of the whole table is stored, not the position in the list: if the driver's
    // modeItems are 4, 5 and 7, selection 2 chooses row 7.
    dlg->chosenRow = dlg->modeItems[dlg->modeSelection];
    Dlg_SaveChoice(dlg->driverSelection, dlg->chosenRow);
    EndDialog(dlg, kDlgResultOk);
}

// The saved choice of -PrevMode. A saved driver or row that is not one of
// this run's (the rows depend on the machine) falls back to driver 0 and to
// the first resolution listed for the driver.
void TakePreviousChoice(DriverDialog* dlg)
{
    char value[kDlgValueSize];
    Plat_IniGetString(kSettingsSection, "num_drv", "0", value, sizeof value, SettingsVars.SettingsFile);
    int driver = ParseIndex(value);
    if (driver < 0 || driver >= dlg->driverCount)
        driver = 0;
    Plat_IniGetString(kSettingsSection, "num_res", "0", value, sizeof value, SettingsVars.SettingsFile);
    const int row = ParseIndex(value);
    // With no drivers at all, driver is 0 and so is the count, so the selection becomes -1.
    // Dlg_ListModes then lists nothing and chosenRow ends as -1, although the result is still OK.
    dlg->driverSelection = driver < dlg->driverCount ? driver : -1;
    // Must run before the fallback below, which reads modeCount and modeItems for this driver.
    Dlg_ListModes(dlg, driver);
    if (row >= 0 && row < dlg->rowCount)
        dlg->chosenRow = row;
    else if (dlg->modeCount > 0)
        dlg->chosenRow = dlg->modeItems[0];
    else
        dlg->chosenRow = -1;
    EndDialog(dlg, kDlgResultOk);
}

// Builds the driver list from the rows: each distinct driver pointer is added once, in order of
// first appearance. Rows for drivers A, A, B, A give the list A, B. The driver's position in this
// list is what num_drv saves.
void InitDialog(DriverDialog* dlg)
{
    veStr_Copy(dlg->caption, sizeof dlg->caption, ProductName);
    dlg->driverCount = 0;
    dlg->driverExtent = 0;
    for (int i = 0; i < dlg->rowCount; ++i) {
        const veDriverEntry* driver = dlg->rows[i].driver;
        bool listed = false;
        for (int d = 0; d < dlg->driverCount && !listed; ++d)
            listed = dlg->drivers[d] == driver;
        // Once the list is full, further drivers are skipped, so their rows cannot be reached from
        // the dialog.
        if (listed || dlg->driverCount >= kDlgMaxDrivers)
            continue;
        dlg->drivers[dlg->driverCount++] = driver;
        const int width = Length(dlg->rows[i].driverName);
        if (width > dlg->driverExtent)
            dlg->driverExtent = width;
    }
    dlg->driverSelection = dlg->driverCount > 0 ? 0 : -1;
    // Driver 0 matches the preselection above. When there are no drivers the call only leaves an
    // empty resolution list.
    Dlg_ListModes(dlg, 0);
}

// One scripted answer: "ok[:driver[:resolution]]", "cancel", "about",
// "gen1", "gen2". Anything else is ignored.
void ApplyAnswer(DriverDialog* dlg, const char* answer)
{
    // The character after "ok" is checked so that a longer word starting with the same letters is
    // not taken for OK.
    if (veStr_IStartsWith(answer, "ok") && (answer[2] == '\0' || answer[2] == ':')) {
        const char* p = answer + 2;
        if (*p == ':') {
            char* end = nullptr;
            // For "ok:1:2" this reads 1 and leaves end at ":2", which is then read as the
            // resolution. For "ok::2" no digits are found, so the driver stays as it is and the
            // third resolution of its list is picked.
            const long driver = std::strtol(p + 1, &end, 10);
            // The range is tested while the value is still a long, so the cast to int cannot
            // change a huge number into a valid index. Anything outside becomes -1, meaning no
            // selection.
            if (end != p + 1)
                DriverDialog_PickDriver(dlg, driver >= 0 && driver < kDlgMaxDrivers ? static_cast<int>(driver) : -1);
            p = end;
            if (*p == ':') {
                const long mode = std::strtol(p + 1, &end, 10);
                // The driver has to be picked first, because picking one rebuilds the resolution
                // list and resets its selection. rowCount is only a rough bound here;
                // DriverDialog_PickMode checks against the driver's own list.
                if (end != p + 1)
                    DriverDialog_PickMode(dlg, mode >= 0 && mode <= dlg->rowCount ? static_cast<int>(mode) : -1);
            }
        }
        // OK is sent even if a pick above failed. With no selection it does nothing, and
        // DriverDialog_Run goes on to the next answer.
        Dlg_DriverProc(dlg, kDlgMsgCommand, Dlg_CommandParam(kDlgOk, 0), 0);
    } else if (veStr_ICompare(answer, "cancel") == 0) {
        Dlg_DriverProc(dlg, kDlgMsgCommand, Dlg_CommandParam(kDlgCancel, 0), 0);
    } else if (veStr_ICompare(answer, "about") == 0) {
        Dlg_DriverProc(dlg, kDlgMsgCommand, Dlg_CommandParam(kDlgAboutButton, 0), 0);
    } else if (veStr_ICompare(answer, "gen1") == 0) {
        Dlg_DriverProc(dlg, kDlgMsgCommand, Dlg_CommandParam(kDlgGenerateMaze, 0), 0);
    } else if (veStr_ICompare(answer, "gen2") == 0) {
        Dlg_DriverProc(dlg, kDlgMsgCommand, Dlg_CommandParam(kDlgGenerateDungeon, 0), 0);
    }
}

// ---- The dialogs on a display, through the platform's dialog box ----
// Positions in the resource's dialog units, converted to pixels of the
// dialog font (4 x 8 units a character of 6 x 13 pixels).
PlatDlgRect Units(int x, int y, int w, int h)
{
    // Integer division rounds down: the About box of 270 x 145 units becomes 405 x 235 pixels.
    return {x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8};
}

// The state shared with the box's callbacks through desc.user. The vectors hold pointers to names
// owned by the rows, and must stay alive while the box runs.
struct ShownDialog {
    DriverDialog* dlg;
    std::vector<const char*> driverNames;
    std::vector<const char*> modeNames;
};

const char* TextOf(const DriverDialog* dlg, int id)
{
    const DlgControl* c = DriverDialog_Control(dlg, id);
    return c ? c->text : "";
}

// Turns the model's visible and bold fields into platform flags; an id without a control gives no
// flags.
uint32_t FlagsOf(const DriverDialog* dlg, int id)
{
    const DlgControl* c = DriverDialog_Control(dlg, id);
    uint32_t flags = 0;
    if (c && !c->visible)
        flags |= PLAT_DLG_HIDDEN;
    if (c && c->bold)
        flags |= PLAT_DLG_BOLD;
    return flags;
}

// Must be called again after each change of driver, since it follows modeItems as they are at that
// moment.
void FillModeNames(ShownDialog* shown)
{
    const DriverDialog* dlg = shown->dlg;
    shown->modeNames.clear();
    for (int i = 0; i < dlg->modeCount; ++i)
        shown->modeNames.push_back(dlg->rows[dlg->modeItems[i]].modeName);
}

// After the model changed: the resolution rows and every text, visibility
// and weight the list filling may have set.
void ShowModel(PlatDialogModel* model, ShownDialog* shown)
{
    const DriverDialog* dlg = shown->dlg;
    FillModeNames(shown);
    // List 1 is the resolution list, by its place in the lists array of ShowDriverDialog. The
    // selection goes along with the rows because Dlg_ListModes has reset it.
    Plat_DialogModelSetRows(model, 1, shown->modeNames.data(), static_cast<int>(shown->modeNames.size()),
                            dlg->modeSelection);
    for (const DlgControl& c : dlg->controls) {
        // The driver list has an entry among the controls but is a list in the box, not a label or
        // button, so it is left out here.
        if (c.id <= 0 || c.id == kDlgDriverList)
            continue;
        Plat_DialogModelSetText(model, c.id, c.text);
        Plat_DialogModelSetHidden(model, c.id, c.visible ? 0 : 1);
        Plat_DialogModelSetBold(model, c.id, c.bold);
    }
}

// A new driver goes through the model, which rebuilds the resolutions, and the result is copied
// back to the box. A new resolution is only stored, as nothing else depends on it.
void OnSelect(PlatDialogModel* model, int list, void* user)
{
    ShownDialog* shown = static_cast<ShownDialog*>(user);
    if (list == 0) {
        DriverDialog_PickDriver(shown->dlg, Plat_DialogModelSelected(model, 0));
        ShowModel(model, shown);
    } else {
        shown->dlg->modeSelection = Plat_DialogModelSelected(model, 1);
    }
}

int OnButton(PlatDialogModel* model, int id, void* user)
{
    ShownDialog* shown = static_cast<ShownDialog*>(user);
    // The selection is read from the box before the command is handled, so that OK takes the row
    // now highlighted.
    shown->dlg->modeSelection = Plat_DialogModelSelected(model, 1);
    Dlg_DriverProc(shown->dlg, kDlgMsgCommand, Dlg_CommandParam(id, 0), 0);
    // Reports 1 only if the command ended the model: About, or OK without a selection, gives 0.
    return shown->dlg->ended ? 1 : 0;
}

// Runs the model in the platform's dialog box. Returns 0 when it cannot be
// shown.
int ShowDriverDialog(PlatWindow owner, DriverDialog* dlg)
{
    ShownDialog shown {dlg, {}, {}};
    for (int i = 0; i < dlg->driverCount; ++i) {
        const char* name = "";
        // The driver list keeps only pointers, so the name to show comes from the first row that
        // belongs to the driver.
        for (int r = 0; r < dlg->rowCount; ++r)
            if (dlg->rows[r].driver == dlg->drivers[i]) {
                name = dlg->rows[r].driverName;
                break;
            }
        shown.driverNames.push_back(name);
    }
    FillModeNames(&shown);
    DriverDialogLayout at;
    DriverDialog_Layout(dlg, &at);
    // The order is fixed: OnSelect and ShowModel address the driver list as 0 and the resolution
    // list as 1.
    const PlatDlgList lists[2] = {
        {kDlgDriverList, at.lists[0], TextOf(dlg, kDlgDriverLabel), shown.driverNames.data(),
         static_cast<int>(shown.driverNames.size()), dlg->driverSelection, 0},
        {kDlgModeList, at.lists[1], TextOf(dlg, kDlgResolutionLabel), shown.modeNames.data(),
         static_cast<int>(shown.modeNames.size()), dlg->modeSelection, PLAT_DLG_DBLCLICK_OK},
    };
    // Labels given 0 as flags are those that are in neither kBoldControls nor kGeneratorControls,
    // so nothing hides them or makes them bold.
    const PlatDlgLabel labels[] = {
        {kDlgTitle, PlatDlgLabel_Text, at.title, TextOf(dlg, kDlgTitle), FlagsOf(dlg, kDlgTitle), nullptr, 0, 0},
        {kDlgDepthGroup, PlatDlgLabel_Group, at.group, TextOf(dlg, kDlgDepthGroup), FlagsOf(dlg, kDlgDepthGroup),
         nullptr, 0, 0},
        {kDlgBppLabel, PlatDlgLabel_Text, at.bppLabel, TextOf(dlg, kDlgBppLabel), 0, nullptr, 0, 0},
        {kDlgBppValue, PlatDlgLabel_Text, at.bppValue, TextOf(dlg, kDlgBppValue), FlagsOf(dlg, kDlgBppValue),
         nullptr, 0, 0},
        {kDlgZBufferLabel, PlatDlgLabel_Text, at.zbufferLabel, TextOf(dlg, kDlgZBufferLabel), 0, nullptr, 0, 0},
        {kDlgZBufferValue, PlatDlgLabel_Text, at.zbufferValue, TextOf(dlg, kDlgZBufferValue),
         FlagsOf(dlg, kDlgZBufferValue), nullptr, 0, 0},
        {kDlgEditHint, PlatDlgLabel_Text, at.hint, TextOf(dlg, kDlgEditHint), 0, nullptr, 0, 0},
        {kDlgGeneratorLabel, PlatDlgLabel_Text, at.generatorLabel, TextOf(dlg, kDlgGeneratorLabel),
         FlagsOf(dlg, kDlgGeneratorLabel), nullptr, 0, 0},
    };
    const PlatDlgButton buttons[] = {
        {kDlgOk, PlatDlgRole_Ok, at.ok, TextOf(dlg, kDlgOk), PLAT_DLG_DEFAULT, nullptr},
        {kDlgCancel, PlatDlgRole_Cancel, at.cancel, TextOf(dlg, kDlgCancel), 0, nullptr},
        {kDlgAboutButton, PlatDlgRole_About, at.about, TextOf(dlg, kDlgAboutButton), FlagsOf(dlg, kDlgAboutButton),
         nullptr},
        {kDlgGenerateMaze, PlatDlgRole_Gen1, at.generateMaze, TextOf(dlg, kDlgGenerateMaze),
         FlagsOf(dlg, kDlgGenerateMaze), nullptr},
        {kDlgGenerateDungeon, PlatDlgRole_Gen2, at.generateDungeon, TextOf(dlg, kDlgGenerateDungeon),
         FlagsOf(dlg, kDlgGenerateDungeon), nullptr},
    };
    PlatDialogDesc desc {};
    desc.title = dlg->caption;
    desc.width = at.width;
    desc.height = at.height;
    desc.rowHeight = at.rowHeight;
    desc.labels = labels;
    desc.labelCount = static_cast<int>(sizeof labels / sizeof labels[0]);
    desc.buttons = buttons;
    desc.buttonCount = static_cast<int>(sizeof buttons / sizeof buttons[0]);
    desc.lists = lists;
    desc.listCount = 2;
    desc.onSelect = OnSelect;
    desc.onButton = OnButton;
    desc.user = &shown;
    desc.owner = owner;
    // Tells only whether the box could be shown. The player's choice is in dlg, put there by the
    // callbacks.
    return Plat_DialogRun(&desc, nullptr) != PLAT_DLG_FAILED;
}

// Sets no callbacks, so the AboutDialog model hears nothing while the box is up; AboutDialog_Run
// sends it the closing command afterwards.
int ShowAboutDialog(PlatWindow owner, AboutDialog* about)
{
    const PlatDlgLabel labels[] = {
        {kAboutProductGroup, PlatDlgLabel_Group, Units(6, 4, 258, 40), about->productGroup, 0, nullptr, 0, 0},
        {kAboutFixedText, PlatDlgLabel_Text, Units(12, 16, 246, 10), about->fixedText, 0, nullptr, 0, 0},
        {kAboutGameGroup, PlatDlgLabel_Group, Units(6, 48, 258, 72), about->gameName, 0, nullptr, 0, 0},
        {kAboutDescription, PlatDlgLabel_Text, Units(100, 60, 158, 56), about->description, 0, nullptr, 0, 0},
    };
    const PlatDlgButton buttons[] = {
        {kAboutWebButton, PlatDlgRole_Link, Units(12, 28, 246, 12), about->webAddress, 0, ProductWebAddress},
        {kDlgCancel, PlatDlgRole_Cancel, Units(214, 126, 50, 14), "OK", PLAT_DLG_DEFAULT, nullptr},
    };
    PlatDialogDesc desc {};
    desc.title = about->caption;
    const PlatDlgRect size = Units(0, 0, 270, 145);
    desc.width = size.w;
    desc.height = size.h;
    desc.labels = labels;
    desc.labelCount = static_cast<int>(sizeof labels / sizeof labels[0]);
    desc.buttons = buttons;
    desc.buttonCount = static_cast<int>(sizeof buttons / sizeof buttons[0]);
    desc.owner = owner;
    return Plat_DialogRun(&desc, nullptr) != PLAT_DLG_FAILED;
}

bool OnDisplay()
{
    return Plat_GetBackend() != PlatBackend_Headless;
}
} // namespace

// Prepares the model without listing anything; that waits for the init message. The rows are
// borrowed, not copied, and must outlive the dialog. Returns 0 for a null dialog or when memory is
// short.
int DriverDialog_Init(DriverDialog* dlg, const ModeEntry* rows, int rowCount, int usePrevious)
{
    if (!dlg)
        return 0;
    std::memset(dlg, 0, sizeof *dlg);
    dlg->rows = rows;
    // Null rows or a negative count become 0 rows, so the loops over rowCount need no null test.
    dlg->rowCount = rows && rowCount > 0 ? rowCount : 0;
    dlg->usePrevious = usePrevious;
    // The clearing above left these at 0, which is a valid index; -1 is the value for no
    // selection.
    dlg->driverSelection = -1;
    dlg->modeSelection = -1;
    dlg->chosenRow = -1;
    dlg->language = kLanguageSpanish;
    if (dlg->rowCount > 0) {
        // One entry per row is enough for the worst case, a single driver that owns the whole
        // table, so Dlg_ListModes can append without a bounds check.
        dlg->modeItems = static_cast<int*>(veHeap_AllocateClear(sizeof(int) * static_cast<size_t>(dlg->rowCount)));
        if (!dlg->modeItems)
            return 0;
    }
    for (int i = 0; i < kDriverDialogControls; ++i) {
        DlgControl& c = dlg->controls[i];
        c.id = kControlTexts[i].id;
        veStr_Copy(c.text, sizeof c.text, kControlTexts[i].spanish);
        c.visible = 1;
    }
    return 1;
}

void DriverDialog_Free(DriverDialog* dlg)
{
    if (!dlg)
        return;
    // Releases only the index list; the rows belong to the caller and the struct itself to whoever
    // declared it.
    veHeap_Free(dlg->modeItems);
    dlg->modeItems = nullptr;
    dlg->modeCount = 0;
}

const DlgControl* DriverDialog_Control(const DriverDialog* dlg, int id)
{
    for (const DlgControl& c : dlg->controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

DlgControl* DriverDialog_Control(DriverDialog* dlg, int id)
{
    // The cast only gives back the write access that the caller's non-const dialog already had.
    return const_cast<DlgControl*>(DriverDialog_Control(static_cast<const DriverDialog*>(dlg), id));
}

// Does what a click in the driver list does: an index out of range becomes -1, and the selection
// change then rebuilds the resolution list, or empties it for -1.
void DriverDialog_PickDriver(DriverDialog* dlg, int index)
{
    dlg->driverSelection = index >= 0 && index < dlg->driverCount ? index : -1;
    Dlg_DriverProc(dlg, kDlgMsgCommand, Dlg_CommandParam(kDlgDriverList, kListSelChange), 0);
}

void DriverDialog_PickMode(DriverDialog* dlg, int index)
{
    // The index is a position in the current driver's list, not a row of the table, so it has to
    // be set after the driver.
    dlg->modeSelection = index >= 0 && index < dlg->modeCount ? index : -1;
    Dlg_DriverProc(dlg, kDlgMsgCommand, Dlg_CommandParam(kDlgModeList, kListSelChange), 0);
}

// Returns 1 for a handled message and 0 for an ignored one. Once the dialog has ended, later
// messages are dropped, so they cannot alter the choice.
int Dlg_DriverProc(DriverDialog* dlg, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (!dlg || dlg->ended)
        return 0;
    if (message == kDlgMsgInit) {
        InitDialog(dlg);
        return 1;
    }
    if (message != kDlgMsgCommand)
        return 0;
    // Whatever its id, the first command takes the saved choice. DriverDialog_Run sends one right
    // after the init message, so the box never appears in this case.
    if (dlg->usePrevious) {
        TakePreviousChoice(dlg);
        return 1;
    }
    // The low 16 bits carry the control id and the next 16 the notification code: 0x00010005 is id
    // 5 with code 1.
    const int id = static_cast<int>(wParam & 0xFFFF);
    const int code = static_cast<int>((wParam >> 16) & 0xFFFF);
    switch (id) {
    case kDlgOk:
        TakeSelectedMode(dlg);
        return 1;
    case kDlgModeList:
        // A single click needs no work, since the callers store modeSelection themselves; a double
        // click acts like OK.
        if (code != kListDoubleClick)
            return 0;
        TakeSelectedMode(dlg);
        return 1;
    case kDlgCancel:
        Informe_Log("Opci\xF3n 'Cancelar' seleccionada por el jugador");
        EndDialog(dlg, kDlgResultCancel);
        return 1;
    case kDlgAboutButton:
        ++dlg->aboutShown;
        AboutDialog_Run(Plat_MainWindow());
        return 1;
    case kDlgGenerateMaze:
    case kDlgGenerateDungeon:
        // The dialog runs before the per-game settings are read, so the
        // shell's language is still the initial Spanish: the generator's
        // result box takes the language this dialog read from the same
        // setting.
        ShellVars.InterfaceLanguage = static_cast<uint8_t>(dlg->language);
        Mazmorra_Generate(id == kDlgGenerateMaze ? Mazmorra_Maze : Mazmorra_Dungeon);
        // Generating ends the dialog with the cancel result, leaving chosenRow at -1 and the saved
        // choice untouched.
        EndDialog(dlg, kDlgResultCancel);
        return 1;
    case kDlgDriverList:
        // The focus command sent at the start carries another code and ends here without
        // relisting.
        if (code != kListSelChange)
            return 0;
        Dlg_ListModes(dlg, dlg->driverSelection);
        return 1;
    default:
        return 0;
    }
}

// Rebuilds the resolution list for one driver, then rereads the language, the generator setting
// and the depth values that the controls show. Returns 0 for a null dialog or a bad index.
int Dlg_ListModes(DriverDialog* dlg, int driverIndex)
{
    if (!dlg)
        return 0;
    // The settings file of the dialog: the game's own when it exists.
    Config_ChooseSettingsFile();
    // Reset before the index is checked, so a bad index leaves an empty list instead of the
    // previous driver's resolutions.
    dlg->modeCount = 0;
    dlg->modeSelection = -1;
    dlg->modeExtent = 0;
    if (driverIndex < 0 || driverIndex >= dlg->driverCount)
        return 0;
    const veDriverEntry* driver = dlg->drivers[driverIndex];
    for (int i = 0; i < dlg->rowCount; ++i) {
        if (dlg->rows[i].driver != driver)
            continue;
        // Stores the row number: for rows of drivers A, B, A, B, driver 1 gets modeItems 1 and 3.
        dlg->modeItems[dlg->modeCount++] = i;
        const int width = Length(dlg->rows[i].modeName);
        if (width > dlg->modeExtent)
            dlg->modeExtent = width;
    }
    if (dlg->modeCount > 0)
        dlg->modeSelection = 0;

    char value[kDlgValueSize];
    // A value other than "es" or "en" leaves dlg->language as it was, which is Spanish after
    // DriverDialog_Init.
    Plat_IniGetString(kSettingsSection, "idioma_interfaz", "es", value, sizeof value, SettingsVars.SettingsFile);
    if (veStr_ICompare(value, "es") == 0) {
        dlg->language = kLanguageSpanish;
    } else if (veStr_ICompare(value, "en") == 0) {
        dlg->language = kLanguageEnglish;
        for (int id : kEnglishControls)
            UseEnglishText(dlg, id);
    }
    gDialogLanguage = dlg->language;

    // A missing setting counts as "si" and shows the generator controls; a value other than "si"
    // hides them.
    Plat_IniGetString(kMazmorraSection, "ver_botones_mazmorra", "si", value, sizeof value, kMazmorraIni);
    const bool showGenerator = veStr_ICompare(value, "si") == 0;
    for (int id : kGeneratorControls) {
        if (DlgControl* c = DriverDialog_Control(dlg, id)) {
            c->visible = showGenerator ? 1 : 0;
            if (showGenerator && dlg->language == kLanguageEnglish)
                UseEnglishText(dlg, id);
        }
    }

    for (int id : kBoldControls)
        if (DlgControl* c = DriverDialog_Control(dlg, id))
            c->bold = 1;

    // These two values are only displayed, as the text of their controls; 16 is shown when the
    // entry is missing.
    Plat_IniGetString(kD3D24Section, "Bpp", "16", value, sizeof value, kD3D24Ini);
    SetText(dlg, kDlgBppValue, value);
    Plat_IniGetString(kD3D24Section, "ZBufferD", "16", value, sizeof value, kD3D24Ini);
    SetText(dlg, kDlgZBufferValue, value);
    return 1;
}

// Saves the position in the driver list and the row of the whole table. TakePreviousChoice reads
// the same two keys and checks both against the current run.
void Dlg_SaveChoice(int driverIndex, int rowIndex)
{
    char value[kDlgValueSize];
    veStr_Format(value, sizeof value, "%d", driverIndex);
    Plat_IniWriteString(kSettingsSection, "num_drv", value, SettingsVars.SettingsFile);
    veStr_Format(value, sizeof value, "%d", rowIndex);
    Plat_IniWriteString(kSettingsSection, "num_res", value, SettingsVars.SettingsFile);
}

// Works on the model alone and returns 0 for every message. The struct must arrive zeroed, because
// ended is tested before the init message clears it.
int Dlg_AboutProc(AboutDialog* about, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (!about || about->ended)
        return 0;
    if (message == kDlgMsgInit) {
        std::memset(about, 0, sizeof *about);
        veStr_Format(about->productGroup, sizeof about->productGroup, " %s v%s %s ", ProductName, ProductVersion,
                     ProductBuild);
        veStr_Copy(about->webAddress, sizeof about->webAddress, ProductWebAddress);
        veStr_Format(about->fixedText, sizeof about->fixedText, "%s: motor 3D y sistema de juego.", ProductName);
        // Follows the language of the last listing made by the driver dialog, Spanish if there was
        // none.
        veStr_Copy(about->caption, sizeof about->caption,
                   gDialogLanguage == kLanguageEnglish ? "About ..." : "Acerca de ...");
        char image[kAboutImageNameSize];
        Plat_IniGetString(kSettingsSection, "imagen_juego", "imagen_juego.bmp", image, sizeof image, SettingsVars.SettingsFile);
        // The configured picture is used only if the file system is mounted and holds it;
        // otherwise the built-in bitmap is chosen.
        if (ShellVars.VfsRoot && image[0] != '\0' && veVfs_FileExists(ShellVars.VfsRoot, image))
            veStr_Copy(about->imageFile, sizeof about->imageFile, image);
        else
            about->imageResource = kAboutResourceBitmap;
        Plat_IniGetString(kSettingsSection, "descripcion_juego", "", about->description, sizeof about->description,
                          SettingsVars.SettingsFile);
        Plat_IniGetString(kSettingsSection, "nombre_juego", "", about->gameName, sizeof about->gameName, SettingsVars.SettingsFile);
        return 0;
    }
    // Closing the window has the same outcome as Cancel or OK.
    if (message == PLAT_WM_CLOSE) {
        about->ended = 1;
        about->result = kAboutResultClosed;
        return 0;
    }
    if (message != kDlgMsgCommand)
        return 0;
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id == kAboutWebButton) {
        ++about->urlOpened;
        Plat_OpenUrl(ProductWebAddress);
    } else if (id == kDlgCancel || id == kDlgOk) {
        about->ended = 1;
        about->result = kAboutResultClosed;
    }
    return 0;
}

int AboutDialog_Run(PlatWindow owner)
{
    AboutDialog about {};
    Dlg_AboutProc(&about, kDlgMsgInit, 0, 0);
    // Headless, or without a dialog box to show it in, the box is closed at
    // once; its link opens nothing.
    if (OnDisplay())
        ShowAboutDialog(owner, &about);
    // Needed after a shown box too, since the box does not report to the model; this sets the
    // closed result returned below.
    Dlg_AboutProc(&about, kDlgMsgCommand, Dlg_CommandParam(kDlgCancel, 0), 0);
    return about.result;
}

int DriverDialog_Run(PlatWindow owner, const ModeEntry* rows, int rowCount, int usePrevious, int afterFailure,
                     int* chosenRow)
{
    // Set first, so that the caller reads -1 when the set-up fails or the dialog is cancelled.
    if (chosenRow)
        *chosenRow = -1;
    DriverDialog dlg;
    // After a failed mode the saved choice is not reused, as it could select the same mode again.
    if (!DriverDialog_Init(&dlg, rows, rowCount, usePrevious && !afterFailure)) {
        DriverDialog_Free(&dlg);
        return 0;
    }
    Dlg_DriverProc(&dlg, kDlgMsgInit, 0, 0);
    // The list gaining the focus is the first command a shown dialog gets.
    Dlg_DriverProc(&dlg, kDlgMsgCommand, Dlg_CommandParam(kDlgDriverList, kListSetFocus), 0);
    // On a display the player answers; a dialog box that cannot be shown
    // leaves the choice to the scripted answers and the preselected rows.
    if (!dlg.ended && OnDisplay())
        ShowDriverDialog(owner, &dlg);
    // Each pass either uses up one answer or ends the dialog, so the loop finishes once the
    // answers run out. An unknown answer is simply used up.
    while (!dlg.ended) {
        char answer[kAnswerSize];
        if (Plat_DialogNextAnswer(answer, sizeof answer)) {
            ApplyAnswer(&dlg, answer);
            continue;
        }
        // Without answers the preselected rows are taken, once: after a mode
        // that failed, or with nothing to take, the dialog is cancelled
        // rather than shown for ever.
        if (!afterFailure)
            Dlg_DriverProc(&dlg, kDlgMsgCommand, Dlg_CommandParam(kDlgOk, 0), 0);
        if (!dlg.ended)
            Dlg_DriverProc(&dlg, kDlgMsgCommand, Dlg_CommandParam(kDlgCancel, 0), 0);
    }
    if (chosenRow)
        *chosenRow = dlg.chosenRow;
    const int result = dlg.result;
    DriverDialog_Free(&dlg);
    return result;
}
