#include "datakit/ViewData.h"

#include <cmath>
#include <string>

#include "datakit/ActorFigures.h"
#include "datakit/ActorWriter.h"
#include "datakit/BitmapFiles.h"
#include "datakit/Collection.h"
#include "datakit/GameData.h"

namespace datakit {
namespace {
constexpr float kPi = 3.14159265f;

std::string Triple(const veVec3& v)
{
    return GameData_Number(v.x) + " " + GameData_Number(v.y) + " " + GameData_Number(v.z);
}

std::string Int(int v) { return std::to_string(v); }

// ---- Models ----

// A box of one bone and one material, faces turned outwards, added to a
// body.
void AddBox(ActorBodyDesc& b, float x0, float y0, float z0, float x1, float y1, float z1, int material)
{
    const int base = static_cast<int>(b.vertices.size());
    for (int v = 0; v < 8; ++v)
        b.vertices.push_back(ActorVertex{v & 1 ? x1 : x0, v & 2 ? y1 : y0, v & 4 ? z1 : z0, v & 1 ? 1.0f : 0.0f,
                                         v & 2 ? 1.0f : 0.0f, 0, true});
    static const int kQuads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    static const float kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int q = 0; q < 6; ++q) {
        const int n = static_cast<int>(b.normals.size());
        b.normals.push_back(ActorNormal{kNormals[q][0], kNormals[q][1], kNormals[q][2], 0, true});
        const int* c = kQuads[q];
        b.levels[0].push_back(ActorFace{{base + c[0], base + c[1], base + c[2]}, {n, n, n}, material});
        b.levels[0].push_back(ActorFace{{base + c[0], base + c[2], base + c[3]}, {n, n, n}, material});
    }
}

struct Part {
    // A box in the weapon's own frame: x right, y up, z back (the muzzle
    // points along -z).
    float x0, y0, z0, x1, y1, z1;
    int material;
};

// One weapon model from its parts; forwardX turns the frame so that the
// muzzle points along +x (the launchers whose records turn them that way).
ActorBytes Weapon(const std::vector<ActorMaterial>& materials, const std::vector<Part>& parts, bool forwardX)
{
    ActorFileDesc f;
    ActorBodyDesc& b = f.body;
    ActorBone root;
    root.name = "ROOT";
    b.bones = {root};
    b.materials = materials;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const Part& p : parts) {
        // (x, y, z) with the muzzle along -z becomes (-z, y, x) with it
        // along +x.
        float a[3] = {p.x0, p.y0, p.z0}, c[3] = {p.x1, p.y1, p.z1};
        if (forwardX) {
            const float a0 = -p.z1, c0 = -p.z0;
            a[2] = p.x0;
            c[2] = p.x1;
            a[0] = a0;
            c[0] = c0;
        }
        AddBox(b, a[0], a[1], a[2], c[0], c[1], c[2], p.material);
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::fmin(lo[i], a[i]);
            hi[i] = std::fmax(hi[i], c[i]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        b.boxMin[i] = b.bones[0].boxMin[i] = lo[i];
        b.boxMax[i] = b.bones[0].boxMax[i] = hi[i];
    }
    return Actor_WriteFile(f);
}

ActorMaterial Paint(const char* name, uint32_t rgb)
{
    return ActorMaterial{name, static_cast<float>((rgb >> 16) & 0xFF), static_cast<float>((rgb >> 8) & 0xFF),
                         static_cast<float>(rgb & 0xFF), Actor_SolidBitmap(rgb, 8), 0};
}

// The blaster: a pistol with a slim barrel, ribbed with cyan energy coils
// and a glowing emitter at the muzzle, on a dark grip.
ActorBytes Blaster()
{
    return Weapon({Paint("metal", 0xA8B4C0), Paint("energia", 0x50F0FF), Paint("empunadura", 0xB08050)},
                  {
                      {-7, -6, -20, 7, 8, 30, 0},      // receiver
                      {-4, -1, -90, 4, 5, -20, 0},     // barrel
                      {-6, -3, -75, 6, 7, -68, 1},     // coils along the barrel
                      {-6, -3, -55, 6, 7, -48, 1},
                      {-6, -3, -35, 6, 7, -28, 1},
                      {-5, -3, -100, 5, 7, -90, 1},    // emitter
                      {-5, -40, 8, 5, -6, 24, 2},      // grip
                      {-3, -14, -8, 3, -6, 8, 0},      // trigger guard
                      {-2, 8, 20, 2, 12, 28, 0},       // rear sight
                  },
                  true);
}

// The grenade launcher: a stubby olive tube over a round drum of grenades.
ActorBytes GrenadeLauncher()
{
    return Weapon({Paint("oliva", 0x9AB04A), Paint("tambor", 0x70882E), Paint("boca", 0x606060)},
                  {
                      {-12, -10, -80, 12, 12, 20, 0},  // tube
                      {-10, -8, -86, 10, 10, -80, 2},  // muzzle
                      {-20, -30, -30, 20, -10, 10, 1}, // drum
                      {-24, -26, -26, 24, -14, 6, 1},
                      {-5, -50, 12, 5, -10, 26, 0},    // grip
                      {-8, -6, 20, 8, 8, 50, 0},       // stock
                  },
                  false);
}

// The rocket launcher: a long shoulder tube with a red warhead showing at
// its mouth, a sight on top and a flared exhaust behind.
ActorBytes RocketLauncher()
{
    return Weapon({Paint("tubo", 0x7A8A7A), Paint("cabeza", 0xFF4020), Paint("mira", 0x909090)},
                  {
                      {-14, -14, -130, 14, 14, 60, 0},  // tube
                      {-10, -10, -165, 10, 10, -130, 1}, // warhead out of the mouth
                      {-5, -5, -180, 5, 5, -165, 1},    // its nose
                      {-20, -20, 60, 20, 20, 80, 0},    // exhaust flare
                      {-4, 14, -40, 4, 26, -10, 2},     // sight
                      {-5, -46, -10, 5, -14, 4, 2},     // grip
                  },
                  true);
}

// The Shredder: three barrels side by side on a wide body with a saw-tooth
// blade under them in hazard yellow.
ActorBytes Shredder()
{
    return Weapon({Paint("cuerpo", 0x8080A0), Paint("canones", 0xC0C8D0), Paint("cuchilla", 0xFFD030)},
                  {
                      {-24, -12, -30, 24, 14, 40, 0},   // body
                      {-20, -2, -120, -10, 8, -30, 1},  // barrels
                      {-5, -2, -120, 5, 8, -30, 1},
                      {10, -2, -120, 20, 8, -30, 1},
                      {-22, -22, -100, 22, -12, -30, 2}, // blade
                      {-16, -30, -100, -8, -22, -90, 2}, // its teeth
                      {-4, -30, -80, 4, -22, -70, 2},
                      {8, -30, -60, 16, -22, -50, 2},
                      {-6, -50, 10, 6, -12, 26, 0},     // grip
                  },
                  false);
}

// The teleport booth, drawn at scale 4: a floor pad under a ring held up
// by four posts, centred on the volume's middle 40 units above the floor.
ActorBytes Booth()
{
    return Weapon({Paint("plataforma", 0x30C0E0), Paint("postes", 0xD0E8F0)},
                  {
                      {-12, -10, -12, 12, -9, 12, 0},   // pad
                      {-12, -9, -12, -10, 10, -10, 1},  // posts
                      {10, -9, -12, 12, 10, -10, 1},
                      {-12, -9, 10, -10, 10, 12, 1},
                      {10, -9, 10, 12, 10, 12, 1},
                      {-12, 9, -12, 12, 10, 12, 0},     // ring
                  },
                  false);
}

// ---- The guardian ----

struct Quat {
    float w, x, y, z;
};

Quat AboutZ(float degrees)
{
    const float h = degrees * kPi / 360.0f;
    return Quat{std::cos(h), 0, 0, std::sin(h)};
}

Quat AboutY(float degrees)
{
    const float h = degrees * kPi / 360.0f;
    return Quat{std::cos(h), 0, std::sin(h), 0};
}

// A wave of the right hand: the arm up and out, the forearm swinging
// three times, the head turned to whom it greets.
ActorMotionDesc Wave()
{
    static const char* const kBones[] = {"Bip01",           "Bip01 Spine",     "Bip01 Head",    "Bip01 L UpperArm",
                                         "Bip01 L Forearm", "Bip01 R UpperArm", "Bip01 R Forearm", "Bip01 R Hand",
                                         "Bip01 L Thigh",   "Bip01 L Calf",    "Bip01 R Thigh", "Bip01 R Calf"};
    ActorMotionDesc m;
    m.name = "Saludo";
    constexpr float kLength = 1.8f;
    constexpr int kKeys = 19;
    for (int bone = 0; bone < 12; ++bone) {
        m.jointNames.push_back(kBones[bone]);
        ActorPathDesc p;
        p.rotation.interpolation = 1;
        p.rotation.regular = true;
        for (int k = 0; k < kKeys; ++k) {
            const float t = kLength * static_cast<float>(k) / (kKeys - 1);
            // Up over the first 0.3 s, down over the last 0.3 s.
            const float raise = std::fmin(1.0f, std::fmin(t / 0.3f, (kLength - t) / 0.3f));
            const float swing = std::sin(2 * kPi * t / 0.5f);
            Quat q{1, 0, 0, 0};
            if (bone == 5)
                q = AboutZ(150 * raise);
            else if (bone == 6)
                q = AboutZ(25 * swing * raise);
            else if (bone == 2)
                q = AboutY(10 * raise);
            p.rotation.keys.push_back(ActorQuatKey{t, q.w, q.x, q.y, q.z});
        }
        m.paths.push_back(p);
    }
    m.events = {{0.3f, "saludo"}};
    return m;
}

constexpr uint32_t kGuardianShirt = 0x1E8C7A;

// A muzzle flash: a hot white core in a star of rays, yellow (the
// blaster's, warm) or blue-white (the Shredder's), with its alpha twin.
void AddFlash(std::vector<DatakitEntry>& tree, const std::string& file, const std::string& alphaFile, bool cold)
{
    constexpr int kSide = 64;
    BmpPair pair = Bmp_NewPair(kSide, kSide);
    BmpFile& colour = pair.colour;
    BmpFile& alpha = pair.alpha;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float dx = (x - 31.5f) / 32.0f, dy = (y - 31.5f) / 32.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float angle = std::atan2(dy, dx);
            const float rays = 0.5f + 0.5f * std::cos(angle * 8);
            const float reach = 0.35f + 0.6f * rays * rays;
            float a = r >= reach ? 0.0f : 1.0f - r / reach;
            a = std::fmin(1.0f, a * 1.5f);
            const float core = std::fmax(0.0f, 1.0f - r * 3.0f);
            const size_t i = static_cast<size_t>(y * kSide + x);
            const float hot = std::fmin(1.0f, core + 0.5f);
            const float red = cold ? 160 + 95 * hot : 255;
            const float green = cold ? 200 + 55 * hot : 170 + 85 * hot;
            const float blue = cold ? 255 : 40 + 215 * core;
            colour.image.pixels[i * 3 + 0] = static_cast<uint8_t>(blue);
            colour.image.pixels[i * 3 + 1] = static_cast<uint8_t>(green);
            colour.image.pixels[i * 3 + 2] = static_cast<uint8_t>(red);
            alpha.image.pixels[i] = static_cast<uint8_t>(255.0f * a);
        }
    tree.push_back(Datakit_File(file, WriteBmp(colour)));
    tree.push_back(Datakit_File(alphaFile, WriteBmp(alpha)));
}

} // namespace

ActorBytes View_Guardian()
{
    ActorFileDesc f;
    f.body = Actor_FigureBody(kGuardianShirt);
    f.motions.push_back(Actor_WriteMotion(Actor_FigureMotion("Idle")));
    f.motions.push_back(Actor_WriteMotion(Wave()));
    return Actor_WriteFile(f);
}

ActorBytes View_WeaponModel(int slot)
{
    switch (slot) {
    case 0: return Blaster();
    case 1: return GrenadeLauncher();
    case 2: return RocketLauncher();
    default: return Shredder();
    }
}

void View_DeclareClasses(LevelDesc& d)
{
    if (GameData_Declared(d, "Teletransporte"))
        return;
    Level_AddTypedef(d, "Teletransporte",
                     {{"element", "ptr"}, {"origin", "point"}, {"fichero_jugador", "string"},
                      {"fichero_otros", "string"}, {"tecla_uso", "int"}, {"icono", "int"}, {"mitad_x", "veFloat"},
                      {"mitad_y", "veFloat"}, {"mitad_z", "veFloat"}, {"activo", "int"}, {"reutilizable", "int"},
                      {"espera", "veFloat"}, {"destino", "point"}, {"absoluto", "int"}, {"efecto", "int"},
                      {"jugadores", "int"}, {"otros", "int"}, {"hintbox", "int"}, {"orden_tecla", "int"},
                      {"modo_rebote", "int"}});
    Level_AddTypedef(d, "SpecificActor",
                     {{"tiempo", "veFloat"}, {"actor", "ptr"}, {"plantilla", "ptr"}, {"libre", "int"},
                      {"giros", "point"}, {"mov_una_vez", "string"}, {"mov_continuo", "string"},
                      {"ocultar_en", "veFloat"}, {"mostrar_en", "veFloat"}, {"hueso", "string"},
                      {"estado_union", "int"}, {"unido_local", "int"}, {"fichero_toque", "string"},
                      {"fichero_disparo", "string"}, {"tecla_uso", "int"}, {"origin", "point"},
                      {"escala", "point"}, {"orientacion", "point"}, {"nombre_actor", "string"},
                      {"movimiento", "string"}, {"velocidad_mov", "veFloat"}, {"velocidad_giro", "veFloat"},
                      {"giro_x", "int"}, {"giro_y", "int"}, {"giro_z", "int"}, {"visible", "int"},
                      {"hintbox", "int"}, {"desplazamiento", "point"}, {"luz", "int"}, {"solido", "int"},
                      {"bloquea_bots", "int"}, {"acepta_disparos", "int"}, {"alfa", "int"},
                      {"sin_hintbox", "int"}, {"sombra", "int"}, {"Resaltar", "int"}, {"margenes", "point"},
                      {"siempre", "int"}, {"distancia", "int"}, {"modo_luz", "int"}, {"luces", "int"},
                      {"Colorear", "int"}, {"Color", "color"}, {"libre2", "int"}, {"orden_tecla", "int"},
                      {"modo_rebote", "int"}, {"girar_con_modelo", "int"}, {"orbitar_con_modelo", "int"},
                      {"model", "model"}});
    Level_AddTypedef(d, "VerArma",
                     {{"tiempo", "veFloat"}, {"actor1", "ptr"}, {"actor2", "ptr"}, {"actor3", "ptr"},
                      {"actor4", "ptr"}, {"plantilla1", "ptr"}, {"plantilla2", "ptr"}, {"plantilla3", "ptr"},
                      {"plantilla4", "ptr"}, {"sombra", "int"}});
}

void View_AddTeleport(LevelDesc& d, const ViewTeleport& t)
{
    View_DeclareClasses(d);
    LevelEntity e{{"classname", "Teletransporte"},
                  {"origin", Triple(t.origin)},
                  {"tecla_uso", Int(t.useKey)},
                  {"icono", Int(t.iconShown)},
                  {"mitad_x", GameData_Number(t.half.x)},
                  {"mitad_y", GameData_Number(t.half.y)},
                  {"mitad_z", GameData_Number(t.half.z)},
                  {"activo", "1"},
                  {"reutilizable", Int(t.reusable)},
                  {"espera", GameData_Number(t.delay)},
                  {"destino", Triple(t.destination)},
                  {"absoluto", Int(t.absolute)},
                  {"efecto", Int(t.effect)},
                  {"jugadores", Int(t.forPlayers)},
                  {"otros", Int(t.forOthers)}};
    if (!t.playerFile.empty())
        e.push_back({"fichero_jugador", t.playerFile});
    if (!t.name.empty())
        e.push_back({"%Name%", t.name});
    d.entities.push_back(e);
}

void View_AddSpecificActor(LevelDesc& d, const ViewSpecificActor& a)
{
    View_DeclareClasses(d);
    LevelEntity e{{"classname", "SpecificActor"},
                  {"%Name%", a.name},
                  {"origin", Triple(a.position)},
                  {"escala", Triple(a.scale)},
                  {"orientacion", Triple(a.orientation)},
                  {"nombre_actor", a.actor},
                  {"velocidad_mov", "1"},
                  {"visible", Int(a.visible)},
                  {"luz", Int(a.lightLevel)},
                  {"solido", Int(a.solid)},
                  {"bloquea_bots", Int(a.blocksBots)},
                  {"acepta_disparos", Int(a.acceptsShots)},
                  {"alfa", "255"},
                  {"sombra", Int(a.shadowType)},
                  {"margenes", Triple(a.margins)},
                  {"siempre", Int(a.alwaysDrawn)},
                  {"modo_luz", "3"},
                  {"luces", "3"},
                  {"Color", "255 255 255"}};
    if (!a.defaultMotion.empty())
        e.push_back({"movimiento", a.defaultMotion});
    if (!a.touchFile.empty())
        e.push_back({"fichero_toque", a.touchFile});
    if (!a.shotFile.empty())
        e.push_back({"fichero_disparo", a.shotFile});
    d.entities.push_back(e);
}

bool OfClass(const LevelEntity& e, const char* name)
{
    for (const auto& kv : e)
        if (kv.first == "classname" && kv.second == name)
            return true;
    return false;
}

void Set(LevelEntity& e, const std::string& key, const std::string& value)
{
    for (auto& kv : e)
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    e.push_back({key, value});
}

void View_AddWeaponView(LevelDesc& d)
{
    View_DeclareClasses(d);
    d.entities.push_back({{"classname", "VerArma"}, {"sombra", "0"}});
    for (LevelEntity& e : d.entities) {
        if (OfClass(e, "DeathMatchStart"))
            Set(e, "ver_arma", "1");
        // The blaster held as the program holds it by default: a pistol
        // turned to point ahead, shots from its muzzle, a short flash.
        if (OfClass(e, "ConfigArmaUno")) {
            Set(e, "escala_1", "15");
            Set(e, "escala_3", "85");
            Set(e, "orientacion_1", "180 -90 -180");
            Set(e, "orientacion_3", "90 -15 5");
            Set(e, "vista", "5");
            Set(e, "posicion_arma_1", "2 -4 -5");
            Set(e, "posicion_arma_3", "0 -10 -33");
            Set(e, "posicion_disparo_1", "40 -10 -8");
            Set(e, "posicion_disparo_3", "100 10 -20");
            Set(e, "posicion_fogonazo_1", "100 3 0");
            Set(e, "posicion_fogonazo_3", "0 20 -45");
            Set(e, "fogonazo_1", "0.3");
            Set(e, "fogonazo_3", "1");
        }
    }
}

void View_AddOrvak(LevelDesc& d)
{
    // A booth in each room, each bringing the player to the other room,
    // clear of the booth, the crate, the switches and the items there, and
    // off the straight walks from the start.
    ViewTeleport first;
    first.origin = veVec3{40, 40, 215};
    first.destination = veVec3{350, 5, 110};
    first.name = "teletransporte_sala1";
    View_AddTeleport(d, first);
    ViewTeleport second;
    second.origin = veVec3{480, 40, 64};
    second.destination = veVec3{225, 5, 110};
    second.name = "teletransporte_sala2";
    View_AddTeleport(d, second);
    // The guardian stands in the first room, left of the start's way
    // ahead, idles, and waves at a player who walks up to it.
    ViewSpecificActor guardian;
    guardian.name = "SpecificActor_guardian";
    guardian.actor = "guardian";
    guardian.position = veVec3{45, 5, 100};
    guardian.touchFile = "guardian";
    guardian.solid = 1;
    guardian.blocksBots = 1;
    guardian.shadowType = 1;
    guardian.margins = veVec3{10, 0, 10};
    View_AddSpecificActor(d, guardian);
    View_AddWeaponView(d);
}

void View_AddDemoFiles(std::vector<DatakitEntry>& tree)
{
    tree.push_back(Datakit_Folder("actors"));
    tree.push_back(Datakit_Folder("armas"));
    tree.push_back(Datakit_Folder("comandos"));
    tree.push_back(Datakit_File("actors/guardian.act", View_Guardian()));
    tree.push_back(Datakit_File("actors/teletrans.act", Booth()));
    static const char* const kModels[4] = {"armas/blaster.act", "armas/glaunch.act", "armas/rlaunch.act",
                                           "armas/shredder.act"};
    for (int slot = 0; slot < 4; ++slot)
        tree.push_back(Datakit_File(kModels[slot], View_WeaponModel(slot)));
    tree.push_back(Datakit_Folder("bmp/explode"));
    AddFlash(tree, "bmp/explode/fogonazo01.bmp", "bmp/explode/a_fogonazo01.bmp", false);
    AddFlash(tree, "bmp/explode/explode3_01.bmp", "bmp/explode/a_explode3_01.bmp", true);
    const std::string wave = "' El guardian saluda a quien se le acerca\r\nACCI moti guardian Saludo\r\n";
    tree.push_back(Datakit_File("comandos/guardian.ini", std::vector<uint8_t>(wave.begin(), wave.end())));
}

} // namespace datakit
