#pragma once
// The inventory commands: pinv gives the event player an object, qinvuso
// uses pieces of it, qinv and qtin remove its first or every entry,
// qinvvender sells the object the inventory menu selected, and
// dame_objeto_inventario counts the pieces a player carries. The inventory
// itself is Rules/Inventory.h; these parse the arguments and pick its
// operation and switches.
//
// Objects are named by their file name in "objetos\" without the folder
// ("07_llave.act") or by their bare number ("7"). On an online server
// qinvuso, qinv, qtin and qinvvender also send their line to the event
// player's client, whose copy of its inventory follows, and run here
// whatever the send reports; pinv reaches the client as the "PINV" line the
// inventory sends. One thread, inside a command file or a forwarded line.

struct CmdContext;
struct Element;
struct ServerApi;

// pinv FILE COUNT NAME: COUNT (1-99) of the object of FILE, shown as NAME,
// for the event player. 1.
int Cmd_PutInventory(const char* args, Element* player, ServerApi* api);
// dame_objeto_inventario N VAR: the pieces of object N the player carries
// (the sum over its entries) into VAR, "0" for none. 1.
int Cmd_GetInventoryObject(Element* player, const char* args);

// The dispatcher's rows 75-80.
void CmdRow_GiveObject(const CmdContext& c);
void CmdRow_UseObject(const CmdContext& c);
void CmdRow_TakeObject(const CmdContext& c);
void CmdRow_TakeAllObjects(const CmdContext& c);
void CmdRow_SellObject(const CmdContext& c);
void CmdRow_InventoryObject(const CmdContext& c);
