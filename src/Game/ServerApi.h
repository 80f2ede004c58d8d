#pragma once
// The one way game rules reach the server or the client: every entity-class
// function and every control process receives a ServerApi record and calls
// its operations, each with the record's owner as first argument. The server
// fills all 32 operations; the client 7 of them, so the same control
// processes run on the client for prediction, where whatever would affect
// other players does nothing. Also the entity class registry, the control
// process table, the start-up functions that fill them, the wrappers that
// call an operation only when it is set and the collision filters.
#include <cstdint>

#include "Game/Element.h"

struct ClientSlot;
struct MoveCmd;
struct veWorld;
struct veVFile;

constexpr int kMaxClasses = 256;
constexpr int kClassNameSize = 64;
constexpr int kControlTableSize = 512;
constexpr int kControlProcCount = 15;    // processes 0-14
constexpr int kServerApiOperations = 32;
constexpr int kApiTextSize = 256;        // 255 characters and the terminator

enum : int32_t {
    ApiSide_Server = 0,
    ApiSide_Client = 1,
};

typedef int (*SpawnFn)(ServerApi* api, Element* element, void* entityData, const char* entityName);
typedef void (*FreeFn)(ServerApi* api, Element* element, void* entityData);
typedef int (*LevelLoadFn)(ServerApi* api, const char* levelName, veVFile* root);
typedef int (*LevelFreeFn)(ServerApi* api);

struct ClassSlot {
    char name[kClassNameSize];
    SpawnFn spawn;    // null while the class's rules have not landed: the element stays as spawned
    FreeFn free;
};

// Operations in the order of the record. The owner is the Server or the
// Client that embeds the record.
struct ServerApi {
    int32_t side;
    int32_t reserved;
    void (*AddClass)(void* owner, const char* name, SpawnFn spawn, FreeFn free);
    void (*SetLevel)(void* owner, LevelLoadFn load, LevelFreeFn free, const char* levelName);
    void (*SetActorIndex)(void* owner, int16_t index, const char* ignored, const char* file);
    void (*SetMotionName)(void* owner, int16_t index, const char* name);
    void (*SetBoneName)(void* owner, int16_t index, const char* name);
    void (*SetTextureIndex)(void* owner, int16_t index, const char* bitmapFile, const char* alphaFile);
    void (*SetSoundIndex)(void* owner, int16_t index, const char* file);
    void (*PlaySoundAt)(void* owner, int sound, const veVec3* position);
    void (*Explosion)(void* owner, int type, const veVec3* position, int sound);
    ClientSlot* (*GetClientSlot)(void* owner, int slot);
    void (*SetClientScore)(void* owner, int slot, int score);
    void (*SetClientHealth)(void* owner, int slot, int health);
    void (*SetClientWeapon)(void* owner, int slot, int weapon);
    void (*SetClientItem)(void* owner, int slot, int entry, int value, int flag);
    MoveCmd* (*GetClientMove)(void* owner, int slot);
    int (*IsBot)(void* owner, int slot);
    void (*DropClient)(void* owner, int slot);
    int16_t (*GetModelIndex)(void* owner, veBspModel* model);
    void (*LinkModel)(void* owner, Element* element, veBspModel* model);
    Element* (*NextElement)(void* owner, Element* after, const char* className);
    Element* (*NextElementNear)(void* owner, Element* center, Element* after, const char* className, veFloat radius);
    void (*SetViewElement)(void* owner, int slot, Element* element);
    int (*MoveModel)(void* owner, Element* mover, const veXform* transform);
    void (*GetMotionTimes)(void* owner, Element* element, int motion, veFloat* start, veFloat* end);
    Element* (*ElementOfActor)(void* owner, veActor* actor);
    veWorld* (*GetWorld)(void* owner);
    void (*ConsolePrintf)(void* owner, const char* format, ...) __attribute__((format(printf, 2, 3)));
    void (*SendText)(void* owner, int slot, int all, const char* text);
    veFloat (*GetGameTime)(void* owner);
    Element* (*SpawnElement)(void* owner, const char* className);
    void (*FreeElement)(void* owner, Element* element);
    void (*SetControl)(void* owner, int16_t index, ControlProc process);
    void* owner;
};
static_assert(sizeof(ServerApi) == 8 + kServerApiOperations * sizeof(void*) + sizeof(void*),
              "two words, the 32 operations and the owner");

// What the game rules hand the game side at creation: the control processes
// 0-14 and the spawn and free functions of the level's entity classes, plus
// the rules the server calls by name. The rules sit above the game side, so
// they come in this table; an entry that is null has not landed yet and is
// skipped (a class is still registered, a process left empty).
enum RuleClass : int {
    RuleClass_DeathMatchStart,
    RuleClass_Door,
    RuleClass_CommandModel,
    RuleClass_MovingPlat,
    RuleClass_PhysicsObject,
    RuleClass_PhysicsJoint,
    RuleClass_PhysicalSystem,
    RuleClass_ItemHealth,
    RuleClass_ItemArmor,
    RuleClass_ItemRocket,
    RuleClass_ItemRocketAmmo,
    RuleClass_ItemGrenade,
    RuleClass_ItemGrenadeAmmo,
    RuleClass_ItemShredder,
    RuleClass_ItemShredderAmmo,
    RuleClass_ItemBlasterAmmo,
    RuleClass_ItemObject,
    RuleClass_SpecificActor,
    RuleClass_Command,
    RuleClass_ItemVida,
    RuleClass_Teletransporte,
    RuleClass_Count
};
extern const char* const kRuleClassNames[RuleClass_Count];

struct GameRules {
    ControlProc controls[kControlProcCount];
    SpawnFn spawn[RuleClass_Count];
    FreeFn free[RuleClass_Count];
    // Registers the bot classes ("BotActorStart", "BlockActor").
    void (*RegisterBotClasses)(ServerApi* api);
    // Clears the remembered player start.
    void (*ClearPlayerStart)(void);
    // Places a client's player element in the level; 0 on failure.
    int (*PlayerSpawn)(ServerApi* api, Element* element, int character, int team, const char* name, int reason);
    // Places a bot client's element; 0 on failure.
    int (*BotSpawnClient)(ServerApi* api, Element* element, const char* name);
    // Resets a character's inventory when its player leaves.
    void (*ResetInventory)(int character);
    // A text line a client sent (at most 125 characters, terminated).
    void (*ServerTextLine)(ServerApi* api, int slot, const char* text);
    // Heals a player by amount; mode 0.1 heals without text or sound.
    int (*HealPlayer)(ServerApi* api, Element* element, int32_t amount, veFloat mode);
};

// Registry (server): a name already registered (case-sensitive) keeps its
// slot; the 257th distinct name is fatal.
void ServerApi_AddClass(ClassSlot* slots, int32_t* count, const char* name, SpawnFn spawn, FreeFn free);

// The start-up functions: classes, the level to start and the control
// processes on the server; the control processes on the client.
void Server_Main(ServerApi* api, const char* levelName, const GameRules* rules);
void Client_Main(ServerApi* api, const GameRules* rules);

// A control index that a record may carry: -1 (none) or 0-14. Anything else
// never reaches the control table.
inline bool ServerApi_ValidControlIndex(int16_t index) { return index == -1 || (index >= 0 && index < kControlProcCount); }

// Wrappers: each calls its operation with the owner when it is set.
void ServerApi_PlaySoundAt(ServerApi* api, int sound, const veVec3* position);
void ServerApi_Explosion(ServerApi* api, int type, const veVec3* position, int sound);
// Slot -1 (an element without a client) tells no one.
void ServerApi_SetClientScore(ServerApi* api, int slot, int score);
void ServerApi_SetClientHealth(ServerApi* api, int slot, int health);
void ServerApi_SetClientWeapon(ServerApi* api, int slot, int weapon);
MoveCmd* ServerApi_GetClientMove(ServerApi* api, int slot);
Element* ServerApi_ElementOfActor(ServerApi* api, veActor* actor);
veWorld* ServerApi_GetWorld(ServerApi* api);
void ServerApi_Printf(ServerApi* api, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats at most 255 characters (longer texts are cut) and sends them.
void ServerApi_SendText(ServerApi* api, int slot, int all, const char* format, ...) __attribute__((format(printf, 4, 5)));
veFloat ServerApi_GetTime(ServerApi* api);
void ServerApi_FreeElement(ServerApi* api, Element* element);

// Collision filters for sweeps and traces; context is a FilterContext.
struct ElementFilterContext {
    ServerApi* api;
    Element* moving;
};
int Element_IgnoreSelfAndOwner(veBspModel* model, veActor* actor, void* context);
int Element_IgnoreSelf(veBspModel* model, veActor* actor, void* context);

// An actor's user value names the in-process client's element that shows
// it: the element's slot index + 1, 0 for none.
inline int32_t Element_ActorUserValue(int slot) { return slot + 1; }
