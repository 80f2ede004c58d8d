#pragma once
// Entity classes that only run command files:
// - CommandModel: a world model that runs its touch file when a player
//   touches it and its shot file when a player's projectile hits it. The
//   model rests at the start of the path the level gives it; on the client
//   the movers' path control carries it should the server set it moving.
// - Command: an invisible box volume with an optional spinning icon (an
//   actor of rows 11-14) that runs its file when a player enters it, at
//   most once per re-arm delay for each player, and disappears after its
//   first run unless it is reusable.
// Both gate a player's touch like the doors: the use-key gate with the
// action-key order, the 0.3 s contact debounce or the per-player hold-off.
//
// Server side: the touch functions do nothing on a client's api. One
// thread; the files run through the rules' command-file link.
#include <cstdint>

#include "Base/Math.h"
#include "Game/Element.h"

struct GameRules;
struct ServerApi;

constexpr const char* kCommandModelClass = "CommandModel";
constexpr const char* kCommandClass = "Command";
constexpr int16_t kCommandModelControlIndex = 1;   // the movers' path control
constexpr int kCommandModelProcess = 10;
constexpr int kCommandProcess = 12;
constexpr veFloat kCommandMinHalfSize = 5;
constexpr int16_t kCommandIconActor = 11;          // icons 1-4 are actor rows 11-14
constexpr veFloat kCommandIconSpin = 2;            // radians per second
constexpr veFloat kCommandHiddenScale = 0.01f;

// Places of the entities' fields in their classes' declarations.
enum CommandModelField : int {
    CommandModelField_Model,
    CommandModelField_NeedsUseKey,
    CommandModelField_Origin,
    CommandModelField_TouchFile,
    CommandModelField_ShotFile,
    CommandModelField_ActionKeyOrder,
    CommandModelField_DebounceMode,
};
enum CommandField : int {
    CommandField_Element,
    CommandField_Origin,
    CommandField_File,
    CommandField_NeedsUseKey,
    CommandField_HintBox,
    CommandField_HalfX,
    CommandField_HalfY,
    CommandField_HalfZ,
    CommandField_Enabled,
    CommandField_Reusable,
    CommandField_RearmDelay,
    CommandField_Visibility,
    CommandField_Icon,
    CommandField_ActionKeyOrder,
    CommandField_DebounceMode,
};

// SpawnFn of the classes; a missing model, motion, path or entity data is
// a critical error with the entity's name. Result 1.
int CommandModel_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int Command_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
// TouchFn of the classes. Result 1.
int CommandModel_Touch(ServerApi* api, Element* self, Element* other, veFloat dt);
int Command_Touch(ServerApi* api, Element* self, Element* other, veFloat dt);
// Control processes 10 and 12. Result 1.
int CommandModel_Control(ServerApi* api, Element* self, Element* other, veFloat dt);
int Command_Control(ServerApi* api, Element* self, Element* other, veFloat dt);

// Puts the two classes and control processes 10 and 12 into the table.
void CommandModel_AddRules(GameRules* rules);
