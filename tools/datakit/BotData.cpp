/*
 * Fills a LevelDesc with bot class declarations and bot entities, and a file tree with the demo
 * enemy's actor. The entity helpers only append key and value strings to desc.entities; they check
 * no field names and declare no classes, so a caller pairs them with BotData_DeclareClasses, as
 * BotData_AddOrvakEnemy does.
 */
#include "datakit/BotData.h"

#include "Rules/BotClasses.h"
#include "datakit/ActorFigures.h"
#include "datakit/GameData.h"

namespace datakit {
namespace {

std::string Point(veVec3 v)
{
    return GameData_Number(v.x) + " " + GameData_Number(v.y) + " " + GameData_Number(v.z);
}

} // namespace

// The start class stands for all three: if it is already declared, nothing is added, not even a
// missing patrol or block class.
void BotData_DeclareClasses(LevelDesc& desc)
{
    if (GameData_Declared(desc, kBotActorStartClass))
        return;
    Level_AddTypedef(desc, kBotPatrolClass, {{"origin", "point"}});
    std::vector<std::pair<std::string, std::string>> fields;
    // The fields come straight from the game's table, so a change there reaches the declaration
    // without an edit here.
    for (const BotEntityField& f : kBotActorStartFields)
        fields.emplace_back(f.name, f.type);
    Level_AddTypedef(desc, kBotActorStartClass, fields);
    Level_AddTypedef(desc, kBlockActorClass, {{"origin", "point"}, {"model", "model"}});
}

// The values are appended after classname, origin and name without merging, so a key repeated in
// them appears twice in the entity.
void BotData_AddStart(LevelDesc& desc, veVec3 origin, const std::vector<std::pair<std::string, std::string>>& values,
                      const std::string& name)
{
    LevelEntity e{{"classname", kBotActorStartClass}, {"origin", Point(origin)}};
    if (!name.empty())
        e.emplace_back("%Name%", name);
    e.insert(e.end(), values.begin(), values.end());
    desc.entities.push_back(e);
}

void BotData_AddPatrolPoint(LevelDesc& desc, const std::string& name, veVec3 origin)
{
    desc.entities.push_back({{"classname", kBotPatrolClass}, {"%Name%", name}, {"origin", Point(origin)}});
}

// The two entities are linked by name: model 3 for "muro" gives a DoorModel called "muro_modelo"
// with Model "*3", and the BlockActor's model field holds "muro_modelo". Names must therefore
// differ between block actors.
void BotData_AddBlockActor(LevelDesc& desc, const std::string& name, int model, veVec3 origin)
{
    const std::string modelName = name + "_modelo";
    desc.entities.push_back({{"classname", "DoorModel"}, {"%Name%", modelName}, {"Model", "*" + std::to_string(model)}});
    desc.entities.push_back({{"classname", kBlockActorClass}, {"%Name%", name}, {"origin", Point(origin)},
                             {"model", modelName}});
}

// The keys must be spelled as in kBotActorStartFields, since BotData_AddStart copies them
// unchecked.
std::vector<std::pair<std::string, std::string>> BotData_Hunter()
{
    return {{"reaparece", "1"},        {"nivel", "2"},           {"personaje", "1"},      {"blaster", "1"},
            {"mun_blaster", "200"},   {"salud", "100"},         {"reaparicion", "3"},    {"velocidad", "900"},
            {"dispara", "1"},         {"paciencia", "4"},       {"distancia", "350"},    {"escala", "1"},
            {"alcance_blaster", "1500"}, {"pierde_salud", "1"}, {"altura_subir", "48"},  {"altura_bajar", "120"},
            {"armadura", "0"},        {"busca_salud", "1"},     {"busca_municion", "1"}, {"sangra", "1"},
            {"intervalo_voz", "6"},   {"voz", "1"}};
}

void BotData_AddOrvakEnemy(LevelDesc& desc)
{
    BotData_DeclareClasses(desc);
    // The second room spans x 288..544 and z 0..256 over the floor y = 0:
    // the enemy waits at its far end, facing the doorway.
    BotData_AddStart(desc, veVec3{470, 10, 128}, BotData_Hunter(), "enemigo_sala2");
}

void BotData_AddDemoFiles(std::vector<DatakitEntry>& tree)
{
    ActorFileDesc f;
    f.body = Actor_FigureBody(0x902018);
    // Only the material named "piel" gets a new bitmap; the others keep what Actor_FigureBody gave
    // them.
    for (ActorMaterial& m : f.body.materials)
        if (m.name == "piel")
            m.bitmapFile = Actor_SolidBitmap(0x3C8C3C, 16);
    for (const char* name : kFigureMotionNames)
        f.motions.push_back(Actor_WriteMotion(Actor_FigureMotion(name), ActorMotionForms{}));
    // The level's own enemy file is found before the game's shared ones.
    for (DatakitEntry& e : tree)
        if (e.path == "actors/orvak_enemigo1.act")
            return;
    // Reached only if the tree has no entry with this path, so an actor supplied earlier is kept
    // and a second call adds nothing.
    tree.push_back(Datakit_File("actors/orvak_enemigo1.act", Actor_WriteFile(f)));
}

} // namespace datakit
