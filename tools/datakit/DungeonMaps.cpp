#include "datakit/DungeonMaps.h"

namespace datakit {

std::string Dungeon_TextMap(const std::vector<std::string>& rows)
{
    const size_t width = rows.empty() ? 0 : rows[0].size();
    // The border line is three characters shorter than the rows: its
    // length less four is the map's width, and a row's cells are its
    // characters from the fourth to the fifth from its end, so every row
    // then fills the width exactly and no unexamined strip is left open.
    const std::string border = std::string(width + 3, '=') + "\n";
    std::string text = border;
    for (std::string row : rows) {
        for (char& c : row)
            if (c == '#')
                c = static_cast<char>(0xB0);
        text += "|| " + row + " ||\n";
    }
    return text + border;
}

std::string Dungeon_TextMapTwoPerCell(const std::vector<std::string>& rows)
{
    const size_t width = rows.empty() ? 0 : rows[0].size();
    // A row examines twice its cells from its fourth character on, an even
    // count, so the taking of every other character starts each row on a
    // cell.
    const std::string border = "==== " + std::string(width < 2 ? 0 : 2 * width - 4, '=') + "\n";
    std::string text = border;
    for (const std::string& row : rows) {
        std::string cells;
        for (char c : row) {
            cells += c == '#' ? static_cast<char>(0xB0) : c;
            cells += ' ';
        }
        text += "|| " + cells + " ||\n";
    }
    return text + border;
}

std::string Dungeon_DemoTextMap()
{
    constexpr int kWidth = 30, kHeight = 18;
    std::vector<std::string> rows(kHeight, std::string(kWidth, '#'));
    auto fill = [&rows](int x0, int y0, int x1, int y1, char c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = c;
    };
    fill(1, 1, 6, 5, '8');      // the hall where the level starts
    fill(12, 1, 19, 4, '8');
    fill(23, 1, 28, 8, '8');
    fill(1, 9, 9, 16, '8');
    fill(14, 10, 21, 15, '8');
    fill(7, 3, 7, 3, 'A');
    fill(8, 3, 10, 3, '1');
    fill(11, 3, 11, 3, 'A');
    fill(20, 2, 20, 2, '9');
    fill(21, 2, 21, 2, '1');
    fill(22, 2, 22, 2, 'A');
    fill(3, 6, 3, 6, 'A');
    fill(3, 7, 3, 7, '1');
    fill(3, 8, 3, 8, '9');
    fill(10, 12, 10, 12, 'A');
    fill(11, 12, 12, 12, '1');
    fill(13, 12, 13, 12, 'A');
    fill(25, 9, 25, 9, 'A');
    fill(25, 10, 25, 12, '1');
    fill(23, 12, 24, 12, '1');
    fill(22, 12, 22, 12, '9');
    return Dungeon_TextMap(rows);
}

std::string Dungeon_DemoSettings()
{
    return "[mazmorra]\r\n"
           "ver_botones_mazmorra=si\r\n"
           "ancho_laberinto=31\r\n"
           "largo_laberinto=31\r\n"
           "altura_habitaciones=600\r\n"
           "altura_escenario=auto\r\n"
           "poner_techos=si\r\n"
           "poner_luces_techo=si\r\n"
           "poner_elementos_techo=si\r\n"
           "usar_niebla=si\r\n"
           "ver_bloques_colision=no\r\n"
           "esqueletos_suelo=auto\r\n"
           "ventiladores_techo=auto\r\n"
           "texturas_colgando_techo=auto\r\n"
           "cajas_suelo=auto\r\n"
           "luces_pasillos=auto\r\n"
           "barril1.act=auto\r\n"
           "barril2.act=auto\r\n"
           "barril3.act=auto\r\n"
           "barril4.act=auto\r\n"
           "barril5.act=auto\r\n"
           "barril6.act=auto\r\n"
           "reloj_pared.act=auto\r\n"
           "mesa1.act=auto\r\n"
           "mesa2.act=auto\r\n"
           "mesa3.act=auto\r\n"
           "calavera_palo1.act=auto\r\n"
           "calavera_palo2.act=auto\r\n"
           "silla01.act=auto\r\n"
           "cuadropared01=auto\r\ncuadropared02=auto\r\ncuadropared03=auto\r\ncuadropared04=auto\r\n"
           "cuadropared05=auto\r\ncuadropared06=auto\r\ncuadropared07=auto\r\ncuadropared08=auto\r\n"
           "cuadropared09=auto\r\ncuadropared10=auto\r\ncuadropared11=auto\r\ncuadropared12=auto\r\n"
           "cuadropared13=auto\r\ncuadropared14=auto\r\ncuadropared15=auto\r\ncuadropared16=auto\r\n"
           "cuadropared17=auto\r\ncuadropared18=auto\r\ncuadropared19=auto\r\ncuadropared20=auto\r\n"
           "cuadropared21=auto\r\ncuadropared22=auto\r\ncuadropared23=auto\r\ncuadropared24=auto\r\n"
           "cuadropared25=auto\r\ncuadropared26=auto\r\ncuadropared27=auto\r\ncuadropared28=auto\r\n"
           "cuadropared29=auto\r\ncuadropared30=auto\r\n";
}

} // namespace datakit
