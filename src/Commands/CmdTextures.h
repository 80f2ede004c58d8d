#pragma once
// The level texture commands: ctex_texto writes a text into a level texture
// with a bitmap font, ctex replaces a texture's picture with a picture
// file, tea0 and tea1 stop and start a named animated texture, and
// textura_animada_prc switches the procedures of a texture on or off. Each
// side of a game changes its own copy of the level's textures; the
// handlers take the world of the side that runs them and always return 1.
//
// The bitmap loaders, the head-up display's glyph table and the queues the
// procedures consume live above the command language: the shell hands
// them over through CmdTextureLinks before the first game. Missing
// resources a command names end the program (Game_Error) with the
// system's own texts; when that exit returns (tests) the command stops.
// One thread.
#include <cstdint>

struct veBitmap;
struct veVFile;
struct veWorld;

struct CmdTextureLinks {
    // A new bitmap from a file of fs (or of the disk when null); null when
    // it cannot be read.
    veBitmap* (*LoadBitmap)(const char* name, veVFile* fs);
    veBitmap* (*LoadWithAlpha)(const char* name, veVFile* fs, const char* alphaName);
    // The top-left corner of a character's cell in the picture of font
    // type 1 or 2; 0 when the table has none.
    int (*GlyphOrigin)(int fontType, int font, uint8_t code, int* x, int* y);
    // The procedure switch queue: whether it is full, and an append.
    int (*ProcSwitchesFull)(void);
    int (*QueueProcSwitch)(veBitmap* bitmap, int active);
    // Appends a play (1) or stop (0) of the animated texture of that name;
    // 0 when the queue is full.
    int (*QueueAnimSwitch)(const char* name, int playing);
};
extern CmdTextureLinks CmdTextures;
// Installs the links; 0, leaving the previous ones, when an entry is missing.
int Commands_SetTextureLinks(const CmdTextureLinks* links);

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
