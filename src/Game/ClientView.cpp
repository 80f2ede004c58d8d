/*
 * Turns the client's elements into what is seen in the world (actors, sprites, lights and world
 * models) and draws the finished frame. Client_ElementFrame is the path for one element: markers
 * and score row first, then Client_UpdateVisuals builds or drops what the element's flags and row
 * ask for, then the result is posed or moved. Client_RenderFrame is the path for the whole view:
 * world, pending server text, head-up display, messages, and the counters of a level's first
 * frames. The shown* fields of an element hold what was last built, so a rebuild waits for a
 * change. Actor, sprite and light belong to their element and must be released before its memory
 * is cleared.
 */
#include "Game/ClientView.h"

#include <cmath>
#include <cstring>

#include "Actor/Actor.h"
#include "Actor/Puppet.h"
#include "Base/Text.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Game/ActorShadow.h"
#include "Game/Client.h"
#include "Game/ClientMarkers.h"
#include "Game/ClientMessages.h"
#include "Game/ClientMove.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelConfigScene.h"
#include "Game/LevelIndex.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/SaveGame.h"
#include "Game/Spawn.h"
#include "World/Light.h"
#include "World/Render.h"
#include "World/UserPoly.h"
#include "World/Vis.h"
#include "World/World.h"

// Carries the view's state from one frame to the next, such as the overlay press latch and the
// score extras. Client_RestartFirstFrames resets just the first-frame fields and leaves the rest.
ClientViewState ClientViewVars;

namespace {
constexpr int kBotRowFirst = 120;
constexpr int kBotRowLast = 127;
constexpr int16_t kNoActor = -1;          // 0xFFFF as the record carries it
constexpr uint8_t kDefaultPose = 255;
constexpr veFloat kLightValue = 190.0f;   // rows beyond the actor settings
constexpr veFloat kAmbient = 128.0f;
constexpr int kNearestLights = 3;
constexpr int kSpriteKind = 2;
constexpr uint32_t kSpriteFlags = 8;
// Motion rows that count as dead on the scoreboard: 3, and 8 to 10 inclusive.
constexpr int kMotionDeadFirst = 8, kMotionDeadLast = 10, kMotionDie = 3;
constexpr int kBotScoreBase = 1000;
constexpr uint16_t kStatusFlag = 0x1000, kStatusBandLow = 0x400, kStatusBandHigh = 0x800;
constexpr int kTeamShift = 13;
constexpr int kPlayerNameCodes = 3;       // the three choice characters before a player's name
constexpr int kNetStatePlaying = 4;
constexpr veFloat kLevelShownDelay = 0.5f;
constexpr int kFirstFrames = 10;
constexpr veFloat kZoomToFactor = 2.0f;
constexpr veFloat kDegreesToRadians = 6.283184f / 360.0f;

// Null without a game manager or a loaded world. The Drop functions then skip the world's part and
// still clear the element's pointers.
veWorld* WorldOf(const Client* client) { return client->gameMgr ? client->gameMgr->world : nullptr; }

// Compares addresses, so an element of client->temps does not match even when it shows the same
// actor row as the view element.
bool IsViewElement(const Client* client, const Element* element)
{
    const int view = client->viewElement;
    return view >= 0 && view < kMaxElements && element == &client->elements[view];
}

// Rows whose actors cast a shadow: bots, items and item objects; online,
// every player character too. Each casts the kind of its row's second
// appearance value (Game/ActorShadow.h).
bool CastsShadow(const Client* client, int row)
{
    if ((row >= 2 && row <= 10) || (row >= 30 && row <= 34) || LevelIndex_IsItemObjectRow(row))
        return true;
    if (row >= kBotRowFirst && row <= kBotRowLast)
        return true;
    // Offline, a player character gets no shadow from here, whatever its settings say.
    return client->online && Physics_IsPlayerActor(row);
}

// The light an actor is lit with: its row's appearance value (for the
// player characters their character's), which the level's item, enemy and
// character entities set.
veFloat LightValue(int row)
{
    if (row < 0 || row >= kActorSettingRows)
        return kLightValue;
    return static_cast<veFloat>(ActorSettings_Appearance(row));
}

// The level's alpha of an actor row, or -1 where the row keeps its
// model's own: pickups and bots take theirs unless it is the opaque 255,
// item objects always. Other rows' alphas are not theirs to draw by (0
// would hide them).
veFloat RowAlpha(int row)
{
    if (row < 0 || row >= kActorSettingRows)
        return -1.0f;
    const int32_t alpha = ActorSettings.alpha[row];
    // Tested before the 255 rule below, so an item object hands on even 255 or 0 as its alpha.
    if (LevelIndex_IsItemObjectRow(row))
        return static_cast<veFloat>(alpha);
    const bool pickup = row == 2 || row == 9 || (row >= 11 && row <= 14) || (row >= 30 && row <= 34);
    const bool bot = row >= kBotRowFirst && row <= kBotRowLast;
    // A bot row with alpha 128 returns 128; with 255 it returns -1, and BuildActor then leaves the
    // model's alpha alone.
    return (pickup || bot) && alpha != 255 ? static_cast<veFloat>(alpha) : -1.0f;
}

// Detaches the actor from the world before destroying it. The cleared pointer is what makes
// Client_UpdateVisuals build a new one, and it makes a second call do nothing.
void DropActor(Client* client, Element* element)
{
    if (!element->actor)
        return;
    if (veWorld* world = WorldOf(client))
        veWorld_DetachActor(element->actor, world);
    // The record's pointers may sit at 4-aligned offsets: never pass their
    // address.
    veActor* actor = element->actor;
    veActor_Destroy(&actor);
    element->actor = nullptr;
    element->actorTemplate = nullptr;
}

void DropSprite(Client* client, Element* element)
{
    if (!element->userPoly)
        return;
    if (veWorld* world = WorldOf(client))
        veUserPoly_Delete(element->userPoly, world);
    element->userPoly = nullptr;
}

void DropLight(Client* client, Element* element)
{
    if (!element->light)
        return;
    if (veWorld* world = WorldOf(client))
        veLight_Dispose(static_cast<veLightSlot*>(element->light), world);
    element->light = nullptr;
}

// Gives the index of an element inside client->elements, and -1 for one held elsewhere, such as a
// temporary. Element_ActorUserValue receives that -1 as it is.
int ElementSlot(const Client* client, const Element* element)
{
    if (element >= client->elements && element < client->elements + kMaxElements)
        return static_cast<int>(element - client->elements);
    return -1;
}

// The key light of an actor in colour (r, g, b) with the common ambient:
// from above and in front for the view element, from above behind for the
// rest.
int SetActorLight(veActor* actor, bool view, veFloat r, veFloat g, veFloat b)
{
    // Neither vector has unit length (the second is about 0.52 long), so the direction is
    // normalised before it goes to the lighting call.
    veVec3 direction = view ? veVec3{-0.3f, 1.0f, 0.4f} : veVec3{-0.3f, -0.3f, -0.3f};
    veVec3_Normalize(&direction);
    return veActor_SetLighting(&direction, actor, 1, r, g, b, kAmbient, kAmbient, kAmbient, 1, kNearestLights, 0);
}

// Puts a newly created actor into the world and lights it. On failure it reports the row's file
// and returns 0; the actor stays with the element, where DropActor can still free it.
int LightActor(Client* client, Element* element, int temporary, int32_t flags)
{
    veWorld* world = WorldOf(client);
    const bool view = IsViewElement(client, element) && !temporary;
    if (!veWorld_AttachActor(element->actor, world, flags, Element_ActorUserValue(ElementSlot(client, element)))) {
        const char* text = !view ? "[ERROR] A\xF1" "adiendo 'actor' .ACT: %s \n"
                           : flags == ViewActor_FirstPerson ? "[ERROR 1] A\xF1" "adiendo 'actor' .ACT en primera persona: %s \n"
                                                             : "[ERROR 2] A\xF1" "adiendo 'actor' .ACT en tercera persona: %s \n";
        Game_Error(text, client->gameMgr->actorRows[element->actorIndex].file);
        return 0;
    }
    // One value for red, green and blue gives a neutral light; Client_TintActor is the path that
    // passes three different ones.
    const veFloat light = LightValue(element->actorIndex);
    if (!SetActorLight(element->actor, view, light, light, light)) {
        const char* text = !view ? "[ERROR 5A] No se han podido establecer las condiciones de iluminaci\xF3n para el 'actor': %s \n"
                           : GameVars.FirstPersonView ? "[ERROR 4A] No se han podido establecer las condiciones de iluminaci\xF3n para el 'actor': %s \n"
                                             : "[ERROR 4B] No se han podido establecer las condiciones de iluminaci\xF3n para el 'actor': %s \n";
        Game_Error(text, client->gameMgr->actorRows[element->actorIndex].file);
        return 0;
    }
    return 1;
}

// Creates the actor of the element's row and sets it up: world and light, scale, alpha, draw
// distance, boxes, user value, then shadow. It overwrites element->actor, so the old actor must be
// dropped first, and the world must be loaded because LightActor attaches to it. Returns 0 after
// an error message, which ends the element's frame.
int BuildActor(Client* client, Element* element, int temporary)
{
    GameMgr* gm = client->gameMgr;
    const int row = element->actorIndex;
    // The row comes with the element, so it is checked before it indexes the table. The error text
    // gets an empty name because there is no row to take a file from.
    if (row < 0 || row >= kActorIndexRows) {
        Game_Error("[ERROR] No se ha podido crear el 'actor' .ACT: %s \n", "");
        return 0;
    }
    const ActorIndexRow& index = gm->actorRows[row];
    // A row without a loaded template ends in the same error as a failed creation.
    element->actor = index.actorTemplate ? veActor_Create(index.actorTemplate) : nullptr;
    if (!element->actor) {
        Game_Error("[ERROR] No se ha podido crear el 'actor' .ACT: %s \n", index.file);
        return 0;
    }
    element->actorTemplate = index.actorTemplate;
    const bool view = IsViewElement(client, element) && !temporary;
    const int32_t flags = !view ? ViewActor_Ordinary : GameVars.FirstPersonView ? ViewActor_FirstPerson : ViewActor_ThirdPerson;
    if (!LightActor(client, element, temporary, flags))
        return 0;
    // The view element's character may look off its model's front.
    if (view)
        if (const PlayerCharacter* character = Player_CharacterRow(row); character && character->visual != 0)
            ClientViewVars.yawOffset = static_cast<veFloat>(character->visual) * kDegreesToRadians;
    // Scale 0 hides the model (a hidden icon, a touch proxy) and leaves its
    // boxes, which players touch and shots hit.
    if (element->scale >= 0.0f && std::isfinite(element->scale))
        veActor_SetScale(element->actor, element->scale, element->scale, element->scale);
    // A negative alpha is RowAlpha's sign to keep the model's own; 0 is a real value and is
    // applied.
    if (const veFloat alpha = RowAlpha(row); alpha >= 0.0f)
        veActor_SetAlpha(element->actor, alpha);
    // The settings table is shorter in purpose than the actor table, so the row is checked again
    // here. A distance of 0 leaves the actor's draw distance untouched.
    if (row < kActorSettingRows && ActorSettings.look[row].drawDistance > 0.0f)
        veActor_SetDrawDistance(element->actor, ActorSettings.look[row].drawDistance);
    // Both calls below work on this local copy, so the element's bounds stay as they were
    // received.
    veExtBox box = element->bounds;
    if (!veActor_SetHintBox(element->actor, &box)) {
        Game_Error("[ERROR] No se ha podido establecer el 'HintBox' del 'actor' .ACT: %s \n", index.file);
        return 0;
    }
    if (!veActor_SetExtBox(&box, element->actor)) {
        Game_Error("[ERROR] No se ha podido establecer el 'ExtBox' del 'actor' .ACT: %s \n", index.file);
        return 0;
    }
    // The same value the actor was attached with, so a lookup by either way leads to the same
    // element slot.
    veActor_SetUserData(Element_ActorUserValue(ElementSlot(client, element)), element->actor);
    if (!GameLevelSettings.shadowSwitch || !CastsShadow(client, row))
        return 1;
    switch (Game_ApplyActorShadow(element->actor, ActorSettings_SecondAppearance(row), gm->shadowBitmap)) {
    case ActorShadowResult_CircleFailed:
        Game_Error("[ERROR] No se ha podido aplicar la sombra para el 'actor' .ACT: %s \n", index.file);
        return 0;
    case ActorShadowResult_DynamicFailed:
        Game_Error("[ERROR] No se ha podido aplicar la sombra din\xE1mica para el 'actor' .ACT: %s \n", index.file);
        return 0;
    case ActorShadowResult_Done:
        break;
    }
    return 1;
}

// A sprite's one vertex at the element's position, white and opaque.
veUserVertex SpriteVertex(const Element* element)
{
    return veUserVertex{
        .x = element->position.x, .y = element->position.y, .z = element->position.z,
        .u = 0.0f, .v = 0.0f, .r = 255.0f, .g = 255.0f, .b = 255.0f, .a = 255.0f,
    };
}

// Keeps the element's sprite in step with its texture row and scale; here actorIndex counts
// texture rows, not actors. A row outside the table or without a bitmap leaves the element without
// a sprite and is no error.
int UpdateSprite(Client* client, Element* element)
{
    veWorld* world = WorldOf(client);
    if (element->actorIndex == kNoActor) {
        DropSprite(client, element);
        return 1;
    }
    // Compares with the values of the last pass. Client_UpdateVisuals stores the new ones after
    // this call; storing them earlier would hide the change and keep the old sprite. A mere change
    // of position is left to PlaceSprite.
    if (element->userPoly && element->actorIndex == element->shownActor && element->scale == element->shownScale)
        return 1;
    DropSprite(client, element);
    if (element->actorIndex < 0 || element->actorIndex >= kTextureRows)
        return 1;
    veBitmap* bitmap = client->gameMgr->textureRows[element->actorIndex].bitmap;
    if (!bitmap)
        return 1;
    const veUserVertex vertex = SpriteVertex(element);
    // The size is fixed at creation as scale times spriteFactor, so a new spriteFactor shows on a
    // sprite only once it is rebuilt.
    element->userPoly = veUserPoly_New(world, &vertex, 1, bitmap, kSpriteKind, kSpriteFlags,
                                       element->scale * ClientViewVars.spriteFactor);
    return 1;
}

// A carried item object rides on its carrier, whose own shadow is the one
// that shows; its own would hang in the air under it.
int DropCarriedShadow(const Element* element)
{
    if (!element->actor || element->movementState != MoveState_Carried ||
        !LevelIndex_IsItemObjectRow(element->actorIndex))
        return 1;
    // This runs each frame for a carried object, so one whose puppet has no blob shadow leaves
    // here without a further call.
    const vePuppet* puppet = veActor_GetPuppet(element->actor);
    if (!puppet || !puppet->blobShadow)
        return 1;
    if (!veActor_SetShadow(0, 0.0f, nullptr, element->actor)) {
        Game_Error("[ERROR] No se ha podido eliminar la sombra en objetos 'ItemObject'.\n");
        return 0;
    }
    return 1;
}

// Places the actor at the element's transform, in the motion's pose at motionTime or, without a
// usable motion, in the cleared pose. Both branches pass the transform, so an actor without a
// motion still moves with its element.
void PoseActor(Client* client, Element* element)
{
    if (!element->actor)
        return;
    const GameMgr* gm = client->gameMgr;
    veMotion* motion = nullptr;
    // The default pose, a row past the name table, an unused name and a missing template all leave
    // motion null. The range test must precede the table access.
    if (element->motion != kDefaultPose && element->motion < kNameRows && gm->motionNames[element->motion].used &&
        element->actorTemplate)
        motion = veActor_GetMotionByName(element->actorTemplate, gm->motionNames[element->motion].name);
    if (motion && std::isfinite(element->motionTime))
        veActor_SetPose(motion, element->actor, element->motionTime, &element->transform);
    else
        veActor_ClearPose(&element->transform, element->actor);
}

// Moves the one vertex of an existing sprite, which spares a rebuild for every step of a moving
// element.
void PlaceSprite(Client* client, Element* element)
{
    if (!element->userPoly)
        return;
    const veUserVertex vertex = SpriteVertex(element);
    veUserPoly_Move(element->userPoly, WorldOf(client), &vertex);
}

// Row 0 of the scoreboard carries the camera's angles for the radar: yaw in
// degrees within 0-360, the full heading the radar's mark turns by.
void CopyViewAngles(Client* client)
{
    veVec3 angles;
    veXform_GetEulerAngles(&client->camera, &angles);
    // The y angle from the transform is not used: the heading replaces it, and a heading that is
    // not finite becomes 0 so that the radar gets a usable number.
    const veFloat yaw = Client_CameraHeading(client);
    ClientViewVars.viewAngles = {angles.x, std::isfinite(yaw) ? yaw : 0.0f, angles.z};
}

// An online player the scoreboard shows: a player character with its
// actor, the number its markers took and a client slot.
bool HasScoreRow(const Client* client, const Element* element)
{
    // Number 0 is refused because scoreboard row 0 is not an online player's row: Client_ScoreRow
    // keeps the local player's number there.
    return client->online && element->actor && Physics_IsPlayerActor(element->actorIndex) &&
           element->onlinePlayerNumber > 0 && element->clientSlot >= 0;
}

// A projectile's light follows it with its weapon's light: actor row 0 the
// blaster's, 7 the grenade launcher's, 3 the rocket launcher's.
void PlaceProjectileLight(const Element* element)
{
    if (!element->light)
        return;
    // Maps the actor row to the index in Weapons, for example row 7 to weapon 1. Any other row
    // gives -1, and the element's light is left as it is.
    const int slot = element->actorIndex == 0 ? 0 : element->actorIndex == 7 ? 1 : element->actorIndex == 3 ? 2 : -1;
    if (slot < 0)
        return;
    const WeaponConfig& weapon = Weapons[slot];
    const float position[3] = {element->position.x, element->position.y, element->position.z};
    veLight_Configure(weapon.projectileLight, position, static_cast<veLightSlot*>(element->light),
                      weapon.projectileLightRadius, 0);
}
// A fresh click of either mouse button on a head-up display overlay tells
// the server which one, through the pending text line; the press re-arms
// once both buttons are up.
void SendOverlayClick(const Client* client)
{
    ClientViewState& s = ClientViewVars;
    // Only the two lowest button bits count; further buttons neither click an overlay nor hold
    // back the re-arming.
    const int buttons = GameVars.MouseButtons & 0x3;
    if (!buttons) {
        s.overlayPressed = 0;
        return;
    }
    if (s.overlayPressed || s.menuOpen || s.playerDead || HudMouseOver <= 0)
        return;
    s.overlayPressed = 1;
    const Element* player = Client_PlayerElement(client);
    const int actor = player ? player->actorIndex : 0;
    // Actor row 12 on overlay 3 gives "[SISTEMA]MOUSEOVERLAY:#0012#0003#". Client_RenderFrame
    // looks at the flag before it calls this function, so the line goes out in the next rendered
    // frame.
    veStr_Format(GameVars.PendingServerText, sizeof GameVars.PendingServerText, "[SISTEMA]MOUSEOVERLAY:#%04d#%04d#", actor, HudMouseOver);
    GameVars.PendingServerTextFlag = 1;
}
} // namespace

// Prefers the own element of a network client and falls back to the element the view follows. Null
// when the chosen index is outside the element table, so callers must check.
const Element* Client_PlayerElement(const Client* client)
{
    const int index = client->ownElement >= 0 ? client->ownElement : client->viewElement;
    return index >= 0 && index < kMaxElements ? &client->elements[index] : nullptr;
}

// A player character's row alone is not enough for a player: without a client slot or a control
// the element counts as ViewKind_Other.
int Client_ElementKind(const Element* element)
{
    const int row = element->actorIndex;
    if (Physics_IsPlayerActor(row) && element->clientSlot >= 0 && element->control)
        return ViewKind_Player;
    if (row >= kBotRowFirst && row <= kBotRowLast)
        return ViewKind_Bot;
    return ViewKind_Other;
}

// Frees what the element owns. Its worldModel is left alone, because that pointer is borrowed from
// the game manager's model table.
void Client_ReleaseElement(Client* client, Element* element)
{
    if (!client || !element)
        return;
    DropActor(client, element);
    DropLight(client, element);
    DropSprite(client, element);
}

// Releases before the memory is zeroed; the other way round the pointers to the actor, light and
// sprite would be lost while the world still held them.
void Client_ReleaseTemp(Client* client, int index)
{
    if (!client || index < 0 || index >= kClientTempElements)
        return;
    client->effects[index].statusCopy = 0;
    Client_ReleaseElement(client, &client->temps[index]);
    std::memset(&client->temps[index], 0, sizeof client->temps[index]);
}

// Brings the element's visuals in line with its flags and actorIndex, whose meaning follows the
// flag: actor row, model number or texture row. Without a world it does nothing and returns 1; 0
// means that building failed, with the error already reported.
int Client_UpdateVisuals(Client* client, Element* element, int temporary)
{
    veWorld* world = WorldOf(client);
    if (!world)
        return 1;
    if (!temporary)
        ClientMarkers_Radar(client, element);
    const uint16_t flags = element->flags;
    if (flags & ElementFlag_Actor) {
        if (element->actorIndex == kNoActor) {
            DropActor(client, element);
        } else if (element->actorIndex != element->shownActor || !element->actor) {
            // Covers both a changed row and a first build. Dropping first matters because
            // BuildActor overwrites the pointer.
            DropActor(client, element);
            if (!BuildActor(client, element, temporary))
                return 0;
        }
    }
    if (flags & ElementFlag_WorldModel) {
        GameMgr* gm = client->gameMgr;
        const int model = element->actorIndex;
        // A model number outside the loaded range gives null, which skips the linking here and the
        // placing in Client_ElementFrame.
        element->worldModel = model >= 0 && model < gm->modelCount ? gm->models[model] : nullptr;
        if (element->worldModel) {
            // Repeated on each pass, so a change of ElementFlag_ModelLinkOpen reaches the world at
            // the next frame.
            veWorld_ConnectModelAreas(element->worldModel, (flags & ElementFlag_ModelLinkOpen) ? 1 : 0, world);
            if (client->mode == ClientMode_Network)
                veWorld_SetModelUserData(element->worldModel, element);
        }
    }
    if ((flags & ElementFlag_Sprite) && !UpdateSprite(client, element))
        return 0;
    // The light is created once and kept while the flag stays set. Its colour, radius and place
    // come later from PlaceProjectileLight.
    if (flags & ElementFlag_Light) {
        if (!element->light)
            element->light = veLight_NewDynamic(world);
    } else {
        DropLight(client, element);
    }
    // Stored last, since the tests above need the previous values. A failed pass returns earlier
    // and leaves them as they were.
    element->shownActor = element->actorIndex;
    element->shownFlags = flags;
    element->shownScale = element->scale;
    // Set on each pass, so switching between first and third person takes effect without
    // rebuilding the actor.
    if (element->actor && IsViewElement(client, element) && !temporary)
        veWorld_ChangeActorFlags(element->actor, world, GameVars.FirstPersonView ? ViewActor_FirstPerson : ViewActor_Ordinary);
    return 1;
}

// Lights an element's actor in a colour of the caller's, building the actor first if it has none
// yet. The light comes from above behind, as for other actors. The tint lasts until the actor is
// rebuilt, because BuildActor sets the row's light again.
int Client_TintActor(Client* client, Element* element, const veFloat colour[3])
{
    if (!client || !element || !colour || !WorldOf(client))
        return 0;
    if (!element->actor && !Client_UpdateVisuals(client, element, 0))
        return 0;
    if (!element->actor)
        return 0;
    return SetActorLight(element->actor, false, colour[0], colour[1], colour[2]);
}

// Runs once per element and frame. The order matters: the visuals must exist before they are lit,
// posed or moved. Returns 0 when a step failed, and 1 also when there is nothing to do for lack of
// a client, element or world.
int Client_ElementFrame(Client* client, Element* element, int temporary)
{
    if (!client || !element || !WorldOf(client))
        return 1;
    // Temporaries have no markers, score row or part in the radar angles.
    if (!temporary) {
        ClientMarkers_Draw(client, element);
        if (HasScoreRow(client, element))
            Client_ScoreRow(element, client);
        if (client->online || HudLayout.rows[HudElem_Scanner].shown != 0.0f)
            CopyViewAngles(client);
    }
    if (!DropCarriedShadow(element))
        return 0;
    // Comes before PoseActor and veWorld_PlaceModel, which both read element->transform; sprites
    // and lights use element->position directly.
    Element_PlaceTransform(element);
    if (!Client_UpdateVisuals(client, element, temporary))
        return 0;
    PlaceProjectileLight(element);
    PoseActor(client, element);
    // The flag is tested as well as the pointer, because worldModel keeps its last value when the
    // flag goes away.
    if (element->worldModel && (element->flags & ElementFlag_WorldModel))
        veWorld_PlaceModel(element->worldModel, &element->transform);
    if (element->flags & ElementFlag_Sprite)
        PlaceSprite(client, element);
    return 1;
}

namespace {
// The fog commands' request, once: nie0 takes the fog away and clips at
// the usual distance, nie1 gives the level's fog back and clips just past
// its end (unless the level's fog draws without a far clip).
void ApplyFogRequest(GameMgr* gameMgr, veCamera* camera)
{
    LevelFog& fog = LevelScene.fog;
    const int request = fog.request;
    // Cleared before the value is checked, so a request acts once and an unknown value is dropped
    // too.
    fog.request = 0;
    if (request != 1 && request != 2)
        return;
    const int on = request == 2 ? 1 : 0;
    if (gameMgr->engine) {
        veEngine_SetFog(gameMgr->engine, on, fog.r, fog.g, fog.b, fog.start, fog.end);
        veEngine_ApplyFog(gameMgr->engine);
    }
    // Fog off returns to the player's far clip option. With fog on and an end of 800 the far clip
    // lies at 805, so geometry vanishes only where the fog already covers it.
    if (!on)
        veCamera_SetFarClip(camera, gameMgr->farClipOption, kFarClipDistance);
    else if (fog.mode != FogMode_NoFarClip)
        veCamera_SetFarClip(camera, 1, fog.end + 5.0f);
}
} // namespace

// Sets up the camera from the client's view and renders the world. No world is no error and
// returns 1; a world without a camera is one and returns 0.
int Client_RenderWorld(Client* client, GameMgr* gameMgr, veFloat dt)
{
    if (!gameMgr || !gameMgr->world)
        return 1;
    veCamera* camera = gameMgr->camera;
    if (!camera) {
        Game_Error("[ERROR] En proceso 'Client_RenderWorld'. Fallo procesando 'frame' final de 'render'.\n");
        return 0;
    }
    veCamera_SetViewTransform(&client->camera, camera);
    // screenSize packs the width into the high 16 bits and the height into the low ones. For 640
    // by 480 the rectangle runs to right 639 and bottom 479, as its edges are inclusive.
    const veCameraRect rect = {
        .left = 0,
        .right = static_cast<int>(client->screenSize >> 16) - 1,
        .top = 0,
        .bottom = static_cast<int>(client->screenSize & 0xFFFF) - 1,
    };
    // Zoom 1 gives the camera a factor of 2, zoom 0.25 one of 0.5.
    veCamera_Configure(&rect, camera, ClientMoveVars.zoom * kZoomToFactor);
    ApplyFogRequest(gameMgr, camera);
    // Both hooks are optional. They run after the camera is set and before the render, so what
    // they change in the world shows in this frame; a 0 from either ends the frame with an error.
    const ClientViewLinks& links = Game_Imports.view;
    if (links.specificActorFrame && !links.specificActorFrame(client, dt)) {
        Game_Error("[ERROR] En proceso 'Client_RenderWorld'. Fallo procesando zorvanees 'SpecificActor'.\n");
        return 0;
    }
    if (links.weaponViewFrame && !links.weaponViewFrame(client, dt)) {
        Game_Error("[ERROR] En proceso 'Client_RenderWorld'. Fallo procesando zorvane 'VerArma'.\n");
        return 0;
    }
    if (!veWorld_RenderView(gameMgr->engine, gameMgr->world, camera)) {
        Game_Error("[ERROR] En proceso 'Client_RenderWorld'. Fallo procesando 'frame' final de 'render'.\n");
        return 0;
    }
    return 1;
}

// Draws one frame while the client is in network state 4; in any other state it returns 1 with
// nothing drawn. A 0 means a failed step, and the steps after it, the first-frame counters
// included, are skipped.
int Client_RenderFrame(Client* client, veFloat dt)
{
    if (!client)
        return 0;
    if (client->netState != kNetStatePlaying)
        return 1;
    ClientViewState& s = ClientViewVars;
    if (!Client_RenderWorld(client, client->gameMgr, dt)) {
        Game_Error("[ERROR] 'Renderizando' 'frame'.\n");
        return 0;
    }
    if (GameVars.PendingServerTextFlag) {
        // Cleared before sending, so a line whose send fails is not sent again by a later frame.
        GameVars.PendingServerTextFlag = 0;
        if (!Client_SendText(client))
            return 0;
    }
    // Strips the owned bit from the entry: 0x8003 shows as 3 lives.
    s.livesShown = client->itemValues[ItemEntry_Lives] & static_cast<uint16_t>(~kMoveItemOwned);
    s.playerDead = client->itemValues[ItemEntry_Dead] == 1;
    // Compares the whole entry, owned bit included, with 0. Clearing the game-over entry makes the
    // music end once instead of in every following frame.
    if (client->itemValues[ItemEntry_Lives] == 0 && client->itemValues[ItemEntry_GameOver] == 1) {
        client->itemValues[ItemEntry_GameOver] = 0;
        Game_EndMusic();
    }
    if (Game_Imports.view.drawHud && !Game_Imports.view.drawHud(client, dt))
        return 0;
    if (ClientMessages.count > 0)
        Client_DrawMessages(client);
    SendOverlayClick(client);
    if (!s.firstFrameSeen) {
        s.firstFrameSeen = 1;
        s.firstFrameTime = client->clientTime;
    }
    // Measured on the client's clock from the first rendered frame: with that frame at 12.0, the
    // level counts as shown from 12.5 on.
    if (!ClientMoveVars.levelShown && client->clientTime - s.firstFrameTime >= kLevelShownDelay)
        ClientMoveVars.levelShown = 1;
    ++s.renderedFrames;
    // Becomes true on the eleventh frame, the first whose count exceeds 10.
    if (s.renderedFrames > kFirstFrames)
        s.firstFramesShown = 1;
    return 1;
}

// Starts the first-frame count and the shown delay again. The next Client_RenderFrame takes a new
// start time because firstFrameSeen is 0, and until the delay has passed levelShown holds back
// mouse look and firing.
void Client_RestartFirstFrames(void)
{
    ClientViewState& s = ClientViewVars;
    s.renderedFrames = 0;
    s.firstFramesShown = 0;
    s.firstFrameSeen = 0;
    s.firstFrameTime = 0.0f;
    ClientMoveVars.levelShown = 0;
}

// Fills the scoreboard row of an online player from its client slot and its element. Returns 0 and
// changes nothing when the number is out of range or the slot is not active.
int Client_ScoreRow(const Element* element, Client* client)
{
    if (!element || !client)
        return 0;
    const int number = element->onlinePlayerNumber;
    if (number < 0 || number >= kScoreRows)
        return 0;
    // Players are numbered from 1 and slots from 0, so number 2 reads slot 1; number 0 shares slot
    // 0 with number 1. The scoreboard row is still indexed by the number itself.
    const int slot = number <= 1 ? 0 : number - 1;
    if (slot >= kMaxClientSlots || !client->rows[slot].active)
        return 0;
    const ClientRow& source = client->rows[slot];
    ScoreRow& row = ScoreRows[number];
    ScoreExtra& extra = ClientViewVars.scores[number];
    // The head-up display's scoreboard shows the bot kills beside the frags,
    // in the row's second count, and the alive mark from its playing field.
    if (source.score >= kBotScoreBase) {
        // A score of 1012 means 12 bot kills and leaves row.score alone; a score of 12 is a frag
        // count and leaves the bot kills alone. The row thus keeps the last value of both.
        extra.botKills = source.score - kBotScoreBase;
        row.deaths = extra.botKills;
    } else
        row.score = source.score;
    // A row marked left that shows a player again has a new player of this
    // number: it takes the newcomer's name.
    const bool newcomer = row.disconnected != 0;
    row.active = 1;
    // The newcomer test above has to read this mark before it is cleared.
    row.disconnected = 0;
    if (source.health != 0)
        row.outForGood = 0;
    // The name is copied once per player, not on each frame. With a local name of "123Player" the
    // first three characters are skipped, and a row named "player" matches, as case is ignored;
    // its number then goes into row 0.
    if (!row.name[0] || newcomer) {
        veStr_Copy(row.name, sizeof row.name, source.name);
        const char* local = ClientViewVars.localName;
        if (std::strlen(local) > static_cast<size_t>(kPlayerNameCodes) &&
            veStr_ICompare(row.name, local + kPlayerNameCodes) == 0)
            ScoreRows[0].healthLevel = static_cast<uint8_t>(number);
    }
    extra.alive = element->motion != kMotionDie && (element->motion < kMotionDeadFirst || element->motion > kMotionDeadLast);
    row.playing = extra.alive;
    row.flagCarrier = (element->statusBits & kStatusFlag) ? 1 : 0;
    // The team starts at bit 13 and is counted from 1: status bits of 0x4000 give 2, shown as team
    // 3.
    row.team = static_cast<uint8_t>((element->statusBits >> kTeamShift) + 1);
    extra.character = static_cast<uint8_t>(Player_CharacterOfActor(element->actorIndex));
    // Two bits make a level from 0 to 3: 0x400 adds 1 and 0x800 adds 2. Row 0 is left out because
    // its healthLevel holds the local player's number.
    if (number != 0)
        row.healthLevel = static_cast<uint8_t>(((element->statusBits & kStatusBandLow) ? 1 : 0) +
                                               ((element->statusBits & kStatusBandHigh) ? 2 : 0));
    extra.position = element->position;
    // The host of an online game has no own element (that is a network
    // client's): its player is the one its view follows.
    const Element* local = Client_PlayerElement(client);
    row.localPlayer = local && element->actorIndex == local->actorIndex;
    return 1;
}
