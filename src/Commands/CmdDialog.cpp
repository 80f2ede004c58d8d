#include "Commands/CmdDialog.h"

#include "Commands/CmdDispatch.h"

void CmdRow_Dialogue(const CmdContext&) {}
void CmdRow_DialogueOptions(const CmdContext&) {}
