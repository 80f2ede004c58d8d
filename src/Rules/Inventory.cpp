/*
 * Keeps what each player carries in rows of slots, and the table of numbered objects those slots
 * refer to. A level load fills the object table from the level's ItemObject entities, through the
 * reader that Inventory_SetGameLinks installs. Adding and using an object both turn its file name
 * into a number, pick the player's row and change a slot there, then tell the player and adjust
 * the light flags. Slot 0 of a row holds no object but the number of entries from slot 2 on, so
 * adding and removing must keep it in step. Changes to the slots raise InventoryChanged.
 */
#include "Rules/Inventory.h"

#include <cstring>

#include "Base/Text.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Host.h"
#include "Game/Level.h"
#include "Game/LevelConfig.h"
#include "Game/LevelConfigItems.h"
#include "Game/ServerApi.h"
#include "Rules/Damage.h"
#include "Rules/ItemObject.h"
#include "ShellApi/HudTables.h"
#include "World/Entities.h"

ItemObjectRow ItemObjectRows[kMaxItemObjects];

namespace {
constexpr const char* kObjectFolder = "objetos\\";
constexpr size_t kObjectFolderLength = 8;
constexpr size_t kNumberDigits = 8;
constexpr int kNetworkRoleServer = 1;
// Slot 0 is the entry counter and slot 1 the fixed entry that Inventory_ResetAll writes, so
// searches for carried objects start at 2.
constexpr int kFirstEntrySlot = 2;
constexpr const char* kLightGroup = "Luz";
constexpr const char* kFlagGroup = "Bandera";
constexpr const char* kNoName = "Sin nombre";

bool ValidNumber(int n) { return n >= 1 && n <= kObjectCount; }
bool OnlineServer() { return NetworkRole == kNetworkRoleServer; }

// A null text is copied as an empty string, so entity fields that are missing can be passed
// straight in.
void CopyCut(char* out, size_t size, const char* text, size_t kept)
{
    veStr_CopyN(out, size, text ? text : "", kept);
}

// The first text written stays: a later entity or pickup of the same object can't replace it until
// Inventory_ClearObjects empties the field.
void FillWhereEmpty(char* field, size_t size, const char* text, size_t kept)
{
    if (!field[0])
        CopyCut(field, size, text, kept);
}

// Players with a negative clientSlot get no message. The argument is passed even when the text has
// no %s to take it.
void Tell(ServerApi* api, const Element* player, const char* spanish, const char* english, const char* argument = "")
{
    if (player->clientSlot >= 0)
        ServerApi_SendText(api, player->clientSlot, 0, Game_Text(spanish, english), argument);
}

// An empty group matches nothing, not even another empty one, so objects without a group never
// block each other.
bool SameGroup(const char* a, const char* b) { return a[0] && veStr_ICompare(a, b) == 0; }

void EmptyRow(InventorySlot (&row)[kInventorySlots + 1])
{
    for (InventorySlot& slot : row)
        slot = InventorySlot{};
}

// Entries of one object share its model's actor row.
void ShareActorRow(int object, InventorySlot& entry)
{
    for (auto& row : InventoryRows)
        for (int s = kFirstEntrySlot; s <= kInventorySlots; ++s) {
            InventorySlot& other = row[s];
            if (&other == &entry || other.object != object)
                continue;
            if (entry.actorRow == 0 && other.actorRow != 0)
                entry.actorRow = other.actorRow;
            else if (entry.actorRow != 0 && other.actorRow == 0)
                other.actorRow = entry.actorRow;
        }
}

// The light flags are this machine's player's: on an online server another
// player's torch lights that player's own client (through its copy of the
// inventory), never the host's view.
bool CarriesLocalLight(const Element* player)
{
    return !OnlineServer() || player->itemAmount[ItemEntry_HostPlayer] != 0;
}

int ReadItemObjects(GameMgr* mgr) { return Inventory_RegisterItemObjects(mgr ? mgr->world : nullptr); }
} // namespace

int Inventory_Row(const Element* player)
{
    if (!player || !OnlineServer())
        return 0;
    return player->onlineCharacter < kInventoryRows ? player->onlineCharacter : 0;
}

// The fixed entry in slot 1 isn't counted, so slot 0 stays 0 here.
void Inventory_ResetAll(void)
{
    for (auto& row : InventoryRows) {
        EmptyRow(row);
        row[1].object = 1;
        row[1].selected = 1;
    }
    InventoryChanged = 1;
}

// Row 0, which Inventory_Row gives outside an online server, is refused here; only
// Inventory_ResetAll empties it.
void Inventory_ResetPlayer(int row)
{
    if (row < 1 || row >= kInventoryRows)
        return;
    EmptyRow(InventoryRows[row]);
}

// Has to run before a new level's entities are registered: registration fills only empty texts and
// zero prices, so values of the previous level would otherwise survive.
void Inventory_ClearObjects(void)
{
    for (ObjectInfo& info : Objects) {
        info = ObjectInfo{};
        info.placementDelay = kPlacementDelay;
    }
    for (ItemObjectRow& row : ItemObjectRows)
        row = ItemObjectRow{};
    ItemObject_ResetLevel();
}

// Skips the folder by its length, without comparing it, and reads the digits that follow:
// "objetos\12_objeto.act" gives 12. At most eight digits are read, so the number can't overflow an
// int. Returns 0 for a null or short name, one without leading digits, or a number outside 1 to
// kObjectCount.
int Inventory_ObjectNumber(const char* file)
{
    if (!file || std::strlen(file) <= kObjectFolderLength)
        return 0;
    const char* p = file + kObjectFolderLength;
    int number = 0;
    bool digits = false;
    for (size_t i = 0; i < kNumberDigits && p[i] >= '0' && p[i] <= '9'; ++i) {
        number = number * 10 + (p[i] - '0');
        digits = true;
    }
    return digits && ValidNumber(number) ? number : 0;
}

void Inventory_SetObjectNames(const char* name, const char* group, int number, const char* file)
{
    if (!ValidNumber(number))
        return;
    ObjectInfo& info = Objects[number];
    FillWhereEmpty(info.name, sizeof info.name, name, kObjectNameKept);
    FillWhereEmpty(info.group, sizeof info.group, group, kObjectNameKept);
    FillWhereEmpty(info.file, sizeof info.file, file, kObjectNameKept);
}

// The k-th entity of the set gets actor kItemObjectActorBase + k and row k of ItemObjectRows;
// entities past kMaxItemObjects are ignored. A missing world or set counts as success. Several
// entities may share one object number: the first non-empty text and non-zero price win, while the
// placement and home position come from the last.
int Inventory_RegisterItemObjects(veWorld* world)
{
    veEntityGroup* set = world ? veWorld_FindEntitySet(world, "ItemObject") : nullptr;
    int k = 0;
    for (veLevelEntity* entity = set ? veEntity_NextInSet(set, nullptr) : nullptr; entity && k < kMaxItemObjects;
         entity = veEntity_NextInSet(set, entity), ++k) {
        CfgEntity e;
        Cfg_Open(&e, world, entity);
        const char* file = Cfg_String(&e, ObjField_ActorFile);
        const char* name = Cfg_String(&e, ObjField_Name);
        const char* group = Cfg_String(&e, ObjField_Group);
        file = file ? file : "";
        group = group ? group : "";
        name = name && name[0] ? name : kNoName;
        char path[kObjectNameSize];
        veStr_Format(path, sizeof path, "%s%s", kObjectFolder, file);

        // The number in the file name wins; the entity's own number field is read only when the
        // name gives none.
        int number = Inventory_ObjectNumber(path);
        if (!number) {
            const int given = Cfg_Int(&e, ObjField_ObjectNumber, 0);
            if (!ValidNumber(given)) {
                char entityName[kObjectNameSize];
                veEntity_CopyName(entity, sizeof entityName, entityName);
                Game_Error("[ERROR] N\xFAmero de objeto en '%s' fuera de rango en la zorvane %s \n", file, entityName);
                // Stops the whole registration: entities before this one stay registered, later
                // ones are not read.
                return 0;
            }
            number = given;
        }
        Inventory_SetObjectNames(name, group, number, path);

        const int actor = kItemObjectActorBase + k;
        ActorLook& look = ActorSettings.look[actor];
        const int32_t appearance = Cfg_Int(&e, ObjField_Appearance, -1);
        // A missing or out-of-range appearance leaves the actor's present one untouched.
        if (appearance >= 0 && appearance <= 255)
            look.appearance = appearance;
        look.secondAppearance = Cfg_Int(&e, ObjField_SecondAppearance, 0);
        // The fraction is dropped before clamping, so 300.7 becomes 300 and then 255.
        ActorSettings.alpha[actor] = Cfg_ClampInt(veMath_Truncate(Cfg_Float(&e, ObjField_Alpha, 255.0f)), 0, 255);
        const int32_t distance = Cfg_Int(&e, ObjField_DrawDistance, 0);
        look.drawDistance = static_cast<veFloat>(distance > 0 ? distance : 0);
        ItemObjectRows[k] = ItemObjectRow{number, veStr_ICompare(group, kFlagGroup) == 0 ? 1 : 0};

        ObjectInfo& info = Objects[number];
        for (int i = 0; i < kObjectLines; ++i) {
            FillWhereEmpty(info.lines[i], sizeof info.lines[i], Cfg_String(&e, ObjField_Label1 + i), kObjectLineKept);
            FillWhereEmpty(info.moreLines[i], sizeof info.moreLines[i], Cfg_String(&e, ObjField_ActionFile1 + i),
                           kObjectLineKept);
        }
        if (info.buyPrice == 0)
            info.buyPrice = Cfg_Int(&e, ObjField_BuyPrice, 0);
        if (info.sellPrice == 0)
            info.sellPrice = Cfg_Int(&e, ObjField_SellPrice, 0);
        if (info.value == 0)
            info.value = static_cast<uint16_t>(Cfg_Int(&e, ObjField_Amount, 0));
        info.placementPending = 0;
        info.placementPosition = veVec3{0, 0, 0};
        info.placementMode = 0;
        info.placementDelay = kPlacementDelay;
        info.homePosition = Cfg_Point(&e, ObjField_Origin, veVec3{0, 0, 0});
    }
    return 1;
}

// Returns the slot used, 2 or higher, or one of the Inventory_ codes when nothing was added.
int Inventory_AddObject(Element* player, const char* displayName, ServerApi* api, const char* file, int actorRow,
                        int count)
{
    count = count < 1 ? 1 : count > kInventoryMaxCount ? kInventoryMaxCount : count;
    const int number = Inventory_ObjectNumber(file);
    if (!player || !number)
        return Inventory_NoObject;
    InventorySlot (&row)[kInventorySlots + 1] = InventoryRows[Inventory_Row(player)];
    ObjectInfo& info = Objects[number];

    // Inventory_Full also serves as "no slot found yet" in the search below.
    int result = Inventory_Full;
    // The object itself counts as a member of its group, so a second copy of a grouped object is
    // refused too; only objects without a group can stack.
    if (info.group[0]) {
        for (int s = kFirstEntrySlot; s <= kInventorySlots; ++s)
            if (ValidNumber(row[s].object) && SameGroup(Objects[row[s].object].group, info.group))
                result = Inventory_GroupCarried;
    }
    bool added = false;
    if (result != Inventory_GroupCarried) {
        int empty = 0;
        // The whole row is searched before the first empty slot is used, so an object is stacked
        // where it already lies. With slot 3 empty and the object in slot 4, the count in slot 4
        // grows.
        for (int s = kFirstEntrySlot; s <= kInventorySlots && result == Inventory_Full; ++s) {
            if (row[s].object == number) {
                // Added as an int and capped before narrowing to 16 bits, so the count can't wrap.
                const int sum = row[s].count + count;
                row[s].count = static_cast<uint16_t>(sum > kInventoryMaxCount ? kInventoryMaxCount : sum);
                result = s;
            } else if (row[s].object == 0 && !empty) {
                empty = s;
            }
        }
        if (result == Inventory_Full && empty) {
            result = empty;
            added = true;
        }
    }

    char name[kObjectNameSize];
    CopyCut(name, sizeof name, displayName, sizeof name - 1);
    if (result > 0) {
        // A name given with the pickup fills an unnamed object, and a pickup without a name then
        // borrows the object's for the message.
        if (!info.name[0])
            CopyCut(info.name, sizeof info.name, name, kObjectNameKept);
        if (!name[0])
            veStr_Copy(name, sizeof name, info.name);
        InventorySlot& entry = row[result];
        if (added) {
            entry.object = static_cast<uint16_t>(number);
            entry.count = static_cast<uint16_t>(count);
            entry.actorRow = static_cast<uint16_t>(actorRow > 0 && actorRow <= UINT16_MAX ? actorRow : 0);
            entry.selected = 0;
            ++row[0].object;
        }
        InventoryChanged = 1;
        ShareActorRow(number, entry);
        // The host shares this process's tables, so only other players are sent the change. The
        // text carries the count added, not the new total: three of object 12 go out as
        // "12_objeto.act 3" and the name.
        if (OnlineServer() && player->itemAmount[ItemEntry_HostPlayer] == 0 && Game_Imports.rules.ForwardToPlayer) {
            char args[kApiTextSize];
            veStr_Format(args, sizeof args, "%d_objeto.act %d %s", number, count, name);
            Game_Imports.rules.ForwardToPlayer(api, "PINV", player, args);
        }
    }

    switch (result) {
    case Inventory_Full:
        Tell(api, player, "Tienes el inventario lleno", "Inventory is full");
        break;
    case Inventory_GroupCarried:
        Tell(api, player, "No puedes llevar mas objetos del grupo %s", "You can't carry more items of group %s",
             info.group);
        break;
    default:
        if (name[0])
            Tell(api, player, "Nuevo objeto en tu inventario: %s", "New item in your inventory: %s", name);
        else
            Tell(api, player, "Nuevo objeto en tu inventario", "New item in your inventory");
        if (veStr_ICompare(info.group, kLightGroup) == 0) {
            if (CarriesLocalLight(player))
                GameVars.PlayerHasLight = 1;
            Tell(api, player, "Ahora tienes una fuente de luz", "Now you have a light source");
        }
        break;
    }
    return result;
}

// With take, one piece goes and the slot is emptied only at 0; without it the whole entry goes
// whatever its count. Only the first matching slot is handled unless all is set. The result is the
// object number even when the player carried none, so it doesn't prove that anything was removed.
int Inventory_UseObject(Element* player, const char* file, ServerApi* api, int take, int all, int sell)
{
    const int number = Inventory_ObjectNumber(file);
    if (!player || !number)
        return 0;
    InventorySlot (&row)[kInventorySlots + 1] = InventoryRows[Inventory_Row(player)];
    const ObjectInfo& info = Objects[number];
    for (int s = kFirstEntrySlot; s <= kInventorySlots; ++s) {
        InventorySlot& entry = row[s];
        if (entry.object != number)
            continue;
        bool remove = true;
        if (take) {
            if (entry.count > 0)
                --entry.count;
            remove = entry.count == 0;
            InventoryChanged = 1;
        }
        if (sell) {
            if (info.sellPrice > 0) {
                char line[kApiTextSize];
                // The money is paid through a command run for the player; an object with a sell
                // price of 50 runs "OPE+ DINERO 50".
                veStr_Format(line, sizeof line, "OPE+ DINERO %d", info.sellPrice);
                if (Game_Imports.rules.Execute)
                    Game_Imports.rules.Execute(api, player, line);
                if (player->clientSlot >= 0)
                    ServerApi_SendText(api, player->clientSlot, 0,
                                       Game_Text("Venta realizada. Precio: %d %s", "Sale made. Price: %d %s"),
                                       info.sellPrice, CurrencyName);
            } else {
                Tell(api, player, "No puedes vender %s", "You can't sell %s", info.name);
                remove = false;
            }
        }
        if (remove) {
            entry = InventorySlot{};
            // Keeps the entry counter from dropping below 0.
            if (row[0].object > 0)
                --row[0].object;
            InventoryChanged = 1;
            // Inventory_AddObject lets a player carry one object of a group, so the flags are
            // cleared without searching for another light.
            if (veStr_ICompare(info.group, kLightGroup) == 0) {
                if (CarriesLocalLight(player)) {
                    GameVars.PlayerHasLight = 0;
                    GameVars.PlayerLightOn = 0;
                }
                Tell(api, player, "Ya no tienes ninguna fuente de luz", "You don't have any source of light");
            }
        }
        if (!all)
            break;
    }
    return number;
}

// Lets the game rules empty one player's row through their ResetInventory hook.
void Inventory_AddRules(GameRules* rules)
{
    if (rules)
        rules->ResetInventory = Inventory_ResetPlayer;
}

void Inventory_SetGameLinks(GameMgrLinks* links)
{
    if (links)
        links->readers[LevelRead_ItemObject] = ReadItemObjects;
}
