#include "Shell/WeaponTune.h"

#include <string>

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/LevelWeapons.h"
#include "Platform/Files.h"
#include "Shell/Config.h"
#include "Shell/Console.h"
#include "Shell/KeyBindings.h"
#include "Shell/Shell.h"
#include "Shell/UiSound.h"

int WeaponTuneMode = WeaponTune_Position;

namespace {
constexpr int kVkSpace = 0x20;
constexpr const char* kSections[kHudWeaponCount] = {"ConfigArmaUno", "ConfigArmaDos", "ConfigArmaTres",
                                                    "ConfigArmaCuatro"};
constexpr const char* kModeMessages[4] = {"", "Modo ajuste: Posicion arma", "Modo ajuste: Posicion inicio disparo",
                                          "Modo ajuste: Orientacion arma"};

int Chosen(int defaultCode)
{
    const int key = KeyRemap[defaultCode];
    return key > 0 && key < kKeyRemapSize ? key : defaultCode;
}

// A key that has just taken a binding on the controls page acts here only
// once it has been let go, as it does for the rest of the game. The state is
// read first (a press is spent) and the hold-back asked every time: it ends
// only when it sees the key up.
bool Held(int defaultCode)
{
    const int key = Chosen(defaultCode);
    const bool held = (Plat_GetAsyncKeyState(key) & kPlatKeyHeld) != 0;
    return !Keys_HeldBack(key) && held;
}

bool Pressed(int defaultCode)
{
    const int key = Chosen(defaultCode);
    const bool pressed = (Plat_GetAsyncKeyState(key) & kPlatKeyPressed) != 0;
    return !Keys_HeldBack(key) && pressed;
}

// +step while up is held, -step while down is; both cancel out.
float Axis(int up, int down, float step)
{
    float change = 0.0f;
    if (Held(up))
        change += step;
    if (Held(down))
        change -= step;
    return change;
}

void Message(const char* text)
{
    if (ShellVars.ShellConsole)
        Console_AddMessage(ShellVars.ShellConsole, "%s", text);
}

std::string Triple(const veVec3& v)
{
    char text[128];
    veStr_Format(text, sizeof text, " X:%.2f  Y:%.2f  Z:%.2f", static_cast<double>(v.x), static_cast<double>(v.y),
                 static_cast<double>(v.z));
    return text;
}

std::string Number(float value)
{
    char text[64];
    veStr_Format(text, sizeof text, " %.2f", static_cast<double>(value));
    return text;
}

void Key(std::string* out, const char* key, const std::string& value)
{
    *out += key;
    *out += '=';
    *out += value;
    *out += "\r\n";
}
} // namespace

void Weapon_TuneKeys(const HudClient* client, PlatWindow window)
{
    if (!client || (CommandLineVars.OnlineGame && !CommandLineVars.IsServer))
        return;
    CheatAllWeapons = 1;
    if (!window || !Plat_WindowIsActive(window))
        return;
    const int weapon = client->currentWeapon;
    if (weapon < 0 || weapon >= kHudWeaponCount)
        return;
    if (Pressed('O')) {
        UiSound_Play("objeto.wav");
        WeaponTuneMode = WeaponTuneMode >= WeaponTune_Orientation ? WeaponTune_Position : WeaponTuneMode + 1;
        Message(kModeMessages[WeaponTuneMode]);
    }
    if (Pressed(kVkSpace) && Weapon_SaveTuning())
        Message("Ajustes de armas salvados en el fichero 'ajustes_armas.ini'");

    WeaponViewConfig& config = WeaponViews[weapon];
    WeaponView& view = GameVars.FirstPersonView ? config.first : config.third;
    const float step = WeaponTuneMode == WeaponTune_Position ? 0.1f : 1.0f;
    veVec3* target = WeaponTuneMode == WeaponTune_Position     ? &view.position
                     : WeaponTuneMode == WeaponTune_ShotOrigin ? &view.shot
                                                               : &view.orientation;
    target->z += Axis('R', 'E', step);
    target->y += Axis('Y', 'H', step);
    target->x += Axis('J', 'V', step);
    if (WeaponTuneMode == WeaponTune_Position)
        view.scale += Axis('L', 'K', 0.01f);
    else if (WeaponTuneMode == WeaponTune_ShotOrigin)
        config.projectileScale += Axis('L', 'K', 0.1f);
    config.first.flash = config.first.shot;
    config.third.flash = config.third.shot;
    // The weapon view and the shots read the weapon records.
    Weapon_ApplyView(weapon);
}

int Weapon_SaveTuning(void)
{
    UiSound_Play("menu4.wav");
    std::string text;
    for (int w = 0; w < kHudWeaponCount; ++w) {
        const WeaponViewConfig& c = WeaponViews[w];
        const int number = w + 1;
        text += '[';
        text += kSections[w];
        text += "]\r\n";
        Key(&text, "Escala_1", Number(c.first.scale * 100.0f));
        Key(&text, "Escala_3", Number(c.third.scale * 100.0f));
        if (number != 4)
            Key(&text, "Escala_proyectil", Number(c.projectileScale));
        Key(&text, "Orientacion_1", Triple(c.first.orientation));
        Key(&text, "Orientacion_3", Triple(c.third.orientation));
        Key(&text, "Posicion_arma_1", Triple(c.first.position));
        Key(&text, "Posicion_arma_3", Triple(c.third.position));
        Key(&text, "Posicion_disparo_1", Triple(c.first.shot));
        Key(&text, "Posicion_disparo_3", Triple(c.third.shot));
        if (number == 1 || number == 4) {
            Key(&text, "Posicion_fogonazo_1", Triple(c.first.flash));
            Key(&text, "Posicion_fogonazo_3", Triple(c.third.flash));
        }
        // The last value of each section ends in a line break of its own,
        // which leaves a blank line before the next section.
        text += "\r\n";
    }
    return Plat_FileWriteReplace(kWeaponTuneFile, text.data(), text.size());
}
