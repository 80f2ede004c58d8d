#pragma once
// Head-up display messages, overlays and bars: BARRAACTIVAR, BARRADESACTIVAR, BARRAVALOR, BARRAVISIBLE, BARRAINVISIBLE, msj1, msj0, overlay1, overlay0 and cambiar_imagen_overlay.
// The dispatcher calls each handler at its table row; every handler does
// nothing until its command lands.

struct CmdContext;

void CmdRow_BarOn(const CmdContext& c);
void CmdRow_BarOff(const CmdContext& c);
void CmdRow_BarValue(const CmdContext& c);
void CmdRow_BarVisible(const CmdContext& c);
void CmdRow_BarHidden(const CmdContext& c);
void CmdRow_MessageOn(const CmdContext& c);
void CmdRow_MessageOff(const CmdContext& c);
void CmdRow_OverlayOn(const CmdContext& c);
void CmdRow_OverlayOff(const CmdContext& c);
void CmdRow_OverlayImage(const CmdContext& c);
