#include "Game/Spawn.h"

#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Base/Text.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/LevelConfig.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelIndex.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/PlayerControl.h"
#include "Game/ServerApi.h"

SpawnGlobals PlayerSpawn;

namespace {

void ResetCharacters(PlayerCharacter* rows, int online)
{
    const veFloat half = online ? 40.0f : 30.0f;
    const veFloat height = online ? 190.0f : 195.0f;
    for (int i = 0; i < kCharacterCount; ++i) {
        PlayerCharacter& c = rows[i];
        c = PlayerCharacter{};
        c.modelScale = online ? 3.2f : 2.7f;
        c.standing = veExtBox{{-half, -5, -half}, {half, height, half}};
        // Characters 1 and 2 (actor indices 0 and 250) use the "_f" sounds.
        c.voice = i <= 1 ? 0 : 1;
    }
}

} // namespace

SpawnGlobals::SpawnGlobals() { ResetCharacters(characters, 0); }

namespace {

constexpr int kFirstCharacterActor = 250;
constexpr int kLastCharacterActor = 263;
constexpr int kMaxCharacter = 15;
constexpr uint16_t kPlayerFlags = ElementFlag_PushedByModels | ElementFlag_Upright | ElementFlag_Actor;
constexpr uint16_t kFullHealthBand = 0x0C00;
constexpr int kPlayerMotion = 1;
constexpr uint16_t kPlayerKindBits = 3;
constexpr int kPlayerNameSize = 64;

void SendItem(ServerApi* api, const Element* e, int entry, int value, int flag)
{
    if (api->SetClientItem)
        api->SetClientItem(api->owner, e->clientSlot, entry, value, flag);
}

bool Online() { return Game_Imports.shell.online != 0; }

veExtBox Placed(const veExtBox& box, const veVec3& at)
{
    return veExtBox{{box.Min.x + at.x, box.Min.y + at.y, box.Min.z + at.z},
                    {box.Max.x + at.x, box.Max.y + at.y, box.Max.z + at.z}};
}

// Whether another player stands where a box at the point would stand, of
// any team: the demo level gives every team the same three points, and a
// player put inside another cannot walk out of it.
bool StartTaken(ServerApi* api, const Element* self, const veVec3& point, const veExtBox& box)
{
    if (!api->NextElement)
        return false;
    const veExtBox mine = Placed(box, point);
    for (Element* o = api->NextElement(api->owner, nullptr, nullptr); o; o = api->NextElement(api->owner, o, nullptr)) {
        if (o == self || o->control != Player_Control)
            continue;
        const veExtBox theirs = Placed(o->bounds, o->position);
        if (veExtBox_Overlaps(&mine, &theirs))
            return true;
    }
    return false;
}

// With the team's random switch on, a joining player takes one of the
// team's points at random among those no other player stands on (any of
// the three when every one is taken), so that two players who join one
// after the other do not start inside each other while a point is free.
void PlaceAtTeamStart(ServerApi* api, Element* e, int team, int reason, uint8_t playerNumber, const veExtBox& box)
{
    if (!Online() || team < 1 || team > kTeamRows || reason < 0 || reason > 7)
        return;
    const TeamRow& row = PlayerSpawn.teams[team];
    int choice = 0;
    if (row.value) {
        int free[3];
        int freeCount = 0;
        for (int c = 0; c < 3; ++c) {
            const veVec3& p = row.points[c];
            const bool zero = p.x == 0 && p.y == 0 && p.z == 0;
            if (!StartTaken(api, e, zero ? e->position : p, box))
                free[freeCount++] = c;
        }
        choice = freeCount ? free[std::rand() % freeCount] : std::rand() % 3;
    }
    if (playerNumber < kScoreRows)
        PlayerSpawn.teamStartChoice[playerNumber] = choice;
    const veVec3& p = row.points[choice];
    if (p.x != 0 || p.y != 0 || p.z != 0) {
        e->position = p;
        e->transform.TX = p.x;
        e->transform.TY = p.y;
        e->transform.TZ = p.z;
    }
}

constexpr int kPlayerNumberShift = 7;  // status bits 0x80, 0x100, 0x200
constexpr int kTeamPoints = 3;

} // namespace

int Player_TeamRow(const Element* e)
{
    if (!e || !Online())
        return 0;
    // The three status bits hold the player number modulo 8, so player 8
    // reads 0 there; every player of an online game has a number, so 0 is 8.
    const int bits = (e->statusBits >> kPlayerNumberShift) & 7;
    return bits ? bits : kTeamRows;
}

int Player_PlaceAtTeamRespawn(Element* e)
{
    if (!e || !Online())
        return 0;
    const int team = e->itemAmount[ItemEntry_Team];
    const int row = Player_TeamRow(e);
    if (team < 1 || team > kTeamRows || row < 1 || row > kTeamRows)
        return 0;
    const TeamRow& t = PlayerSpawn.teams[team];
    int32_t& remembered = PlayerSpawn.teamStartChoice[row];
    int choice = 0;
    if (t.value) {
        // A different point from the last one, so that a player killed at a
        // spawn point does not come back to the same spot. The draws end:
        // two of the three values differ from the remembered one.
        do
            choice = (std::rand() & 0x7FFF) % kTeamPoints;
        while (choice == remembered);
        remembered = choice;
    }
    const veVec3& p = t.points[choice];
    if (p.x == 0 && p.y == 0 && p.z == 0)
        return 0;
    e->position = p;
    e->transform.TX = p.x;
    e->transform.TY = p.y;
    e->transform.TZ = p.z;
    return 1;
}

void Player_ResetCharacters(int online) { ResetCharacters(PlayerSpawn.characters, online); }

int Player_ReadStartSettings(const CfgEntity* e)
{
    PlayerStartSettings& s = PlayerSpawn.start;
    Player_ResetCharacters(Game_Imports.shell.online);
    // Places of the entity's fields: motion names 1-5 (motions 13, 12, 11,
    // 16, 17), move settings 6 and 11, lives 7, voice 8, jump impulse 9,
    // appearance 10, footsteps 24, death shadow 28, second appearance 33, blaster 27, initial money
    // 30, fall damage 31, speed 32, bleeds 34, visual setting 35, weapons
    // 36-38, water gravity 39, start health 40, respawn delay 41, second
    // visual setting 42, health regeneration 43.
    static const int kMotionPlaces[][2] = {{1, 13}, {2, 12}, {3, 11}, {4, 16}, {5, 17}};
    for (int row = 0; row < kStartMotions; ++row) {
        s.motionDefined[row] = 0;
        s.motionNames[row][0] = 0;
    }
    for (const auto& m : kMotionPlaces) {
        const char* name = Cfg_String(e, m[0]);
        const int row = m[1] - 11;
        if (name && name[0]) {
            veStr_Copy(s.motionNames[row], kStartMotionNameSize, name);
            s.motionDefined[row] = 1;
        }
    }
    // The server's level set-up numbers them for the clients: 11, 12, 13,
    // 16 and 17 in that order, each cut to a motion row's 31 characters.
    static const int kIndexMotions[] = {11, 12, 13, 16, 17};
    for (size_t i = 0; i < std::size(kIndexMotions); ++i)
        veStr_Copy(LevelIndex_Names.startMotions[i], sizeof LevelIndex_Names.startMotions[i],
                   s.motionNames[kIndexMotions[i] - 11]);
    const int32_t lives = Cfg_Int(e, 7, s.lives);
    s.unlimitedLives = lives == -1;
    s.lives = lives >= 1 && lives <= 40 ? lives : 3;
    const int32_t voice = Cfg_Int(e, 8, PlayerSpawn.characters[0].voice);
    PlayerSpawn.characters[0].voice = voice;
    PlayerSpawn.characters[1].voice = voice;
    s.jumpImpulse = Cfg_ClampInt(Cfg_Int(e, 9, s.jumpImpulse), 0, 5000);
    s.moveSetting = Cfg_Int(e, 6, s.moveSetting);
    s.secondMoveSetting = Cfg_Int(e, 11, s.secondMoveSetting);
    GameVars.KeyCAllowed[0] = s.moveSetting;
    GameVars.KeyCAllowed[1] = s.secondMoveSetting;
    s.footsteps = Cfg_Int(e, 24, s.footsteps);
    // Every level starts with its player standing: a crouch, or a crouch key
    // pressed, of the last level would shrink the new player's box.
    PlayerMovement.crouched = 0;
    PlayerMovement.crouchRequest = 0;
    PlayerMovement.standUpRequest = 0;
    GameVars.KeyCMoveRequest = 0;
    PlayerCharacter& first = PlayerSpawn.characters[0];
    first.appearance = Cfg_ClampInt(Cfg_Int(e, 10, first.appearance), 0, 255);
    first.secondAppearance = Cfg_Int(e, 33, first.secondAppearance);
    // A dead player of any character lying still gets the ground shadow.
    const int32_t deathShadow = Cfg_Int(e, 28, ActorSettings.deathShadow[0]);
    ActorSettings.deathShadow[0] = deathShadow;
    for (int actor = kFirstCharacterActor; actor <= kLastCharacterActor; ++actor)
        ActorSettings.deathShadow[actor] = deathShadow;
    PlayerCtl.jumpImpulse = s.jumpImpulse;
    s.loseWeapons = Cfg_Int(e, 25, s.loseWeapons);
    s.startWeapon[0] = Cfg_Int(e, 27, s.startWeapon[0]);
    s.initialMoney = Cfg_Int(e, 30, s.initialMoney);
    s.fallDamage = Cfg_Int(e, 31, s.fallDamage);
    s.speed = Cfg_Clamp(Cfg_Float(e, 32, s.speed), 0, 10000);
    PlayerMovement.playerSpeed = s.speed;
    PlayerMovement.normalPlayerSpeed = s.speed;
    s.bleeds = Cfg_Int(e, 34, s.bleeds);
    s.visualSetting = Cfg_Int(e, 35, s.visualSetting);
    for (int w = 1; w < kStartWeaponSlots; ++w)
        s.startWeapon[w] = Cfg_Int(e, 35 + w, s.startWeapon[w]);
    s.waterGravity = Cfg_Int(e, 39, s.waterGravity);
    s.startHealth = Cfg_ClampInt(Cfg_Int(e, 40, s.startHealth), 0, 100);
    const veFloat delay = Cfg_Float(e, 41, s.respawnDelay);
    s.respawnDelay = delay >= 0 && delay <= 99 ? delay : 0;
    s.secondVisualSetting = Cfg_Int(e, 42, s.secondVisualSetting);
    s.healthRegeneration = Cfg_Int(e, 43, s.healthRegeneration);
    return 1;
}

int Player_ActorIndexOfCharacter(int character)
{
    return character >= 2 && character <= kMaxCharacter ? character + 248 : 0;
}

int Player_CharacterOfActor(int actorIndex)
{
    return actorIndex != 0 ? static_cast<uint8_t>(actorIndex + 8) : 1;
}

PlayerCharacter* Player_CharacterRow(int actorIndex)
{
    if (actorIndex == 0)
        return &PlayerSpawn.characters[0];
    if (actorIndex >= kFirstCharacterActor && actorIndex <= kLastCharacterActor)
        return &PlayerSpawn.characters[actorIndex - 248 - 1];
    return nullptr;
}

Element* Player_FindStart(ServerApi* api)
{
    if (!api || !api->NextElement) {
        Game_Error("[ERROR 1A] No existe la zorvane 'DeathMatchStart' en este nivel.\n");
        return nullptr;
    }
    Element* start = nullptr;
    if (NetworkRole == 0 && Game_Imports.shell.botsWanted == 0) {
        start = api->NextElement(api->owner, nullptr, kDeathMatchStartClass);
        if (!start)
            Game_Error("[ERROR 1A] No existe la zorvane 'DeathMatchStart' en este nivel.\n");
    } else {
        start = api->NextElement(api->owner, PlayerSpawn.lastStart, kDeathMatchStartClass);
        if (!start)
            start = api->NextElement(api->owner, nullptr, kDeathMatchStartClass);
        if (!start)
            Game_Error("[ERROR 1B] No existe la zorvane 'DeathMatchStart' en este nivel.\n");
    }
    if (start)
        PlayerSpawn.lastStart = start;
    return start;
}

void Player_ClearStart(void) { PlayerSpawn.lastStart = nullptr; }

int Player_Spawn(ServerApi* api, Element* e, int character, int team, const char* name, int reason)
{
    if (!api || !e)
        return 0;
    if (Online() && character > kMaxCharacter)
        return 0;
    const Element* start = Player_FindStart(api);
    if (!start)
        return 0;
    SpawnGlobals& g = PlayerSpawn;
    const PlayerStartSettings& s = g.start;

    e->transform = start->transform;
    e->position = veVec3{start->transform.TX, start->transform.TY, start->transform.TZ};
    const uint8_t playerNumber = static_cast<uint8_t>(reason + 1);
    const int actor = Player_ActorIndexOfCharacter(character);
    const PlayerCharacter* row = Player_CharacterRow(actor);
    PlaceAtTeamStart(api, e, team, reason, playerNumber, row->standing);
    e->previousPosition = e->position;

    e->bleeds = s.bleeds;
    e->flags = kPlayerFlags;
    e->age = 0;
    e->firstMove = 1;
    e->shotOffset = veVec3{0, 130, 0};

    e->actorIndex = static_cast<int16_t>(actor);
    e->baseActorIndex = static_cast<uint16_t>(actor);
    e->scale = row->modelScale;
    e->bounds = row->standing;
    e->crouchBounds = row->crouched;
    e->standingNotSaved = 1;

    e->motion = kPlayerMotion;
    e->kindBits = kPlayerKindBits;
    e->controlIndex = 0;
    e->control = Player_Control;

    if (api->SetViewElement)
        api->SetViewElement(api->owner, e->clientSlot, e);

    e->health = s.startHealth;
    e->frags = 0;
    ServerApi_SetClientScore(api, e->clientSlot, 0);
    ServerApi_SetClientHealth(api, e->clientSlot, e->health);

    std::memset(e->itemAmount, 0, sizeof e->itemAmount);
    std::memset(e->hasItem, 0, sizeof e->hasItem);

    const CarryOver& carry = g.carry;
    const int lives = (carry.levelChange || carry.loadedGame || carry.carriedLives) ? carry.lives : s.lives;
    e->itemAmount[ItemEntry_Lives] = lives;
    SendItem(api, e, ItemEntry_Lives, lives, 0);
    SendItem(api, e, ItemEntry_Dead, 0, 0);
    SendItem(api, e, ItemEntry_GameOver, 0, 0);
    e->itemAmount[ItemEntry_Team] = team;
    SendItem(api, e, ItemEntry_Team, team, 0);

    e->statusBits = static_cast<uint16_t>((static_cast<uint32_t>(team - 1) << 13) | kFullHealthBand |
                                          ((playerNumber & 1) ? 0x80 : 0) | ((playerNumber & 2) ? 0x100 : 0) |
                                          ((playerNumber & 4) ? 0x200 : 0));
    g.lastPlayerNumber = playerNumber;

    veStr_Copy(e->playerName, kPlayerNameSize, name ? name : "");

    if (carry.carriedScore && Game_Imports.player.SetVariable)
        Game_Imports.player.SetVariable("PUNTUACION", 0, carry.score);

    const int firstPlayer = g.firstPlayerGiven ? 0 : 1;
    g.firstPlayerGiven = 1;
    e->itemAmount[ItemEntry_HostPlayer] = firstPlayer;
    SendItem(api, e, ItemEntry_HostPlayer, firstPlayer, 0);

    g.carry.levelChange = 0;
    g.carry.loadedGame = 0;
    g.carry.carriedLives = 0;
    g.carry.carriedScore = 0;

    e->weaponSlot = 0;
    for (int w = 0; w < kStartWeaponSlots; ++w) {
        if (s.startWeapon[w]) {
            const int amount = veMath_Truncate(Weapons[w].ammoWithWeapon);
            e->hasItem[w] = 1;
            e->itemAmount[w] = amount;
            SendItem(api, e, w, amount, 1);
        } else {
            SendItem(api, e, w, 0, 0);
        }
    }

    e->nextFireTime = 0;
    e->hittable = 1;
    e->jumpImpulse = s.jumpImpulse;
    e->onlineCharacter = static_cast<uint8_t>(Online() && firstPlayer != 1 ? character : 0);
    return 1;
}
