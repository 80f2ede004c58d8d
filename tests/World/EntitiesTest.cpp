// Entity sets and class typedefs, read from written levels.
#include "WorldTestSupport.h"

#include "Base/Text.h"
#include "World/Entities.h"
#include "datakit/LevelScenes.h"
#include "World/WorldRecord.h"

using namespace datakit;
using worldtest::Build;
using worldtest::FreeWorld;

namespace {

// Copies the bytes out with memcpy, since an entity's data is a plain byte block and reading
// through a cast pointer could break alignment and aliasing rules. Nothing checks the offset: the
// caller keeps offset plus sizeof(T) within the class's dataSize.
template <typename T>
T At(const uint8_t* data, int32_t offset)
{
    T v;
    std::memcpy(&v, data + offset, sizeof(T));
    return v;
}

// Gives a one-room level that carries the given entities. The list replaces whatever the
// description held, so an entity's place in it, counted from 0, is the number the error messages
// below quote. One room means one model, number 0.
LevelDesc SmallRoom(const std::vector<LevelEntity>& entities)
{
    LevelDesc d;
    Level_AddRoom(d, veVec3{0, 0, 0}, veVec3{128, 128, 128}, 16);
    d.entities = entities;
    return d;
}

// Writes the entity that declares a class. The fields keep the order given, and that order sets
// their offsets: int, float, color land at 0, 4 and 8 and make a block of 24 bytes.
LevelEntity Typedef(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields)
{
    LevelEntity e{{"classname", "%typedef%"}, {"%typename%", name}};
    e.insert(e.end(), fields.begin(), fields.end());
    return e;
}

TEST(Entities, SetsInFileOrderWithFieldsAtDeclaredOffsets)
{
    veWorld* w = Build(Scene_DoorRooms());
    ASSERT_NE(w, nullptr);

    veEntityGroup* lights = veWorld_FindEntitySet(w, "light");
    ASSERT_NE(lights, nullptr);
    const veLevelEntity* first = veEntity_NextInSet(lights, nullptr);
    const veLevelEntity* second = veEntity_NextInSet(lights, first);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(veEntity_NextInSet(lights, second), nullptr);

    // "Light": pos point, color color (16 bytes), radius veFloat, style int.
    struct Offset {
        const char* field;
        int32_t offset;
    } lightOffsets[] = {{"pos", 0}, {"color", 12}, {"radius", 28}, {"style", 32}, {"missing", -1}};
    for (const Offset& o : lightOffsets)
        EXPECT_EQ(veEntity_FieldOffset(w, "Light", o.field), o.offset) << o.field;
    EXPECT_EQ(veEntity_GetClass(first)->dataSize, 36);
    const uint8_t* d1 = veEntity_GetData(first);
    EXPECT_FLOAT_EQ(At<float>(d1, 0), 128);
    EXPECT_FLOAT_EQ(At<float>(d1, 8), 100);
    EXPECT_FLOAT_EQ(At<float>(d1, 12), 255);
    EXPECT_FLOAT_EQ(At<float>(d1, 20), 150);
    EXPECT_FLOAT_EQ(At<float>(d1, 24), 0) << "a colour's fourth float is 0";
    EXPECT_FLOAT_EQ(At<float>(d1, 28), 300);
    const uint8_t* d2 = veEntity_GetData(second);
    EXPECT_FLOAT_EQ(At<float>(d2, 28), 150.5f);
    EXPECT_EQ(At<int32_t>(d2, 32), 3);

    // One field of every kind, references through the world's handles.
    const veLevelEntity* all = veEntity_NextInSet(veWorld_FindEntitySet(w, "EVERYTHING"), nullptr);
    ASSERT_NE(all, nullptr);
    // Each offset is the sum of the sizes before it: c takes 16 bytes from 8 to 24, p takes 12 up
    // to 36, and the rest take 4 each, the references included. That brings the block to 56.
    const Offset everyOffsets[] = {{"i", 0},  {"f", 4},  {"c", 8},  {"p", 24}, {"s", 36},
                                   {"m", 40}, {"r", 44}, {"q", 48}, {"g", 52}};
    for (const Offset& o : everyOffsets)
        EXPECT_EQ(veEntity_FieldOffset(w, "Everything", o.field), o.offset) << o.field;
    const uint8_t* d = veEntity_GetData(all);
    EXPECT_EQ(At<int32_t>(d, 0), -42);
    EXPECT_FLOAT_EQ(At<float>(d, 4), 2.5f);
    EXPECT_FLOAT_EQ(At<float>(d, 16), 3);
    EXPECT_FLOAT_EQ(At<float>(d, 32), 6);
    EXPECT_FLOAT_EQ(At<float>(d, 52), 7.25f);
    EXPECT_EQ(veEntity_GetClass(all)->dataSize, 56);
    EXPECT_STREQ(veEntity_GetStringField(w, all, "s"), "texto");
    EXPECT_EQ(veEntity_GetModelField(w, all, "m"), &w->bsp->bspModels[1]);
    // A class field leads to the other entity's data block, not to its veLevelEntity, hence the
    // comparison with the second light's data.
    EXPECT_EQ(veEntity_GetClassField(w, all, "r"), d2);
    EXPECT_EQ(At<uint32_t>(d, 48), 0u) << "a ptr field is always null";
    EXPECT_EQ(veEntity_GetStringField(w, all, "i"), nullptr) << "not a string field";
    // Offset 54 lies inside the 56 bytes, but a 4-byte reference there would end at 58.
    EXPECT_EQ(veEntity_ReadRef(w, d, 56, 54), nullptr) << "past the block";

    // The door reaches model 1 through the "Model" key of the named entity.
    const veLevelEntity* door = veEntity_NextInSet(veWorld_FindEntitySet(w, "Door"), nullptr);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(veEntity_GetModelField(w, door, "model"), &w->bsp->bspModels[1]);
    char name[16];
    veEntity_CopyName(door, sizeof(name), name);
    EXPECT_STREQ(name, "puerta1");
    FreeWorld(w);
}

TEST(Entities, UndeclaredClassesAndTheSetOfAll)
{
    veWorld* w = Build(Scene_DoorRooms());
    ASSERT_NE(w, nullptr);
    // A class that no typedef declares gets no set of its own; its entities turn up only in the
    // set of all, which a null name asks for.
    EXPECT_EQ(veWorld_FindEntitySet(w, "worldspawn"), nullptr);
    EXPECT_EQ(veWorld_FindEntitySet(w, "DoorModel"), nullptr);
    veEntityGroup* all = veWorld_FindEntitySet(w, nullptr);
    ASSERT_NE(all, nullptr);
    int count = 0;
    const veLevelEntity* worldspawn = nullptr;
    for (const veLevelEntity* e = veEntity_NextInSet(all, nullptr); e; e = veEntity_NextInSet(all, e)) {
        if (!worldspawn && veStr_ICompare(veEntity_GetValue(e, "classname"), "worldspawn") == 0)
            worldspawn = e;
        ++count;
    }
    EXPECT_EQ(count, static_cast<int>(Scene_DoorRooms().entities.size()));
    ASSERT_NE(worldspawn, nullptr);
    // Without a declared class there is no layout to fill, so the data is null, while the key and
    // value text can still be read.
    EXPECT_EQ(veEntity_GetData(worldspawn), nullptr);
    EXPECT_STREQ(veEntity_GetValue(worldspawn, "message"), "Dos salas");
    // An entity of another set is not found in this one.
    EXPECT_EQ(veEntity_NextInSet(veWorld_FindEntitySet(w, "Light"), worldspawn), nullptr);
    FreeWorld(w);
}

// The buffer has room for seven characters and the terminator: eight characters are cut to seven,
// seven fit exactly, and a missing name gives an empty string.
TEST(Entities, CopyNameAlwaysTerminates)
{
    veWorld* w = Build(SmallRoom({{{"classname", "x"}, {"%NAME%", "12345678"}}, {{"classname", "x"}, {"%name%", "1234567"}}, {{"classname", "x"}}}));
    ASSERT_NE(w, nullptr);
    veEntityGroup* all = veWorld_FindEntitySet(w, nullptr);
    const veLevelEntity* eight = veEntity_NextInSet(all, nullptr);
    const veLevelEntity* seven = veEntity_NextInSet(all, eight);
    const veLevelEntity* none = veEntity_NextInSet(all, seven);
    char buffer[8];
    veEntity_CopyName(eight, sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "1234567");
    veEntity_CopyName(seven, sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "1234567");
    // The buffer still holds "1234567" from the call before, so this passes only if the terminator
    // is written even when there is no name.
    veEntity_CopyName(none, sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "");
    FreeWorld(w);
}

TEST(Entities, TypeRules)
{
    // The entity of class B gives no value for x and the level still builds: a key that is left
    // out is no error, unlike a key without a field.
    veWorld* w = Build(SmallRoom({
        Typedef("A", {{"a", "int"}, {"b", "float"}, {"c", "color"}}),
        Typedef("int", {}),
        Typedef("B", {{"x", "int"}, {"y", "veFloat"}, {"z", "float"}}),
        {{"classname", "B"}, {"y", "1.5"}, {"z", "2.5"}},
        {{"classname", "M"}, {"%Name%", "m2"}, {"Model", "0"}},
        Typedef("C", {{"m", "model"}}),
        {{"classname", "C"}, {"m", "M2"}},
    }));
    ASSERT_NE(w, nullptr);
    // Classes are pushed before any field is defined: "int" now names the class.
    const veFieldType* a = veEntity_FindType(w, "A");
    ASSERT_NE(a, nullptr);
    // Field a is a 4-byte reference here, the same size as a number, so the sum is still 4 + 4 +
    // 16.
    EXPECT_EQ(a->dataSize, 24);
    EXPECT_EQ(veEntity_FindField(a, "a")->type->id, veField_Class);
    EXPECT_EQ(veEntity_FieldOffset(w, "A", "b"), 4);
    EXPECT_EQ(veEntity_FieldOffset(w, "A", "c"), 8);
    const veFieldType* b = veEntity_FindType(w, "B");
    // "veFloat" and "float" are two spellings of one type, so both fields point to the same type
    // object.
    EXPECT_EQ(veEntity_FindField(b, "y")->type, veEntity_FindField(b, "z")->type);
    EXPECT_EQ(veEntity_FindField(b, "y")->type->id, veField_Float);
    const veLevelEntity* c = veEntity_NextInSet(veWorld_FindEntitySet(w, "C"), nullptr);
    // "M2" finds the entity named "m2", since names match without regard to case, and its "Model"
    // value "0" picks the first model.
    EXPECT_EQ(veEntity_GetModelField(w, c, "m"), &w->bsp->bspModels[0]);
    FreeWorld(w);
}

TEST(Entities, ModelNumbersWithAndWithoutAsterisk)
{
    // The demo level has a second model, so number 1 is valid here; a level from SmallRoom has
    // only model 0.
    for (const char* number : {"*1", "1"}) {
        LevelDesc d = Level_DemoDesc();
        d.entities = {Typedef("Holder", {{"m", "model"}}), {{"classname", "M"}, {"%Name%", "target"}, {"Model", number}},
                      {{"classname", "Holder"}, {"m", "target"}}};
        veWorld* w = Build(d);
        ASSERT_NE(w, nullptr) << number;
        const veLevelEntity* h = veEntity_NextInSet(veWorld_FindEntitySet(w, "Holder"), nullptr);
        EXPECT_EQ(veEntity_GetModelField(w, h, "m"), &w->bsp->bspModels[1]) << number;
        FreeWorld(w);
    }
}

TEST(Entities, BadDefinitionsFailTheWorldBuild)
{
    // The Entities entry says which entity, key and value, so that a level
    // author can find the fault without reading the entity chunk.
    struct Case {
        const char* what;
        std::vector<LevelEntity> entities;
        // Text expected right after " entities: ". It opens with the entity's number and then its
        // name if it has one, as in entity 1 "door", otherwise its class. An unknown field type is
        // reported by class and field instead.
        const char* says;
    } cases[] = {
        {"unknown field type", {Typedef("A", {{"a", "vector"}})},
         "class \"A\": field \"a\" of unknown type \"vector\""},
        {"typedef without a type name", {{{"classname", "%typedef%"}, {"a", "int"}}},
         "entity 0 of class \"%typedef%\": \"%typedef%\" without a \"%typename%\""},
        {"key without a field", {Typedef("A", {{"a", "int"}}), {{"classname", "A"}, {"b", "1"}}},
         "entity 1 of class \"A\": key \"b\" is no field of class \"A\""},
        {"model field naming no entity", {Typedef("A", {{"m", "model"}}), {{"classname", "A"}, {"%Name%", "door"}, {"m", "nadie"}}},
         "entity 1 \"door\": model field \"m\" names no entity \"nadie\""},
        {"model entity without a Model key",
         {Typedef("A", {{"m", "model"}}), {{"classname", "X"}, {"%Name%", "x"}}, {{"classname", "A"}, {"m", "x"}}},
         "entity 2 of class \"A\": model field \"m\": entity \"x\" has no \"Model\" key"},
        {"model number beyond the level",
         {Typedef("A", {{"m", "model"}}), {{"classname", "X"}, {"%Name%", "x"}, {"Model", "*7"}}, {{"classname", "A"}, {"m", "x"}}},
         "entity 2 of class \"A\": model field \"m\": model \"*7\" of \"x\", the level has 1 models"},
        {"class field naming no entity", {Typedef("A", {{"r", "A"}}), {{"classname", "A"}, {"r", "nadie"}}},
         "entity 1 of class \"A\": field \"r\" of class \"A\" names no entity \"nadie\""},
    };
    for (const Case& c : cases) {
        worldtest::ErrorTrail trail;
        veWorld* w = Build(SmallRoom(c.entities));
        EXPECT_EQ(w, nullptr) << c.what;
        if (w) {
            FreeWorld(w);
            continue;
        }
        EXPECT_TRUE(trail.Names("Entities")) << c.what;
        EXPECT_TRUE(trail.Has(std::string(" entities: ") + c.says)) << c.what << "\n" << (trail.Since().size() > 1 ? trail.Since()[1] : "");
        EXPECT_EQ(zvtest::ErrorEntry(0).rfind(" World ", 0), 0u) << c.what;
    }
}

// The set of all entities takes a place beside the classes: 255 classes make 256 sets, numbered 0
// to 255. C0 is set 1, so with one class more C255 would be set 256, one past the end.
TEST(Entities, The256thClassFails)
{
    for (int classes : {255, 256}) {
        std::vector<LevelEntity> entities;
        for (int i = 0; i < classes; ++i) {
            const std::string name = "C" + std::to_string(i);
            entities.push_back(Typedef(name, {}));
            entities.push_back({{"classname", name}});
        }
        worldtest::ErrorTrail trail;
        veWorld* w = Build(SmallRoom(entities));
        if (classes == 255) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->entitySetCount, 256);
            FreeWorld(w);
        } else {
            EXPECT_EQ(w, nullptr);
            EXPECT_TRUE(trail.Has("class \"C255\" would be set 256, past the 256 a world holds")) << trail.Newest();
        }
    }
}

TEST(Entities, TruncatedEntityDataFails)
{
    LevelTables t = Level_Compile(SmallRoom({{{"classname", "x"}, {"key", "value"}}}));
    const std::vector<uint8_t> full = t.entityData;
    // Three bytes end inside the 4-byte entity count, nine end somewhere after it, and the last
    // cut loses a single byte.
    for (size_t cut : {size_t{3}, size_t{9}, full.size() - 1}) {
        t.entityData.assign(full.begin(), full.begin() + static_cast<long>(cut));
        worldtest::ErrorTrail trail;
        // Serialized anew, so the chunk around the cut data is well formed and the fault shows up
        // in reading the entities, not in reading the chunks.
        EXPECT_EQ(worldtest::BuildBytes(Level_Serialize(t)), nullptr) << cut;
        EXPECT_TRUE(trail.Names("Entities")) << cut;
        EXPECT_TRUE(trail.Has("past the " + std::to_string(cut) + " bytes of entity data")) << trail.Newest();
    }
    // A count far beyond the bytes is refused before anything is read.
    t.entityData = full;
    // The count is stored low byte first and this is its top byte: one entity, 0x00000001, turns
    // into 0x7F000001, which is 2130706433.
    t.entityData[3] = 0x7F;
    worldtest::ErrorTrail trail;
    EXPECT_EQ(worldtest::BuildBytes(Level_Serialize(t)), nullptr);
    EXPECT_TRUE(trail.Has("entity count 2130706433 past the")) << trail.Newest();
}

} // namespace
