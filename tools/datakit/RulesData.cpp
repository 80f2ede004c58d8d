/*
 * Writes physics objects, joints and command triggers into a level description as entities, which
 * are lists of key and value strings. Entities refer to one another by their %Name% value, and
 * reach brush models through a small named entity that holds the model number.
 * Rules_AddOrvakPieces puts these helpers to work: it declares the classes, then adds a crate, a
 * switch and a button. The switch and button name command files that Rules_OrvakCommandFiles
 * supplies, so the two functions must be changed together.
 */
#include "datakit/RulesData.h"

#include <cstdio>
#include <cstring>

#include "Bitmap/PixelFormat.h"
#include "datakit/GameData.h"

namespace datakit {
namespace {

std::string Triple(veVec3 v)
{
    return GameData_Number(v.x) + " " + GameData_Number(v.y) + " " + GameData_Number(v.z);
}

std::string Int(int v) { return std::to_string(v); }

// The terminating zero is left out, so the file's bytes end with the text itself.
std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// Pale planks with darker seams and a frame, for the crate.
LevelTexture CrateTexture()
{
    constexpr int kSide = 16;
    LevelTexture t{"CAJA", kSide, kSide, 9, 0, 1};
    // Three bytes a texel, in r, g, b order. The loop hands the cursor over by address and does
    // not move it itself, so the buffer needs its full size beforehand.
    t.pixels.resize(kSide * kSide * 3);
    uint8_t* cursor = t.pixels.data();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool frame = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            const bool seam = y % 4 == 3;
            // Runs from 0 to 4, so the colours stay within a byte without clamping. At x 2, y 1 it
            // is 17 % 5 = 2, which gives r 186 and g 134; the darkest seam is 128, 88, 45.
            const int grain = (x * 7 + y * 3) % 5;
            int r = 178 + grain * 4, g = 128 + grain * 3, b = 70;
            if (seam) {
                r -= 50;
                g -= 40;
                b -= 25;
            }
            // Comes after the seam so that the border wins where they meet, as on the whole of row
            // 15.
            if (frame) {
                r = 110;
                g = 72;
                b = 36;
            }
            vePixelFormat_PutColor(vePixelFormat_24BitRGB, &cursor, r, g, b, 255);
        }
    return t;
}

// Gives the index of the texture. One already listed under the same name is reused as it stands,
// even if its pixels differ, so adding it twice does not grow the list.
int AddTexture(LevelDesc& d, const LevelTexture& t)
{
    for (size_t i = 0; i < d.textures.size(); ++i)
        if (d.textures[i].name == t.name)
            return static_cast<int>(i);
    d.textures.push_back(t);
    return static_cast<int>(d.textures.size() - 1);
}

void AddModelBrush(LevelDesc& d, int model, veVec3 mn, veVec3 mx, int texture, uint8_t light)
{
    LevelBrush b;
    b.min = mn;
    b.max = mx;
    b.model = model;
    b.texture = texture;
    b.light = light;
    d.brushes.push_back(b);
    // Models skipped over get a zero origin: adding model 3 to a list of one makes four entries,
    // with 1 and 2 at zero.
    if (d.modelOrigins.size() <= static_cast<size_t>(model))
        d.modelOrigins.resize(static_cast<size_t>(model) + 1, veVec3{0, 0, 0});
    // The origin is the centre of this brush alone, so a second brush for the same model would
    // move it to its own centre.
    d.modelOrigins[static_cast<size_t>(model)] =
        veVec3{(mn.x + mx.x) / 2, (mn.y + mx.y) / 2, (mn.z + mx.z) / 2};
}

} // namespace

void Rules_DeclareClasses(LevelDesc& d)
{
    // PhysicsObject stands for the whole set: a level that already declares it gets none of the
    // classes below.
    if (GameData_Declared(d, "PhysicsObject"))
        return;
    // The keys written by the Rules_Add functions must match these names. The fields from body to
    // next_trigger, and unused, are declared here but get no value from Rules_AddPhysicsObject.
    Level_AddTypedef(d, "PhysicsObject",
                     {{"model", "model"},           {"origin", "point"},           {"mass", "float"},
                      {"gravity", "int"},           {"external_forces", "int"},    {"linear_damping", "float"},
                      {"angular_damping", "float"}, {"Next", "PhysicsObject"},     {"unused", "int"},
                      {"push_hold", "float"},       {"pull_hold", "float"},        {"lift_above", "int"},
                      {"lift_below", "int"},        {"hint_box", "int"},           {"box_scale", "float"},
                      {"box_max_offset", "point"},  {"box_min_offset", "point"},   {"trigger_model", "model"},
                      {"command_file", "string"},   {"floats", "int"},             {"bots_can_push", "int"},
                      {"falls_when_hit", "int"},    {"body", "ptr"},               {"colliding", "int"},
                      {"gravity_setting", "int"},   {"gravity_hold", "float"},     {"position", "point"},
                      {"box_min", "point"},         {"box_max", "point"},          {"next_trigger", "float"}});
    Level_AddTypedef(d, "PhysicsJoint",
                     {{"origin", "point"},
                      {"first", "PhysicsObject"},
                      {"second", "PhysicsObject"},
                      {"Next", "PhysicsJoint"},
                      {"rigidity", "float"},
                      {"joint_type", "int"},
                      {"unused", "int"},
                      {"jointData", "ptr"}});
    // Next here is the head of the object chain, whose members carry on through their own Next
    // field; joints heads the joint chain in the same way.
    Level_AddTypedef(d, "PhysicalSystem",
                     {{"origin", "point"}, {"Next", "PhysicsObject"}, {"joints", "PhysicsJoint"}, {"assembly", "ptr"}});
    Level_AddTypedef(d, "CommandModel",
                     {{"model", "model"},
                      {"needs_use_key", "int"},
                      {"origin", "point"},
                      {"touch_file", "string"},
                      {"shot_file", "string"},
                      {"action_key_order", "int"},
                      {"debounce_mode", "int"}});
    Level_AddTypedef(d, "Command",
                     {{"element", "ptr"},
                      {"origin", "point"},
                      {"file", "string"},
                      {"needs_use_key", "int"},
                      {"hint_box", "int"},
                      {"half_x", "float"},
                      {"half_y", "float"},
                      {"half_z", "float"},
                      {"active", "int"},
                      {"reusable", "int"},
                      {"rearm", "float"},
                      {"visibility", "int"},
                      {"icon", "int"},
                      {"action_key_order", "int"},
                      {"debounce_mode", "int"}});
}

// Model 2 becomes the value "*2". Other entities put this entity's name, not the number, in their
// model field.
void Rules_AddModelRef(LevelDesc& d, const std::string& name, int model)
{
    d.entities.push_back({{"classname", "DoorModel"}, {"%Name%", name}, {"Model", "*" + Int(model)}});
}

// Adds two entities: for "caja1", first the model reference "caja1_modelo" and then the object
// that names it. Object names must therefore be unique, or the derived names clash too.
void Rules_AddPhysicsObject(LevelDesc& d, const RulesPhysicsObject& o)
{
    const std::string model = o.name + "_modelo";
    Rules_AddModelRef(d, model, o.model);
    LevelEntity e{{"classname", "PhysicsObject"},
                  {"%Name%", o.name},
                  {"model", model},
                  {"origin", Triple(o.origin)},
                  {"mass", GameData_Number(o.mass)},
                  {"gravity", Int(o.gravity)},
                  {"external_forces", Int(o.externalForces)},
                  {"linear_damping", GameData_Number(o.linearDamping)},
                  {"angular_damping", GameData_Number(o.angularDamping)},
                  {"push_hold", GameData_Number(o.pushHold)},
                  {"pull_hold", GameData_Number(o.pullHold)},
                  {"lift_above", Int(o.liftAbove)},
                  {"lift_below", Int(o.liftBelow)},
                  {"hint_box", Int(o.hintBox)},
                  {"box_scale", GameData_Number(o.boxScale)},
                  {"box_max_offset", Triple(o.boxMaxOffset)},
                  {"box_min_offset", Triple(o.boxMinOffset)},
                  {"command_file", o.commandFile},
                  {"floats", Int(o.floats)},
                  {"bots_can_push", Int(o.botsCanPush)},
                  {"falls_when_hit", Int(o.fallsWhenHit)}};
    // An unset link is left out altogether instead of being written as an empty name. Joints and
    // systems treat their links the same way.
    if (!o.next.empty())
        e.push_back({"Next", o.next});
    if (!o.triggerModel.empty())
        e.push_back({"trigger_model", o.triggerModel});
    d.entities.push_back(e);
}

void Rules_AddPhysicsJoint(LevelDesc& d, const RulesPhysicsJoint& j)
{
    LevelEntity e{{"classname", "PhysicsJoint"},
                  {"%Name%", j.name},
                  {"origin", Triple(j.origin)},
                  {"rigidity", GameData_Number(j.rigidity)},
                  {"joint_type", Int(j.type)}};
    if (!j.first.empty())
        e.push_back({"first", j.first});
    if (!j.second.empty())
        e.push_back({"second", j.second});
    if (!j.next.empty())
        e.push_back({"Next", j.next});
    d.entities.push_back(e);
}

void Rules_AddPhysicalSystem(LevelDesc& d, const std::string& name, const std::string& firstObject,
                             const std::string& firstJoint)
{
    LevelEntity e{{"classname", "PhysicalSystem"}, {"%Name%", name}, {"origin", "0 0 0"}};
    if (!firstObject.empty())
        e.push_back({"Next", firstObject});
    if (!firstJoint.empty())
        e.push_back({"joints", firstJoint});
    d.entities.push_back(e);
}

// Derives its model name with the same suffix as Rules_AddPhysicsObject, so a button and a physics
// object must not share a name.
void Rules_AddCommandModel(LevelDesc& d, const RulesCommandModel& m)
{
    const std::string model = m.name + "_modelo";
    Rules_AddModelRef(d, model, m.model);
    d.entities.push_back({{"classname", "CommandModel"},
                          {"%Name%", m.name},
                          {"model", model},
                          {"needs_use_key", Int(m.needsUseKey)},
                          {"origin", Triple(m.origin)},
                          {"touch_file", m.touchFile},
                          {"shot_file", m.shotFile},
                          {"action_key_order", Int(m.actionKeyOrder)},
                          {"debounce_mode", Int(m.debounceMode)}});
}

void Rules_AddCommand(LevelDesc& d, const RulesCommand& c)
{
    d.entities.push_back({{"classname", "Command"},
                          {"%Name%", c.name},
                          {"origin", Triple(c.origin)},
                          {"file", c.file},
                          {"needs_use_key", Int(c.needsUseKey)},
                          {"hint_box", Int(c.hintBox)},
                          {"half_x", GameData_Number(c.half.x)},
                          {"half_y", GameData_Number(c.half.y)},
                          {"half_z", GameData_Number(c.half.z)},
                          {"active", Int(c.enabled)},
                          {"reusable", Int(c.reusable)},
                          {"rearm", GameData_Number(c.rearmDelay)},
                          {"visibility", Int(c.visibility)},
                          {"icon", Int(c.icon)},
                          {"action_key_order", Int(c.actionKeyOrder)},
                          {"debounce_mode", Int(c.debounceMode)}});
}

// Changes the first entity of that name and stops there. An existing key gets the new value, a
// missing one is appended, and if no entity has the name nothing happens, without any report.
void Rules_SetNamedField(LevelDesc& d, const std::string& name, const std::string& key, const std::string& value)
{
    for (LevelEntity& e : d.entities) {
        bool named = false;
        for (const auto& kv : e)
            named |= kv.first == "%Name%" && kv.second == name;
        if (!named)
            continue;
        for (auto& kv : e)
            if (kv.first == key) {
                kv.second = value;
                return;
            }
        e.push_back({key, value});
        return;
    }
}

// Expects the demo level's named pieces to be present already, with models 2 and 3 free and a
// texture at index 1. Call it once per level: the classes and the crate texture would not be
// doubled, but the brushes and entities would.
void Rules_AddOrvakPieces(LevelDesc& d)
{
    Rules_DeclareClasses(d);
    // The bolt corner's light, corona and hum answer to number 1.
    for (const char* piece : {"luz_rayo", "corona_luz", "rayo_sala"})
        Rules_SetNamedField(d, piece, "number", "1");

    // A 64-unit crate in the second room, off the way in from the
    // doorway: it stands 4 units up and settles on the floor. Walking into
    // it pushes it; a rocket knocks it across the room.
    const int crate = AddTexture(d, CrateTexture());
    // The model number must agree with box.model below, and the box's centre, (452, 36, 202), with
    // box.origin. Moving the crate means changing both.
    AddModelBrush(d, 2, veVec3{420, 4, 170}, veVec3{484, 68, 234}, crate, 210);
    RulesPhysicsObject box;
    box.name = "caja1";
    box.model = 2;
    box.origin = veVec3{452, 36, 202};
    box.mass = 600;
    box.linearDamping = 0.04f;
    box.angularDamping = 0.12f;
    box.pushHold = 1.5f;
    box.pullHold = 1.5f;
    box.liftAbove = 1;
    box.botsCanPush = 1;
    Rules_AddPhysicsObject(d, box);
    // The system's object chain starts and ends with the crate, as box.next is empty; with no
    // first joint the joints key is left out.
    Rules_AddPhysicalSystem(d, "sistema1", "caja1", "");

    // A switch in the far right corner, its icon spinning in a blue hint
    // box: walking in puts the bolt corner out.
    RulesCommand sw;
    sw.name = "interruptor1";
    sw.origin = veVec3{208, 80, 40};
    // Stands for comandos\apagar.ini, with the folder and extension left out.
    sw.file = "apagar";
    sw.hintBox = 1;
    // Half sizes: about the origin they span x 180..236, y 0..160 and z 12..68, so the box starts
    // at the floor.
    sw.half = veVec3{28, 80, 28};
    sw.rearmDelay = 2;
    Rules_AddCommand(d, sw);

    // A button on the left wall beside the bolt: a touch or a shot lights
    // the corner again.
    AddModelBrush(d, 3, veVec3{0, 100, 60}, veVec3{8, 140, 100}, 1, 240);
    // The motion, the brush and button.model must all carry the number 3. The button's origin
    // below is again the centre of its brush.
    d.motions.push_back(LevelMotion{3, Level_SlideMotion(veVec3{0, 0, 0}, 0.5f, 0.0f)});
    RulesCommandModel button;
    button.name = "boton1";
    button.model = 3;
    button.origin = veVec3{4, 120, 80};
    button.touchFile = "encender";
    button.shotFile = "encender";
    Rules_AddCommandModel(d, button);
}

// The lone 1 after each luz, cor and son command is the number that Rules_AddOrvakPieces gives the
// light, corona and hum; the digit joined to the command is 0 to put them out and 1 to light them.
// Changing that number means changing it in both places.
std::vector<DatakitEntry> Rules_OrvakCommandFiles()
{
    return {
        Datakit_Folder("comandos"),
        Datakit_File("comandos\\apagar.ini", Text("; El interruptor apaga la luz, la corona y el zumbido del rayo\r\n"
                                                  "texto_consola Interruptor: luz del rayo apagada\r\n"
                                                  "luz0 1 ACCI cor0 1 ACCI son0 1\r\n")),
        Datakit_File("comandos\\encender.ini", Text("; El boton de la pared enciende de nuevo el rincon del rayo\r\n"
                                                    "texto_consola Boton: luz del rayo encendida\r\n"
                                                    "luz1 1 ACCI cor1 1 ACCI son1 1\r\n")),
    };
}

} // namespace datakit
