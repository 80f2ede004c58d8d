// Where the controls of the driver dialog go on a display. The resource's
// sizes are kept as the least each control gets, in dialog units of the font
// in use (a quarter of its average letter width across, an eighth of its
// height down, as Windows converts them); every control then grows to what
// its text measures in that font, and the dialog to what its rows need, so
// that no text is cut whatever font the platform found.
#include <algorithm>
#include <cstring>

#include "Platform/Dialog.h"
#include "Shell/DriverDialog.h"
#include "Shell/VidMode.h"

namespace {
// The letters whose average width is a font's horizontal base unit.
constexpr const char* kBaseUnitLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBaseUnitLetterCount = 52;
// Room around a button's text, and around a list row's.
constexpr int kButtonPadX = 8;
constexpr int kButtonPadY = 4;
constexpr int kListRowPad = 4;
// A group box's text starts this far in and keeps as much at its end.
constexpr int kGroupTextInset = 8;
// Rows a list shows at least.
constexpr int kListRows = 4;

struct Metrics {
    int rowHeight;
    int lineHeight;
    int baseX, baseY;
};

int TextWidth(const Metrics& m, const char* text, bool bold)
{
    int w = 0, h = 0;
    Plat_DialogMeasureText(m.rowHeight, bold ? uint32_t(PLAT_DLG_BOLD) : 0u, text ? text : "", &w, &h);
    return w;
}

const char* TextOf(const DriverDialog* dlg, int id)
{
    const DlgControl* c = DriverDialog_Control(dlg, id);
    return c ? c->text : "";
}

bool BoldOf(const DriverDialog* dlg, int id)
{
    const DlgControl* c = DriverDialog_Control(dlg, id);
    return c && c->bold;
}

int ControlWidth(const Metrics& m, const DriverDialog* dlg, int id)
{
    return TextWidth(m, TextOf(dlg, id), BoldOf(dlg, id));
}
} // namespace

void DriverDialog_Layout(const DriverDialog* dlg, DriverDialogLayout* out)
{
    Metrics m {};
    m.rowHeight = kPlatDlgDefaultRowHeight;
    int letters = 0;
    Plat_DialogMeasureText(m.rowHeight, 0, kBaseUnitLetters, &letters, &m.lineHeight);
    m.baseX = std::max(1, (letters + kBaseUnitLetterCount / 2) / kBaseUnitLetterCount);
    m.baseY = std::max(1, m.lineHeight);
    auto ux = [&](int units) { return (units * m.baseX + 3) / 4; };
    auto uy = [&](int units) { return (units * m.baseY + 7) / 8; };
    const int margin = ux(8);
    const int gap = ux(6);
    const int line = m.lineHeight;
    const int buttonH = std::max(uy(14), line + 2 * kButtonPadY);
    auto buttonW = [&](int units, int textW) { return std::max(ux(units), textW + 2 * kButtonPadX); };

    *out = DriverDialogLayout {};
    out->rowHeight = m.rowHeight;

    // The widest row of each list over every driver, so that the boxes keep
    // their size when another driver's resolutions are listed.
    int widestDriver = 0, widestMode = 0;
    for (int i = 0; i < dlg->rowCount; ++i) {
        widestDriver = std::max(widestDriver, TextWidth(m, dlg->rows[i].driverName, false));
        widestMode = std::max(widestMode, TextWidth(m, dlg->rows[i].modeName, false));
    }
    const int listChrome = 2 * kPlatDlgListBorder + kPlatDlgScrollBarWidth + 2 * kListRowPad;

    // Title, and the About button at the right edge.
    int y = margin;
    const int aboutW = buttonW(14, ControlWidth(m, dlg, kDlgAboutButton));
    const int titleW = ControlWidth(m, dlg, kDlgTitle);
    out->title = {margin, y + (buttonH - line) / 2, titleW, line};
    out->about = {0, y, std::max(aboutW, buttonH), buttonH};
    y += buttonH + gap;

    // The two lists, each caption a row above its box.
    y += m.rowHeight;
    const int listH = std::max(uy(67), kListRows * m.rowHeight + 2 * kPlatDlgListBorder);
    const int list0W = std::max({ux(179), widestDriver + listChrome, ControlWidth(m, dlg, kDlgDriverLabel) + gap});
    const int list1W = std::max({ux(80), widestMode + listChrome, ControlWidth(m, dlg, kDlgResolutionLabel)});
    out->lists[0] = {margin, y, list0W, listH};
    out->lists[1] = {margin + list0W + gap, y, list1W, listH};
    y += listH + gap;

    // The depth group: its text on the top edge, the values, then the hint.
    const int inner = margin + ux(8);
    const int groupTop = y;
    y += line + gap / 2;
    const int bppLabelW = ControlWidth(m, dlg, kDlgBppLabel);
    const int bppValueW = std::max(ControlWidth(m, dlg, kDlgBppValue), TextWidth(m, "32", true));
    const int zLabelW = ControlWidth(m, dlg, kDlgZBufferLabel);
    const int zValueW = std::max(ControlWidth(m, dlg, kDlgZBufferValue), TextWidth(m, "32", true));
    out->bppLabel = {inner, y, bppLabelW, line};
    out->bppValue = {inner + bppLabelW + gap, y, bppValueW, line};
    out->zbufferLabel = {out->bppValue.x + bppValueW + 3 * gap, y, zLabelW, line};
    out->zbufferValue = {out->zbufferLabel.x + zLabelW + gap, y, zValueW, line};
    y += line + gap / 2;
    const int hintW = ControlWidth(m, dlg, kDlgEditHint);
    out->hint = {inner, y, hintW, line};
    y += line + gap;
    const int groupContent = std::max({out->zbufferValue.x + zValueW, inner + hintW}) - margin + (inner - margin);
    const int groupW = std::max(groupContent, ControlWidth(m, dlg, kDlgDepthGroup) + 2 * kGroupTextInset);
    out->group = {margin, groupTop, groupW, y - groupTop};
    y += gap;

    // The generator's label and buttons on the left, OK and Cancel on the
    // right of the same rows.
    const int genLabelW = ControlWidth(m, dlg, kDlgGeneratorLabel);
    out->generatorLabel = {margin, y, genLabelW, line};
    y += line + gap / 2;
    const int genW = buttonW(110, std::max(ControlWidth(m, dlg, kDlgGenerateMaze),
                                           ControlWidth(m, dlg, kDlgGenerateDungeon)));
    out->generateMaze = {margin, y, genW, buttonH};
    out->generateDungeon = {margin, y + buttonH + gap / 2, genW, buttonH};
    const int okW = buttonW(40, std::max(ControlWidth(m, dlg, kDlgOk), ControlWidth(m, dlg, kDlgCancel)));
    out->ok = {0, y, okW, buttonH};
    out->cancel = {0, y + buttonH + gap / 2, okW, buttonH};
    y += 2 * buttonH + gap / 2 + margin;

    const int width = std::max({margin + titleW + gap + out->about.w + margin,
                                out->lists[1].x + list1W + margin,
                                margin + groupW + margin,
                                margin + std::max(genLabelW, genW) + 2 * gap + okW + margin,
                                ux(303)});
    out->width = width;
    out->height = y;
    // What stands at the right edge, and the group across the whole width.
    out->about.x = width - margin - out->about.w;
    out->ok.x = out->cancel.x = width - margin - okW;
    out->group.w = width - 2 * margin;
}
