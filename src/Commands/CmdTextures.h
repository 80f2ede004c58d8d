#pragma once
// The level texture commands: ctex_texto writes a text into a level texture
// with a bitmap font, ctex replaces a texture's picture with a picture
// file, tea0 and tea1 stop and start a named animated texture, and
// textura_animada_prc switches the procedures of a texture on or off. Each
// side of a game changes its own copy of the level's textures; the
// handlers take the world of the side that runs them and always return 1.
//
// The bitmap loaders, the head-up display's glyph table and the queues the
// procedures consume live above the command language: they come in the
// textures section of the game side's imports (Game/GameImports.h). Missing
// resources a command names end the program (Game_Error) with the
// system's own texts; when that exit returns (tests) the command stops.
// One thread.
#include <cstdint>

#include "Game/GameImports.h"

struct veBitmap;
struct veVFile;
struct veWorld;


// ctex_texto TEXTURE SIZE FONTNUMBER FONTTYPE X Y TEXT.
int Cmd_TextToTexture(const char* args, veWorld* world);
// ctex IMAGE TEXTURE: "bmp\texturas\IMAGE", with "bmp\texturas\a_IMAGE" as
// its alpha when that exists. Names that leave the folder count as missing.
int Cmd_ChangeTexture(const char* args, veWorld* world);
// tea1 (flag 1) and tea0 (flag 0): the whole argument text is the name,
// cut to 63 characters; a full queue drops the switch.
int Cmd_QueueAnimSwitch(const char* name, int flag);
// textura_animada_prc TEXTURE STATE FLAG: STATE "activa" queues the texture
// on, or off when FLAG is "no"; any other STATE queues nothing.
int Cmd_SwitchProcTexture(veWorld* world, const char* args);

// The dispatcher's handlers of the four commands (rows 81, 82, 102-104):
// on an online server they first go to the recipients' clients and run
// here only when the send says so.
struct CmdContext;
void Cmd_HandleTextToTexture(const CmdContext& context);
void Cmd_HandleChangeTexture(const CmdContext& context);
void Cmd_HandleAnimStop(const CmdContext& context);
void Cmd_HandleAnimStart(const CmdContext& context);
void Cmd_HandleProcSwitch(const CmdContext& context);
