#pragma once
// Player start and spawn, on the server: Player_FindStart chooses the start
// element of a spawning or respawning player, Player_Spawn turns the bare
// element that the client validation took into a player at that start, with
// the character's size, the level's starting health, lives and weapons, and
// tells the owning client which element its view follows. Also the tables
// the spawn reads that the level's configuration readers fill: the
// character table, the player start's level settings, the online teams and
// the carry-over state of a level change. One thread, inside the server
// frame.
#include <cstdint>

#include "Base/Math.h"
#include "ShellApi/HudTables.h"

struct Element;
struct ServerApi;
struct CfgEntity;

constexpr int kCharacterCount = 15;  // characters 1-15
constexpr int kTeamRows = 8;
constexpr int kStartWeaponSlots = 4;
constexpr int kSpawnReasonNewLevel = 99;
constexpr const char* kDeathMatchStartClass = "DeathMatchStart";
constexpr int kStartMotions = 10;           // motions 11-20
constexpr int kStartMotionNameSize = 64;

// One row of the character table: character 1 is actor index 0, characters
// 2-15 are actor indices 250-263.
struct PlayerCharacter {
    int32_t appearance = 0;
    int32_t secondAppearance = 0;
    veFloat modelScale = 2.7f;
    veExtBox standing{{-30, -5, -30}, {30, 195, 30}};
    veExtBox crouched{{-45, -5, -45}, {45, 110, 45}};
    int32_t voice = 1;            // non-zero: the plain sound set
    int32_t visual = 0;
    int32_t standUpTestMode = 1;  // non-zero: a crouch is refused only by contents 0x2
};

// The player start's settings of the level (the DeathMatchStart entity and
// the Configuracion entity), as their readers left them. The values here
// are the program's own until a level sets them.
struct PlayerStartSettings {
    int32_t startHealth = 100;
    int32_t lives = 3;
    int32_t unlimitedLives = 0;
    int32_t bleeds = 1;
    int32_t jumpImpulse = 600;
    int32_t startWeapon[kStartWeaponSlots] = {1, 0, 0, 0};  // slot 0: the blaster setting
    int32_t voice = 0;
    int32_t fallDamage = 0;
    int32_t waterGravity = 0;
    int32_t lavaDamage = 20;
    int32_t initialMoney = 0;
    // The player start's motions 11-20 that the level defines (11 jump,
    // 12 crouched walk, 13 crouched idle, 16 no-gravity volume, 17 swim).
    int32_t motionDefined[kStartMotions] = {};
    char motionNames[kStartMotions][kStartMotionNameSize] = {};
    veFloat speed = 700;
    int32_t loseWeapons = 0;
    int32_t healthRegeneration = 0;
    veFloat respawnDelay = 0;
    // The two move settings of the player start: key C crouches only while
    // both are non-zero (GameGlobals' KeyCAllowed). lat0 and lat1 change the
    // second.
    int32_t moveSetting = 0;
    int32_t secondMoveSetting = 0;
    // Non-zero: the client plays the footstep and surface sounds.
    int32_t footsteps = 0;
    // The client's element frame draws the players' hint boxes by the
    // first, and the local player's own team marker in a third-person view
    // by the second.
    int32_t visualSetting = 0;
    int32_t secondVisualSetting = 0;
};

// An online team's start points (EquipoOnline): value non-zero gives a
// joining player one of the three at random, among those no other player
// stands on while any is free.
struct TeamRow {
    veVec3 points[3];
    int32_t value;
};

// The carry-over state of the game layer across a level change or a loaded
// game.
struct CarryOver {
    int32_t lives = 3;
    char score[64] = {};
    int32_t levelChange = 0;
    int32_t loadedGame = 0;
    int32_t carriedLives = 0;
    int32_t carriedScore = 0;
};

// What the spawn keeps between calls, and the tables it reads, in one record
// so that a test resets them with one assignment.
struct SpawnGlobals {
    SpawnGlobals();
    Element* lastStart = nullptr;
    uint8_t lastPlayerNumber = 0;
    int32_t firstPlayerGiven = 0;
    PlayerCharacter characters[kCharacterCount] = {};
    PlayerStartSettings start;
    TeamRow teams[kTeamRows + 1] = {};  // rows 1-8
    CarryOver carry;
    int32_t teamStartChoice[kScoreRows] = {};  // by player number
};
extern SpawnGlobals PlayerSpawn;

// Fills the character table with the offline or the online values.
void Player_ResetCharacters(int online);
// Takes the player start's settings from the level's DeathMatchStart
// entity (fields by place; a missing one keeps the value in force) and
// resets the character table for the game's kind. Result 1.
int Player_ReadStartSettings(const CfgEntity* entity);
// 0 for character 1 (and any number outside 2-15), 248 + n for 2-15.
int Player_ActorIndexOfCharacter(int character);
// The character a player element's actor index stands for: 1 for actor 0,
// 2-15 for actors 250-263 (the low byte of the index plus 8 for any other).
int Player_CharacterOfActor(int actorIndex);
// The character row of a player actor index, null for any other index.
PlayerCharacter* Player_CharacterRow(int actorIndex);

// The start element; a level without one is a critical error (and null
// when the error returns).
Element* Player_FindStart(ServerApi* api);
// 1, or 0 when the spawn is refused (an online character above 15, a null
// element or no start). The element must carry its client slot.
int Player_Spawn(ServerApi* api, Element* element, int character, int team, const char* name, int reason);
// The row 1-8 of an online player (its player number, from the status
// bits), 0 offline or without an element.
int Player_TeamRow(const Element* element);
// The team start of a respawning online player: with the team's random
// switch on, one of its three points other than the one the player's row
// remembers (which it then remembers), else its start position. The point
// becomes the element's position unless it is (0, 0, 0). 1 when the
// element was moved, 0 offline, outside teams 1-8 or at a zero point.
int Player_PlaceAtTeamRespawn(Element* element);
// Forgets the remembered start, at a new server.
void Player_ClearStart(void);
