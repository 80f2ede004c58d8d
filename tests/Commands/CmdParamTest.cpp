// CAMBIAR_PARAMETRO through the dispatcher over a room with a bot, an item
// object, a command volume, two lights, a corona and specific actor records:
// which class a name selects, how each field reads its values, and what goes
// to the clients online.
#include "CmdWorldSupport.h"

#include "Commands/CmdParam.h"
#include "Commands/CmdSetPieces.h"
#include "Fx/Corona.h"
#include "Fx/DynLight.h"
#include "Fx/SetPieces.h"
#include "Game/LevelConfig.h"
#include "Game/LevelConfigHud.h"
#include "Rules/CommandModel.h"
#include "Rules/Inventory.h"
#include "Rules/ItemObject.h"
#include "Rules/SpecificActor.h"
#include "datakit/BotData.h"
#include "datakit/FxPoolData.h"
#include "datakit/GameData.h"
#include "datakit/ItemsData.h"
#include "datakit/RulesData.h"
#include "World/World.h"

#include <cmath>
#include <cstring>

namespace {

// Builds the room's level description with at least one entity for each class the tests change,
// apart from the radar and the specific actor, which have no entity here. Several tests rely on
// the starting places: the bot start at height 10 and the item object at (0, 20, -800).
datakit::LevelDesc ParamRoom()
{
    datakit::LevelDesc d = datakit::Play_TestRoom();
    datakit::BotData_DeclareClasses(d);
    datakit::BotData_AddStart(d, veVec3{0, 10, 0}, {{"salud", "100"}, {"dispara", "1"}}, "BotActorStart1");
    datakit::ItemsData_DeclareItemObject(d);
    datakit::ItemsData_Add(d, "ItemObject", veVec3{0, 20, -800},
                           {{"modelo", "03_gema.act"}, {"%Name%", "ItemObject1"}});
    datakit::Rules_DeclareClasses(d);
    datakit::RulesCommand command;
    command.name = "Command_Puerta";
    datakit::Rules_AddCommand(d, command);
    datakit::GameData_DeclareEffectClasses(d);
    // The order matters: the tests expect DynamicLight1 to be lights[0] and DynamicLight_Sala to
    // be lights[1].
    for (const char* name : {"DynamicLight1", "DynamicLight_Sala"}) {
        datakit::GameDynamicLight light;
        light.radiusFunction = "a";
        light.name = name;
        datakit::GameData_AddDynamicLight(d, light);
    }
    datakit::GameCorona corona;
    corona.name = "Corona1";
    datakit::FxData_AddCorona(d, corona);
    return d;
}

// Loads ParamRoom, spawns its bot, item object and command volume, and points the global light,
// corona and actor pools at zeroed arrays held in the fixture. Tests send a line through Change
// and then read the result from those arrays, from the spawned elements or from the level's entity
// fields.
class ParamCmd : public cmdworld::CmdWorld {
protected:
    void SetUp() override
    {
        Load(ParamRoom());
        bot = SpawnBots().at(0);
        veWorld* w = world->world;
        item = SpawnOne("ItemObject", ItemObject_Spawn);
        volume = SpawnOne(kCommandClass, Command_Spawn);
        std::memset(lights, 0, sizeof lights);
        DynLights.lights = lights;
        DynLights.count = 2;
        DynLights.world = w;
        std::memset(&corona, 0, sizeof corona);
        Coronas.coronas = &corona;
        Coronas.count = 1;
        Coronas.world = w;
        std::memset(actors, 0, sizeof actors);
        // The specific actor has no level entity, so this record's own name is what the command
        // can find it by.
        std::strcpy(actors[0].entityName, "SpecificActor_robot");
        SpecificActors.actors = actors;
        SpecificActors.count = 1;
        // A fresh RadarConfig has size 200, the value the tests expect to see again when a width
        // is refused or not applied on the server.
        LevelRadar = RadarConfig{};
    }
    void TearDown() override
    {
        // The pools point at members of this fixture, which is destroyed after the test, so they
        // must let go of them here or the next test would start with dangling pointers.
        DynLights.lights = nullptr;
        DynLights.count = 0;
        DynLights.world = nullptr;
        Coronas.coronas = nullptr;
        Coronas.count = 0;
        Coronas.world = nullptr;
        SpecificActors = SpecificActorState{};
        ItemObjects = ItemObjectGlobals{};
        CmdWorld::TearDown();
    }

    // Takes the first entity of the class, which is enough as the room has one item object and one
    // command volume. The element gets its entity data before the spawn function runs, and the
    // spawn function is handed the entity's own name.
    Element* SpawnOne(const char* cls, SpawnFn spawn)
    {
        veEntityGroup* set = veWorld_FindEntitySet(world->world, cls);
        veLevelEntity* entity = set ? veEntity_NextInSet(set, nullptr) : nullptr;
        EXPECT_NE(entity, nullptr) << cls;
        Element* e = world->NewElement(cls);
        e->entityData = veEntity_GetData(entity);
        char name[64];
        veEntity_CopyName(entity, sizeof name, name);
        spawn(&world->api, e, e->entityData, name);
        return e;
    }

    // Runs the command without an event player, so the entity named in args is the sole subject of
    // the line.
    void Change(const std::string& args) { Exec("CAMBIAR_PARAMETRO " + args, nullptr); }

    // Reads the origin back from the level's entity, not from the bot, and opens the entity anew
    // on every call. The fallback of -1 on each axis keeps a field that can't be read apart from a
    // real 0.
    veVec3 BotStartOrigin()
    {
        CfgEntity e;
        Cfg_Open(&e, world->world, Cfg_Next(world->world, kBotActorStartClass, nullptr));
        return Cfg_Point(&e, BotField_Origin, veVec3{-1, -1, -1});
    }

    // The fallback of -1 differs from both 0 and 1, so a missing field can't pass for either
    // setting.
    int CommandEnabled()
    {
        CfgEntity e;
        Cfg_Open(&e, world->world, Cfg_Next(world->world, kCommandClass, nullptr));
        return Cfg_Int(&e, CommandField_Enabled, -1);
    }

    Element* bot = nullptr;
    Element* item = nullptr;
    Element* volume = nullptr;
    DynLight lights[2];
    Corona corona;
    SpecificActor actors[1];
};

TEST_F(ParamCmd, LightsAreClampedCoronasAreNotAndCoronasTakeNoRadius)
{
    // The part of the name after the class matches without regard to case, so sala finds
    // DynamicLight_Sala. For a light 300 is held to 255, and NO leaves a component as it was, here
    // 0 from the cleared array.
    Change("DynamicLight_sala Color 300 NO 20");
    EXPECT_EQ(lights[1].colour[0], 255.0f);
    EXPECT_EQ(lights[1].colour[1], 0.0f);
    EXPECT_EQ(lights[1].colour[2], 20.0f);
    EXPECT_EQ(lights[0].colour[0], 0.0f);
    Change("DynamicLight1 Posicion NO 70000 -12");
    EXPECT_EQ(lights[0].position.x, 0.0f);
    // 70000 - 65536 = 4464, while -12 fits and comes through with its sign.
    EXPECT_EQ(lights[0].position.y, 4464.0f);   // cut to 16 bits
    EXPECT_EQ(lights[0].position.z, -12.0f);
    Change("DynamicLight1 MaxRadius 640");
    Change("DynamicLight1 MinRadius 32");
    Change("DynamicLight1 Visible True");
    EXPECT_EQ(lights[0].maxRadius, 640);
    EXPECT_EQ(lights[0].minRadius, 32);
    EXPECT_EQ(lights[0].active, 1);
    // A switch is on only for True with its capital; true is read as off, so the light that was
    // just lit goes out.
    Change("DynamicLight1 Visible true");
    EXPECT_EQ(lights[0].active, 0);

    Change("Corona1 Color 300 NO 20");
    EXPECT_EQ(corona.colour[0], 300.0f);
    EXPECT_EQ(corona.colour[1], 0.0f);
    // The 9 is a marker: it has to survive MaxRadius 500, a field that lights accept and coronas
    // don't.
    corona.maxDistance = 9;
    Change("Corona1 MaxRadius 500");
    Change("Corona1 Visible False");
    EXPECT_EQ(corona.maxDistance, 9);
    // A moved corona is tested for visibility where it now stands.
    corona.leaf = 12345;
    Change("Corona1 Posicion 100 50 -300");
    EXPECT_EQ(corona.position.z, -300.0f);
    EXPECT_EQ(corona.leaf, veWorld_LeafAtPoint(world->world, &corona.position));
}

TEST_F(ParamCmd, NamesSelectAClassOnlyWhenLongerThanItAndWithItsCase)
{
    // The number is the function's result: 1 when something changed, else 0. DynamicLight alone is
    // no longer than its class name, DynamicLight9 names no entity, and three NO values leave
    // nothing to change. Field names keep their case, so color fails, and a radar width of 40 is
    // refused while 50 is taken.
    const struct {
        const char* args;
        int changed;
    } cases[] = {
        {"DynamicLight1 Color 1 2 3", 1},     {"DYNAMICLIGHT1 Color 1 2 3", 0},  {"DynamicLight Color 1 2 3", 0},
        {"DynamicLight9 Color 1 2 3", 0},     {"DynamicLight1 color 1 2 3", 0},  {"DynamicLight1 Color NO NO NO", 0},
        {"DynamicLight1 Radio 1", 0},         {"Corona Color 1 2 3", 0},         {"Luz1 Color 1 2 3", 0},
        {"ConfigRadar1 Ancho 40", 0},         {"ConfigRadar1 Ancho 50", 1},      {"ConfigRadar1 Alcance 9", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        char entity[32], field[32];
        // Each cut returns the text after the word it took, so after two cuts p stands at the
        // values. The function is called directly because Change drops its result.
        const char* p = Cmd_CutWord(c.args, entity, sizeof entity);
        p = Cmd_CutWord(p, field, sizeof field);
        EXPECT_EQ(Cmd_ChangeParameter(world->world, entity, &world->api, field, p), c.changed);
    }
}

TEST_F(ParamCmd, BotsChangeTheirSettingsAndTheirStart)
{
    BotSettings* s = Bot_Settings(bot);
    Change("BotActorStart1 Dispara true");
    EXPECT_EQ(s->armed, 0);
    Change("BotActorStart1 Dispara True");
    EXPECT_EQ(s->armed, 1);
    // The burst starts with distinct values so that each switch shows its effect: False moves
    // burstStart to burstEnd, 9, and True sets it back to 0 and turns standFire on.
    s->burstSwitch = 1;
    s->burstStart = 4;
    s->burstEnd = 9;
    Change("BotActorStart1 Static_Bot False");
    EXPECT_EQ(s->staticSwitch, 0);
    EXPECT_EQ(s->burstStart, 9.0f);
    Change("BotActorStart1 Static_Bot True");
    EXPECT_EQ(s->staticSwitch, 1);
    EXPECT_EQ(s->standFire, 1);
    EXPECT_EQ(s->burstStart, 0.0f);
    // The speed is cut to 16 bits, 70000 - 65536 = 4464, and must reach both the settings and the
    // bot's mind, which keeps a copy of its own.
    Change("BotActorStart1 Velocidad 70000");
    EXPECT_EQ(s->speed, 4464.0f);
    EXPECT_EQ(bot->botMind->speed, 4464.0f);
    Change("BotActorStart1 Nivel_armadura 40");
    EXPECT_EQ(bot->itemAmount[ItemEntry_Armour], 40);
    EXPECT_EQ(bot->hasItem[ItemEntry_Armour], 1);
    // The team keeps the low 8 bits: 258 - 256 = 2.
    Change("BotActorStart1 Equipo_aliado 258");
    EXPECT_EQ(s->team, 2);
    // Radar value 2 sets both bits of the 0x300 mask, and 3, which is not a known value, clears
    // them. The item object test shows 1 setting 0x100 alone.
    Change("BotActorStart1 Ver_en_radar 2");
    EXPECT_EQ(bot->statusBits & 0x300, 0x300);
    Change("BotActorStart1 Ver_en_radar 3");
    EXPECT_EQ(bot->statusBits & 0x300, 0);
    Change("botactorstart1 Inmune 3");
    EXPECT_EQ(bot->weaponImmunity, 0);   // the class name is compared with its case
    Change("BotActorStart1 Inmune 3");
    EXPECT_EQ(bot->weaponImmunity, 3);

    Change("BotActorStart1 Origin NO NO NO");
    EXPECT_EQ(BotStartOrigin().x, 0.0f);
    EXPECT_EQ(BotStartOrigin().y, 10.0f);
    // Each axis is taken on its own: x and z change while NO keeps the 10 that ParamRoom gave y.
    Change("BotActorStart1 Origin 5 NO 7");
    EXPECT_EQ(BotStartOrigin().x, 5.0f);
    EXPECT_EQ(BotStartOrigin().y, 10.0f);
    EXPECT_EQ(BotStartOrigin().z, 7.0f);
}

TEST_F(ParamCmd, SkillLevelIsHeldToWhatTheBotsShotsExpect)
{
    BotSettings* s = Bot_Settings(bot);
    // The level is held between 1 and 10, so 0 and -5 both become 1, and 11 and the largest 32-bit
    // value both become 10.
    const struct {
        const char* value;
        int32_t skill;
    } cases[] = {{"-5", 1}, {"0", 1}, {"1", 1}, {"4", 4}, {"10", 10}, {"11", 10}, {"2147483647", 10}};
    for (const auto& k : cases) {
        Change(std::string("BotActorStart1 SkillLevel ") + k.value);
        EXPECT_EQ(s->skill, k.skill) << k.value;
    }
    // A negative level no longer lets the bot fire on the next frame.
    Change("BotActorStart1 SkillLevel -5");
    s->armed = 1;
    // With the clock at 10 and nextFireTime at 0 the shot is due at once. Firing must then move
    // nextFireTime on, or the bot would be free to shoot again in the next frame.
    world->time = 10;
    bot->nextFireTime = 0;
    ASSERT_EQ(Bot_Fire(&world->api, bot, 0.05f), 1);
    EXPECT_GT(bot->nextFireTime, 0.0f);
}

TEST_F(ParamCmd, ABotThatTakesPartInAnEventIsNamedByItsStart)
{
    CmdFile_SetEventVariables(&world->api, nullptr, bot);
    char value[kVarTextSize];
    Var_Get(value, 0, "EVENTO_NOM_BOT");
    EXPECT_STREQ(value, "BotActorStart1");
}

TEST_F(ParamCmd, AHealthOfNothingKillsTheBot)
{
    world->time = 3;
    // No control frame runs between the command and the checks, so the change of health itself has
    // to start the death; either the dying or the dead state will do.
    Change("BotActorStart1 HealthLevel 0");
    EXPECT_LE(bot->health, 0);
    EXPECT_TRUE(bot->movementState == MoveState_Dying || bot->movementState == MoveState_Dead);
}

TEST_F(ParamCmd, ItemObjectsAndCommandVolumesMoveAndSwitch)
{
    // NO keeps the y of 20 that the item was placed at. The previous position is written along
    // with the current one, so both already hold the new place before any control frame.
    Change("ItemObject1 Posicion 10 NO 30");
    EXPECT_EQ(item->position.x, 10.0f);
    EXPECT_EQ(item->position.y, 20.0f);
    EXPECT_EQ(item->previousPosition.z, 30.0f);
    Change("ItemObject1 Boton_accion True");
    EXPECT_EQ(ItemObject_GetState(item).needsUseKey, 1);
    Change("ItemObject1 Ver_en_radar 1");
    EXPECT_EQ(item->statusBits & 0x300, 0x100);

    Change("Command_Puerta Activa False");
    EXPECT_EQ(CommandEnabled(), 0);
    Change("Command_Puerta Activa True");
    EXPECT_EQ(CommandEnabled(), 1);
    Change("Command_Puerta Posicion NO 99 NO");
    EXPECT_EQ(volume->position.y, 99.0f);
    EXPECT_EQ(volume->previousPosition.y, 99.0f);
    // The volume's radar marks are the status bits its spawn writes; the
    // flags word, which decides whether clients see it, stays untouched.
    const uint16_t flags = volume->flags;
    Change("Command_Puerta Ver_en_radar 2");
    EXPECT_EQ(volume->statusBits & 0x300, 0x300);
    // 7 is no known radar value and clears both marks, as 3 does for the bot.
    Change("Command_Puerta Ver_en_radar 7");
    EXPECT_EQ(volume->statusBits & 0x300, 0);
    EXPECT_EQ(volume->flags, flags);
}

TEST_F(ParamCmd, SpecificActorsAndTheRadar)
{
    // Like light colours, actor colours are held to 0 to 255, so 300 gives 255 and -4 gives 0.
    // ROBOT also finds the record named in lower case.
    Change("SpecificActor_ROBOT Color 300 -4 90");
    EXPECT_EQ(actors[0].colour.x, 255.0f);
    EXPECT_EQ(actors[0].colour.y, 0.0f);
    EXPECT_EQ(actors[0].colour.z, 90.0f);
    Change("SpecificActor_robot Colorear True");
    Change("SpecificActor_robot Resaltar True");
    EXPECT_EQ(actors[0].colouring, 1);
    EXPECT_EQ(actors[0].highlight, 1);

    Change("ConfigRadar1 Ancho 40");
    EXPECT_EQ(LevelRadar.size, 200);
    // An accepted width goes to two places, the level's radar settings and the Scanner, which must
    // agree.
    Change("ConfigRadar1 Ancho 300");
    Change("ConfigRadar1 Alcance 1500");
    EXPECT_EQ(LevelRadar.size, 300);
    EXPECT_EQ(Scanner.size, 300);
    EXPECT_FLOAT_EQ(LevelRadar.rangeScale, 10.0f);
    EXPECT_FLOAT_EQ(LevelRadar.third, 100.0f);
    Change("ConfigRadar1 Color 300,NO,20");
    EXPECT_EQ(LevelRadar.colour[0], 255.0f);   // the value text ends at its comma
    EXPECT_EQ(LevelRadar.colour[1], 0.0f);
}

TEST_F(ParamCmd, OnlineLightsGoToEveryClientAndTheRadarToTheRecipients)
{
    Element* remote = world->NewElement("player");
    remote->clientSlot = 3;
    GoOnline({remote});
    // Whatever going online sent is dropped, so the sizes and indexes below count only the lines
    // these changes send.
    world->texts.clear();
    // Commas and repeated spaces separate words just as a single space does, and the forwarded
    // line is rebuilt with single spaces. The light is also changed on the server, as its colour
    // shows.
    Change("DynamicLight1,Color,  1 2 3");
    ASSERT_EQ(world->texts.size(), 1u);
    EXPECT_EQ(world->texts[0], "[SISTEMA]TELE_COM_CLI:CAMBIAR_PARAMETRO DynamicLight1 Color 1 2 3#");
    EXPECT_EQ(lights[0].colour[2], 3.0f);
    // The radar runs here only when the send says so: not for a remote
    // player alone.
    Change("ConfigRadar1 Ancho 400");
    ASSERT_EQ(world->texts.size(), 2u);
    EXPECT_EQ(world->texts[1], "[SISTEMA]TELE_COM_CLI:CAMBIAR_PARAMETRO ConfigRadar1 Ancho 400#");
    EXPECT_EQ(LevelRadar.size, 200);
    // Bots stay on the server.
    Change("BotActorStart1 Vidas 7");
    EXPECT_EQ(world->texts.size(), 2u);
    EXPECT_EQ(bot->itemAmount[ItemEntry_Lives], 7);
}

} // namespace

namespace {

TEST_F(ParamCmd, ItemObjectPosPlacesTheItemObjectAtItsNextControl)
{
    Inventory_RegisterItemObjects(world->world);
    world->time = 2;
    // The command names the object by its number, 3 for the model 03_gema.act. The place is
    // checked after a control frame, and the delay is added to the world's time: 2 + 1.5 = 3.5.
    Exec("ITEMOBJECT_POS 3 1.5 no 40 50 60", nullptr);
    ItemObject_Control(&world->api, item, nullptr, 0.01f);
    EXPECT_EQ(item->position.x, 40.0f);
    EXPECT_EQ(item->position.y, 50.0f);
    EXPECT_FLOAT_EQ(ItemObject_GetState(item).nextTime, 3.5f);
    // Home again: the entity's origin.
    world->time = 4;
    Exec("ITEMOBJECT_POS 3 0 si ORI ORI ORI", nullptr);
    ItemObject_Control(&world->api, item, nullptr, 0.01f);
    EXPECT_EQ(item->position.z, -800.0f);
}

// Every field name on every entity with values a script can get wrong;
// the bot then thinks, is hurt and thinks on, and nothing hangs, overruns
// or leaves the bot's position non-finite.
TEST_F(ParamCmd, EveryFieldTakesExtremeValuesOnEveryEntity)
{
    // Seven entities, 28 fields and 10 values make 1960 lines. Nothing is reset between them, so
    // later values meet whatever state the earlier ones left behind.
    const char* const entities[] = {"BotActorStart1", "ItemObject1", "Command_Puerta", "DynamicLight1",
                                    "Corona1", "SpecificActor_robot", "ConfigRadar1"};
    const char* const fields[] = {"Static_Bot", "Dispara", "Respawn", "Pierde_salud", "Activa", "Resaltar",
                                  "Visible", "Boton_accion", "Colorear", "Esquivar_balas", "Velocidad",
                                  "Altura_subir_bloque", "Altura_bajar_bloque", "Alcance", "SkillLevel",
                                  "Inmune", "InmuneEnergia", "HealthLevel", "Nivel_armadura", "Vidas",
                                  "Ver_en_radar", "Ancho", "MaxRadius", "MinRadius", "Equipo_aliado", "Origin",
                                  "Posicion", "Color"};
    // These cover both ends of the 32-bit range, a number too long for 64 bits, values around the
    // 16-bit limits, numbers that aren't finite, and printf conversions that would do harm if the
    // text were ever used as a format.
    const char* const values[] = {"2147483647", "-2147483648", "99999999999999999999", "-1", "0", "True",
                                  "NO,NO,NO", "1e30,-1e30,nan", "65535 65536 -32769", "%n%s"};
    Element* p = world->NewPlayer();
    for (const char* entity : entities)
        for (const char* field : fields)
            for (const char* value : values) {
                SCOPED_TRACE(std::string(entity) + " " + field + " " + value);
                Change(std::string(entity) + " " + field + " " + value);
                // A line such as HealthLevel 0 can kill the bot, so its slot and its control
                // function are checked again before every frame.
                if (bot->used && bot->control) {
                    world->time += 0.05f;
                    bot->control(&world->api, bot, nullptr, 0.05f);
                }
            }
    // 200 frames of 0.05 give the bot ten more seconds to act on the last values, ending early if
    // it is removed or loses its control function.
    for (int frame = 0; frame < 200 && bot->used && bot->control; ++frame) {
        world->time += 0.05f;
        bot->control(&world->api, bot, nullptr, 0.05f);
    }
    // The bot's position means something only while its element is in use, so a bot that has been
    // removed skips this check.
    if (bot->used) {
        EXPECT_TRUE(std::isfinite(bot->position.x) && std::isfinite(bot->position.y) &&
                    std::isfinite(bot->position.z));
    }
    EXPECT_TRUE(std::isfinite(p->position.x));
}

} // namespace
