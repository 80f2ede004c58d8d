#pragma once
// Inventory commands: pinv, qinvuso, qinv, qtin, qinvvender and dame_objeto_inventario.
// The dispatcher calls each handler at its table row; every handler does
// nothing until its command lands.

struct CmdContext;

void CmdRow_GiveObject(const CmdContext& c);
void CmdRow_UseObject(const CmdContext& c);
void CmdRow_TakeObject(const CmdContext& c);
void CmdRow_HasObject(const CmdContext& c);
void CmdRow_SellObject(const CmdContext& c);
void CmdRow_InventoryObject(const CmdContext& c);
