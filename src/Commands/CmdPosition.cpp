// Where players, bots and item objects are, and where the head-up display
// draws its elements.
#include "Commands/CmdPosition.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdVars.h"
#include "Game/Element.h"
#include "Game/ServerApi.h"
#include "Rules/BotMind.h"
#include "Rules/SpecificActor.h"
#include "ShellApi/HudTables.h"
#include "World/Entities.h"
#include "World/World.h"

namespace {

constexpr size_t kModeToken = 5;
constexpr size_t kNumberToken = 15;
constexpr size_t kShortToken = 7;
constexpr size_t kNameToken = 31;

// Ties a name used in command files to its row in HudLayout; Cmd_HudElementRow searches the table
// in order.
struct HudName {
    const char* name;
    int row;
};
// Row 16 has no name: nothing moves it.
constexpr HudName kHudNames[] = {
    {"Vidas_XY", HudElem_ExtraLives},
    {"Salud_XY", HudElem_Health},
    {"Armadura_XY", HudElem_Armour},
    {"Armas_XY", HudElem_Ammo},
    {"Puntuacion_XY", HudElem_Score},
    {"Record_XY", HudElem_Record},
    {"Inventario_XY", HudElem_Inventory},
    {"Acciones_XY", HudElem_Actions},
    {"Dinero_XY", HudElem_Money},
    {"InventarioDesc_XY", HudElem_InventoryInfo},
    {"PanelObjeto_XY", HudElem_ObjectPanel},
    {"VidasNum_XY", HudElem_Lives},
    {"BanderaLleva_XY", HudElem_Flag},
    {"PanelFrags_XY", HudElem_Scoreboard},
    {"PanelChat_XY", HudElem_Chat},
    {"Radar_XY", HudElem_Scanner},
    {"Tecla_Accion_XY", HudElem_ActionKey},
    {"Barra_Salud_XY", HudElem_HealthBar},
    {"Barra_Escudo_XY", HudElem_ArmourBar},
};

// Command files get whole units: 12.7 is stored as "13".
void SetPositionVariable(const char* name, veFloat value)
{
    char text[kVarTextSize];
    veStr_Format(text, sizeof text, "%.0f", static_cast<double>(value));
    Var_Set(name, 0, text);
}


} // namespace

// With "REL 100 NO -50" a player at (10, 20, 30) goes to (110, 20, -20). All four tokens must be
// there, and if all three coordinates are "NO" the element isn't touched.
int Cmd_PlayerPosition(const char* args, Element* player)
{
    static const size_t kSizes[] = {kModeToken, kNumberToken, kNumberToken, kNumberToken};
    const CmdTokens t(args, 4, kSizes);
    if (!player || t.count < 4)
        return 1;
    bool given[3];
    bool any = false;
    for (int axis = 0; axis < 3; ++axis) {
        given[axis] = !Cmd_NotGiven(t.text[1 + axis]);
        any = any || given[axis];
    }
    if (!any)
        return 1;
    const bool relative = veStr_ICompare(t.text[0], "REL") == 0;
    veFloat* at[3] = {&player->position.x, &player->position.y, &player->position.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (!given[axis])
            continue;
        // Each number is cut to 16 bits before the base is added, so 40000 counts as -25536; the
        // sum itself is not cut.
        const veFloat base = relative ? *at[axis] : 0;
        *at[axis] = base + static_cast<veFloat>(static_cast<int16_t>(Cmd_ReadInt(t.text[1 + axis])));
    }
    // The transform repeats the position, and the previous position follows so that the move
    // doesn't appear as a distance travelled.
    player->transform.TX = player->position.x;
    player->transform.TY = player->position.y;
    player->transform.TZ = player->position.z;
    player->previousPosition = player->position;
    return 1;
}

// The name leads to the BotActorStart entity, and its data block to the bot made from it. If
// either is missing the three variables keep their former values, so a command file can't tell a
// failure from an old answer.
int Cmd_GetBotPosition(ServerApi* api, const char* args)
{
    char name[kNameToken + 1];
    veStr_Copy(name, sizeof name, args ? args : "");
    veLevelEntity* entity = Cmd_FindNamedEntity(ServerApi_GetWorld(api), kBotActorStartClass, name);
    if (const Element* bot = entity ? Cmd_BotOfStart(api, veEntity_GetData(entity)) : nullptr) {
        SetPositionVariable("POSICION_X_BOT", bot->position.x);
        SetPositionVariable("POSICION_Y_BOT", bot->position.y);
        SetPositionVariable("POSICION_Z_BOT", bot->position.z);
    }
    return 1;
}

// Nothing moves here: the target, delay and mode are stored in the object's row and
// placementPending marks them as waiting. A second command before they are used replaces the
// first.
int Cmd_ItemObjectPos(const char* args)
{
    const CmdTokens t(args, 6, kShortToken);
    if (t.count < 6)
        return 1;
    const int n = Cmd_ReadInt(t.text[0]);
    if (n < 0 || n > kObjectCount)
        return 1;
    double seconds = std::atof(t.text[1]);
    // Written as a negated comparison so that a value that is not a number becomes 0 too, along
    // with negative ones.
    if (!(seconds >= 0))
        seconds = 0;
    if (seconds > kMaxPlacementDelay)
        seconds = kMaxPlacementDelay;
    ObjectInfo& row = Objects[n];
    // Home needs ORI three times. In a mixture the word reads as the number 0, so "ORI 5 5" means
    // the point (0, 5, 5).
    bool home = true;
    for (int axis = 0; axis < 3; ++axis)
        home = home && veStr_ICompare(t.text[3 + axis], "ORI") == 0;
    veVec3 target = row.homePosition;
    if (!home) {
        float v[3];
        for (int axis = 0; axis < 3; ++axis) {
            const double d = std::atof(t.text[3 + axis]);
            v[axis] = std::isfinite(d) ? static_cast<float>(d) : 0.0f;
        }
        target = veVec3{v[0], v[1], v[2]};
    }
    row.placementPosition = target;
    row.placementPending = 1;
    row.placementDelay = static_cast<veFloat>(seconds);
    // Only "no" writes the mode; with any other word the row keeps the mode it had.
    if (veStr_ICompare(t.text[2], "no") == 0)
        row.placementMode = 1;
    return 1;
}

int Cmd_HudElementRow(const char* name)
{
    for (const HudName& h : kHudNames)
        if (name && std::strcmp(name, h.name) == 0)
            return h.row;
    return -1;
}

// Each of the three values can be left out with "NO" and then keeps its setting. An unknown
// element name changes nothing.
int Cmd_ChangeHudElement(const char* args)
{
    static const size_t kSizes[] = {kNameToken, kNumberToken, kNumberToken, kNumberToken};
    const CmdTokens t(args, 4, kSizes);
    if (t.count < 4)
        return 1;
    const int element = Cmd_HudElementRow(t.text[0]);
    if (element < 0)
        return 1;
    HudLayoutRow& row = HudLayout.rows[element];
    if (!Cmd_NotGiven(t.text[1])) {
        const int x = Cmd_ReadInt(t.text[1]);
        // On a screen 800 wide, -50 becomes 750. The sum is made in 64 bits so that adding the
        // width can't overflow.
        row.screenX = static_cast<float>(x >= 0 ? x : static_cast<int64_t>(CmdVars.screenWidth) + x);
    }
    if (!Cmd_NotGiven(t.text[2])) {
        const int y = Cmd_ReadInt(t.text[2]);
        row.screenY = static_cast<float>(y >= 0 ? y : static_cast<int64_t>(CmdVars.screenHeight) + y);
    }
    if (!Cmd_NotGiven(t.text[3]))
        row.shown = static_cast<float>(Cmd_ReadInt(t.text[3]));
    return 1;
}

void CmdRow_PlayerPosition(const CmdContext& c)
{
    // A relative move starts from each recipient's own position, while an absolute one puts them
    // all on the same point.
    Cmd_EachRecipient([&](Element* e) { Cmd_PlayerPosition(c.args, e); });
}

void CmdRow_BotPosition(const CmdContext& c) { Cmd_GetBotPosition(c.api, c.args); }

void CmdRow_ItemObjectPos(const CmdContext& c) { Cmd_ItemObjectPos(c.args); }

void CmdRow_HudElement(const CmdContext& c)
{
    // The arguments are forwarded as written, edge-relative numbers included, so each client works
    // them out with its own screen size.
    if (Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_Recipients, c.args))
        Cmd_ChangeHudElement(c.args);
}
int Cmd_GetSpecifPosition(veWorld*, const char* args)
{
    // The records are what the commands move (specif_posicion), so they,
    // not the entity data, hold where the actor stands.
    char name[kNameToken + 1];
    veStr_Copy(name, sizeof name, args ? args : "");
    // An unknown name leaves the three variables as they were.
    if (const SpecificActor* a = SpecificActor_FindByEntity(name)) {
        SetPositionVariable("POSICION_X_SPECIF", a->position.x);
        SetPositionVariable("POSICION_Y_SPECIF", a->position.y);
        SetPositionVariable("POSICION_Z_SPECIF", a->position.z);
    }
    return 1;
}

void CmdRow_SpecifPositionQuery(const CmdContext& c) { Cmd_GetSpecifPosition(c.world, c.args); }

// The entity's name is cut to 31 characters before comparing but the name asked for is not, so a
// caller has to cut a longer one itself or it can't match. A class without a set in the world
// gives null.
veLevelEntity* Cmd_FindNamedEntity(veWorld* world, const char* className, const char* name)
{
    veEntityGroup* set = world ? veWorld_FindEntitySet(world, className) : nullptr;
    for (veLevelEntity* e = set ? veEntity_NextInSet(set, nullptr) : nullptr; e; e = veEntity_NextInSet(set, e)) {
        char own[kNameToken + 1];
        veEntity_CopyName(e, sizeof own, own);
        if (veStr_ICompare(own, name) == 0)
            return e;
    }
    return nullptr;
}

Element* Cmd_BotOfStart(ServerApi* api, const uint8_t* data)
{
    if (!api || !api->NextElement || !data)
        return nullptr;
    // The link is followed backwards: each bot is asked for its start, and the answer is compared
    // by address. The data must therefore be the entity's own block, not a copy with the same
    // contents.
    for (Element* e = api->NextElement(api->owner, nullptr, kBotActorClass); e;
         e = api->NextElement(api->owner, e, kBotActorClass))
        if (Bot_FindActorStart(api, e) == data)
            return e;
    return nullptr;
}
