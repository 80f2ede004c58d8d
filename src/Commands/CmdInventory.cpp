// The inventory commands.
#include "Commands/CmdInventory.h"

#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdVars.h"
#include "Game/Element.h"
#include "Rules/Inventory.h"
#include "ShellApi/HudTables.h"

namespace {

constexpr size_t kFileKept = 31;
constexpr size_t kCountKept = 7;
constexpr size_t kNameKept = kVarTextSize - 1;
constexpr int kFirstEntrySlot = 2;
constexpr int kLastInventoryRow = 15;
constexpr const char* kSelectedObjectVar = "OBJETO_SELECCIONADO";
constexpr const char* kSelectedActionVar = "ACCION_SELECCIONADA";

// The operations take the object's path: "objetos\" and the name.
void ObjectPath(char (&out)[kCmdTextSize], const char* object)
{
    veStr_Format(out, sizeof out, "objetos\\%s", object);
}

void ForwardToEventPlayer(const CmdContext& c)
{
    Cmd_ForwardToClients(c.api, c.word, c.player, CmdForward_EventPlayer, c.args);
}

// qinv and qtin: the whole argument text names the object.
void Remove(const CmdContext& c, int all)
{
    ForwardToEventPlayer(c);
    char object[kVarTextSize];
    veStr_Copy(object, sizeof object, c.args);
    char path[kCmdTextSize];
    ObjectPath(path, object);
    Inventory_UseObject(c.player, path, c.api, 0, all, 0);
}

// A sale credits the seller through an "OPE+ DINERO" line, and that
// command acts on the recipient list: the list holds the seller alone for
// the sale, so a script that selected several players does not pay them
// all.
void Sell(Element* player, const char* path, ServerApi* api)
{
    Element* kept[kRecipientSlots];
    std::memcpy(kept, CmdDispatch.recipients, sizeof kept);
    for (Element*& e : CmdDispatch.recipients)
        e = nullptr;
    CmdDispatch.recipients[0] = player;
    Inventory_UseObject(player, path, api, 0, 0, 1);
    std::memcpy(CmdDispatch.recipients, kept, sizeof kept);
}

} // namespace

int Cmd_PutInventory(const char* args, Element* player, ServerApi* api)
{
    static const size_t kKeep[] = {kFileKept, kCountKept, kNameKept};
    if (!player)
        return 1;
    const CmdTokens t(args, 3, kKeep);
    if (t.count < 3)
        return 1;
    char path[kCmdTextSize];
    ObjectPath(path, t.text[0]);
    Inventory_AddObject(player, t.text[2], api, path, 0, Cmd_ReadInt(t.text[1]));
    return 1;
}

int Cmd_GetInventoryObject(Element* player, const char* args)
{
    static const size_t kKeep[] = {kCountKept, kNameKept};
    if (!player)
        return 1;
    const CmdTokens t(args, 2, kKeep);
    if (t.count < 2)
        return 1;
    const int object = Cmd_ReadInt(t.text[0]);
    int pieces = 0;
    // Characters above 15 have no inventory row of their own.
    const bool ownRow = !Cmd_OnlineServer() || player->onlineCharacter <= kLastInventoryRow;
    if (ownRow && object > 0) {
        const InventorySlot (&row)[kInventorySlots + 1] = InventoryRows[Inventory_Row(player)];
        for (int s = kFirstEntrySlot; s <= kInventorySlots; ++s)
            if (row[s].object == object)
                pieces += row[s].count;
    }
    char value[kVarTextSize];
    veStr_Format(value, sizeof value, "%i", pieces);
    Var_Set(t.text[1], 0, value);
    return 1;
}

void CmdRow_GiveObject(const CmdContext& c) { Cmd_PutInventory(c.args, c.player, c.api); }

// qinvuso OBJECT COUNT: COUNT pieces of the object's first entries, one
// piece per use; 0 or nothing is one piece, at most 99, below 0 none.
void CmdRow_UseObject(const CmdContext& c)
{
    char object[kVarTextSize];
    const char* rest = Cmd_CutWord(c.args, object, sizeof object);
    if (!object[0])
        return;
    ForwardToEventPlayer(c);
    char countText[kVarTextSize];
    veStr_Copy(countText, sizeof countText, *rest ? rest + 1 : "");
    int count = Cmd_ReadInt(countText);
    if (count < 0)
        return;
    if (count == 0)
        count = 1;
    if (count > kInventoryMaxCount)
        count = kInventoryMaxCount;
    char path[kCmdTextSize];
    ObjectPath(path, object);
    for (int i = 0; i < count; ++i)
        Inventory_UseObject(c.player, path, c.api, 1, 0, 0);
}

void CmdRow_TakeObject(const CmdContext& c) { Remove(c, 0); }
void CmdRow_TakeAllObjects(const CmdContext& c) { Remove(c, 1); }

void CmdRow_SellObject(const CmdContext& c)
{
    ForwardToEventPlayer(c);
    char value[kVarTextSize];
    const int object = Var_Get(value, 0, kSelectedObjectVar);
    Var_Get(value, 0, kSelectedActionVar);
    if (object <= 0 || (veStr_ICompare(value, "Vender") != 0 && veStr_ICompare(value, "Sell") != 0))
        return;
    char number[kVarTextSize];
    veStr_Format(number, sizeof number, "%d", object);
    char path[kCmdTextSize];
    ObjectPath(path, number);
    Sell(c.player, path, c.api);
}

void CmdRow_InventoryObject(const CmdContext& c)
{
    Element* first = CmdDispatch.recipients[0] ? CmdDispatch.recipients[0] : c.player;
    Cmd_GetInventoryObject(first, c.args);
}
