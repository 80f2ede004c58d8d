#include "datakit/ConfigData.h"

#include "datakit/BitmapFiles.h"
#include "datakit/GameData.h"

namespace datakit {
namespace {
void Numbered(ConfigFields& fields, const std::string& stem, int first, int last, const char* type,
              const std::string& suffix = "")
{
    for (int i = first; i <= last; ++i)
        fields.emplace_back(stem + std::to_string(i) + suffix, type);
}
void DeclareFamily(LevelDesc& desc, const std::string& className);

// The frame of a fixed bar: 252 x 40, its fill running over x 43-243; a
// dark box with a rim and, left of the fill, a mark in the bar's colour
// (a cross for health, a shield for armour).
Bytes BarFrame(uint32_t rgb)
{
    constexpr int kWidth = 252, kHeight = 40;
    BmpFile f;
    f.image = RawImage{kWidth, kHeight, 3, Bytes(static_cast<size_t>(kWidth * kHeight * 3), 0)};
    auto put = [&](int x, int y, uint32_t c) {
        const size_t i = static_cast<size_t>(y * kWidth + x) * 3;
        f.image.pixels[i + 0] = static_cast<uint8_t>(c & 0xFF);
        f.image.pixels[i + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
        f.image.pixels[i + 2] = static_cast<uint8_t>((c >> 16) & 0xFF);
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool rim = x < 2 || y < 2 || x >= kWidth - 2 || y >= kHeight - 2;
            const bool fillRim = (x == 42 || x == 244) && y >= 6 && y < kHeight - 6;
            const bool crossBar = x >= 10 && x < 32 && y >= 17 && y < 23;
            const bool crossPost = x >= 18 && x < 24 && y >= 9 && y < 31;
            put(x, y, rim || fillRim ? 0xA0A0A8 : (crossBar || crossPost) ? rgb : 0x181820);
        }
    return WriteBmp(f);
}

// The fill: white, a little darker along its lower edge; the display tints it.
Bytes BarContent()
{
    constexpr int kWidth = 200, kHeight = 40;
    BmpFile f;
    f.image = RawImage{kWidth, kHeight, 3, Bytes(static_cast<size_t>(kWidth * kHeight * 3), 0xFF)};
    for (int y = 30; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 3; ++k)
                f.image.pixels[static_cast<size_t>(y * kWidth + x) * 3 + k] = 0xC0;
    return WriteBmp(f);
}
} // namespace

void Config_Declare(LevelDesc& desc, const std::string& className, const ConfigFields& fields)
{
    if (!GameData_Declared(desc, className))
        Level_AddTypedef(desc, className, fields);
}

void Config_Add(LevelDesc& desc, const std::string& className, const ConfigFields& values)
{
    DeclareFamily(desc, className);
    LevelEntity e{{"classname", className}};
    e.insert(e.end(), values.begin(), values.end());
    desc.entities.push_back(e);
}

void Config_DeclareSoundClasses(LevelDesc& desc)
{
    ConfigFields enemy{{"origin", "point"}, {"tipo", "int"}, {"activo", "int"}};
    Numbered(enemy, "muerte", 1, 3, "string");
    Numbered(enemy, "muerte", 1, 3, "string", "_f");
    Numbered(enemy, "dolor", 1, 3, "string");
    Numbered(enemy, "dolor", 1, 3, "string", "_f");
    Numbered(enemy, "llamada", 1, 2, "string");
    Numbered(enemy, "llamada", 1, 2, "string", "_f");
    Config_Declare(desc, "ConfigSonidosEne", enemy);

    ConfigFields player{{"origin", "point"}};
    Numbered(player, "dolor", 1, 5, "string");
    Numbered(player, "dolor", 1, 5, "string", "_f");
    Numbered(player, "muerte", 1, 4, "string");
    Numbered(player, "muerte", 1, 4, "string", "_f");
    for (const char* f : {"saltar", "saltar_f", "coger_vida", "coger_vida_f"})
        player.emplace_back(f, "string");
    Config_Declare(desc, "ConfigSonidosJug", player);
}

void Config_DeclareItemClasses(LevelDesc& desc)
{
    Config_Declare(desc, "ItemHealth",
                   {{"origin", "point"}, {"reaparece", "int"}, {"cantidad", "veFloat"}, {"tipo", "int"},
                    {"alfa", "int"}, {"apariencia", "int"}, {"escala", "veFloat"}, {"apariencia2", "int"},
                    {"retardo", "veFloat"}});
    Config_Declare(desc, "ItemArmor",
                   {{"origin", "point"}, {"reaparece", "int"}, {"cantidad", "veFloat"}, {"alfa", "int"},
                    {"apariencia", "int"}, {"escala", "veFloat"}, {"apariencia2", "int"}, {"retardo", "veFloat"}});
    Config_Declare(desc, "ItemVida",
                   {{"origin", "point"}, {"alfa", "int"}, {"apariencia", "int"}, {"escala", "veFloat"},
                    {"apariencia2", "int"}, {"retardo", "veFloat"}, {"reaparece", "int"}});
    Config_Declare(desc, "Objetivo", {{"origin", "point"}, {"texto", "string"}, {"valor", "int"}, {"numero", "int"}});
    ConfigFields enemies{{"origin", "point"}};
    for (const char* stem : {"apariencia_", "sombra_", "alfa_", "apariencia2_", "distancia_"})
        Numbered(enemies, stem, 1, 8, "int");
    Config_Declare(desc, "ConfigEnemigos", enemies);
}

void Config_DeclareGameClasses(LevelDesc& desc)
{
    ConfigFields config{{"origin", "point"}, {"volumen_musica", "int"}, {"reservado", "int"},
                        {"primera_persona", "int"}, {"tercera_persona", "int"}, {"vista3", "int"},
                        {"modo_camara", "int"}, {"camara_x", "int"}, {"camara_y", "int"}, {"camara_z", "int"},
                        {"vista4", "int"}, {"camara1", "int"}, {"camara2", "int"}, {"sombras", "int"},
                        {"camara3", "int"}, {"camara4", "int"}, {"angulo1", "veFloat"}, {"camara5", "int"},
                        {"camara6", "int"}, {"angulo2", "veFloat"}, {"dano_lava", "int"}};
    for (const char* f : {"fichero_inicio", "fichero_seleccion", "fichero_muerte", "fichero_fin", "fichero_dano",
                          "fichero_reaparece", "fichero_panel"})
        config.emplace_back(f, "string");
    for (const char* f : {"cifrado", "valor_sombras", "ajuste_cliente", "camara7", "limpiar", "camara8"})
        config.emplace_back(f, "int");
    config.emplace_back("personajes", "string");
    config.emplace_back("ajuste_armas", "int");
    config.emplace_back("interruptor_camara", "int");
    config.emplace_back("moneda", "string");
    config.emplace_back("mantener_mensajes", "int");
    Config_Declare(desc, "Configuracion", config);
    Config_Declare(desc, "ConfigPersonaje",
                   {{"origin", "point"}, {"activo", "int"}, {"modo", "int"}, {"personaje", "int"}, {"voz", "int"},
                    {"ancho", "veFloat"}, {"alto", "int"}, {"ancho_agachado", "veFloat"}, {"alto_agachado", "int"},
                    {"apariencia", "int"}, {"visual", "int"}, {"levantarse", "int"}, {"apariencia2", "int"}});
    Config_Declare(desc, "VolarJugador",
                   {{"origin", "point"}, {"auto", "int"}, {"volando", "int"}, {"ajuste", "int"}, {"sonido1", "int"},
                    {"sonido2", "int"}, {"barra_x", "int"}, {"barra_y", "int"}, {"reservado", "int"},
                    {"intervalo", "veFloat"}, {"energia", "int"}, {"fichero_sin_energia", "string"}});
    Config_Declare(desc, "EquipoOnline",
                   {{"origin", "point"}, {"activo", "int"}, {"equipo", "string"}, {"punto1", "point"},
                    {"punto2", "point"}, {"valor", "int"}});
}

void Config_DeclareHudClasses(LevelDesc& desc)
{
    ConfigFields layout{{"origin", "point"}, {"activo", "int"}};
    for (int row = 0; row < 20; ++row) {
        if (row == 14)
            layout.emplace_back("marcador", "int");
        for (const char* axis : {"_x", "_y", "_v"})
            layout.emplace_back("fila" + std::to_string(row) + axis, "int");
    }
    Config_Declare(desc, "Marcador", layout);
    ConfigFields bar{{"origin", "point"}};
    for (const char* f : {"corriendo", "visible", "horizontal", "numero", "x", "y", "reservado"})
        bar.emplace_back(f, "int");
    Numbered(bar, "relleno", 1, 4, "int");
    for (const char* f : {"valor", "direccion", "pasos"})
        bar.emplace_back(f, "int");
    bar.emplace_back("periodo", "veFloat");
    bar.emplace_back("fichero_lleno", "string");
    bar.emplace_back("fichero_vacio", "string");
    Config_Declare(desc, "MarcadorBarra", bar);
    Config_Declare(desc, "AccionMenu", {{"origin", "point"}, {"activo", "int"}, {"fila", "int"}, {"palabra", "string"}});
    ConfigFields radar{{"origin", "point"}, {"activo", "int"}, {"tamano", "int"}, {"alcance", "veFloat"},
                       {"color", "color"},  {"valor1", "veFloat"}, {"valor2", "veFloat"}, {"valor", "veFloat"}};
    Numbered(radar, "interruptor", 1, 4, "int");
    Config_Declare(desc, "ConfigRadar", radar);
    Config_Declare(desc, "TeclaComandos",
                   {{"origin", "point"}, {"fichero", "string"}, {"activo", "int"}, {"tecla", "string"},
                    {"intervalo", "veFloat"}});
}

void Config_DeclareSceneClasses(LevelDesc& desc)
{
    Config_Declare(desc, "Fx_Niebla",
                   {{"origin", "point"}, {"activa", "int"}, {"inicio", "veFloat"}, {"fin", "veFloat"}, {"r", "veFloat"},
                    {"g", "veFloat"}, {"b", "veFloat"}, {"valor", "veFloat"}, {"sin_recorte", "int"}});
    Config_Declare(desc, "ObjetivoCamara", {{"origin", "point"}});
    Config_Declare(desc, "CamaraFija",
                   {{"origin", "point"}, {"activa", "int"}, {"numero", "int"}, {"valor", "veFloat"},
                    {"angulos", "point"}, {"mirar", "int"}, {"modelo", "model"}, {"objetivo", "ObjetivoCamara"}});
    Config_Declare(desc, "Animacion",
                   {{"origin", "point"}, {"reservado1", "int"}, {"sonido", "string"}, {"reservado2", "int"},
                    {"al_inicio", "int"}, {"fotogramas", "string"}, {"reservado3", "int"}, {"reservado4", "int"},
                    {"numero", "int"}});
    ConfigFields energy{{"origin", "point"}, {"activo", "int"},   {"numero", "int"},     {"imagen", "string"},
                        {"alfa", "string"},  {"sonido", "string"}, {"valor1", "veFloat"}, {"valor2", "veFloat"},
                        {"cuenta", "int"},   {"valor3", "veFloat"}, {"valor4", "veFloat"}};
    Numbered(energy, "extra", 1, 4, "int");
    Config_Declare(desc, "Fx_ArmaEnergia", energy);
}

namespace {
// The family that declares each class, so that adding an entity declares it.
void DeclareFamily(LevelDesc& desc, const std::string& className)
{
    static const std::pair<const char*, void (*)(LevelDesc&)> kFamilies[] = {
        {"ConfigSonidosEne", Config_DeclareSoundClasses}, {"ConfigSonidosJug", Config_DeclareSoundClasses},
        {"ItemHealth", Config_DeclareItemClasses},        {"ItemArmor", Config_DeclareItemClasses},
        {"ItemVida", Config_DeclareItemClasses},          {"Objetivo", Config_DeclareItemClasses},
        {"ConfigEnemigos", Config_DeclareItemClasses},    {"Configuracion", Config_DeclareGameClasses},
        {"ConfigPersonaje", Config_DeclareGameClasses},   {"VolarJugador", Config_DeclareGameClasses},
        {"EquipoOnline", Config_DeclareGameClasses},      {"Marcador", Config_DeclareHudClasses},
        {"MarcadorBarra", Config_DeclareHudClasses},      {"AccionMenu", Config_DeclareHudClasses},
        {"ConfigRadar", Config_DeclareHudClasses},        {"TeclaComandos", Config_DeclareHudClasses},
        {"Fx_Niebla", Config_DeclareSceneClasses},        {"ObjetivoCamara", Config_DeclareSceneClasses},
        {"CamaraFija", Config_DeclareSceneClasses},       {"Animacion", Config_DeclareSceneClasses},
        {"Fx_ArmaEnergia", Config_DeclareSceneClasses},
    };
    for (const auto& [name, declare] : kFamilies)
        if (className == name)
            declare(desc);
}
} // namespace

void Config_AddOrvak(LevelDesc& desc)
{
    // Seen from the player's eye: the only view the level allows, so the
    // view keys keep it. The chase values frame the player from behind
    // and above for levels that switch to it.
    Config_Add(desc, "Configuracion",
               {{"volumen_musica", "80"}, {"primera_persona", "1"}, {"camara1", "200"}, {"camara2", "300"},
                {"camara3", "150"}, {"camara4", "350"}, {"angulo1", "20"}, {"camara5", "20"}, {"camara6", "300"},
                {"angulo2", "360"}, {"dano_lava", "20"}, {"moneda", "oros"}});
    // The program's own layout, with the blood splashes on. Up from the
    // bottom edge: the counters, the server's message pages (their first
    // line 120 pixels above the bottom), then the health and armour bars
    // (252 x 40) just above the pages, so that neither covers the other.
    // Online, the scoreboard hangs from the top left, under the sand bar,
    // and the chat's eight lines sit at the left above the bars: at
    // 640 x 480 clear of a scoreboard of four players, from 800 x 600 of
    // all eight.
    static const int kLayout[20][3] = {
        {10, -65, 1},    {10, -36, 1},     {200, -36, 1},  {390, -54, 1},   {-460, 4, 0},   {10, 4, 0},
        {-223, -235, 1}, {-397, -245, 0},  {10, 40, 0},    {-300, -440, 1}, {10, -320, 0},  {10, 75, 0},
        {-128, 100, 0},  {10, 64, 1},      {10, -296, 1},  {-320, 20, 0},   {120, 16, 1},   {-470, -140, 1},
        {10, -164, 1},   {270, -164, 1},
    };
    ConfigFields layout{{"activo", "1"}, {"marcador", "1"}};
    for (int row = 0; row < 20; ++row)
        for (int v = 0; v < 3; ++v)
            layout.emplace_back("fila" + std::to_string(row) + (v == 0 ? "_x" : v == 1 ? "_y" : "_v"),
                                std::to_string(kLayout[row][v]));
    Config_Add(desc, "Marcador", layout);
    // Bar 1, centred at the top: a minute's worth of the level's sand that
    // runs out by itself and then says so on the console.
    Config_Add(desc, "MarcadorBarra",
               {{"corriendo", "1"}, {"visible", "1"}, {"horizontal", "1"}, {"numero", "1"}, {"x", "0"}, {"y", "40"},
                {"relleno1", "205"}, {"relleno2", "5"}, {"valor", "199"}, {"direccion", "0"}, {"pasos", "1"},
                {"periodo", "0.3"}, {"fichero_vacio", "barra_vacia.ini"}});
    Config_Add(desc, "TeclaComandos", {{"fichero", "tecla_f1.ini"}, {"activo", "1"}, {"tecla", "F1"}, {"intervalo", "1"}});
    Config_Add(desc, "TeclaComandos", {{"fichero", "camara_fija.ini"}, {"activo", "1"}, {"tecla", "F2"}, {"intervalo", "1"}});
    Config_Add(desc, "TeclaComandos", {{"fichero", "camara_jugador.ini"}, {"activo", "1"}, {"tecla", "F3"}, {"intervalo", "1"}});
    Config_Add(desc, "TeclaComandos", {{"fichero", "guardar_salir.ini"}, {"activo", "1"}, {"tecla", "F4"}, {"intervalo", "1"}});
    // Online, every team starts along the first room's +z wall at one of
    // three points a player's width apart, so that players who join do not
    // all stand on the single-player start.
    for (char team = 'A'; team <= 'H'; ++team)
        Config_Add(desc, "EquipoOnline",
                   {{"origin", "128 5 208"}, {"activo", "1"}, {"equipo", std::string(1, team)},
                    {"punto1", "46 5 208"}, {"punto2", "210 5 208"}, {"valor", "1"}});
    Config_Add(desc, "Fx_Niebla",
               {{"activa", "1"}, {"inicio", "150"}, {"fin", "700"}, {"r", "40"}, {"g", "48"}, {"b", "64"}});
    // High in the first room's corner by the doorway, watching the player.
    Config_Add(desc, "CamaraFija",
               {{"origin", "240 290 16"}, {"activa", "0"}, {"numero", "1"}, {"valor", "0"}, {"mirar", "1"}});
    // What key O shows: the level's mission objectives.
    Config_Add(desc, "Objetivo", {{"texto", "Encuentra la gema de la segunda sala"}, {"valor", "1"}, {"numero", "1"}});
    Config_Add(desc, "Objetivo", {{"texto", "Apaga la luz del rayo con el interruptor"}, {"valor", "1"}, {"numero", "2"}});
}

std::vector<DatakitEntry> Config_DemoFiles()
{
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::vector<DatakitEntry> out = {
        // What the key's player should read goes out with text, which reaches
        // that player's client; texto_consola would print on the console of
        // the side that runs the file, the server's in an online game.
        Datakit_File("comandos\\tecla_f1.ini",
                     text("; La tecla F1 del nivel\r\n"
                          "text Tecla F1: fichero de comandos de la tecla procesado en %POSICION_X_JUGADOR% "
                          "%POSICION_Z_JUGADOR%\r\n"
                          "msj1 1 4 2 3 0 120 100 0 255 255 255 255 Tecla F1 pulsada\r\n"
                          "sonido_fx menu3 90\r\n"
                          "; Tres segundos despues, el temporizador 1 (aviso_f1)\r\n"
                          "tem1 1 3 aviso_f1\r\n")),
        // The timer runs with the key's player as its event player, so its
        // text goes to the same client. Questions (opci) are offline only.
        Datakit_File("comandos\\aviso_f1.ini",
                     text("; El temporizador 1 de la tecla F1: un aviso y, fuera de linea, una pregunta\r\n"
                          "; con dos respuestas (teclas 1 y 2)\r\n"
                          "text Han pasado tres segundos desde la tecla F1\r\n"
                          "IF COND EVENTO_NUM_PERSONAJE_ONLINE=0\r\n"
                          "opci saludo respuesta_si respuesta_no\r\n"
                          "ENDIF\r\n")),
        Datakit_File("comandos\\saludo.dlg", text("; La pregunta de la tecla F1\r\n"
                                                  "Bienvenido a la sala, viajero.\r\n"
                                                  "Quieres seguir adelante?\r\n"
                                                  "1 - Si        2 - No\r\n")),
        Datakit_File("comandos\\respuesta_si.ini", text("texto_consola Has respondido que si\r\n")),
        Datakit_File("comandos\\respuesta_no.ini", text("texto_consola Has respondido que no\r\n")),
        Datakit_File("comandos\\camara_fija.ini", text("; La tecla F2: la camara de la esquina\r\ncam1 1\r\n")),
        Datakit_File("comandos\\camara_jugador.ini", text("; La tecla F3: la vista del jugador\r\ncam0\r\n")),
        // The demo's one way to keep a game: the player menu's "Cargar
        // partida" continues it. Offline only: online the key's file runs on
        // the server, and a client's key would end everybody's game.
        Datakit_File("comandos\\guardar_salir.ini",
                     text("; La tecla F4: fuera de linea, guarda la partida en esta sala y sale del programa\r\n"
                          "IF COND EVENTO_NUM_PERSONAJE_ONLINE=0\r\n"
                          "SALIRJUEGO 0 orvak nada\r\n"
                          "ENDIF\r\n")),
        Datakit_File("comandos\\barra_vacia.ini",
                     text("; La barra del nivel se ha vaciado\r\ntexto_consola Se ha acabado la arena del nivel\r\n")),
    };
    for (int bar : {12, 13}) {
        const std::string stem = "bmp\\HUD\\barras\\barra_" + std::to_string(bar);
        out.push_back(Datakit_File(stem + "_a.bmp", BarFrame(bar == 12 ? 0xC03030 : 0x30A0C0)));
        out.push_back(Datakit_File(stem + "_b.bmp", BarContent()));
    }
    return out;
}

} // namespace datakit
