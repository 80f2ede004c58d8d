// Actors, as matched pairs (BenchPair.h):
//   - posing a 60-bone actor from one motion and blending a second in,
//     against sampling the same 120 paths alone; goal_pose_blend asks the
//     pose to cost at most 1.3 times the sampling;
//   - puppet lighting of a body's vertices with 3 dynamic and 8 world
//     lights, against a loop that only transforms them (vertices per second);
//   - puppet lighting with 3, 8 and 64 dynamic lights in reach, all of
//     them shading, against the former cut to the three nearest (kept
//     below as the baseline): what lighting every light costs;
//   - the instance transform of a body whose vertices are grouped by bone,
//     against the same vertices interleaved across bones;
//   - making one actor of many bones against making several of fewer with
//     the same bones in all (goal_linear_creation);
//   - reading a path whose keys are listed backwards against the same keys
//     in order (goal_unordered_keys);
//   - reading a long text name list against several short ones with the
//     same names in all (goal_linear_names);
//   - posing a large actor by joint names against several small ones
//     (goal_names_by_search);
//   - the bump frames of a large body against those of several small ones
//     (goal_linear_bump_frames);
//   - the shadow volume of a large body against those of several small ones
//     (goal_linear_shadow).
#include "Actor/Actor.h"
#include "Actor/Body.h"
#include "Actor/Motion.h"
#include "Actor/Path.h"
#include "Actor/Pose.h"
#include "Actor/Puppet.h"
#include "Actor/PuppetLight.h"
#include "Actor/StrBlock.h"
#include "Actor/XFArray.h"
#include "Base/Heap.h"
#include "DriverApi/DriverInterface.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"
#include "Vfs/Vfs.h"
#include "World/Render.h"
#include "datakit/ActorFigures.h"

#include "BenchPair.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kBones = 60;
constexpr double kPoseGoal = 1.0 / 1.3;  // the pose at most 1.3 times the sampling
constexpr float kStep = 0.0137f;         // seconds between poses: every key interval is met

veActorTemplate* ReadTemplate(const std::vector<uint8_t>& bytes)
{
    veVfsMemoryBlock block{const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    veActorTemplate* t = f ? veActor_ReadTemplate(f) : nullptr;
    if (f)
        veVfs_Close(f);
    return t;
}

veActorTemplate* ChainTemplate()
{
    static veActorTemplate* t = [] {
        datakit::ActorFileDesc f;
        f.body = datakit::Actor_ChainBody(kBones);
        datakit::ActorMotionForms binary{datakit::ActorForm::Binary, datakit::ActorPathForm::Binary,
                                         datakit::ActorForm::Binary, datakit::ActorForm::Binary};
        f.motions = {datakit::Actor_WriteMotion(datakit::Actor_ChainMotion(kBones, 0, "ola"), binary),
                     datakit::Actor_WriteMotion(datakit::Actor_ChainMotion(kBones, 1, "giro"), binary)};
        return ReadTemplate(datakit::Actor_WriteFile(f));
    }();
    return t;
}

// Arg 0: 1 = the world transforms brought up to date as well, as a render
// asks for them; reported beside the goal, not held to it.
void BM_PoseBlend(benchmark::State& state)
{
    const bool world = state.range(0) != 0;
    veActorTemplate* t = ChainTemplate();
    veActor* actor = t ? veActor_Create(t) : nullptr;
    if (!actor) {
        state.SkipWithError("the chain actor did not read");
        return;
    }
    veMotion* wave = t->motions[0];
    veMotion* twist = t->motions[1];
    float peerTime = 0, oursTime = 0;
    veQuat q;
    veVec3 v;
    const BenchPairTimes times = BenchPair_Run(
        state,
        [&] {
            for (int i = 0; i < kBones; ++i) {
                vePath_SampleRotationTranslation(wave->paths[i], peerTime, &q, &v);
                benchmark::DoNotOptimize(q);
                vePath_SampleRotationTranslation(twist->paths[i], peerTime, &q, &v);
                benchmark::DoNotOptimize(q);
            }
            peerTime += kStep;
        },
        [&] {
            veActor_SetPose(wave, actor, oursTime, nullptr);
            veActor_BlendPose(twist, actor, oursTime, nullptr, 0.35f);
            if (world)
                benchmark::DoNotOptimize(vePose_GetWorldTransforms(actor->pose));
            else
                benchmark::DoNotOptimize(actor->pose->joints[kBones - 1].localRotation);
            oursTime += kStep;
        });
    BenchPair_Report(state, times, world ? nullptr : "goal_pose_blend", kPoseGoal);
    state.SetItemsProcessed(times.rounds);
    veActor_Destroy(&actor);
}
BENCHMARK(BM_PoseBlend)->ArgName("world")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The player figure's posed vertices and world normals.
struct Posed {
    std::vector<veVec3> positions, normals;
    std::vector<int32_t> bones;
};

const Posed& FigureVertices()
{
    static const Posed posed = [] {
        Posed p;
        veActorTemplate* t = ReadTemplate(datakit::Actor_PlayerFile(0xB02020));
        const veBody* b = t ? t->body : nullptr;
        for (int32_t i = 0; b && i < b->vertexCount; ++i) {
            p.positions.push_back(b->vertices[i].position);
            p.bones.push_back(b->vertices[i].bone);
            p.normals.push_back(b->normals[i / 4].normal);
        }
        return p;
    }();
    return posed;
}

void SetLights()
{
    vePuppetLightModule& m = vePuppetLight_Module;
    m = vePuppetLightModule{};
    m.ambient = veVec3{0.1f, 0.1f, 0.1f};
    m.directional = 1;
    m.direction = veVec3{-0.18257f, 0.91287f, 0.36515f};
    m.colour = veVec3{0.25f, 0.25f, 0.25f};
    m.material = veVec3{255, 220, 200};
    vePuppetLightList* lists[2] = {&m.dynamic, &m.world};
    const int counts[2] = {3, 8};
    for (int l = 0; l < 2; ++l) {
        lists[l]->count = counts[l];
        for (int i = 0; i < counts[l]; ++i) {
            const float a = static_cast<float>(i) * 0.7f + static_cast<float>(l);
            veVec3 d{std::cos(a), 0.4f, std::sin(a)};
            veVec3_Normalize(&d);
            lists[l]->entries[i] = vePuppetLightEntry{d, {0.3f, 0.25f, 0.2f}, 100, 400, {}};
        }
    }
}

void BM_PuppetLighting(benchmark::State& state)
{
    const Posed& p = FigureVertices();
    if (p.positions.empty()) {
        state.SkipWithError("the figure did not read");
        return;
    }
    SetLights();
    veXform bone;
    veXform_SetYRotation(&bone, 0.3f);
    bone.TX = 10;
    const size_t n = p.positions.size();
    std::vector<veVec3> out(n), normals(n);
    std::vector<float> colours(3 * n);
    const BenchPairTimes times = BenchPair_Run(
        state,
        [&] {
            for (size_t i = 0; i < n; ++i) {
                veXform_TransformPoint(&bone, &p.positions[i], &out[i]);
                veXform_Rotate(&bone, &p.normals[i], &normals[i]);
            }
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            for (size_t i = 0; i < n; ++i) {
                veXform_TransformPoint(&bone, &p.positions[i], &out[i]);
                veXform_Rotate(&bone, &p.normals[i], &normals[i]);
                vePuppet_ShadeVertex(p.bones[i], &normals[i], &colours[3 * i]);
            }
            benchmark::DoNotOptimize(colours.data());
        });
    BenchPair_Report(state, times);
    state.counters["lit_vertices_per_s"] = static_cast<double>(n) * static_cast<double>(times.rounds) / times.ours;
    state.counters["transformed_vertices_per_s"] = static_cast<double>(n) * static_cast<double>(times.rounds) / times.peer;
    vePuppetLight_Module = vePuppetLightModule{};
}
BENCHMARK(BM_PuppetLighting)->Unit(benchmark::kMicrosecond);

// The lighting of one render as it was before every light in reach shaded:
// the list ordered as now, then cut to the nearest count.
void OrderAndCutToNearest(vePuppetLightList* list, int nearest)
{
    const int32_t n = list->count;
    for (int32_t i = 0; i < n && i < nearest; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            if (list->entries[j].distance < list->entries[i].distance) {
                const vePuppetLightEntry t = list->entries[i];
                list->entries[i] = list->entries[j];
                list->entries[j] = t;
            }
    if (list->count > nearest)
        list->count = nearest;
    for (int32_t i = 0; i < list->count; ++i) {
        vePuppetLightEntry& e = list->entries[i];
        float d = std::sqrt(e.distance);
        if (!(d >= 1.0f))
            d = 1.0f;
        e.direction = veVec3{e.direction.x / d, e.direction.y / d, e.direction.z / d};
        const float falloff = e.radius > d ? (1.0f - d / e.radius) / 255.0f : 0.0f;
        e.colour = veVec3{e.colour.x * falloff, e.colour.y * falloff, e.colour.z * falloff};
        e.distance = d;
    }
}

// One render's lighting of the player figure with lights dynamic lights in
// reach and a nearest count of 3 (players, bots, the weapon view): the list
// ordered and normalised once, then every vertex shaded. Both sides start
// from the same gathered list.
void BM_PuppetLightingByLightsInReach(benchmark::State& state)
{
    const Posed& p = FigureVertices();
    if (p.positions.empty()) {
        state.SkipWithError("the figure did not read");
        return;
    }
    constexpr int kNearest = 3;
    const int lights = static_cast<int>(state.range(0));
    SetLights();
    vePuppetLightModule& m = vePuppetLight_Module;
    m.world.count = 0;
    vePuppetLightList gathered{};
    gathered.count = lights;
    for (int i = 0; i < lights; ++i) {
        const float a = static_cast<float>(i) * 2.39996f;
        const float r = 20.0f + 5.0f * static_cast<float>((i * 37) % lights);
        const veVec3 d{r * std::cos(a), 30.0f, r * std::sin(a)};
        gathered.entries[i] = vePuppetLightEntry{d, {255, 230, 200}, veVec3_DotProduct(&d, &d), 400, d};
    }
    const size_t n = p.positions.size();
    std::vector<float> colours(3 * n);
    auto shadeAll = [&] {
        for (size_t i = 0; i < n; ++i)
            vePuppet_ShadeVertex(p.bones[i], &p.normals[i], &colours[3 * i]);
        benchmark::DoNotOptimize(colours.data());
    };
    int shading = 0;
    const BenchPairTimes times = BenchPair_Run(
        state,
        [&] {
            m.dynamic = gathered;
            OrderAndCutToNearest(&m.dynamic, kNearest);
            shadeAll();
        },
        [&] {
            m.dynamic = gathered;
            vePuppetLight_OrderAndNormalise(&m.dynamic, kNearest);
            shading = m.dynamic.count;
            shadeAll();
        });
    BenchPair_Report(state, times);
    state.counters["lights_shading"] = shading;
    vePuppetLight_Module = vePuppetLightModule{};
}
BENCHMARK(BM_PuppetLightingByLightsInReach)->ArgName("lights")->Arg(3)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

// A chain body whose vertices are listed bone by bone, and its copy with
// them dealt out across the bones in turn.
veBody* ChainBody(bool interleaved)
{
    datakit::ActorBodyDesc d = datakit::Actor_ChainBody(kBones);
    if (interleaved) {
        std::vector<datakit::ActorVertex> dealt;
        const size_t perBone = d.vertices.size() / kBones;
        for (size_t k = 0; k < perBone; ++k)
            for (size_t b = 0; b < kBones; ++b)
                dealt.push_back(d.vertices[b * perBone + k]);
        d.vertices = dealt;
        d.levels[0].clear();
    }
    datakit::ActorFileDesc f;
    f.body = d;
    veActorTemplate* t = ReadTemplate(datakit::Actor_WriteFile(f));
    veBody* body = t ? t->body : nullptr;
    if (t)
        t->body = nullptr;
    veActor_DestroyTemplate(&t);
    return body;
}

void BM_InstanceGroupedByBone(benchmark::State& state)
{
    veBody* grouped = ChainBody(false);
    veBody* interleaved = ChainBody(true);
    veBodyInst* a = grouped ? veBodyInst_Create(grouped) : nullptr;
    veBodyInst* b = interleaved ? veBodyInst_Create(interleaved) : nullptr;
    veXFArray* joints = veXFArray_Create(kBones);
    if (!a || !b || !joints) {
        state.SkipWithError("the chain body did not read");
        return;
    }
    for (int i = 0; i < kBones; ++i)
        veXform_SetZRotation(&joints->transforms[i], 0.01f * static_cast<float>(i));
    const veVec3 scale{1, 1, 1};
    const BenchPairTimes times = BenchPair_Run(
        state, [&] { benchmark::DoNotOptimize(veBodyInst_Transform(joints, b, &scale, nullptr)); },
        [&] { benchmark::DoNotOptimize(veBodyInst_Transform(joints, a, &scale, nullptr)); });
    BenchPair_Report(state, times);
    veBodyInst_Destroy(&a);
    veBodyInst_Destroy(&b);
    veXFArray_Destroy(&joints);
    veBody_Destroy(&grouped);
    veBody_Destroy(&interleaved);
}
BENCHMARK(BM_InstanceGroupedByBone)->Unit(benchmark::kMicrosecond);

// A body of bones only (no vertices), bone i under bone i - 1.
veActorTemplate* BonesTemplate(int bones)
{
    datakit::ActorFileDesc f;
    for (int i = 0; i < bones; ++i) {
        datakit::ActorBone b;
        b.name = "Bip01 Hueso " + std::to_string(i);
        b.parent = i - 1;
        f.body.bones.push_back(b);
    }
    f.body.nameForm = datakit::ActorForm::Binary;
    return ReadTemplate(datakit::Actor_WriteFile(f));
}

// Making one actor of 8192 bones against making eight of 1024: the same
// bones in all, so a creation linear in its bones costs the same on both
// sides. goal_linear_creation asks the large actor to cost at most twice
// the small ones.
void BM_ActorCreationByBones(benchmark::State& state)
{
    constexpr int kSmall = 1024;
    constexpr int kCopies = 8;
    veActorTemplate* small = BonesTemplate(kSmall);
    veActorTemplate* large = BonesTemplate(kSmall * kCopies);
    if (!small || !large) {
        state.SkipWithError("the bone templates did not read");
        return;
    }
    const BenchPairTimes times = BenchPair_Run(
        state,
        [&] {
            for (int i = 0; i < kCopies; ++i) {
                veActor* a = veActor_Create(small);
                benchmark::DoNotOptimize(a);
                veActor_Destroy(&a);
            }
        },
        [&] {
            veActor* a = veActor_Create(large);
            benchmark::DoNotOptimize(a);
            veActor_Destroy(&a);
        });
    BenchPair_Report(state, times, "goal_linear_creation", 0.5);
    veActor_DestroyTemplate(&small);
    veActor_DestroyTemplate(&large);
}
BENCHMARK(BM_ActorCreationByBones)->Unit(benchmark::kMillisecond);

// An oldest-form path whose keys the file lists in time order, or backwards.
std::string OldFormPath(int keys, bool backwards)
{
    std::string s = "PATH0.F0\nLooped 0\nRotation 0\nTranslation 1\nCHNL0.F0\nInterpolationType 0\nStartTime 0\n"
                    "EndTime 1\nKeyList " + std::to_string(keys) + "\n";
    for (int i = 0; i < keys; ++i)
        s += std::to_string(backwards ? keys - i : i + 1) + "\nVKFL 1 2 3\n";
    return s;
}

void ReadPathText(const std::string& text)
{
    veVfsMemoryBlock block{const_cast<char*>(text.data()), static_cast<uint32_t>(text.size())};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    vePath* p = f ? vePath_Read(f) : nullptr;
    benchmark::DoNotOptimize(p);
    vePath_Destroy(&p);
    if (f)
        veVfs_Close(f);
}

// Reading a path of 100,000 keys listed backwards against the same keys
// listed in order: goal_unordered_keys asks the backwards file to cost at
// most twice the ordered one, as it does when keys are sorted once read
// rather than placed one by one.
void BM_PathKeysInAnyOrder(benchmark::State& state)
{
    constexpr int kKeys = 100000;
    const std::string ordered = OldFormPath(kKeys, false);
    const std::string backwards = OldFormPath(kKeys, true);
    const BenchPairTimes times = BenchPair_Run(state, [&] { ReadPathText(ordered); }, [&] { ReadPathText(backwards); });
    BenchPair_Report(state, times, "goal_unordered_keys", 0.5);
}
BENCHMARK(BM_PathKeysInAnyOrder)->Unit(benchmark::kMillisecond);

std::string TextNames(int names)
{
    std::string s = "SBLK0.F0\nStrings " + std::to_string(names) + "\n";
    for (int i = 0; i < names; ++i)
        s += "Bip01 Hueso " + std::to_string(i) + "\n";
    return s;
}

void ReadNames(const std::string& text)
{
    veVfsMemoryBlock block{const_cast<char*>(text.data()), static_cast<uint32_t>(text.size())};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    veStrBlock* b = f ? veStrBlock_Read(f) : nullptr;
    benchmark::DoNotOptimize(b);
    veStrBlock_Destroy(&b);
    if (f)
        veVfs_Close(f);
}

// Reading a text name list of 160,000 names against reading one of 20,000
// eight times: goal_linear_names asks the long list to cost at most twice
// the short ones, as it does when the names are gathered and made into the
// block at once.
void BM_TextNamesByLength(benchmark::State& state)
{
    constexpr int kShort = 20000;
    constexpr int kCopies = 8;
    const std::string shortList = TextNames(kShort);
    const std::string longList = TextNames(kShort * kCopies);
    const BenchPairTimes times = BenchPair_Run(
        state,
        [&] {
            for (int i = 0; i < kCopies; ++i)
                ReadNames(shortList);
        },
        [&] { ReadNames(longList); });
    BenchPair_Report(state, times, "goal_linear_names", 0.5);
}
BENCHMARK(BM_TextNamesByLength)->Unit(benchmark::kMillisecond);

// An actor of bones under the root and a motion of one empty path per
// bone, its names listed backwards so that the pose finds them by name.
struct ByName {
    veActorTemplate* actorTemplate = nullptr;
    veActor* actor = nullptr;
    explicit ByName(int bones)
    {
        datakit::ActorFileDesc f;
        datakit::ActorMotionDesc m;
        for (int i = 0; i < bones; ++i) {
            datakit::ActorBone b;
            b.name = "Bip01 Hueso " + std::to_string(i);
            f.body.bones.push_back(b);
            m.jointNames.push_back("Bip01 Hueso " + std::to_string(bones - 1 - i));
            m.paths.push_back(datakit::ActorPathDesc{});
        }
        f.body.nameForm = datakit::ActorForm::Binary;
        f.motions = {datakit::Actor_WriteMotion(m)};
        actorTemplate = ReadTemplate(datakit::Actor_WriteFile(f));
        actor = actorTemplate ? veActor_Create(actorTemplate) : nullptr;
    }
    ~ByName()
    {
        veActor_Destroy(&actor);
        veActor_DestroyTemplate(&actorTemplate);
    }
    void Pose() { veActor_SetPose(actorTemplate->motions[0], actor, 0.0f, nullptr); }
};

// Posing an actor of 8192 bones by joint names against posing eight of
// 1024: goal_names_by_search asks the large pose to cost at most twice
// the small ones, as it does when a motion finds its paths by a search of
// its sorted names rather than by walking them for every joint.
void BM_PoseByNameByBones(benchmark::State& state)
{
    constexpr int kSmall = 1024;
    constexpr int kCopies = 8;
    ByName small(kSmall);
    ByName large(kSmall * kCopies);
    if (!small.actor || !large.actor) {
        state.SkipWithError("the actors did not read");
        return;
    }
    const BenchPairTimes times = BenchPair_Run(
        state,
        [&] {
            for (int i = 0; i < kCopies; ++i)
                small.Pose();
        },
        [&] { large.Pose(); });
    BenchPair_Report(state, times, "goal_names_by_search", 0.5);
}
BENCHMARK(BM_PoseByNameByBones)->Unit(benchmark::kMillisecond);

// A strip of faces, face i on vertices i, i + 1 and i + 2, on one bone.
veBody* StripBody(int faces)
{
    veBody* b = veBody_Create();
    if (!b)
        return nullptr;
    b->vertexCount = faces + 2;
    b->vertices = static_cast<veBodyVertex*>(veHeap_AllocateClear(sizeof(veBodyVertex) * static_cast<size_t>(faces + 2)));
    b->normalCount = 1;
    b->normals = static_cast<veBodyNormal*>(veHeap_AllocateClear(sizeof(veBodyNormal)));
    b->levels[0].faceCount = faces;
    b->levels[0].faces = static_cast<veBodyFace*>(veHeap_AllocateClear(sizeof(veBodyFace) * static_cast<size_t>(faces)));
    if (!b->vertices || !b->normals || !b->levels[0].faces) {
        veBody_Destroy(&b);
        return nullptr;
    }
    b->normals[0].normal = veVec3{0, 0, 1};
    for (int i = 0; i < faces + 2; ++i)
        b->vertices[i] = veBodyVertex{{static_cast<float>(i), static_cast<float>(i % 2), 0}, static_cast<float>(i) * 0.1f,
                                      static_cast<float>(i % 2), 1, 0, 0};
    for (int i = 0; i < faces; ++i)
        b->levels[0].faces[i] = veBodyFace{{static_cast<int16_t>(i), static_cast<int16_t>(i + 1), static_cast<int16_t>(i + 2)},
                                           {0, 0, 0}, 0};
    return b;
}

void BuildFrames(veBody* b)
{
    veHeap_Free(b->bumpFrames);
    b->bumpFrames = nullptr;
    benchmark::DoNotOptimize(veBody_BuildBumpFrames(b));
}

// The bump frames of a body of 16,384 faces against those of eight of
// 2,048: goal_linear_bump_frames asks the large body to cost at most twice
// the small ones, as it does when each vertex's first face is found in one
// walk over the faces.
void BM_BumpFramesByFaces(benchmark::State& state)
{
    constexpr int kSmall = 2048;
    constexpr int kCopies = 8;
    veBody* small = StripBody(kSmall);
    veBody* large = StripBody(kSmall * kCopies);
    if (!small || !large) {
        state.SkipWithError("the bodies were not made");
        veBody_Destroy(&small);
        veBody_Destroy(&large);
        return;
    }
    const BenchPairTimes times = BenchPair_Run(
        state,
        [&] {
            for (int i = 0; i < kCopies; ++i)
                BuildFrames(small);
        },
        [&] { BuildFrames(large); });
    BenchPair_Report(state, times, "goal_linear_bump_frames", 0.5);
    veBody_Destroy(&small);
    veBody_Destroy(&large);
}
BENCHMARK(BM_BumpFramesByFaces)->Unit(benchmark::kMillisecond);

// A strip body posed in view space and a puppet whose main view drew it,
// ready to cast its shadow volume.
struct ShadowCaster {
    veBody* body = nullptr;
    veBodyInst* instance = nullptr;
    vePose* pose = nullptr;
    vePuppet puppet{};

    explicit ShadowCaster(int faces)
    {
        body = StripBody(faces);
        if (body) {
            body->bones = static_cast<veBodyBone*>(veHeap_AllocateClear(sizeof(veBodyBone)));
            body->boneCount = body->bones ? 1 : 0;
        }
        instance = body && body->bones ? veBodyInst_Create(body) : nullptr;
        pose = vePose_Create();
        veXFArray* joints = veXFArray_Create(1);
        if (!instance || !pose || !joints || !veBodyInst_Transform(joints, instance, nullptr, nullptr))
            veBodyInst_Destroy(&instance);
        veXFArray_Destroy(&joints);
        puppet.body = body;
        puppet.instance = instance;
        puppet.frameInstance = instance;
        puppet.notDrawn = 0;
        puppet.dynamicShadow = 1;
        puppet.shadowThisFrame = 1;
        puppet.alpha = 255.0f;
        puppet.blobBone = -1;
    }
    ~ShadowCaster()
    {
        veBodyInst_Destroy(&instance);
        vePose_Destroy(&pose);
        veBody_Destroy(&body);
    }
    bool Ready() const { return instance && pose; }
};

int IgnoreShadowPoly(const DriverVertex*, int, uint32_t) { return 1; }

// The shadow volume of a strip of 16,384 faces against those of eight of
// 2,048, for a light in front of the strip: goal_linear_shadow asks the
// large volume to cost at most twice the small ones, as it does when each
// edge of a face turned from the light finds its reverse in constant time.
void BM_ShadowVolumeByFaces(benchmark::State& state)
{
    constexpr int kSmall = 2048;
    constexpr int kCopies = 8;
    ShadowCaster small(kSmall);
    ShadowCaster large(kSmall * kCopies);
    std::unique_ptr<veEngine> engine(new veEngine{});
    DriverInterface driver{};
    driver.DrawShadowPoly = IgnoreShadowPoly;
    engine->driver = &driver;
    const veCameraRect rect{0, 639, 0, 479};
    veCamera* camera = veCamera_New(&rect);
    if (!small.Ready() || !large.Ready() || !camera) {
        state.SkipWithError("the strips were not made");
        veCamera_Destroy(&camera);
        return;
    }
    const veRenderView view{engine.get(), nullptr, camera, nullptr};
    const veRenderShadowLight light{{0, 0, 50}, 1e6f, veShadowLight_Point, {}, 0, 0};
    const BenchPairTimes times = BenchPair_Run(
        state,
        [&] {
            for (int i = 0; i < kCopies; ++i)
                benchmark::DoNotOptimize(vePuppet_RenderShadow(small.pose, &small.puppet, &view, &light));
        },
        [&] { benchmark::DoNotOptimize(vePuppet_RenderShadow(large.pose, &large.puppet, &view, &light)); });
    BenchPair_Report(state, times, "goal_linear_shadow", 0.5);
    veCamera_Destroy(&camera);
}
BENCHMARK(BM_ShadowVolumeByFaces)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
