#include "datakit/IndexActors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "Game/LevelIndex.h"
#include "Game/ServerApi.h"
#include "datakit/ActorFigures.h"
#include "datakit/ActorWriter.h"
#include "datakit/BitmapFiles.h"
#include "datakit/Collection.h"
#include "datakit/SoundFiles.h"

namespace datakit {
namespace {
constexpr double kPi = 3.14159265358979323846;

struct IndexNames {
    std::vector<std::string> actors;
    std::vector<std::string> sounds;
    std::vector<std::pair<std::string, std::string>> textures;
};

// What the tables name, read by running them against a recording record.
IndexNames CollectNames()
{
    IndexNames names;
    ServerApi api{};
    api.owner = &names;
    // The callbacks capture nothing and reach the lists through the owner pointer, so owner must
    // be set before the tables run. Repeated names are kept here and dropped later.
    api.SetActorIndex = [](void* o, int16_t, const char*, const char* file) {
        static_cast<IndexNames*>(o)->actors.emplace_back(file);
    };
    api.SetSoundIndex = [](void* o, int16_t, const char* file) { static_cast<IndexNames*>(o)->sounds.emplace_back(file); };
    api.SetTextureIndex = [](void* o, int16_t, const char* bitmap, const char* alpha) {
        // A null alpha name becomes an empty string, which AddSpot takes as "no alpha file".
        static_cast<IndexNames*>(o)->textures.emplace_back(bitmap, alpha ? alpha : "");
    };
    LevelIndex_ResetNames(&LevelIndex_Names);
    Game_SetWorld(&api, "", nullptr);
    return names;
}

std::string Lower(std::string s)
{
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Only the name is lowered, so part must be given in lower case or it can't match.
bool Has(const std::string& name, const char* part) { return Lower(name).find(part) != std::string::npos; }

// An item's colour and size from what its name says it is.
struct Look {
    uint32_t rgb;
    float half[3];
};
// The first match wins, so the order of the tests counts: a name with both "ammo" and "rocket"
// gets the yellow ammunition box, not the projectile. The whole path is searched, folders
// included. The sizes are half extents, so a medkit is 20 x 16 x 20.
Look LookOf(const std::string& name)
{
    if (Has(name, "medkit"))
        return {0xE8E8E8, {10, 8, 10}};
    if (Has(name, "armor"))
        return {0x30A040, {12, 14, 6}};
    if (Has(name, "vida"))
        return {0xD02030, {8, 8, 8}};
    if (Has(name, "teletrans"))
        return {0x30C0E0, {24, 2, 24}};
    if (Has(name, "command"))
        return {0x3050D0, {8, 8, 8}};
    if (Has(name, "ammo"))
        return {0xD0B020, {6, 6, 10}};
    // The projectiles: a long red rocket along its flight axis, a round
    // olive grenade.
    if (Has(name, "rocket"))
        return {0xC03018, {4, 4, 18}};
    if (Has(name, "grenade"))
        return {0x4A6A2A, {6, 6, 6}};
    return {0x404048, {3, 4, 20}};   // a weapon: long and dark
}

// A box of one bone with one material, its faces turned outwards.
ActorBytes BoxActor(const Look& look)
{
    ActorFileDesc f;
    ActorBodyDesc& b = f.body;
    const float* h = look.half;
    ActorBone root;
    root.name = "ROOT";
    for (int i = 0; i < 3; ++i) {
        root.boxMin[i] = -h[i];
        root.boxMax[i] = h[i];
        b.boxMin[i] = -h[i];
        b.boxMax[i] = h[i];
    }
    b.bones = {root};
    // The bits of v choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Vertex 5 is +x, -y,
    // +z. kQuads relies on this numbering.
    for (int v = 0; v < 8; ++v)
        b.vertices.push_back(ActorVertex{v & 1 ? h[0] : -h[0], v & 2 ? h[1] : -h[1], v & 4 ? h[2] : -h[2],
                                         v & 1 ? 1.0f : 0.0f, v & 2 ? 1.0f : 0.0f, 0, true});
    // Per axis, the four corners of the low and the high side in turn.
    static const int kQuads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    static const float kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    // Corners 0, 1, 2 and 0, 2, 3 split a side along one diagonal and keep its turning direction,
    // so both triangles face the way of the side's normal. Side 1 becomes 1, 3, 7 and 1, 7, 5. One
    // normal for all three corners keeps the edges sharp although the sides share vertices.
    for (int q = 0; q < 6; ++q) {
        b.normals.push_back(ActorNormal{kNormals[q][0], kNormals[q][1], kNormals[q][2], 0, true});
        const int* c = kQuads[q];
        b.levels[0].push_back(ActorFace{{c[0], c[1], c[2]}, {q, q, q}, 0});
        b.levels[0].push_back(ActorFace{{c[0], c[2], c[3]}, {q, q, q}, 0});
    }
    const float r = static_cast<float>((look.rgb >> 16) & 0xFF);
    const float g = static_cast<float>((look.rgb >> 8) & 0xFF);
    const float bl = static_cast<float>(look.rgb & 0xFF);
    b.materials = {ActorMaterial{"caja", r, g, bl, Actor_SolidBitmap(look.rgb, 8), 0}};
    return Actor_WriteFile(f);
}

// The 32-bit FNV-1a hash, relying on unsigned wrap-around. It takes the name as spelt, so a change
// of case changes the sound.
uint32_t Hash(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

// Explosions and deaths a burst of falling noise, everything else a short
// tone whose pitch follows the name, gliding up for pick-ups.
Pcm SoundOf(const std::string& name)
{
    Pcm p;
    p.rate = 11025;
    // A blaster shot is a zap, not a blast: a tone that dives.
    const bool zap = Has(name, "blaster") && Has(name, "disp");
    // A blaster shot also contains "disp", so zap has to be ruled out here or it would become
    // noise.
    const bool burst = !zap && (Has(name, "explosion") || Has(name, "_exp") || Has(name, "muert") || Has(name, "disp"));
    const double seconds = burst ? 0.5 : 0.2;
    const size_t n = static_cast<size_t>(seconds * p.rate);
    p.samples.resize(n);
    uint32_t noise = Hash(name) | 1u;
    // Gives 300 to 1199 Hz, fixed by the name.
    const double pitch = 300.0 + static_cast<double>(Hash(name) % 900);
    const bool rises = Has(name, "coger") || Has(name, "recoger") || Has(name, "vida") || Has(name, "objeto");
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / p.rate;
        double v;
        if (burst) {
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits are scaled to -1 up to just below 1, then fade to about a twentieth
            // by the end of the half second.
            v = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * std::exp(-6.0 * t);
        } else {
            // The rising case multiplies this value by t again for the phase, so the tone heard
            // climbs as 1 + 4t, to 1.8 times its start after 0.2 seconds.
            const double hz = zap ? 1800.0 * std::exp(-12.0 * t) + 200.0 : rises ? pitch * (1.0 + 2.0 * t) : pitch;
            v = std::sin(2 * kPi * hz * t) * std::exp(-8.0 * t);
        }
        p.samples[i] = static_cast<int16_t>(v * 12000.0);
    }
    return p;
}

// A red dot, soft at its rim, for the aim spot; alpha marks the dot.
void AddSpot(std::vector<DatakitEntry>& tree, const std::string& file, const std::string& alphaFile)
{
    constexpr int kSide = 32;
    BmpPair pair = Bmp_NewPair(kSide, kSide);
    BmpFile& colour = pair.colour;
    BmpFile& alpha = pair.alpha;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // 15.5 is the middle of pixels 0 to 31. Alpha falls with the square of the distance,
            // from 254 at the innermost pixels to 0 from 16 pixels outwards, which leaves the
            // corners clear. The red covers the whole square; alpha alone makes it round.
            const double d = std::hypot(x - 15.5, y - 15.5) / 16.0;
            const size_t i = static_cast<size_t>(y * kSide + x);
            colour.image.pixels[i * 3 + 2] = 255;   // red, stored blue-green-red
            alpha.image.pixels[i] = static_cast<uint8_t>(d >= 1.0 ? 0 : 255.0 * (1.0 - d * d));
        }
    tree.push_back(Datakit_File(file, WriteBmp(colour)));
    if (!alphaFile.empty())
        tree.push_back(Datakit_File(alphaFile, WriteBmp(alpha)));
}
} // namespace

void Actor_AddIndexDemoFiles(std::vector<DatakitEntry>& tree)
{
    // Enemies are figures too, in the dull greens and browns of a uniform.
    static const uint32_t kUniforms[8] = {0x405020, 0x604020, 0x305030, 0x504030,
                                          0x506040, 0x403020, 0x304020, 0x605030};
    for (int kind = 1; kind <= 8; ++kind)
        tree.push_back(Datakit_File("actors/enemigo" + std::to_string(kind) + ".act",
                                    Actor_PlayerFile(kUniforms[kind - 1])));

    // Built after the enemies are added so that their paths count as taken. Lower case and
    // backslashes make "actors/enemigo1.act" and "Actors\Enemigo1.act" the same key.
    std::set<std::string> written;
    for (const DatakitEntry& e : tree) {
        std::string path = Lower(e.path);
        std::replace(path.begin(), path.end(), '/', '\\');
        written.insert(path);
    }
    // Asking also claims the name: the first call returns true and later ones false, so call it
    // once per file, just before adding it. The tree keeps the original spelling; only the key is
    // normalised.
    const auto fresh = [&written](std::string name) {
        std::replace(name.begin(), name.end(), '/', '\\');
        return written.insert(Lower(name)).second;
    };
    const IndexNames names = CollectNames();
    for (const std::string& file : {std::string("armas"), std::string("objetos")})
        if (fresh(file))
            tree.push_back(Datakit_Folder(file));
    for (const std::string& file : names.actors)
        if (fresh(file))
            tree.push_back(Datakit_File(file, BoxActor(LookOf(file))));
    for (const std::string& file : names.sounds)
        if (fresh(file)) {
            WavFile w;
            w.pcm = SoundOf(file);
            tree.push_back(Datakit_File(file, WriteWav(w)));
        }
    for (const auto& [file, alphaFile] : names.textures)
        if (fresh(file))
            AddSpot(tree, file, alphaFile);
}
} // namespace datakit
