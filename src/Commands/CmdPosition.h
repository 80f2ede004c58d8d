#pragma once
// The position and head-up display element commands: moving players and
// item objects, telling command files where a bot or a specific actor
// stands, and moving or hiding the elements of the head-up display.
//
// Arguments split at blanks and commas; a coordinate whose first two
// letters are "NO" keeps that coordinate. Every handler returns 1. One
// thread, inside a command file or a forwarded line.
#include <cstdint>

struct CmdContext;
struct Element;
struct veLevelEntity;
struct veWorld;
struct ServerApi;

constexpr float kMaxPlacementDelay = 3600;

// posicion_jugador MODE X Y Z for one player: relative with MODE "REL"
// (any case), else absolute; whole-number coordinates cut to 16 bits.
int Cmd_PlayerPosition(const char* args, Element* player);
// DAME_POSICION_BOT NAME: the position of the bot of the first BotActorStart
// named NAME (any case) into POSICION_X_BOT, POSICION_Y_BOT, POSICION_Z_BOT.
int Cmd_GetBotPosition(ServerApi* api, const char* args);
// ITEMOBJECT_POS N SECONDS FLAG X Y Z: sends object N (0-50) to a point, or
// home with ORI ORI ORI, available again after SECONDS (0-3600); FLAG "no"
// lets a for-sale object stop being for sale.
int Cmd_ItemObjectPos(const char* args);
// cambiar_elemento_hud ELEMENT X Y VALUE: a negative X or Y counts from the
// right or bottom edge; VALUE 0 hides the element.
int Cmd_ChangeHudElement(const char* args);
// The head-up display layout row an element name addresses (compared with
// regard to case), -1 for none.
int Cmd_HudElementRow(const char* name);

// The command table's handlers of these rows.
void CmdRow_PlayerPosition(const CmdContext& context);
void CmdRow_BotPosition(const CmdContext& context);
// The first entity of the class whose name, cut to its first 31
// characters, is name without regard to case; null for none or no world.
veLevelEntity* Cmd_FindNamedEntity(veWorld* world, const char* className, const char* name);
// The bot element a BotActorStart entity made (its data block), found from
// the bots' side, where the link is kept; null for none.
Element* Cmd_BotOfStart(ServerApi* api, const uint8_t* data);
// DAME_POSICION_SPECIF NAME: the position of the first SpecificActor
// entity named NAME (any case, the whole argument, 31 characters) into
// POSICION_X_SPECIF, POSICION_Y_SPECIF, POSICION_Z_SPECIF.
void CmdRow_SpecifPositionQuery(const CmdContext& context);
int Cmd_GetSpecifPosition(veWorld* world, const char* args);
void CmdRow_ItemObjectPos(const CmdContext& context);
void CmdRow_HudElement(const CmdContext& context);
