// Entity sets and class typedefs: reading the entity data chunk, the type
// list, the data blocks and the per-class sets.
#include "World/Entities.h"

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Reader.h"
#include "Base/Text.h"
#include "World/World.h"
#include "World/WorldRecord.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Source name under which BuildFailed logs its entry; it is also handed to each VE_ERROR call
// here.
const char* const kModule = kEntitiesSource;

constexpr const char* kClassKey = "classname";
constexpr const char* kTypedefClass = "%typedef%";
constexpr const char* kTypeNameKey = "%typename%";
constexpr const char* kNameKey = "%Name%";
constexpr const char* kModelKey = "Model";
// A class's data block stays well inside what offsets in 32 bits can reach.
constexpr int64_t kMaxClassDataSize = 1 << 24;

struct BuiltIn {
    const char* name;
    int32_t id;
    int32_t size;
};

// Pushed in this order, each at the head of the list.
constexpr BuiltIn kBuiltIns[] = {
    {"int", veField_Int, 4},       {"veFloat", veField_Float, 4}, {"color", veField_Color, 16},
    {"point", veField_Point, 12},  {"string", veField_String, 4}, {"ptr", veField_Ptr, 4},
    {"model", veField_Model, 4},
};
// A field whose type is a declared class holds a handle to another entity's block, not the block
// itself. Its size is therefore known before that class's own fields are, and a class can have a
// field of its own type.
constexpr int32_t kClassFieldSize = 4;

// Notes why the build fails, in the level author's terms; the first cause
// found is kept, since the callers above it only know less.
void Fail(veEntityCatalog* catalog, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Fail(veEntityCatalog* catalog, const char* format, ...)
{
    // The catalog is allocated cleared, so a non-zero first byte means a cause is already
    // recorded. A null catalog is accepted and the message dropped.
    if (!catalog || catalog->failure[0])
        return;
    // The cause is formatted on its own first and then prefixed. The prefix takes 11 characters
    // and the terminator one, so 100 of the 112 bytes are left for the cause.
    char text[sizeof catalog->failure];
    va_list args;
    va_start(args, format);
    veStr_FormatV(text, sizeof text, format, args);
    va_end(args);
    veStr_Format(catalog->failure, sizeof catalog->failure, " entities: %s", text);
}

// Returns a heap copy of length bytes plus a terminator, owned by the caller, or null when memory
// runs out. The source needs no terminator of its own.
char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(veHeap_Allocate(length + 1));
    if (!copy)
        return nullptr;
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* CopyString(const char* text) { return CopyText(text, std::strlen(text)); }

// Takes a null entity as one without pairs. When a key occurs twice the earlier pair wins. The
// result points into the pair itself, so it lives as long as the entity and must not be freed by
// the caller.
const char* FirstValue(const veLevelEntity* e, const char* key)
{
    for (const veEntityKeyValue* kv = e ? e->pairs : nullptr; kv; kv = kv->next)
        if (veStr_ICompare(kv->key, key) == 0)
            return kv->value;
    return nullptr;
}

bool IsTypedef(const veLevelEntity* e)
{
    const char* cls = FirstValue(e, kClassKey);
    return cls && veStr_ICompare(cls, kTypedefClass) == 0;
}

// Releases the pairs, their strings and the data block. The class in e->cls is left alone because
// it belongs to the catalog and is shared by the entities of that class.
void FreeEntity(veLevelEntity* e)
{
    if (!e)
        return;
    veEntityKeyValue* kv = e->pairs;
    while (kv) {
        // The next pointer is saved first, since kv is gone by the time the loop moves on.
        veEntityKeyValue* next = kv->next;
        veHeap_Free(kv->key);
        veHeap_Free(kv->value);
        veHeap_Free(kv);
        kv = next;
    }
    veHeap_Free(e->data);
    veHeap_Free(e);
}

// Frees the type with its field list. The type each field refers to is another entry of the
// catalog's list and is freed by the walk over that list, not here.
void FreeType(veFieldType* t)
{
    veEntityField* f = t->fields;
    while (f) {
        veEntityField* next = f->next;
        veHeap_Free(f->name);
        veHeap_Free(f);
        f = next;
    }
    veHeap_Free(t->name);
    veHeap_Free(t);
}

// The first node is the set record itself, so it is freed along with the rest. Pass entities as
// true for the set of all entities alone: the class sets hold the same entity pointers, and
// freeing through both would free them twice.
void FreeNodes(veEntityGroup* group, bool entities)
{
    while (group) {
        veEntityGroup* next = group->next;
        if (entities)
            FreeEntity(group->entity);
        veHeap_Free(group);
        group = next;
    }
}

veEntityGroup* NewGroup(int32_t owner)
{
    veEntityGroup* g = static_cast<veEntityGroup*>(veHeap_AllocateClear(sizeof(veEntityGroup)));
    if (g)
        g->owner = owner;
    return g;
}

// Appends after *tail (the set's last node); the first entity fills the set
// record itself.
int Append(veEntityGroup* set, veEntityGroup** tail, veLevelEntity* e)
{
    // No entity and no next node marks an empty set. This branch also gives *tail its first value,
    // so the caller may start with a null tail, as the class sets do.
    if (!set->entity && !set->next) {
        set->entity = e;
        *tail = set;
        return 1;
    }
    // If the node can't be allocated, the set and *tail stay as they were and e still belongs to
    // the caller.
    veEntityGroup* node = NewGroup(set->owner);
    if (!node)
        return 0;
    node->entity = e;
    (*tail)->next = node;
    *tail = node;
    return 1;
}

// A counted string: length (counting the terminator the bytes include),
// then the bytes. The copy is terminated whatever the bytes hold.
char* ReadCounted(veReader& r)
{
    const int32_t length = r.i32();
    if (!r.ok() || length < 0 || !r.fits(static_cast<uint64_t>(length), 1))
        return nullptr;
    const uint8_t* bytes = r.view(static_cast<size_t>(length));
    if (!bytes)
        return nullptr;
    // The terminator is dropped from the count because CopyText adds one. Length 4 with the bytes
    // a, b, c, 0 gives 3, and length 3 without a terminator gives 3 as well.
    size_t used = static_cast<size_t>(length);
    if (used > 0 && bytes[used - 1] == 0)
        --used;
    return CopyText(reinterpret_cast<const char*>(bytes), used);
}

// Reads a pair count and then that many key and value strings, keeping the pairs in file order.
// The caller gets either a complete entity, which it owns, or null with the cause noted and the
// partial entity freed.
veLevelEntity* ReadEntity(veReader& r, veEntityCatalog* catalog, int32_t index)
{
    const size_t at = r.pos;
    const int32_t pairCount = r.i32();
    // A pair takes at least its two length words.
    if (!r.ok() || pairCount < 0 || !r.fits(static_cast<uint64_t>(pairCount), 8)) {
        Fail(catalog, "entity %d: pair count %d at byte %zu past the %zu bytes of entity data", index, pairCount, at,
             r.size);
        return nullptr;
    }
    veLevelEntity* e = static_cast<veLevelEntity*>(veHeap_AllocateClear(sizeof(veLevelEntity)));
    if (!e) {
        Fail(catalog, "out of memory at entity %d", index);
        return nullptr;
    }
    // link points at the pointer to fill next, first e->pairs and then the next member of the last
    // pair, so appending needs no special case for the first pair.
    veEntityKeyValue** link = &e->pairs;
    for (int32_t i = 0; i < pairCount; ++i) {
        veEntityKeyValue* kv = static_cast<veEntityKeyValue*>(veHeap_AllocateClear(sizeof(veEntityKeyValue)));
        if (!kv) {
            Fail(catalog, "out of memory at entity %d", index);
            FreeEntity(e);
            return nullptr;
        }
        *link = kv;
        // The pair is already in the list before its strings are read, so that FreeEntity reaches
        // it if one of the reads fails.
        link = &kv->next;
        const size_t pairAt = r.pos;
        kv->key = ReadCounted(r);
        // The value is read only after its key succeeded. A failed key leaves the value null too,
        // so the single test below covers both.
        kv->value = kv->key ? ReadCounted(r) : nullptr;
        if (!kv->value) {
            Fail(catalog, "entity %d: pair %d of %d at byte %zu runs past the %zu bytes of entity data", index, i,
                 pairCount, pairAt, r.size);
            FreeEntity(e);
            return nullptr;
        }
    }
    return e;
}

// Puts the new type at the head of the list, where FindTypeIn starts. A later type hides an
// earlier one of the same name, so a level class named like a built-in type is the one found.
veFieldType* PushType(veEntityCatalog* catalog, const char* name, int32_t id, int32_t size)
{
    veFieldType* t = static_cast<veFieldType*>(veHeap_AllocateClear(sizeof(veFieldType)));
    if (!t)
        return nullptr;
    t->name = CopyString(name);
    // The type is linked in only once its name exists, because FindTypeIn compares the name of
    // each entry it passes.
    if (!t->name) {
        veHeap_Free(t);
        return nullptr;
    }
    t->id = id;
    t->size = size;
    t->next = catalog->types;
    catalog->types = t;
    return t;
}

veFieldType* FindTypeIn(const veEntityCatalog* catalog, const char* name)
{
    for (veFieldType* t = catalog ? catalog->types : nullptr; t; t = t->next)
        if (veStr_ICompare(t->name, name) == 0)
            return t;
    return nullptr;
}

// A new handle for a pointer; 0 on failure (and for a null pointer).
uint32_t AddRef(veEntityCatalog* catalog, void* target)
{
    if (!target)
        return 0;
    // The table starts at 64 entries and doubles when full. refs is replaced only after the larger
    // table is there, so a failed growth leaves the catalog's pointer and capacity unchanged.
    if (catalog->refCount == catalog->refCapacity) {
        const uint32_t capacity = catalog->refCapacity ? catalog->refCapacity * 2 : 64;
        void** grown = static_cast<void**>(veHeap_Realloc(catalog->refs, sizeof(void*) * capacity));
        if (!grown)
            return 0;
        catalog->refs = grown;
        catalog->refCapacity = capacity;
    }
    // The count after the increment is the handle: the first target goes to refs[0] and gets
    // handle 1, which keeps 0 free for null. The same pointer added twice gets two handles.
    catalog->refs[catalog->refCount++] = target;
    return catalog->refCount;
}

// The first entity, in file order, whose first "%Name%" equals name.
veLevelEntity* FindNamed(veEntityGroup* all, const char* name)
{
    for (veEntityGroup* n = all; n; n = n->next) {
        const char* own = FirstValue(n->entity, kNameKey);
        if (own && veStr_ICompare(own, name) == 0)
            return n->entity;
    }
    return nullptr;
}

// "entity 12 \"door1\"" (its "%Name%"), else "entity 12 of class \"Door\"":
// what a level author can find the entity by. Index in file order from 0.
struct EntityLabel {
    // The text is held in a struct returned by value, so LabelOf(...).text stays valid until the
    // Fail call using it has ended. The longer form needs at most 54 bytes: 27 of fixed letters
    // and spaces with a ten-digit index, 26 for the quoted name, and the terminator.
    char text[64];
};

EntityLabel LabelOf(veEntityGroup* all, const veLevelEntity* e)
{
    // Counts nodes of the whole list, type declarations included, so the number agrees with the
    // index ReadEntity puts in its messages.
    int index = 0;
    for (veEntityGroup* n = all; n && n->entity != e; n = n->next)
        ++index;
    EntityLabel label {};
    const char* name = FirstValue(e, kNameKey);
    const char* cls = FirstValue(e, kClassKey);
    if (name && *name)
        veStr_Format(label.text, sizeof label.text, "entity %d \"%.24s\"", index, name);
    else
        veStr_Format(label.text, sizeof label.text, "entity %d of class \"%.24s\"", index, cls ? cls : "");
    return label;
}

// count must be 1 or 3, as v holds three numbers. Numbers missing from the text stay 0, so "1 2"
// read as three gives 1, 2, 0.
void ParseFloats(const char* text, float* out, int count)
{
    double v[3] = {0, 0, 0};
    if (count == 1)
        std::sscanf(text, "%lf", &v[0]);
    else
        std::sscanf(text, "%lf %lf %lf", &v[0], &v[1], &v[2]);
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float>(v[i]);
}

// "*12" and "12" both name model 12; -1 for anything else.
int ParseModelNumber(const char* text)
{
    if (*text == '*')
        ++text;
    // end equal to text means that no digits were read. Testing it is what tells unreadable text
    // from a real 0.
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || n < 0 || n >= kMaxBspModels)
        return -1;
    return static_cast<int>(n);
}

int StoreRef(veEntityCatalog* catalog, uint8_t* at, void* target)
{
    // A null target legitimately gives handle 0 and is stored as such. Handle 0 for a non-null
    // target means the table could not grow, and that alone is a failure.
    const uint32_t handle = AddRef(catalog, target);
    if (target && !handle)
        return 0;
    // Copied as bytes, since the destination is a place inside a raw byte block and not a uint32_t
    // object.
    std::memcpy(at, &handle, sizeof(handle));
    return 1;
}

// owner: the entity whose field this is, named in a failure.
int FillField(veWorld* world, veEntityGroup* all, const veEntityField* field, const char* value, uint8_t* at,
              const veLevelEntity* owner)
{
    veEntityCatalog* catalog = world->entities;
    switch (field->type->id) {
    case veField_Int: {
        int32_t v = 0;
        std::sscanf(value, "%d", &v);
        std::memcpy(at, &v, sizeof(v));
        return 1;
    }
    case veField_Float: {
        float v = 0;
        ParseFloats(value, &v, 1);
        std::memcpy(at, &v, sizeof(v));
        return 1;
    }
    case veField_Color: {
        // Four floats are written but three are parsed, which leaves the fourth at 0 and fills all
        // 16 bytes of the field.
        float v[4] = {0, 0, 0, 0};
        ParseFloats(value, v, 3);
        std::memcpy(at, v, sizeof(v));
        return 1;
    }
    case veField_Point: {
        float v[3] = {0, 0, 0};
        ParseFloats(value, v, 3);
        std::memcpy(at, v, sizeof(v));
        return 1;
    }
    case veField_String:
        // The handle refers to the pair's own value text, not to a copy, so the string lives
        // exactly as long as the entity.
        return StoreRef(catalog, at, const_cast<char*>(value));
    case veField_Ptr:
        std::memset(at, 0, 4);
        return 1;
    // Resolved in two steps: the value names an entity, and that entity's "Model" key gives the
    // number. With the value "lift1" and an entity of that name whose "Model" is "*3", the field
    // refers to bspModels[3].
    case veField_Model: {
        const veLevelEntity* named = FindNamed(all, value);
        const char* number = named ? FirstValue(named, kModelKey) : nullptr;
        if (!named)
            Fail(catalog, "%s: model field \"%.24s\" names no entity \"%.24s\"", LabelOf(all, owner).text,
                 field->name, value);
        else if (!number)
            Fail(catalog, "%s: model field \"%.24s\": entity \"%.24s\" has no \"Model\" key",
                 LabelOf(all, owner).text, field->name, value);
        if (!number) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        // Only models the level has: a field must never point past them.
        const int index = ParseModelNumber(number);
        // Without level data the count is 0, so every index is rejected before world->bsp is used
        // below. With 13 models "*12" is the last one accepted.
        const int32_t models = world->bsp ? world->bsp->modelCount : 0;
        if (index < 0 || index >= models) {
            Fail(catalog, "%s: model field \"%.24s\": model \"%.12s\" of \"%.24s\", the level has %d models",
                 LabelOf(all, owner).text, field->name, number, value, models);
            VE_ERROR(kModule, nullptr);
            return 0;
        }
        return StoreRef(catalog, at, &world->bsp->bspModels[index]);
    }
    case veField_Class: {
        const veLevelEntity* named = FindNamed(all, value);
        if (!named) {
            Fail(catalog, "%s: field \"%.24s\" of class \"%.24s\" names no entity \"%.24s\"",
                 LabelOf(all, owner).text, field->name, field->type->name, value);
            return 0;
        }
        // The other entity's block must already be allocated, or the handle would be 0 for an
        // entity that comes later in the file. If the named entity has no class its data is null
        // and the field reads back as null.
        return StoreRef(catalog, at, named->data);
    }
    default:
        Fail(catalog, "%s: field \"%.24s\" of unknown type id %d", LabelOf(all, owner).text, field->name, field->type->id);
        VE_ERROR(kModule, nullptr);
        return 0;
    }
}

// Gives each entity of a declared class its class and a zeroed block, leaving the filling to a
// later pass. Fields for which an entity has no key therefore stay 0, which for a reference field
// means null.
int AllocateData(veEntityCatalog* catalog, veEntityGroup* all)
{
    for (veEntityGroup* n = all; n; n = n->next) {
        veLevelEntity* e = n->entity;
        if (!e)
            continue;
        const char* cls = FirstValue(e, kClassKey);
        veFieldType* type = cls ? FindTypeIn(catalog, cls) : nullptr;
        // Only declared classes lay out data blocks; an entity whose class
        // name is a built-in type name is an entity without a class.
        if (!type || type->id != veField_Class)
            continue;
        e->cls = type;
        // A class without fields still gets 4 bytes, so its entities have a non-null block and can
        // be the target of a class field.
        e->data = static_cast<uint8_t*>(veHeap_AllocateClear(static_cast<size_t>(type->dataSize > 0 ? type->dataSize : 4)));
        if (!e->data) {
            Fail(catalog, "%s: out of memory for %d bytes of data", LabelOf(all, e).text, type->dataSize);
            VE_ERROR(kModule, nullptr);
            return 0;
        }
    }
    return 1;
}

// The build's own entry, carrying what failed, then everything read so far
// released. Always 0.
int BuildFailed(veWorld* world, int line)
{
    // Starts empty because the catalog itself may be what could not be allocated. The cause is
    // taken out here since veEntity_FreeSets releases the catalog that holds it.
    char text[sizeof veEntityCatalog::failure] = "";
    if (world->entities)
        veStr_Copy(text, sizeof text, world->entities->failure);
    veError_Add(kModule, line, text);
    veEntity_FreeSets(world);
    return 0;
}

} // namespace

// Works in two passes: first every class name is entered, then the fields are resolved. A class
// can thus use one declared further down, or itself. world->entities must exist, and on failure
// the types entered so far stay in the catalog for veEntity_FreeSets.
int veEntity_DefineTypes(veWorld* world, veEntityGroup* all)
{
    veEntityCatalog* catalog = world->entities;
    for (const BuiltIn& b : kBuiltIns)
        if (!PushType(catalog, b.name, b.id, b.size)) {
            Fail(catalog, "out of memory for the built-in types");
            return 0;
        }
    for (veEntityGroup* n = all; n; n = n->next) {
        if (!n->entity || !IsTypedef(n->entity))
            continue;
        const char* name = FirstValue(n->entity, kTypeNameKey);
        if (!name || !*name) {
            Fail(catalog, "%s: \"%%typedef%%\" without a \"%%typename%%\"", LabelOf(all, n->entity).text);
            return 0;
        }
        if (!PushType(catalog, name, veField_Class, kClassFieldSize)) {
            Fail(catalog, "out of memory at class \"%.24s\"", name);
            return 0;
        }
    }
    for (veEntityGroup* n = all; n; n = n->next) {
        if (!n->entity || !IsTypedef(n->entity))
            continue;
        veFieldType* cls = FindTypeIn(catalog, FirstValue(n->entity, kTypeNameKey));
        if (!cls)
            return 0;
        // Starts at the end of any fields the type already has. Two declarations of the same name
        // both find the newest type of that name, so the second adds its fields after those of the
        // first.
        veEntityField** link = &cls->fields;
        while (*link)
            link = &(*link)->next;
        for (const veEntityKeyValue* kv = n->entity->pairs; kv; kv = kv->next) {
            if (veStr_ICompare(kv->key, kClassKey) == 0 || veStr_ICompare(kv->key, kTypeNameKey) == 0)
                continue;
            // The built-in type is listed as "veFloat", so "float" is mapped to it before the
            // lookup. A failure below still quotes the text of the level.
            const char* typeName = veStr_ICompare(kv->value, "float") == 0 ? "veFloat" : kv->value;
            veFieldType* type = FindTypeIn(catalog, typeName);
            if (!type) {
                Fail(catalog, "class \"%.24s\": field \"%.24s\" of unknown type \"%.24s\"", cls->name, kv->key,
                     kv->value);
                return 0;
            }
            // The sum is made in 64 bits, so it can't overflow before the comparison. dataSize
            // itself thus stays at or below 16777216 and fits its 32 bits.
            if (cls->dataSize + int64_t{type->size} > kMaxClassDataSize) {
                Fail(catalog, "class \"%.24s\": data block past %lld bytes at field \"%.24s\"", cls->name,
                     static_cast<long long>(kMaxClassDataSize), kv->key);
                return 0;
            }
            veEntityField* f = static_cast<veEntityField*>(veHeap_AllocateClear(sizeof(veEntityField)));
            if (!f) {
                Fail(catalog, "out of memory at class \"%.24s\"", cls->name);
                return 0;
            }
            *link = f;
            link = &f->next;
            f->name = CopyString(kv->key);
            if (!f->name) {
                Fail(catalog, "out of memory at class \"%.24s\"", cls->name);
                return 0;
            }
            f->type = type;
            // The offset is the block size before this field is added. An int, a color and a point
            // in that order get offsets 0, 4 and 20, and the block ends up 32 bytes long.
            f->offset = cls->dataSize;
            cls->dataSize += type->size;
        }
    }
    return 1;
}

// Needs the class and block set by AllocateData. An entity without a class has nothing to fill and
// counts as success.
int veEntity_FillData(veWorld* world, veEntityGroup* all, veLevelEntity* e)
{
    if (!e || !e->cls)
        return 1;
    for (const veEntityKeyValue* kv = e->pairs; kv; kv = kv->next) {
        // Keys starting with '%', such as "%Name%", describe the entity itself and need no
        // matching field. Any other key must be a field of the class, or the build fails.
        if (veStr_ICompare(kv->key, kClassKey) == 0 || kv->key[0] == '%')
            continue;
        const veEntityField* field = veEntity_FindField(e->cls, kv->key);
        if (!field) {
            Fail(world->entities, "%s: key \"%.24s\" is no field of class \"%.24s\"", LabelOf(all, e).text, kv->key,
                 e->cls->name);
            return 0;
        }
        // A key given twice writes to the same offset twice, so the later value stays in the
        // block.
        if (!FillField(world, all, field, kv->value, e->data + field->offset, e)) {
            VE_ERROR(kModule, nullptr);
            return 0;
        }
    }
    return 1;
}

int veEntity_BuildSets(veWorld* world)
{
    if (!world) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // Set before the early return, so a world without entity data has no sets to find.
    world->entitySetCount = 0;
    const veBspData* bsp = world->bsp;
    if (!bsp || bsp->entityDataSize <= 0 || !bsp->entityData)
        return 1;

    world->entities = static_cast<veEntityCatalog*>(veHeap_AllocateClear(sizeof(veEntityCatalog)));
    veEntityGroup* all = NewGroup(1);
    // No pair is recorded yet at this point, so veEntity_FreeSets would not reach the group and it
    // is freed here.
    if (!world->entities || !all) {
        veHeap_Free(all);
        return BuildFailed(world, __LINE__);
    }
    // Pair 0 from the start, so that a failure anywhere frees what was read.
    world->entitySets[0] = veEntitySetPair{nullptr, all};
    world->entitySetCount = 1;

    veReader r(bsp->entityData, static_cast<size_t>(bsp->entityDataSize));
    const int32_t count = r.i32();
    // Each entity takes at least the 4 bytes of its pair count, so 100 entities need 400 bytes.
    // The test rejects an oversized count before the loop allocates anything for it.
    int ok = r.ok() && count >= 0 && r.fits(static_cast<uint64_t>(count), 4);
    if (!ok)
        Fail(world->entities, "entity count %d past the %d bytes of entity data", count, bsp->entityDataSize);
    veEntityGroup* tail = all;
    for (int32_t i = 0; ok && i < count; ++i) {
        veLevelEntity* e = ReadEntity(r, world->entities, i);
        if (e && !Append(all, &tail, e))
            Fail(world->entities, "out of memory at entity %d", i);
        // A failed Append leaves tail on the previous node, so tail->entity differs from e. The
        // entity is then in no list and has to be freed here.
        if (!e || tail->entity != e) {
            FreeEntity(e);
            ok = 0;
        }
    }
    if (!ok)
        return BuildFailed(world, __LINE__);

    // The order matters: classes need their full size before blocks are allocated, and all blocks
    // must exist before any is filled, since a class field may refer to an entity further down the
    // list.
    if (!veEntity_DefineTypes(world, all) || !AllocateData(world->entities, all))
        return BuildFailed(world, __LINE__);
    for (veEntityGroup* n = all; n; n = n->next) {
        if (!veEntity_FillData(world, all, n->entity))
            return BuildFailed(world, __LINE__);
    }

    // Remembers the last node of each class set, so entities are appended in file order without
    // walking the set. Entry 0 stays unused, as the set of all entities is complete by now.
    veEntityGroup* tails[kWorldMaxEntitySets] = {};
    for (veEntityGroup* n = all; n; n = n->next) {
        veLevelEntity* e = n->entity;
        if (!e || !e->cls)
            continue;
        int pair = -1;
        // Starts at 1 because pair 0 is the set of all entities and has no class name to compare.
        for (int i = 1; i < world->entitySetCount && pair < 0; ++i)
            if (veStr_ICompare(world->entitySets[i].className, e->cls->name) == 0)
                pair = i;
        if (pair < 0) {
            // Pair 0 counts towards the limit, which leaves room for kWorldMaxEntitySets - 1
            // classes.
            if (world->entitySetCount >= kWorldMaxEntitySets) {
                Fail(world->entities, "%s: class \"%.24s\" would be set %d, past the %d a world holds",
                     LabelOf(all, e).text, e->cls->name, world->entitySetCount, kWorldMaxEntitySets);
                return BuildFailed(world, __LINE__);
            }
            veEntityGroup* set = NewGroup(0);
            if (!set)
                return BuildFailed(world, __LINE__);
            // The count is raised only once the set exists, so veEntity_FreeSets finds a group in
            // each pair it visits. The class name is borrowed from the type and not copied.
            pair = world->entitySetCount++;
            world->entitySets[pair] = veEntitySetPair{e->cls->name, set};
        }
        if (!Append(world->entitySets[pair].group, &tails[pair], e))
            return BuildFailed(world, __LINE__);
    }
    return 1;
}

// Also cleans up a partly finished build: it goes by the pairs counted so far and frees the
// catalog even when there are none. Data blocks, value strings and handles obtained earlier are no
// longer valid afterwards.
void veEntity_FreeSets(veWorld* world)
{
    if (!world)
        return;
    // The class sets give up their nodes alone; the entities they share are freed once, through
    // pair 0.
    for (int i = 1; i < world->entitySetCount; ++i)
        FreeNodes(world->entitySets[i].group, false);
    if (world->entitySetCount > 0)
        FreeNodes(world->entitySets[0].group, true);
    for (int i = 0; i < world->entitySetCount; ++i)
        world->entitySets[i] = veEntitySetPair{nullptr, nullptr};
    world->entitySetCount = 0;
    if (veEntityCatalog* catalog = world->entities) {
        veFieldType* t = catalog->types;
        while (t) {
            veFieldType* next = t->next;
            FreeType(t);
            t = next;
        }
        // Only the table goes. Its entries point to value strings and data blocks, freed with
        // their entities, and to models that belong to the level data.
        veHeap_Free(catalog->refs);
        veHeap_Free(catalog);
        world->entities = nullptr;
    }
}

veEntityGroup* veWorld_FindEntitySet(veWorld* world, const char* className)
{
    if (!world || world->entitySetCount <= 0)
        return nullptr;
    // This set also holds the type declarations and the entities without a class, which are in no
    // class set.
    if (!className)
        return world->entitySets[0].group;
    for (int i = 1; i < world->entitySetCount; ++i)
        if (veStr_ICompare(world->entitySets[i].className, className) == 0)
            return world->entitySets[i].group;
    return nullptr;
}

// The set keeps its place in cursor, so a walk that passes back the entity it was just given moves
// on without a search. Each successful step writes to the set, and walks over the same set share
// that one place.
veLevelEntity* veEntity_NextInSet(veEntityGroup* set, const veLevelEntity* entity)
{
    if (!set)
        return nullptr;
    if (!entity) {
        set->cursor = set;
        return set->entity;
    }
    veEntityGroup* node = nullptr;
    if (set->cursor && set->cursor->entity == entity) {
        node = set->cursor->next;
    } else {
        // The entity is not the one last returned, for example because another walk has moved the
        // cursor. Searching from the head still gives the right successor, at the cost of a linear
        // pass.
        veEntityGroup* at = set;
        while (at && at->entity != entity)
            at = at->next;
        if (!at)
            return nullptr;
        node = at->next;
    }
    if (!node)
        return nullptr;
    set->cursor = node;
    return node->entity;
}

void veEntity_CopyName(const veLevelEntity* entity, int size, char* buffer)
{
    // A negative size has to be stopped here, as the cast to size_t below would turn it into a
    // huge one.
    if (!buffer || size <= 0)
        return;
    veStr_Copy(buffer, static_cast<size_t>(size), FirstValue(entity, kNameKey));
}

uint8_t* veEntity_GetData(const veLevelEntity* entity) { return entity ? entity->data : nullptr; }

const veFieldType* veEntity_GetClass(const veLevelEntity* entity) { return entity ? entity->cls : nullptr; }

const char* veEntity_GetValue(const veLevelEntity* entity, const char* key) { return FirstValue(entity, key); }

const veFieldType* veEntity_FindType(const veWorld* world, const char* name)
{
    return world && name ? FindTypeIn(world->entities, name) : nullptr;
}

const veEntityField* veEntity_FindField(const veFieldType* cls, const char* fieldName)
{
    if (!cls || !fieldName)
        return nullptr;
    for (const veEntityField* f = cls->fields; f; f = f->next)
        if (veStr_ICompare(f->name, fieldName) == 0)
            return f;
    return nullptr;
}

int32_t veEntity_FieldOffset(const veWorld* world, const char* className, const char* fieldName)
{
    const veFieldType* cls = veEntity_FindType(world, className);
    // A built-in type name is no class and gives -1 too. The failure value can't be 0, because
    // that is the offset of a class's first field.
    if (!cls || cls->id != veField_Class)
        return -1;
    const veEntityField* f = veEntity_FindField(cls, fieldName);
    return f ? f->offset : -1;
}

void* veEntity_ResolveRef(const veWorld* world, uint32_t handle)
{
    // Valid handles run from 1 to refCount, so with three entries handle 3 reads refs[2] and
    // handle 4 gives null.
    if (!world || !world->entities || handle == 0 || handle > world->entities->refCount)
        return nullptr;
    return world->entities->refs[handle - 1];
}

void* veEntity_ReadRef(const veWorld* world, const uint8_t* data, int32_t dataSize, int32_t offset)
{
    // Written as a subtraction, after dataSize is known to be at least 4, so that neither side can
    // overflow. In a block of 20 bytes the last offset accepted is 16.
    if (!data || offset < 0 || dataSize < 4 || offset > dataSize - 4)
        return nullptr;
    uint32_t handle = 0;
    std::memcpy(&handle, data + offset, sizeof(handle));
    return veEntity_ResolveRef(world, handle);
}

namespace {
// The table stores plain void pointers without their kind, so the field's type id is the sole
// record of what a handle refers to. Checking it against id is what makes the casts in the three
// getters below correct.
void* ReadRefField(const veWorld* world, const veLevelEntity* entity, const char* name, int32_t id)
{
    if (!entity || !entity->cls)
        return nullptr;
    const veEntityField* f = veEntity_FindField(entity->cls, name);
    if (!f || f->type->id != id)
        return nullptr;
    return veEntity_ReadRef(world, entity->data, entity->cls->dataSize, f->offset);
}
} // namespace

const char* veEntity_GetStringField(const veWorld* world, const veLevelEntity* entity, const char* field)
{
    // An entity that has no key for the field reads back as null, because its block was zeroed and
    // handle 0 stands for nothing.
    return static_cast<const char*>(ReadRefField(world, entity, field, veField_String));
}

veBspModel* veEntity_GetModelField(const veWorld* world, const veLevelEntity* entity, const char* field)
{
    return static_cast<veBspModel*>(ReadRefField(world, entity, field, veField_Model));
}

uint8_t* veEntity_GetClassField(const veWorld* world, const veLevelEntity* entity, const char* field)
{
    return static_cast<uint8_t*>(ReadRefField(world, entity, field, veField_Class));
}
