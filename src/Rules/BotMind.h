#pragma once
// Bots and enemies: the per-bot mind, the think loop that every bot element
// runs each server frame, its modes and walks, its aim, fire and weapon
// choice, its search for supplies, and the two entity classes and the bot
// clients that put bots into a level.
//
// A bot element is an Element with a BotMind (its botMind pointer) and its
// settings in the element's class settings block (BotSettings below). Bots
// exist on the server only: every function here that is handed the client's
// api returns at once without effect. Bots steer by straight probing walks
// towards points around an aim point (the target, an item, a patrol point);
// there is no waypoint network.
//
// Cost: a think pass of one bot is a handful of box sweeps and box tests
// (sight, the probes of a goal search, its slide move), plus a scan of the
// element table for its target every 3-12 s and for items when a mode looks
// for supplies. One thread; the bots' random sequence and the game-wide
// switches below are shared by every bot.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"
#include "Game/Element.h"
#include "Rules/BotClasses.h"

struct GameRules;
struct ServerApi;
struct veWorld;

constexpr int kBotPatrolPoints = 5;
constexpr int kBotRouteStack = 100;
constexpr int kBotTouchSlots = 8;        // one next touch time per client slot
constexpr veFloat kBotEyeHeight = 175;
constexpr int16_t kBotActorBase = 119;    // actor index = 119 + character 1-8
constexpr uint8_t kBotSwimMotion = 40;

enum BotMode : int32_t {
    BotMode_Engage = 0,
    BotMode_Retreat = 1,
    BotMode_SeekGoal = 2,
    BotMode_Search = 3,
    BotMode_Hunt = 4,
    BotMode_Default = 5,
    BotMode_Rethink = 6,
    BotMode_Route7 = 7,
    BotMode_Route8 = 8,
    BotMode_Strafe = 9,
    BotMode_Route10 = 10,
    BotMode_Count = 11,
};

typedef int (*BotMotionFn)(ServerApi* api, Element* bot, veFloat dt);

// One per bot element: allocated zeroed by Bot_CreateMind, freed by
// Bot_Free. Fields in their documented order; the route fields keep their
// initial values, since no route is ever found.
struct BotMind {
    veFloat speed;
    BotMotionFn motion;
    int32_t side;                 // last goal search: -1 away, 0 across, 1 toward
    veVec3 goalPoint;
    Element* target;
    veVec3 moveDirection;         // unit, y always 0
    veFloat modeTime;
    veFloat seenTime;
    veFloat unseenTime;
    veFloat totalSeen;
    veFloat totalUnseen;
    veFloat patience;
    veFloat voiceTime;
    int32_t mode;
    int32_t stuckCount;
    int32_t dropCount;
    veVec3 aimPoint;
    uint8_t patient;
    int32_t healthMark;
    veFloat retargetTime;
    Element* lastHuman;
    int32_t healed;
    int32_t botTargetCount;
    // The walk of a route: never used.
    int32_t routeRow;
    int32_t routePoint;
    int32_t routeDirection;
    int32_t routeStack[kBotRouteStack];
    int32_t routeCapacity;
    // Ours: the seconds the mind has thought, and the lead of the aim (when
    // the target's position was last checked, and where it was).
    veFloat lifetime;
    veFloat leadCheckTime;
    veVec3 leadPosition;
    Element* leadTarget;
};

// A bot's settings, kept in its element's class settings block; set from
// its BotActorStart entity or by the bot client spawn, changed by the level
// command language. The touch command file, the bot damage file, the voice
// set switch (botSoundSet), the hit zones, the immunity level and the
// non-player damage switch live in the element's own fields.
struct BotSettings {
    veFloat speed;
    int32_t touchDamage;          // 0-255, every 2 s
    int32_t touchEnabled;
    veFloat touchRadius;
    int32_t pushOnTouch;
    int32_t firstThinkDone;
    veFloat patience;
    int32_t retreatSwitch;
    int32_t retreatPercent;
    int32_t routeSwitch;
    int32_t routePercent;
    int32_t rethinkSwitch;
    int32_t stayPercent;
    veFloat holdTime;
    int32_t voiceWord;
    veFloat voiceInterval;
    int32_t healthMarker;
    int32_t lavaImmune;
    veVec3 patrol[kBotPatrolPoints];   // points 1-5; (0, 0, 0) ends the list
    int32_t patrolIndex;
    int32_t team;
    int32_t runMotion;
    int32_t swimMotion;
    int32_t deathMotion;
    int32_t respawnSwitch;
    int32_t skill;                // 1-10
    int32_t character;            // 1-8
    int32_t staticSwitch;
    int32_t standFire;            // the stand-and-fire flag
    int32_t burstSwitch;
    veFloat burstStart;
    veFloat burstEnd;
    veFloat burstStop;
    int32_t armed;
    int32_t closeRange;
    veFloat preferredDistance;    // 50-5000
    int32_t straightOff;
    int32_t fixedPattern;
    int32_t dodge;
    int32_t fireAtOnce[4];
    veFloat weaponRange[4];       // 0-10000; an odd whole part reaches a still target anywhere
    int32_t energyImmunity;
    int32_t sinksInWater;
    veFloat maxStep;
    veFloat maxDrop;
    int32_t seekHealth;
    int32_t seekAmmo;
    int32_t radarMode;
    int32_t wallBlocked;
    veFloat nextItemTime;
    veFloat nextPushTime;
    veFloat lavaTimer;
    // The death and the next life.
    veFloat deadTilt;
    veFloat respawnTimer;         // Bot_Actor: its own
    veFloat respawnDelay;
    int32_t explodeOnDeath;
    veFloat deathKick;
    int32_t rearm;
};
static_assert(sizeof(BotSettings) <= kElementSettingsSize, "the bot settings fit the class settings block");
static_assert(offsetof(Element, settings) % alignof(BotSettings) == 0, "the settings block is aligned for them");

// The settings of a bot element. The block holds nothing else while the
// element is a bot; only bot code and the level commands that change bot
// parameters read it through this view.
inline BotSettings* Bot_Settings(Element* e) { return reinterpret_cast<BotSettings*>(e->settings); }
inline const BotSettings* Bot_Settings(const Element* e) { return reinterpret_cast<const BotSettings*>(e->settings); }
inline BotMind* Bot_Mind(const Element* e) { return e->botMind; }

// Game-wide values of the bots, in one record so that a test resets them
// with one assignment. The shell's console switches that hold the bots come
// in the imports' cheats section (Game/GameImports.h).
struct BotGlobals {
    uint16_t random = 17;               // the bots' own sequence
    Element* lastStart = nullptr;       // the last bot start a bot client took
    veFloat clientRespawnTimer = 0;     // shared by every dead bot client
    // When each client's player may next be hurt by a bot's touch: the
    // player's own, so that several bots in contact hurt it as one does.
    veFloat touchNext[kBotTouchSlots] = {};
};
extern BotGlobals Bots;

// ---- Mind and think loop ----
// 0..n-1 from the bots' 16-bit sequence (n above 0).
int Bot_Random(int n);
// Advances the sequence one step; the new 16-bit state.
uint32_t Bot_RandomStep(void);
// Distance with the vertical difference counted twice.
veFloat Bot_DistanceFlat(const veVec3* a, const veVec3* b);
void Bot_RotateY(veVec3* out, const veVec3* direction, veFloat angle);
int Bot_Think(ServerApi* api, Element* self, Element* other, veFloat dt);
int Bot_ChooseTarget(ServerApi* api, Element* bot);
Element* Bot_PickTarget(ServerApi* api, Element* bot, int rule);
// Both points raised by the eye height.
int Bot_CanSee(const veVec3* from, const veVec3* to, veWorld* world);
int Bot_LineOfSight(veWorld* world, const veVec3* from, const veVec3* to);
int Bot_TouchPlayers(ServerApi* api, Element* bot, veFloat dt);
int Bot_ContentsEffects(Element* bot, ServerApi* api, veFloat dt);
int Bot_AdvanceMotion(ServerApi* api, Element* bot, veFloat dt);
void Bot_FaceDirection(const veVec3* direction, Element* bot);
void Bot_FaceVector(const veVec3* direction, Element* bot);
// The element free function of bots.
void Bot_Free(ServerApi* api, Element* bot, void* entityData);
void Bot_CreateMind(Element* bot);
void Bot_NoteHealthGain(Element* bot);

// ---- Modes and movement ----
int Bot_RunMode(ServerApi* api, Element* bot, veFloat dt);
void Bot_SetMode(Element* bot, int mode);
// Timers restarted, weapon chosen for the range band, then the mode.
void Bot_EnterMode(Element* bot, int mode);
int Bot_Reconsider(ServerApi* api, Element* bot, int mode, int runNow, veFloat dt);
int Bot_PickWeighted(int list);
int Bot_RunHandler(ServerApi* api, Element* bot, veFloat dt);
int Bot_MoveNear(ServerApi* api, Element* bot, const veVec3* aim, int side);
int Bot_FindGoalNear(const veVec3* aim, ServerApi* api, Element* bot, int side, veFloat reach, veVec3* out);
void Bot_SetGoalRoute(Element* bot, const veVec3* point);
void Bot_SetGoalDirect(Element* bot, const veVec3* point);
void Bot_WanderForward(Element* bot, ServerApi* api);
void Bot_WanderBack(Element* bot, ServerApi* api);
int Bot_StepBack(Element* bot, ServerApi* api);
int Bot_ResumeWalk(ServerApi* api, Element* bot, veFloat dt);
int Bot_FollowRoute(ServerApi* api, Element* bot, veFloat dt);
int Bot_MoveDirect(ServerApi* api, Element* bot, veFloat dt);
int Bot_MoveBody(Element* bot, ServerApi* api, veFloat dt);
int Bot_SlideBody(Element* bot, ServerApi* api, veFloat dt);
int Bot_ProbeDirection(const veVec3* direction, Element* bot, ServerApi* api, veFloat reach, veVec3* out);
int Bot_CheckDrop(const veVec3* position, ServerApi* api, Element* bot);
int Bot_FindDropAlong(const veVec3* candidate, ServerApi* api, const veVec3* start, Element* bot, veVec3* out);
int Bot_NearTarget(Element* bot);
int Bot_HasPassed(const veVec3* direction, const veVec3* goal, const veVec3* position);

// ---- Aim, fire and weapon choice ----
int Bot_RangeBand(const Element* bot);
int Bot_RangeValue(const Element* bot);
// list ends with 0 (the blaster) or after four entries.
void Bot_ChooseWeapon(const int* list, Element* bot);
void Bot_ChooseWeaponForBand(Element* bot);
int Bot_SelectWeapon(Element* bot, int slot);
// The range pick and fire decision of a walking bot's frame.
void Bot_RangeAndFire(ServerApi* api, Element* bot, int permission, veFloat dt);
int Bot_Aim(const veVec3* point, Element* bot, ServerApi* api, veFloat dt);
// The aim point moved ahead of a moving target by the current weapon's
// lead; the target's velocity is cleared when it proves stale (the target
// has not moved since its last check, a second ago).
veVec3 Bot_LeadAim(ServerApi* api, Element* bot, Element* target, veVec3 aim);
int Bot_Fire(ServerApi* api, Element* bot, veFloat dt);

// ---- Item seeking ----
int Bot_SeekHealth(ServerApi* api, Element* bot, veFloat radius, veFloat dt);
int Bot_SeekAmmo(ServerApi* api, Element* bot, veFloat radius, veFloat dt);
// Supplies within the radii: health first, then ammunition; 1 when either
// started a walk.
int Bot_SeekSupplies(ServerApi* api, Element* bot, veFloat healthRadius, veFloat ammoRadius, veFloat dt);
// names ends with null.
Element* Bot_FindItemNear(ServerApi* api, const veVec3* point, const char* const* names, veFloat radius);
int Bot_ShootGround(Element* bot, ServerApi* api, veFloat dt);

// ---- Classes and bot clients ----
// The bot classes' registration and the bot client spawn in the game
// rules' table.
void Bot_AddRules(GameRules* rules);
int Bot_RegisterClasses(ServerApi* api);
void Bot_RegisterClassesHook(ServerApi* api);
int BotActorStart_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int BlockActor_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
int BlockActor_Touch(ServerApi* api, Element* self, Element* other, veFloat dt);
// Spawn of the bot client starts (BotMatchStart, BotDeathMatchStart): the
// element stands at the entity's origin with the identity rotation; a start
// without an origin is freed.
int BotStart_Spawn(ServerApi* api, Element* element, void* entityData, const char* entityName);
Element* Bot_FindStart(ServerApi* api);
int Bot_SpawnClient(ServerApi* api, Element* element);
int Bot_SpawnClientHook(ServerApi* api, Element* element, const char* name);
// The BotActorStart entity data whose element is the given one, or null.
const uint8_t* Bot_FindActorStart(ServerApi* api, const Element* element);
int Bot_DeadControl(ServerApi* api, Element* self, Element* other, veFloat dt);
int Bot_ActorDeadControl(ServerApi* api, Element* self, Element* other, veFloat dt);
// What the death of a bot does besides the player's rules: the explosion
// and death file of its entity (before the kill credit), and its control,
// death kick and re-arming (after). Called by Player_Kill.
void Bot_OnDeathStart(ServerApi* api, Element* attacker, Element* victim);
void Bot_OnDeathEnd(ServerApi* api, Element* victim);
