#pragma once
// The module table: the entry points of the modules above the engine that the
// engine, the world and the level reader call. They sit below those modules
// in the area order and may not include them, so the program hands them this
// one table instead: veSystem_NewEngine takes a copy, and every world built
// for that engine (veWorld_Build) takes a copy of the engine's. Nothing else
// reaches a higher module, and no module fills anything as a side effect.
//
// Each section belongs to one module, which offers one function filling its
// section (veWorld_FillModuleTable, ...); Game_FillModuleTable
// (Game/ModuleTable.h) calls them all for the program. Tests fill the
// sections they stand in for themselves.
//
// Required entries are checked where the table is handed over: a missing one
// adds an error-log entry naming it and the creation fails
// (veModules_CheckEngine at veSystem_NewEngine, veModules_CheckWorld at
// veWorld_Build). An optional entry may be null; its comment says what the
// caller does without it. Entries that come in pairs (create and free) are
// both given or both null, which is checked as well. A world's free entries
// run whenever the world is freed, also after a failed build: they must
// accept a world whose create entry failed or never ran. The engine's run only
// when the create entry set its field (lightTables, userPolyStorage).
//
// To add an entry: put it in its module's section with "required" or
// "optional: <what happens without it>", add it to the check of its consumer
// in ModuleTable.cpp when it is required or paired, and fill it in the
// module's fill function. A module that needs a section adds one below.
#include "DriverApi/DriverInterface.h"

struct veActor;
struct veBitmapList;
struct veCamera;
struct veEngine;
struct veExtBox;
struct veMotion;
struct veRenderShadowLight;
struct veRenderView;
struct veSurface;
struct veVec3;
struct veVFile;
struct veWorld;

// The world module (World; filled by veWorld_FillModuleTable, World/World.h).
struct veWorldEntries {
    // Required by the engine.
    void (*AddReference)(veWorld* world);
    void (*Free)(veWorld** world);                     // veWorld_Free
    veBitmapList* (*GetBitmapList)(veWorld* world);
    int* (*BitmapsDirty)(veWorld* world);              // the world's own flag
    // Walks the surfaces whose face has a lightmap (offset not -1, flag 4
    // set): *cursor starts at 0; returns null after the last one.
    veSurface* (*NextLightmapSurface)(veWorld* world, int* cursor);

    // Required by the engine (filled by veRender_FillModuleTable, World/Render.h).
    int (*RenderView)(veEngine* engine, veWorld* world, veCamera* camera); // veWorld_RenderView
    // Points the world renderer's module state at this world and engine
    // before its lightmaps are bound or unbound.
    void (*SetRenderState)(veWorld* world, veEngine* engine);
};

// Lights and lightmaps (World; filled by veRender_FillModuleTable).
struct veLightEntries {
    // Required by the engine: stored in the driver's PrepareLightmap and run
    // once per lightmap before its handle is made.
    DriverPrepareLightmapFn BuildLightmap;             // veLight_BuildLightmap
    // Required pair, run at engine creation and disposal.
    int (*CreateTables)(veEngine* engine);             // veLight_InitEngineTables
    void (*FreeTables)(veEngine* engine);
    // Required pair by the world, run at world build and free.
    int (*NewWorldData)(veWorld* world);               // veLight_NewWorldData
    void (*FreeWorldData)(veWorld* world);
};

// Visibility (World; filled by veRender_FillModuleTable).
struct veVisEntries {
    // Required pair by the world, run at world build and free.
    int (*CreateTables)(veWorld* world);               // veWorld_CreateVisTables
    void (*FreeTables)(veWorld* world);
};

// User polygons (World; filled by veRender_FillModuleTable).
struct veUserPolyEntries {
    // Optional pair, run at engine creation and disposal: the engine-wide
    // once list nothing draws; without it userPolyStorage stays null.
    int (*PrepareEngine)(veEngine* engine);
    void (*FreeEngine)(veEngine* engine);
    // Required pair by the world, run at world build and free (the free also
    // empties the once list and the per-leaf lists).
    int (*PrepareWorld)(veWorld* world);
    void (*FreeWorld)(veWorld* world);
};

// Actors (Actor; filled by the actors worktree).
struct veActorEntries {
    // Required by the world.
    int (*CreatePuppet)(veActor* actor, veWorld* world); // veActor_CreatePuppet
    void (*DropPuppet)(veActor* actor, veWorld* world);
    int (*AddReference)(veActor* actor);
    int (*Destroy)(veActor** actor);                     // veActor_Destroy
    // The actor's extent box moved by its extent bone's world translation;
    // 0 when it has none (the actor then takes no part in collision).
    int (*GetCollisionBox)(veActor* actor, veExtBox* box);

    // The world render's calls (World/Render.h has the records). Optional
    // until the actor library fills them: without Render and RenderMirrored
    // no actor is drawn, without RenderShadow none casts a shadow, without
    // GetHintBox none is culled by visibility, without SetNotDrawn a culled
    // actor's puppet is not told.
    int (*Render)(const veRenderView* view, veActor* actor);           // veActor_Render
    int (*RenderMirrored)(veActor* actor, const veRenderView* view);   // veActor_RenderMirrored
    int (*RenderShadow)(veActor* actor, const veRenderView* view, const veRenderShadowLight* light);
    int (*GetHintBox)(veExtBox* box, veActor* actor, int* set);        // veActor_GetHintBox
    void (*SetNotDrawn)(veActor* actor, veWorld* world, int notDrawn);
};

// The motions of a level's models (Actor; filled by the actors worktree).
struct veMotionEntries {
    // Required by the world: the level reader reads each motion of a level's
    // motions chunk with Read and destroys them with Destroy.
    veMotion* (*Read)(veVFile* file);
    void (*Destroy)(veMotion** motion);
};

// The start-up logo (filled by veLogo_FillModuleTable,
// Logo/Logo.h).
struct veLogoEntries {
    // Optional pair: veEngine_CompleteModeSet plays the first part, then the
    // second, and succeeds only when both do; without them (engines made for
    // tests) the mode set plays no logo. The program always fills them.
    int (*FirstPart)(veEngine* engine);
    int (*SecondPart)(veEngine* engine);
};

// What positional sound asks of a world (World; filled by
// veWorld_FillSoundEntries, World/SoundWorld.h).
struct veSoundEntries {
    // Required by the sound device (veSound_OpenDevice).
    // The leaf of model 0 that holds the point, -1 for none.
    int32_t (*LeafAtPoint)(const veWorld* world, const veVec3* point);
    // 1 when the segment meets a leaf of the mask in the world or its models.
    int (*SegmentBlocked)(veWorld* world, const veVec3* from, const veVec3* to, int32_t contentsMask);
    // Whether leaf a can see leaf b (veWorld_TestLeafVisibility).
    int (*LeafCanSee)(veWorld* world, int32_t a, int32_t b);
};

struct veModuleTable {
    veWorldEntries world;
    veLightEntries light;
    veVisEntries vis;
    veUserPolyEntries userPolys;
    veActorEntries actor;
    veMotionEntries motion;
    veLogoEntries logo;
    veSoundEntries sound;
};

// 1 when the table holds every entry the engine calls (and no half pair);
// otherwise 0 after one error-log entry per fault, each naming the entry.
int veModules_CheckEngine(const veModuleTable* table);
// The same for what a world and its level reader call.
int veModules_CheckWorld(const veModuleTable* table);
// The same for what the sound device calls.
int veModules_CheckSound(const veModuleTable* table);

// The checker the checks above run, for other tables of entry points handed
// over at creation (Game/GameImports.h): each fault adds one error-log entry
// under source, "<table>: falta la entrada <entry>" or "<table>: entradas que
// van juntas a medias: <a> / <b>", and Result is 1 only while none was found.
// source and table must outlive the checker.
class veModuleChecker {
public:
    veModuleChecker(const char* source, const char* table) : source_(source), table_(table) {}
    void Require(bool present, int line, const char* entry);
    void Pair(bool first, bool second, int line, const char* entries);
    // A table that was not given at all: "<table>: no se ha dado la tabla."
    void NoTable(int line);
    int Result() const { return ok_ ? 1 : 0; }

private:
    const char* source_;
    const char* table_;
    bool ok_ = true;
};

// Checks an entry of the table named table (a pointer, entry its field path).
#define VE_MODULE_REQUIRE(checker, table, entry) (checker).Require((table)->entry != nullptr, __LINE__, #entry)
#define VE_MODULE_PAIR(checker, table, a, b) \
    (checker).Pair((table)->a != nullptr, (table)->b != nullptr, __LINE__, #a " / " #b)

// A module's setter of its links: copies *links into *installed when
// check(checker, links) finds every entry the module needs, each fault
// logged under source by the checker of the table named table; a null links
// is refused the same way. 1 when installed, else 0 with *installed as it
// was.
template <class Links, class Check>
int veModule_SetLinks(const char* source, const char* table, const Links* links, Links* installed, Check check)
{
    veModuleChecker checker(source, table);
    if (!links) {
        checker.NoTable(__LINE__);
        return 0;
    }
    check(checker, links);
    if (!checker.Result())
        return 0;
    *installed = *links;
    return 1;
}
