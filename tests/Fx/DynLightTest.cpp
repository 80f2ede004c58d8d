/*
 * Checks lights whose radius follows a string of letters, from the radius formula alone to lights
 * placed in a loaded level and the light carried by the player. The level tests add light entities
 * to a level description, load it, tick the game by milliseconds and read the radius and position
 * left in the light slots. DynLights is the shared state: the load fills it, each tick updates the
 * slots its lights point to, and releasing the world empties it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Base/Error.h"
#include "FxLevelSupport.h"
#include "Game/GameGlobals.h"
#include "World/Light.h"

namespace {

using fxtest::LevelFixture;
using fxtest::PlainOrvak;

// Fills the derived fields by hand, as no load runs here: "az" over 2 seconds gives 2 letters of 1
// second each. A zero cycle gets a letter time of 0 instead of a division.
DynLight Pulse(const char* function, int blend, float cycle)
{
    DynLight d{};
    std::snprintf(d.radiusFunction, sizeof d.radiusFunction, "%s", function);
    d.letters = static_cast<int32_t>(std::strlen(function));
    d.cycleTime = cycle;
    d.letterTime = cycle > 0 ? cycle / static_cast<float>(d.letters) : 0.0f;
    d.minRadius = 100;
    d.maxRadius = 200;
    d.blend = blend;
    return d;
}

TEST(DynLightRadius, FollowsTheLettersOverTheCycle)
{
    // The letter a gives the minimum and z the maximum; m is 12 of 25 steps, so 148. Characters
    // outside a to z are clamped to the nearer end. With blending the radius slides towards the
    // next letter, 125 after a quarter of the first one, but the last letter holds its value.
    // Clocks far out of range end on the last or first letter, and a zero cycle stays on the
    // first.
    struct Case {
        const char* function;
        int blend;
        float cycle;
        float clock;
        float radius;
    } cases[] = {
        {"az", 0, 2.0f, 0.0f, 100.0f},  {"az", 0, 2.0f, 0.9f, 100.0f},  {"az", 0, 2.0f, 1.0f, 200.0f},
        {"az", 0, 2.0f, 1.9f, 200.0f},  {"az", 1, 2.0f, 0.5f, 150.0f},  {"az", 1, 2.0f, 0.25f, 125.0f},
        {"az", 1, 2.0f, 1.5f, 200.0f},  {"m", 0, 1.0f, 0.3f, 148.0f},   {"za", 0, 0.0f, 5.0f, 200.0f},
        {"A~", 0, 2.0f, 1.5f, 200.0f},  {"A~", 0, 2.0f, 0.5f, 100.0f},  {"az", 0, 2.0f, 1e30f, 200.0f},
        {"za", 1, 2.0f, -1e30f, 200.0f},
    };
    for (const Case& c : cases) {
        DynLight d = Pulse(c.function, c.blend, c.cycle);
        d.clock = c.clock;
        EXPECT_NEAR(DynLight_Radius(&d), c.radius, 0.01f) << c.function << " blend " << c.blend << " at " << c.clock;
    }
}

datakit::GameDynamicLight Light(const std::string& function, int number)
{
    datakit::GameDynamicLight l;
    l.position = veVec3{128, 150, 128};
    l.minRadius = 100;
    l.maxRadius = 200;
    l.radiusFunction = function;
    l.cycleTime = 2.0f;
    l.colour = veVec3{255, 128, 0};
    l.number = number;
    return l;
}

TEST(DynLightLevel, LightsPulseFromTheLevelAndAnInactiveOneKeepsItsSlotDark)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameData_AddDynamicLight(d, Light("az", 1));
    datakit::GameDynamicLight off = Light("z", 2);
    off.active = 0;
    datakit::GameData_AddDynamicLight(d, off);
    // Both radii lie outside the accepted range, and the load clamps them to 0 and 65536 instead
    // of refusing the light.
    datakit::GameDynamicLight wild = Light("z", 3);
    wild.minRadius = -50;
    wild.maxRadius = 900000;
    datakit::GameData_AddDynamicLight(d, wild);
    LevelFixture f;
    ASSERT_EQ(f.Load(d), 1);
    ASSERT_EQ(DynLights.count, 3);
    const DynLight& pulse = DynLights.lights[0];
    EXPECT_EQ(pulse.letters, 2);
    EXPECT_FLOAT_EQ(pulse.letterTime, 1.0f);
    EXPECT_FLOAT_EQ(pulse.colour[1], 128.0f);
    EXPECT_EQ(DynLights.lights[2].minRadius, 0);
    EXPECT_EQ(DynLights.lights[2].maxRadius, 65536);

    // A tick sets the radius from the clock as it stood and only then advances it. The clock reads
    // 0, 0.5 and 1.5 at the first three ticks, giving a, a and z, so the second tick still shows
    // 100 although it ends at 1.5.
    f.Tick(500);
    EXPECT_FLOAT_EQ(pulse.light->radius, 100.0f);
    EXPECT_FLOAT_EQ(pulse.light->position.y, 150.0f);
    // The slot itself is active; only the zero radius keeps the light dark, so switching it on
    // later needs no new slot.
    EXPECT_EQ(DynLights.lights[1].light->active, 1);
    EXPECT_FLOAT_EQ(DynLights.lights[1].light->radius, 0.0f);
    f.Tick(1000);
    EXPECT_FLOAT_EQ(pulse.light->radius, 100.0f);
    f.Tick(500);
    EXPECT_FLOAT_EQ(pulse.light->radius, 200.0f);
    // Two seconds on, the cycle has come round to the first letter.
    EXPECT_NEAR(pulse.clock, 0.0f, 1e-5f);
    f.Tick(1000);
    EXPECT_FLOAT_EQ(pulse.light->radius, 100.0f);
    // The clock stood at exactly 1.0 before this tick, which is already the second letter.
    f.Tick(100);
    EXPECT_FLOAT_EQ(pulse.light->radius, 200.0f);

    EXPECT_EQ(DynLight_Switch(2, 1), 1);
    f.Tick(10);
    EXPECT_FLOAT_EQ(DynLights.lights[1].light->radius, 200.0f);

    GameMgr_FreeWorld(f.fx.mgr);
    EXPECT_EQ(DynLights.count, 0);
    EXPECT_EQ(DynLights.lights, nullptr);
}

TEST(DynLightLevel, ALightWithoutARadiusFunctionStopsTheLoad)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GameDynamicLight bad = Light("", 1);
    // The name is set because the error text must identify the entity by it.
    bad.name = "luz_rota";
    datakit::GameData_AddDynamicLight(d, bad);
    LevelFixture f;
    EXPECT_EQ(f.Load(d), 0);
    ASSERT_FALSE(gametest::Errors().empty());
    EXPECT_EQ(gametest::Errors().back(), "[ERROR] Procesando zorvanees 'DynamicLight'.\n");
    const std::string text = fxtest::LastError();
    EXPECT_NE(text.find(" [ERROR_SEC] En zorvane 'luz_rota'. No est\xE1 definido el par\xE1metro 'RadiusFunction'.\n"),
              std::string::npos)
        << text;
}

TEST(DynLightLevel, MoreLightsThanSlotsStopTheLoad)
{
    datakit::LevelDesc d = PlainOrvak();
    // The bound is inclusive, so one light more than the slots can hold is added.
    for (int i = 0; i <= kLightSlots; ++i)
        datakit::GameData_AddDynamicLight(d, Light("m", i));
    LevelFixture f;
    EXPECT_EQ(f.Load(d), 0);
    const std::string text = fxtest::LastError();
    EXPECT_NE(text.find("Fallo creando la luz en el nivel."), std::string::npos) << text;
}

TEST(PlayerLight, FollowsTheMovedPlayerWhileTheSwitchIsOn)
{
    datakit::LevelDesc d = PlainOrvak();
    datakit::GamePlayerLight p;
    p.radiusFunction = "z";
    p.maxRadius = 300;
    datakit::GameData_AddPlayerLight(d, p);
    LevelFixture f;
    ASSERT_EQ(f.Load(d), 1);
    ASSERT_EQ(DynLights.hasPlayer, 1);
    // The slot is taken at load, while the switch is still off, and the same pointer is followed
    // through the whole test.
    const veLightSlot* slot = DynLights.player.light;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(GameVars.PlayerLightOn, 0);

    // The eye is 180 above the player's position, so y is 5 + 180 = 185, and z is 208 - 40 = 168.
    Client* client = f.UseClient(veVec3{128, 5, 208});
    f.Tick(20);
    EXPECT_FLOAT_EQ(slot->radius, 0.0f);
    GameVars.PlayerLightOn = 1;
    f.Tick(20);
    // The identity camera looks down -z: 40 units ahead of the raised eye.
    EXPECT_FLOAT_EQ(slot->radius, 300.0f);
    EXPECT_FLOAT_EQ(slot->position.x, 128.0f);
    EXPECT_FLOAT_EQ(slot->position.y, 185.0f);
    EXPECT_FLOAT_EQ(slot->position.z, 168.0f);

    f.UseClient(veVec3{60, 5, 100});
    veXform_SetIdentity(&client->camera);
    veXform_RotateY(&client->camera, 1.5707964f);
    f.Tick(20);
    // Forward is the negated third column. Reading it from the camera keeps the expected position
    // independent of which way a positive turn goes.
    const veVec3 forward{-client->camera.AZ, -client->camera.BZ, -client->camera.CZ};
    EXPECT_NEAR(slot->position.x, 60.0f + 40.0f * forward.x, 1e-3f);
    EXPECT_NEAR(slot->position.z, 100.0f + 40.0f * forward.z, 1e-3f);
    EXPECT_NEAR(slot->position.y, 185.0f, 1e-3f);
    // Switching off takes effect at the next tick, through the radius.
    GameVars.PlayerLightOn = 0;
    f.Tick(20);
    EXPECT_FLOAT_EQ(slot->radius, 0.0f);
}

} // namespace
