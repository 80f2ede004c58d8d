#pragma once
// The specific actor and animation commands (vis0, vis1, motc, moti,
// specif_posicion, specif_orientacion, specif_cambiar_textura,
// UNIR_SPECIF_JUGADOR, MOSTRAR_SIMBOLO_OBJETIVO, ani_pos), over the
// records of Rules/SpecificActor.h and the level's Animacion entities.
// Arguments split at blanks and commas; a coordinate token that begins
// with "NO" keeps that coordinate; whole-number coordinates are held to
// -32768..32767. One thread.
struct CmdContext;
struct Element;
struct ServerApi;
struct veWorld;

// vis1 (visible 1) and vis0: NAME [seconds].
void Cmd_SpecifVisible(veWorld* world, const char* args, ServerApi* api, int visible);
// motc (continuous 1) and moti: NAME MOTION.
void Cmd_SpecifMotion(veWorld* world, const char* args, int continuous);
// specif_posicion (type 1) and specif_orientacion (type 2): NAME MODE X Y Z.
void Cmd_SpecifPlace(veWorld* world, const char* args, int type);
// ani_pos: N X Y Z, for every Animacion entity numbered N (1-255).
void Cmd_AniPos(veWorld* world, const char* args);
// specif_cambiar_textura: NAME MATERIAL TEXTURE KEY R G B. A texture name
// is read from "bmp\texturas\" only: a name that reaches out of it counts
// as a missing file.
void Cmd_SpecifChangeTexture(veWorld* world, const char* args, ServerApi* api);
// UNIR_SPECIF_JUGADOR: NAME CODE BONE.
void Cmd_AttachSpecifToPlayer(veWorld* world, const char* args, ServerApi* api, Element* player);
// MOSTRAR_SIMBOLO_OBJETIVO: N (0-9) X Y Z.
void Cmd_ShowTargetSymbol(const char* args);

// The command table's handlers of these rows.
void CmdRow_SpecifPosition(const CmdContext& context);
void CmdRow_SpecifOrientation(const CmdContext& context);
void CmdRow_SpecifHide(const CmdContext& context);
void CmdRow_SpecifShow(const CmdContext& context);
void CmdRow_SpecifContinuous(const CmdContext& context);
void CmdRow_SpecifOnce(const CmdContext& context);
void CmdRow_SpecifTexture(const CmdContext& context);
void CmdRow_AttachSpecif(const CmdContext& context);
void CmdRow_TargetSymbol(const CmdContext& context);
void CmdRow_AniPos(const CmdContext& context);
