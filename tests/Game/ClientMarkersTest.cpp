// The markers of the client's element frame: each is made once per
// rendered frame with its size, place and bitmap, and not made when its
// condition is off; and the radar's blips.
#include "ClientSupport.h"

#include "Actor/Actor.h"
#include "Bitmap/Bitmap.h"
#include "Game/ClientMarkers.h"
#include "Game/Level.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelConfigHud.h"
#include "Game/LevelConfigItems.h"
#include "Game/LevelIndex.h"
#include "Game/LevelConfigScene.h"
#include "Game/Spawn.h"
#include "World/UserPoly.h"
#include "World/World.h"

#include <initializer_list>

namespace {

using clienttest::ClientRig;
using clienttest::PlayerTemplate;

// The first three index gm->actorRows and get a figure template from MarkerRig. The item object
// rows get none, so their elements are put with flags 0 and never go through Build, which insists
// on an actor.
constexpr int kPlayerRow = 251;
constexpr int kOtherPlayerRow = 252;
constexpr int kBotRow = 120;
constexpr int kObjectRow = kItemObjectActorFirst + 3;
constexpr int kFlagRow = kItemObjectActorFirst + 10;
constexpr int kLocal = 2;
constexpr int kOther = 7;
// ExpectSprite multiplies a sprite's scale by this width to get its side in the world: a side of
// 160 * 0.8 = 128 on an 80 wide bitmap means a scale of 1.6.
constexpr int kMarkerWidth = 80;    // half the markers' side: their scale doubles
constexpr int kSymbolWidth = 40;
constexpr int kEnergy = 3;

// Gives Put a control that is not null. Tests that need a bot told apart from a player set the
// control back to null.
int StandIn(ServerApi*, Element*, Element*, veFloat) { return 1; }

veBitmap* NewBitmap(int width) { return veBitmap_Create(1, width, width, vePixelFormat_32BitARGB); }

// Walks the world's once-list from its head. The pointers are borrowed from the world, so they
// must not be read after Tick or anything else that flushes the list.
std::vector<const veUserPoly*> OncePolygons(const veWorld* world)
{
    std::vector<const veUserPoly*> out;
    for (const veUserPoly* p = veUserPoly_FirstOnce(world); p; p = p->onceNext)
        out.push_back(p);
    return out;
}

// Player, bot and item object rows holding a figure, the level's marker
// bitmaps, and the markers' settings all off.
class MarkerRig : public ClientRig {
public:
    // The settings live in globals that outlast a test, and many tests build a new rig for each
    // case of a table. Everything a marker depends on is therefore put back to its empty state
    // here, and a test then switches on just what it checks.
    MarkerRig() : ClientRig(ClientMode_InProcess)
    {
        for (int row : {kPlayerRow, kOtherPlayerRow, kBotRow}) {
            ActorIndexRow& r = gm->actorRows[row];
            r.used = 1;
            std::strcpy(r.file, "actors\\figura.act");
            // Each row gets a template of its own from a separate call, because the destructor
            // destroys them row by row.
            r.actorTemplate = PlayerTemplate();
        }
        // Motion 1 must exist under a name, since Put starts every element on motion 1.
        std::strcpy(gm->motionNames[1].name, "Run");
        gm->motionNames[1].used = 1;
        ClientMarkerVars = ClientMarkerState{};
        Game_Imports.view.itemObjectRadar = nullptr;
        PlayerSpawn = SpawnGlobals{};
        GameConfig = LevelGameConfig{};
        ActorSettings = ActorSettingsTables{};
        LevelRadar = RadarConfig{};
        LevelScene = SceneConfig{};
        client->online = 0;
        // Times expected by the tests count from here: an energy frame lasting 0.1 is due to end
        // at 1.1.
        gm->gameTime = 1.0f;
        // Every slot gets a separate bitmap, so comparing pointers is enough to tell which team,
        // number, health band or symbol a marker chose, though the bitmaps look alike.
        GameLevel.flagPointer = NewBitmap(kMarkerWidth);
        for (int i = 0; i < kTeams; ++i) {
            GameLevel.teamPointers[i] = NewBitmap(kMarkerWidth);
            GameLevel.playerMarkers[i] = NewBitmap(kMarkerWidth);
        }
        for (veBitmap*& b : GameLevel.healthLevels)
            b = NewBitmap(kMarkerWidth);
        for (veBitmap*& b : GameLevel.bloodSplashes)
            b = NewBitmap(64);
        for (veBitmap*& b : GameLevel.objectiveSymbols)
            b = NewBitmap(kSymbolWidth);
    }
    ~MarkerRig()
    {
        // The order matters: elements hold actors made from the templates and decals that show the
        // bitmaps, and the once-polygons point at bitmaps too. Users go first, then the templates,
        // then the bitmaps.
        Client_FreeElements(client);
        veUserPoly_FlushOnce(gm->world);
        for (int row : {kPlayerRow, kOtherPlayerRow, kBotRow})
            veActor_DestroyTemplate(&gm->actorRows[row].actorTemplate);
        // The globals must not keep a pointer to a destroyed bitmap, as they stay in place after
        // the rig is gone.
        auto drop = [](veBitmap*& b) {
            veBitmap_Destroy(&b);
            b = nullptr;
        };
        drop(GameLevel.flagPointer);
        for (int i = 0; i < kTeams; ++i) {
            drop(GameLevel.teamPointers[i]);
            drop(GameLevel.playerMarkers[i]);
        }
        for (veBitmap*& b : GameLevel.healthLevels)
            drop(b);
        for (veBitmap*& b : GameLevel.bloodSplashes)
            drop(b);
        for (veBitmap*& b : GameLevel.objectiveSymbols)
            drop(b);
        // Only the energy test fills some of these frames, so the empty entries are passed over.
        for (veBitmap*& b : EnergyFrames[kEnergy])
            if (b)
                drop(b);
        LevelScene = SceneConfig{};
        PlayerSpawn = SpawnGlobals{};
        GameConfig = LevelGameConfig{};
        ClientMarkerVars = ClientMarkerState{};
        Game_Imports.view.itemObjectRadar = nullptr;
    }
    // The rig owns bitmaps and templates held in globals and rows; a copy's destructor would
    // destroy them a second time.
    MarkerRig(const MarkerRig&) = delete;
    MarkerRig& operator=(const MarkerRig&) = delete;

    // An element in slot with an actor row at a position, in place of what
    // the slot held; players carry a control, as the client's players do.
    Element* Put(int slot, int16_t row, veVec3 at, uint16_t flags = ElementFlag_Actor)
    {
        Element* e = &client->elements[slot];
        // Release comes before init: it frees what the slot still owns, such as a death decal, and
        // init would otherwise wipe the pointers to it.
        Client_ReleaseElement(client, e);
        Client_InitElement(e);
        e->used = 1;
        e->flags = flags;
        e->actorIndex = row;
        e->motion = 1;
        e->scale = 1.0f;
        e->position = at;
        e->angles = {0, 0, 0};
        // Many expected places come from this box. At a position of {100, 20, 100} it spans x 70
        // to 130 and y 15 to 215; for an element standing at y 10 the top is at 205.
        e->bounds = veExtBox{{-30, -5, -30}, {30, 195, 30}};
        e->control = StandIn;
        return e;
    }
    // What the render does between two client frames: the once-polygons
    // go, and the rendered-frame count moves on.
    void Tick()
    {
        veUserPoly_FlushOnce(gm->world);
        // Markers limited to one per rendered frame compare against this count. Without the step a
        // second Frame of the same element yields none, even though the flush has emptied the
        // list.
        ++ClientViewVars.renderedFrames;
    }
    // The once-polygons one element frame makes.
    std::vector<const veUserPoly*> Frame(Element* e)
    {
        // Polygons from earlier calls may still be on the list, so only the surplus at its head is
        // taken and then reversed. With one old polygon and three made, the list reads third,
        // second, first, old, and the result is first, second, third.
        const size_t before = OncePolygons(gm->world).size();
        EXPECT_EQ(Client_ElementFrame(client, e, 0), 1);
        std::vector<const veUserPoly*> all = OncePolygons(gm->world);
        // The list is newest first: the made ones in the order made.
        std::vector<const veUserPoly*> made(all.begin(), all.begin() + static_cast<long>(all.size() - before));
        return std::vector<const veUserPoly*>(made.rbegin(), made.rend());
    }
    // The element's actor is made in its first frame, and the markers of
    // players and bots need it.
    void Build(Element* e)
    {
        // The closing Tick throws away whatever this first frame drew and opens a new rendered
        // frame, so that the next Frame shows only what the test set up. A failed assertion leaves
        // Build alone; the calling test goes on.
        ASSERT_EQ(Client_ElementFrame(client, e, 0), 1);
        // The packed record's pointer is read by copy.
        const veActor* actor = e->actor;
        ASSERT_NE(actor, nullptr);
        Tick();
    }
};

void ExpectSprite(const veUserPoly* p, const veBitmap* bitmap, veVec3 at, float worldSide, uint32_t flags)
{
    // A fatal check returns from this helper before the null pointer is read. The caller still
    // continues, so tests check the number of polygons before they index the vector.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, veUserPoly_Sprite);
    EXPECT_EQ(p->vertexCount, 1);
    EXPECT_EQ(p->renderFlags, flags);
    EXPECT_EQ(p->bitmap, bitmap);
    EXPECT_FLOAT_EQ(p->vertices[0].x, at.x);
    EXPECT_FLOAT_EQ(p->vertices[0].y, at.y);
    EXPECT_FLOAT_EQ(p->vertices[0].z, at.z);
    EXPECT_FLOAT_EQ(p->scale * static_cast<float>(veBitmap_GetWidth(p->bitmap)), worldSide);
}

// A horizontal square: its four corners at half around centre.
void ExpectFlatQuad(const veUserPoly* p, const veBitmap* bitmap, veVec3 centre, float half, float alpha)
{
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, veUserPoly_Textured);
    EXPECT_EQ(p->renderFlags, 8u);
    EXPECT_EQ(p->bitmap, bitmap);
    ASSERT_EQ(p->vertexCount, 4);
    // Absolute distances let the corners come in any order and winding, but would also accept four
    // corners on one spot. The two checks after the loop close that gap for corners 0 and 2, which
    // must lie diagonally opposite.
    for (int i = 0; i < 4; ++i) {
        const veUserVertex& v = p->vertices[i];
        EXPECT_FLOAT_EQ(std::fabs(v.x - centre.x), half) << i;
        EXPECT_FLOAT_EQ(std::fabs(v.z - centre.z), half) << i;
        EXPECT_FLOAT_EQ(v.y, centre.y) << i;
        EXPECT_FLOAT_EQ(v.a, alpha) << i;
        EXPECT_FLOAT_EQ(v.r, 255.0f) << i;
    }
    EXPECT_NE(p->vertices[0].x, p->vertices[2].x);
    EXPECT_NE(p->vertices[0].z, p->vertices[2].z);
}

// Players follow the start's visual setting and item objects the game's client setting. The cases
// with a setting off turn the other kind's setting on, so reading the wrong one would draw a box
// and fail. Scale 0 suppresses the box even when the setting is on.
TEST(ClientMarkers, HintBoxesFollowTheirSettingsOncePerRenderedFrame)
{
    const struct {
        const char* name;
        bool object;
        int playerSetting, objectSetting;
        float scale;
        size_t faces;
    } cases[] = {
        {"player, start's visual setting on", false, 1, 0, 1.0f, 6},
        {"player, setting off", false, 0, 1, 1.0f, 0},
        {"player of scale 0", false, 1, 1, 0.0f, 0},
        {"item object, client setting on", true, 0, 1, 1.0f, 6},
        {"item object, setting off", true, 1, 0, 1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerRig rig;
        ASSERT_TRUE(rig.Ready());
        // The item object without its model: the box needs none.
        Element* e = c.object ? rig.Put(kOther, kObjectRow, {100, 20, 100}, 0)
                              : rig.Put(kOther, kPlayerRow, {100, 20, 100});
        // Build would fail on its actor check for an object without a model, so only the step to a
        // new rendered frame is taken.
        if (c.object)
            rig.Tick();
        else
            rig.Build(e);
        e->scale = c.scale;
        PlayerSpawn.start.visualSetting = c.playerSetting;
        GameConfig.clientSetting = c.objectSetting;
        const std::vector<const veUserPoly*> made = rig.Frame(e);
        ASSERT_EQ(made.size(), c.faces);
        for (const veUserPoly* p : made) {
            EXPECT_EQ(p->kind, veUserPoly_Shaded);
            // The corners are the element's bounds moved to its position: 100 - 30 and 100 + 30
            // across, 20 - 5 and 20 + 195 in height. Six faces of four corners make the whole box.
            for (int v = 0; v < 4; ++v) {
                EXPECT_TRUE(p->vertices[v].x == 70 || p->vertices[v].x == 130);
                EXPECT_TRUE(p->vertices[v].y == 15 || p->vertices[v].y == 215);
                EXPECT_GT(p->vertices[v].b, p->vertices[v].r) << "blue";
            }
        }
        if (!c.faces)
            continue;
        EXPECT_TRUE(rig.Frame(e).empty()) << "a second element frame before the render";
        rig.Tick();
        EXPECT_EQ(rig.Frame(e).size(), 6u);
    }
}

// A decal needs movement state 8, a velocity of zero and a death shadow set for the actor's row.
// It is a lasting polygon owned by the element through userPoly, with deathDecalDrawn keeping a
// lying body from making another each frame.
TEST(ClientMarkers, ADeadPlayerOrBotLyingStillGetsOneDecalPerDeath)
{
    const struct {
        const char* name;
        int row;
        int state;
        int deathShadow;
        veVec3 velocity;
        bool decal;
    } cases[] = {
        {"player", kPlayerRow, 8, 1, {0, 0, 0}, true},
        {"bot", kBotRow, 8, 1, {0, 0, 0}, true},
        {"no death shadow for the row", kPlayerRow, 8, 0, {0, 0, 0}, false},
        {"still sliding", kPlayerRow, 8, 1, {0, 0, 3}, false},
        {"dying, not dead", kPlayerRow, 7, 1, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerRig rig;
        ASSERT_TRUE(rig.Ready());
        Element* e = rig.Put(kOther, static_cast<int16_t>(c.row), {300, 40, 200});
        rig.Build(e);
        ActorSettings.deathShadow[c.row] = c.deathShadow;
        e->movementState = c.state;
        e->velocity = c.velocity;
        // Frame sees only the once-list, so a lasting decal can be noticed only through the
        // world's total count.
        const int before = veUserPoly_Count(rig.gm->world);
        EXPECT_TRUE(rig.Frame(e).empty()) << "the decal stays: not a once-polygon";
        if (!c.decal) {
            EXPECT_EQ(veUserPoly_Count(rig.gm->world), before);
            EXPECT_EQ(e->userPoly, nullptr);
            EXPECT_EQ(e->deathDecalDrawn, 0);
            continue;
        }
        EXPECT_EQ(veUserPoly_Count(rig.gm->world), before + 1);
        EXPECT_EQ(e->deathDecalDrawn, 1);
        // Splash 0 is for players and 1 for bots. The quad lies one unit above the element's
        // position, 40 + 1 = 41, and reaches 128 each way although the bitmap is only 64 wide.
        ExpectFlatQuad(e->userPoly, GameLevel.bloodSplashes[c.row == kBotRow ? 1 : 0], {300, 41, 200}, 128.0f, 140.0f);
        rig.Tick();
        rig.Frame(e);
        EXPECT_EQ(veUserPoly_Count(rig.gm->world), before + 1) << "one per death";

        // Up again, then dead again elsewhere: the new decal replaces the old.
        e->movementState = 0;
        // Leaving the dead state clears the drawn mark but not the polygon. No Tick is needed
        // between these frames, because the decal depends on that mark and not on the
        // rendered-frame count.
        rig.Frame(e);
        EXPECT_EQ(e->deathDecalDrawn, 0);
        EXPECT_NE(e->userPoly, nullptr) << "the blood stays where it fell";
        e->movementState = 8;
        e->position = {200, 40, 100};
        rig.Frame(e);
        // The total is still one above the start, so the first decal was removed when the second
        // was made. Releasing the element then takes the last one away.
        EXPECT_EQ(veUserPoly_Count(rig.gm->world), before + 1);
        ExpectFlatQuad(e->userPoly, GameLevel.bloodSplashes[c.row == kBotRow ? 1 : 0], {200, 41, 100}, 128.0f, 140.0f);
        Client_ReleaseElement(rig.client, e);
        EXPECT_EQ(veUserPoly_Count(rig.gm->world), before);
    }
}

// State is kept per actor row in SysLines.weapons: weapon is the animation's number, with 0 for
// none, flag is the frame to show next and timer is when to move on. A missing bitmap ends the
// animation, so the number of frames need not be stored.
TEST(ClientMarkers, TheEnergyAnimationPlaysItsFramesAtThePlayersFeetAndEnds)
{
    MarkerRig rig;
    ASSERT_TRUE(rig.Ready());
    EnergyAnimation& a = LevelScene.energy[kEnergy];
    a.active = 1;
    a.size = 50.0f;
    a.values[0] = 0.1f;    // between frames
    a.values2[0] = 20.0f;  // height
    a.values2[1] = 180.0f; // alpha
    EnergyFrames[kEnergy][0] = NewBitmap(32);
    EnergyFrames[kEnergy][1] = NewBitmap(32);
    Element* e = rig.Put(kOther, kPlayerRow, {100, 10, -50});
    rig.Build(e);
    ClientWeaponState& s = SysLines.weapons[kPlayerRow];
    // A timer of 0 is already past at game time 1.0, so the first frame is drawn and the state
    // moves on at once: flag becomes 1 and timer 1.0 + 0.1 = 1.1. The quad's height is 10 + 20,
    // plus one unit, giving 31.
    s = ClientWeaponState{kEnergy, 0.0f, 0};

    std::vector<const veUserPoly*> made = rig.Frame(e);
    ASSERT_EQ(made.size(), 1u);
    ExpectFlatQuad(made[0], EnergyFrames[kEnergy][0], {100, 31, -50}, 50.0f, 180.0f);
    EXPECT_EQ(s.flag, 1);
    EXPECT_FLOAT_EQ(s.timer, 1.1f);
    EXPECT_TRUE(rig.Frame(e).empty()) << "once per rendered frame";

    rig.Tick();
    rig.gm->gameTime = 1.05f;
    made = rig.Frame(e);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->bitmap, EnergyFrames[kEnergy][1]);
    EXPECT_EQ(s.flag, 1) << "not yet time for the next frame";
    rig.Tick();
    // 1.2 is past the timer of 1.1: frame 1 is drawn once more and flag then becomes 2. At 1.05
    // the same frame was drawn without moving on.
    rig.gm->gameTime = 1.2f;
    ASSERT_EQ(rig.Frame(e).size(), 1u);
    EXPECT_EQ(s.flag, 2);

    // The third frame has no bitmap: the animation is over.
    rig.Tick();
    EXPECT_TRUE(rig.Frame(e).empty());
    EXPECT_EQ(s.weapon, 0);

    // A bot's row plays nothing.
    Element* bot = rig.Put(kOther + 1, kBotRow, {0, 0, 0});
    rig.Build(bot);
    SysLines.weapons[kBotRow] = ClientWeaponState{kEnergy, 0.0f, 0};
    EXPECT_TRUE(rig.Frame(bot).empty());
    // The bot's state is ignored rather than ended: its number is still there. It is cleared by
    // hand because MarkerRig does not reset SysLines.
    EXPECT_EQ(SysLines.weapons[kBotRow].weapon, kEnergy);
    SysLines.weapons[kBotRow] = ClientWeaponState{};

    // A number no animation of the level holds ends at once.
    s = ClientWeaponState{kEnergy + 1, 0.0f, 0};
    rig.Tick();
    EXPECT_TRUE(rig.Frame(e).empty());
    EXPECT_EQ(s.weapon, 0);
    SysLines.weapons[kPlayerRow] = ClientWeaponState{};
}

// Both elements share one actor row and so one character angle; only viewElement can tell them
// apart. The angle is in degrees and the yaw offset in radians: 90 / 57.29579 = 1.570796. State 7,
// dying, is enough to turn the camera.
TEST(ClientMarkers, OnlyTheViewElementsDeathTurnsTheCameraByItsCharactersAngle)
{
    MarkerRig rig;
    ASSERT_TRUE(rig.Ready());
    Element* view = rig.Put(kLocal, kPlayerRow, {0, 10, 0});
    Element* other = rig.Put(kOther, kPlayerRow, {100, 10, 0});
    rig.client->viewElement = kLocal;
    rig.Build(view);
    rig.Build(other);
    Player_CharacterRow(kPlayerRow)->visual = 90;
    other->movementState = 8;
    rig.Frame(other);
    EXPECT_EQ(ClientViewVars.yawOffset, 0.0f) << "another player's death";
    view->movementState = 7;
    rig.Frame(view);
    EXPECT_FLOAT_EQ(ClientViewVars.yawOffset, 1.570796f);
    Player_CharacterRow(kPlayerRow)->visual = 0;
    // A value that is neither 0 nor the earlier turn, so that any write to the offset would show.
    ClientViewVars.yawOffset = 0.25f;
    rig.Frame(view);
    EXPECT_FLOAT_EQ(ClientViewVars.yawOffset, 0.25f) << "a row without an angle leaves it";
}

// The top three status bits pick the team pointer, counted from 0, so 2 << 13 is team 3. The bits
// 0x80 to 0x200 hold the player number: 0x280 >> 7 = 5, which uses marker 4. Bit 0x1000 shows the
// flag and the two bits of 0xC00 the health band.
TEST(ClientMarkers, AnOnlinePlayerShowsItsTeamNumberFlagAndHealthOverItsHead)
{
    MarkerRig rig;
    ASSERT_TRUE(rig.Ready());
    rig.client->online = 1;
    Element* e = rig.Put(kOther, kPlayerRow, {100, 10, -50});
    rig.Build(e);
    // Team 3, player 5 (bits 0x80 and 0x200), the flag, health band 1.
    e->statusBits = static_cast<uint16_t>((2 << 13) | 0x80 | 0x200 | 0x1000 | 0x400);
    std::vector<const veUserPoly*> made = rig.Frame(e);
    EXPECT_EQ(e->onlinePlayerNumber, 5);
    ASSERT_EQ(made.size(), 4u);
    // The box's top is at 10 + 195 = 205, where the team pointer sits. The number is 30 above
    // that, the flag 62 and the health band 16. The vector also fixes the order in which they are
    // made.
    ExpectSprite(made[0], GameLevel.teamPointers[2], {100, 205, -50}, 160 * 0.8f, 8);
    ExpectSprite(made[1], GameLevel.playerMarkers[4], {100, 235, -50}, 160 * 0.6f, 8);
    ExpectSprite(made[2], GameLevel.flagPointer, {100, 267, -50}, 160 * 0.6f, 8);
    ExpectSprite(made[3], GameLevel.healthLevels[1], {100, 221, -50}, 160 * 0.4f, 8);
    EXPECT_TRUE(rig.Frame(e).empty()) << "once per rendered frame";

    // Dead, without the flag: no health band either.
    rig.Tick();
    // The status asks for health band 3 here, so its absence comes from the dead state and not
    // from an empty band.
    e->statusBits = static_cast<uint16_t>((2 << 13) | 0x80 | 0x200 | 0xC00);
    e->movementState = 8;
    made = rig.Frame(e);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->bitmap, GameLevel.teamPointers[2]);
    EXPECT_EQ(made[1]->bitmap, GameLevel.playerMarkers[4]);

    // Offline: none.
    rig.Tick();
    rig.client->online = 0;
    EXPECT_TRUE(rig.Frame(e).empty());
}

// Three bits can count only from 0 to 7, so 0 stands for player 8. Using the bits directly as
// number minus one would index the markers at -1.
TEST(ClientMarkers, PlayerEightsMarkerShowsItsNumber)
{
    MarkerRig rig;
    ASSERT_TRUE(rig.Ready());
    rig.client->online = 1;
    Element* e = rig.Put(kOther, kPlayerRow, {0, 0, 0});
    rig.Build(e);
    e->statusBits = static_cast<uint16_t>(7 << 13);   // player 8: its three low bits are 0
    const std::vector<const veUserPoly*> made = rig.Frame(e);
    EXPECT_EQ(e->onlinePlayerNumber, 8);
    ASSERT_GE(made.size(), 2u);
    EXPECT_EQ(made[0]->bitmap, GameLevel.teamPointers[7]);
    EXPECT_EQ(made[1]->bitmap, GameLevel.playerMarkers[7]);
}

// Beyond being online, the own element needs both conditions at once: no first-person view, and
// the start's second visual setting on. The two hidden cases each break just one of them.
TEST(ClientMarkers, TheLocalPlayersOwnMarkerOnlyInAThirdPersonViewTheLevelAllows)
{
    const struct {
        int firstPerson, secondVisual;
        bool shown;
    } cases[] = {{0, 1, true}, {1, 1, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstPerson << " " << c.secondVisual);
        MarkerRig rig;
        ASSERT_TRUE(rig.Ready());
        rig.client->online = 1;
        Element* e = rig.Put(kLocal, kPlayerRow, {0, 0, 0});
        rig.client->ownElement = kLocal;
        rig.Build(e);
        e->statusBits = 0x80;
        GameVars.FirstPersonView = c.firstPerson;
        PlayerSpawn.start.secondVisualSetting = c.secondVisual;
        EXPECT_EQ(rig.Frame(e).empty(), !c.shown);
    }
}

// For a bot 0x80 is the bit that asks for the marker, not part of a player number. The band is
// read from the same two bits as a player's: 0xC00 >> 10 = 3. It sits 8 above the box's top, 0 +
// 195 + 8 = 203.
TEST(ClientMarkers, AnOnlineBotWithItsMarkerBitShowsItsHealthBand)
{
    const struct {
        const char* name;
        int online;
        uint16_t status;
        int state;
        int band;   // -1: no marker
    } cases[] = {
        {"band 1", 1, 0x80 | 0x400, 0, 1},
        {"band 3", 1, 0x80 | 0xC00, 0, 3},
        {"no marker bit", 1, 0x400, 0, -1},
        {"dying", 1, 0x80 | 0x400, 7, -1},
        {"offline: the bot draws its own", 0, 0x80 | 0x400, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerRig rig;
        ASSERT_TRUE(rig.Ready());
        rig.client->online = c.online;
        Element* e = rig.Put(kOther, kBotRow, {50, 0, 50});
        e->control = nullptr;
        rig.Build(e);
        e->statusBits = c.status;
        e->movementState = c.state;
        const std::vector<const veUserPoly*> made = rig.Frame(e);
        if (c.band < 0) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        ExpectSprite(made[0], GameLevel.healthLevels[c.band], {50, 203, 50}, 160 * 0.4f, 8);
        EXPECT_TRUE(rig.Frame(e).empty()) << "once per rendered frame";
    }
}

// Symbols are numbered from 1, with 0 for none, hence the index of symbol - 1. At 2000 units the
// scale is 2 and the side 200 * 2 = 400; at 100 units the lower limit of 0.5 holds and the side is
// 100.
TEST(ClientMarkers, TheTargetSymbolGrowsWithItsDistanceFromTheCamera)
{
    const struct {
        int symbol;
        veVec3 at;
        float scale;   // 0: none
    } cases[] = {
        {2, {0, 0, -2000}, 2.0f},
        {9, {0, 0, -100}, 0.5f},   // near: never below half
        {0, {0, 0, -2000}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        MarkerRig rig;
        ASSERT_TRUE(rig.Ready());
        Element* local = rig.Put(kLocal, kPlayerRow, {0, 0, 0});
        Element* other = rig.Put(kOther, kPlayerRow, {0, 0, 0});
        rig.client->ownElement = kLocal;
        rig.Build(local);
        rig.Build(other);
        // With the camera at the origin, the distance to the symbol is simply the length of its
        // position.
        veXform_SetIdentity(&rig.client->camera);
        GameVars.TargetSymbol = c.symbol;
        for (int i = 0; i < 3; ++i)
            GameVars.TargetSymbolAt[i] = (&c.at.x)[i];
        // The other player's frame runs first. After the local player's frame, an empty result
        // could also come from the once-per-frame limit and would prove nothing.
        EXPECT_TRUE(rig.Frame(other).empty()) << "only the local player's frame draws it";
        const std::vector<const veUserPoly*> made = rig.Frame(local);
        if (c.scale == 0.0f) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        ExpectSprite(made[0], GameLevel.objectiveSymbols[c.symbol - 1], c.at, 200 * c.scale, 0x83);
        EXPECT_TRUE(rig.Frame(local).empty()) << "once per rendered frame";
        rig.Tick();
        EXPECT_EQ(rig.Frame(local).size(), 1u);
    }
}

// The radar: the level shows it (layout row 15), size 200 and range 1000.
class RadarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Ready());
        HudLayout.rows[HudElem_Scanner].shown = 1.0f;
        LevelRadar.size = 200;
        LevelRadar.range = 1000.0f;
        LevelRadar.third = 200.0f / 3.0f;
        // Four different values, so a blip's switch shows which entry it was given: 0 for bots, 1
        // for players, 2 for weapon items, 3 for item objects and the flag.
        for (int i = 0; i < 4; ++i)
            LevelRadar.switches[i] = 10 + i;
        local = rig.Put(kLocal, kPlayerRow, {500, 0, 500});
        rig.client->ownElement = kLocal;
        rig.Build(local);
        // Building the local player runs its frame, which already works on the radar's lists, so
        // they are emptied afterwards.
        Scanner = ScannerConfig{};
    }
    void TearDown() override
    {
        // MarkerRig resets neither of these globals. This runs before the rig member is destroyed.
        HudLayout = HudLayoutTable{};
        Scanner = ScannerConfig{};
    }
    // There are two lists: blips go into the one that filling names, while the other holds the
    // completed set for drawing.
    const ScannerMark* Filling() const { return Scanner.marks[Scanner.filling]; }
    int Used() const
    {
        int n = 0;
        for (int i = 0; i < kScannerMarks; ++i)
            n += Filling()[i].used ? 1 : 0;
        return n;
    }

    MarkerRig rig;
    Element* local = nullptr;
};

TEST_F(RadarTest, EachKindGivesItsIconAndSwitchAtItsOffset)
{
    // Stands for the game's own answer about item objects. The 7 returned for the object row
    // becomes image 307, while the flag row returns 0 and is known only by the flag it sets.
    Game_Imports.view.itemObjectRadar = [](int actor, int* flag) {
        *flag = actor == kFlagRow;
        return actor == kObjectRow ? 7 : 0;
    };
    const struct {
        const char* name;
        int16_t row;
        uint16_t status;
        int state;
        int icon, toggle;   // icon 0: no blip
    } cases[] = {
        {"player of team 3", kOtherPlayerRow, 2 << 13, 0, 43, 11},
        {"bot with its radar bit", kBotRow, 0x100, 0, 261, 10},
        {"bot without it", kBotRow, 0, 0, 0, 0},
        {"dead bot", kBotRow, 0x100, 8, 0, 0},
        {"item object", kObjectRow, 0x100, 0, 307, 13},
        {"item object without its radar bit", kObjectRow, 0, 0, 0, 0},
        {"the flag", kFlagRow, 0x300, 0, 34, 13},
        {"weapon item", 12, 0x100, 0, 281, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner = ScannerConfig{};
        const bool drawn = c.row == kOtherPlayerRow || c.row == kBotRow;
        Element* e = rig.Put(kOther, c.row, {600, 0, 450}, drawn ? ElementFlag_Actor : 0);
        if (c.row == kBotRow)
            e->control = nullptr;
        if (drawn)
            rig.Build(e);
        else
            ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
        // The first frame may already have left a blip, as the player's does. Emptying the lists
        // again makes the count below belong to the one frame under test. No Tick is needed, as
        // blips are not limited by the rendered-frame count.
        Scanner = ScannerConfig{};
        e->statusBits = c.status;
        e->movementState = c.state;
        ASSERT_EQ(Client_ElementFrame(rig.client, e, 0), 1);
        if (!c.icon) {
            EXPECT_EQ(Used(), 0);
            continue;
        }
        ASSERT_EQ(Used(), 1);
        const ScannerMark& m = Filling()[0];
        EXPECT_EQ(m.image, c.icon);
        EXPECT_EQ(m.small, c.toggle);
        EXPECT_EQ(m.dx, 10);    // 100 units at 200 / (2 x 1000)
        EXPECT_EQ(m.dy, -5);
    }
}

// The local player's frame is the turning point: it swaps the two lists and empties the new one.
// Elements whose frames run after it fill the next set, so the order of the element frames decides
// which set a blip lands in.
TEST_F(RadarTest, TheLocalPlayerStartsTheOtherListAndTurnsItsMark)
{
    Element* bot = rig.Put(kOther, kBotRow, {520, 0, 500});
    bot->control = nullptr;
    rig.Build(bot);
    bot->statusBits = 0x100;
    ASSERT_EQ(Client_ElementFrame(rig.client, bot, 0), 1);
    const int first = Scanner.filling;
    EXPECT_EQ(Used(), 1);
    // Heading 100 degrees: the third of the mark's eight turns, 270 + 2.
    const veVec3 heading{0.0f, 100.0f / 57.29579f, 0.0f};
    veXform_SetEulerAngles(&rig.client->camera, &heading);
    ASSERT_EQ(Client_ElementFrame(rig.client, local, 0), 1);
    EXPECT_NE(Scanner.filling, first);
    EXPECT_EQ(Used(), 0) << "the new list starts empty";
    EXPECT_EQ(Scanner.marks[first][0].used, 1) << "the head-up display draws the full one";
    EXPECT_EQ(Scanner.ownImage, 272);
    ASSERT_EQ(Client_ElementFrame(rig.client, bot, 0), 1);
    EXPECT_EQ(Used(), 1);
    // Turned round, and a little to the other side.
    for (const auto& [degrees, image] : {std::pair{200.0f, 274}, std::pair{-30.0f, 277}}) {
        // Each of the eight images covers 45 degrees: 200 / 45 = 4.4 gives 270 + 4. A negative
        // heading is first brought into the full circle, so -30 is 330 and 330 / 45 = 7.3 gives
        // 270 + 7.
        const veVec3 turned{0.0f, degrees / 57.29579f, 0.0f};
        veXform_SetEulerAngles(&rig.client->camera, &turned);
        ASSERT_EQ(Client_ElementFrame(rig.client, local, 0), 1);
        EXPECT_EQ(Scanner.ownImage, image) << degrees;
    }
}

TEST_F(RadarTest, BeyondTheRangeOnlyThoseAskingForItSitAtTheRim)
{
    Element* e = rig.Put(kOther, kObjectRow, {500, 0, 2500}, 0);
    e->statusBits = 0x100;
    ClientMarkers_Radar(rig.client, e);
    EXPECT_EQ(Used(), 0);
    // Bit 0x100 asks for a blip at all, and 0x200 also keeps it when out of range. The divisor is
    // the distance less LevelRadar.third, so the rim position of 103 lies just outside half the
    // radar's size, 100.
    e->statusBits = 0x300;
    ClientMarkers_Radar(rig.client, e);
    ASSERT_EQ(Used(), 1);
    // 2000 x 1000 / (2000 - 66.67), then x 0.1.
    EXPECT_EQ(Filling()[0].dy, 103);
    EXPECT_EQ(Filling()[0].dx, 0);

    Element* far = rig.Put(kOther + 1, kOtherPlayerRow, {500, 0, 2500});
    // For a player 0x200 belongs to its number, so it must not be taken as a wish to stay at the
    // rim. The count of 1 is the object's blip from before.
    far->statusBits = 0x200;
    Client_Radar(rig.client, far, RadarBlip_Player);
    EXPECT_EQ(Used(), 1) << "a player beyond the range is left out";
}

TEST_F(RadarTest, AFullListTakesNoMoreAndAHiddenRadarNone)
{
    Element* e = rig.Put(kOther, kObjectRow, {510, 0, 510}, 0);
    e->statusBits = 0x100;
    // Every call adds a mark, even for the same element at the same place, so repeating one object
    // fills the list. The five calls past the end must be dropped without writing beyond it.
    for (int i = 0; i < kScannerMarks + 5; ++i)
        ClientMarkers_Radar(rig.client, e);
    EXPECT_EQ(Used(), kScannerMarks);
    Scanner = ScannerConfig{};
    HudLayout.rows[HudElem_Scanner].shown = 0.0f;
    ClientMarkers_Radar(rig.client, e);
    EXPECT_EQ(Used(), 0);
    // The radar is shown again first, so that only the scale can keep the blip out.
    HudLayout.rows[HudElem_Scanner].shown = 1.0f;
    e->scale = 0.0f;
    ClientMarkers_Radar(rig.client, e);
    EXPECT_EQ(Used(), 0) << "scale 0";
}

} // namespace
