#include "Commands/CmdDispatch.h"

#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdFile.h"
#include "Commands/CmdPlayer.h"
#include "Commands/CmdPosition.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdSetPieces.h"
#include "Commands/CmdTextures.h"
#include "Commands/CmdSpecific.h"
#include "Commands/CmdVars.h"
#include "Game/GameGlobals.h"
#include "Game/ServerApi.h"

CmdDispatchGlobals CmdDispatch;

namespace {
constexpr uint8_t A = CmdRow_NeedsArgs;
constexpr uint8_t R = CmdRow_NeedsArgs | CmdRow_Raw;
constexpr uint8_t O = CmdRow_NeedsArgs | CmdRow_OnlineOnly;
constexpr uint8_t N = 0;                     // runs with empty arguments too
// Online, only the words up to this row are known: the rows after it work
// offline only.
constexpr int kLastOnlineRow = 119;
constexpr size_t kShortestLine = 4;

bool IsDelimiter(char c) { return c == ' ' || c == ','; }

// tem0 N: stops command timer N (1-30); other numbers do nothing.
void StopTimer(const CmdContext& c)
{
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

// The handler column stays null for the rows whose commands have not landed:
// each is filled in at its own row.
const CmdKeyword kCmdKeywords[kCmdKeywordCount] = {
    {"pone", A, nullptr},                          // 1
    {"poni", A, nullptr},                          // 2
    {"ope+", A, nullptr},                          // 3
    {"ope-", A, nullptr},                          // 4
    {"ope*", A, nullptr},                          // 5
    {"ope/", A, nullptr},                          // 6
    {"pona", A, nullptr},                          // 7
    {"opec", A, nullptr},                          // 8
    {"text", A, nullptr},                          // 9
    {"fx_explosion", A, nullptr},                  // 10
    {"online_fin_partida", O, nullptr},            // 11
    {"dame_num_personaje", O, nullptr},            // 12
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
    {"DAME_POSICION_SPECIF", A, nullptr},          // 27
    {"tem1", A, nullptr},                          // 28
    {"tem0", A, StopTimer},                        // 29
    {"ACTUALIZA_POS_FRENTE_JUGADOR", A, CmdRow_PointAhead}, // 30
    {"buscar_cadena", A, nullptr},                 // 31
    {"copiar_sub_cadena", A, nullptr},             // 32
    {"buscar_cadena_fichero", A, nullptr},         // 33
    {"fichero_a_variable", A, nullptr},            // 34
    {"variable_a_fichero", A, nullptr},            // 35
    {"dame_longitud_fichero", A, nullptr},         // 36
    {"eliminar_fichero", A, nullptr},              // 37
    {"CARGAVARIABLE", R, nullptr},                 // 38
    {"SALVAVARIABLE", R, nullptr},                 // 39
    {"BORRAVARIABLE", R, nullptr},                 // 40
    {"EXEC", R, nullptr},                          // 41
    {"SALIRJUEGO", R, nullptr},                    // 42
    {"exec_proceso", A, nullptr},                  // 43
    {"crear_procfich", A, nullptr},                // 44
    {"desactivar_procfich", A, nullptr},           // 45
    {"PLATAFORMA_ANIM", A, CmdRow_PlatformAnim},     // 46
    {"dvid", N, CmdRow_AddLife},                   // 47
    {"qvid", N, CmdRow_Kill},                      // 48
    {"qsal", A, CmdRow_Damage},                    // 49
    {"dsal", A, CmdRow_Heal},                      // 50
    {"TELETRANSPORTE", A, CmdRow_Teleport},        // 51
    {"CAMBIAR_PARAMETRO", A, nullptr},             // 52
    {"texto_consola", A, PrintOnConsole},          // 53
    {"ARMAENERGIA", A, nullptr},                   // 54
    {"SALTO", A, CmdRow_Jump},                     // 55
    {"BARRAACTIVAR", A, nullptr},                  // 56
    {"BARRADESACTIVAR", A, nullptr},               // 57
    {"BARRAVALOR", A, nullptr},                    // 58
    {"BARRAVISIBLE", A, nullptr},                  // 59
    {"BARRAINVISIBLE", A, nullptr},                // 60
    {"pers", A, CmdRow_Character},                 // 61
    {"jugador_dispara", A, CmdRow_AllowFiring},    // 62
    {"specif_posicion", A, CmdRow_SpecifPosition}, // 63
    {"specif_orientacion", A, CmdRow_SpecifOrientation}, // 64
    {"vis0", A, CmdRow_SpecifHide},                // 65
    {"vis1", A, CmdRow_SpecifShow},                // 66
    {"motc", A, CmdRow_SpecifContinuous},          // 67
    {"moti", A, CmdRow_SpecifOnce},                // 68
    {"msj1", A, nullptr},                          // 69
    {"msj0", A, nullptr},                          // 70
    {"overlay1", A, nullptr},                      // 71
    {"overlay0", A, nullptr},                      // 72
    {"cambiar_imagen_overlay", A, nullptr},        // 73
    {"cambiar_elemento_hud", A, CmdRow_HudElement}, // 74
    {"pinv", A, nullptr},                          // 75
    {"qinvuso", A, nullptr},                       // 76
    {"qinv", A, nullptr},                          // 77
    {"qtin", A, nullptr},                          // 78
    {"qinvvender", A, nullptr},                    // 79
    {"dame_objeto_inventario", A, nullptr},        // 80
    {"ctex_texto", A, Cmd_HandleTextToTexture},    // 81
    {"ctex", A, Cmd_HandleChangeTexture},          // 82
    {"specif_cambiar_textura", A, CmdRow_SpecifTexture}, // 83
    {"dial", A, nullptr},                          // 84
    {"son1", A, CmdRow_BoltOn},                     // 85
    {"son0", A, CmdRow_BoltOff},                    // 86
    {"sonido_fx", A, nullptr},                     // 87
    {"sonido_fondo", A, nullptr},                  // 88
    {"blq0", A, CmdRow_BlockOff},                   // 89
    {"blq1", A, CmdRow_BlockOn},                    // 90
    {"bloque_posicion", A, CmdRow_BlockPosition},   // 91
    {"finj", R, nullptr},                          // 92
    {"cam1", A, nullptr},                          // 93
    {"cam0", N, nullptr},                          // 94
    {"camara_jugador", A, nullptr},                // 95
    {"lat0", N, nullptr},                          // 96
    {"lat1", N, nullptr},                          // 97
    {"luz0", A, CmdRow_LightOff},                   // 98
    {"luz1", A, CmdRow_LightOn},                    // 99
    {"cor0", A, CmdRow_CoronaOff},                  // 100
    {"cor1", A, CmdRow_CoronaOn},                   // 101
    {"tea0", A, Cmd_HandleAnimStop},               // 102
    {"tea1", A, Cmd_HandleAnimStart},              // 103
    {"textura_animada_prc", A, Cmd_HandleProcSwitch}, // 104
    {"mov0", A, CmdRow_LockMovement},              // 105
    {"mov1", N, CmdRow_FreeMovement},              // 106
    {"establecer_valor_sistema", A, nullptr},      // 107
    {"nie0", N, nullptr},                          // 108
    {"nie1", N, nullptr},                          // 109
    {"velocidad", A, CmdRow_Speed},                // 110
    {"FX_BOBBING_CAMARA", A, nullptr},             // 111
    {"FX_FADE_CAMARA", A, nullptr},                // 112
    {"chkp", N, CmdRow_Checkpoint},                // 113
    {"obj1", A, nullptr},                          // 114
    {"pan1", A, nullptr},                          // 115
    {"pan0", A, nullptr},                          // 116
    {"inpu", A, nullptr},                          // 117
    {"UNIR_SPECIF_JUGADOR", A, CmdRow_AttachSpecif}, // 118
    {"MOSTRAR_SIMBOLO_OBJETIVO", A, CmdRow_TargetSymbol}, // 119
    {"opci", R, nullptr},                          // 120
    {"expl", R, nullptr},                          // 121
    {"ani1", R, nullptr},                          // 122
    {"ani0", N, nullptr},                          // 123
    {"ani_pos", A, CmdRow_AniPos},                 // 124
    {"energiavolar", A, CmdRow_FlyingEnergy},      // 125
    {"jugadorvolar1", N, CmdRow_FlyOn},            // 126
    {"jugadorvolar0", N, CmdRow_FlyOff},           // 127
    {"CARGAR_NIVEL", A, nullptr},                  // 128
};

const char* Cmd_CutWord(const char* text, char* out, size_t outSize)
{
    const char* p = text;
    while (IsDelimiter(*p))
        ++p;
    const char* start = p;
    while (*p && !IsDelimiter(*p))
        ++p;
    veStr_CopyN(out, outSize, start, static_cast<size_t>(p - start));
    return p;
}

int Cmd_FindKeyword(const char* word)
{
    const bool online = Cmd_Online();
    const int last = online ? kLastOnlineRow : kCmdKeywordCount;
    for (int row = 1; row <= last; ++row) {
        const CmdKeyword& k = kCmdKeywords[row - 1];
        if ((k.flags & CmdRow_OnlineOnly) && !online)
            continue;
        if (veStr_ICompare(word, k.word) == 0)
            return row;
    }
    return 0;
}

namespace {
int Execute(ServerApi* api, Element* player, char* line, bool queued)
{
    CmdDispatchGlobals& d = CmdDispatch;
    if (!d.recipients[0]) {
        if (Cmd_Online() && CmdFile_Running)
            return 1;
        d.recipients[0] = player;
    }
    if (!line || std::strlen(line) < kShortestLine)
        return 1;

    char word[kCmdWordSize];
    const char* p = Cmd_CutWord(line, word, sizeof word);
    char args[kCmdArgsSize];
    veStr_Copy(args, sizeof args, *p ? p + 1 : "");

    const int row = Cmd_FindKeyword(word);
    if (row == 0) {
        char message[kCmdArgsSize];
        veStr_Format(message, sizeof message,
                     Game_Text("[ERROR] El comando '%s' no esta disponible en el sistema",
                               "[ERROR] The command '%s' is not available in the system"),
                     word);
        ServerApi_SendText(api, 0, 1, "%s", message);
        return Cmd_Online() ? 1 : 0;
    }
    if (queued && !Cmd_QueuedRowAllowed(row, args))
        return 1;
    const CmdKeyword& k = kCmdKeywords[row - 1];
    if ((k.flags & CmdRow_NeedsArgs) && args[0] == '\0')
        return 1;
    if (!k.handler)
        return 1;
    CmdContext context {api, ServerApi_GetWorld(api), player, Cmd_PlayerIndex(player), word, args};
    char substituted[kCmdTextSize];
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
