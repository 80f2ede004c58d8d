#include "Commands/CmdHud.h"

#include "Commands/CmdDispatch.h"

void CmdRow_BarOn(const CmdContext&) {}
void CmdRow_BarOff(const CmdContext&) {}
void CmdRow_BarValue(const CmdContext&) {}
void CmdRow_BarVisible(const CmdContext&) {}
void CmdRow_BarHidden(const CmdContext&) {}
void CmdRow_MessageOn(const CmdContext&) {}
void CmdRow_MessageOff(const CmdContext&) {}
void CmdRow_OverlayOn(const CmdContext&) {}
void CmdRow_OverlayOff(const CmdContext&) {}
void CmdRow_OverlayImage(const CmdContext&) {}
