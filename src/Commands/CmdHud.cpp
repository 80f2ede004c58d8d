/*
 * Runs the script commands for the HUD: messages, overlays, overlay pictures and bars. The CmdRow_
 * functions send the line to the recipients and then, for most commands depending on the result,
 * call the matching Cmd_ function or change the bar directly. Messages and overlays live in tables
 * whose entries count from 1 and are found by the number a script gave them, with kHudTableEnd
 * marking entries never used. Overlay pictures sit in the display's own image table, reached
 * through Game_Imports, and must be registered with the world while they are there.
 */
#include "Commands/CmdHud.h"

#include <cstring>

#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdTextures.h"
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Game/ServerApi.h"
#include "ShellApi/HudTables.h"
#include "Vfs/Vfs.h"
#include "World/World.h"


namespace {
constexpr int kOverlayImageBase = 100;       // overlay N shows HUD image 100 + N
constexpr int kHudImageMaxSide = 1024;
constexpr size_t kPathSize = 128;
constexpr size_t kPathRoom = kPathSize + 8;  // the image loader may add an extension
constexpr size_t kImageKept = 63;
constexpr size_t kOverlayNumberKept = 3;
constexpr size_t kBarFieldKept = 7;
constexpr float kHundredths = 100.0f;

// The fields of msj1 and overlay1, each up to the next blank, read as
// 16-bit numbers. A run of blanks counts as one, so a doubled blank does
// not shift the fields.
class Fields {
public:
    // Keeps the pointer without copying, so the text must outlive the object.
    explicit Fields(const char* text) : p_(text) {}
    bool Next(int16_t* value)
    {
        while (*p_ == ' ')
            ++p_;
        if (!*p_)
            return false;
        *value = static_cast<int16_t>(Cmd_ReadInt(p_));
        while (*p_ && *p_ != ' ')
            ++p_;
        // Steps over a single blank, so further blanks belong to what Rest returns: after "255
        // Hola" the rest is " Hola".
        if (*p_)
            ++p_;
        return true;
    }
    // What follows the blank that ended the last field.
    const char* Rest() const { return p_; }

private:
    const char* p_;
};

// The entry already numbered n comes first, so that a number never shows
// in two entries (msj0 would hide only one of them); otherwise the first
// entry that is free. Entries after the first one never used are never
// used either.
HudMessage* FindMessageEntry(int n)
{
    for (int i = 1; i <= kHudMessageRows && HudMessages[i].id != kHudTableEnd; ++i)
        if (HudMessages[i].id == n)
            return &HudMessages[i];
    for (int i = 1; i <= kHudMessageRows; ++i)
        if (HudMessages[i].id == kHudTableEnd || HudMessages[i].id == 0)
            return &HudMessages[i];
    return nullptr;
}

// Works like the message search, except that an entry counts as free when it is not active. Null
// means that the table is full.
HudOverlay* FindOverlayEntry(int n)
{
    for (int i = 1; i <= kHudOverlayRows && HudOverlays[i].number != kHudTableEnd; ++i)
        if (HudOverlays[i].number == n)
            return &HudOverlays[i];
    for (int i = 1; i <= kHudOverlayRows; ++i)
        if (HudOverlays[i].number == kHudTableEnd || !HudOverlays[i].active)
            return &HudOverlays[i];
    return nullptr;
}

// The number field of a command, 1 .. last, or 0.
int NumberIn(const char* args, int last)
{
    // Seven characters of the first word are kept, which is enough for the table numbers. Zero can
    // serve as "no number" because the tables count from 1.
    char text[kBarFieldKept + 1];
    Cmd_CutWord(args, text, sizeof text);
    const int n = Cmd_ReadInt(text);
    return n >= 1 && n <= last ? n : 0;
}

// A bar the level configured, or null.
HudBar* PresentBar(const char* args)
{
    const int n = NumberIn(args, kHudBarRows);
    return n && HudBars[n].active ? &HudBars[n] : nullptr;
}

bool Exists(const char* path)
{
    veVFile* fs = Cmd_FileRoot();
    return fs && veVfs_FileExists(fs, path);
}

// Looks for ".bmp" anywhere in the name, in either case, not just at its end.
bool ContainsBmp(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (veStr_INCompare(p, ".bmp", 4) == 0)
            return true;
    return false;
}

// Sent unless the server's own player is not among the recipients: the
// result says whether to run the command here too.
int SendToRecipients(const CmdContext& c)
{
    return Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_Recipients, c.args);
}

// The caller has checked that the display handed its table over.
void DropOverlayImage(veWorld* world, int image)
{
    veBitmap* old = Game_Imports.hud.Image(image);
    if (!old)
        return;
    // The picture leaves the world before it is destroyed, so the world keeps no pointer to a
    // freed bitmap. Clearing the table slot then does the same for the display.
    if (world)
        veWorld_UnregisterBitmap(old, world);
    veBitmap_Destroy(&old);
    Game_Imports.hud.SetImage(image, nullptr, 0, 0);
}
} // namespace

// Reads number, duration, font, font size, x, y, scale, mouse switch, red, green, blue, alpha and
// then the text. Values go into the entry as they are read, but its number and active switch are
// set last, so a line that ends early does not switch a free entry on.
int Cmd_ShowMessage(const char* args, ServerApi* api)
{
    // The two extra characters are for the added blank and the terminator. The blank closes the
    // last field and, when there is a text, becomes its last character.
    char line[kCmdTextSize + 2];
    veStr_Format(line, sizeof line, "%s ", args ? args : "");
    Fields f(line);
    int16_t n = 0;
    if (!f.Next(&n) || n < 1 || n > kHudMessageRows)
        return 1;
    HudMessage* m = FindMessageEntry(n);
    if (!m)
        return 1;
    // Cleared first so that a reused entry does not keep its old end time. A duration of 5 at time
    // 100 gives 105; zero or less leaves 0.
    m->endTime = 0.0f;
    int16_t v = 0;
    if (!f.Next(&v))
        return 1;
    if (v > 0)
        m->endTime = ServerApi_GetTime(api) + static_cast<float>(v);
    if (!f.Next(&v))
        return 1;
    m->font = static_cast<uint16_t>(v);
    if (!f.Next(&v))
        return 1;
    m->fontSize = static_cast<uint16_t>(v);
    if (!f.Next(&v))
        return 1;
    m->x = v;
    if (!f.Next(&v))
        return 1;
    m->y = v;
    if (!f.Next(&v))
        return 1;
    // Scripts give the scale in hundredths: 150 becomes 1.5.
    m->scale = static_cast<float>(v) / kHundredths;
    if (!f.Next(&v))
        return 1;
    m->mouse = v != 0;
    float* const colour[] = {&m->colour.r, &m->colour.g, &m->colour.b, &m->alpha};
    for (float* c : colour) {
        if (!f.Next(&v))
            return 1;
        *c = static_cast<float>(v);
    }
    // A message without text is not shown, even if its numbers are complete.
    if (!*f.Rest())
        return 1;
    veStr_Copy(m->text, sizeof m->text, f.Rest());
    m->id = static_cast<uint16_t>(n);
    m->active = 1;
    return 1;
}

int Cmd_HideMessage(const char* args)
{
    const int n = NumberIn(args, kHudMessageRows);
    for (int i = 1; n && i <= kHudMessageRows && HudMessages[i].id != kHudTableEnd; ++i) {
        if (HudMessages[i].id == n) {
            HudMessages[i].active = 0;
            // The number becomes 0 and not kHudTableEnd: the searches stop at the end mark, and
            // entries behind this one would no longer be found.
            HudMessages[i].id = 0;
            break;
        }
    }
    return 1;
}

// Reads number, duration, x, y, scale, mouse switch and four colour values, with the same rules as
// a message. The picture is not part of the line; Cmd_ChangeOverlayImage sets it separately.
int Cmd_ShowOverlay(const char* args, ServerApi* api)
{
    char line[kCmdTextSize + 2];
    veStr_Format(line, sizeof line, "%s ", args ? args : "");
    Fields f(line);
    int16_t n = 0;
    if (!f.Next(&n) || n < 1 || n > kHudOverlayRows)
        return 1;
    HudOverlay* o = FindOverlayEntry(n);
    if (!o)
        return 1;
    o->endTime = 0.0f;
    int16_t v = 0;
    if (!f.Next(&v))
        return 1;
    if (v > 0)
        o->endTime = ServerApi_GetTime(api) + static_cast<float>(v);
    if (!f.Next(&v))
        return 1;
    o->x = v;
    if (!f.Next(&v))
        return 1;
    o->y = v;
    if (!f.Next(&v))
        return 1;
    // Divided rather than multiplied by 0.01: 1000 must give exactly the
    // whole-screen scale the display compares with.
    o->scale = static_cast<float>(v) / kHundredths;
    if (!f.Next(&v))
        return 1;
    o->mouse = v != 0;
    float* const colour[] = {&o->colour.r, &o->colour.g, &o->colour.b, &o->alpha};
    for (float* c : colour) {
        if (!f.Next(&v))
            return 1;
        *c = static_cast<float>(v);
    }
    // Reached only with a complete line, so a free entry is not switched on by half a command.
    o->number = static_cast<uint16_t>(n);
    o->active = 1;
    return 1;
}

int Cmd_HideOverlay(const char* args)
{
    const int n = NumberIn(args, kHudOverlayRows);
    for (int i = 1; n && i <= kHudOverlayRows && HudOverlays[i].number != kHudTableEnd; ++i) {
        if (HudOverlays[i].number == n) {
            HudOverlays[i].active = 0;
            HudOverlays[i].number = 0;
            break;
        }
    }
    return 1;
}

// Checks the number and the path, drops the old picture, then loads, measures and registers the
// new one before the display gets it. Errors are reported and the result is still 1. On each
// failure after loading, the new picture is destroyed here because nobody else holds it yet.
int Cmd_ChangeOverlayImage(veWorld* world, const char* args, ServerApi* api)
{
    char numberText[kOverlayNumberKept + 1];
    const char* p = Cmd_CutWord(args ? args : "", numberText, sizeof numberText);
    while (*p == ' ' || *p == ',')
        ++p;
    char image[kImageKept + 1];
    veStr_Copy(image, sizeof image, p);
    veStr_TrimRight(image);
    const int n = Cmd_ReadInt(numberText);
    if (n < 1 || n > kHudOverlayRows) {
        char text[kCmdTextSize];
        const char* format =
            Game_Text("[ERROR] Numero de overlay %d fuera de rango", "[ERROR] Overlay number %d out of bounds");
        veStr_Format(text, sizeof text, format, n);
        ServerApi_SendText(api, 0, 0, "%s", text);
        return 1;
    }
    char path[kPathRoom], alpha[kPathSize];
    // Formatted to kPathSize although the buffer is larger: the spare room is left for an
    // extension added by the loader.
    veStr_Format(path, kPathSize, "bmp\\texturas\\%s", image);
    veStr_Format(alpha, sizeof alpha, "bmp\\texturas\\a_%s", image);
    const bool bmp = ContainsBmp(image);
    // A forwarded line may name any file: only pictures of the folder are read.
    static const char* const kFolders[] = {"bmp\\texturas", nullptr};
    if (!Client_SafeResourceName(path, static_cast<int>(kPathSize), kFolders, nullptr) || !Exists(path)) {
        char text[kCmdTextSize];
        const char* format =
            Game_Text("[ERROR] No existe el fichero de la textura: %s", "[ERROR] Texture file doesn't exist: %s");
        veStr_Format(text, sizeof text, format, path);
        ServerApi_SendText(api, 0, 0, "%s", text);
        return 1;
    }
    // Without the display's table (tools, tests) there is nowhere to put it.
    if (!Game_Imports.hud.Image || !Game_Imports.hud.SetImage)
        return 1;
    // A mask is looked for only beside a bitmap: "cielo.bmp" is paired with "a_cielo.bmp" if that
    // file exists.
    const bool withAlpha = bmp && Exists(alpha);
    const int number = kOverlayImageBase + n;
    // The old picture goes before the new one is loaded, so if a later step fails the overlay's
    // slot stays empty. Overlay 3 uses image 103.
    DropOverlayImage(world, number);

    veVFile* fs = Cmd_FileRoot();
    veBitmap* picture = nullptr;
    if (withAlpha) {
        picture = Game_Imports.textures.LoadWithAlpha ? Game_Imports.textures.LoadWithAlpha(path, fs, alpha) : nullptr;
        if (!picture) {
            // The literal is split after \xE1 because a hex escape takes in every hex digit that
            // follows, and the "f" of "ficos" is one.
            Game_Error("[ERROR] No se han podido cargar los ficheros gr\xE1" "ficos %s y %s \n", path, alpha);
            return 1;
        }
    } else {
        if (!bmp)
            picture = Game_Imports.hud.LoadImage ? Game_Imports.hud.LoadImage(path, sizeof path) : nullptr;
        else
            picture = Game_Imports.textures.LoadBitmap ? Game_Imports.textures.LoadBitmap(path, fs) : nullptr;
        if (!picture) {
            Game_Error("[ERROR] No se ha podido cargar el fichero gr\xE1" "fico %s \n", path);
            return 1;
        }
    }
    const int width = veBitmap_GetWidth(picture), height = veBitmap_GetHeight(picture);
    if (width > kHudImageMaxSide || height > kHudImageMaxSide) {
        veBitmap_Destroy(&picture);
        Game_Error("[ERROR] No se permiten gr\xE1" "ficos HUD de tama\xF1os superiores a 1024 x 1024\nLa imagen %s "
                   "supera esos l\xEDmites.",
                   path);
        return 1;
    }
    // Only a registered picture enters the table: the display draws what
    // it holds, and the level's release takes each one out of the world.
    if (!world || !veWorld_RegisterBitmap(picture, world)) {
        veBitmap_Destroy(&picture);
        Game_Error("[ERROR] A\xF1" "adiendo gr\xE1" "fico %s \n", path);
        return 1;
    }
    Game_Imports.hud.SetImage(number, picture, width, height);
    return 1;
}

// Keeps the value between 1 and maximum - 1: with a maximum of 100, 150 becomes 99 and 0 becomes
// 1. The lower limit is applied last and wins, so a maximum of 1 gives 1. A missing field or a bar
// the level did not configure changes nothing.
int Cmd_SetBarValue(const char* args)
{
    const CmdTokens t(args, 2, kBarFieldKept);
    HudBar* bar = t.count == 2 ? PresentBar(t.text[0]) : nullptr;
    if (!bar)
        return 1;
    int32_t value = Cmd_ReadInt(t.text[1]);
    if (value > bar->maximum - 1)
        value = bar->maximum - 1;
    if (value < 1)
        value = 1;
    bar->value = value;
    return 1;
}

// The bar starts counting here whatever the send returned. Its owner is stored with the generation
// read at the same moment, and the two must be changed together.
void CmdRow_BarOn(const CmdContext& c)
{
    SendToRecipients(c);
    if (HudBar* bar = PresentBar(c.args)) {
        bar->counting = 1;
        bar->owner = c.player;
        bar->ownerGeneration = Element_Generation(c.player);
    }
}

// Stopping also records the player of this command as the owner, replacing the one that started
// the bar.
void CmdRow_BarOff(const CmdContext& c)
{
    SendToRecipients(c);
    if (HudBar* bar = PresentBar(c.args)) {
        bar->counting = 0;
        bar->owner = c.player;
        bar->ownerGeneration = Element_Generation(c.player);
    }
}

// As with starting and stopping, the value is set here regardless of the send's result.
void CmdRow_BarValue(const CmdContext& c)
{
    SendToRecipients(c);
    Cmd_SetBarValue(c.args);
}

// Showing and hiding do obey the send's result, unlike the count: they touch the shown switch and
// leave value, counting and owner alone.
void CmdRow_BarVisible(const CmdContext& c)
{
    if (!SendToRecipients(c))
        return;
    if (HudBar* bar = PresentBar(c.args))
        bar->shown = 1;
}

void CmdRow_BarHidden(const CmdContext& c)
{
    if (!SendToRecipients(c))
        return;
    if (HudBar* bar = PresentBar(c.args))
        bar->shown = 0;
}

void CmdRow_MessageOn(const CmdContext& c)
{
    if (SendToRecipients(c))
        Cmd_ShowMessage(c.args, c.api);
}

void CmdRow_MessageOff(const CmdContext& c)
{
    if (SendToRecipients(c))
        Cmd_HideMessage(c.args);
}

void CmdRow_OverlayOn(const CmdContext& c)
{
    if (SendToRecipients(c))
        Cmd_ShowOverlay(c.args, c.api);
}

void CmdRow_OverlayOff(const CmdContext& c)
{
    if (SendToRecipients(c))
        Cmd_HideOverlay(c.args);
}

// The world is passed on because the picture has to be registered there; without one the load ends
// in an error and the slot stays empty.
void CmdRow_OverlayImage(const CmdContext& c)
{
    if (SendToRecipients(c))
        Cmd_ChangeOverlayImage(c.world, c.args, c.api);
}
