#pragma once
// Writers of the actor files the engine reads, from plain descriptions:
// key blocks, paths (binary, "PATH" 0.F0, 0.F1, 0.F2), string blocks
// ("SBLK", "SBKB"), track events ("TKEV", "TKEB"), motions ("MOTN",
// "MTNB"), the body's "Geometry" file and collection, and the ".act"
// collection itself ("Header", "Body", "Motions"). They know nothing of the
// engine's readers, so a test that writes with them and reads with the
// engine checks the readers against an independent description of the
// formats; every writer writes what it is given, nonsense included.
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

using ActorBytes = std::vector<uint8_t>;

struct ActorVecKey {
    float time;
    float x, y, z;
};
struct ActorQuatKey {
    float time;
    float w, x, y, z;
};

// A block's interpolation value: translation 0 linear, 1 Hermite, 2 flat
// Hermite; rotation 0 linear, 1 slerp, 2 squad.
struct ActorTranslationChannel {
    int interpolation = 0;
    std::vector<ActorVecKey> keys;
    bool regular = false;      // write a start time and a step (keys equally spaced)
};
struct ActorRotationChannel {
    int interpolation = 1;
    std::vector<ActorQuatKey> keys;
    bool regular = false;
    bool axisAngle = false;    // every key turns about axis
    float axis[3] = {0, 0, 1};
};

struct ActorPathDesc {
    ActorRotationChannel rotation;
    ActorTranslationChannel translation;
    bool looped = false;
};

enum class ActorPathForm { Binary, Text0F0, Text0F1, Text0F2 };
enum class ActorForm { Text, Binary };

ActorBytes Actor_WriteRotationKeys(const ActorRotationChannel& c, bool looped, ActorForm form);
ActorBytes Actor_WriteTranslationKeys(const ActorTranslationChannel& c, bool looped, ActorForm form);
ActorBytes Actor_WritePath(const ActorPathDesc& path, ActorPathForm form);
ActorBytes Actor_WriteStrings(const std::vector<std::string>& strings, ActorForm form);

struct ActorEvent {
    float time;
    std::string text;
};
ActorBytes Actor_WriteEvents(const std::vector<ActorEvent>& events, ActorForm form);

struct ActorMotionDesc {
    std::string name;
    bool keepsNames = true;
    std::vector<std::string> jointNames;   // one per path
    std::vector<ActorPathDesc> paths;
    std::vector<ActorEvent> events;        // none: no events block
};
struct ActorMotionForms {
    ActorForm motion = ActorForm::Text;
    ActorPathForm paths = ActorPathForm::Text0F1;
    ActorForm strings = ActorForm::Text;
    ActorForm events = ActorForm::Text;
};
ActorBytes Actor_WriteMotion(const ActorMotionDesc& motion, const ActorMotionForms& forms = {});
// The checksum a pose compares with a motion's (signed bytes, times 3).
int32_t Actor_NameChecksum(const std::vector<std::string>& names);

struct ActorBone {
    std::string name;
    int parent = -1;
    float attachment[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // rotation rows, translation
    float boxMin[3] = {1, 1, 1};  // min x above max x: no box
    float boxMax[3] = {0, 0, 0};
};
struct ActorVertex {
    float x, y, z, u, v;
    int bone;
    bool transform = true;
};
struct ActorNormal {
    float x, y, z;
    int bone;
    bool transform = true;
};
struct ActorFace {
    int vertex[3];
    int normal[3];
    int material;
};
struct ActorMaterial {
    std::string name;
    float r = 255, g = 255, b = 255;
    ActorBytes bitmapFile;        // a complete image file; empty: none
    uint32_t bitmapWord = 0;      // 0: 1 when a file is given, else 0
};
struct ActorBodyDesc {
    float boxMin[3] = {0, 0, 0};
    float boxMax[3] = {0, 0, 0};
    std::vector<ActorVertex> vertices;
    std::vector<ActorNormal> normals;
    std::vector<ActorBone> bones;
    std::vector<ActorMaterial> materials;
    std::vector<std::vector<ActorFace>> levels = {{}};
    ActorForm nameForm = ActorForm::Text;
};
ActorBytes Actor_WriteGeometry(const ActorBodyDesc& body);
// The body collection: "Geometry" and "Bitmaps" with one file per material
// that has a bitmap.
ActorBytes Actor_WriteBody(const ActorBodyDesc& body);

constexpr int64_t kFromList = INT64_MIN;

struct ActorFileDesc {
    bool hasBody = true;
    ActorBodyDesc body;
    std::vector<ActorBytes> motions;   // "Motions\0", "Motions\1", ...
    int32_t version = 0xF1;
    int64_t motionCountField = kFromList;  // written as given otherwise, nonsense included
    bool motionsDirectory = true;
};
ActorBytes Actor_WriteHeader(const ActorFileDesc& file);
ActorBytes Actor_WriteFile(const ActorFileDesc& file);

} // namespace datakit
