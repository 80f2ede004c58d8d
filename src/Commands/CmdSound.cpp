#include "Commands/CmdSound.h"

#include "Commands/CmdDispatch.h"

void CmdRow_SoundFx(const CmdContext&) {}
void CmdRow_BackgroundSound(const CmdContext&) {}
