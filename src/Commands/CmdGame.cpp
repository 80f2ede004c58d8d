#include "Commands/CmdGame.h"

#include "Commands/CmdDispatch.h"

void CmdRow_Text(const CmdContext&) {}
void CmdRow_OnlineEndGame(const CmdContext&) {}
void CmdRow_CharacterNumber(const CmdContext&) {}
void CmdRow_EndGame(const CmdContext&) {}
void CmdRow_CameraOn(const CmdContext&) {}
void CmdRow_CameraOff(const CmdContext&) {}
void CmdRow_PlayerCamera(const CmdContext&) {}
void CmdRow_Lat0(const CmdContext&) {}
void CmdRow_Lat1(const CmdContext&) {}
void CmdRow_SystemValue(const CmdContext&) {}
void CmdRow_Nie0(const CmdContext&) {}
void CmdRow_Nie1(const CmdContext&) {}
void CmdRow_CameraBobbing(const CmdContext&) {}
void CmdRow_CameraFade(const CmdContext&) {}
void CmdRow_Objective(const CmdContext&) {}
void CmdRow_PanelOn(const CmdContext&) {}
void CmdRow_PanelOff(const CmdContext&) {}
void CmdRow_Input(const CmdContext&) {}
void CmdRow_Explode(const CmdContext&) {}
void CmdRow_AnimationOn(const CmdContext&) {}
void CmdRow_AnimationOff(const CmdContext&) {}
void CmdRow_LoadLevel(const CmdContext&) {}
