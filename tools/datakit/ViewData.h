#pragma once
// The demo's teleports, its specific actor and its weapon view: two
// teleport booths that carry the player between the rooms of orvak, a
// guardian figure in the first room that idles and waves when touched, and
// the models of the four weapons as the player sees them in first person
// (a blaster pistol, a drum-fed grenade launcher, a rocket tube and the
// three-barrelled Shredder). Everything is drawn in code.
#include <string>
#include <vector>

#include "datakit/ActorWriter.h"
#include "datakit/LevelWriter.h"

struct DatakitEntry;

namespace datakit {

// Declares "Teletransporte", "SpecificActor" and "VerArma" in their
// readers' field order (once however often it is called).
void View_DeclareClasses(LevelDesc& desc);

struct ViewTeleport {
    veVec3 origin;
    veVec3 half{32, 40, 32};
    veVec3 destination;
    int absolute = 1;
    int iconShown = 1;
    int reusable = 1;
    float delay = 1.0f;
    int effect = 1;
    int forPlayers = 1;
    int forOthers = 0;
    int useKey = 0;
    std::string playerFile;
    std::string name;
};
void View_AddTeleport(LevelDesc& desc, const ViewTeleport& teleport);

struct ViewSpecificActor {
    std::string name;            // entity name
    std::string actor;           // the actor file name
    veVec3 position;
    veVec3 scale{1, 1, 1};
    veVec3 orientation{0, 0, 0};
    std::string defaultMotion = "Idle";
    std::string touchFile;
    std::string shotFile;
    int visible = 1;
    int solid = 0;
    int blocksBots = 0;
    int acceptsShots = 0;
    int lightLevel = 190;
    int shadowType = 0;
    veVec3 margins{0, 0, 0};
    int alwaysDrawn = 1;
};
void View_AddSpecificActor(LevelDesc& desc, const ViewSpecificActor& actor);

// The VerArma entity and the player start's weapon-view switch.
void View_AddWeaponView(LevelDesc& desc);

// Orvak's teleports between the rooms, its guardian and its weapon view.
void View_AddOrvak(LevelDesc& desc);

// The files these read: the guardian "actors/guardian.act" with its idle
// and wave motions, the teleport booth "actors/teletrans.act", the weapon
// models "armas/blaster.act", "glaunch.act", "rlaunch.act",
// "shredder.act", and the guardian's command file. Added before the index
// tables' stand-ins, which then leave these names alone.
void View_AddDemoFiles(std::vector<DatakitEntry>& tree);

// The weapon model of a slot (0-3), for tests.
ActorBytes View_WeaponModel(int slot);
// The guardian, for tests: a figure with "Idle" and "Saludo".
ActorBytes View_Guardian();

} // namespace datakit
