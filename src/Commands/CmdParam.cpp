/*
 * Changes one field of a named level entity, or of the radar, from the text of a command. The
 * front of the entity's name gives its class, the field's name alone gives how the value text is
 * read, and the result travels as one Change record to the handler of that class. The handler
 * finds its target, picks the field by name and writes it, returning 0 when the target or the
 * field is unknown. The command row at the end cuts the line into its parts and settles whether
 * clients get it, this program applies it, or both.
 */
#include "Commands/CmdParam.h"

#include <cmath>
#include <cstring>

#include "Actor/Actor.h"
#include "Base/Text.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdPosition.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdSetPieces.h"
#include "Commands/CmdVars.h"
#include "Game/Door.h"
#include "Game/LevelConfigHud.h"
#include "Game/ServerApi.h"
#include "Rules/BotMind.h"
#include "Rules/CommandModel.h"
#include "Rules/Damage.h"
#include "Rules/ItemObject.h"
#include "Rules/SpecificActor.h"
#include "ShellApi/HudTables.h"
#include "World/Entities.h"

namespace {
enum ParamClass : int {
    Param_None,
    Param_Bot,
    Param_ItemObject,
    Param_Command,
    Param_Light,
    Param_Corona,
    Param_SpecificActor,
    Param_Radar,
};

struct ClassName {
    const char* name;
    ParamClass cls;
};
// In the order the names are tested.
constexpr ClassName kClasses[] = {
    {"BotActorStart", Param_Bot},     {"ItemObject", Param_ItemObject}, {"Command", Param_Command},
    {"DynamicLight", Param_Light},    {"Corona", Param_Corona},         {"SpecificActor", Param_SpecificActor},
    {"ConfigRadar", Param_Radar},
};

// Both radar bits live in an element's statusBits beside others, so they are set and cleared by
// mask and never by plain assignment.
constexpr uint16_t kRadarBit = 0x100;
constexpr uint16_t kRadarSecondBit = 0x200;
constexpr int32_t kKillDamage = 100;
constexpr veFloat kKillKnockback = 300;
constexpr int32_t kRadarMinWidth = 50;
constexpr int32_t kRadarMaxWidth = 500;
constexpr int32_t kRadarMinRange = 10;
constexpr float kRadarThird = 0.33333334f;
constexpr float kFill = 128.0f;
constexpr int32_t kMinSkill = 1;
constexpr int32_t kMaxSkill = 10;

// How a field reads its value text.
enum class Kind { None, Switch, Word, Number, Triple };

// The kind depends on the field's name alone, whatever the entity's class; the class handler later
// refuses a field it does not know.
struct FieldKind {
    const char* name;
    Kind kind;
};
// A new field needs an entry here as well as a branch in its class handler: without the entry
// ReadChange returns false and the handler is never called.
constexpr FieldKind kFields[] = {
    {"Static_Bot", Kind::Switch},    {"Dispara", Kind::Switch},         {"Respawn", Kind::Switch},
    {"Pierde_salud", Kind::Switch},  {"Activa", Kind::Switch},          {"Resaltar", Kind::Switch},
    {"Visible", Kind::Switch},       {"Boton_accion", Kind::Switch},    {"Colorear", Kind::Switch},
    {"Esquivar_balas", Kind::Switch}, {"Velocidad", Kind::Word},        {"Altura_subir_bloque", Kind::Word},
    {"Altura_bajar_bloque", Kind::Word}, {"Alcance", Kind::Word},       {"SkillLevel", Kind::Number},
    {"Inmune", Kind::Number},        {"InmuneEnergia", Kind::Number},   {"HealthLevel", Kind::Number},
    {"Nivel_armadura", Kind::Number}, {"Vidas", Kind::Number},          {"Ver_en_radar", Kind::Number},
    {"Ancho", Kind::Number},         {"MaxRadius", Kind::Number},       {"MinRadius", Kind::Number},
    {"Equipo_aliado", Kind::Number}, {"Origin", Kind::Triple},          {"Posicion", Kind::Triple},
    {"Color", Kind::Triple},
};

// The field and its value as read.
struct Change {
    // Borrowed from the caller, not copied, so a Change must not outlive the field text it was
    // read from.
    const char* field;
    int32_t value;         // switches, words, numbers
    // Marks which of the three values the text named, so that a move can leave the other axes as
    // they are.
    bool given[3];
    int32_t xyz[3];        // each cut to 16 bits
    bool Is(const char* name) const { return std::strcmp(field, name) == 0; }
};

// Only the front of the name is compared, with case, and at least one more character must follow:
// "Corona12" is a corona, while "Corona" alone matches nothing.
ParamClass ClassOf(const char* name)
{
    const size_t n = std::strlen(name);
    for (const ClassName& c : kClasses) {
        const size_t k = std::strlen(c.name);
        if (n > k && std::strncmp(name, c.name, k) == 0)
            return c.cls;
    }
    return Param_None;
}

// The whole name must match, case included.
Kind KindOf(const char* field)
{
    for (const FieldKind& f : kFields)
        if (std::strcmp(field, f.name) == 0)
            return f.kind;
    return Kind::None;
}

// false when the value text gives nothing to change: a triple with no
// value given.
bool ReadChange(const char* field, const char* values, Change* out)
{
    *out = Change{field, 0, {false, false, false}, {0, 0, 0}};
    const Kind kind = KindOf(field);
    // Up to three tokens are cut for every kind; switches, words and numbers read just the first.
    const CmdTokens t(values, 3, static_cast<size_t>(kParamValueToken - 1));
    switch (kind) {
    case Kind::None:
        return false;
    case Kind::Switch:
        // Only the exact text "True" switches on; "true" and "1" both read as 0.
        out->value = std::strcmp(t.text[0], "True") == 0 ? 1 : 0;
        return true;
    case Kind::Word:
        // Kept to 16 bits without sign: 70000 becomes 4464 and -1 becomes 65535.
        out->value = static_cast<uint16_t>(Cmd_ReadInt(t.text[0]));
        return true;
    case Kind::Number:
        out->value = Cmd_ReadInt(t.text[0]);
        return true;
    case Kind::Triple:
        break;
    }
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        // An axis counts as given when its token exists and is not the mark for a value left out,
        // so a text of one number changes the first axis alone.
        out->given[i] = i < t.count && !Cmd_NotGiven(t.text[i]);
        // The cut to 16 bits keeps the sign, so 40000 wraps to -25536; a value not given is stored
        // as 0, and its flag tells it from a real 0.
        out->xyz[i] = out->given[i] ? static_cast<int16_t>(Cmd_ReadInt(t.text[i])) : 0;
        any = any || out->given[i];
    }
    return any;
}

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The bytes of an entity's field at a place when its class declares it
// there with that type and the data block holds it; null otherwise.
uint8_t* FieldBytes(veLevelEntity* entity, int place, int32_t kind)
{
    const veFieldType* cls = veEntity_GetClass(entity);
    uint8_t* data = veEntity_GetData(entity);
    if (!cls || !data)
        return nullptr;
    // The class lists its fields as a chain in declared order, so place 0 is the first; a chain
    // that ends early leaves f null and the test below refuses it.
    const veEntityField* f = cls->fields;
    for (int i = 0; f && i < place; ++i)
        f = f->next;
    // Subtracting the type's size from the block's makes the whole value fit, not just its first
    // byte: a 12-byte point in a 40-byte block may start at 28 at the latest.
    if (!f || !f->type || f->type->id != kind || f->offset < 0 || f->offset > cls->dataSize - f->type->size)
        return nullptr;
    return data + f->offset;
}

// Mode 1 sets the first bit, mode 2 sets both, and any other number leaves both cleared. Clearing
// first lets a change from 2 to 1 drop the second bit.
void RadarBits(Element* e, int32_t mode)
{
    e->statusBits = static_cast<uint16_t>(e->statusBits & ~(kRadarBit | kRadarSecondBit));
    if (mode == 1 || mode == 2)
        e->statusBits |= kRadarBit;
    if (mode == 2)
        e->statusBits |= kRadarSecondBit;
}

void MoveElement(Element* e, const Change& c)
{
    float* axes[3] = {&e->transform.TX, &e->transform.TY, &e->transform.TZ};
    for (int i = 0; i < 3; ++i)
        if (c.given[i])
            *axes[i] = static_cast<float>(c.xyz[i]);
    // The transform is written first because the refresh follows from it; the previous position is
    // then set equal, so the jump does not read as a movement between two frames.
    Element_RefreshPosition(e);
    e->previousPosition = e->position;
}

// Writes the start entity's own data, not a living bot. The bytes are copied out and back rather
// than used as floats in place, since the data block promises no alignment, and axes not given go
// back unchanged.
int ChangeBotStart(veLevelEntity* entity, const Change& c)
{
    uint8_t* at = FieldBytes(entity, BotField_Origin, veField_Point);
    if (!at)
        return 0;
    float origin[3];
    std::memcpy(origin, at, sizeof origin);
    for (int i = 0; i < 3; ++i)
        if (c.given[i])
            origin[i] = static_cast<float>(c.xyz[i]);
    std::memcpy(at, origin, sizeof origin);
    return 1;
}

int ChangeBot(veWorld* world, ServerApi* api, const char* name, const Change& c)
{
    veLevelEntity* entity = Cmd_FindNamedEntity(world, kBotActorStartClass, name);
    if (!entity)
        return 0;
    // Handled before the bot is looked up, so a start's origin can be changed even when no bot
    // belongs to it.
    if (c.Is("Origin") || c.Is("Posicion"))
        return ChangeBotStart(entity, c);
    Element* bot = Cmd_BotOfStart(api, veEntity_GetData(entity));
    if (!bot)
        return 0;
    BotSettings* s = Bot_Settings(bot);
    if (c.Is("Static_Bot")) {
        // One switch drives two settings and the burst: on clears the burst's start, off puts the
        // start at the burst's end when the bot has bursts switched on.
        s->staticSwitch = c.value;
        s->standFire = c.value;
        if (c.value)
            s->burstStart = 0;
        else if (s->burstSwitch)
            s->burstStart = s->burstEnd;
    } else if (c.Is("Dispara")) {
        s->armed = c.value;
    } else if (c.Is("Respawn")) {
        s->respawnSwitch = c.value;
    } else if (c.Is("Pierde_salud")) {
        bot->nonPlayerDamage = c.value;
    } else if (c.Is("Ver_en_radar")) {
        RadarBits(bot, c.value);
    } else if (c.Is("Velocidad")) {
        s->speed = static_cast<veFloat>(c.value);
        // The walk reads the mind's copy, which a respawn would reload.
        if (bot->botMind)
            bot->botMind->speed = s->speed;
    } else if (c.Is("SkillLevel")) {
        // The bot waits skill times its weapon's refire interval between
        // shots: held to the 1-10 its start reads, since 0 or less would
        // let it fire every frame.
        s->skill = c.value < kMinSkill ? kMinSkill : c.value > kMaxSkill ? kMaxSkill : c.value;
    } else if (c.Is("Inmune")) {
        bot->weaponImmunity = c.value;
    } else if (c.Is("InmuneEnergia")) {
        s->energyImmunity = c.value;
    } else if (c.Is("Altura_subir_bloque")) {
        s->maxStep = static_cast<veFloat>(c.value);
    } else if (c.Is("Altura_bajar_bloque")) {
        s->maxDrop = static_cast<veFloat>(c.value);
    } else if (c.Is("Nivel_armadura")) {
        bot->itemAmount[ItemEntry_Armour] = c.value;
        // The amount alone is not enough for the entry to count as owned, so the flag is set with
        // it, even for an amount of 0.
        bot->hasItem[ItemEntry_Armour] = 1;
    } else if (c.Is("Vidas")) {
        bot->itemAmount[ItemEntry_Lives] = c.value;
    } else if (c.Is("HealthLevel")) {
        bot->health = c.value;
        // A health of 0 is also passed on as damage with no element as its source, so the death
        // goes through the damage rules instead of being a bare number in the element.
        if (c.value == 0)
            Player_Damage(api, nullptr, bot, kKillDamage, kKillKnockback, 0, ServerApi_GetTime(api));
    } else if (c.Is("Equipo_aliado")) {
        // Only the low byte is kept: 257 becomes team 1 and -1 becomes 255.
        s->team = c.value & 0xFF;
    } else if (c.Is("Esquivar_balas")) {
        s->dodge = c.value;
    } else {
        return 0;
    }
    return 1;
}

int ChangeItemObject(veWorld* world, ServerApi* api, const char* name, const Change& c)
{
    veLevelEntity* entity = Cmd_FindNamedEntity(world, kItemObjectClass, name);
    Element* e = entity ? ItemObject_ElementOfEntity(api, veEntity_GetData(entity)) : nullptr;
    if (!e)
        return 0;
    if (c.Is("Posicion")) {
        MoveElement(e, c);
    } else if (c.Is("Ver_en_radar")) {
        RadarBits(e, c.value);
    } else if (c.Is("Boton_accion")) {
        // The state is read whole, changed in one member and written back, which keeps its other
        // members.
        ItemObjectState s = ItemObject_GetState(e);
        s.needsUseKey = c.value;
        ItemObject_SetState(e, s);
    } else {
        return 0;
    }
    return 1;
}

int ChangeCommand(veWorld* world, ServerApi* api, const char* name, const Change& c)
{
    veLevelEntity* entity = Cmd_FindNamedEntity(world, kCommandClass, name);
    if (!entity)
        return 0;
    // The enabled switch lives in the level entity's data, so it is written without looking for an
    // element; position and radar need the element and return 0 without one.
    if (c.Is("Activa")) {
        uint8_t* at = FieldBytes(entity, CommandField_Enabled, veField_Int);
        if (!at)
            return 0;
        std::memcpy(at, &c.value, sizeof c.value);
        return 1;
    }
    Element* e = Mover_ElementOfEntity(api, kCommandClass, veEntity_GetData(entity));
    if (!e)
        return 0;
    if (c.Is("Posicion"))
        MoveElement(e, c);
    else if (c.Is("Ver_en_radar"))
        RadarBits(e, c.value);
    else
        return 0;
    return 1;
}

// Serves lights and coronas alike: both take a position and a colour, while the radii and the
// visible switch are accepted for lights only.
int ChangeFx(veWorld* world, const char* name, const Change& c, bool light)
{
    CmdFxChange f{};
    if (c.Is("Posicion")) {
        f.field = CmdFxField_Position;
    } else if (c.Is("Color")) {
        f.field = CmdFxField_Colour;
    } else if (light && c.Is("MaxRadius")) {
        f.field = CmdFxField_MaxRadius;
    } else if (light && c.Is("MinRadius")) {
        f.field = CmdFxField_MinRadius;
    } else if (light && c.Is("Visible")) {
        f.field = CmdFxField_Visible;
    } else {
        return 0;
    }
    if (f.field == CmdFxField_Position || f.field == CmdFxField_Colour) {
        for (int i = 0; i < 3; ++i) {
            f.given[i] = c.given[i] ? 1 : 0;
            // A light's colour is held to 0-255, a corona's is taken as given.
            f.value[i] = f.field == CmdFxField_Colour && light ? Clamp255(c.xyz[i]) : c.xyz[i];
        }
    } else {
        // Single values travel in the first slot, and the given flags stay 0.
        f.value[0] = c.value;
    }
    return light ? FxSet_ChangeLight(world, name, &f) : FxSet_ChangeCorona(world, name, &f);
}

// The actor lit again from its colour, or its grey level while its
// colouring is off. A server without the client's actors has nothing to
// light.
void Relight(const SpecificActor& a)
{
    if (!a.actor)
        return;
    // The three parts are equal, so normalizing gives about -0.577 each, a unit direction.
    veVec3 direction{-0.3f, -0.3f, -0.3f};
    veVec3_Normalize(&direction);
    const float grey = static_cast<float>(a.lightLevel);
    const veVec3 ambient = a.colouring ? a.colour : veVec3{grey, grey, grey};
    veActor_SetLighting(&direction, a.actor, 1, kFill, kFill, kFill, ambient.x, ambient.y, ambient.z, 1, a.lightingMode,
                        0);
}

int ChangeSpecificActor(const char* name, const Change& c)
{
    SpecificActor* a = SpecificActor_FindByEntity(name);
    if (!a)
        return 0;
    if (c.Is("Resaltar")) {
        a->highlight = c.value;
        // Switching the highlight on only sets the flag; switching it off lights the actor again
        // at once from its own colour or grey.
        if (!c.value)
            Relight(*a);
    } else if (c.Is("Color")) {
        a->colour = veVec3{static_cast<float>(Clamp255(c.xyz[0])), static_cast<float>(Clamp255(c.xyz[1])),
                           static_cast<float>(Clamp255(c.xyz[2]))};
        // The colour is stored even while colouring is off, and takes effect once "Colorear"
        // switches it on.
        if (a->colouring)
            Relight(*a);
    } else if (c.Is("Colorear")) {
        a->colouring = c.value;
        // Both directions need new light, since the switch chooses between the colour and the grey
        // level.
        Relight(*a);
    } else {
        return 0;
    }
    return 1;
}

int ChangeRadar(const Change& c)
{
    RadarConfig& r = LevelRadar;
    if (c.Is("Color")) {
        for (int i = 0; i < 3; ++i)
            r.colour[i] = static_cast<float>(Clamp255(c.xyz[i]));
        // Returns early because the colour has no part in the scale and third worked out below.
        return 1;
    }
    if (c.Is("Ancho")) {
        // A width outside 50-500 is refused and the old one stays; it is not pulled to the nearest
        // limit.
        if (c.value < kRadarMinWidth || c.value > kRadarMaxWidth)
            return 0;
        r.size = c.value;
        // The scanner keeps its own copy of the width, so both must change together.
        Scanner.size = c.value;
    } else if (c.Is("Alcance")) {
        if (c.value < kRadarMinRange)
            return 0;
        r.range = static_cast<float>(c.value);
    } else {
        return 0;
    }
    // A level's radar of size 0 keeps no range scale, as its reader does.
    r.rangeScale = r.size != 0 ? r.range / static_cast<float>(r.size) * 2.0f : 0.0f;
    // Scale and third are worked out again whichever of width and range changed: width 200 with
    // range 1000 gives a scale of 10 and a third of about 66.7.
    r.third = static_cast<float>(r.size) * kRadarThird;
    return 1;
}

// The value text: everything after the field up to the next comma, blanks
// around it left out.
void CutValues(const char* p, char* out, size_t size)
{
    // Leading commas are skipped along with blanks, so " , 10 20 30 , 5" gives "10 20 30"; a text
    // of nothing but blanks and commas comes out empty.
    while (*p == ' ' || *p == '\t' || *p == ',')
        ++p;
    size_t n = 0;
    while (p[n] && p[n] != ',')
        ++n;
    veStr_CopyN(out, size, p, n);
    veStr_TrimRight(out);
}
} // namespace

int Cmd_ChangeParameter(veWorld* world, const char* entityName, ServerApi* api, const char* field, const char* values)
{
    if (!entityName || !field || !values)
        return 0;
    const ParamClass cls = ClassOf(entityName);
    Change c;
    // The class is tested first, and c holds nothing until ReadChange has filled it, so no handler
    // may run before this test.
    if (cls == Param_None || !ReadChange(field, values, &c))
        return 0;
    switch (cls) {
    case Param_Bot:
        return ChangeBot(world, api, entityName, c);
    case Param_ItemObject:
        return ChangeItemObject(world, api, entityName, c);
    case Param_Command:
        return ChangeCommand(world, api, entityName, c);
    case Param_Light:
        return ChangeFx(world, entityName, c, true);
    case Param_Corona:
        return ChangeFx(world, entityName, c, false);
    case Param_SpecificActor:
        return ChangeSpecificActor(entityName, c);
    case Param_Radar:
        return ChangeRadar(c);
    case Param_None:
        break;
    }
    return 0;
}

// Needs an entity, a field and a value, and drops a line whose entity is of no known class before
// anything is sent. Bots, item objects and commands are changed here without any sending.
void CmdRow_ChangeParameter(const CmdContext& c)
{
    char entity[kParamEntityToken];
    char field[kParamFieldToken];
    char values[kCmdArgsSize];
    const char* p = Cmd_CutWord(c.args, entity, sizeof entity);
    p = Cmd_CutWord(p, field, sizeof field);
    CutValues(p, values, sizeof values);
    if (!entity[0] || !field[0] || !values[0])
        return;
    const ParamClass cls = ClassOf(entity);
    if (cls == Param_None)
        return;
    char line[kCmdArgsSize];
    // Clients get a line rebuilt from the cut parts, so whatever followed the comma after the
    // values is not sent.
    veStr_Format(line, sizeof line, "%s %s %s", entity, field, values);
    bool here = true;
    // Lights, coronas and specific actors go to all clients and are changed here as well, whatever
    // the send returns. The radar goes to the recipients only, and the send's result decides
    // whether this program's own radar changes too.
    if (cls == Param_Light || cls == Param_Corona || cls == Param_SpecificActor)
        Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_All, line);
    else if (cls == Param_Radar)
        here = Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_Recipients, line) != 0;
    if (here)
        Cmd_ChangeParameter(c.world, entity, c.api, field, values);
}
