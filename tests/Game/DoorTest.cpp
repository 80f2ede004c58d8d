// Doors and moving platforms on the written demo level: the spawn and its
// critical errors, the touch gates and debounce, the path from rest to rest,
// a blocked move, and a looping platform.
#include "Game/Door.h"
#include "PlaySupport.h"
#include "ShellApi/HudTables.h"
#include "datakit/GameData.h"

#include <algorithm>
#include <cmath>

using namespace playtest;

namespace {

constexpr veFloat kDt = 0.01f;
constexpr veFloat kDoorRise = 240;

// The demo level with a platform (model 2) in the second room that rises
// 100 units over a second and comes back.
datakit::LevelDesc DemoWithPlatform(int loop)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    datakit::LevelBrush plate;
    plate.min = veVec3{360, 0, 96};
    plate.max = veVec3{440, 16, 176};
    plate.model = 2;
    d.brushes.push_back(plate);
    d.modelOrigins.resize(3, veVec3{0, 0, 0});
    d.modelOrigins[2] = veVec3{360, 0, 96};
    datakit::LevelMoverDesc m;
    m.className = "MovingPlat";
    m.name = "plataforma1";
    m.model = 2;
    m.loop = loop;
    m.startsMoving = 1;
    m.origin = veVec3{400, 8, 136};
    datakit::Level_AddMover(d, m);
    d.motions.push_back(datakit::LevelMotion{2, datakit::Level_SlideMotion(veVec3{0, 100, 0}, 0.5f, 0.0f)});
    return d;
}

// Calls edit on every entity of a class.
template <typename Edit>
void EditEntities(datakit::LevelDesc& d, const std::string& cls, Edit edit)
{
    for (datakit::LevelEntity& e : d.entities)
        if (std::any_of(e.begin(), e.end(), [&](const auto& kv) { return kv.first == "classname" && kv.second == cls; }))
            edit(e);
}

// Sets a field of every entity of a class.
void SetField(datakit::LevelDesc& d, const std::string& cls, const std::string& key, const std::string& value)
{
    EditEntities(d, cls, [&](datakit::LevelEntity& e) {
        for (auto& kv : e)
            if (kv.first == key)
                kv.second = value;
    });
}

// Leaves a field of every entity of a class unset (zero in its data).
void DropField(datakit::LevelDesc& d, const std::string& cls, const std::string& key)
{
    EditEntities(d, cls, [&](datakit::LevelEntity& e) {
        e.erase(std::remove_if(e.begin(), e.end(), [&](const auto& kv) { return kv.first == key; }), e.end());
    });
}

struct Answer {
    static int& Value()
    {
        static int v = 1;
        return v;
    }
    static std::vector<std::string>& Files()
    {
        static std::vector<std::string> files;
        return files;
    }
    static int Run(ServerApi*, const char* file, Element*, Element*)
    {
        Files().push_back(file);
        return Value();
    }
};

// A PlayWorld whose api also lists, links and moves the level's models.
class MoverWorld : public PlayWorld {
public:
    explicit MoverWorld(const datakit::LevelDesc& desc) : PlayWorld(desc)
    {
        Movers = MoverGlobals{};
        Game_Imports.movers = MoverLinks{};
        Answer::Value() = 1;
        Answer::Files().clear();
        api.GetModelIndex = [](void* o, veBspModel* model) -> int16_t {
            int16_t i = 0;
            for (veBspModel* m = veWorld_NextModel(Self(o)->world, nullptr); m; m = veWorld_NextModel(Self(o)->world, m), ++i)
                if (m == model)
                    return i;
            return -1;
        };
        api.LinkModel = [](void*, Element* e, veBspModel* model) {
            e->worldModel = model;
            veWorld_SetModelUserData(model, e);
        };
        api.MoveModel = [](void* o, Element* mover, const veXform* xf) {
            if (Self(o)->refuseMoves)
                return 0;
            veWorld_PlaceModel(mover->worldModel, xf);
            return 1;
        };
    }
    ~MoverWorld()
    {
        Movers = MoverGlobals{};
        Game_Imports.movers = MoverLinks{};
    }

    // Spawns the first entity of a class, as the server does.
    Element* Spawn(const char* cls)
    {
        veEntityGroup* set = veWorld_FindEntitySet(world, cls);
        veLevelEntity* entity = set ? veEntity_NextInSet(set, nullptr) : nullptr;
        if (!entity)
            return nullptr;
        Element* e = NewElement(cls);
        e->entityData = veEntity_GetData(entity);
        char name[64];
        veEntity_CopyName(entity, sizeof name, name);
        const int spawned = std::string(cls) == kDoorClass ? Door_Spawn(&api, e, e->entityData, name)
                                                            : MovingPlat_Spawn(&api, e, e->entityData, name);
        EXPECT_EQ(spawned, 1);
        return e;
    }

    // Runs an element's path control for a span of game time.
    void RunPath(Element* e, veFloat seconds)
    {
        const long frames = std::lround(seconds / kDt);
        for (long i = 0; i < frames; ++i) {
            time += kDt;
            Model_PathControl(&api, e, nullptr, kDt);
        }
    }

    int Count(int sound) const { return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound)); }

    bool refuseMoves = false;

private:
    static MoverWorld* Self(void* o) { return static_cast<MoverWorld*>(o); }
};

TEST(Door, SpawnsAtItsPathsStartLinkedToItsModel)
{
    MoverWorld w(DemoWithPlatform(0));
    ASSERT_NE(w.world, nullptr);
    Element* door = w.Spawn(kDoorClass);
    Element* plat = w.Spawn(kMovingPlatClass);
    ASSERT_TRUE(door && plat);
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_EQ(door->flags, 0x808);
    EXPECT_EQ(door->movementState, MoveState_Mover);
    EXPECT_EQ(door->controlIndex, kDoorControlIndex);
    // The record is packed: its function fields are compared as values.
    EXPECT_TRUE(door->control == &Model_PathControl);
    EXPECT_TRUE(door->touch == &Door_Touch);
    EXPECT_TRUE(door->blocked == &Door_Blocked);
    EXPECT_EQ(door->actorIndex, 1);
    EXPECT_EQ(veWorld_GetModelUserData(door->worldModel), door);
    EXPECT_FLOAT_EQ(door->transform.TY, 0);
    EXPECT_NEAR(door->previousPosition.x, 272, 1e-3);
    EXPECT_EQ(Mover_GetSettings(door).opensForPlayers, 1);

    // A platform that starts moving is open and in state 10 at once.
    EXPECT_EQ(plat->flags, 0x1008 | ElementFlag_ModelLinkOpen);
    EXPECT_EQ(plat->movementState, MoveState_MoverReturn);
    EXPECT_EQ(plat->controlIndex, kMovingPlatControlIndex);
    EXPECT_TRUE(plat->blocked == nullptr);
    EXPECT_EQ(plat->actorIndex, 2);
}

TEST(Door, AModelWithoutMotionOrPathIsACriticalError)
{
    struct Case {
        const char* cls;
        void (*edit)(datakit::LevelDesc&);
        const char* error;
    };
    const Case cases[] = {
        {kDoorClass, [](datakit::LevelDesc& d) { DropField(d, "Door", "model"); },
         "[ERROR] Creando puerta con zorvane 'Door'. No hay un 'model' asociado a la zorvane: puerta1 \n"},
        {kDoorClass, [](datakit::LevelDesc& d) { d.motions.clear(); },
         "[ERROR] Creando puerta con zorvane 'Door'. No hay una animaci\xF3n en el 'model' asociado a la zorvane: "
         "puerta1 \n"},
        {kDoorClass, [](datakit::LevelDesc& d) { d.motions[0].text = datakit::Level_MinimalMotion(); },
         "[ERROR] Creando puerta con zorvane 'Door'. No hay ruta para la animaci\xF3n del 'model' asociado a la "
         "zorvane: puerta1 \n"},
        {kMovingPlatClass, [](datakit::LevelDesc& d) { d.motions.back().text = datakit::Level_MinimalMotion(); },
         "[ERROR] Creando plataforma con zorvane 'MovingPlat'. No hay una ruta para la animaci\xF3n del 'model' "
         "asociado a la zorvane: plataforma1 \n"},
    };
    for (const Case& c : cases) {
        datakit::LevelDesc d = DemoWithPlatform(0);
        c.edit(d);
        MoverWorld w(d);
        ASSERT_NE(w.world, nullptr);
        Element* e = w.Spawn(c.cls);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(Errors().size(), 1u) << c.error;
        EXPECT_EQ(Errors()[0], c.error);
        // What the error left behind never moves.
        e->movementState = MoveState_MoverReturn;
        w.RunPath(e, 0.1f);
        EXPECT_FLOAT_EQ(e->motionTime, 0);
    }
}

TEST(Door, APlayerLeaningOnAClosedDoorTriggersItOnce)
{
    for (int answer : {1, 0}) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        SetField(d, "Door", "touch_file", "puerta.ini");
        MoverWorld w(d);
        Game_Imports.movers.RunFile = Answer::Run;
        Answer::Value() = answer;
        Element* door = w.Spawn(kDoorClass);
        Element* player = w.NewPlayer();
        ASSERT_TRUE(door && player);
        // Three seconds of contact, one touch a frame.
        w.time = 1;
        for (int i = 0; i < 300; ++i) {
            w.time += kDt;
            Door_Touch(&w.api, door, player, 0);
        }
        const int triggered = answer ? w.Count(kDoorStartSound) : w.Count(kDoorLockedSound);
        EXPECT_EQ(triggered, 1) << "answer " << answer;
        EXPECT_EQ(door->movementState, answer ? MoveState_MoverReturn : MoveState_Mover);
        // Contact broken for longer than the window: a locked door answers
        // again; an opening one ignores touches while it moves.
        w.time += 0.5f;
        Door_Touch(&w.api, door, player, 0);
        EXPECT_EQ(answer ? w.Count(kDoorStartSound) : w.Count(kDoorLockedSound), answer ? 1 : 2);
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A player who walked up to the door and stayed against it (the touch
// reaches a few units past the player's box, so standing still is contact)
// while it opened and came back down meets a closed door again: that is a
// new trigger, not the old contact going on, or the door stays shut for as
// long as the player stands there pushing.
TEST(Door, APlayerStillAgainstTheDoorWhenItComesBackDownOpensItAgain)
{
    MoverWorld w(datakit::GameData_Orvak());
    Element* door = w.Spawn(kDoorClass);
    Element* player = w.NewPlayer();
    ASSERT_TRUE(door && player);
    w.time = 1;
    bool restedOnce = false;
    // Longer than the door's whole four-second path, one touch a frame.
    for (int i = 0; i < 500; ++i) {
        w.time += kDt;
        Model_PathControl(&w.api, door, nullptr, kDt);
        restedOnce = restedOnce || (i > 0 && door->movementState == MoveState_Mover);
        Door_Touch(&w.api, door, player, 0);
    }
    EXPECT_TRUE(restedOnce) << "the door came back down in between";
    EXPECT_EQ(w.Count(kDoorStartSound), 2);
    EXPECT_EQ(door->movementState, MoveState_MoverReturn);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST(Door, TheGatesOfTouchesAndShots)
{
    struct Case {
        const char* what;
        const char* field;   // set to 1; null: the level's door as written
        int hitCode;         // on the toucher
        bool byPlayer;
        int useButton;
        bool opens;
    };
    const Case cases[] = {
        {"a player", nullptr, 0, true, 0, true},
        {"another element", nullptr, 0, false, 0, false},
        {"another element, allowed", "opens_for_others", 0, false, 0, true},
        {"a shot", nullptr, 1003, false, 0, false},
        {"a shot, allowed", "opens_when_shot", 1003, false, 0, true},
        {"a hit code of the other range", "opens_when_shot", 1012, false, 0, false},
        {"a player without the use key", "needs_use_key", 0, true, 0, false},
        {"a player holding the use key", "needs_use_key", 0, true, MoveButton_Use, true},
    };
    for (const Case& c : cases) {
        datakit::LevelDesc d = datakit::GameData_Orvak();
        if (c.field)
            SetField(d, "Door", c.field, "1");
        SetField(d, "Door", "shot_file", "disparo.ini");
        MoverWorld w(d);
        Game_Imports.movers.RunFile = Answer::Run;
        Element* door = w.Spawn(kDoorClass);
        Element* player = w.NewPlayer();
        Element* other = c.byPlayer ? player : w.NewElement("Weapon_Rocket");
        other->owner = player;
        other->hitCode = c.hitCode;
        w.moves[0].buttons = static_cast<uint16_t>(c.useButton);
        w.time = 5;
        Door_Touch(&w.api, door, other, 0);
        EXPECT_EQ(door->movementState, c.opens ? MoveState_MoverReturn : MoveState_Mover) << c.what;
        EXPECT_EQ(other->hitCode, 0) << c.what;
        if (c.hitCode == 1012) {
            EXPECT_TRUE(Answer::Files().empty());
            EXPECT_FLOAT_EQ(Mover_GetSettings(door).nextAllowedTime[0], 0);
        }
        if (c.hitCode == 1003 && c.opens) {
            ASSERT_EQ(Answer::Files().size(), 1u);
            EXPECT_EQ(Answer::Files()[0], "disparo.ini");
            // The shooter's door sound plays at the shooter.
            EXPECT_EQ(w.Count(kDoorStartSound), 1);
        }
        EXPECT_TRUE(Errors().empty()) << c.what << ": " << Errors().front();
    }
}

TEST(Door, ADoorThatNeedsTheUseKeyAsksForItWhileTheHintIsOn)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    SetField(d, "Door", "needs_use_key", "1");
    SetField(d, "Door", "action_key_order", "1");
    for (int hint : {0, 1}) {
        MoverWorld w(d);
        static int orders;
        orders = 0;
        Game_Imports.movers.SendActionKeyOrder = [](ServerApi*, veFloat*, Element*) { ++orders; };
        const float shown = HudLayout.rows[HudElem_ActionKey].shown;
        HudLayout.rows[HudElem_ActionKey].shown = static_cast<float>(hint);
        Element* door = w.Spawn(kDoorClass);
        Element* player = w.NewPlayer();
        w.time = 5;
        Door_Touch(&w.api, door, player, 0);
        HudLayout.rows[HudElem_ActionKey].shown = shown;
        EXPECT_EQ(orders, hint);
        EXPECT_EQ(door->movementState, MoveState_Mover);
    }
}

TEST(Door, TellingThePlayerToPressTheKeyDoesNotHoldTheDoorShut)
{
    // The order keeps its own per-player times: were they the touch times,
    // the order's renewal would make every touch look like a repeat of the
    // last and a door that asks for the key would never open.
    datakit::LevelDesc d = datakit::GameData_Orvak();
    SetField(d, "Door", "needs_use_key", "1");
    SetField(d, "Door", "action_key_order", "1");
    MoverWorld w(d);
    static veFloat now;
    static int orders;
    orders = 0;
    Game_Imports.movers.SendActionKeyOrder = [](ServerApi*, veFloat* times, Element*) {
        if (now - times[0] > 0.3f)
            ++orders;
        times[0] = now;
    };
    const float shown = HudLayout.rows[HudElem_ActionKey].shown;
    HudLayout.rows[HudElem_ActionKey].shown = 1;
    Element* door = w.Spawn(kDoorClass);
    Element* player = w.NewPlayer();
    w.moves[0].buttons = MoveButton_Use;
    for (int i = 0; i < 50; ++i) {
        now = w.time = 5 + kDt * static_cast<veFloat>(i);
        Door_Touch(&w.api, door, player, 0);
    }
    HudLayout.rows[HudElem_ActionKey].shown = shown;
    EXPECT_EQ(door->movementState, MoveState_MoverReturn);
    EXPECT_EQ(orders, 1);
}

TEST(Door, AShotWithoutAnOwnerIsACriticalError)
{
    datakit::LevelDesc d = datakit::GameData_Orvak();
    SetField(d, "Door", "opens_when_shot", "1");
    MoverWorld w(d);
    Element* door = w.Spawn(kDoorClass);
    Element* rocket = w.NewElement("Weapon_Rocket");
    rocket->hitCode = 1003;
    Door_Touch(&w.api, door, rocket, 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "[ERROR] Propietario del disparo es NULO en acci\xF3n de zorvane 'Door'.\n");
    EXPECT_EQ(door->movementState, MoveState_Mover);

    door->entityData = nullptr;
    Errors().clear();
    Door_Touch(&w.api, door, w.NewPlayer(), 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "[ERROR] Datos perdidos de una zorvane 'Door'\n");
}

TEST(Door, AnOpenedDoorRisesAndComesBackToRestAtItsStartPose)
{
    MoverWorld w(datakit::GameData_Orvak());
    Element* door = w.Spawn(kDoorClass);
    w.time = 1;
    Door_Touch(&w.api, door, w.NewPlayer(), 0);
    ASSERT_EQ(door->movementState, MoveState_MoverReturn);
    EXPECT_TRUE(door->flags & ElementFlag_ModelLinkOpen);

    w.RunPath(door, 0.5f);
    EXPECT_NEAR(door->transform.TY, kDoorRise / 2, 3);
    w.RunPath(door, 1.0f);
    EXPECT_NEAR(door->transform.TY, kDoorRise, 1e-3);
    veXform placed;
    veWorld_CopyModelTransform(&placed, door->worldModel);
    EXPECT_NEAR(placed.TY, kDoorRise, 1e-3);
    EXPECT_NEAR(door->position.y, kDoorRise, 1e-3);

    // The path lasts four seconds; then the door rests where it started.
    w.RunPath(door, 2.4f);
    EXPECT_EQ(door->movementState, MoveState_MoverReturn);
    w.RunPath(door, 0.2f);
    EXPECT_EQ(door->movementState, MoveState_Mover);
    EXPECT_FALSE(door->flags & ElementFlag_ModelLinkOpen);
    EXPECT_FLOAT_EQ(door->motionTime, 0);
    EXPECT_FLOAT_EQ(door->transform.TY, 0);
    veWorld_CopyModelTransform(&placed, door->worldModel);
    EXPECT_FLOAT_EQ(placed.TY, 0);
    // At rest the control leaves it alone.
    w.RunPath(door, 1.0f);
    EXPECT_FLOAT_EQ(door->motionTime, 0);
}

TEST(Door, ABlockedMoveLeavesTheDoorWhereItWas)
{
    MoverWorld w(datakit::GameData_Orvak());
    Element* door = w.Spawn(kDoorClass);
    w.time = 1;
    Door_Touch(&w.api, door, w.NewPlayer(), 0);
    w.RunPath(door, 0.5f);
    const veXform before = door->transform;
    const veFloat motionTime = door->motionTime;
    w.refuseMoves = true;
    w.RunPath(door, 0.3f);
    EXPECT_FLOAT_EQ(door->transform.TY, before.TY);
    EXPECT_FLOAT_EQ(door->motionTime, motionTime);
    EXPECT_EQ(door->movementState, MoveState_MoverReturn);
    // Once free it goes on from there.
    w.refuseMoves = false;
    w.RunPath(door, 0.1f);
    EXPECT_GT(door->transform.TY, before.TY);
}

TEST(Door, ALoopingPlatformNeverComesToRestByItself)
{
    MoverWorld w(DemoWithPlatform(1));
    Element* plat = w.Spawn(kMovingPlatClass);
    ASSERT_NE(plat, nullptr);
    veFloat highest = 0;
    for (int i = 0; i < 1000; ++i) {
        w.RunPath(plat, kDt);
        ASSERT_EQ(plat->movementState, MoveState_MoverReturn) << "frame " << i;
        highest = std::max(highest, plat->transform.TY);
    }
    EXPECT_NEAR(highest, 100, 1);
    // The same platform without the loop rests after its one second.
    MoverWorld once(DemoWithPlatform(0));
    Element* p = once.Spawn(kMovingPlatClass);
    once.RunPath(p, 1.1f);
    EXPECT_EQ(p->movementState, MoveState_Mover);
}

TEST(Door, APlatformStartsWhenAPlayerLandsOnIt)
{
    datakit::LevelDesc d = DemoWithPlatform(0);
    SetField(d, "MovingPlat", "starts_moving", "0");
    MoverWorld w(d);
    Element* plat = w.Spawn(kMovingPlatClass);
    Element* player = w.NewPlayer();
    ASSERT_TRUE(plat && player);
    ASSERT_EQ(plat->movementState, MoveState_Mover);
    // Beside it the player's walk does not touch it.
    MakeBody(player, veVec3{320, 5, 136});
    w.Run(player, 50);
    EXPECT_EQ(plat->movementState, MoveState_Mover);
    // Dropped on top, its landing does.
    MakeBody(player, veVec3{400, 60, 136});
    w.time = 5;
    w.Run(player, 100);
    EXPECT_EQ(plat->movementState, MoveState_MoverReturn);
    EXPECT_EQ(w.Count(kMovingPlatStartSound), 1);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST(Door, NothingMovesWhileTheLevelsModelsAreSwitchedOff)
{
    MoverWorld w(DemoWithPlatform(1));
    Element* plat = w.Spawn(kMovingPlatClass);
    Movers.modelsActive = 0;
    w.RunPath(plat, 0.3f);
    EXPECT_FLOAT_EQ(plat->motionTime, 0);
    Movers.modelsActive = 1;
    w.RunPath(plat, 0.3f);
    EXPECT_GT(plat->motionTime, 0.2f);
    // The blocks cheat holds it too.
    static int held = 1;
    Game_Imports.cheats.moversHoldStill = &held;
    const veFloat at = plat->motionTime;
    w.RunPath(plat, 0.3f);
    EXPECT_FLOAT_EQ(plat->motionTime, at);
    held = 0;
    w.RunPath(plat, 0.3f);
    EXPECT_GT(plat->motionTime, at);
    Game_Imports.cheats.moversHoldStill = nullptr;
}

} // namespace

namespace {

// A mover samples the first path of its model's motion, whatever number of
// paths the motion file holds, and whatever its path-count line says.
TEST(Door, APlatformFollowsTheFirstPathOfAMotionOfAnyPathCount)
{
    struct Case {
        int paths;
        const char* statedCount;   // replaces the file's "PathCount" line; null keeps it
    } cases[] = {{1, nullptr}, {3, nullptr}, {1, "PathCount 2\n"}, {3, "PathCount 2\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paths << " paths, " << (c.statedCount ? c.statedCount : "as held"));
        datakit::LevelDesc d = DemoWithPlatform(0);
        std::string text = datakit::Level_SlideMotionPaths(veVec3{0, 100, 0}, 0.5f, 0.0f, c.paths);
        if (c.statedCount) {
            const std::string held = "PathCount " + std::to_string(c.paths) + "\n";
            const size_t at = text.find(held);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, held.size(), c.statedCount);
        }
        d.motions.back().text = text;
        MoverWorld w(d);
        ASSERT_NE(w.world, nullptr);
        Element* plat = w.Spawn(kMovingPlatClass);
        ASSERT_NE(plat, nullptr);
        ASSERT_TRUE(Errors().empty()) << Errors().front();
        veFloat highest = 0;
        for (int i = 0; i < 110; ++i) {
            w.RunPath(plat, kDt);
            highest = std::max(highest, plat->transform.TY);
        }
        EXPECT_NEAR(highest, 100, 1);
        EXPECT_EQ(plat->movementState, MoveState_Mover);   // back at rest after its second
    }
}

} // namespace
