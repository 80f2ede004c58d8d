// The checks of the module table: which entries each consumer cannot do
// without, and which entries come in pairs.
#include "Engine/ModuleTable.h"

#include "Base/Error.h"
#include "Base/Text.h"

namespace {

constexpr const char* kSource = "Engine\\Modules";
constexpr int kMessageSize = 160;

void Report(int line, const char* what, const char* entry)
{
    char text[kMessageSize];
    veStr_Format(text, sizeof(text), " [ERROR_ENG] Tabla de módulos: %s %s", what, entry);
    veError_Add(kSource, line, text);
}

// Each check names the entry by its field path, so the log says what the
// program forgot to fill.
class Checker {
public:
    void Require(bool present, int line, const char* entry)
    {
        if (!present) {
            Report(line, "falta la entrada", entry);
            ok_ = false;
        }
    }
    void Pair(bool first, bool second, int line, const char* entries)
    {
        if (first != second) {
            Report(line, "entradas que van juntas a medias:", entries);
            ok_ = false;
        }
    }
    int Result() const { return ok_ ? 1 : 0; }

private:
    bool ok_ = true;
};

// Runs one consumer's checks over the table; a missing table fails them all.
int Check(const veModuleTable* table, void (*checks)(Checker& checker, const veModuleTable* table))
{
    if (!table) {
        VE_ERROR(kSource, " [ERROR_ENG] Tabla de módulos: no hay tabla");
        return 0;
    }
    Checker checker;
    checks(checker, table);
    return checker.Result();
}

#define ZV_REQUIRE(checker, table, entry) (checker).Require((table)->entry != nullptr, __LINE__, #entry)
#define ZV_PAIR(checker, table, a, b) \
    (checker).Pair((table)->a != nullptr, (table)->b != nullptr, __LINE__, #a " / " #b)

} // namespace

int veModules_CheckEngine(const veModuleTable* table)
{
    return Check(table, [](Checker& c, const veModuleTable* t) {
        ZV_REQUIRE(c, t, world.AddReference);
        ZV_REQUIRE(c, t, world.Free);
        ZV_REQUIRE(c, t, world.GetBitmapList);
        ZV_REQUIRE(c, t, world.BitmapsDirty);
        ZV_REQUIRE(c, t, world.NextLightmapSurface);
        ZV_REQUIRE(c, t, world.RenderView);
        ZV_REQUIRE(c, t, world.SetRenderState);
        ZV_REQUIRE(c, t, light.BuildLightmap);
        ZV_REQUIRE(c, t, light.CreateTables);
        ZV_REQUIRE(c, t, camera.GetRect);
        ZV_PAIR(c, t, light.CreateTables, light.FreeTables);
        ZV_PAIR(c, t, userPolys.PrepareEngine, userPolys.FreeEngine);
        ZV_PAIR(c, t, logo.FirstPart, logo.SecondPart);
    });
}

int veModules_CheckWorld(const veModuleTable* table)
{
    return Check(table, [](Checker& c, const veModuleTable* t) {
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
        ZV_PAIR(c, t, light.NewWorldData, light.FreeWorldData);
        ZV_PAIR(c, t, vis.CreateTables, vis.FreeTables);
        ZV_PAIR(c, t, userPolys.PrepareWorld, userPolys.FreeWorld);
    });
}

int veModules_CheckSound(const veModuleTable* t)
{
    if (!t) {
        VE_ERROR(kSource, " [ERROR_ENG] Tabla de módulos: no hay tabla");
        return 0;
    }
    Checker c;
    ZV_REQUIRE(c, t, sound.LeafAtPoint);
    ZV_REQUIRE(c, t, sound.SegmentBlocked);
    ZV_REQUIRE(c, t, sound.LeafCanSee);
    return c.Result();
}
