/*
 * Checks what the client's view step does with its elements: making and removing actors, lights
 * and shadows, placing the camera, drawing the frame and filling the scoreboard. A test builds a
 * ViewRig, usually puts an element into the client's array and runs Client_ElementFrame to bring
 * its actor up to date, then reads the actor's puppet, the recording driver or the game-wide
 * tables. Client_RenderFrame draws the world only in the playing state, so tests that count
 * polygons set that state first. Some of the tables outlive the rig, so several tests put them
 * back by hand before they end.
 */
#include "ClientSupport.h"

#include "Actor/Actor.h"
#include "Actor/Pose.h"
#include "Actor/Puppet.h"
#include "Engine/Camera.h"
#include "Game/GameImports.h"
#include "Game/Level.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelIndex.h"
#include "Game/LevelConfigScene.h"
#include "Game/LevelWeapons.h"
#include "Game/Movement.h"
#include "Game/Server.h"
#include "Game/Spawn.h"

namespace {

using clienttest::ClientRig;
using clienttest::Errors;
using clienttest::PlayerTemplate;
using datakit::DriverCall;

// A hundredth of a second per frame; the frame count in the half-second test rests on it.
constexpr veFloat kDt = 0.01f;
constexpr int kRow = 251;
constexpr int kSlot = 7;

// A rig whose actor row 251 holds a player figure, and a helper that puts
// an actor element before the camera.
class ViewRig : public ClientRig {
public:
    // The base has already built the client and the game manager, so the row can be filled.
    // PlayerTemplate gives null if the figure's bytes do not read; Ready does not cover that, and
    // the first test checks it separately.
    ViewRig() : ClientRig(ClientMode_InProcess)
    {
        ActorIndexRow& row = gm->actorRows[kRow];
        row.used = 1;
        std::strcpy(row.file, "actors\\player3.act");
        row.actorTemplate = PlayerTemplate();
        // Motion 1 gets a name because ActorElement asks for motion 1.
        std::strcpy(gm->motionNames[1].name, "Run");
        gm->motionNames[1].used = 1;
    }
    // Runs before ClientRig's destructor, while client and engine still live. The elements go
    // first because their actors were made from the template that is destroyed next.
    ~ViewRig()
    {
        Client_FreeElements(client);
        veActor_DestroyTemplate(&gm->actorRows[kRow].actorTemplate);
    }
    ViewRig(const ViewRig&) = delete;
    ViewRig& operator=(const ViewRig&) = delete;

    // Writes an unturned element at scale 1, with the same box as the rig's server players. A
    // repeated call starts over in the same slot, so a test that has an actor there releases it
    // first.
    Element* ActorElement(int16_t row, veVec3 at)
    {
        Element* e = &client->elements[kSlot];
        Client_InitElement(e);
        e->used = 1;
        e->flags = ElementFlag_Actor;
        e->actorIndex = row;
        e->motion = 1;
        e->scale = 1.0f;
        e->position = at;
        e->angles = {0, 0, 0};
        e->bounds = veExtBox{{-30, -5, -30}, {30, 195, 30}};
        return e;
    }
};

TEST(ClientView, ActorRemovedByIndexNoneAndMadeAgain)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    ASSERT_NE(rig.gm->actorRows[kRow].actorTemplate, nullptr);
    Element* e = rig.ActorElement(kRow, {256, 0, 256});
    ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
    ASSERT_NE(e->actor, nullptr);
    EXPECT_EQ(e->shownActor, kRow);
    EXPECT_EQ(veActor_GetUserData(e->actor), Element_ActorUserValue(kSlot));
    // Row -1 means no actor: the frame drops the one it has and still returns 1. Setting the old
    // row again brings back an actor.
    e->actorIndex = -1;
    ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
    EXPECT_EQ(e->actor, nullptr);
    e->actorIndex = kRow;
    ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
    EXPECT_NE(e->actor, nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST(ClientView, ActorRowWithoutTemplateIsCritical)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Element* e = rig.ActorElement(kRow + 1, {256, 0, 256});
    // Row 252 gets a file name but no template. The name is there to be found in the error text,
    // and the frame returns 0 instead of going on without a figure.
    std::strcpy(rig.gm->actorRows[kRow + 1].file, "actors\\missing.act");
    EXPECT_EQ(Client_ElementFrame(rig.client, e, 0), 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "[ERROR] No se ha podido crear el 'actor' .ACT: actors\\missing.act \n");
    EXPECT_EQ(e->actor, nullptr);
}

TEST(ClientView, RenderFrameDrawsOnlyWhilePlaying)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    std::strcpy(GameVars.PendingServerText, "hola");
    GameVars.PendingServerTextFlag = 1;
    // In this state the frame still succeeds, but it draws no world and leaves the waiting text
    // and its flag alone.
    rig.client->netState = NetState_Level;
    ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
    EXPECT_EQ(rig.driver.Count(DriverCall::WorldPoly), 0);
    EXPECT_EQ(rig.net->up.length, 0) << "no text sent";
    EXPECT_EQ(GameVars.PendingServerTextFlag, 1);

    c->netState = NetState_Playing;
    veXform_SetIdentity(&c->camera);
    c->camera.TX = 256;
    c->camera.TY = 128;
    c->camera.TZ = 128;
    ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
    EXPECT_GT(rig.driver.Count(DriverCall::WorldPoly), 0);
    EXPECT_EQ(GameVars.PendingServerTextFlag, 0);
    ASSERT_GT(rig.net->up.length, 0);
    EXPECT_EQ(rig.net->up.data[0], Tag_ClientText);
    // The record is the tag byte followed by the text with its closing zero, so the string can be
    // read in place from byte 1.
    EXPECT_STREQ(reinterpret_cast<const char*>(rig.net->up.data + 1), "hola");
}

TEST(ClientView, AFogRequestOfTheCommandsIsAppliedOnce)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    c->netState = NetState_Playing;
    LevelScene.fog.end = 900.0f;
    LevelScene.fog.mode = FogMode_FarClip;
    // Request 2 turns far clipping on. The plane lies 5 units past the fog's end, so 900 gives
    // 905.
    LevelScene.fog.request = 2;
    ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
    int on = 0;
    float distance = 0;
    veCamera_GetFarClip(rig.gm->camera, &on, &distance);
    EXPECT_EQ(on, 1);
    EXPECT_FLOAT_EQ(distance, 905.0f);
    // Zero marks the request as taken, so later frames do not apply it again.
    EXPECT_EQ(LevelScene.fog.request, 0);

    // With the option at 0, request 1 leaves clipping off and the distance at 1500, though the
    // fog's end was set to 900.
    rig.gm->farClipOption = 0;
    LevelScene.fog.request = 1;
    ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
    veCamera_GetFarClip(rig.gm->camera, &on, &distance);
    EXPECT_EQ(on, 0);
    EXPECT_FLOAT_EQ(distance, 1500.0f);
    // LevelScene is not among the values ResetClientState assigns, so it is put back here for the
    // tests that follow.
    LevelScene = SceneConfig{};
}

TEST(ClientView, LevelShownHalfASecondAfterTheFirstRenderedFrame)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    c->netState = NetState_Playing;
    int frames = 0;
    // The cap of 200 frames ends the loop if the level is never shown. The test itself moves
    // clientTime on before each frame.
    while (!ClientMoveVars.levelShown && frames < 200) {
        c->clientTime += kDt;
        ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
        ++frames;
    }
    // Half a second is 50 steps of 0.01, and one more frame starts the count, which makes 51. The
    // margin of 1 takes up float rounding in the summed time.
    EXPECT_NEAR(frames, 51, 1);
    EXPECT_EQ(ClientViewVars.firstFramesShown, 1);
}

TEST(ClientView, ActorBeforeTheEyeIsDrawnAndTheCameraSitsInTheViewElementsEye)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    c->netState = NetState_Playing;
    Element* view = &c->elements[2];
    Client_InitElement(view);
    view->used = 1;
    view->position = {256, 20, 400};
    view->bounds = veExtBox{{-30, -5, -30}, {30, 195, 30}};
    // The transform is set along with the position, since no element frame is run for this
    // element.
    veXform_SetTranslation(&view->transform, 256, 20, 400);
    c->viewElement = 2;
    c->inputYaw = 0.0f;
    GameVars.FirstPersonView = 1;
    Client_UpdateCamera(c);
    EXPECT_FLOAT_EQ(c->camera.TX, 256.0f);
    // The eye is 185 above the element's position, 10 below the top of its box at 195: 20 + 185 =
    // 205.
    EXPECT_FLOAT_EQ(c->camera.TY, 20.0f + 185.0f);
    EXPECT_FLOAT_EQ(c->camera.TZ, 400.0f);

    // Looking along -z from z = 400, the figure at z = 200 is in view.
    Element* e = rig.ActorElement(kRow, {256, 20, 200});
    ASSERT_EQ(Client_ElementFrame(c, e, 0), 1);
    ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
    const int seen = rig.driver.Count(DriverCall::MeshPoly) + rig.driver.Count(DriverCall::ShadedPoly);
    EXPECT_GT(seen, 0);

    // Turned half round, the figure is behind the eye.
    rig.driver.Clear();
    c->inputYaw = 3.141592f;
    Client_UpdateCamera(c);
    ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
    // The driver was cleared, so this counts the second frame alone. Fewer polygons than before is
    // enough; the check does not ask for none.
    EXPECT_LT(rig.driver.Count(DriverCall::MeshPoly) + rig.driver.Count(DriverCall::ShadedPoly), seen);
}

TEST(ClientView, PlayerCharactersCastTheLevelsShadowOnlyOnline)
{
    // Only the online switch differs between the passes, so the expected blobShadow is the loop
    // value itself.
    for (int online = 0; online <= 1; ++online) {
        SCOPED_TRACE(online);
        ViewRig rig;
        ASSERT_TRUE(rig.Ready());
        GameLevelSettings = LevelSettings{};
        GameLevelSettings.shadowSwitch = 1;
        // Player characters keep their shadow kind in PlayerSpawn, which is reset after each pass,
        // while the bot row in the next test uses ActorSettings.look.
        Player_CharacterRow(kRow)->secondAppearance = 1;
        rig.client->online = online;
        Element* e = rig.ActorElement(kRow, {256, 20, 256});
        ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
        const vePuppet* puppet = veActor_GetPuppet(e->actor);
        ASSERT_NE(puppet, nullptr);
        EXPECT_EQ(puppet->blobShadow, online);
        if (online) {
            EXPECT_FLOAT_EQ(puppet->blobSize, 70.0f);
        }
        GameLevelSettings = LevelSettings{};
        PlayerSpawn = SpawnGlobals{};
    }
}

// The kind is the actor row's second appearance value, for the element
// actors as for the specific actors: 1 and 8 circular shadows of sizes 70
// and 71, 2 the dynamic shadow, anything else none.
TEST(ClientView, AnActorCastsTheShadowKindOfItsRow)
{
    constexpr int kBotRow = 121;
    struct Case {
        int32_t kind;
        int blob;
        float size;
        int dynamic;
    } const cases[] = {{1, 1, 70.0f, 0}, {8, 1, 71.0f, 0}, {2, 0, 0.0f, 1}, {0, 0, 0.0f, 0}, {5, 0, 0.0f, 0}};
    // The last case, 5, is a kind with no shadow of its own and must come out like 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ViewRig rig;
        ASSERT_TRUE(rig.Ready());
        ActorIndexRow& row = rig.gm->actorRows[kBotRow];
        row.used = 1;
        std::strcpy(row.file, "actors\\enemigo2.act");
        row.actorTemplate = PlayerTemplate();
        GameLevelSettings = LevelSettings{};
        GameLevelSettings.shadowSwitch = 1;
        ActorSettings.look[kBotRow].secondAppearance = c.kind;
        Element* e = rig.ActorElement(kBotRow, {256, 0, 256});
        ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
        const vePuppet* puppet = veActor_GetPuppet(e->actor);
        ASSERT_NE(puppet, nullptr);
        EXPECT_EQ(puppet->blobShadow, c.blob);
        if (c.blob) {
            EXPECT_FLOAT_EQ(puppet->blobSize, c.size);
            EXPECT_EQ(puppet->blobBitmap, rig.gm->shadowBitmap);
        }
        EXPECT_EQ(puppet->dynamicShadow, c.dynamic);
        EXPECT_TRUE(Errors().empty());
        // The rig destroys only row 251's template, so this row's is destroyed here, after the
        // actor made from it has been released.
        Client_ReleaseElement(rig.client, e);
        veActor_DestroyTemplate(&row.actorTemplate);
        GameLevelSettings = LevelSettings{};
        ActorSettings = ActorSettingsTables{};
    }
}

// A bot client as the bot rules make it: an actor element of row 251.
int SpawnStubBot(ServerApi*, Element* e, const char*)
{
    // Fills the fields that show a figure. No colour is among them, so the colours checked below
    // come from the bot set.
    e->flags = ElementFlag_Actor;
    e->actorIndex = kRow;
    e->motion = 1;
    e->scale = 1.0f;
    e->position = veVec3{256, 0, 256};
    e->bounds = veExtBox{{-30, -5, -30}, {30, 195, 30}};
    return 1;
}

TEST(ClientView, BotClientsAreShownInTheColoursOfTheirRowsOfTheGamesSet)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    GameRules rules{};
    rules.BotSpawnClient = SpawnStubBot;
    Server* server = Server_Create(rig.gm.get(), rig.net, rig.client, "levels\\sala", &rules);
    ASSERT_NE(server, nullptr);
    // Choosing the set beforehand keeps the random draw out, so the expected colours are known.
    server->botSet = 1;
    Game_Imports.shell.botsWanted = 2;
    Server_UpdateBots(server);
    // The first two colours of set 1 on a scale of 0 to 255. The puppet holds them divided by 255,
    // so 50 becomes about 0.196.
    const veVec3 expected[] = {{255, 50, 50}, {0, 50, 255}};
    int seen = 0;
    for (const ClientSlot& slot : server->slots) {
        if (!slot.active || slot.netId != kNetIdBot || !slot.player)
            continue;
        ASSERT_LT(seen, 2);
        // The client's copy of an element sits at the same index as the server's, and the pointer
        // difference gives that index.
        const Element& copy = rig.client->elements[slot.player - server->elements];
        // The element record is packed: its pointers are read by copy.
        veActor* const actor = copy.actor;
        ASSERT_NE(actor, nullptr) << "the bot is shown at once";
        const vePuppet* puppet = veActor_GetPuppet(actor);
        ASSERT_NE(puppet, nullptr);
        EXPECT_FLOAT_EQ(puppet->lightColour.x, expected[seen].x / 255.0f) << seen;
        EXPECT_FLOAT_EQ(puppet->lightColour.y, expected[seen].y / 255.0f) << seen;
        EXPECT_FLOAT_EQ(puppet->lightColour.z, expected[seen].z / 255.0f) << seen;
        ++seen;
    }
    EXPECT_EQ(seen, 2);
    // The client's frame keeps the actor it has, and so its colour.
    Element& first = rig.client->elements[server->slots[0].player - server->elements];
    veActor* actor = first.actor;
    first.lastUpdateTime = rig.client->serverTime;
    ASSERT_EQ(Client_ElementFrame(rig.client, &first, 0), 1);
    veActor* const kept = first.actor;
    // The same pointer shows that the frame did not build the actor anew, which could have lost
    // the colour given at spawn.
    EXPECT_EQ(kept, actor);
    EXPECT_FLOAT_EQ(veActor_GetPuppet(first.actor)->lightColour.x, 1.0f);
    // The message is evaluated only when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    Game_Imports.shell.botsWanted = 0;
    // The server goes before the rig, since it was created with the rig's game manager, net and
    // client.
    Server_Destroy(server);
    CurrentServer = nullptr;
}

TEST(ClientView, AGamesBotSetIsDrawnOnceFromTheFourSets)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    GameRules rules{};
    rules.BotSpawnClient = SpawnStubBot;
    Server* server = Server_Create(rig.gm.get(), rig.net, rig.client, "levels\\sala", &rules);
    ASSERT_NE(server, nullptr);
    // -1 means that no set has been drawn; the first update that adds a bot replaces it.
    EXPECT_EQ(server->botSet, -1);
    Game_Imports.shell.botsWanted = 1;
    Server_UpdateBots(server);
    const int set = server->botSet;
    // The draw can give any of the four sets, so only the range 0 to 3 is checked. The second
    // update, which adds another bot, must then leave the number alone.
    EXPECT_GE(set, 0);
    EXPECT_LT(set, 4);
    Game_Imports.shell.botsWanted = 2;
    Server_UpdateBots(server);
    EXPECT_EQ(server->botSet, set) << "one set for the whole game";
    Game_Imports.shell.botsWanted = 0;
    Server_Destroy(server);
    CurrentServer = nullptr;
}

TEST(ClientView, ProjectileLightFollowsItsElementWithItsWeaponsLightAndIsGivenBack)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Element* e = &rig.client->elements[9];
    Client_InitElement(e);
    e->used = 1;
    e->flags = ElementFlag_Light;
    // For a light element the actor index picks the weapon, counted from 1: index 3 reads
    // Weapons[2].
    e->actorIndex = 3;
    e->position = {100, 50, 60};
    Weapons[2].projectileLight[0] = 200.0f;
    Weapons[2].projectileLightRadius = 300.0f;
    ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
    ASSERT_NE(e->light, nullptr);
    const veLightSlot* slot = static_cast<const veLightSlot*>(e->light);
    EXPECT_FLOAT_EQ(slot->radius, 300.0f);
    EXPECT_FLOAT_EQ(slot->r, 200.0f);
    EXPECT_FLOAT_EQ(slot->position.x, 100.0f);
    // Without the flag the frame gives the light back and clears the pointer, although the element
    // is still in use.
    e->flags = 0;
    ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
    EXPECT_EQ(e->light, nullptr);
    // Weapons outlives the rig, so the changed entry returns to its defaults.
    Weapon_SetDefaults(2, &Weapons[2]);
}

TEST(ClientView, AFreshClickOnAnOverlayWritesItsLineOnce)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    c->netState = NetState_Playing;
    rig.ActorElement(kRow, {256, 20, 200});
    c->viewElement = kSlot;
    HudMouseOver = 12;
    GameVars.MouseButtons = 0x1;
    ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
    // Waiting text is sent before the click is handled, so the line written in this frame stays
    // pending until the next one.
    EXPECT_EQ(GameVars.PendingServerTextFlag, 1);
    // Actor row 251 and overlay 12, each padded with zeros to four digits.
    EXPECT_STREQ(GameVars.PendingServerText, "[SISTEMA]MOUSEOVERLAY:#0251#0012#");
    ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
    EXPECT_EQ(GameVars.PendingServerTextFlag, 0) << "sent, and the held button does not click again";
    // A frame with no button down lets the next press count as fresh, so it is the open menu that
    // holds back the click that follows.
    GameVars.MouseButtons = 0;
    ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
    GameVars.MouseButtons = 0x2;
    ClientViewVars.menuOpen = 1;
    ASSERT_EQ(Client_RenderFrame(c, kDt), 1);
    EXPECT_EQ(GameVars.PendingServerTextFlag, 0) << "a menu is open";
}

TEST(ClientView, EyeStaysInsideTheViewElementsBoxWhateverItsActorMeasures)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    Element* e = rig.ActorElement(kRow, {256, 20, 200});
    // Scaling by 4 enlarges the figure but not the element's box; the eye must still stay above 20
    // and no higher than 205.
    e->scale = 4.0f;
    c->viewElement = kSlot;
    ASSERT_EQ(Client_ElementFrame(c, e, 0), 1);
    ASSERT_NE(e->actor, nullptr);
    Client_UpdateCamera(c);
    EXPECT_GT(c->camera.TY, 20.0f);
    EXPECT_LE(c->camera.TY, 20.0f + 185.0f);
}

TEST(ClientView, AModelOfScaleZeroIsHiddenAndKeepsTheBoxPlayersTouch)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Element* e = rig.ActorElement(kRow, {256, 20, 200});
    e->scale = 0.0f;
    ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
    ASSERT_NE(e->actor, nullptr);
    // The zero goes through to the pose, which hides the figure, while the actor itself stays.
    EXPECT_EQ(veActor_GetPose(e->actor)->scale.x, 0.0f);
    veExtBox box;
    // The actor's box comes from the element and not from the model shrunk to nothing, so its top
    // is 195 + 20 = 215.
    ASSERT_EQ(veActor_GetExtBox(e->actor, &box), 1);
    EXPECT_EQ(box.Max.y, 20.0f + 195.0f);   // the element's box over its position
}

TEST(ClientView, ScoreRowSplitsBotKillsFromFrags)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    Element* e = rig.ActorElement(kRow, {0, 0, 0});
    e->onlinePlayerNumber = 2;
    // The bits from 13 up hold the team less one, so 1 is shown as team 2. Bit 0x400 gives health
    // level 1.
    e->statusBits = 0x400 | (1 << 13);
    // Client rows count from 0 and player numbers from 1, so player 2 is rows[1], while ScoreRows
    // is indexed by the number itself.
    c->rows[1].active = 1;
    std::strcpy(c->rows[1].name, "Ana");
    c->rows[1].score = 7;
    ASSERT_EQ(Client_ScoreRow(e, c), 1);
    // 1003 stands for 1000 plus 3 bot kills. It must not replace the 7 frags that the call before
    // has stored, which is why both calls are needed.
    c->rows[1].score = 1003;
    ASSERT_EQ(Client_ScoreRow(e, c), 1);
    // A reference, so the later checks see what further calls write.
    const ScoreRow& row = ScoreRows[2];
    EXPECT_EQ(ClientViewVars.scores[2].botKills, 3);
    EXPECT_EQ(row.deaths, 3) << "the scoreboard's bot kill count";
    EXPECT_EQ(row.score, 7);
    EXPECT_EQ(row.team, 2);
    EXPECT_EQ(row.healthLevel, 1);
    EXPECT_STREQ(row.name, "Ana");
    EXPECT_EQ(row.playing, 1);
    e->motion = 8;   // lying dead
    ASSERT_EQ(Client_ScoreRow(e, c), 1);
    EXPECT_EQ(row.playing, 0);
    c->rows[1].active = 0;
    EXPECT_EQ(Client_ScoreRow(e, c), 0);
}

// The online server's own client has no own element: its player is the one
// its view follows, and that player's row is the local one.
TEST(ClientView, TheHostsOwnScoreRowIsTheLocalPlayers)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    ASSERT_EQ(c->ownElement, -1);
    Element* host = rig.ActorElement(kRow, {0, 0, 0});
    host->onlinePlayerNumber = 1;
    c->viewElement = static_cast<int>(host - c->elements);
    c->rows[0].active = 1;
    std::strcpy(c->rows[0].name, "Srv");
    ASSERT_EQ(Client_ScoreRow(host, c), 1);
    EXPECT_EQ(ScoreRows[1].localPlayer, 1);

    // No frame has run, so the host has no actor yet and a plain copy of the element does not
    // leave two owners of one.
    Element* remote = &c->elements[c->viewElement + 1];
    *remote = *host;
    remote->actorIndex = static_cast<int16_t>(kRow + 1);
    remote->onlinePlayerNumber = 2;
    c->rows[1].active = 1;
    std::strcpy(c->rows[1].name, "Ana");
    ASSERT_EQ(Client_ScoreRow(remote, c), 1);
    EXPECT_EQ(ScoreRows[2].localPlayer, 0);
}

// Does nothing and returns 1; it gives an element a control without moving it.
int StandIn(ServerApi*, Element*, Element*, veFloat) { return 1; }

TEST(ClientView, AnOnlinePlayersFrameFillsItsScoreboardRow)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    Client* c = rig.client;
    c->rows[1].active = 1;
    std::strcpy(c->rows[1].name, "Ana");
    c->rows[1].score = 4;
    Element* e = rig.ActorElement(kRow, {10, 20, 30});
    e->control = StandIn;
    // 2 << 7 is 0x100 and 3 << 13 is 0x6000; with 0x1000 they make 0x7100, which fits 16 bits. The
    // player number must come from here, as the test does not set onlinePlayerNumber.
    e->statusBits = static_cast<uint16_t>((2 << 7) | (3 << 13) | 0x1000);   // player 2, team 4, the flag
    ASSERT_EQ(Client_ElementFrame(c, e, 0), 1);
    EXPECT_EQ(ScoreRows[2].active, 0) << "offline: no scoreboard";
    c->online = 1;
    ASSERT_EQ(Client_ElementFrame(c, e, 0), 1);
    const ScoreRow& row = ScoreRows[2];
    EXPECT_EQ(row.active, 1);
    EXPECT_STREQ(row.name, "Ana");
    EXPECT_EQ(row.score, 4);
    EXPECT_EQ(row.team, 4);
    EXPECT_EQ(row.flagCarrier, 1);
    EXPECT_FLOAT_EQ(ClientViewVars.scores[2].position.y, 20.0f);
    EXPECT_TRUE(Errors().empty());
}

TEST(ClientView, ScoreboardRowZeroTakesTheCamerasFullHeading)
{
    // The heading is written when the client is online or the radar is shown; with neither it
    // keeps -1. It runs through a full turn from 0, so -30 becomes 330, and 200 stays 200 instead
    // of turning into -160.
    const struct {
        int online;
        float radarShown;
        float degrees;
        float expected;
    } cases[] = {{1, 0, 100, 100}, {1, 0, 200, 200}, {1, 0, -30, 330}, {0, 1, 250, 250}, {0, 0, 200, -1}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.online << " " << t.radarShown << " " << t.degrees);
        ViewRig rig;
        ASSERT_TRUE(rig.Ready());
        rig.client->online = t.online;
        HudLayout.rows[HudElem_Scanner].shown = t.radarShown;
        // -1 marks the heading as untouched, so a case where nothing is written can be told from a
        // heading of 0.
        ClientViewVars.viewAngles = {0, -1, 0};
        // Degrees to radians: 57.29579 degrees make one radian, so 100 gives about 1.745.
        const veVec3 heading{0.0f, t.degrees / 57.29579f, 0.0f};
        veXform_SetEulerAngles(&rig.client->camera, &heading);
        Element* e = rig.ActorElement(kRow, {256, 0, 256});
        ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
        EXPECT_NEAR(ClientViewVars.viewAngles.y, t.expected, 0.01f);
    }
}

TEST(ClientView, ActorsAreLitWithTheirRowsLightValue)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    // The field appearance holds the light value: 100 becomes 100 / 255, about 0.392, in the light
    // colour, while the ambient is 128 / 255.
    Player_CharacterRow(kRow)->appearance = 100;
    Element* e = rig.ActorElement(kRow, {256, 0, 256});
    ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
    const vePuppet* puppet = veActor_GetPuppet(e->actor);
    ASSERT_NE(puppet, nullptr);
    EXPECT_FLOAT_EQ(puppet->lightColour.x, 100.0f / 255.0f);
    EXPECT_FLOAT_EQ(puppet->lightColour.z, 100.0f / 255.0f);
    EXPECT_FLOAT_EQ(puppet->ambient.y, 128.0f / 255.0f);
    PlayerSpawn = SpawnGlobals{};
}

TEST(ClientView, TheViewElementsCharacterAngleTurnsTheCamera)
{
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    // The angle is in degrees and the camera's offset in radians, so 90 becomes 1.570796.
    Player_CharacterRow(kRow)->visual = 90;
    Element* other = rig.ActorElement(kRow, {256, 0, 256});
    ASSERT_EQ(Client_ElementFrame(rig.client, other, 0), 1);
    EXPECT_EQ(ClientViewVars.yawOffset, 0.0f) << "not the view element";
    // ActorElement fills the same slot again below, so the first actor is released before the slot
    // is overwritten.
    Client_ReleaseElement(rig.client, other);
    rig.client->viewElement = kSlot;
    Element* view = rig.ActorElement(kRow, {256, 0, 256});
    ASSERT_EQ(Client_ElementFrame(rig.client, view, 0), 1);
    EXPECT_FLOAT_EQ(ClientViewVars.yawOffset, 1.570796f);
    PlayerSpawn = SpawnGlobals{};
}

TEST(ClientView, ACarriedItemObjectLosesItsShadow)
{
    constexpr int kObjectRow = kItemObjectActorFirst + 3;
    ViewRig rig;
    ASSERT_TRUE(rig.Ready());
    ActorIndexRow& row = rig.gm->actorRows[kObjectRow];
    row.used = 1;
    std::strcpy(row.file, "actors\\bandera.act");
    row.actorTemplate = PlayerTemplate();
    GameLevelSettings = LevelSettings{};
    GameLevelSettings.shadowSwitch = 1;
    ActorSettings.look[kObjectRow].secondAppearance = 1;
    Element* e = rig.ActorElement(kObjectRow, {256, 0, 256});
    ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
    // The second frame shows that the shadow lasts when nothing about the element changes.
    ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
    // This pointer is read again after the next frame, which works because the row stays the same
    // and the actor is kept.
    const vePuppet* puppet = veActor_GetPuppet(e->actor);
    ASSERT_NE(puppet, nullptr);
    EXPECT_EQ(puppet->blobShadow, 1) << "lying on the ground";
    e->movementState = MoveState_Carried;
    ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
    EXPECT_EQ(puppet->blobShadow, 0);
    EXPECT_TRUE(Errors().empty());
    Client_ReleaseElement(rig.client, e);
    veActor_DestroyTemplate(&row.actorTemplate);
    GameLevelSettings = LevelSettings{};
    ActorSettings = ActorSettingsTables{};
}

TEST(ClientView, PickupsBotsAndItemObjectsTakeTheLevelsAlphaAndDrawDistance)
{
    // Each case gives a row, the level's alpha and draw distance for it, and the alpha expected on
    // the puppet. The draw distance is expected to arrive unchanged.
    const struct {
        int row;
        int32_t alpha;
        float drawDistance;
        float shownAlpha;
    } cases[] = {
        {12, 130, 0, 130},     // a weapon pickup
        {120, 255, 900, 255},  // an opaque bot, seen to 900 units
        {121, 60, 0, 60},
        {kItemObjectActorFirst + 3, 255, 0, 255}, // item objects always
        {kRow, 0, 0, 255},     // a player character keeps its model's
        {5, 0, 0, 255},        // as do rows outside the pickups
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ViewRig rig;
        ASSERT_TRUE(rig.Ready());
        ActorSettings = ActorSettingsTables{};
        ActorSettings.alpha[c.row] = c.alpha;
        ActorSettings.look[c.row].drawDistance = c.drawDistance;
        ActorIndexRow& row = rig.gm->actorRows[c.row];
        // Row 251 already has the template that the rig destroys; for the other rows the test
        // supplies one and must destroy it itself, after the element is released.
        const bool own = row.actorTemplate == nullptr;
        if (own) {
            row.used = 1;
            std::strcpy(row.file, "actors\\otro.act");
            row.actorTemplate = PlayerTemplate();
        }
        Element* e = rig.ActorElement(static_cast<int16_t>(c.row), {256, 0, 256});
        ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
        const vePuppet* puppet = veActor_GetPuppet(e->actor);
        ASSERT_NE(puppet, nullptr);
        EXPECT_FLOAT_EQ(puppet->alpha, c.shownAlpha);
        EXPECT_FLOAT_EQ(puppet->drawDistance, c.drawDistance);
        Client_ReleaseElement(rig.client, e);
        if (own)
            veActor_DestroyTemplate(&row.actorTemplate);
        ActorSettings = ActorSettingsTables{};
    }
}

} // namespace
