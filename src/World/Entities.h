#pragma once
// Entity sets and class typedefs. A level carries its entities as counted
// key/value strings in the entity data chunk. An entity of class "%typedef%"
// declares a class named by its "%typename%" key, each other key a field
// (key = field name, value = type name). Every entity of a declared class gets
// a data block laid out by its class and filled from its own keys; entities
// are grouped by class name into the world's entity sets.
//
// Data block layout. Fields follow each other in declaration order with no
// padding, each of its type's size:
//   "int" 4 (int32), "veFloat" / "float" 4, "color" 16 (r, g, b, then 0),
//   "point" 12, and the reference kinds "string", "model", a declared class
//   and "ptr", 4 bytes each.
// A reference field holds a 32-bit handle, never a pointer, so that the
// layout is the one the level declares whatever the program's pointer size:
// handle 0 is null; any other handle names an entry of the world's reference
// table, read back with veEntity_ResolveRef (a "string" field gives the
// entity's value text, a "model" field the world's veBspModel, a class field
// the other entity's data block; "ptr" is always 0). Readers of entity data
// take every offset from veEntity_FieldOffset or veEntity_FindField and never
// from fixed numbers: a level may declare a colour as a point, and the
// offsets of everything after it move.
//
// Source module "Entities\\Entities". Lookups are linear and compare names
// without regard to case.
#include <cstdint>

constexpr const char* kEntitiesSource = "Entities\\Entities";

struct veBspModel;
struct veWorld;

enum : int32_t {
    veField_Int = 0,
    veField_Float = 1,
    veField_Color = 2,
    veField_Point = 3,
    veField_String = 4,
    veField_Model = 5,
    veField_Class = 6,
    veField_Ptr = 7,
};

struct veFieldType;

struct veEntityField {
    char* name;            // own copy of the key
    veFieldType* type;
    int32_t offset;        // bytes into the data block
    veEntityField* next;
};

struct veFieldType {
    char* name;
    int32_t id;            // veField_*
    int32_t size;          // bytes a field of this type takes
    veEntityField* fields; // classes only, in declaration order
    int32_t dataSize;      // classes only: the data block's size
    veFieldType* next;
};

struct veEntityKeyValue {
    veEntityKeyValue* next;
    char* key;
    char* value;
};

struct veLevelEntity {
    veFieldType* cls;          // its declared class, or null
    veEntityKeyValue* pairs;   // in file order
    uint8_t* data;             // dataSize bytes, or null without a class
};

// A set: a list of nodes, the first node being the set itself. The cursor
// (first node only) is the node the last walk returned. The set of all
// entities owns the entities (owner 1); the per-class sets refer to them.
struct veEntityGroup {
    veEntityGroup* next;
    veEntityGroup* cursor;
    int32_t owner;
    veLevelEntity* entity;     // null only in an empty set
};

// What the entity module keeps per world: the type list (newest first) and
// the table that reference handles index.
struct veEntityCatalog {
    veFieldType* types;
    void** refs;               // handle h names refs[h - 1]
    uint32_t refCount;
    uint32_t refCapacity;
    // What made the last build step fail, in the level author's terms (which
    // entity, key, value); the build's error-log entry carries it. Empty
    // while nothing failed.
    char failure[112];
};

// Builds the world's sets from its entity data chunk; a world without level
// data or with an empty chunk gets no sets. 0 on failure, with everything
// read so far released.
int veEntity_BuildSets(veWorld* world);
// Frees every set, entity, type and the reference table of the world.
void veEntity_FreeSets(veWorld* world);

// Null name: the set of all entities. Null when no entity of that class was
// grouped (only classes declared with "%typedef%" get a set of their own).
veEntityGroup* veWorld_FindEntitySet(veWorld* world, const char* className);
// Null entity: the first of the set. Otherwise the one after it; null after
// the last, or when the entity is not in the set.
veLevelEntity* veEntity_NextInSet(veEntityGroup* set, const veLevelEntity* entity);
// The "%Name%" value, cut to size - 1 bytes and always terminated; an entity
// without one gives an empty string.
void veEntity_CopyName(const veLevelEntity* entity, int size, char* buffer);

// The entity's data block (null without a class) and its class.
uint8_t* veEntity_GetData(const veLevelEntity* entity);
const veFieldType* veEntity_GetClass(const veLevelEntity* entity);
// The value of the first key equal to key, or null.
const char* veEntity_GetValue(const veLevelEntity* entity, const char* key);

// The first type of that name from the head of the world's type list.
const veFieldType* veEntity_FindType(const veWorld* world, const char* name);
const veEntityField* veEntity_FindField(const veFieldType* cls, const char* fieldName);
// Byte offset of a field in the data blocks of a class, or -1 when the level
// declares no such class or field.
int32_t veEntity_FieldOffset(const veWorld* world, const char* className, const char* fieldName);

// What a reference handle stands for; null for handle 0 or a handle the
// world does not know.
void* veEntity_ResolveRef(const veWorld* world, uint32_t handle);
// The reference held at offset of a data block of the given size; null when
// the offset does not leave 4 bytes in the block.
void* veEntity_ReadRef(const veWorld* world, const uint8_t* data, int32_t dataSize, int32_t offset);
// The field of that name of the entity's class, read as its kind; null when
// the entity's class has no such field of that kind.
const char* veEntity_GetStringField(const veWorld* world, const veLevelEntity* entity, const char* field);
veBspModel* veEntity_GetModelField(const veWorld* world, const veLevelEntity* entity, const char* field);
uint8_t* veEntity_GetClassField(const veWorld* world, const veLevelEntity* entity, const char* field);

// Lower-level steps, offered for tools: define the types and fill the data
// blocks of an entity list already read into the set of all entities.
int veEntity_DefineTypes(veWorld* world, veEntityGroup* all);
int veEntity_FillData(veWorld* world, veEntityGroup* all, veLevelEntity* entity);
