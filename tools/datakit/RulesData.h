#pragma once
// The level pieces of the game rules' entity classes, and the demo level's
// set of them: a pushable crate in a physical system in the second room,
// and in the first a switch volume with a spinning icon and a wall button
// that run the command files switching the bolt corner's light, corona
// and hum.
#include <string>
#include <vector>

#include "datakit/Collection.h"
#include "datakit/LevelWriter.h"

namespace datakit {

// The classes' declarations, their fields in the order the rules read them
// (once however often it is called): "PhysicsObject", "PhysicsJoint",
// "PhysicalSystem", "CommandModel" and "Command".
void Rules_DeclareClasses(LevelDesc& desc);

// A model reference: an entity "<name>" holding model number n.
void Rules_AddModelRef(LevelDesc& desc, const std::string& name, int model);

struct RulesPhysicsObject {
    std::string name = "caja1";
    int model = 2;                     // the model's reference is "<name>_modelo"
    veVec3 origin{0, 0, 0};            // the body's place: the model's centre
    float mass = 1;
    int gravity = 1;
    int externalForces = 0;
    float linearDamping = 0;
    float angularDamping = 0;
    std::string next;                  // the next object of a system's chain
    float pushHold = 1;
    float pullHold = 1;
    int liftAbove = 0;
    int liftBelow = 0;
    int hintBox = 0;
    float boxScale = 0;
    // The box is the model's bounds less 128 on every side, plus these.
    veVec3 boxMaxOffset{128, 128, 128};
    veVec3 boxMinOffset{-128, -128, -128};
    std::string triggerModel;          // a model reference's name; empty: none
    std::string commandFile;
    int floats = 0;
    int botsCanPush = 0;
    int fallsWhenHit = 0;
};
// The object's entity and its model reference; the classes must be declared.
void Rules_AddPhysicsObject(LevelDesc& desc, const RulesPhysicsObject& object);

struct RulesPhysicsJoint {
    std::string name = "union1";
    veVec3 origin{0, 0, 0};
    std::string first, second, next;
    float rigidity = 1;
    int type = 0;
};
void Rules_AddPhysicsJoint(LevelDesc& desc, const RulesPhysicsJoint& joint);
void Rules_AddPhysicalSystem(LevelDesc& desc, const std::string& name, const std::string& firstObject,
                             const std::string& firstJoint);

struct RulesCommandModel {
    std::string name = "boton1";
    int model = 3;                     // the model's reference is "<name>_modelo"
    int needsUseKey = 0;
    veVec3 origin{0, 0, 0};
    std::string touchFile;
    std::string shotFile;
    int actionKeyOrder = 0;
    int debounceMode = 0;
};
void Rules_AddCommandModel(LevelDesc& desc, const RulesCommandModel& model);

struct RulesCommand {
    std::string name = "comando1";
    veVec3 origin{0, 0, 0};
    std::string file;
    int needsUseKey = 0;
    int hintBox = 0;
    veVec3 half{20, 20, 20};
    int enabled = 1;
    int reusable = 1;
    float rearmDelay = 1;
    int visibility = 0;
    int icon = 1;
    int actionKeyOrder = 0;
    int debounceMode = 0;
};
void Rules_AddCommand(LevelDesc& desc, const RulesCommand& command);

// Sets a field of the entity of that name (added when missing).
void Rules_SetNamedField(LevelDesc& desc, const std::string& name, const std::string& key, const std::string& value);

// The demo level's pieces, added to the level "orvak" once it stands +y up.
void Rules_AddOrvakPieces(LevelDesc& desc);
// The command files those pieces run, under "comandos\".
std::vector<DatakitEntry> Rules_OrvakCommandFiles();

} // namespace datakit
