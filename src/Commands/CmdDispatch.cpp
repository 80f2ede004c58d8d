/*
 * Turns one line of script text into a call of the handler that belongs to its first word. Both
 * public entry points lead to Execute, which settles the recipients, splits the line, finds the
 * table row, applies the row's flags, substitutes variables and calls the handler. Lines forwarded
 * by a server take the same path but must pass an allow-list and skip the substitution. The
 * recipient list and the timers live in one global that outlasts each command, so a command can
 * act on recipients set before it.
 */
#include "Commands/CmdDispatch.h"

#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdStrings.h"
#include "Commands/CmdFiles.h"
#include "Commands/CmdInventory.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdParam.h"
#include "Commands/CmdTimers.h"
#include "Commands/CmdExternal.h"
#include "Commands/CmdDialog.h"
#include "Commands/CmdHud.h"
#include "Commands/CmdSound.h"
#include "Commands/CmdPlayer.h"
#include "Commands/CmdPosition.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdSetPieces.h"
#include "Commands/CmdTextures.h"
#include "Commands/CmdSpecific.h"
#include "Commands/CmdVars.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/ServerApi.h"
#include "Vfs/Vfs.h"

// Starts zeroed: no recipient is selected and no timer is active.
CmdDispatchGlobals CmdDispatch;

namespace {
constexpr uint8_t A = CmdRow_NeedsArgs;
// Includes the needs-arguments flag, so a raw row with nothing after its word does nothing either.
// Its handler sees percent signs exactly as the script wrote them.
constexpr uint8_t R = CmdRow_NeedsArgs | CmdRow_Raw;
constexpr uint8_t O = CmdRow_NeedsArgs | CmdRow_OnlineOnly;
constexpr uint8_t N = 0;                     // runs with empty arguments too
// Online, only the words up to this row are known: the rows after it work
// offline only.
constexpr int kLastOnlineRow = 119;
// No keyword in the table is shorter than four characters, so a shorter line cannot hold a
// command. A new keyword of three characters would never be reached.
constexpr size_t kShortestLine = 4;

// A tab is not a delimiter: it stays part of the word it touches.
bool IsDelimiter(char c) { return c == ' ' || c == ','; }

// tem0 N: stops command timer N (1-30); other numbers do nothing.
void StopTimer(const CmdContext& c)
{
    // Rows 31 and 32 exist in the timer table but lie outside the script's range, so "tem0 31"
    // leaves them alone. Only the active mark is cleared; the file and the players of the row stay
    // as they were.
    const int row = Cmd_ReadInt(c.args);
    if (row >= 1 && row <= kScriptTimerRows)
        CmdDispatch.timers[row].active = 0;
}

// texto_consola TEXT: the text is only ever an argument, never the format.
void PrintOnConsole(const CmdContext& c)
{
    ServerApi_Printf(c.api, "%s\n", c.args);
}
} // namespace

// Rows 1-128 and their handlers, each in its family's file.
const CmdKeyword kCmdKeywords[kCmdKeywordCount] = {
    {"pone", A, CmdRow_SetVar},                          // 1
    {"poni", A, CmdRow_SetVarFromVar},                          // 2
    {"ope+", A, CmdRow_OpeAdd},                          // 3
    {"ope-", A, CmdRow_OpeSub},                          // 4
    {"ope*", A, CmdRow_OpeMul},                          // 5
    {"ope/", A, CmdRow_OpeDiv},                          // 6
    {"pona", A, CmdRow_SetRandom},                          // 7
    {"opec", A, CmdRow_Append},                          // 8
    {"text", A, CmdRow_Text},                          // 9
    {"fx_explosion", A, CmdRow_FxExplosion},                  // 10
    {"online_fin_partida", O, CmdRow_OnlineEndGame},            // 11
    {"dame_num_personaje", O, CmdRow_CharacterNumber},            // 12
    {"posicion_jugador", A, CmdRow_PlayerPosition}, // 13
    {"INC_ARMADURA_JUGADOR", A, CmdRow_IncArmour}, // 14
    {"DAR_ARMA_2_JUGADOR", N, CmdRow_GiveWeapon},  // 15
    {"DAR_ARMA_3_JUGADOR", N, CmdRow_GiveWeapon},  // 16
    {"DAR_ARMA_4_JUGADOR", N, CmdRow_GiveWeapon},  // 17
    {"QUITAR_ARMA_2_JUGADOR", N, CmdRow_TakeWeapon}, // 18
    {"QUITAR_ARMA_3_JUGADOR", N, CmdRow_TakeWeapon}, // 19
    {"QUITAR_ARMA_4_JUGADOR", N, CmdRow_TakeWeapon}, // 20
    {"INC_ARMA_1_JUGADOR", A, CmdRow_IncAmmo},     // 21
    {"INC_ARMA_2_JUGADOR", A, CmdRow_IncAmmo},     // 22
    {"INC_ARMA_3_JUGADOR", A, CmdRow_IncAmmo},     // 23
    {"INC_ARMA_4_JUGADOR", A, CmdRow_IncAmmo},     // 24
    {"ITEMOBJECT_POS", A, CmdRow_ItemObjectPos},   // 25
    {"DAME_POSICION_BOT", A, CmdRow_BotPosition},  // 26
    {"DAME_POSICION_SPECIF", A, CmdRow_SpecifPositionQuery},          // 27
    {"tem1", A, CmdRow_StartTimer},                          // 28
    {"tem0", A, StopTimer},                        // 29
    {"ACTUALIZA_POS_FRENTE_JUGADOR", A, CmdRow_PointAhead}, // 30
    {"buscar_cadena", A, CmdRow_FindString},                 // 31
    {"copiar_sub_cadena", A, CmdRow_CopySubString},             // 32
    {"buscar_cadena_fichero", A, CmdRow_FindStringInFile},         // 33
    {"fichero_a_variable", A, CmdRow_FileToVar},            // 34
    {"variable_a_fichero", A, CmdRow_VarToFile},            // 35
    {"dame_longitud_fichero", A, CmdRow_FileLength},         // 36
    {"eliminar_fichero", A, CmdRow_DeleteFile},              // 37
    {"CARGAVARIABLE", R, CmdRow_LoadIniVar},                 // 38
    {"SALVAVARIABLE", R, CmdRow_SaveIniVar},                 // 39
    {"BORRAVARIABLE", R, CmdRow_EraseIniVar},                 // 40
    {"EXEC", R, CmdRow_Exec},                          // 41
    {"SALIRJUEGO", R, CmdRow_ExitGame},                    // 42
    {"exec_proceso", A, CmdRow_ExecProcess},                  // 43
    {"crear_procfich", A, CmdRow_CreateFileWatch},                // 44
    {"desactivar_procfich", A, CmdRow_StopFileWatch},           // 45
    {"PLATAFORMA_ANIM", A, CmdRow_PlatformAnim},     // 46
    {"dvid", N, CmdRow_AddLife},                   // 47
    {"qvid", N, CmdRow_Kill},                      // 48
    {"qsal", A, CmdRow_Damage},                    // 49
    {"dsal", A, CmdRow_Heal},                      // 50
    {"TELETRANSPORTE", A, CmdRow_Teleport},        // 51
    {"CAMBIAR_PARAMETRO", A, CmdRow_ChangeParameter},             // 52
    {"texto_consola", A, PrintOnConsole},          // 53
    {"ARMAENERGIA", A, CmdRow_EnergyWeapon},                   // 54
    {"SALTO", A, CmdRow_Jump},                     // 55
    {"BARRAACTIVAR", A, CmdRow_BarOn},                  // 56
    {"BARRADESACTIVAR", A, CmdRow_BarOff},               // 57
    {"BARRAVALOR", A, CmdRow_BarValue},                    // 58
    {"BARRAVISIBLE", A, CmdRow_BarVisible},                  // 59
    {"BARRAINVISIBLE", A, CmdRow_BarHidden},                // 60
    {"pers", A, CmdRow_Character},                 // 61
    {"jugador_dispara", A, CmdRow_AllowFiring},    // 62
    {"specif_posicion", A, CmdRow_SpecifPosition}, // 63
    {"specif_orientacion", A, CmdRow_SpecifOrientation}, // 64
    {"vis0", A, CmdRow_SpecifHide},                // 65
    {"vis1", A, CmdRow_SpecifShow},                // 66
    {"motc", A, CmdRow_SpecifContinuous},          // 67
    {"moti", A, CmdRow_SpecifOnce},                // 68
    {"msj1", A, CmdRow_MessageOn},                          // 69
    {"msj0", A, CmdRow_MessageOff},                          // 70
    {"overlay1", A, CmdRow_OverlayOn},                      // 71
    {"overlay0", A, CmdRow_OverlayOff},                      // 72
    {"cambiar_imagen_overlay", A, CmdRow_OverlayImage},        // 73
    {"cambiar_elemento_hud", A, CmdRow_HudElement}, // 74
    {"pinv", A, CmdRow_GiveObject},                          // 75
    {"qinvuso", A, CmdRow_UseObject},                       // 76
    {"qinv", A, CmdRow_TakeObject},                          // 77
    {"qtin", A, CmdRow_TakeAllObjects},                          // 78
    {"qinvvender", A, CmdRow_SellObject},                    // 79
    {"dame_objeto_inventario", A, CmdRow_InventoryObject},        // 80
    {"ctex_texto", A, Cmd_HandleTextToTexture},    // 81
    {"ctex", A, Cmd_HandleChangeTexture},          // 82
    {"specif_cambiar_textura", A, CmdRow_SpecifTexture}, // 83
    {"dial", A, CmdRow_Dialogue},                          // 84
    {"son1", A, CmdRow_BoltOn},                     // 85
    {"son0", A, CmdRow_BoltOff},                    // 86
    {"sonido_fx", A, CmdRow_SoundFx},                     // 87
    {"sonido_fondo", A, CmdRow_BackgroundSound},                  // 88
    {"blq0", A, CmdRow_BlockOff},                   // 89
    {"blq1", A, CmdRow_BlockOn},                    // 90
    {"bloque_posicion", A, CmdRow_BlockPosition},   // 91
    {"finj", R, CmdRow_EndGame},                          // 92
    {"cam1", A, CmdRow_CameraOn},                          // 93
    {"cam0", N, CmdRow_CameraOff},                          // 94
    {"camara_jugador", A, CmdRow_PlayerCamera},                // 95
    {"lat0", N, CmdRow_Lat0},                          // 96
    {"lat1", N, CmdRow_Lat1},                          // 97
    {"luz0", A, CmdRow_LightOff},                   // 98
    {"luz1", A, CmdRow_LightOn},                    // 99
    {"cor0", A, CmdRow_CoronaOff},                  // 100
    {"cor1", A, CmdRow_CoronaOn},                   // 101
    {"tea0", A, Cmd_HandleAnimStop},               // 102
    {"tea1", A, Cmd_HandleAnimStart},              // 103
    {"textura_animada_prc", A, Cmd_HandleProcSwitch}, // 104
    {"mov0", A, CmdRow_LockMovement},              // 105
    {"mov1", N, CmdRow_FreeMovement},              // 106
    {"establecer_valor_sistema", A, CmdRow_SystemValue},      // 107
    {"nie0", N, CmdRow_Nie0},                          // 108
    {"nie1", N, CmdRow_Nie1},                          // 109
    {"velocidad", A, CmdRow_Speed},                // 110
    {"FX_BOBBING_CAMARA", A, CmdRow_CameraBobbing},             // 111
    {"FX_FADE_CAMARA", A, CmdRow_CameraFade},                // 112
    {"chkp", N, CmdRow_Checkpoint},                // 113
    {"obj1", A, CmdRow_Objective},                          // 114
    {"pan1", A, CmdRow_PanelOn},                          // 115
    {"pan0", A, CmdRow_PanelOff},                          // 116
    {"inpu", A, CmdRow_Input},                          // 117
    {"UNIR_SPECIF_JUGADOR", A, CmdRow_AttachSpecif}, // 118
    {"MOSTRAR_SIMBOLO_OBJETIVO", A, CmdRow_TargetSymbol}, // 119
    {"opci", R, CmdRow_DialogueOptions},                          // 120
    {"expl", R, CmdRow_Explode},                          // 121
    {"ani1", R, CmdRow_AnimationOn},                          // 122
    {"ani0", N, CmdRow_AnimationOff},                          // 123
    {"ani_pos", A, CmdRow_AniPos},                 // 124
    {"energiavolar", A, CmdRow_FlyingEnergy},      // 125
    {"jugadorvolar1", N, CmdRow_FlyOn},            // 126
    {"jugadorvolar0", N, CmdRow_FlyOff},           // 127
    {"CARGAR_NIVEL", A, CmdRow_LoadLevel},                  // 128
};

veVFile* Cmd_FileRoot(void)
{
    // Looked up at each call and not kept, so a root that the shell sets later is used from the
    // next file on.
    return Game_Imports.shell.vfsRoot ? Game_Imports.shell.vfsRoot : veVfs_GetMainSystem();
}

const char* Cmd_CutWord(const char* text, char* out, size_t outSize)
{
    const char* p = text;
    while (IsDelimiter(*p))
        ++p;
    const char* start = p;
    // The scan runs to the end of the word whatever outSize is, so a word too long for out is cut
    // there but its remainder is not taken for the next word.
    while (*p && !IsDelimiter(*p))
        ++p;
    veStr_CopyN(out, outSize, start, static_cast<size_t>(p - start));
    return p;
}

// Row numbers carry meaning: a row's position decides whether it exists online, so inserting or
// moving a row near the limit changes which commands an online game knows. Zero can stand for no
// match because rows count from 1.
int Cmd_FindKeyword(const char* word)
{
    const bool online = Cmd_Online();
    // Online, "MOSTRAR_SIMBOLO_OBJETIVO" (row 119) is still found, while "opci" (row 120) is
    // reported as unknown.
    const int last = online ? kLastOnlineRow : kCmdKeywordCount;
    for (int row = 1; row <= last; ++row) {
        const CmdKeyword& k = kCmdKeywords[row - 1];
        // Offline this skips rows 11 and 12, so their words end in the same error as a misspelt
        // command.
        if ((k.flags & CmdRow_OnlineOnly) && !online)
            continue;
        // Whole words are compared, so "qinv" does not match the earlier row "qinvuso", and the
        // order of words with a common beginning does not matter.
        if (veStr_ICompare(word, k.word) == 0)
            return row;
    }
    return 0;
}

namespace {
// Returns 0 only for an unknown word offline. Lines that are too short, not allowed or lacking
// arguments are dropped without a message and still return 1, so 1 does not mean that a handler
// ran.
int Execute(ServerApi* api, Element* player, char* line, bool queued)
{
    CmdDispatchGlobals& d = CmdDispatch;
    if (!d.recipients[0]) {
        // In an online game an empty list while a command file runs means that there is nobody to
        // act on, so the line is skipped and does not fall back to the event player.
        if (Cmd_Online() && CmdFiles.running)
            return 1;
        // The player is written into the shared list, not into a local copy, so later commands
        // find it there too. It may be null, and then the list stays empty.
        d.recipients[0] = player;
    }
    if (!line || std::strlen(line) < kShortestLine)
        return 1;

    // The longest keyword has 28 characters. A word cut to 31 is therefore still longer than any
    // of them and cannot match one by accident.
    char word[kCmdWordSize];
    const char* p = Cmd_CutWord(line, word, sizeof word);
    char args[kCmdArgsSize];
    // Exactly one delimiter is skipped, so further blanks belong to the arguments: "text  hola"
    // with two blanks passes " hola". A line that ends with its word gives empty arguments.
    veStr_Copy(args, sizeof args, *p ? p + 1 : "");

    const int row = Cmd_FindKeyword(word);
    if (row == 0) {
        char message[kCmdArgsSize];
        veStr_Format(message, sizeof message,
                     Game_Text("[ERROR] El comando '%s' no esta disponible en el sistema",
                               "[ERROR] The command '%s' is not available in the system"),
                     word);
        // The finished message goes in as an argument, because the word comes from the script and
        // a percent sign in it must not be read as a format.
        ServerApi_SendText(api, 0, 1, "%s", message);
        return Cmd_Online() ? 1 : 0;
    }
    // Comes after the lookup because the allow-list goes by row number, and before anything is
    // run. The arguments are passed as well, so the decision can depend on them.
    if (queued && !Cmd_QueuedRowAllowed(row, args))
        return 1;
    const CmdKeyword& k = kCmdKeywords[row - 1];
    // Looks at the text before substitution: "%A%" counts as arguments whatever the variable
    // holds, and so does a single blank.
    if ((k.flags & CmdRow_NeedsArgs) && args[0] == '\0')
        return 1;
    // args and written start out as the same text and differ only after a substitution. Both point
    // into buffers of this call, so a handler that needs the text later must copy it.
    CmdContext context {api, ServerApi_GetWorld(api), player, Cmd_PlayerIndex(player), word, args, args, queued ? 1 : 0};
    char substituted[kCmdTextSize];
    // Without a percent sign there is nothing to replace, and the handler gets the original
    // buffer. A forwarded line keeps its percent signs, since replacing them again would alter
    // text that the server has already settled.
    if (!queued && !(k.flags & CmdRow_Raw) && std::strchr(args, '%')) {
        Cmd_SubstituteVariables(args, context.index, substituted);
        context.args = substituted;
    }
    k.handler(context);
    return 1;
}
} // namespace

int Cmd_Execute(ServerApi* api, Element* player, char* line)
{
    return Execute(api, player, line, false);
}

int Cmd_ExecuteQueued(ServerApi* api, Element* player, char* line)
{
    return Execute(api, player, line, true);
}
