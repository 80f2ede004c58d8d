// CAMBIAR_PARAMETRO over arbitrary argument text, as a level's command file
// or a server's forwarded line hands it over: the entity and field tokens,
// the value text cut at its comma, the "NO" values and the class a name
// selects must never read or write past a buffer, and whatever the values
// say, a light's colour stays within 0-255 and the radar's derived values
// stay finite. One level of each class stands behind it: a bot with its
// start, an item object, a command volume, two lights, a corona, a specific
// actor record and the radar. The first byte picks the side (offline,
// online server, online client).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Commands/CmdDispatch.h"
#include "Commands/CmdParam.h"
#include "Commands/CmdSetPieces.h"
#include "Fx/Corona.h"
#include "Fx/DynLight.h"
#include "Fx/SetPieces.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/LevelConfigHud.h"
#include "Game/ServerApi.h"
#include "Rules/BotMind.h"
#include "Rules/CommandModel.h"
#include "Rules/ItemObject.h"
#include "Rules/SpecificActor.h"
#include "World/Entities.h"
#include "World/World.h"
#include "datakit/BotData.h"
#include "datakit/FxPoolData.h"
#include "datakit/GameData.h"
#include "datakit/ItemsData.h"
#include "datakit/LevelWriter.h"
#include "datakit/PlayWorlds.h"
#include "datakit/RulesData.h"
#include "datakit/StandInModules.h"

namespace {
// Room for the two elements the constructor takes for itself plus whatever a command spawns; once
// all are in use, Take returns null.
constexpr int kElements = 16;

// Lives as a single static object for the whole run. api.owner holds its address and the tables
// point into its arrays, so it must not be copied or moved.
struct Level {
    datakit::EnginePtr engine = datakit::NewHeadlessEngine();
    veWorld* world = nullptr;
    Element elements[kElements] = {};
    ServerApi api{};
    DynLight lights[2] = {};
    Corona corona{};
    SpecificActor actor{};

    Level()
    {
        datakit::LevelDesc d = datakit::Play_TestRoom();
        datakit::BotData_DeclareClasses(d);
        datakit::BotData_AddStart(d, veVec3{0, 10, 0}, {{"salud", "100"}}, "BotActorStart1");
        datakit::ItemsData_DeclareItemObject(d);
        datakit::ItemsData_Add(d, "ItemObject", veVec3{0, 20, -800},
                               {{"modelo", "03_gema.act"}, {"%Name%", "ItemObject1"}});
        datakit::Rules_DeclareClasses(d);
        datakit::RulesCommand command;
        command.name = "Command1";
        datakit::Rules_AddCommand(d, command);
        datakit::GameData_DeclareEffectClasses(d);
        // Two lights, to match the lights array and the DynLights.count of 2 set for each input.
        for (const char* name : {"DynamicLight1", "DynamicLight2"}) {
            datakit::GameDynamicLight light;
            light.radiusFunction = "a";
            light.name = name;
            datakit::GameData_AddDynamicLight(d, light);
        }
        datakit::GameCorona c;
        c.name = "Corona1";
        datakit::FxData_AddCorona(d, c);
        world = datakit::Level_BuildWorld(datakit::Level_Write(d), engine.get());

        // Stays on the server side for all three choices of the first byte, which only change
        // NetworkRole and shell.online.
        api.side = ApiSide_Server;
        api.owner = this;
        // These lambdas capture nothing, so they fit plain function pointers and get back to the
        // level through the owner pointer they are handed.
        api.GetWorld = [](void* o) { return static_cast<Level*>(o)->world; };
        api.GetGameTime = [](void*) { return 4.0f; };
        api.SendText = [](void*, int, int, const char*) {};
        api.SpawnElement = [](void* o, const char* cls) { return static_cast<Level*>(o)->Take(cls); };
        // Only the flag is cleared. The old class name stays in the slot, which is why the search
        // below tests used before it compares names.
        api.FreeElement = [](void*, Element* e) { e->used = 0; };
        api.NextElement = [](void* o, Element* after, const char* cls) -> Element* {
            Level* l = static_cast<Level*>(o);
            // The search resumes behind the given element: with after at elements[3] it starts at
            // 4, with null at 0. The subtraction needs after to point into this array.
            for (int i = after ? static_cast<int>(after - l->elements) + 1 : 0; i < kElements; ++i)
                if (l->elements[i].used && std::strcmp(l->elements[i].className, cls) == 0)
                    return &l->elements[i];
            return nullptr;
        };
        // Runs last, since the spawn functions receive the filled-in api and the finished world.
        // The bot start is spawned without an element of its own.
        Spawn(kBotActorStartClass, BotActorStart_Spawn, false);
        Spawn(kItemObjectClass, ItemObject_Spawn, true);
        Spawn(kCommandClass, Command_Spawn, true);
    }

    Element* Take(const char* cls)
    {
        for (Element& e : elements)
            if (!e.used) {
                Server_InitElement(&e);
                e.used = 1;
                e.clientSlot = -1;
                // The copy stops one byte short, so a long name stays terminated only if the last
                // byte is already zero.
                std::strncpy(e.className, cls, sizeof e.className - 1);
                return &e;
            }
        return nullptr;
    }

    // Spawns just the first entity of the class. A missing world, set or entity returns quietly,
    // so a failed level build gets as far as the test's own check of level.world.
    void Spawn(const char* cls, SpawnFn spawn, bool ownElement)
    {
        veEntityGroup* set = world ? veWorld_FindEntitySet(world, cls) : nullptr;
        veLevelEntity* entity = set ? veEntity_NextInSet(set, nullptr) : nullptr;
        if (!entity)
            return;
        char name[64];
        veEntity_CopyName(entity, sizeof name, name);
        Element* e = ownElement ? Take(cls) : nullptr;
        if (e)
            e->entityData = veEntity_GetData(entity);
        spawn(&api, e, veEntity_GetData(entity), name);
    }
};

void Ignore(const char*) {}

// Traps instead of using assert, so the check also works in builds that define NDEBUG.
void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At the limit of 400, one byte picks the side and 399 are text, which with the terminator
    // exactly fill args.
    if (size < 1 || size > 400)
        return 0;
    Game_Imports.shell = GameShellLinks{};
    Game_Imports.shell.Error = Ignore;
    // Built on the first input and then kept, so what one input changes in the lights or the
    // entities is still there for the next.
    static Level level;
    if (!level.world)
        return 0;
    DynLights.lights = level.lights;
    DynLights.count = 2;
    DynLights.world = level.world;
    Coronas.coronas = &level.corona;
    Coronas.count = 1;
    Coronas.world = level.world;
    // Written afresh for each input, so a name changed by an earlier one does not carry over.
    std::strcpy(level.actor.entityName, "SpecificActor1");
    SpecificActors = SpecificActorState{};
    SpecificActors.actors = &level.actor;
    SpecificActors.count = 1;
    // For example, a first byte of 5 gives 2, the online client.
    const uint8_t side = data[0] % 3;
    NetworkRole = side;
    Game_Imports.shell.online = side != 0;

    char args[400];
    std::memcpy(args, data + 1, size - 1);
    args[size - 1] = '\0';
    const CmdContext context{&level.api, level.world, nullptr, 0, "CAMBIAR_PARAMETRO", args, nullptr, 0};
    // Called directly and not through Cmd_Execute, so the row gets the bytes as they came.
    CmdRow_ChangeParameter(context);

    // Both lights are checked whatever the text named, so a change to the wrong one shows as well.
    for (const DynLight& l : level.lights)
        for (int i = 0; i < 3; ++i)
            Check(l.colour[i] >= 0 && l.colour[i] <= 255);
    for (int i = 0; i < 3; ++i)
        Check(LevelRadar.colour[i] >= 0 && LevelRadar.colour[i] <= 255);
    Check(std::isfinite(LevelRadar.rangeScale) && std::isfinite(LevelRadar.third));
    // Searches within the array's size; strlen would itself run past a name that lost its
    // terminator.
    Check(std::memchr(level.actor.entityName, 0, sizeof level.actor.entityName) != nullptr);

    // Unhooks the tables from the level until the next input sets them again; shell.online is
    // reset there too, with the shell links.
    DynLights.lights = nullptr;
    DynLights.count = 0;
    DynLights.world = nullptr;
    Coronas.coronas = nullptr;
    Coronas.count = 0;
    Coronas.world = nullptr;
    SpecificActors = SpecificActorState{};
    NetworkRole = 0;
    return 0;
}
