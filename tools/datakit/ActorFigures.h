#pragma once
// The actors datakit builds: the demo's player figures with their motions,
// and the small actors the tests and benchmarks use. Everything is drawn
// and animated in code.
#include "datakit/ActorWriter.h"

#include <string>
#include <vector>

struct DatakitEntry;

namespace datakit {

// The figure's bones, in body order (parents first).
enum ActorFigureBone : int {
    kFigurePelvis = 0,   // "Bip01"
    kFigureSpine,
    kFigureHead,
    kFigureLeftUpperArm,
    kFigureLeftForearm,
    kFigureRightUpperArm,
    kFigureRightForearm,
    kFigureRightHand,
    kFigureLeftThigh,
    kFigureLeftCalf,
    kFigureRightThigh,
    kFigureRightCalf,
    kFigureBoneCount,
};

// The names of the motions every player figure carries, in file order.
extern const char* const kFigureMotionNames[9];

// A standing figure about 180 units tall, feet at y = 0, facing +z: pelvis,
// torso, head with a face and a nose, arms with a right hand, legs with
// feet. shirt is its shirt colour (0xRRGGBB).
ActorBodyDesc Actor_FigureBody(uint32_t shirt);
// One of kFigureMotionNames as a motion of the figure's bones.
ActorMotionDesc Actor_FigureMotion(const std::string& name);
// A whole player actor file: the body and the nine motions.
ActorBytes Actor_PlayerFile(uint32_t shirt);
// The shirt colour of character n (1-15).
uint32_t Actor_PlayerShirt(int character);

// The demo's actor files, added to a demo folder's entries: the player
// characters 1-15 as "actors/player%d.act", and for online games
// "actors/onlineplayer%d.act" and the local player's "actors/onlineplayer_%d.act".
void Actor_AddDemoFiles(std::vector<DatakitEntry>& tree);

// Test actors.
// Three bones "Bip01", "Bip01 Spine", "Bip01 R Hand"; a box of 12 faces on
// the spine, a material with a bitmap and a "BN0" / "BNB" pair.
ActorBodyDesc Actor_TriBoneBody();
// One set of keys for the three bones (rotation slerp, translation linear,
// looped over 0-2 s) with two events.
ActorMotionDesc Actor_TriBoneMotion(const std::string& name);
// A long chain of boxes, one per bone, bone i under bone i - 1.
ActorBodyDesc Actor_ChainBody(int bones);
// A motion of every chain bone: a wave (phase 0) or a twist (phase 1).
ActorMotionDesc Actor_ChainMotion(int bones, int phase, const std::string& name);
// A small image file (24-bit BMP) of one colour with a darker border.
ActorBytes Actor_SolidBitmap(uint32_t rgb, int size);

} // namespace datakit
