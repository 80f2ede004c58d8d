#include "Commands/CmdParam.h"

#include "Commands/CmdDispatch.h"

void CmdRow_ChangeParameter(const CmdContext&) {}
