#pragma once
// How the level's pickup items and enemies look, and the level's
// objectives. The actor settings are indexed by actor index (the number
// under which an actor file is sent to clients): 2, 31 and 32 the health
// kits, 9 the armour, 30 the extra life, 120-127 the eight enemy kinds,
// 300-399 the item objects (Game/LevelIndex.h), 0
// and 250-263 the player characters, whose appearance values live in the
// character table (Game/Spawn.h). The client lights and fades actors by
// them; the rules read the death shadow of bots.
//
// These tables have no defaults of their own: the level loader sets them at
// the first load of a game (ActorSettings_SetFirstLoadDefaults), and a
// level without the entities keeps what the previous level left. The
// readers run in the level load, one thread.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct veWorld;

constexpr int kActorSettingRows = 1024;
constexpr int kItemAlphaUntouched = 255;        // the first-load alpha an item entity may replace
constexpr int kItemAppearanceUntouched = 190;   // the same for the appearance value

struct ActorLook {
    int32_t appearance;         // 0-255: the light value the client lights the actor with
    int32_t secondAppearance;
    veFloat drawDistance;       // 0: none
};

// One record, so that a test starts over with one assignment.
struct ActorSettingsTables {
    int32_t alpha[kActorSettingRows];         // 0-255; 255 opaque
    int32_t deathShadow[kActorSettingRows];   // non-zero: a dead player or bot of the actor gets a ground shadow
    ActorLook look[kActorSettingRows];        // the character rows' appearance values are the character table's
};
extern ActorSettingsTables ActorSettings;

// The first-load values of items 2-14 and 30-34, item objects 300-399 and
// enemies 120-127.
void ActorSettings_SetFirstLoadDefaults(void);
// Every alpha back to 0 (the Configuracion entity's clear setting).
void ActorSettings_ClearAlpha(void);
// The appearance values of an actor index, the character table's for the
// player characters; 0 for an index outside the table.
int32_t ActorSettings_Appearance(int actorIndex);
int32_t ActorSettings_SecondAppearance(int actorIndex);

// ---- Objectives ----
constexpr int kObjectiveRows = 10;               // rows 1-10
constexpr size_t kObjectiveTextSize = 64;
constexpr size_t kObjectiveTextLimit = 50;       // a longer text is refused
struct ObjectiveRow {
    char text[kObjectiveTextSize];
    int32_t active;
    int32_t value;
    int32_t done;
};
struct ObjectiveTable {
    ObjectiveRow rows[kObjectiveRows + 1];        // row 0 unused
    int32_t last;                                 // the number of the last Objetivo read
    char lastText[kObjectiveTextSize];            // and its text, cut to size
};
extern ObjectiveTable LevelObjectives;

// ItemHealth (kinds 1-3: actors 2, 31, 32), ItemArmor (actor 9), ItemVida
// (actor 30): the first entity that sets an alpha or an appearance value
// wins (it is taken only while the row holds 255 or 190), the second
// appearance value of the last entity wins. Objetivo fills the row it
// names. ConfigEnemigos: the first entity gives kinds 1-8. All return 1.
int Cfg_ReadItemHealth(veWorld* world);
int Cfg_ReadItemArmor(veWorld* world);
int Cfg_ReadItemVida(veWorld* world);
int Cfg_ReadObjetivo(veWorld* world);
int Cfg_ReadConfigEnemigos(veWorld* world);
