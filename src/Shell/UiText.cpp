/*
 * Fills the numbered text slots from a fixed table of Spanish and English pairs and hands them out
 * by slot number. UiText_SetLanguage copies one column of the table into UiTexts and sets the
 * image suffix to match, both chosen by ShellVars.InterfaceLanguage. UiText_Get then reads the
 * slots as they were last filled, while UiText_Pick bypasses them and looks at the setting at
 * every call. A change of the setting therefore reaches the slots only when UiText_SetLanguage
 * runs again.
 */
#include "Shell/UiText.h"

#include "Base/Text.h"
#include "Shell/Shell.h"

// Static storage starts zeroed, so a slot reads as an empty string until the first fill, and a
// slot without a row stays that way because the fill writes only the slots named in kRows. A new
// text needs a row with its number; a number past the last slot also needs kUiTextSlots raised.
char UiTexts[kUiTextSlots][kUiTextSize];
// Empty before the first fill as well, which equals the Spanish state. The longest value set here,
// "_eng", takes five of the eight bytes with its terminator.
char UiFileSuffix[kUiFileSuffixSize];

namespace {
// Both texts of a row must take the same placeholders in the same order, because the code that
// formats a slot passes the same arguments in either language. Slot 40, for example, takes %s, %i
// and %s in both columns. Changing a placeholder in one column alone would make the formatting
// read an argument as the wrong type.
struct UiTextRow {
    // Used directly as the index into UiTexts with no range check, so it must lie between 0 and
    // 125. The order of the rows does not matter; if two rows had the same number, the later one
    // would win.
    int slot;
    // Either text must fit in 128 bytes with its terminator. A leading control byte is written as
    // a hex escape, and such an escape takes in every hex digit that follows it. Where the text
    // goes on with one, as in "Cargando" or "FPS", the literal has to be split after the escape;
    // "Muestreo" can follow directly because M is no hex digit.
    const char* spanish;
    const char* english;
};

// Slots 19, 70-79 and 116-119 have no row: they stay empty.
const UiTextRow kRows[] = {
    {0, "Nueva partida", "New game"},
    {1, "Cargar partida", "Load savegame"},
    {2, "Opciones", "Options"},
    {3, "Salir", "Quit"},
    {4, "Comenzar", "Start"},
    {5, "Modo de pantalla", "Screen mode"},
    {6, "Volumen efectos ", "Fx volume "},
    {7, "Volumen musica ", "Music volume "},
    {8, "Brillo ", "Brightness "},
    {9, "Configurar controles", "Customize controls"},
    {10, "Estadisticas motor ", "Engine stats "},
    {11, "Creditos", "Credits"},
    {12, "Si", "Yes"},
    {13, "Boton Izqui. Raton", "Left Mouse Button"},
    {14, "Boton Derec. Raton", "Right Mouse Button"},
    {15, "Boton Centr. Raton", "Middle Mouse Button"},
    {16, "Boton 1 Raton", "Mouse Button 1"},
    {17, "Boton 2 Raton", "Mouse Button 2"},
    {18, "Contador FPS ", "FPS counter "},
    {20, "Consigues %.0f puntos de armadura", "You get %.0f shield points"},
    {21, "Consigues una vida extra", "You get an extra life"},
    {22, "Consigues %.0f puntos de salud", "You get %.0f health points"},
    {23, "Consigues el Lanzador de Granadas", "Picked up the Grenade Launcher"},
    {24, "Consigues el Lanzador de Cohetes", "Picked up the Rocket Launcher"},
    {25, "Consigues el Fusil", "Picked up the Rifle"},
    {26, "Consigues municion para el Blaster", "Picked up ammo for the Blaster"},
    {27, "Consigues municion (Granadas)", "Picked up ammo (Grenades)"},
    {28, "Consigues municion (Cohetes)", "Picked up ammo (Rockets)"},
    {29, "Consigues municion para el Fusil", "Picked up ammo for the Rifle"},
    {30, "(Municion Blaster) No dispones del arma de esta municion",
     "(Blaster ammo) You don't have weapons that use this ammo"},
    {31, "(Granadas) No dispones del arma de esta municion", "(Grenades) You don't have weapons that use this ammo"},
    {32, "(Cohetes) No dispones del arma de esta municion", "(Rockets) You don't have weapons that use this ammo"},
    {33, "(Balas) No dispones del arma de esta municion", "(Bullets) You don't have weapons that use this ammo"},
    {34, "[ERROR] El comando '%s' no esta disponible en el sistema",
     "[ERROR] The command '%s' is not available in the system"},
    {35, "[ERROR] No existe el fichero de la textura: %s", "[ERROR] Texture file doesn't exist: %s"},
    {36, "[ERROR] Numero de textura %d fuera de rango (1 a %d)", "[ERROR] Number of texture %d out of range (1 to %d)"},
    {37, "[ERROR] El personaje %d lo esta usando otro jugador",
     "[ERROR] The character %d is being used by another player"},
    {38, "[ERROR] No existe el fichero de comandos: %s", "[ERROR] Commands file doesn't exist: %s"},
    {39, "No puedes levantarlo", "You can't lift it"},
    {40, "Objeto %s con un precio de %i %s", "Object %s priced at %i %s"},
    {41, "ACCION: %s %s", "ACTION: %s %s"},
    {42, "No tienes suficiente dinero para esta compra", "You don't have enough money for this purchase"},
    {43, "Compra realizada", "Purchase made"},
    {44, "No puedes recogerlo", "You can't pick it up"},
    {45, "Nuevo objeto en tu inventario: %s", "New item in your inventory: %s"},
    {46, "Nuevo objeto en tu inventario", "New item in your inventory"},
    {47, "Tienes el inventario lleno", "Inventory is full"},
    {48, "No puedes llevar mas objetos del grupo %s", "You can't carry more items of group %s"},
    {49, "Ahora tienes una fuente de luz", "Now you have a light source"},
    {50, "Venta realizada. Precio: %d %s", "Sale made. Price: %d %s"},
    {51, "No puedes vender %s", "You can't sell %s"},
    {52, "Ya no tienes ninguna fuente de luz", "You don't have any source of light"},
    {53, "** Has recogido la bandera **", "** You picked the flag **"},
    {54, "El jugador %s del equipo %s lleva ahora la bandera", "The player %s of team %s now carries the flag"},
    {55, "Estas en una base enemiga", "You are in a enemy base"},
    {56, "*** El jugador %s del equipo %s ha conseguido llevar la bandera a la base",
     "*** The player %s of team %s has achieved to bring the flag to the base"},
    // Said of whichever team won, so the English text names no colour.
    {57, "*** Felicidades. El equipo %s es el ganador", "*** Congratulations. The team %s is the winner"},
    {58, "Has alcanzado tu base, pero no llevas la bandera", "You're on your own base, but do not bring the flag"},
    {59, "El jugador %s del equipo %s ha perdido la bandera al morir", "The player %s of team %s has lost the flag to die"},
    {60, "\x02%c %s ha muerto", "\x02%c %s has died"},
    {61, "\x02%c Fin de partida para %s", "\x02%c Game over for %s"},
    {62, "Te has matado a ti mismo", "You've killed yourself"},
    {63, "Has matado a %s, un amigo", "You killed %s, a friend"},
    {64, "Te ha matado %s, un amigo", "You've been killed by %s, a friend"},
    {65, "%c Has matado a %s", "%c You killed %s"},
    {66, "%c Te ha matado %s", "%c You've been killed by %s"},
    {67, "\x02%c Jugador %s se ha unido al juego", "\x02%c Player %s has joined the game"},
    {68, "\x02%c Jugador %s desconectado", "\x02%c Player %s disconnected"},
    {69, "[ERROR] Numero de overlay %d fuera de rango", "[ERROR] Overlay number %d out of bounds"},
    {80, "[SRV] Jugador %s conectado:%s Pers:%i\n", "[SRV] Player %s connected:%s Char:%i\n"},
    {81, "[SRV] Jugador %s desconectado Jug:%i Pers:%i\n", "[SRV] Player %s disconnected Ply:%i Char:%i\n"},
    {82, "[SRV] Jugador %s no encontrado para desconectarlo. ID %i\n", "[SRV] Player %s not found to disconnect. ID %i\n"},
    {83, "[SRV] Error buscando 'ClientID'\n", "[SRV] Error searching 'ClientID'\n"},
    {84, "[SRV] Error 'Cliente' %d no activo\n", "[SRV] Error 'Client' %d not active\n"},
    {85, "[SRV] Error 'Cliente' %d no activo\n", "[SRV] Error 'Client' %d not active\n"},
    {86, "[SRV] Inicio de jugador invalido\n", "[SRV] Invalid start player\n"},
    {87, "[SRV] Error 'Model' no existe en el nivel\n", "[SRV] Error 'Model' not found in the level\n"},
    {88, "[SRV] Servidor creado\n", "[SRV] Server created\n"},
    {89, "[SRV] Jugador %s conectando en slot %i\n", "[SRV] Player %s connected in slot %i\n"},
    {90, "[SRV] 'Cliente' Bot conectado ID %i\n", "[SRV] Bot 'Client' connected ID %i\n"},
    {91, "** Inmunidad activada **\n", "** Immunity enabled **\n"},
    {92, "** Inmunidad desactivada **\n", "** Immunity disabled **\n"},
    {93, "** Todas las armas y municion infinita activada **\n", "** All weapons and infinite ammo enabled **\n"},
    {94, "** Todas las armas y municion infinita desactivada **\n", "** All weapons and infinite ammo disabled **\n"},
    {95, "** Los enemigos NO disparan **\n", "** The enemies shoot: NO **\n"},
    {96, "** Los enemigos SI disparan **\n", "** The enemies shoot: YES **\n"},
    {97, "** Modo volar activado **\n", "** Fly mode enabled **\n"},
    {98, "** Modo volar desactivado **\n", "** Fly mode disabled **\n"},
    {99, "Realizando muestreo FPS\n", "Performing FPS sampling\n"},
    {100, "Memoria usada: %ld Mbytes\n", "Memory in use: %ld Mbytes\n"},
    {101, "Nivel cargado: %s\n", "Level loaded: %s\n"},
    {102, "Elementos en el nivel: %d de %d\n", "Items in the level: %d of %d\n"},
    {103, "Iniciando liberacion de memoria ...\n", "Starting release memory ...\n"},
    {104, "Liberando memoria ...\n", "Releasing memory ...\n"},
    {105, "No existe el fichero de comandos: %s.ini\n", "Commands file doesn't exist: %s.ini\n"},
    {106, "Procesando el fichero de comandos: %s.ini\n", "Processing commands file: %s.ini\n"},
    {107, ">>> Comando no reconocido <<<\n", ">>> Command is not recognized <<<\n"},
    {108, "** Los Bots NO se mueven **\n", "** The Bots move: NO **\n"},
    {109, "** Los Bots SI se mueven **\n", "** The Bots move: YES **\n"},
    {110, "** Los bloques NO se mueven **\n", "** The blocks move: NO **\n"},
    {111, "** Los bloques SI se mueven **\n", "** The blocks move: YES **\n"},
    {112, "** Modo noclip volando activado **\n", "** Noclip fly mode enabled **\n"},
    {113, "** Modo noclip volando desactivado **\n", "** Noclip fly mode disabled **\n"},
    {114, "** Chat visible **\n", "** Visible Chat **\n"},
    {115, "** Chat oculto **\n", "** Hidden Chat **\n"},
    {120, "\x04" "Cargando nivel, esperar ...", "\x04" "Loading level, wait ..."},
    {121, "\x02Muestreo FPS: %s", "\x02" "FPS sampling: %s"},
    {122, "\x04Precio:", "\x04Price:"},
    {123, "<nadie>", "<no one>"},
    {124, "<ninguno>", "<none>"},
    {125, "Nadie ha ganado, han muerto todos los jugadores.", "No one is the winner, all players have died."},
};

// These two are the only values that fill the slots. UiText_Pick compares with the English one
// alone.
constexpr int kLanguageSpanish = 1;
constexpr int kLanguageEnglish = 2;
} // namespace

void UiText_SetLanguage(void)
{
    // The check comes before the first copy, so an unknown value leaves slots and suffix together
    // in the language they had. If no valid value has been seen yet, they all stay empty.
    if (ShellVars.InterfaceLanguage != kLanguageSpanish && ShellVars.InterfaceLanguage != kLanguageEnglish)
        return;
    // After the check above only two values are left, so not English means Spanish from here on.
    const bool english = ShellVars.InterfaceLanguage == kLanguageEnglish;
    // Each row overwrites its slot in place, so the function can run any number of times. A
    // pointer that UiText_Get returned earlier stays valid and shows the new language from then
    // on; a caller that copied the text keeps the old one.
    for (const UiTextRow& row : kRows)
        veStr_Copy(UiTexts[row.slot], kUiTextSize, english ? row.english : row.spanish);
    // Set both ways: a restart from English into Spanish must not keep the
    // English image names.
    veStr_Copy(UiFileSuffix, sizeof UiFileSuffix, english ? "_eng" : "");
}

const char* UiText_Get(int slot)
{
    // Slot 125 is the last one read from the table; 126 or -1 gives the empty string. The result
    // is never null, so it can go straight into a format call. It points into the live table
    // rather than to a copy, so it must not be kept as a record of the text at that moment.
    return slot >= 0 && slot < kUiTextSlots ? UiTexts[slot] : "";
}

const char* UiText_Pick(const char* spanish, const char* english)
{
    // Every value other than 2 gives the Spanish text, including values that UiText_SetLanguage
    // ignores. One of the two pointers comes back as it was passed, without a copy, so the text
    // lives as long as the caller's own string, and a null argument comes back as null.
    return ShellVars.InterfaceLanguage == kLanguageEnglish ? english : spanish;
}
