#pragma once
// What every reader of the level's configuration entities shares. Such an
// entity has no presence in the game world: it carries settings (weapons,
// player start, sound sets, head-up display, key commands, fog, cameras)
// that its class's reader copies into program-wide values at each level
// load, after the world was built and before the server spawns the level's
// ordinary entities. A reader writes its defaults first, then overrides them
// from the entities of its class; a level without the class keeps the
// defaults.
//
// Fields are taken by their place in the class's declaration: place 0 is the
// origin, then the class's own fields in order. A place the class does not
// declare, or declares with another type, or a float that is not finite,
// gives the reader's default for that field: a level made for another
// version of a class never feeds the game garbage.
#include <cstddef>
#include <cstdint>

#include "Base/Math.h"

struct veWorld;
struct veLevelEntity;
struct veEntityField;
struct veFieldType;

constexpr int kCfgMaxFields = 96;
constexpr size_t kCfgPathSize = 64;

// One entity opened for reading by place.
struct CfgEntity {
    const veWorld* world;
    const uint8_t* data;
    int32_t dataSize;
    int fieldCount;
    const veEntityField* fields[kCfgMaxFields];
};

// 0 when the entity has no class or no data (an entity of an undeclared
// class): every field then reads as its default.
int Cfg_Open(CfgEntity* out, const veWorld* world, const veLevelEntity* entity);
// The same for an entity's data block of the class cls (a spawned element's
// entity data).
int Cfg_OpenData(CfgEntity* out, const veWorld* world, const veFieldType* cls, const void* data);

// Typed reads by place; the fallback is returned for a missing or mistyped
// field. Numbers read an "int" or a "veFloat" field alike (a float is cut
// towards zero for an int); a point reads a "point" or a "color" field.
int32_t Cfg_Int(const CfgEntity* e, int place, int32_t fallback);
float Cfg_Float(const CfgEntity* e, int place, float fallback);
veVec3 Cfg_Point(const CfgEntity* e, int place, veVec3 fallback);
// Null for a missing or mistyped field; an empty text for a blank one.
const char* Cfg_String(const CfgEntity* e, int place);

// The thing a reference field names: a world model (veField_Model), an
// entity's data block (veField_Class); null for a missing, mistyped or
// empty field.
void* Cfg_Ref(const CfgEntity* e, int place, int32_t kind);
// The point a class reference names: the first field of the entity it
// names, when that entity's class begins with a point. 0 without one.
int Cfg_RefPoint(const CfgEntity* e, int place, veVec3* out);

float Cfg_Clamp(float value, float low, float high);
int32_t Cfg_ClampInt(int32_t value, int32_t low, int32_t high);

// Builds "<folder><text>" into out, appending ext when the text does not
// already contain it (compared without regard to case); a null ext appends
// nothing. Cut to size and always terminated. Returns 0 for a null or
// blank text, leaving out as it was.
int Cfg_MakePath(char* out, size_t size, const char* folder, const char* text, const char* ext);

// The entities of a class in the world's order: the first for null, then
// the one after; null at the end or when the level has no such class.
const veLevelEntity* Cfg_Next(veWorld* world, const char* className, const veLevelEntity* previous);
// Each entity of the class opened for reading, in the world's order; an
// entity that does not open reads every field as its default.
template <class Visit>
void Cfg_ForEach(veWorld* world, const char* className, Visit visit)
{
    for (const veLevelEntity* it = Cfg_Next(world, className, nullptr); it; it = Cfg_Next(world, className, it)) {
        CfgEntity e;
        Cfg_Open(&e, world, it);
        visit(&e);
    }
}
int Cfg_Count(veWorld* world, const char* className);
