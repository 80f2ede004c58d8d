#pragma once
// Game, view and level commands: text, online_fin_partida, dame_num_personaje, finj, the cameras, lat0/lat1, establecer_valor_sistema, nie0/nie1, the camera effects, obj1, pan1/pan0, inpu, expl, ani1/ani0 and CARGAR_NIVEL.
// The dispatcher calls each handler at its table row; every handler does
// nothing until its command lands.

struct CmdContext;

void CmdRow_Text(const CmdContext& c);
void CmdRow_OnlineEndGame(const CmdContext& c);
void CmdRow_CharacterNumber(const CmdContext& c);
void CmdRow_EndGame(const CmdContext& c);
void CmdRow_CameraOn(const CmdContext& c);
void CmdRow_CameraOff(const CmdContext& c);
void CmdRow_PlayerCamera(const CmdContext& c);
void CmdRow_Lat0(const CmdContext& c);
void CmdRow_Lat1(const CmdContext& c);
void CmdRow_SystemValue(const CmdContext& c);
void CmdRow_Nie0(const CmdContext& c);
void CmdRow_Nie1(const CmdContext& c);
void CmdRow_CameraBobbing(const CmdContext& c);
void CmdRow_CameraFade(const CmdContext& c);
void CmdRow_Objective(const CmdContext& c);
void CmdRow_PanelOn(const CmdContext& c);
void CmdRow_PanelOff(const CmdContext& c);
void CmdRow_Input(const CmdContext& c);
void CmdRow_Explode(const CmdContext& c);
void CmdRow_AnimationOn(const CmdContext& c);
void CmdRow_AnimationOff(const CmdContext& c);
void CmdRow_LoadLevel(const CmdContext& c);
