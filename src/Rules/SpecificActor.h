#pragma once
// Specific actors: models of their own (".act" files) that a level places
// with SpecificActor entities. The client side loads one actor per entity
// with the level, then every rendered frame shows or hides it by its
// timers, turns, spins, highlights, places (with a world model when it has
// one), poses and attaches it, hides it behind walls and tells the player's
// movement when the local player walks into a solid one. The server side
// gives each entity an element whose touch function runs the entity's
// command files when a player touches or shoots it, and pushes bots away.
// The level's commands change the records while the level runs.
//
// Fields are read by place (Game/LevelConfig.h) once, at load, into one
// record per entity; the records are what every later step reads and the
// commands write. Places, in the class's declaration order:
//   0 motion time, 1 actor, 2 template, 3 unused, 4 spin angles (point),
//   5 one-shot motion, 6 continuous motion (strings), 7 hide-at time,
//   8 show-at time (floats), 9 attach bone (string), 10 attach state,
//   11 attached to the local player (ints), 12 touch file, 13 shot file
//   (strings), 14 use key (int), 15 position, 16 scale, 17 orientation
//   (points, degrees), 18 actor name, 19 default motion (strings),
//   20 motion speed, 21 spin speed (floats), 22-24 spin x, y, z,
//   25 visible, 26 hint box (ints), 27 offsets (point), 28 light level,
//   29 solid, 30 blocks bots, 31 accepts shots, 32 alpha, 33 no render
//   hint box, 34 shadow type, 35 highlight (ints), 36 margins (point),
//   37 always drawn, 38 draw distance, 39 lighting mode, 40 world lights,
//   41 colouring (ints), 42 colour (color), 43 unused, 44 action-key
//   order, 45 debounce mode, 46 turn with model, 47 orbit with model
//   (ints), 48 model (model).
// The program's own fields (0-11) are kept in the record whatever the
// level writes there.
//
// In single player the server and the local client share one world and
// so one set of records. One thread; nothing is locked.
#include <cstdint>

#include "Base/Math.h"
#include "Game/Element.h"

struct GameRules;
struct ServerApi;
struct veActorTemplate;
struct veBitmap;
struct veWorld;

constexpr const char* kSpecificActorClass = "SpecificActor";
constexpr int kSpecificActorNameSize = 64;
constexpr int kSpecificActorBoneSize = 32;
// A motion field that holds this text (any case) names no motion: a level
// fills it so that a command may later write a name of up to 30 characters.
constexpr const char* kSpecificActorNoMotion = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

enum : int32_t {
    SpecificAttach_None = 0,
    SpecificAttach_Requested = 1,
    SpecificAttach_Attached = 2,
    SpecificAttach_Detach = 3,
};

struct SpecificActor {
    // The program's own.
    veFloat motionTime;
    veActor* actor;
    veActorTemplate* actorTemplate;
    veVec3 spinAngles;                        // radians
    char oneShotMotion[kSpecificActorNameSize];
    char continuousMotion[kSpecificActorNameSize];
    veFloat hideAt, showAt;                   // game time; 0 none
    char bone[kSpecificActorBoneSize];
    int32_t attachState;
    int32_t attachedToLocal;
    // The level's.
    char touchFile[kSpecificActorNameSize];
    char shotFile[kSpecificActorNameSize];
    int32_t useKey;
    veVec3 position;
    veVec3 scale;
    veVec3 orientation;                       // degrees
    char actorName[kSpecificActorNameSize];
    char defaultMotion[kSpecificActorNameSize];
    veFloat motionSpeed;
    veFloat spinSpeed;
    int32_t spin[3];
    int32_t visible;
    int32_t hintBox;
    veVec3 offset;
    int32_t lightLevel;
    int32_t solid;
    int32_t blocksBots;
    int32_t acceptsShots;
    int32_t alpha;                            // 0-255; 255 keeps the actor's own
    int32_t noRenderHintBox;
    int32_t shadowType;                       // 1, 8 simple; 2 dynamic
    int32_t highlight;
    veVec3 margins;
    int32_t alwaysDrawn;
    int32_t drawDistance;
    int32_t lightingMode;                     // 0-9
    int32_t worldLights;                      // 0-9
    int32_t colouring;
    veVec3 colour;                            // 0-255
    int32_t actionKeyOrder;
    int32_t debounceMode;
    int32_t turnWithModel;
    int32_t orbitWithModel;
    veBspModel* model;
    // Kept beside the level's fields.
    const uint8_t* entityData;                // the entity's data block, the server element's key
    char entityName[kSpecificActorNameSize];
    veExtBox relativeBox;                     // the posed bones' box less the position, last frame
};

// Up to this many bots react to a blocking actor at once; a bot reacts
// again once its reaction time has passed.
constexpr int kSpecificActorReactions = 64;

struct SpecificActorState {
    SpecificActor* actors = nullptr;
    int32_t count = 0;
    veWorld* world = nullptr;                 // the world the records were read from
    // The highlight pulse: 0, up to 100 in steps of 5 every 0.05 s, then
    // between 25 and 100.
    veFloat pulse = 0;
    int32_t pulseRising = 1;
    veFloat pulseClock = 0;
    veFloat pulseNext = 0;
    // The attach request of the commands: to the local player's actor, or
    // to the actor of the player whose actor index is recorded (-1 none).
    int32_t attachToLocal = 0;
    int32_t attachPlayer = -1;
    veVec3 lightDirection{-0.57735026f, -0.57735026f, -0.57735026f};
    // Bots pushed away and the game time until which they stay so.
    Element* reacting[kSpecificActorReactions] = {};
    veFloat reactingUntil[kSpecificActorReactions] = {};
};
extern SpecificActorState SpecificActors;

// ---- Client side ----
// Loads an actor per entity of the world, in the world's order. 1, or 0
// when an actor cannot be added to the world; a missing or unreadable
// file, a shadow or lighting that cannot be set are critical errors.
int SpecificActor_Load(veWorld* world, veBitmap* shadowBitmap);
// One rendered frame of every specific actor; api is the side's record
// (its game time, and on a client the client whose camera and player the
// actors face). Result 1; 0 after a critical error.
int SpecificActor_Frame(veWorld* world, ServerApi* api, veFloat dt);
// Poses a loose actor where its entity stands, as the next frame would
// before its time moves on; the load does it, so that what the level load
// places on the actor's bones (effects) finds them in place.
void SpecificActor_PoseAtRest(SpecificActor* actor);
// Takes the actors out of the world and frees them and the records; 0 when
// an actor could not be taken out (after its critical error).
int SpecificActor_Free(veWorld* world);

// The path of an actor name: unchanged with a backslash, else under
// "actors\"; ".act" appended when the name holds none (with extensionRule).
void SpecificActor_Path(const char* name, int extensionRule, char* out, int size);
// Whether a motion field names a motion (not empty, not the placeholder).
bool SpecificActor_NamesMotion(const char* name);

// The records alone, without actors, for a world whose level load read
// none (a server without the client side's readers); 1, 0 when the table
// cannot be allocated.
int SpecificActor_ReadRecords(veWorld* world);

// The records of the commands: the first whose entity name equals name
// (any case), null when none.
SpecificActor* SpecificActor_FindByEntity(const char* name);
// The record of an entity data block, null when none.
SpecificActor* SpecificActor_FindByData(const void* entityData);

// The template of an .ACT file of the main file system and an actor made
// from it, for the actor loaders of this area. 0, both left null, when the
// file cannot be opened or read; the caller reports it.
int SpecificActor_ReadActor(const char* path, veActorTemplate** actorTemplate, veActor** actor);

// A bitmap from a colour file with an alpha companion (null: none) of the
// root file system; both must be one size. Null when either cannot be read.
veBitmap* SpecificActor_LoadTexture(const char* colourFile, const char* alphaFile);

// ---- Server side ----
int SpecificActor_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int SpecificActor_Touch(ServerApi* api, Element* self, Element* other, veFloat dt);
int SpecificActor_Control(ServerApi* api, Element* self, Element* other, veFloat dt);

// The player control's bounce: set while the local player's box meets a
// solid actor (the frame's verdict), so that a player in the air bounces
// off it.
void SpecificActor_SetPlayerBounce(int touching);

// Puts the SpecificActor class into the game rules' table.
void SpecificActor_AddRules(GameRules* rules);
