#pragma once
// The level's head-up display: where its elements stand (Marcador), the
// level's own value bars 1-10 (MarcadorBarra), the two fixed bars the
// program places itself (health 12 and armour 13), the words of the action
// menu (AccionMenu) and the radar (ConfigRadar). The tables are the head-up
// display's (ShellApi/HudTables.h): the shell draws them, the bar commands
// and the game control step the bars. The readers run in the level load,
// one thread.
#include <cstddef>
#include <cstdint>

struct veWorld;

constexpr int kLevelBars = 10;              // bars 1-10 come from the level
constexpr size_t kActionWordLimit = 14;     // 13 characters

// The radar's settings. Size, the second of the two values and the own
// mark's value also go to the head-up display's scanner record.
struct RadarConfig {
    int32_t size = 200;
    float range = 3000.0f;
    float colour[3] = {255.0f, 255.0f, 255.0f};
    float values[2] = {250.0f, 250.0f};
    float value = 200.0f;
    int32_t switches[4] = {1, 1, 1, 1};
    float rangeScale = 30.0f;               // range / size x 2
    float third = 200.0f / 3.0f;            // size / 3
};
extern RadarConfig LevelRadar;

// Marcador: the first active entity gives the 20 layout rows and the
// scoreboard switch (the blood splashes of the head-up display); the
// layout is placed again at the next drawing in any case.
int Cfg_ReadMarcador(veWorld* world);
// MarcadorBarra: bars 1-10 start unconfigured at every load; each entity
// with a bar number 1-10 configures that bar for the screen size.
int Cfg_ReadMarcadorBarra(veWorld* world, int screenWidth, int screenHeight);
// Places the fixed health and armour bars from their layout rows and writes
// the placed position back into the rows. Returns 1.
int Cfg_PlaceHudBars(int screenWidth, int screenHeight);
// AccionMenu: the eight words by interface language, then each active
// entity with a row 1-8 and a word.
int Cfg_ReadAccionMenu(veWorld* world);
// ConfigRadar: the defaults, then the first active entity.
int Cfg_ReadConfigRadar(veWorld* world);

// The first-load layout of rows 0-17 (rows 18 and above are left).
void Cfg_SetLayoutDefaults(void);
// The image sizes of the bars' frames (head-up display images 201-220),
// which a bar centred on the screen needs, from the shell's link; without
// it the sizes are left.
void Cfg_TakeBarImageSizes(void);
