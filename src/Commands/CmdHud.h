#pragma once
// Head-up display messages, overlays and bars of command files: msj1 and
// msj0 show and hide numbered texts, overlay1 and overlay0 numbered images,
// cambiar_imagen_overlay loads an overlay's picture, and BARRAACTIVAR,
// BARRADESACTIVAR, BARRAVALOR, BARRAVISIBLE and BARRAINVISIBLE drive the
// level's bars. They only fill the tables of ShellApi/HudTables.h; the
// shell's head-up display draws them and the game control steps running
// bars. On an online server each is sent to the recipients' clients first,
// since every client draws its own tables.
//
// Numbers out of range and short argument lists do nothing. One thread.
#include <cstddef>

#include "Game/GameImports.h"

struct CmdContext;
struct ServerApi;
struct veBitmap;
struct veWorld;

// The head-up display's image table and the shell's loader of picture
// files of any type come in the hud section of the game side's imports
// (Game_Imports, Game/GameImports.h).


// msj1 N DURATION FONT TYPE X Y SCALE MOUSE R G B A TEXT: message N
// (1-128), shown for DURATION seconds of game time (0: until msj0). The
// text is the rest of the line, blanks included, cut to 127 characters. A
// line that ends before the text leaves the entry hidden.
int Cmd_ShowMessage(const char* args, ServerApi* api);
// msj0 N: hides message N.
int Cmd_HideMessage(const char* args);
// overlay1 N DURATION X Y SCALE MOUSE R G B A: overlay N (1-64), image
// 100 + N of the display's table; SCALE in hundredths, 1000 the whole screen.
int Cmd_ShowOverlay(const char* args, ServerApi* api);
// overlay0 N: hides overlay N.
int Cmd_HideOverlay(const char* args);
// cambiar_imagen_overlay N IMAGE: "bmp\texturas\IMAGE" (with its "a_"
// alpha companion for a BMP that has one) becomes overlay N's picture,
// registered with world. A number out of range or a missing picture is
// reported to client slot 0; an unreadable picture, one over 1024 x 1024
// and a failed registration end the program.
int Cmd_ChangeOverlayImage(veWorld* world, const char* args, ServerApi* api);
// BARRAVALOR N VALUE: bar N's value, kept within 1 .. maximum - 1.
int Cmd_SetBarValue(const char* args);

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
