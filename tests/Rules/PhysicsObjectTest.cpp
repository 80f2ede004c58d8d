// Physics objects, joints and physical systems on the demo level: the
// spawn and its box, pushes, pulls, lifts and knocks by touch, the frame of
// an object (falling, settling, bouncing off another, its gravity hold and
// its trigger model), the system's chains, and the crate pushed by a
// walking player and knocked by a rocket.
#include "EntityRulesSupport.h"

#include "Game/TouchHit.h"
#include "Physics/Physics.h"
#include "Rules/PhysicsObject.h"

#include <cmath>
#include <set>

using namespace rulestest;

namespace {

// The fixed step, in seconds, that Frame adds to the clock and hands to every control, so a span
// in seconds divided by it gives a count of frames: 0.45 s is 45 of them.
constexpr veFloat kDt = 0.01f;

// The demo crate's body, at the model's centre, 64 a side: x 420-484,
// z 170-234, 4 above the floor.
constexpr veVec3 kCrateCentre{452, 36, 202};

// A world with the level's objects, joints and systems spawned in the
// server's order (the class registry's).
struct PhysicsWorld : EntityWorld {
    // The order of the calls matters. The globals are reset first, so each world starts from their
    // defaults and a test must set keyHeld after building its world. Joints come after the objects
    // whose bodies they join, and systems last, because they gather the bodies and links that the
    // other two made.
    explicit PhysicsWorld(const datakit::LevelDesc& d) : EntityWorld(d)
    {
        // Clears whatever an earlier world or test left in the shared globals, such as a keyHeld
        // function.
        PhysicsObjects = PhysicsObjectGlobals{};
        crate = SpawnAll(kPhysicsObjectClass, PhysicsObject_Spawn, PhysicsObject_Free);
        joint = SpawnAll(kPhysicsJointClass, PhysicsJoint_Spawn, PhysicsJoint_Free);
        system = SpawnAll(kPhysicalSystemClass, PhysicalSystem_Spawn, PhysicalSystem_Free);
    }
    // Frees the entities while the globals are as the test left them, and only then resets those,
    // so a key held in one test is not still held in the next.
    ~PhysicsWorld()
    {
        FreeAll();
        PhysicsObjects = PhysicsObjectGlobals{};
    }

    // Returns a copy of the object's state, the crate's when no element is given. Its values are
    // those of the moment of the call, so a test asks again after a touch or a frame; only the
    // body pointer in it still leads to live data.
    PhysicsObjectState State(const Element* e = nullptr) const { return PhysicsObject_GetState(e ? e : crate); }
    vePhysBody* Body(const Element* e = nullptr) const { return State(e).body; }
    // Reads the velocity from the state the body now uses. The body holds its states in an array,
    // so the current index is asked for on every call instead of being kept.
    veVec3 Velocity(const Element* e = nullptr) const
    {
        veVec3 v{};
        vePhysics_GetLinearVelocity(Body(e), vePhysics_GetCurrentState(Body(e)), &v);
        return v;
    }
    // Writes into the body's current state, the same one that Velocity reads, and leaves its
    // position alone.
    void SetVelocity(const veVec3& v, const Element* e = nullptr)
    {
        vePhysics_SetLinearVelocity(Body(e), vePhysics_GetCurrentState(Body(e)), &v);
    }

    // One server frame of the objects in slot order, then the systems.
    void Frame(Element* player = nullptr)
    {
        // The clock moves before any control runs, so everything in the frame sees the same new
        // time. A player, when given, goes next, ahead of the objects' own controls.
        time += kDt;
        if (player)
            Player_Control(&api, player, nullptr, kDt);
        // Elements are picked by their control function, so only physics objects run here. Others,
        // such as a rocket made by a test, do not move unless the test runs their control itself.
        for (Element& e : elements)
            if (e.used && Val(e.control) == &PhysicsObject_Control)
                PhysicsObject_Control(&api, &e, nullptr, kDt);
        // A second pass over the slots, not a branch in the first, so that every object has had
        // its control before any system runs, wherever their slots lie.
        for (Element& e : elements)
            if (e.used && Val(e.control) == &PhysicalSystem_Control)
                PhysicalSystem_Control(&api, &e, nullptr, kDt);
    }
    void Frames(veFloat seconds, Element* player = nullptr)
    {
        // Rounds to the nearest count, since a float division such as 0.45 / 0.01 may land just
        // under 45 and a plain cast would then drop a frame.
        for (long i = std::lround(seconds / kDt); i > 0; --i)
            Frame(player);
    }

    // A touch of the crate from other with the hit given.
    void Touch(Element* other, veVec3 point, veVec3 normal)
    {
        // Goes through the call that supplies a hit, because the object's touch does nothing
        // without one. The point and normal are this function's own parameters, so their addresses
        // hold only until it returns.
        Touch_CallWithHit(&api, crate, other, &point, &normal);
    }

    Element* crate = nullptr;
    Element* joint = nullptr;
    Element* system = nullptr;
};

// A player of this machine standing at a point, moving with a velocity.
Element* PlayerAt(PhysicsWorld& w, veVec3 at, veVec3 velocity = {0, 0, 0})
{
    // Sets the current and previous positions alike, so the player does not seem to have moved in
    // the last frame; the lift cases below depend on the previous height. The transform is kept in
    // step with them.
    Element* p = w.NewPlayer();
    p->position = p->previousPosition = at;
    p->transform.TX = at.x;
    p->transform.TY = at.y;
    p->transform.TZ = at.z;
    p->velocity = velocity;
    return p;
}

TEST(PhysicsObject, SpawnsABodyAtItsOriginWithTheModelsBox)
{
    PhysicsWorld w(datakit::GameData_Orvak());
    ASSERT_NE(w.crate, nullptr);
    ASSERT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
    EXPECT_EQ(w.crate->flags, 0x4008);
    EXPECT_EQ(w.crate->actorIndex, 2);
    // The model's user data leads back to the element, so code that holds only the model can find
    // its object.
    EXPECT_EQ(veWorld_GetModelUserData(w.Model(2)), w.crate);
    EXPECT_TRUE(Val(w.crate->touch) == &PhysicsObject_Touch);
    EXPECT_FLOAT_EQ(w.crate->previousPosition.x, kCrateCentre.x);
    EXPECT_FLOAT_EQ(w.crate->previousPosition.y, kCrateCentre.y);
    const PhysicsObjectState s = w.State();
    ASSERT_NE(s.body, nullptr);
    // The box is relative to the body's centre, not to the world: the 64-unit crate reaches 32
    // each way.
    EXPECT_FLOAT_EQ(s.box.Min.x, -32);
    EXPECT_FLOAT_EQ(s.box.Max.y, 32);
    EXPECT_FLOAT_EQ(vePhysics_GetInverseMass(s.body), 1.0f / 600);
    veVec3 at;
    vePhysics_GetWorldPosition(s.body, 0, 1, &at);
    EXPECT_NEAR(at.z, kCrateCentre.z, 1e-3);
    // Two separate values: the setting the object keeps, and the switch on the body. A push turns
    // the second off for a while, and the first tells what the object is to have afterwards.
    EXPECT_EQ(s.gravitySetting, 1);
    EXPECT_EQ(vePhysics_GetGravity(s.body), 1);
}

TEST(PhysicsObject, TheBoxIsTheModelsBoundsLessTheMarginScaledAndMoved)
{
    // Each side is worked out as (bound less margin) x scale + offset, with a scale of 0 taken as
    // 1. For 0.5 on x: (32 - 128) x 0.5 + 100 = 52 for the maximum, and (-32 + 128) x 0.5 - 60 =
    // -12 for the minimum. The first row shows that nothing reorders the sides: with no offsets
    // the maximum, -96, stays below the minimum, 96.
    const struct {
        const char* scale;
        veVec3 maxOffset, minOffset;
        veVec3 max, min;
    } cases[] = {
        // Half extents 32: 32 - 128 = -96 on every axis before the offsets.
        {"0", {0, 0, 0}, {0, 0, 0}, {-96, -96, -96}, {96, 96, 96}},
        {"0.5", {100, 50, 80}, {-60, -40, -70}, {52, 2, 32}, {-12, 8, -22}},
        {"2", {200, 200, 200}, {-200, -200, -200}, {8, 8, 8}, {-8, -8, -8}},
    };
    for (const auto& c : cases) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        SetField(d, "PhysicsObject", "box_scale", c.scale);
        // Level fields are text, so a vector is written as three numbers with spaces between them.
        SetField(d, "PhysicsObject", "box_max_offset",
                 datakit::GameData_Number(c.maxOffset.x) + " " + datakit::GameData_Number(c.maxOffset.y) + " " +
                     datakit::GameData_Number(c.maxOffset.z));
        SetField(d, "PhysicsObject", "box_min_offset",
                 datakit::GameData_Number(c.minOffset.x) + " " + datakit::GameData_Number(c.minOffset.y) + " " +
                     datakit::GameData_Number(c.minOffset.z));
        PhysicsWorld w(d);
        const veExtBox b = w.State().box;
        EXPECT_FLOAT_EQ(b.Max.x, c.max.x) << c.scale;
        EXPECT_FLOAT_EQ(b.Max.y, c.max.y) << c.scale;
        EXPECT_FLOAT_EQ(b.Max.z, c.max.z) << c.scale;
        EXPECT_FLOAT_EQ(b.Min.x, c.min.x) << c.scale;
        EXPECT_FLOAT_EQ(b.Min.y, c.min.y) << c.scale;
        EXPECT_FLOAT_EQ(b.Min.z, c.min.z) << c.scale;
    }
}

TEST(PhysicsObject, SpawnFailuresAreCriticalErrorsWithTheEntitysName)
{
    const struct {
        void (*edit)(datakit::LevelDesc&);
        // The texts hold accented letters as single bytes written in hexadecimal. Such an escape
        // takes in every hex digit that follows it, so a literal has to be split if the next
        // letter is a digit or a to f.
        const char* error;
    } cases[] = {
        {[](datakit::LevelDesc& d) { DropField(d, "PhysicsObject", "model"); },
         "[ERROR] Creando objeto de f\xEDsica con zorvane 'PhysicsObject'. No se ha definido 'model' para la zorvane "
         "de f\xEDsica 'caja1'. (en las coordenadas: x=452.000000  y=36.000000  z=202.000000)\n"},
        {[](datakit::LevelDesc& d) { SetField(d, "PhysicsObject", "mass", "0"); },
         "{ERROR] Creando objeto de f\xEDsica con zorvane 'PhysicsObject'. Fall\xF3 en la zorvane de f\xEDsica "
         "'caja1'\n"},
    };
    for (const auto& c : cases) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        // Without its system the level can report only the object's own failure. A system that
        // went looking for a body that was never made could add a second error and upset the
        // count.
        DropEntities(d, "PhysicalSystem");
        c.edit(d);
        PhysicsWorld w(d);
        // Counts on each world starting with an empty error list, since the case before leaves one
        // entry behind.
        ASSERT_EQ(playtest::Errors().size(), 1u) << c.error;
        EXPECT_EQ(playtest::Errors()[0], c.error);
        // What the failure left behind has no body to run.
        playtest::Errors().clear();
        // The element is still there after the failed spawn, so its control can still be called.
        // It has to notice the lost data and report it, not follow a null body.
        PhysicsObject_Control(&w.api, w.crate, nullptr, kDt);
        ASSERT_EQ(playtest::Errors().size(), 1u);
        EXPECT_EQ(playtest::Errors()[0], "[ERROR 1B] En control de zorvane 'PhysicsObject'. Datos de zorvane perdidos.\n");
    }
    EntityWorld w(datakit::GameData_Orvak());
    // Uses the plain EntityWorld, which spawns no physics entities, and calls the spawn directly
    // with null class data. The new element was never placed, hence the zero coordinates in the
    // message.
    PhysicsObject_Spawn(&w.api, w.NewElement(kPhysicsObjectClass), nullptr, "caja9");
    ASSERT_EQ(playtest::Errors().size(), 1u);
    EXPECT_EQ(playtest::Errors()[0],
              "[ERROR] Creando objeto de f\xEDsica con zorvane 'PhysicsObject'. Datos de clase nulos de la zorvane de "
              "f\xEDsica 'caja9'. (en las coordenadas: x=0.000000  y=0.000000  z=0.000000)\n");
}

TEST(PhysicsObject, AWalkingPlayerPushesItAndSwitchesItsGravityOff)
{
    PhysicsWorld w(datakit::GameData_Orvak());
    // A player east of the crate walking west at 200 into its +x face.
    Element* p = PlayerAt(w, veVec3{514, 5, 210}, veVec3{-200, 0, 0});
    w.Touch(p, veVec3{514, 5, 210}, veVec3{1, 0, 0});
    // F = n x 4 (v . n) = (-800, 0, 0), taken as momentum by a mass of 600.
    EXPECT_NEAR(w.Velocity().x, -800.0f / 600, 1e-4);
    EXPECT_FLOAT_EQ(w.Velocity().y, 0);
    const PhysicsObjectState s = w.State();
    EXPECT_EQ(vePhysics_GetGravity(s.body), 0);
    EXPECT_FLOAT_EQ(s.gravityHold, kPhysicsHoldPush);
    // Hit below its centre and off its axis, it turns about y and tips.
    veVec3 spin{};
    vePhysics_GetAngularVelocity(s.body, vePhysics_GetCurrentState(s.body), &spin);
    // The hit lies (62, -31, 8) from the centre. Crossed with a force of (-800, 0, 0) that arm
    // gives nothing about x, but -6400 about y and -24800 about z, so both of these must turn.
    EXPECT_NE(spin.y, 0);
    EXPECT_NE(spin.z, 0);
    // A touch that comes without a hit does nothing.
    const veVec3 before = w.Velocity();
    // Calls the touch directly, so no hit has been set for it, and the velocity must stay exactly
    // as it was.
    PhysicsObject_Touch(&w.api, w.crate, p, 0);
    EXPECT_FLOAT_EQ(w.Velocity().x, before.x);
}

TEST(PhysicsObject, PullLiftAndKnock)
{
    const struct {
        const char* what;
        int key;            // held: kPhysicsPullKey, kPhysicsLiftKey or 0
        int liftAbove;
        // Compared with the object's height: with the crate's centre at 36, a player at 5 may lift
        // it and one at 80 may not.
        veFloat playerY;    // the player's previous height
        veVec3 velocity;    // the toucher's
        // Decides whether the player is marked as the one at this machine. The keys read through
        // keyHeld belong to that player alone, so anyone else's touch is a plain push.
        bool ownPlayer;
        // Written as velocity x mass, which makes the rows whole numbers: the push is 4 x -200 =
        // -800, and the pull is half of that turned round, 400. Motion across the normal adds
        // nothing, so the 750 on z makes the player fast without changing the push along x.
        veVec3 expected;    // the body's velocity after one touch (x 600)
        int texts;
    } cases[] = {
        {"a push", 0, 0, 5, {-200, 0, 0}, true, {-800, 0, 0}, 0},
        {"a pull comes back at half strength, level", kPhysicsPullKey, 0, 5, {-200, 50, 40}, true, {400, 0, 0}, 0},
        {"a lift of an object above the player", kPhysicsLiftKey, 1, 5, {-200, 0, 0}, true, {0, 15, 0}, 0},
        {"a lift the object does not allow", kPhysicsLiftKey, 0, 5, {-200, 0, 0}, true, {-800, 0, 0}, 1},
        {"a lift of an object below the player", kPhysicsLiftKey, 1, 80, {-200, 0, 0}, true, {-800, 0, 0}, 1},
        {"a remote player's keys are its own", kPhysicsPullKey, 0, 5, {-200, 0, 0}, false, {-800, 0, 0}, 0},
        // Any component above 700 knocks; the push is then plain.
        {"a fast player", kPhysicsPullKey, 0, 5, {-200, 0, 750}, true, {-800, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        SetField(d, "PhysicsObject", "lift_above", std::to_string(c.liftAbove));
        PhysicsWorld w(d);
        // Static because the lambda below captures nothing and can still read a static. A static
        // is initialised only once, so each case assigns its key in a separate statement.
        static int held;
        held = c.key;
        // Has to follow the building of the world, whose constructor resets these globals and
        // would wipe the function out.
        PhysicsObjects.keyHeld = [](int key) { return key == held ? 1 : 0; };
        Element* p = PlayerAt(w, veVec3{514, c.playerY, 210}, c.velocity);
        p->itemAmount[ItemEntry_HostPlayer] = c.ownPlayer ? 1 : 0;
        // The hit is level with the crate's centre in every row, so changing the player's height
        // tests the lift rule without moving the point struck.
        w.Touch(p, veVec3{514, 36, 202}, veVec3{1, 0, 0});
        const veVec3 v = w.Velocity();
        EXPECT_NEAR(v.x * 600, c.expected.x, 1e-2) << c.what;
        EXPECT_NEAR(v.y * 600, c.expected.y, 1e-2) << c.what;
        EXPECT_NEAR(v.z * 600, c.expected.z, 1e-2) << c.what;
        EXPECT_EQ(static_cast<int>(w.texts.size()), c.texts) << c.what;
        if (c.texts) {
            EXPECT_EQ(w.texts[0], "No puedes levantarlo") << c.what;
        }
        // Only the pull that really happens earns the longer-named pull hold's value. Lifts,
        // refused lifts, a remote player's touch and a fast player's touch all get the push hold,
        // even with the pull key down.
        const bool pulled = c.key == kPhysicsPullKey && c.ownPlayer && c.velocity.z < 700;
        EXPECT_FLOAT_EQ(w.State().gravityHold, pulled ? kPhysicsHoldPull : kPhysicsHoldPush) << c.what;
    }
}

// Held against an object that may not be lifted, the lift key touches it
// every frame: the refusal is said once, then again only 5 s later.
TEST(PhysicsObject, TheLiftRefusalIsSaidOnceEveryFiveSeconds)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    SetField(d, "PhysicsObject", "lift_above", "0");
    PhysicsWorld w(d);
    PhysicsObjects.keyHeld = [](int key) { return key == kPhysicsLiftKey ? 1 : 0; };
    Element* p = PlayerAt(w, veVec3{514, 5, 210}, veVec3{-200, 0, 0});
    p->itemAmount[ItemEntry_HostPlayer] = 1;
    // 700 touches at 0.01 s cover 7 s, which leaves room for the first refusal and one repeat 5 s
    // later, but not for a third.
    for (int frame = 0; frame < 700; ++frame) {
        // Only the clock is moved. Running no frames keeps the crate where it is, so each touch is
        // the same as the last.
        w.time += kDt;
        w.Touch(p, veVec3{514, 36, 202}, veVec3{1, 0, 0});
    }
    ASSERT_EQ(w.texts.size(), 2u);
    EXPECT_EQ(w.texts[1], "No puedes levantarlo");
}

TEST(PhysicsObject, AFastHitDropsAFloatingObjectOnce)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    SetField(d, "PhysicsObject", "gravity", "0");
    SetField(d, "PhysicsObject", "falls_when_hit", "1");
    PhysicsWorld w(d);
    // A player's rocket is a fast hit whatever its speed.
    Element* p = PlayerAt(w, veVec3{452, 5, 250});
    Element* rocket = w.NewElement("Weapon_Rocket");
    // This rocket is made by hand, not fired. Its control function and its owner are filled in so
    // that the touch can take it for a rocket and credit it to the player.
    rocket->control = Weapon_RocketControl;
    rocket->owner = p;
    rocket->velocity = veVec3{0, 0, -1000};
    w.Touch(rocket, veVec3{452, 36, 240}, veVec3{0, 0, 1});
    PhysicsObjectState s = w.State();
    EXPECT_EQ(vePhysics_GetGravity(s.body), 1);
    // The drop changes the setting as well as the body's switch, so the object goes on having
    // gravity. Clearing fallsWhenHit is what lets the second hit through as a knock: 4 x -1000 =
    // -4000, over a mass of 600.
    EXPECT_EQ(s.gravitySetting, 1);
    EXPECT_EQ(s.fallsWhenHit, 0);
    EXPECT_FLOAT_EQ(w.Velocity().z, 0) << "the drop is all the hit does";
    // The next hit knocks it.
    w.Touch(rocket, veVec3{452, 36, 240}, veVec3{0, 0, 1});
    EXPECT_NEAR(w.Velocity().z, -4000.0f / 600, 1e-3);
}

TEST(PhysicsObject, BotsPushOnlyWhenTheObjectLetsThem)
{
    for (int allowed : {0, 1}) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        SetField(d, "PhysicsObject", "bots_can_push", std::to_string(allowed));
        PhysicsWorld w(d);
        Element* bot = w.Target(veVec3{514, 5, 202}, 120);
        bot->velocity = veVec3{-100, 0, 0};
        w.Touch(bot, veVec3{514, 5, 202}, veVec3{1, 0, 0});
        // A bot's rocket counts as the bot.
        Element* rocket = w.NewElement("Weapon_Rocket");
        rocket->control = Weapon_RocketControl;
        rocket->owner = bot;
        rocket->velocity = veVec3{-1000, 0, 0};
        w.Touch(rocket, veVec3{514, 36, 202}, veVec3{1, 0, 0});
        // Both touches add up: 4 x -100 from the bot and 4 x -1000 from its rocket make -4400.
        // When bots may not push, neither leaves a trace.
        EXPECT_NEAR(w.Velocity().x * 600, allowed ? -4400 : 0, 1e-2) << allowed;
    }
}

TEST(PhysicsObject, ItFallsSettlesOnTheFloorAndItsModelFollows)
{
    PhysicsWorld w(datakit::GameData_Orvak());
    ASSERT_NE(w.system, nullptr);
    w.Frames(1.0f);
    ASSERT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
    const PhysicsObjectState s = w.State();
    // It stood 4 above the floor: the box's bottom comes to rest on it,
    // each step into the floor sent back.
    EXPECT_LT(s.position.y, kCrateCentre.y - 3.5f);
    // Position plus the box's minimum is the height of its underside, which begins at 36 - 32 = 4.
    // The small negative allowance is for a step that ends slightly in the floor.
    EXPECT_GE(s.position.y + s.box.Min.y, -0.2f);
    veXform placed;
    veWorld_CopyModelTransform(&placed, w.Model(2));
    EXPECT_FLOAT_EQ(placed.TY, w.crate->transform.TY);
    // The model's transform is a shift from where the level built it, not a place in the world. A
    // crate resting with its centre at 32 therefore has a TY of about -4.
    EXPECT_NEAR(s.position.y, kCrateCentre.y + placed.TY, 1e-3);
    EXPECT_NEAR(placed.TX, 0, 1e-3);
}

TEST(PhysicsObject, TwoObjectsThatMeetBounceBack)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    // A second crate right above the first, in the first's chain.
    datakit::LevelBrush b;
    b.min = veVec3{420, 150, 170};
    b.max = veVec3{484, 214, 234};
    b.model = 4;
    d.brushes.push_back(b);
    // Origins are looked up by model number, so model 4 needs a list of five. The entries added in
    // between are only filler.
    d.modelOrigins.resize(5, veVec3{0, 0, 0});
    d.modelOrigins[4] = veVec3{452, 182, 202};
    datakit::RulesPhysicsObject top;
    top.name = "caja2";
    top.model = 4;
    top.origin = veVec3{452, 182, 202};
    top.mass = 600;
    datakit::Rules_AddPhysicsObject(d, top);
    // With no gravity, the speeds checked below come from the bounce alone.
    SetField(d, "PhysicsObject", "gravity", "0");
    PhysicsWorld w(d);
    // With two objects in the level, crate holds just the one that SpawnAll returned, taken here
    // to be the added upper one. The loop finds the other by its control function.
    Element* upper = w.crate;
    Element* lower = nullptr;
    for (Element& e : w.elements)
        if (e.used && &e != upper && Val(e.control) == &PhysicsObject_Control)
            lower = &e;
    ASSERT_NE(lower, nullptr);
    // Each object gets one undisturbed frame first, so the upper one has a good standing place to
    // be sent back to.
    PhysicsObject_Control(&w.api, lower, nullptr, kDt);
    PhysicsObject_Control(&w.api, upper, nullptr, kDt);
    // The upper one, moved into the lower one's box, goes back with a
    // quarter of its horizontal and half of its vertical speed, reversed.
    const veXform before = upper->transform;
    w.SetVelocity(veVec3{0.8f, -2.0f, 0.4f}, upper);
    veXform into = before;
    // Body states use the physics scale, so the shift is converted. Moving the upper box down 100
    // takes it from 150-214 to 50-114, which overlaps the lower one's 4-68 by 18.
    into.TY = -100 * kPhysScale;
    vePhysics_SetState(w.Body(upper), vePhysics_GetCurrentState(w.Body(upper)), &into);
    PhysicsObject_Control(&w.api, upper, nullptr, kDt);
    const veVec3 v = w.Velocity(upper);
    EXPECT_FLOAT_EQ(v.x, -0.2f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
    EXPECT_FLOAT_EQ(v.z, -0.1f);
    EXPECT_EQ(w.State(upper).colliding, 1);
    EXPECT_FLOAT_EQ(upper->transform.TY, before.TY) << "back where it last stood";
}

TEST(PhysicsObject, GravityReturnsAfterThePushHold)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    // Set before the second object is added, so that only the first has a hold of 0.5 and can be
    // told apart by it.
    SetField(d, "PhysicsObject", "push_hold", "0.5");
    // A second object: each keeps its own clock, so two of them do not
    // halve each other's holds.
    datakit::LevelBrush b;
    b.min = veVec3{176, 4, 176};
    b.max = veVec3{208, 36, 208};
    b.model = 4;
    d.brushes.push_back(b);
    d.modelOrigins.resize(5, veVec3{0, 0, 0});
    d.modelOrigins[4] = veVec3{192, 20, 192};
    datakit::RulesPhysicsObject other;
    other.name = "caja2";
    other.model = 4;
    other.origin = veVec3{192, 20, 192};
    other.mass = 50;
    datakit::Rules_AddPhysicsObject(d, other);
    PhysicsWorld w(d);
    Element* crate = nullptr;
    // Looks the crate up by its hold because SpawnAll may have returned the other object. The
    // exact comparison is sound, since 0.5 has an exact float form.
    for (Element& e : w.elements)
        if (e.used && Val(e.control) == &PhysicsObject_Control && PhysicsObject_GetState(&e).pushHold == 0.5f)
            crate = &e;
    ASSERT_NE(crate, nullptr);
    w.crate = crate;
    w.Frames(0.2f);
    w.Touch(PlayerAt(w, veVec3{514, 5, 210}, veVec3{-50, 0, 0}), veVec3{514, 5, 210}, veVec3{1, 0, 0});
    EXPECT_EQ(vePhysics_GetGravity(w.Body()), 0);
    // At 0.45 s the 0.5 s hold must still stand. A clock shared by the two objects would run down
    // twice a frame and end it at about 0.25 s. The next 0.1 s takes it past the end.
    w.Frames(0.45f);
    EXPECT_EQ(vePhysics_GetGravity(w.Body()), 0);
    w.Frames(0.1f);
    EXPECT_EQ(vePhysics_GetGravity(w.Body()), 1);
    EXPECT_FLOAT_EQ(w.State().gravityHold, 0);
}

TEST(PhysicsObject, TouchingItsTriggerModelRunsItsFileEveryThreeSeconds)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    // A plate of model 4 under the crate is its trigger.
    datakit::LevelBrush plate;
    // The plate's top is at 2 and the crate starts at 4, so the crate has to fall a little before
    // it touches its trigger.
    plate.min = veVec3{400, 0, 150};
    plate.max = veVec3{500, 2, 250};
    plate.model = 4;
    d.brushes.push_back(plate);
    d.modelOrigins.resize(5, veVec3{0, 0, 0});
    d.modelOrigins[4] = veVec3{450, 1, 200};
    datakit::Rules_AddModelRef(d, "placa", 4);
    SetField(d, "PhysicsObject", "trigger_model", "placa");
    SetField(d, "PhysicsObject", "command_file", "placa_pisada");
    PhysicsWorld w(d);
    Element* host = w.NewPlayer();
    // The command file is run on behalf of the host player, so one has to be set before the frames
    // start.
    PlayerCtl.hostPlayer = host;
    // Stops at the first run, or after 1 s so that a trigger that never fires fails the test
    // instead of hanging it.
    while (w.files.empty() && w.time < 1)
        w.Frame();
    ASSERT_EQ(w.Runs("placa_pisada"), 1);
    EXPECT_EQ(w.files[0].player, host);
    const veFloat first = w.time;
    // The crate stays on the plate throughout, so only the wait separates the runs: none by 2.95
    // s, and the second by 3.15 s.
    while (w.time < first + 2.95f)
        w.Frame();
    EXPECT_EQ(w.Runs("placa_pisada"), 1);
    w.Frames(0.2f);
    EXPECT_EQ(w.Runs("placa_pisada"), 2);
}

TEST(PhysicsObject, InWaterItSlowsAndAFloatingOneRises)
{
    for (int floats : {0, 1}) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        // The brush takes in the whole crate, which spans 420-484, 4-68 and 170-234.
        datakit::Level_AddBrush(d, veVec3{400, 0, 150}, veVec3{500, 100, 250}, 0x10000);
        SetField(d, "PhysicsObject", "floats", std::to_string(floats));
        PhysicsWorld w(d);
        // Chosen to divide evenly: one frame in water divides the speed by 1.1, giving 1.0 and
        // -2.0. A floating object has its vertical speed replaced by the fixed rise, whatever it
        // was before.
        w.SetVelocity(veVec3{1.1f, -2.2f, 0});
        PhysicsObject_Control(&w.api, w.crate, nullptr, kDt);
        const veVec3 v = w.Velocity();
        EXPECT_FLOAT_EQ(v.x, 1.0f) << floats;
        EXPECT_FLOAT_EQ(v.y, floats ? kPhysicsFloatRise : -2.0f) << floats;
    }
}

TEST(PhysicsObject, AWalkingPlayerPushesTheDemoCrateAlongTheFloor)
{
    PhysicsWorld w(datakit::GameData_Orvak());
    // Lets the crate come to rest first, so its drop does not mix with the push.
    w.Frames(0.5f);
    // West of the crate on its axis, walking east into it.
    Element* p = PlayerAt(w, veVec3{370, 5, 202});
    w.moves[0].forward = 700;
    // A quarter turn, -pi/2, which makes forward point along +x, towards the crate.
    w.moves[0].yaw = -1.5708f;
    w.Frames(2.0f, p);
    ASSERT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
    const PhysicsObjectState s = w.State();
    EXPECT_GT(s.position.x, kCrateCentre.x + 10) << "pushed east";
    // Position plus the box's maximum is the east face. The wall is at 544, with half a unit of
    // slack.
    EXPECT_LE(s.position.x + s.box.Max.x, 544.5f) << "and never through the wall";
    EXPECT_GE(s.position.y + s.box.Min.y, -0.5f);
    EXPECT_LT(s.position.y, kCrateCentre.y + 20);
    EXPECT_LT(p->position.x, s.position.x + s.box.Min.x) << "the player stays outside it";
}

TEST(PhysicsObject, ARocketKnocksTheDemoCrate)
{
    PhysicsWorld w(datakit::GameData_Orvak());
    w.Frames(0.5f);
    const veFloat restX = w.State().position.x;
    // West of the crate looking east, the rocket launcher ready; the shot
    // leaves at the crate's height.
    Element* p = PlayerAt(w, veVec3{320, 5, 202});
    w.moves[0].yaw = -1.5708f;
    w.Settle(p, 20);
    // Raises the muzzle from the player's 5 to 36, the height of the crate's centre when built.
    p->shotOffset = veVec3{0, 31, 0};
    p->hasItem[2] = 1;
    p->itemAmount[2] = 5;
    Weapon_FireRocket(&w.api, p);
    Element* rocket = nullptr;
    for (Element& e : w.elements)
        if (e.used && std::strcmp(e.className, "Weapon_Rocket") == 0)
            rocket = &e;
    ASSERT_NE(rocket, nullptr);
    for (int i = 0; i < 300 && rocket->used; ++i) {
        // Frame runs only objects and systems, so the rocket's control is called by hand before
        // each one. The loop ends when the burst frees its slot, or after 300 frames if it never
        // hits.
        rocket->control(&w.api, rocket, nullptr, kDt);
        w.Frame();
    }
    EXPECT_FALSE(rocket->used);
    ASSERT_EQ(w.blasts.size(), 1u);
    EXPECT_NEAR(w.blasts[0].at.x, 420 - 40, 1) << "it burst at the crate's face";
    // Knocked east, it reaches the wall and comes back off it.
    veFloat furthest = restX;
    for (int i = 0; i < 30; ++i) {
        w.Frame();
        const PhysicsObjectState s = w.State();
        furthest = std::max(furthest, s.position.x);
        // A fast body can end one step inside the wall before it is sent back, so 20 units are
        // allowed in flight. After the last frame only the usual half unit is.
        ASSERT_LE(s.position.x + s.box.Max.x, 544.5f + 20) << "frame " << i;
    }
    ASSERT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
    EXPECT_GT(furthest, restX + 40);
    EXPECT_LE(w.State().position.x + w.State().box.Max.x, 544.5f);
}

TEST(PhysicsJoint, JoinsTwoObjectsOrOneToTheWorld)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    datakit::RulesPhysicsJoint j;
    j.name = "union1";
    j.origin = veVec3{452, 80, 202};
    j.first = "caja1";
    // Below the least rigidity on purpose. It is raised to 0.01, and the link's time constant is
    // four times that, 0.04.
    j.rigidity = 0.001f;
    datakit::Rules_AddPhysicsJoint(d, j);
    SetField(d, "PhysicalSystem", "joints", "union1");
    PhysicsWorld w(d);
    ASSERT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
    ASSERT_NE(w.joint, nullptr);
    EXPECT_EQ(w.joint->flags, ElementFlag_NotReplicated);
    vePhysLink* link = PhysicsJoint_LinkOf(w.joint);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(vePhysics_GetLinkBody(link, 1), w.Body());
    EXPECT_FLOAT_EQ(link->timeConstant, 4 * kJointMinRigidity) << "rigidity held to 0.01";
    vePhysAssembly* a = PhysicalSystem_AssemblyOf(w.system);
    ASSERT_NE(a, nullptr);
    // The joint's other end is the world, which is not counted as a body, so there is one body and
    // one link.
    EXPECT_EQ(a->bodyCount, 1);
    EXPECT_EQ(a->linkCount, 1);
    // Hanging from its joint it does not fall away.
    w.Frames(1.0f);
    EXPECT_GT(w.State().position.y, kCrateCentre.y - 10);

    // A joint of two bodies with one missing is not made.
    datakit::LevelDesc e = datakit::GameData_Orvak();
    j.type = 1;
    j.second = "";
    datakit::Rules_AddPhysicsJoint(e, j);
    // This second world is built while the first still exists and resets the globals they share,
    // so the first must not be run from here on. Its system names no joint, which leaves the
    // joint's own error as the only one.
    PhysicsWorld bad(e);
    ASSERT_EQ(playtest::Errors().size(), 1u);
    EXPECT_EQ(playtest::Errors()[0], "[ERROR] Creando uni\xF3n de objetos de f\xEDsica con zorvane 'PhysicsJoint'. No "
                                     "se ha podido crear 'union1'\n");
}

TEST(PhysicalSystem, ATumblingBrickHeldAtItsCentreRunsForMinutesWithoutAnError)
{
    // The crate's box made a brick of 120 x 64 x 32, undamped, pinned at its
    // centre by the stiffest joint and set tumbling at 9 radians a second
    // about no axis of its own, on a server of 33 frames a second.
    datakit::LevelDesc d = datakit::GameData_Orvak();
    // Damping would hide a slow gain of energy in the stepping, so both kinds are switched off.
    SetField(d, "PhysicsObject", "linear_damping", "0");
    SetField(d, "PhysicsObject", "angular_damping", "0");
    // The margin comes off first: 32 - 128 + 156 = 60, and likewise 32 and 16 on the other axes,
    // which are the brick's half sizes.
    SetField(d, "PhysicsObject", "box_max_offset", "156 128 112");
    SetField(d, "PhysicsObject", "box_min_offset", "-156 -128 -112");
    datakit::RulesPhysicsJoint j;
    j.origin = kCrateCentre;
    j.first = "caja1";
    j.rigidity = 0.01f;
    datakit::Rules_AddPhysicsJoint(d, j);
    // The joint above was given no name and keeps the default one, union1, which this field must
    // match.
    SetField(d, "PhysicalSystem", "joints", "union1");
    PhysicsWorld w(d);
    ASSERT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
    vePhysBody* b = w.Body();
    b->states[vePhysics_GetCurrentState(b)].angularVelocity = veVec3{9.0f, 0.5f, 0.3f};
    const veFloat frame = 0.03f;
    for (int i = 0; i < 5000; ++i) {   // 150 s
        // The loop advances the clock itself because Frame is tied to the 0.01 s step. It keeps
        // Frame's order, the object first and then the system.
        w.time += frame;
        PhysicsObject_Control(&w.api, w.crate, nullptr, frame);
        PhysicalSystem_Control(&w.api, w.system, nullptr, frame);
        ASSERT_TRUE(playtest::Errors().empty()) << "at " << i * frame << " s: " << playtest::Errors().front();
    }
    for (veFloat v : {w.crate->transform.AX, w.crate->transform.BY, w.crate->transform.CZ, w.crate->transform.TY})
        EXPECT_TRUE(std::isfinite(v));
    veVec3 spin{};
    vePhysics_GetAngularVelocity(b, vePhysics_GetCurrentState(b), &spin);
    // The starting speed is the length of (9, 0.5, 0.3), about 9.02. Staying within 0.5 of it
    // after 5000 steps shows that the spin neither dies away nor grows.
    EXPECT_NEAR(std::sqrt(spin.x * spin.x + spin.y * spin.y + spin.z * spin.z), 9.02f, 0.5f) << "it still tumbles";
}

TEST(PhysicalSystem, ChainsThatLoopAreRefusedAtSpawn)
{
    const struct {
        const char* what;
        void (*edit)(datakit::LevelDesc&);
    } cases[] = {
        {"an object naming itself", [](datakit::LevelDesc& d) { SetField(d, "PhysicsObject", "Next", "caja1"); }},
        {"a joint chain", [](datakit::LevelDesc& d) {
             // Two joints that name each other as next. Following them from union1 leads to union2
             // and back, so a walk that did not notice the loop would never end.
             datakit::RulesPhysicsJoint a;
             a.name = "union1";
             a.first = "caja1";
             a.next = "union2";
             datakit::RulesPhysicsJoint b = a;
             b.name = "union2";
             b.next = "union1";
             datakit::Rules_AddPhysicsJoint(d, a);
             datakit::Rules_AddPhysicsJoint(d, b);
             SetField(d, "PhysicalSystem", "joints", "union1");
         }},
    };
    for (const auto& c : cases) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        c.edit(d);
        PhysicsWorld w(d);
        // Exactly one error, so the loop is reported once. The message names the system, not the
        // object or joint that closes the loop.
        ASSERT_EQ(playtest::Errors().size(), 1u) << c.what;
        EXPECT_EQ(playtest::Errors()[0], "[ERROR] Creando sistema de f\xEDsica con zorvane 'PhysicalSystem'. Se ha "
                                         "detectado enlace circular en el par\xE1metro 'Next' de la zorvane "
                                         "'sistema1' \n")
            << c.what;
    }
}

TEST(PhysicalSystem, ALongChainIsAttachedWholeAndAMissingLinkIsAnError)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    // Five more small crates apart in the second room, chained after the
    // first.
    d.modelOrigins.resize(9, veVec3{0, 0, 0});
    std::string next = "";
    // Built from the last to the first, so each crate can name the one made just before it. The
    // sixth gets an empty next, which ends the chain.
    for (int i = 6; i >= 2; --i) {
        // Crates 20 wide placed every 35 units leave gaps of 15, so no two of them meet.
        const veFloat x = 300 + 35 * static_cast<veFloat>(i);
        datakit::LevelBrush b;
        b.min = veVec3{x, 4, 40};
        b.max = veVec3{x + 20, 24, 60};
        b.model = i + 2;
        d.brushes.push_back(b);
        d.modelOrigins[static_cast<size_t>(i) + 2] = veVec3{x + 10, 14, 50};
        datakit::RulesPhysicsObject o;
        o.name = "caja" + std::to_string(i);
        o.model = i + 2;
        o.origin = veVec3{x + 10, 14, 50};
        o.next = next;
        datakit::Rules_AddPhysicsObject(d, o);
        next = o.name;
    }
    datakit::Rules_SetNamedField(d, "caja1", "Next", "caja2");
    PhysicsWorld w(d);
    ASSERT_TRUE(playtest::Errors().empty()) << playtest::Errors().front();
    vePhysAssembly* a = PhysicalSystem_AssemblyOf(w.system);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->bodyCount, 6);
    // The count alone would not show a body attached twice in place of another. Six distinct
    // pointers prove that the whole chain is there.
    std::set<vePhysBody*> bodies(a->bodies, a->bodies + a->bodyCount);
    EXPECT_EQ(bodies.size(), 6u);

    // A joint whose own spawn failed has no link for the system.
    datakit::LevelDesc e = datakit::GameData_Orvak();
    datakit::RulesPhysicsJoint j;
    // A type the spawn does not accept, so the joint is left without a link. The first error is
    // the joint's own, and the second comes from the system that asks for that link.
    j.type = 7;
    j.first = "caja1";
    datakit::Rules_AddPhysicsJoint(e, j);
    SetField(e, "PhysicalSystem", "joints", "union1");
    PhysicsWorld bad(e);
    ASSERT_EQ(playtest::Errors().size(), 2u);
    EXPECT_EQ(playtest::Errors()[1], "[ERROR] Creando sistema de f\xEDsica con zorvane 'PhysicalSystem'. Par\xE1metro "
                                     "'jointData' nulo (NULL) en la zorvane 'union1' \n");
}

} // namespace
