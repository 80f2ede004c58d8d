#include "Commands/CmdInventory.h"

#include "Commands/CmdDispatch.h"

void CmdRow_GiveObject(const CmdContext&) {}
void CmdRow_UseObject(const CmdContext&) {}
void CmdRow_TakeObject(const CmdContext&) {}
void CmdRow_HasObject(const CmdContext&) {}
void CmdRow_SellObject(const CmdContext&) {}
void CmdRow_InventoryObject(const CmdContext&) {}
