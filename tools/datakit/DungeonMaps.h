#pragma once
// The generator's inputs: the settings file ".\mazmorra.ini" and text maps
// in the layout the Vaultsmith design tool exports.
#include <string>
#include <vector>

namespace datakit {

// A one-character-per-cell text map from rows of equal length: '#' becomes
// the tool's wall byte 0xB0, '8' is a room cell, 'A' and '9' doors, '1' a
// corridor, anything else open floor. Each row is framed by three
// characters on either side, and the map by border lines whose width is
// exactly the rows' cells.
std::string Dungeon_TextMap(const std::vector<std::string>& rows);
// The same map in the tool's two-characters-per-cell layout: each cell's
// character followed by a blank, and border lines with a blank as their
// fifth character, whose length with the line end is twice the width and
// two. Rows need at least two cells.
std::string Dungeon_TextMapTwoPerCell(const std::vector<std::string>& rows);
// The demo dungeon: five rooms joined by corridors through doors.
std::string Dungeon_DemoTextMap();
// The demo settings: every key the generator reads, each with the
// generator's own default, so a player sees what can be set; a 31 x 31
// maze, and the props' collision boxes invisible.
std::string Dungeon_DemoSettings();

} // namespace datakit
