#pragma once
// Dialogues: dial and opci.
// The dispatcher calls each handler at its table row; every handler does
// nothing until its command lands.

struct CmdContext;

void CmdRow_Dialogue(const CmdContext& c);
void CmdRow_DialogueOptions(const CmdContext& c);
