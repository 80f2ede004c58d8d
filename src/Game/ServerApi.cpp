/*
 * Connects the game rules to whichever side owns a ServerApi record. Server_Main registers
 * classes, level functions and controls through the record's operations, while Client_Main sets
 * only the controls. At run time the rules call the wrappers, which do nothing or return null or 0
 * when the operation is not set, so one control process can run on both sides. The collision
 * filters use the same record to tell which element an actor shows.
 */
#include "Game/ServerApi.h"

#include <cstdarg>
#include <cstring>

#include "Base/Text.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/LevelIndex.h"

// The order must be that of RuleClass, because Server_Main pairs name i with spawn[i] and free[i]:
// entry 1 is "Door" and goes with RuleClass_Door. The spelling counts as well, since the server
// looks up the level's entity sets by these names.
const char* const kRuleClassNames[RuleClass_Count] = {
    "DeathMatchStart", "Door", "CommandModel", "MovingPlat", "PhysicsObject", "PhysicsJoint",
    "PhysicalSystem", "ItemHealth", "ItemArmor", "ItemRocket", "ItemRocketAmmo", "ItemGrenade",
    "ItemGrenadeAmmo", "ItemShredder", "ItemShredderAmmo", "ItemBlasterAmmo", "ItemObject",
    "SpecificActor", "Command", "ItemVida", "Teletransporte",
};

namespace {
// Writes all fifteen entries, null ones included, so a process missing from the rules clears its
// place in the table instead of leaving an earlier one there.
void SetControls(ServerApi* api, const GameRules* rules)
{
    if (!api->SetControl)
        return;
    for (int i = 0; i < kControlProcCount; ++i)
        api->SetControl(api->owner, static_cast<int16_t>(i), rules ? rules->controls[i] : nullptr);
}

ElementFilterContext* Context(void* context) { return static_cast<ElementFilterContext*>(context); }
} // namespace

// Adds a class at the end of the table. The first registration of a name wins and a later one is
// ignored, along with its functions.
void ServerApi_AddClass(ClassSlot* slots, int32_t* count, const char* name, SpawnFn spawn, FreeFn free)
{
    if (!name)
        return;
    for (int i = 0; i < *count; ++i)
        if (std::strcmp(slots[i].name, name) == 0)
            return;
    // Tested after the search for the name, so registering a known class again is no error even
    // when the table is full.
    if (*count >= kMaxClasses) {
        Game_Error("[ERROR] No quedan m\xE1s 'slots' libres.\n");
        return;
    }
    ClassSlot& slot = slots[*count];
    veStr_Copy(slot.name, sizeof slot.name, name);
    slot.spawn = spawn;
    slot.free = free;
    ++*count;
}

// Needs a record with AddClass and SetLevel set, as neither is tested. Rules may be null: the
// classes are then registered without functions and the controls are emptied.
void Server_Main(ServerApi* api, const char* levelName, const GameRules* rules)
{
    // Runs before the loop below, so bot classes come first in the registry and their elements are
    // also spawned first.
    if (rules && rules->RegisterBotClasses)
        rules->RegisterBotClasses(api);
    if (rules && rules->ClearPlayerStart)
        rules->ClearPlayerStart();
    Game_Log("Iniciando procesos de 'Server_Main' ...");
    for (int i = 0; i < RuleClass_Count; ++i)
        api->AddClass(api->owner, kRuleClassNames[i], rules ? rules->spawn[i] : nullptr,
                      rules ? rules->free[i] : nullptr);
    // The reset has to come before the fields below are filled in.
    LevelIndex_ResetNames(&LevelIndex_Names);
    veStr_Copy(LevelIndex_Names.gameName, sizeof LevelIndex_Names.gameName, Game_Imports.shell.gameName);
    LevelIndex_SetLevelName(&LevelIndex_Names, levelName);
    LevelIndex_Names.online = Game_Imports.shell.online;
    LevelIndex_Names.localCharacter = Game_Imports.shell.characterNumber;
    Game_Log("Iniciando proceso 'SetWorld' ...");
    // The two functions are handed over, not run: a server calls its level load function in
    // PrepareLevel, when the level starts.
    api->SetLevel(api->owner, Game_SetWorld, Game_FreeWorld, levelName);
    Game_Log("Proceso 'SetWorld' OK");
    Game_Log("Iniciando procesos de Control ...");
    SetControls(api, rules);
    Game_Log("Procesos de Control OK");
    Game_Log("Procesos de 'Server_Main' OK");
}

// The client registers no classes and starts no level; it needs the controls to predict movement.
void Client_Main(ServerApi* api, const GameRules* rules)
{
    Game_Log("Iniciando procesos de 'Client_Main' ...");
    SetControls(api, rules);
    Game_Log("Procesos de 'Client_Main' OK");
}

void ServerApi_PlaySoundAt(ServerApi* api, int sound, const veVec3* position)
{
    if (api && api->PlaySoundAt)
        api->PlaySoundAt(api->owner, sound, position);
}

void ServerApi_Explosion(ServerApi* api, int type, const veVec3* position, int sound)
{
    if (api && api->Explosion)
        api->Explosion(api->owner, type, position, sound);
}

void ServerApi_SetClientScore(ServerApi* api, int slot, int score)
{
    // An element without a client (slot -1: an enemy, an object) has no
    // one to tell; only a slot that should be in use and is not is an error.
    if (slot < 0)
        return;
    if (api && api->SetClientScore)
        api->SetClientScore(api->owner, slot, score);
}

void ServerApi_SetClientHealth(ServerApi* api, int slot, int health)
{
    // An element without a client (slot -1: an enemy, an object) has no
    // one to tell; only a slot that should be in use and is not is an error.
    if (slot < 0)
        return;
    if (api && api->SetClientHealth)
        api->SetClientHealth(api->owner, slot, health);
}

// Unlike score and health, a negative slot is passed on to the operation.
void ServerApi_SetClientWeapon(ServerApi* api, int slot, int weapon)
{
    if (api && api->SetClientWeapon)
        api->SetClientWeapon(api->owner, slot, weapon);
}

// Callers must expect null, which is also the answer when the operation is not set.
MoveCmd* ServerApi_GetClientMove(ServerApi* api, int slot)
{
    return api && api->GetClientMove ? api->GetClientMove(api->owner, slot) : nullptr;
}

Element* ServerApi_ElementOfActor(ServerApi* api, veActor* actor)
{
    return api && api->ElementOfActor ? api->ElementOfActor(api->owner, actor) : nullptr;
}

veWorld* ServerApi_GetWorld(ServerApi* api)
{
    return api && api->GetWorld ? api->GetWorld(api->owner) : nullptr;
}

// The text is formatted here and passed on through "%s", so a percent sign that came in with an
// argument is not read as a format again.
void ServerApi_Printf(ServerApi* api, const char* format, ...)
{
    if (!api || !api->ConsolePrintf)
        return;
    char text[kApiTextSize * 2];
    va_list args;
    va_start(args, format);
    veStr_FormatV(text, sizeof text, format, args);
    va_end(args);
    api->ConsolePrintf(api->owner, "%s", text);
}

// The operation takes finished text, not a format, so the arguments are worked in here.
void ServerApi_SendText(ServerApi* api, int slot, int all, const char* format, ...)
{
    if (!api || !api->SendText)
        return;
    char text[kApiTextSize];
    va_list args;
    va_start(args, format);
    veStr_FormatV(text, sizeof text, format, args);
    va_end(args);
    api->SendText(api->owner, slot, all, text);
}

// Gives 0 without a clock, which a caller cannot tell from the time at the very start.
veFloat ServerApi_GetTime(ServerApi* api)
{
    return api && api->GetGameTime ? api->GetGameTime(api->owner) : 0.0f;
}

void ServerApi_FreeElement(ServerApi* api, Element* element)
{
    if (api && api->FreeElement)
        api->FreeElement(api->owner, element);
}

namespace {
// Whether the actor shows this element: its own actor (client side), or the
// in-process client's actor of the same slot (server side).
bool ShowsElement(ServerApi* api, veActor* actor, const Element* element)
{
    // Needed for elements without an owner: where no element is found for the actor the lookup
    // gives null, and a null element would then match that actor.
    if (!element)
        return false;
    return element->actor == actor || ServerApi_ElementOfActor(api, actor) == element;
}
} // namespace

// Returns 0 for an actor to pass through and 1 for one to collide with. A shot passes its own
// actor and that of the player who owns it but meets all others; a hit without an actor, such as a
// world model, counts.
int Element_IgnoreSelfAndOwner(veBspModel*, veActor* actor, void* context)
{
    if (!actor || !context)
        return 1;
    ElementFilterContext* c = Context(context);
    // The owner is read through moving below, so a null one must be caught here.
    if (!c->moving)
        return 1;
    return !ShowsElement(c->api, actor, c->moving) && !ShowsElement(c->api, actor, c->moving->owner);
}

// As above, but the owner is not spared. A null moving element needs no test, because ShowsElement
// answers false for it and the actor then counts.
int Element_IgnoreSelf(veBspModel*, veActor* actor, void* context)
{
    if (!actor || !context)
        return 1;
    ElementFilterContext* c = Context(context);
    return !ShowsElement(c->api, actor, c->moving);
}
