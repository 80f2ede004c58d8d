#pragma once
// One live thing of a level: player, bot, door, platform, physics object,
// item, projectile, command model, specific actor, start marker. The server
// keeps 512 of them and is the authority; the client keeps its own 512 (and
// 10 temporary ones) and fills them from the server's element records. Both
// sides use this one record so that the numbered control processes run the
// same code on either side.
//
// The record keeps the game's 1,916-byte layout, fields in their documented
// order, packed to 4 bytes as the game laid it out. Pointer fields may
// therefore sit at 4-aligned offsets: read and write them as members, never
// through their address.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct Element;
struct ServerApi;
struct veActor;
struct veActorTemplate;
struct veBspModel;
struct veUserPoly;
struct BotMind;

constexpr int kMaxElements = 512;
constexpr int kElementNameSize = 32;
constexpr int kElementItemCount = 64;

// Entries of the item table (an element's itemAmount, as the server sends
// them into a client's itemValues) past the weapon slots 0-3.
enum : int {
    ItemEntry_Lives = 32,
    ItemEntry_HostPlayer = 33,  // non-zero for the first player given, the host's
    ItemEntry_Dead = 34,
    ItemEntry_GameOver = 35,
    ItemEntry_Team = 37,
    ItemEntry_WeaponHidden = 38,
};

// A control process runs an element for one time step; a touch function is
// called when other touches self and gets a time step of 0. Both return
// non-zero; a zero result of a server-run process is fatal. The control
// table holds both kinds under the same numbers, so they share this type.
typedef int (*ControlProc)(ServerApi* api, Element* self, Element* other, veFloat dt);
typedef ControlProc TouchFn;
// Called by MoveModel when blocker stops mover.
typedef void (*BlockedFn)(ServerApi* api, Element* mover, Element* blocker);
// Called when the server frees the element, with its entity data.
typedef void (*ElementFreeFn)(ServerApi* api, Element* element, void* entityData);

// Flags bits.
enum : uint16_t {
    ElementFlag_New = 0x1,
    ElementFlag_Actor = 0x4,
    ElementFlag_WorldModel = 0x8,
    ElementFlag_ModelLinkOpen = 0x10,
    ElementFlag_Light = 0x20,
    ElementFlag_Sprite = 0x40,
    ElementFlag_Upright = 0x80,
    ElementFlag_NotReplicated = 0x100,
    ElementFlag_DiedInFirstPerson = 0x400,
    ElementFlag_TouchOnContact = 0x800,
    ElementFlag_TouchStoodOn = 0x1000,
    ElementFlag_PushedByModels = 0x2000,
    ElementFlag_TouchAlways = 0x4000,
};

#pragma pack(push, 4)

// The replicated values as last sent (server) or last received (client).
struct ElementCopy {
    veFloat moveTime;
    uint16_t flags;
    int16_t actorIndex;
    uint8_t motion;
    uint16_t statusBits;
    veVec3 position;
    veVec3 angles;
    veFloat motionTime;
    veFloat scale;
    veVec3 velocity;
    int32_t movementState;
    int16_t controlIndex;
    int16_t touchIndex;
    veExtBox bounds;
};

// What the record leaves for the classes' settings (movers, item amounts,
// bot settings) once every named field has its place.
constexpr int kElementSettingsSize = 760;

struct Element {
    // Identity, callbacks and game counters.
    int32_t used;
    uint32_t firstMove;
    // Raised each time the server hands the slot out, and kept when the
    // slot is cleared: whoever keeps an element pointer across frames keeps
    // this with it, so a slot reused by a newer element is not taken for the
    // one it meant (Element_IfSame).
    uint32_t generation;
    char className[kElementNameSize];
    veFloat age;
    veFloat lastUpdateTime;        // client: server time of the last record, -1 none
    ControlProc control;
    TouchFn touch;
    BlockedFn blocked;
    Element* owner;
    veFloat catchUpTime;           // -1 none
    int32_t frags;
    int32_t health;
    int32_t botKills;
    int16_t shownActor;            // client: what the visuals were built for
    uint16_t shownFlags;
    veFloat shownScale;

    ElementCopy copy;

    // Replicated fields (change bit of the element record in comments).
    veVec3 position;               // 0x20, the transform's translation
    veVec3 angles;                 // 0x40
    veFloat moveTime;              // 0x1
    uint16_t flags;                // 0x2
    int16_t actorIndex;            // 0x4
    uint8_t motion;                // 0x8
    uint16_t statusBits;           // 0x10
    uint16_t kindBits;
    uint16_t baseActorIndex;
    uint8_t deathVariant;
    veXform transform;
    veFloat motionTime;            // 0x80
    veFloat scale;                 // 0x100
    veVec3 velocity;               // 0x200
    int32_t movementState;         // 0x400
    int16_t controlIndex;          // 0x800
    int16_t touchIndex;            // 0x1000
    veExtBox bounds;               // 0x2000, relative to the position

    // Game rule state.
    veExtBox crouchBounds;
    veVec3 previousPosition;
    veFloat respawnTime;
    veFloat angleTimer;
    uint8_t settings[kElementSettingsSize];   // the entity classes' own block
    int32_t hitCode;
    int32_t botHurtState;
    veFloat botHurtStart;
    veFloat botHurtEnd;
    int32_t botSoundSet;
    int32_t bleeds;
    int32_t hittable;
    char commandFile[64];
    char botDamageFile[64];
    veVec3 savedRespawnPosition;
    veFloat fallStartHeight;
    veFloat falling;
    veFloat inputPending;
    int32_t weaponImmunity;
    veFloat hitZoneLow;
    veFloat hitZoneHigh;
    int32_t nonPlayerDamage;
    uint8_t markerTicks[3];
    char playerName[64];
    uint8_t onlinePlayerNumber;
    uint32_t standingNotSaved;
    veExtBox savedStandingBounds;
    veFloat timeUnderWater;
    veFloat timeInAir;
    veFloat botHurtDuration;
    veFloat nextSelectionTime;
    veFloat jumpOverrideEnd;
    int32_t jumpImpulse;
    int32_t deathDecalDrawn;
    uint8_t onlineCharacter;
    veFloat nextFireSlot[4];
    uint8_t hasItem[kElementItemCount];
    int32_t itemAmount[kElementItemCount];
    int16_t weaponSlot;
    veFloat nextFireTime;
    veVec3 shotOffset;
    veVec3 lastPosition;
    Element* liveTrace;
    int32_t clientSlot;            // -1 none
    void* entityData;
    BotMind* botMind;
    int32_t reserved1;
    veActor* actor;                // client side
    veActorTemplate* actorTemplate;
    void* light;
    veBspModel* worldModel;
    veUserPoly* userPoly;
    ElementFreeFn free;
};

#pragma pack(pop)

static_assert(sizeof(Element) == 1916, "Element keeps the game's record size");
static_assert(offsetof(Element, used) == 0, "used is the first field");
static_assert(offsetof(Element, className) == 12, "class name follows the three words");
static_assert(offsetof(Element, copy) == 108 && offsetof(Element, position) == 196, "replicated copy, then the fields");
static_assert(offsetof(Element, transform) == 240 && offsetof(Element, bounds) == 316, "transform and bounds");
static_assert(offsetof(Element, free) == 1908, "the free function closes the record");

// The server defaults (all 512 slots at creation and at every level reset)
// and the client defaults.
void Server_InitElement(Element* element);
void Client_InitElement(Element* element);
// Copies position and angles from the transform, as every writer does
// before it compares or writes an element.
void Element_RefreshPosition(Element* element);
// The other way: builds the transform from the angles and the position, as
// a reader does after it wrote them.
void Element_PlaceTransform(Element* element);

// The stamp to keep with a pointer to element; 0 for none.
inline uint32_t Element_Generation(const Element* element) { return element ? element->generation : 0; }
// element when it is still in use and still the one stamped with generation;
// null otherwise (freed, or its slot handed to another element since).
inline Element* Element_IfSame(Element* element, uint32_t generation)
{
    return element && element->used && element->generation == generation ? element : nullptr;
}
// Clears the record for a new use and keeps its generation.
void Element_Clear(Element* element);
