#pragma once
// The level's configuration entity classes as the level editor declares
// them, with their fields in the order the game's readers take them, and
// writers of their entities. Each Declare... adds its class's typedef once
// however often it is called; the Add... writers declare what they need.
// Field values are texts as the level editor stores them; a field left out
// of an entity reads as blank (0 or an empty text).
#include <string>
#include <utility>
#include <vector>

#include "datakit/Collection.h"
#include "datakit/LevelWriter.h"

namespace datakit {

using ConfigFields = std::vector<std::pair<std::string, std::string>>;

// Declares className with fields unless the level already declares it.
void Config_Declare(LevelDesc& desc, const std::string& className, const ConfigFields& fields);
// Declares the class and adds one entity of it with the given values.
void Config_Add(LevelDesc& desc, const std::string& className, const ConfigFields& values);

// The sound sets: "ConfigSonidosEne" (origin, "tipo" 1-8, "activo",
// "muerte1".."muerte3", "muerte1_f".."muerte3_f", "dolor1".."dolor3",
// "dolor1_f".."dolor3_f", "llamada1", "llamada2", "llamada1_f",
// "llamada2_f") and "ConfigSonidosJug" (origin, "dolor1".."dolor5",
// "dolor1_f".."dolor5_f", "muerte1".."muerte4", "muerte1_f".."muerte4_f",
// "saltar", "saltar_f", "coger_vida", "coger_vida_f").
void Config_DeclareSoundClasses(LevelDesc& desc);
// The items as pickups and as configuration: "ItemHealth" (origin,
// "reaparece", "cantidad", "tipo", "alfa", "apariencia", "escala",
// "apariencia2", "retardo"), "ItemArmor" (origin, "reaparece", "cantidad",
// "alfa", "apariencia", "escala", "apariencia2", "retardo"), "ItemVida"
// (origin, "alfa", "apariencia", "escala", "apariencia2", "retardo",
// "reaparece"); "Objetivo" (origin, "texto", "valor", "numero") and
// "ConfigEnemigos" (origin, then "apariencia_1".."apariencia_8",
// "sombra_1".., "alfa_1".., "apariencia2_1".., "distancia_1".."distancia_8").
void Config_DeclareItemClasses(LevelDesc& desc);

// The game's rules: "Configuracion" (origin, "volumen_musica", "reservado",
// "primera_persona", "tercera_persona", "vista3", "modo_camara",
// "camara_x", "camara_y", "camara_z", "vista4", "camara1", "camara2",
// "sombras", "camara3", "camara4", "angulo1", "camara5", "camara6",
// "angulo2", "dano_lava", "fichero_inicio", "fichero_seleccion",
// "fichero_muerte", "fichero_fin", "fichero_dano", "fichero_reaparece",
// "fichero_panel", "cifrado", "valor_sombras", "ajuste_cliente",
// "camara7", "limpiar", "camara8", "personajes", "ajuste_armas",
// "interruptor_camara", "moneda", "mantener_mensajes"); "ConfigPersonaje" (origin, "activo",
// "modo", "personaje", "voz", "ancho", "alto", "ancho_agachado",
// "alto_agachado", "apariencia", "visual", "levantarse", "apariencia2");
// "VolarJugador" (origin, "auto", "volando", "ajuste", "sonido1",
// "sonido2", "barra_x", "barra_y", "reservado", "intervalo", "energia",
// "fichero_sin_energia"); "EquipoOnline" (origin, "activo", "equipo",
// "punto1", "punto2", "valor").
void Config_DeclareGameClasses(LevelDesc& desc);

// The head-up display: "Marcador" (origin, "activo", "fila0_x",
// "fila0_y", "fila0_v" .. "fila13_v", "marcador", "fila14_x" ..
// "fila19_v"), "MarcadorBarra" (origin, "corriendo", "visible",
// "horizontal", "numero", "x", "y", "reservado", "relleno1".."relleno4",
// "valor", "direccion", "pasos", "periodo", "fichero_lleno",
// "fichero_vacio"), "AccionMenu" (origin, "activo", "fila", "palabra"),
// "ConfigRadar" (origin, "activo", "tamano", "alcance", "color",
// "valor1", "valor2", "valor", "interruptor1".."interruptor4"); the key
// commands "TeclaComandos" (origin, "fichero", "activo", "tecla",
// "intervalo").
void Config_DeclareHudClasses(LevelDesc& desc);

// The scene: "Fx_Niebla" (origin, "activa", "inicio", "fin", "r", "g",
// "b", "valor", "sin_recorte"); "CamaraFija" (origin, "activa", "numero",
// "valor", "angulos", "mirar", "modelo", "objetivo" naming an
// "ObjetivoCamara" by its %Name%, whose only field is its origin);
// "Animacion" (origin, "reservado1", "sonido", "reservado2", "al_inicio",
// "fotogramas", "reservado3", "reservado4", "numero"); "Fx_ArmaEnergia"
// (origin, "activo", "numero", "imagen", "alfa", "sonido", "valor1",
// "valor2", "cuenta", "valor3", "valor4", "extra1".."extra4").
void Config_DeclareSceneClasses(LevelDesc& desc);

// The demo level's configuration: a first-person game with its currency,
// its head-up display laid out with the health and armour bars and a level
// bar that empties by itself, F1 bound to a command file that writes on
// the console, F2 and F3 to the fixed camera in the first room's corner and
// back.
void Config_AddOrvak(LevelDesc& desc);
// The files the demo's configuration names: the key command files (in
// "comandos") and the frames of the health and armour bars.
std::vector<DatakitEntry> Config_DemoFiles();

} // namespace datakit
