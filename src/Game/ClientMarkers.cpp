#include "Game/ClientMarkers.h"

#include <cmath>

#include "Bitmap/Bitmap.h"
#include "Game/Client.h"
#include "Game/ClientView.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/HintBox.h"
#include "Game/Level.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigHud.h"
#include "Game/LevelIndex.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelConfigScene.h"
#include "Game/Movement.h"
#include "Game/Spawn.h"
#include "ShellApi/HudTables.h"
#include "World/UserPoly.h"

ClientMarkerState ClientMarkerVars;

namespace {
constexpr int kWeaponItemFirst = 11, kWeaponItemLast = 14;
constexpr uint16_t kStatusRadar = 0x100, kStatusRadarFar = 0x200;
constexpr uint16_t kStatusBotMarker = 0x80;
constexpr uint16_t kStatusFlag = 0x1000, kStatusBandLow = 0x400, kStatusBandHigh = 0x800;
constexpr int kTeamShift = 13;
constexpr int kPlayerNumberShift = 7;
constexpr int kOnlinePlayers = 8;

// The element's marker ticks.
enum : int {
    MarkerTick_Team = 0,
    MarkerTick_Energy = 1,
    MarkerTick_Bot = 2,
};

constexpr uint32_t kSpriteFlags = veUserRender_Sorted;
constexpr uint32_t kTargetFlags = veUserRender_NoDepthWrite | veUserRender_NoDepthTest | veUserRender_MirrorDark;
constexpr float kOpaque = 255.0f;

constexpr float kDecalHalf = 128.0f;
constexpr float kDecalLift = 1.0f;
constexpr float kDecalAlpha = 140.0f;

// Marker sprites span their side times their scale in world units,
// whatever the size of the bitmap the level gives them.
constexpr float kMarkerSide = 160.0f;
constexpr float kTeamPointerLift = 195.0f;   // the rest stand on the team pointer
constexpr float kNumberAbove = 30.0f;
constexpr float kFlagAbove = 62.0f;
constexpr float kHealthAbove = 16.0f;
constexpr float kBotMarkerLift = 8.0f;       // over the top of the bot's box
constexpr float kTeamPointerScale = 0.8f;
constexpr float kNumberScale = 0.6f;
constexpr float kFlagScale = 0.6f;
constexpr float kHealthScale = 0.4f;

constexpr float kTargetSide = 200.0f;
constexpr float kTargetScalePerUnit = 0.001f;
constexpr float kTargetMinScale = 0.5f;

constexpr float kDegreesToRadians = 6.283184f / 360.0f;
constexpr float kRadiansToDegrees = 57.29579f;

constexpr int kRadarOwnImage = 270;
constexpr float kRadarTurnStep = 45.0f;
constexpr int kRadarTurns = 8;
constexpr int kPlayerIcon = 41, kBotIcon = 141, kFlagIcon = 34, kObjectIcon = 300, kWeaponIcon = 269;
// The radar's four switches: bots, players, weapon items, item objects.
enum : int {
    RadarSwitch_Bots = 0,
    RadarSwitch_Players = 1,
    RadarSwitch_Weapons = 2,
    RadarSwitch_Objects = 3,
};

veWorld* WorldOf(const Client* client) { return client->gameMgr ? client->gameMgr->world : nullptr; }

// Whether the marker whose last tick is kept at last is due in this
// rendered frame; it then becomes this frame's.
bool TakeTick(uint8_t* last)
{
    const uint8_t now = ClientViewVars.renderedFrames;
    if (*last == now)
        return false;
    *last = now;
    return true;
}

// Only elements with an actor are drawn as players or bots.
int DrawKind(const Element* element) { return element->actor ? Client_ElementKind(element) : ViewKind_Other; }

bool Dying(const Element* element)
{
    return element->movementState == MoveState_Dying || element->movementState == MoveState_Dead;
}

bool IsItemObject(int row) { return LevelIndex_IsItemObjectRow(row); }

bool IsLocal(const Client* client, const Element* element) { return element == Client_PlayerElement(client); }

int ElementSlot(const Client* client, const Element* element)
{
    if (element >= client->elements && element < client->elements + kMaxElements)
        return static_cast<int>(element - client->elements);
    return -1;
}

// A camera-facing sprite of side x scale world units, white.
void Sprite(veWorld* world, veBitmap* bitmap, veVec3 at, float side, float scale, uint32_t flags)
{
    const int width = bitmap ? veBitmap_GetWidth(bitmap) : 0;
    if (width <= 0)
        return;
    const veUserVertex vertex{at.x, at.y, at.z, 0.0f, 0.0f, kOpaque, kOpaque, kOpaque, kOpaque};
    veUserPoly_NewOnce(world, &vertex, 1, bitmap, veUserPoly_Sprite, flags, scale * side / static_cast<float>(width));
}

// A horizontal square of half side half around centre, its bitmap laid
// once across it, white with the given alpha.
void FlatQuad(veUserVertex out[4], veVec3 centre, float half, float alpha)
{
    const float corners[4][4] = {{-half, -half, 0, 0}, {half, -half, 1, 0}, {half, half, 1, 1}, {-half, half, 0, 1}};
    for (int i = 0; i < 4; ++i)
        out[i] = veUserVertex{centre.x + corners[i][0], centre.y, centre.z + corners[i][1], corners[i][2],
                              corners[i][3], kOpaque, kOpaque, kOpaque, alpha};
}

void DrawHintBox(Client* client, Element* element, int kind)
{
    if (!(element->scale > 0.0f))
        return;
    const bool player = kind == ViewKind_Player && PlayerSpawn.start.visualSetting;
    const bool object = IsItemObject(element->actorIndex) && GameConfig.clientSetting;
    const int slot = ElementSlot(client, element);
    if ((!player && !object) || slot < 0 || !TakeTick(&ClientMarkerVars.hintTicks[slot]))
        return;
    HintBox_Draw(&element->bounds.Min, &element->bounds.Max, WorldOf(client), &element->position, HintBox_Blue);
}

// The camera's yaw offset belongs to the element the camera follows: the
// death of another player or a bot does not turn the local view.
void SetDyingYawOffset(const Client* client, const Element* element, int kind)
{
    if (kind == ViewKind_Other || !Dying(element))
        return;
    const int view = client->viewElement;
    if (view < 0 || view >= kMaxElements || element != &client->elements[view])
        return;
    const PlayerCharacter* row = Player_CharacterRow(element->actorIndex);
    if (row && row->visual != 0)
        ClientViewVars.yawOffset = static_cast<float>(row->visual) * kDegreesToRadians;
}

// The player's number 1-8 from its status bits, as the server's spawn wrote
// them. Only three bits carry it, so player 8 reads as 0: an online
// player always has a number, and 0 is that eighth.
uint8_t OnlineNumber(const Element* element)
{
    const int bits = (element->statusBits >> kPlayerNumberShift) & 7;
    return static_cast<uint8_t>(bits ? bits : kOnlinePlayers);
}

int HealthBand(uint16_t status) { return ((status & kStatusBandLow) ? 1 : 0) + ((status & kStatusBandHigh) ? 2 : 0); }

void DrawBotMarker(Client* client, Element* element)
{
    if (!(element->statusBits & kStatusBotMarker) || Dying(element) ||
        !TakeTick(&element->markerTicks[MarkerTick_Bot]))
        return;
    const veVec3 at{element->position.x, element->position.y + element->bounds.Max.y + kBotMarkerLift,
                    element->position.z};
    Sprite(WorldOf(client), GameLevel.healthLevels[HealthBand(element->statusBits)], at, kMarkerSide, kHealthScale,
           kSpriteFlags);
}

void DrawOnlineMarkers(Client* client, Element* element, int kind)
{
    if (!client->online)
        return;
    if (kind == ViewKind_Bot) {
        DrawBotMarker(client, element);
        return;
    }
    if (kind != ViewKind_Player)
        return;
    if (!element->onlinePlayerNumber)
        element->onlinePlayerNumber = OnlineNumber(element);
    if (IsLocal(client, element) && (GameVars.FirstPersonView || !PlayerSpawn.start.secondVisualSetting))
        return;
    if (TakeTick(&element->markerTicks[MarkerTick_Team]))
        Player_TeamMarker(client, element);
}

// The local player starts the other list: the head-up display draws the
// list filled in the frame before.
void StartRadarList(const Client* client)
{
    ScannerConfig& s = Scanner;
    s.filling = s.filling == 0 ? 1 : 0;
    for (ScannerMark& m : s.marks[s.filling])
        m = ScannerMark{};
    const float heading = Client_CameraHeading(client);
    const int turn = std::isfinite(heading) ? static_cast<int>(heading / kRadarTurnStep) : 0;
    s.ownImage = kRadarOwnImage + (turn >= 0 && turn < kRadarTurns ? turn : 0);
}

bool RadarShown() { return HudLayout.rows[HudElem_Scanner].shown != 0.0f; }

// The game rules' radar value of an item object, 0 without their
// registration; its flag mark goes to flag.
int ItemObjectValue(int row, int* flag)
{
    *flag = 0;
    const auto lookUp = Game_Imports.view.itemObjectRadar;
    return lookUp ? lookUp(row, flag) : 0;
}

void AddBlip(Client* client, const Element* element, int kind, int objectValue);
} // namespace

// From the way the camera looks (its third column, negated): the Euler
// yaw would leave half the radar mark's turns unused and show a view turned
// round as one looking ahead.
float Client_CameraHeading(const Client* client)
{
    const veXform& m = client->camera;
    float yaw = std::fmod(std::atan2(m.AZ, m.CZ) * kRadiansToDegrees, 360.0f);
    if (yaw < 0.0f)
        yaw += 360.0f;
    return yaw;
}

void Player_GroundDecal(Client* client, Element* element)
{
    if (element->movementState != MoveState_Dead) {
        element->deathDecalDrawn = 0;
        return;
    }
    const int row = element->actorIndex;
    if (element->deathDecalDrawn || row < 0 || row >= kActorSettingRows || !ActorSettings.deathShadow[row] ||
        element->velocity.x != 0.0f || element->velocity.y != 0.0f || element->velocity.z != 0.0f)
        return;
    veBitmap* bitmap = GameLevel.bloodSplashes[DrawKind(element) == ViewKind_Bot ? 1 : 0];
    if (!bitmap)
        return;
    veWorld* world = WorldOf(client);
    veUserVertex quad[4];
    FlatQuad(quad, veVec3{element->position.x, element->position.y + kDecalLift, element->position.z}, kDecalHalf,
             kDecalAlpha);
    veUserPoly* decal = veUserPoly_New(world, quad, 4, bitmap, veUserPoly_Textured, kSpriteFlags, 1.0f);
    if (!decal)
        return;
    // The decal of the element's previous death goes: one decal per element.
    if (element->userPoly)
        veUserPoly_Delete(element->userPoly, world);
    element->userPoly = decal;
    element->deathDecalDrawn = 1;
}

void Player_EnergyEffect(Client* client, Element* element)
{
    const int row = element->actorIndex;
    if (row < 0 || row >= kClientActorRows)
        return;
    ClientWeaponState& state = SysLines.weapons[row];
    const int n = state.weapon;
    if (n == 0)
        return;
    // A number no level animation holds (a peer may send any two digits)
    // ends like a played animation.
    if (n < 1 || n > kEnergyAnimations || !LevelScene.energy[n].active || state.flag >= kEnergyFrames ||
        !EnergyFrames[n][state.flag]) {
        state.weapon = 0;
        return;
    }
    if (!TakeTick(&element->markerTicks[MarkerTick_Energy]))
        return;
    // Of the animation's nine values the first is the time between frames
    // (seconds), the fourth the height above the feet, the fifth the alpha.
    const EnergyAnimation& a = LevelScene.energy[n];
    const float interval = a.values[0];
    const float height = a.values2[0];
    const float alpha = std::isfinite(a.values2[1]) ? std::fmin(std::fmax(a.values2[1], 0.0f), kOpaque) : kOpaque;
    veUserVertex quad[4];
    FlatQuad(quad, veVec3{element->position.x, element->position.y + height + 1.0f, element->position.z}, a.size,
             alpha);
    veUserPoly_NewOnce(WorldOf(client), quad, 4, EnergyFrames[n][state.flag], veUserPoly_Textured, kSpriteFlags, 1.0f);
    const float now = client->gameMgr->gameTime;
    if (now > state.timer) {
        ++state.flag;
        state.timer = now + interval;
    }
}

void Player_TeamMarker(Client* client, const Element* element)
{
    veWorld* world = WorldOf(client);
    const uint16_t status = element->statusBits;
    const int team = (status >> kTeamShift) + 1;
    const veVec3 first{element->position.x, element->position.y + kTeamPointerLift, element->position.z};
    Sprite(world, GameLevel.teamPointers[team - 1], first, kMarkerSide, kTeamPointerScale, kSpriteFlags);
    const int number = element->onlinePlayerNumber;
    if (number >= 1 && number <= kOnlinePlayers)
        Sprite(world, GameLevel.playerMarkers[number - 1], veVec3{first.x, first.y + kNumberAbove, first.z},
               kMarkerSide, kNumberScale, kSpriteFlags);
    if (status & kStatusFlag)
        Sprite(world, GameLevel.flagPointer, veVec3{first.x, first.y + kFlagAbove, first.z}, kMarkerSide, kFlagScale,
               kSpriteFlags);
    // The bands the scoreboard row takes from these same status bits.
    if (!Dying(element))
        Sprite(world, GameLevel.healthLevels[HealthBand(status)], veVec3{first.x, first.y + kHealthAbove, first.z},
               kMarkerSide, kHealthScale, kSpriteFlags);
}

void Client_TargetMarker(Client* client)
{
    const int symbol = GameVars.TargetSymbol;
    if (symbol < 1 || symbol > kObjectiveSymbols || !TakeTick(&ClientMarkerVars.targetTick))
        return;
    const veVec3 at{GameVars.TargetSymbolAt[0], GameVars.TargetSymbolAt[1], GameVars.TargetSymbolAt[2]};
    const veVec3 eye{client->camera.TX, client->camera.TY, client->camera.TZ};
    const float scale = std::fmax(veVec3_DistanceBetween(&at, &eye) * kTargetScalePerUnit, kTargetMinScale);
    if (!std::isfinite(scale))
        return;
    Sprite(WorldOf(client), GameLevel.objectiveSymbols[symbol - 1], at, kTargetSide, scale, kTargetFlags);
}

void ClientMarkers_Draw(Client* client, Element* element)
{
    if (!client || !element || !WorldOf(client) || ElementSlot(client, element) < 0)
        return;
    const int kind = DrawKind(element);
    DrawHintBox(client, element, kind);
    if (kind != ViewKind_Other)
        Player_GroundDecal(client, element);
    if (kind == ViewKind_Player)
        Player_EnergyEffect(client, element);
    SetDyingYawOffset(client, element, kind);
    DrawOnlineMarkers(client, element, kind);
    if (IsLocal(client, element))
        Client_TargetMarker(client);
}

void ClientMarkers_Radar(Client* client, const Element* element)
{
    if (!client || !element || ElementSlot(client, element) < 0 || !RadarShown())
        return;
    const int row = element->actorIndex;
    const uint16_t status = element->statusBits;
    if (IsItemObject(row) || (row >= kWeaponItemFirst && row <= kWeaponItemLast)) {
        if (!(status & kStatusRadar))
            return;
        // One look-up gives both the flag mark and the object's icon.
        int flag = 0;
        const int value = IsItemObject(row) ? ItemObjectValue(row, &flag) : 0;
        const int kind = !IsItemObject(row) ? RadarBlip_Weapon : flag ? RadarBlip_Flag : RadarBlip_ItemObject;
        AddBlip(client, element, kind, value);
        return;
    }
    const int kind = DrawKind(element);
    if (kind == ViewKind_Player)
        Client_Radar(client, element, RadarBlip_Player);
    else if (kind == ViewKind_Bot && !Dying(element) && (status & kStatusRadar))
        Client_Radar(client, element, RadarBlip_Bot);
}

void Client_Radar(Client* client, const Element* element, int kind)
{
    int flag = 0;
    AddBlip(client, element, kind,
            kind == RadarBlip_ItemObject && element ? ItemObjectValue(element->actorIndex, &flag) : 0);
}

namespace {
// The blip of Client_Radar, with an item object's radar value looked up
// already.
void AddBlip(Client* client, const Element* element, int kind, int objectValue)
{
    const Element* local = client ? Client_PlayerElement(client) : nullptr;
    if (!local || !element)
        return;
    if (kind == RadarBlip_Player && element->actorIndex == local->actorIndex) {
        StartRadarList(client);
        return;
    }
    if (!(element->scale > 0.0f))
        return;
    const RadarConfig& r = LevelRadar;
    if (!(r.range > 0.0f) || r.size <= 0)
        return;
    ScannerConfig& s = Scanner;
    ScannerMark* list = s.marks[s.filling == 0 ? 0 : 1];
    int free = 0;
    while (free < kScannerMarks && list[free].used)
        ++free;
    if (free == kScannerMarks)
        return;
    float dx = element->position.x - local->position.x;
    float dz = element->position.z - local->position.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    if (distance > r.range) {
        // Far ones sit at the rim, and only when they ask to be seen there.
        const float beyond = distance - r.third;
        if (kind == RadarBlip_Player || !(element->statusBits & kStatusRadarFar) || !(beyond > 0.0f))
            return;
        dx *= r.range / beyond;
        dz *= r.range / beyond;
    }
    const float toScreen = static_cast<float>(r.size) / (2.0f * r.range);
    const float x = dx * toScreen, y = dz * toScreen;
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1.0e6f || std::fabs(y) > 1.0e6f)
        return;
    int icon = 0, toggle = 0;
    switch (kind) {
    case RadarBlip_Player:
        icon = kPlayerIcon + (element->statusBits >> kTeamShift);
        toggle = r.switches[RadarSwitch_Players];
        break;
    case RadarBlip_Bot:
        icon = kBotIcon + element->actorIndex;
        toggle = r.switches[RadarSwitch_Bots];
        break;
    case RadarBlip_Flag:
        icon = kFlagIcon;
        toggle = r.switches[RadarSwitch_Objects];
        break;
    case RadarBlip_ItemObject:
        icon = kObjectIcon + objectValue;
        toggle = r.switches[RadarSwitch_Objects];
        break;
    case RadarBlip_Weapon:
        icon = kWeaponIcon + element->actorIndex;
        toggle = r.switches[RadarSwitch_Weapons];
        break;
    default:
        return;
    }
    list[free] = ScannerMark{1, icon, toggle, static_cast<int32_t>(x), static_cast<int32_t>(y)};
}
} // namespace
