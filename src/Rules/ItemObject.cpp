/*
 * Places the level's item objects in the world and decides what happens when a player touches one.
 * The spawn turns one level entity into an element and packs its settings into an ItemObjectState
 * kept in the element's settings block; touch and control each work on a copy of it and must write
 * changes back. A touch passes the panel, use-key, purchase and debounce checks before it ends in
 * a pickup or, online, in the flag and base rules. The control, run per frame, later brings hidden
 * objects back, carries out placement requests and moves held, spinning and physical objects. The
 * two communicate through times such as nextTime, through the actor index (-1 means hidden) and
 * through the shared ItemObjects record, which must be reset before a level's first spawn.
 */
#include "Rules/ItemObject.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Base/Text.h"
#include "Game/Door.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelConfig.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/Server.h"
#include "Game/ServerApi.h"
#include "Game/SystemText.h"
#include "Rules/Damage.h"
#include "Rules/Inventory.h"
#include "Rules/RuleEntity.h"
#include "ShellApi/HudTables.h"
#include "World/Entities.h"

ItemObjectGlobals ItemObjects;

namespace {
constexpr const char* kObjectFolder = "objetos\\";
constexpr const char* kBaseGroup = "Base equipo ";
constexpr size_t kBaseGroupLength = 12;
constexpr uint16_t kItemObjectFlags = ElementFlag_TouchOnContact | ElementFlag_Actor;
// Both radar bits at once, 0x100 and 0x200, the same result as visibility mode 2 in RadarBits.
constexpr uint16_t kFlagStatusBits = 0x300;
constexpr veFloat kDefaultHalf = 20.0f;
constexpr veFloat kDefaultHeight = 30.0f;
constexpr veFloat kBottom = -20.0f;
constexpr veFloat kFlagHalf = 100.0f;
// Pi / 180: the entity gives its angles in degrees, while the transform functions take radians.
constexpr veFloat kDegrees = 0.017453292f;
constexpr veFloat kFirstPersonScale = 1.0f / 6.0f;
constexpr veFloat kSelectionGap = 1.0f;
constexpr int kDeathMatchCarryPlace = 29;
constexpr int kReturnExplosion = 1;
constexpr int kPanelFirstObject = 1;
constexpr uint8_t kNoMotion = 255;
// The state is copied byte for byte into the element's settings block, so a field added to
// ItemObjectState must still leave it within that size.
static_assert(sizeof(ItemObjectState) <= kElementSettingsSize, "an item object's state fits the class block");

bool OnServer(const ServerApi* api) { return api && api->side == ApiSide_Server; }

bool Hidden(const Element* e) { return e->actorIndex == -1; }

// Undoes hiding: only actorIndex is set to -1 when an object disappears, and baseActorIndex keeps
// the actor assigned at spawn.
void Show(Element* e) { e->actorIndex = static_cast<int16_t>(e->baseActorIndex); }

// Moves an element without leaving a trace of the jump: previousPosition is set equal to the new
// position, so the two do not differ by the distance moved.
void MoveTo(Element* e, const veVec3& at)
{
    e->transform.TX = at.x;
    e->transform.TY = at.y;
    e->transform.TZ = at.z;
    Element_RefreshPosition(e);
    e->previousPosition = e->position;
}

// Team 1-8 of a player: bits 13-15 of its status word hold one less.
int TeamOf(const Element* player) { return ((player->statusBits >> 13) & 7) + 1; }

// 1-8 for the groups "Base equipo A" .. "Base equipo H" (any case), else 0.
int BaseTeam(const char* group)
{
    // The length must be exactly 13, the 12 characters of the prefix and one letter, so a longer
    // name such as "Base equipo AB" is no base.
    if (std::strlen(group) != kBaseGroupLength + 1 || veStr_INCompare(group, kBaseGroup, kBaseGroupLength) != 0)
        return 0;
    const char upper = veStr_ToUpper(group[kBaseGroupLength]);
    // "Base equipo c" gives 'C' - 'A' + 1 = 3; a letter after H gives 0.
    return upper >= 'A' && upper < 'A' + kItemObjectTeams ? upper - 'A' + 1 : 0;
}

void Tell(ServerApi* api, const Element* player, const char* text)
{
    // An element with a negative client slot has no client to write to and is skipped.
    if (player->clientSlot >= 0)
        ServerApi_SendText(api, player->clientSlot, 0, "%s", text);
}

void TellAll(ServerApi* api, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TellAll(ServerApi* api, const char* format, ...)
{
    char line[kApiTextSize];
    va_list args;
    va_start(args, format);
    veStr_FormatV(line, sizeof line, format, args);
    va_end(args);
    // The finished line goes through "%s" so that a percent sign in a player's name is not read as
    // a format again.
    ServerApi_SendText(api, -1, 1, "%s", line);
}

// Sends the entry's present amount and has-item value to the player's client, so both arrays must
// be changed before the call.
void SendEntry(ServerApi* api, Element* player, int entry)
{
    if (player->clientSlot >= 0 && api->SetClientItem)
        api->SetClientItem(api->owner, player->clientSlot, entry, player->itemAmount[entry], player->hasItem[entry]);
}

veVec3 AboveBox(const Element* e) { return veVec3{e->position.x, e->position.y + e->bounds.Max.y, e->position.z}; }

// The player's money, "DINERO" of its character's variables.
int Money(const Element* player)
{
    // Without the variable reader the player counts as having no money, which refuses every
    // purchase with a price.
    if (!Game_Imports.rules.GetVariable)
        return 0;
    char value[64] = {};
    const int index = Game_Imports.shell.online ? player->onlineCharacter : 0;
    // The amount is the function's return value; the text buffer is only there because the call
    // needs one.
    return Game_Imports.rules.GetVariable(value, index, "DINERO");
}

// Offline the player is always local; online only the one whose host-player entry is set.
bool LocalPlayer(const Element* player) { return !Game_Imports.shell.online || player->itemAmount[ItemEntry_HostPlayer] != 0; }

// The level's carry-objects setting: place 29 of its first DeathMatchStart.
int32_t ReadCarryObjects(ServerApi* api)
{
    veWorld* world = ServerApi_GetWorld(api);
    const veLevelEntity* start = world ? Cfg_Next(world, "DeathMatchStart", nullptr) : nullptr;
    if (!start)
        return 0;
    CfgEntity e;
    Cfg_Open(&e, world, start);
    return Cfg_Int(&e, kDeathMatchCarryPlace, 0);
}

// Clears both bits first, so an earlier mode leaves nothing behind: mode 1 gives 0x100, mode 2
// gives 0x300, anything else gives neither.
void RadarBits(Element* e, int32_t mode)
{
    e->statusBits = static_cast<uint16_t>(e->statusBits & ~(kItemObjectRadarBit | kItemObjectRadarSecondBit));
    if (mode == 1 || mode == 2)
        e->statusBits |= kItemObjectRadarBit;
    if (mode == 2)
        e->statusBits |= kItemObjectRadarSecondBit;
}

// The use-key gate of a trigger: the action-key order while the hint is
// on, then the use button. 1 when the touch goes on.
bool UseKeyHeld(ServerApi* api, ItemObjectState& s, Element* player)
{
    const auto sendOrder = Game_Imports.movers.SendActionKeyOrder;
    // The order works with the times kept in the state copy, so the caller has to store the state
    // even when the key is not held.
    if (s.actionKeyOrder && HudLayout.rows[HudElem_ActionKey].shown != 0 && sendOrder)
        sendOrder(api, s.actionKeyTimes, player);
    const MoveCmd* move = ServerApi_GetClientMove(api, player->clientSlot);
    return move && (move->buttons & MoveButton_Use);
}

// The debounce of the trigger's mode; 1 when the touch goes on.
bool Debounced(ItemObjectState& s, int p, veFloat now)
{
    // Mode 0 measures the gap since the last touch, and a refused touch restarts it too: a player
    // who stays in contact is let through once, then again only after a pause of at least
    // kMoverTouchDebounce. Other modes wait for the player's nextAllowedTime, which pickups, flag
    // events and placements set.
    if (s.debounceMode == 0) {
        const bool recent = now - s.lastTouchTime[p] < kMoverTouchDebounce;
        s.lastTouchTime[p] = now;
        return !recent;
    }
    return !(now < s.nextAllowedTime[p]);
}

// The flag and the bases of an online capture-the-flag game. The touch
// ends here for them in every online game.
void CaptureTheFlag(ServerApi* api, Element* self, ItemObjectState& s, Element* player, int p, veFloat now)
{
    // In other online modes a touch of the flag or a base has no effect, since the caller ends the
    // touch after this function.
    if (ItemObjects.gameMode != 1)
        return;
    char team[64];
    Game_TeamName(TeamOf(player), team, sizeof team);
    if (s.isFlag) {
        Tell(api, player, Game_Text("** Has recogido la bandera **", "** You picked the flag **"));
        TellAll(api, Game_Text("El jugador %s del equipo %s lleva ahora la bandera",
                               "The player %s of team %s now carries the flag"),
                player->playerName, team);
        // Being the carrier is recorded in the amount, the has-item value and the status bit;
        // bringing the flag home clears all three again. WatchFlagCarrier and the base check rely
        // on the amount.
        player->itemAmount[ItemEntry_FlagCarrier] = 1;
        player->hasItem[ItemEntry_FlagCarrier] = 1;
        SendEntry(api, player, ItemEntry_FlagCarrier);
        player->statusBits |= StatusBit_FlagCarrier;
        // The generation is stored with the pointer because an element can be freed and reused;
        // the position is the drop place should the carrier vanish before the next control run.
        ItemObjects.flagCarrier = player;
        ItemObjects.flagCarrierGeneration = Element_Generation(player);
        ItemObjects.flagCarrierPosition = player->position;
        s.nextAllowedTime[p] = now + kItemObjectFlagHoldOff;
        const veVec3 at = AboveBox(player);
        ServerApi_PlaySoundAt(api, kItemObjectSound, &at);
        // The flag is only hidden, not marked carried, so its control can show it again once a
        // drop is requested.
        self->actorIndex = -1;
        return;
    }
    s.nextAllowedTime[p] = now + kItemObjectFlagHoldOff;
    // Standing on a base counts as a win only when its team is the player's own and the player
    // carries the flag; the other two cases just get a message.
    if (s.teamBase != TeamOf(player)) {
        Tell(api, player, Game_Text("Estas en una base enemiga", "You are in a enemy base"));
    } else if (player->itemAmount[ItemEntry_FlagCarrier]) {
        TellAll(api,
                Game_Text("*** El jugador %s del equipo %s ha conseguido llevar la bandera a la base",
                          "*** The player %s of team %s has achieved to bring the flag to the base"),
                player->playerName, team);
        TellAll(api,
                Game_Text("*** Felicidades. El equipo %s es el ganador",
                          "*** Congratulations. The team %s is the winner"),
                team);
        TellAll(api, "[SISTEMA]GAMEOVER_BANDERA_BASE:%i:%s#%s", ItemObjects.gameMode, player->playerName, team);
        player->statusBits = static_cast<uint16_t>(player->statusBits & ~StatusBit_FlagCarrier);
        player->itemAmount[ItemEntry_FlagCarrier] = 0;
        player->hasItem[ItemEntry_FlagCarrier] = 0;
        SendEntry(api, player, ItemEntry_FlagCarrier);
        // No drop is requested here, so the flag stays hidden after it has been brought home.
        ItemObjects.flagCarrier = nullptr;
    } else {
        Tell(api, player,
             Game_Text("Has alcanzado tu base, pero no llevas la bandera",
                       "You're on your own base, but do not bring the flag"));
    }
}

// A carried flag follows its carrier for the drop; a carrier who left the
// game (its element freed, or its slot handed to a newcomer) drops it where
// it was last seen. A carrier who died has already asked for the drop, and
// one who brought the flag home carries it no more: both are forgotten.
void WatchFlagCarrier()
{
    ItemObjectGlobals& g = ItemObjects;
    if (!g.flagCarrier)
        return;
    // Gives null when the element no longer has the stored generation, so a newcomer in the same
    // slot is not taken for the carrier.
    Element* carrier = Element_IfSame(g.flagCarrier, g.flagCarrierGeneration);
    if (carrier && carrier->itemAmount[ItemEntry_FlagCarrier]) {
        g.flagCarrierPosition = carrier->position;
        return;
    }
    g.flagCarrier = nullptr;
    // A request already waiting keeps its position and is not overwritten with the last seen one.
    if (!carrier && !g.flagDropRequest)
        ItemObject_DropFlag(g.flagCarrierPosition);
}

// A purchase at a for-sale object. 1 when the pickup follows.
bool Buy(ServerApi* api, ItemObjectState& s, Element* player, veFloat now)
{
    // Needs an object number within the table; the touch checks that before it calls.
    const ObjectInfo& info = Objects[s.objectNumber];
    // The price text has one timer per object, not per player: it is sent at most once in 5
    // seconds whoever touches it.
    if (now >= s.nextPriceTextTime && player->clientSlot >= 0) {
        s.nextPriceTextTime = now + kItemObjectPriceGap;
        ServerApi_SendText(api, player->clientSlot, 0,
                           Game_Text("Objeto %s con un precio de %i %s", "Object %s priced at %i %s"), info.name,
                           info.buyPrice, CurrencyName);
    }
    // The move's value is a 1-based index into ActionWords, so it is checked against 1 to
    // kActionWords before 1 is subtracted.
    const MoveCmd* move = ServerApi_GetClientMove(api, player->clientSlot);
    if (!move || !(move->buttons & MoveButton_Use) || move->value < 1 || move->value > kActionWords ||
        !(now > player->nextSelectionTime))
        return false;
    // Set before the word is checked, so any selected action, not only a purchase, uses up the
    // player's one-second gap.
    player->nextSelectionTime = now + kSelectionGap;
    const char* action = ActionWords[move->value - 1];
    if ((veStr_ICompare(action, "Comprar") != 0 && veStr_ICompare(action, "Buy") != 0) || move->item != 0)
        return false;
    if (player->clientSlot >= 0)
        ServerApi_SendText(api, player->clientSlot, 0, Game_Text("ACCION: %s %s", "ACTION: %s %s"), action, info.name);
    // Having exactly the price is enough: with a price of 50, 50 passes and 49 is refused.
    if (Money(player) < info.buyPrice) {
        Tell(api, player,
             Game_Text("No tienes suficiente dinero para esta compra",
                       "You don't have enough money for this purchase"));
        return false;
    }
    char line[kApiTextSize];
    // The price is charged by a command line run for the player; a price of 50 gives "OPE- DINERO
    // 50".
    veStr_Format(line, sizeof line, "OPE- DINERO %d", info.buyPrice);
    if (Game_Imports.rules.Execute)
        Game_Imports.rules.Execute(api, player, line);
    Tell(api, player, Game_Text("Compra realizada", "Purchase made"));
    SysLines.objectPanel = kPanelFirstObject;
    return true;
}

// Runs the object's command file and then, as its settings say, adds it to the inventory and takes
// it out of the world. A failing file or a refused inventory entry ends it early and leaves the
// object visible.
void Pickup(ServerApi* api, Element* self, ItemObjectState& s, Element* player, int p, veFloat now)
{
    // Both hold-offs start before anything can fail, so a refused pickup also holds the object's
    // control, and this player's next touch in the modes that read nextAllowedTime, for 2 seconds.
    s.nextTime = now + kItemObjectHoldOff;
    s.nextAllowedTime[p] = now + kItemObjectHoldOff;
    // Stored before the command file runs, because the state is read back from the element
    // afterwards; an unsaved change would be lost there.
    ItemObject_SetState(self, s);
    if (!s.canPickUp) {
        Tell(api, player, Game_Text("No puedes recogerlo", "You can't pick it up"));
        return;
    }
    char number[16];
    veStr_Format(number, sizeof number, "%d", s.objectNumber);
    // Set before the file runs so that its commands can tell which object started them.
    Rules_SetVariable("EVENTO_NUM_OBJETO", number);
    Rules_SetVariable("EVENTO_NOM_ITEMOBJECT", s.entityName);
    if (!Rules_RunFile(api, s.commandFile, player))
        return;
    // The file may have moved the object or the clock on: read both again.
    s = ItemObject_GetState(self);
    now = ServerApi_GetTime(api);
    if (s.addToInventory) {
        char file[kObjectNameSize];
        // Builds a name from which the number can be read back: object 7 gives "objetos\7", and
        // the text after the first 8 characters is "7".
        veStr_Format(file, sizeof file, "%s%d", kObjectFolder, s.objectNumber);
        // Used slots start at 2, while the results for no object, full and group carried are 0, -1
        // and -2, so anything below 1 means nothing was added.
        if (Inventory_AddObject(player, "", api, file, self->baseActorIndex, s.amount) < 1)
            return;
    }
    self->actorIndex = -1;
    // An object that never respawns stays in use as a carried one if the level allows it. Its
    // touch is removed so that nobody picks it up again, and nextTime is set to now so the control
    // can hold it in view at once.
    if (!s.respawns && ItemObjects.carryObjects) {
        s.carried = 1;
        self->movementState = MoveState_Carried;
        self->touch = nullptr;
        s.nextTime = now;
    } else {
        // The control does nothing until this time and then shows the object again if it respawns;
        // otherwise it stays hidden until a placement.
        s.nextTime = now + s.respawnDelay;
    }
    ItemObject_SetState(self, s);
    const veVec3 at = AboveBox(player);
    ServerApi_PlaySoundAt(api, kItemObjectSound, &at);
}

// The carried object of the selected inventory slot, held in front of the
// local player's view while the inventory panel is open.
void HoldInView(Element* e, const ItemObjectState& s)
{
    int selected = 0;
    // Starts at slot 2 because slot 1 holds object 1, the fixed entry; row 0 is the local player's
    // inventory.
    for (int slot = 2; slot <= kInventorySlots; ++slot)
        if (InventoryRows[0][slot].selected)
            selected = InventoryRows[0][slot].object;
    // Runs on each control call, so closing the panel or selecting another object hides this one
    // again.
    if (!ClientHudState.inventoryOpen || selected == 0 || selected != s.objectNumber) {
        e->actorIndex = -1;
        return;
    }
    veVec3 at{0, 0, 0};
    Player_ViewPoint(&at);
    MoveTo(e, at);
    // Always computed from baseScale, never from the present scale, so repeated calls do not
    // shrink it further: a base of 3 gives 0.5 in first person.
    e->scale = GameVars.FirstPersonView ? s.baseScale * kFirstPersonScale : s.baseScale;
    Show(e);
}
} // namespace

// Returns a copy: changes to it have no effect on the element until ItemObject_SetState stores
// them.
ItemObjectState ItemObject_GetState(const Element* e)
{
    ItemObjectState s;
    std::memcpy(&s, e->settings, sizeof s);
    return s;
}

void ItemObject_SetState(Element* e, const ItemObjectState& s) { std::memcpy(e->settings, &s, sizeof s); }

void ItemObject_ResetLevel(void)
{
    const int32_t mode = ItemObjects.gameMode;
    // The count returns to 0 as well, which makes the next spawn the level's first and so has it
    // read the carry-objects setting again.
    ItemObjects = ItemObjectGlobals{};
    ItemObjects.gameMode = mode;
}

// Only notes the request; the flag's control moves and shows the flag when it next runs past its
// nextTime while the flag is hidden.
void ItemObject_DropFlag(const veVec3& position)
{
    ItemObjects.flagDropRequest = 1;
    ItemObjects.flagDropPosition = position;
}

int ItemObject_Spawn(ServerApi* api, Element* e, void* entityData, const char* entityName)
{
    if (!e)
        return 1;
    const char* name = entityName ? entityName : "";
    // Counted before any check, so an entity that fails still uses up its number and the later
    // ones keep the actor index that matches their place in the level.
    const int n = ItemObjects.count++;
    if (n >= kMaxItemObjects)
        return 1;
    if (n == 0)
        ItemObjects.carryObjects = ReadCarryObjects(api);
    // The third object, n = 2, gets kItemObjectActorBase + 2.
    const int16_t actor = static_cast<int16_t>(kItemObjectActorBase + n);
    e->actorIndex = actor;
    e->baseActorIndex = static_cast<uint16_t>(actor);
    RuleEntity entity;
    if (!entityData || !entity.Open(api, kItemObjectClass, entityData)) {
        Game_Error("[ERROR 01] Datos perdidos de la zorvane %s \n", name);
        e->actorIndex = -1;
        return 1;
    }

    e->bounds = veExtBox{{-kDefaultHalf, -kDefaultHalf, -kDefaultHalf}, {kDefaultHalf, kDefaultHeight, kDefaultHalf}};
    e->control = ItemObject_Control;
    e->touch = ItemObject_Touch;
    e->scale = 1;
    e->motion = kNoMotion;
    e->flags = kItemObjectFlags;
    veXform_SetIdentity(&e->transform);
    veXform_RotateX(&e->transform, entity.Float(ObjField_RotX) * kDegrees);
    veXform_RotateY(&e->transform, entity.Float(ObjField_RotY) * kDegrees);
    veXform_RotateZ(&e->transform, entity.Float(ObjField_RotZ) * kDegrees);

    ItemObjectState s{};
    const veFloat scale = entity.Float(ObjField_Scale, 1.0f);
    // A scale that is not a finite number falls back to 1; baseScale keeps the result for
    // restoring the size after the object was held in view.
    e->scale = std::isfinite(scale) ? scale : 1.0f;
    s.baseScale = e->scale;
    s.respawns = entity.Int(ObjField_Respawns);
    s.spins = entity.Int(ObjField_Spins);
    s.canPickUp = entity.Int(ObjField_CanPickUp);
    s.addToInventory = entity.Int(ObjField_AddToInventory);
    const veFloat delay = entity.Float(ObjField_RespawnDelay);
    // A negative or non-finite delay becomes 0, so nextTime stays a usable time.
    s.respawnDelay = std::isfinite(delay) && delay > 0 ? delay : 0;
    s.amount = entity.Int(ObjField_Amount);
    s.showsPanel = entity.Int(ObjField_ShowsPanel);
    s.needsUseKey = entity.Int(ObjField_NeedsUseKey);
    s.physical = entity.Int(ObjField_Physical);
    s.returnsHome = entity.Int(ObjField_ReturnsHome);
    s.actionKeyOrder = entity.Int(ObjField_ActionKeyOrder);
    s.debounceMode = entity.Int(ObjField_DebounceMode);
    veStr_Copy(s.entityName, sizeof s.entityName, name);
    veStr_Copy(s.commandFile, sizeof s.commandFile, entity.Text(ObjField_CommandFile));
    veStr_Copy(e->playerName, sizeof e->playerName, name);

    const char* file = entity.Text(ObjField_ActorFile);
    char path[kObjectNameSize];
    veStr_Format(path, sizeof path, "%s%s", kObjectFolder, file);
    // The file name decides the number, "07_llave.act" giving 7; the entity's own number field is
    // used only when the name gives none, and only from 1 to kObjectCount.
    int number = Inventory_ObjectNumber(path);
    if (!number) {
        const int32_t given = entity.Int(ObjField_ObjectNumber);
        if (given >= 1 && given <= kObjectCount)
            number = given;
        else
            Game_Error("[ERROR] N\xFAmero de objeto en '%s' fuera de rango en la zorvane %s \n", file, name);
    }
    if (api && api->SetActorIndex)
        api->SetActorIndex(api->owner, actor, "", path);

    // Takes the absolute value, so -15 gives a half width of 15 and the box's minimum stays below
    // its maximum.
    auto half = [&entity](int place, veFloat fallback) {
        const veFloat v = entity.Float(place, fallback);
        return std::isfinite(v) ? std::fabs(v) : fallback;
    };
    const veFloat hx = half(ObjField_HalfWidthX, kDefaultHalf);
    const veFloat hz = half(ObjField_HalfWidthZ, kDefaultHalf);
    const veFloat height = entity.Float(ObjField_Height, kDefaultHeight);
    e->bounds = veExtBox{{-hx, kBottom, -hz}, {hx, std::isfinite(height) ? height : kDefaultHeight, hz}};
    RadarBits(e, entity.Int(ObjField_Visibility));

    const char* group = entity.Text(ObjField_Group);
    // Only the first object of the flag group becomes the flag; later ones in the level stay
    // ordinary objects.
    if (!ItemObjects.levelHasFlag && veStr_ICompare(group, kItemObjectFlagGroup) == 0) {
        e->bounds.Min.x = e->bounds.Min.z = -kFlagHalf;
        e->bounds.Max.x = e->bounds.Max.z = kFlagHalf;
        e->statusBits |= kFlagStatusBits;
        ItemObjects.levelHasFlag = 1;
        ItemObjects.flagActor = actor;
        s.isFlag = 1;
        // The flag must come back through a drop request alone; with respawns set, the control
        // would show it again while a player carries it.
        s.respawns = 0;
    }
    s.teamBase = BaseTeam(group);
    if (s.teamBase)
        s.respawns = 0;

    s.origin = entity.Point(ObjField_Origin);
    // Comes after the rotations, since it writes the transform's translation directly and
    // refreshes the position from the finished transform.
    MoveTo(e, s.origin);
    s.forSale = entity.Int(ObjField_BuyPrice) > 0;
    s.objectNumber = number;
    // The state was built in a local variable, so every setting above takes effect only with this
    // store.
    ItemObject_SetState(e, s);
    return 1;
}

int ItemObject_Touch(ServerApi* api, Element* self, Element* player, veFloat)
{
    // Touches count on the server alone, where the state and the inventories are decided.
    if (!OnServer(api) || !self || !player || player == self)
        return 1;
    ItemObjectState s = ItemObject_GetState(self);
    if (s.carried || PlayerCtl.gameOver || player->clientSlot == -1 || player->movementState == MoveState_Dying ||
        player->movementState == MoveState_Dead)
        return 1;
    const veFloat now = ServerApi_GetTime(api);
    const int p = Mover_PlayerIndex(player);
    // A number outside the table becomes 0, which the purchase check below excludes before it
    // indexes Objects.
    const int object = s.objectNumber >= 0 && s.objectNumber <= kObjectCount ? s.objectNumber : 0;

    if (s.showsPanel) {
        SysLines.objectPanel = static_cast<uint16_t>(object);
        // The host's own panel is opened directly through its timer; a remote player's client is
        // told by a text order, at most once in 4 seconds per object.
        if (LocalPlayer(player)) {
            SysLines.objectPanelTimer = kHudTimerRequest;
        } else if (now >= s.nextPanelOrderTime) {
            s.nextPanelOrderTime = now + kItemObjectPanelGap;
            ServerApi_SendText(api, player->clientSlot, 0, "[SISTEMA]ORDEN_CLIENTE:ORDEN_PANOBJ#%i#", object);
        }
    }
    if (s.needsUseKey && !UseKeyHeld(api, s, player)) {
        // Stored although the touch ends, since the panel time and the action-key times may have
        // changed in the copy.
        ItemObject_SetState(self, s);
        return 1;
    }
    // An object for sale ends the touch here, bought or not, and does not pass the debounce; the
    // player's selection gap spaces out purchases instead.
    if (object > 0 && Objects[object].buyPrice > 0 && s.forSale) {
        const bool bought = Buy(api, s, player, now);
        ItemObject_SetState(self, s);
        if (bought)
            Pickup(api, self, s, player, p, now);
        return 1;
    }
    const bool through = Debounced(s, p, now);
    // Stored before the result is looked at, because in mode 0 a refused touch also moves
    // lastTouchTime.
    ItemObject_SetState(self, s);
    if (!through)
        return 1;
    // Offline the flag and the bases go on to the ordinary pickup below.
    if (Game_Imports.shell.online && (s.isFlag || s.teamBase)) {
        CaptureTheFlag(api, self, s, player, p, now);
        ItemObject_SetState(self, s);
        return 1;
    }
    Pickup(api, self, s, player, p, now);
    return 1;
}

int ItemObject_Control(ServerApi* api, Element* e, Element*, veFloat dt)
{
    if (!e)
        return 1;
    ItemObjectState s = ItemObject_GetState(e);
    const veFloat now = ServerApi_GetTime(api);
    // Comes before the nextTime check so that the carrier's position is followed even while the
    // flag itself is held off.
    if (s.isFlag)
        WatchFlagCarrier();
    if (now < s.nextTime)
        return 1;
    if (Hidden(e) && s.isFlag && ItemObjects.flagDropRequest) {
        // Clears any rotation from spinning or physics, so the flag reappears with the identity
        // orientation at the drop place.
        veXform_SetIdentity(&e->transform);
        MoveTo(e, ItemObjects.flagDropPosition);
        ItemObjects.flagDropRequest = 0;
        ServerApi_Explosion(api, kReturnExplosion, &e->position, kItemObjectReturnSound);
        Show(e);
    }
    if (Hidden(e) && s.respawns && !s.carried) {
        // Without returnsHome the object reappears where it was hidden, which can differ from its
        // origin if it was moved.
        if (s.returnsHome)
            MoveTo(e, s.origin);
        e->angleTimer = 0;
        ServerApi_Explosion(api, kReturnExplosion, &e->position, kItemObjectReturnSound);
        Show(e);
    }
    // The request belongs to the object number, not to one element: if several share a number, the
    // first whose control gets here takes it and clears it.
    if (s.objectNumber >= 1 && s.objectNumber <= kObjectCount && Objects[s.objectNumber].placementPending) {
        ObjectInfo& row = Objects[s.objectNumber];
        row.placementPending = 0;
        MoveTo(e, row.placementPosition);
        const veFloat delay = std::isfinite(row.placementDelay) ? row.placementDelay : 0;
        // Holds off the control and, in the modes that read nextAllowedTime, every player alike: a
        // delay of 3 at time 100 sets all these times to 103, so the one who put it down does not
        // pick it up at once.
        s.nextTime = now + delay;
        for (veFloat& t : s.nextAllowedTime)
            t = now + delay;
        // A carried object is out of the world even while the view holds it.
        if (Hidden(e) || s.carried) {
            Show(e);
            s.carried = 0;
            // Reverses what the pickup and the view holding changed: the scale, the carried
            // movement state and the removed touch function.
            e->scale = s.baseScale;
            e->movementState = MoveState_Ground;
            e->touch = ItemObject_Touch;
            // With mode 1 the placed object is no longer for sale and needs no use key, so a plain
            // touch can pick it up.
            if (row.placementMode == 1) {
                s.forSale = 0;
                s.needsUseKey = 0;
            }
        }
        ItemObject_SetState(e, s);
    }
    if (ItemObjects.carryObjects && s.carried)
        HoldInView(e, s);
    if (s.spins) {
        // The position is saved and set again because rotating the transform can turn its
        // translation too, which would swing the object around the world's origin.
        const veVec3 at = e->position;
        // The angle follows the frame time: a frame of 0.05 seconds turns it by 0.1 radians.
        veXform_RotateY(&e->transform, kItemObjectSpin * dt);
        MoveTo(e, at);
    }
    // A carried object is left out because its place comes from the player's view.
    if (s.physical && !s.carried)
        Physics_MoveElement(api, e, kItemObjectGravity, kItemObjectBounce, 1, dt);
    return 1;
}

Element* ItemObject_ElementOfEntity(ServerApi* api, const void* entityData)
{
    return Mover_ElementOfEntity(api, kItemObjectClass, entityData);
}

void ItemObject_AddRules(GameRules* rules)
{
    if (!rules)
        return;
    rules->controls[kItemObjectControl] = ItemObject_Control;
    // Only the spawn and the control go into the table; the spawn itself puts the touch function
    // on each element.
    rules->spawn[RuleClass_ItemObject] = ItemObject_Spawn;
}
