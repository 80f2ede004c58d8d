// The checks of the module table: which entries each consumer cannot do
// without, and which entries come in pairs.
#include "Engine/ModuleTable.h"

#include "Base/Error.h"
#include "Base/Text.h"

namespace {

// Validates a module table on behalf of the engine, the world or the sound device. Each public
// check hands Check a list of requirements, which runs against a veModuleChecker; the checker logs
// each fault and remembers that one occurred, so one run reports them all before 0 is returned.
constexpr const char* kSource = "Engine\\Modules";
constexpr const char* kTable = " [ERROR_ENG] Tabla de módulos";
constexpr int kMessageSize = 160;

// Runs one consumer's checks over the table; a missing table fails them all.
int Check(const veModuleTable* table, void (*checks)(veModuleChecker& checker, const veModuleTable* table))
{
    if (!table) {
        VE_ERROR(kSource, " [ERROR_ENG] Tabla de módulos: no hay tabla");
        return 0;
    }
    veModuleChecker checker(kSource, kTable);
    checks(checker, table);
    return checker.Result();
}

#define ZV_REQUIRE VE_MODULE_REQUIRE
#define ZV_PAIR VE_MODULE_PAIR

} // namespace

// Each check names the entry by its field path, so the log says what the
// program forgot to fill.
void veModuleChecker::Require(bool present, int line, const char* entry)
{
    // The line comes from __LINE__ in the macro, so the log entry points at the requirement in the
    // check and not at this method.
    if (present)
        return;
    char text[kMessageSize];
    veStr_Format(text, sizeof(text), "%s: falta la entrada %s", table_, entry);
    veError_Add(source_, line, text);
    ok_ = false;
}

void veModuleChecker::Pair(bool first, bool second, int line, const char* entries)
{
    // Only a half-filled pair is a fault: both given or both null passes. An entry that must exist
    // needs a Require as well.
    if (first == second)
        return;
    char text[kMessageSize];
    veStr_Format(text, sizeof(text), "%s: entradas que van juntas a medias: %s", table_, entries);
    veError_Add(source_, line, text);
    ok_ = false;
}

void veModuleChecker::NoTable(int line)
{
    char text[kMessageSize];
    veStr_Format(text, sizeof(text), "%s: no se ha dado la tabla.\n", table_);
    veError_Add(source_, line, text);
    ok_ = false;
}

int veModules_CheckEngine(const veModuleTable* table)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer that Check
    // takes.
    return Check(table, [](veModuleChecker& c, const veModuleTable* t) {
        ZV_REQUIRE(c, t, world.AddReference);
        ZV_REQUIRE(c, t, world.Free);
        ZV_REQUIRE(c, t, world.GetBitmapList);
        ZV_REQUIRE(c, t, world.BitmapsDirty);
        ZV_REQUIRE(c, t, world.NextLightmapSurface);
        ZV_REQUIRE(c, t, world.RenderView);
        ZV_REQUIRE(c, t, world.SetRenderState);
        ZV_REQUIRE(c, t, light.BuildLightmap);
        ZV_REQUIRE(c, t, light.CreateTables);
        // With CreateTables required above, this pair makes FreeTables compulsory too. If only
        // FreeTables is given, two faults are logged. The userPolys and logo pairs have no
        // Require, so leaving both halves null passes.
        ZV_PAIR(c, t, light.CreateTables, light.FreeTables);
        ZV_PAIR(c, t, userPolys.PrepareEngine, userPolys.FreeEngine);
        ZV_PAIR(c, t, logo.FirstPart, logo.SecondPart);
    });
}

int veModules_CheckWorld(const veModuleTable* table)
{
    return Check(table, [](veModuleChecker& c, const veModuleTable* t) {
        ZV_REQUIRE(c, t, actor.CreatePuppet);
        ZV_REQUIRE(c, t, actor.DropPuppet);
        ZV_REQUIRE(c, t, actor.AddReference);
        ZV_REQUIRE(c, t, actor.Destroy);
        ZV_REQUIRE(c, t, actor.GetCollisionBox);
        ZV_REQUIRE(c, t, motion.Read);
        ZV_REQUIRE(c, t, motion.Destroy);
        ZV_REQUIRE(c, t, light.NewWorldData);
        ZV_REQUIRE(c, t, vis.CreateTables);
        ZV_REQUIRE(c, t, userPolys.PrepareWorld);
        // The three pairs here join a free entry to a create entry required above, so in effect
        // all six must be filled.
        ZV_PAIR(c, t, light.NewWorldData, light.FreeWorldData);
        ZV_PAIR(c, t, vis.CreateTables, vis.FreeTables);
        ZV_PAIR(c, t, userPolys.PrepareWorld, userPolys.FreeWorld);
    });
}

int veModules_CheckSound(const veModuleTable* table)
{
    return Check(table, [](veModuleChecker& c, const veModuleTable* t) {
        ZV_REQUIRE(c, t, sound.LeafAtPoint);
        ZV_REQUIRE(c, t, sound.SegmentBlocked);
        ZV_REQUIRE(c, t, sound.LeafCanSee);
    });
}
