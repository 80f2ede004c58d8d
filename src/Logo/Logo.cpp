/*
 * Plays two logo parts, each in a scene with its own world, camera, figure and images. A Play
 * function runs its part once: BeginPart builds the scene, a loop advances it by the performance
 * counter, draws it and pumps messages, and veLogo_EndScene takes it down. The scene starts zeroed
 * and records what has been made, so the same teardown serves a half-built one. veLogo_Module
 * holds the played flags and the two switches by which BeginPart and the file readers choose
 * between folder files and built-in data.
 */
#include "Logo/Logo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Actor/Actor.h"
#include "Actor/Motion.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/ModuleTable.h"
#include "Platform/Clock.h"
#include "Platform/Window.h"
#include "Vfs/Vfs.h"
#include "World/Bolt.h"
#include "World/Light.h"
#include "World/UserPoly.h"
#include "World/World.h"

veLogoModule veLogo_Module;

namespace {
constexpr const char* kSource = "Engine\\Logo\\logo";
constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
// The first part was made for 60 frames a second, adding the time since it
// began divided by 75 to t every frame: t = 60 s² / 150 after s seconds.
constexpr float kFirstPartPace = 60.0f / 150.0f;
constexpr uint32_t kClosingPauseMs = 500;
constexpr float kFlickerStart = 0.7632399797439575f;
constexpr float kBoneLightRise = 50.0f;
constexpr float kSecondStartZ = 810.0f;
constexpr float kSecondNearestZ = 700.0f;
constexpr float kSecondShrinkPerSecond = 15.0f;
constexpr float kSecondShrinkPerTick = 0.4f;
constexpr float kSecondTitleAfter = 3.0f;
constexpr float kSecondTitleStep = 0.5f;
constexpr uint32_t kSpriteFlags = veUserRender_NoDepthWrite | veUserRender_NoDepthTest;
constexpr int kPreferred4444 = 7;

// A light placed at a bone when the first part begins. It stays there while the figure moves; the
// flare light alone is set again each frame.
struct BoneLight {
    const char* bone;
    float r, g, b;
    float radius;
};

// The first figure's lights; the last becomes the flare light.
constexpr BoneLight kBoneLights[kLogoBoneLights] = {
    {"GEAR01B", 255, 255, 187, 200}, {"GEAR02B", 255, 255, 187, 200}, {"GEAR03B", 255, 255, 187, 200},
    {"GEAR04B", 255, 255, 187, 200}, {"GEAR05B", 255, 255, 187, 200}, {"GEAR06B", 255, 255, 187, 200},
    {"GEAR07B", 255, 255, 187, 200}, {"GEAR08B", 255, 255, 187, 200}, {"VESTRELB", 255, 255, 255, 200},
    {"BONE01", 75, 56, 2, 60},       {"LINKTO", 75, 40, 2, 200},      {"R_CYL01", 255, 136, 6.8f, 150},
    {"R_CYL02", 255, 136, 6.8f, 150}, {"L_CYL01", 255, 136, 6.8f, 150}, {"L_CYL02", 255, 136, 6.8f, 150},
    {"CORONA", 0, 0, 0, 1600},
};
constexpr const char* kFlareBone = "CORONA";
constexpr const char* kArcFrom = "BONE22";
constexpr const char* kArcTo = "BONE28";

// Places in a scene's images, in the order of the AddImage calls. The two parts have separate
// scenes, so both count from 0.
enum : int { kFlareA = 0, kFlareB = 1, kBackdrop = 2, kTitleLine = 0, kTitle = 1 };

void Fail(int line, const char* text = nullptr)
{
    veError_Add(kSource, line, text);
}

// One of the logo's files in memory: read from the program's folder when a
// file of its name is there, else the built-in one.
struct Blob {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // Set for a folder file only. Built-in bytes belong to the program and are not freed.
    uint8_t* owned = nullptr;
    // The bytes go with the Blob, so a memory file opened over them has to be closed before it
    // leaves scope.
    ~Blob() { veHeap_Free(owned); }
};

// The result says whether the folder has the file, not whether it could be read. A file that is
// there but unreadable gives true with no bytes, so ReadBlob reports it and does not quietly mix
// in built-in data; BeginPart then starts over with built-in files alone.
bool ReadFolderFile(const char* name, Blob* out)
{
    if (veLogo_Module.builtInOnly)
        return false;
    veVFile* root = veVfs_OpenSystem(nullptr, veVfsKind_Disk, "", nullptr, veVfsFlag_ReadOnly | veVfsFlag_Directory);
    if (!root)
        return false;
    bool found = false;
    if (veVfs_FileExists(root, name)) {
        veVFile* f = veVfs_OpenFile(name, root, veVfsFlag_ReadOnly);
        uint32_t size = 0;
        found = true;
        // Noted before the read, so that a failed read also lets BeginPart try again.
        veLogo_Module.folderFileUsed = 1;
        // If the read fails, the memory is already in owned and the Blob frees it, while bytes
        // stays null and marks the failure.
        if (f && veVfs_Size(f, &size) && size > 0 && (out->owned = static_cast<uint8_t*>(veHeap_Allocate(size))) &&
            veVfs_Read(f, size, out->owned)) {
            out->bytes = out->owned;
            out->size = size;
        }
        if (f)
            veVfs_Close(f);
    }
    veVfs_Close(root);
    return found;
}

bool ReadBlob(const char* name, Blob* out)
{
    if (!ReadFolderFile(name, out)) {
        for (int i = 0; i < veLogo_BuiltInFileCount; ++i) {
            if (std::strcmp(veLogo_BuiltInFiles[i].name, name) == 0) {
                out->bytes = veLogo_BuiltInFiles[i].bytes;
                out->size = veLogo_BuiltInFiles[i].size;
            }
        }
    }
    if (!out->bytes) {
        char text[160];
        veStr_Format(text, sizeof text, " the logo's file \"%s\" cannot be read", name);
        Fail(__LINE__, text);
        return false;
    }
    return true;
}

veVFile* OpenMemory(const void* bytes, uint32_t size)
{
    // The cast only suits the block's type; the file is opened read-only, so the built-in
    // constants are not written to.
    veVfsMemoryBlock block {const_cast<void*>(bytes), size};
    return veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
}

veBitmap* BitmapFrom(const void* bytes, uint32_t size)
{
    veVFile* f = bytes ? OpenMemory(bytes, size) : nullptr;
    veBitmap* b = f ? veBitmap_CreateFromFile(f) : nullptr;
    if (f)
        veVfs_Close(f);
    return b;
}

veBitmap* LoadImageFiles(const char* colourName, const char* alphaName)
{
    Blob colour, alpha;
    if (!ReadBlob(colourName, &colour) || (alphaName && !ReadBlob(alphaName, &alpha)))
        return nullptr;
    // A picture without an alpha file serves as its own mask.
    const Blob& a = alphaName ? alpha : colour;
    veBitmap* b = veLogo_LoadImage(colour.bytes, colour.size, a.bytes, a.size);
    if (!b)
        Fail(__LINE__, colourName);
    return b;
}

veCameraRect ScreenRect(const veDriverMode* mode, const veEngine* engine)
{
    // A width of -1 means that the mode names no size. The window's client area is used then, and
    // 640 by 480 if that cannot be had either.
    int width = mode ? mode->width : -1;
    int height = mode ? mode->height : -1;
    const PlatWindow window = veEngine_GetWindow(engine);
    if (width == -1 && !(window && Plat_WindowGetClientSize(window, &width, &height))) {
        width = 640;
        height = 480;
    }
    // The edges are inclusive: 640 by 480 gives 0-639 and 0-479. An empty window still gives one
    // pixel and not a negative edge.
    return veCameraRect {0, std::max(width, 1) - 1, 0, std::max(height, 1) - 1};
}

// The empty world, its camera and the figure of a part.
veLogoScene* NewScene(const veDriverMode* mode, veEngine* engine, const char* figureFile, veVec3 eye)
{
    // Cleared memory is what lets veLogo_EndScene tell, after a failure at any step below, what
    // there is to take down.
    veLogoScene* s = static_cast<veLogoScene*>(veHeap_AllocateClear(sizeof(veLogoScene)));
    if (!s) {
        Fail(__LINE__);
        return nullptr;
    }
    s->engine = engine;
    s->world = veWorld_Build(nullptr, engine);
    if (!s->world || !veEngine_RegisterWorld(s->world, engine)) {
        Fail(__LINE__, " the logo's world cannot be registered");
        veLogo_EndScene(&s);
        return nullptr;
    }
    s->worldRegistered = 1;
    Blob figure;
    // The figure's bytes must stay until the template has been read from them; the file is closed
    // right after.
    veVFile* f = ReadBlob(figureFile, &figure) ? OpenMemory(figure.bytes, figure.size) : nullptr;
    veActorTemplate* t = f ? veActor_ReadTemplate(f) : nullptr;
    if (f)
        veVfs_Close(f);
    s->actor = t ? veActor_Create(t) : nullptr;
    if (!s->actor) {
        // Without an actor nothing in the scene refers to the template, so it is destroyed here.
        // Otherwise veLogo_EndScene destroys it together with the actor.
        if (t)
            veActor_DestroyTemplate(&t);
        Fail(__LINE__, figureFile);
        veLogo_EndScene(&s);
        return nullptr;
    }
    if (!veWorld_AttachActor(s->actor, s->world, veRender_Always, -1)) {
        Fail(__LINE__);
        veLogo_EndScene(&s);
        return nullptr;
    }
    s->actorAttached = 1;
    const veCameraRect rect = ScreenRect(mode, engine);
    s->camera = veCamera_New(&rect);
    veXform_SetTranslation(&s->view, eye.x, eye.y, eye.z);
    if (!s->camera || !veCamera_SetViewTransform(&s->view, s->camera)) {
        Fail(__LINE__);
        veLogo_EndScene(&s);
        return nullptr;
    }
    veXform_SetIdentity(&s->root);
    return s;
}

// Takes over the image: it is destroyed here when the world refuses it, else by veLogo_EndScene. A
// null image counts as a failure, so a load can be passed straight in.
bool AddImage(veLogoScene* s, veBitmap* image)
{
    if (!image)
        return false;
    if (!veWorld_RegisterBitmap(image, s->world)) {
        veBitmap_Destroy(&image);
        Fail(__LINE__);
        return false;
    }
    s->images[s->imageCount++] = image;
    return true;
}

veLightSlot* AddBoneLight(veLogoScene* s, const BoneLight& l)
{
    veVec3 at;
    // The place is read from the figure's current pose, so the figure must have been posed before.
    if (!veActor_GetBonePosition(&at, s->actor, l.bone))
        return nullptr;
    veLightSlot* slot = veLight_NewDynamic(s->world);
    if (!slot)
        return nullptr;
    const float colour[4] = {l.r, l.g, l.b, 255.0f};
    const float position[3] = {at.x, at.y + kBoneLightRise, at.z};
    veLight_Configure(colour, position, slot, l.radius, 0);
    return slot;
}

veVec3 Lighting()
{
    // The vector's length is about 0.707, so normalizing gives roughly (-0.42, 0.71, 0.57).
    veVec3 d {-0.3f, 0.5f, 0.4f};
    veVec3_Normalize(&d);
    return d;
}

bool Sprite(veLogoScene* s, const veVec3& at, float alpha, veBitmap* image, float scale)
{
    // One white vertex whose alpha sets the strength. The draw functions add their sprites anew
    // for each frame, between its start and FinishFrame.
    const veUserVertex v {at.x, at.y, at.z, 0, 0, 255, 255, 255, alpha};
    return veUserPoly_NewOnce(s->world, &v, 1, image, veUserPoly_Sprite, kSpriteFlags, scale) != nullptr;
}

bool FinishFrame(veLogoScene* s)
{
    if (!veEngine_DrawWorld(s->world, s->camera, s->engine) || !veEngine_FinishFrame(s->engine)) {
        Fail(__LINE__);
        return false;
    }
    return true;
}

// Hands waiting messages to the window procedure; a quit is left for the
// main loop, and the pump stops for this frame so it is not taken again.
void PumpMessages()
{
    PlatMsg m;
    while (Plat_PeekMessage(&m, 1)) {
        if (m.message == PLAT_WM_QUIT) {
            Plat_PostQuitMessage(static_cast<int>(static_cast<intptr_t>(m.wParam)));
            break;
        }
        Plat_DispatchMessage(&m);
    }
}

double Seconds(int64_t from, int64_t to)
{
    const int64_t frequency = Plat_QueryPerformanceFrequency();
    // Without a counter the result is 0 and the logo's clock stands still; the frame limit
    // kLogoMaxFrames then ends the loops.
    return frequency > 0 ? static_cast<double>(to - from) / static_cast<double>(frequency) : 0.0;
}

// Frames come at most 60 a second: a logo has no use for more, and a
// display that shows frames as fast as they come (or none at all) would
// spin the processor through thousands of them.
void PaceFrame(int64_t frameStart)
{
    const double spent = Seconds(frameStart, Plat_QueryPerformanceCounter());
    // The cast drops the fraction and the 1 makes up for it, so the next frame does not come
    // early. At 60 frames a second, 6 ms spent leave 10.67 ms and the sleep is 11.
    if (spent < kLogoFrameSeconds)
        Plat_Sleep(static_cast<uint32_t>((kLogoFrameSeconds - spent) * 1000.0) + 1);
}

// A part that fails: what it made goes, the engine's bitmaps are rebuilt
// next frame, and the cursor comes back.
int FailPart(veLogoScene** scene, veEngine* engine, int line)
{
    // The scene must be asked before veLogo_EndScene frees it. It may be null here, when the part
    // could not begin.
    if (*scene && (*scene)->cursorHidden)
        Plat_ShowCursor(1);
    veLogo_EndScene(scene);
    if (engine)
        veEngine_SetBitmapsDirty(engine, 1);
    Fail(line);
    return 0;
}
} // namespace

veBitmap* veLogo_LoadImage(const void* colour, uint32_t colourSize, const void* alpha, uint32_t alphaSize)
{
    veBitmap* image = BitmapFrom(colour, colourSize);
    veBitmap* mask = image ? BitmapFrom(alpha, alphaSize) : nullptr;
    // A missing mask fails here too, so an image is not handed out without its alpha. The mask is
    // destroyed either way, and the caller owns the image that is returned.
    const bool ok = mask && veBitmap_SetAlpha(image, mask) &&
                    veBitmap_SetPreferredFormat(image, static_cast<vePixelFormat>(kPreferred4444));
    veBitmap_Destroy(&mask);
    if (!ok) {
        veBitmap_Destroy(&image);
        Fail(__LINE__, " a logo image cannot be made");
        return nullptr;
    }
    return image;
}

float veLogo_FirstPartTime(float start, double seconds)
{
    // The motion starts slowly and speeds up: 0.4 after one second, 1.6 after two. From a start of
    // 0 it passes 1, where the arc gives way to the flares, after about 1.58 seconds.
    return start + static_cast<float>(kFirstPartPace * seconds * seconds);
}

// ---- First part ----

veLogoScene* veLogo_BeginFirstPart(const veDriverMode* mode, veEngine* engine)
{
    if (!engine) {
        Fail(__LINE__);
        return nullptr;
    }
    veLogoScene* s = NewScene(mode, engine, kLogoFirstFigureFile, veVec3 {0, 40, 800});
    if (!s)
        return nullptr;
    s->motion = veActor_GetFirstMotion(s->actor->actorTemplate);
    // Written as a negated comparison so that an extent that is not a number is refused as well as
    // an empty one.
    if (!s->motion || !veMotion_GetTimeExtents(s->motion, &s->start, &s->end) || !(s->end > s->start)) {
        Fail(__LINE__, " the logo's figure has no motion to play");
        veLogo_EndScene(&s);
        return nullptr;
    }
    // A quarter turn about x, kept in root and applied to every pose of this part.
    veXform_SetXRotation(&s->root, -kPi / 2);
    // Must come before the bones are read below, since the lights and the flare take their places
    // from this pose.
    veActor_SetPose(s->motion, s->actor, 0.0f, &s->root);
    const veVec3 direction = Lighting();
    veActor_SetLighting(&direction, s->actor, 1, 30, 30, 30, 5, 5, 5, 0, 20, 1);

    // A bone the figure lacks gives no light (the actor module logs it);
    // only the flare's bone is needed to go on.
    for (const BoneLight& l : kBoneLights) {
        veLightSlot* slot = AddBoneLight(s, l);
        if (slot)
            s->lights[s->lightCount++] = slot;
        // A second pointer to a light that is also in lights, so the teardown disposes of it once,
        // through the array.
        if (std::strcmp(l.bone, kFlareBone) == 0)
            s->flareLight = slot;
    }
    veVec3 corona;
    if (!veActor_GetBonePosition(&corona, s->actor, kFlareBone)) {
        Fail(__LINE__, " the logo's figure has no \"CORONA\" bone");
        veLogo_EndScene(&s);
        return nullptr;
    }
    // The flares and their light stay at these points for the whole part. The light sits 100
    // further along z than the flares, in the direction of the eye at z 800.
    s->flarePoint = veVec3 {corona.x + 30, corona.y, corona.z};
    s->flareLightPoint = veVec3 {corona.x + 30, corona.y, corona.z + 100};
    s->flicker = kFlickerStart;
    s->bolt = veBolt_New();
    // The images must be added in the order of kFlareA, kFlareB and kBackdrop, by which the draw
    // function finds them.
    if (!s->bolt || !AddImage(s, LoadImageFiles(kLogoFlareAFile, kLogoFlareAAlphaFile)) ||
        !AddImage(s, LoadImageFiles(kLogoFlareBFile, kLogoFlareBAlphaFile)) ||
        !AddImage(s, LoadImageFiles(kLogoBackdropFile, nullptr))) {
        Fail(__LINE__);
        veLogo_EndScene(&s);
        return nullptr;
    }
    return s;
}

int veLogo_DrawFirstPartFrame(veLogoScene* s, float t)
{
    if (!s || !s->motion)
        return 0;
    veActor_SetPose(s->motion, s->actor, t, &s->root);
    if (!veEngine_StartFrame(s->camera, s->engine, 1)) {
        Fail(__LINE__);
        return 0;
    }
    // The flicker's share fades out as t goes to 1; from there the brightness depends on t alone.
    const float a = t <= 1.0f ? 1.0f - t : 0.0f;
    // At t = 0, d is about 0.76 * 0.15 = 0.114, which makes red and green 11 and blue 29. At t = 1
    // it is 0.97, for 97 and 247. Red and green reach their limit of 200 at about t = 2.06.
    const float d = s->flicker * 0.15f * a + 0.97f * t;
    // The value stays between 0 and 1 and swings between low and high: 0.763, 0.417, 0.826. It
    // steps once per drawn frame, not by time.
    s->flicker = 1.0f - s->flicker * s->flicker;
    s->flareColour[0] = s->flareColour[1] = std::min(100.0f * d, 200.0f);
    s->flareColour[2] = std::min(255.0f * d, 255.0f);
    // The bone is certain to exist, but the world may have had no light to give.
    if (s->flareLight) {
        const float colour[4] = {s->flareColour[0], s->flareColour[1], s->flareColour[2], 255.0f};
        const float position[3] = {s->flareLightPoint.x, s->flareLightPoint.y, s->flareLightPoint.z};
        veLight_Configure(colour, position, s->flareLight, 1600.0f, 0);
    }
    veVec3 from, to;
    // The beginning does not check these two bones; a figure that lacks one simply shows no arc.
    if (t < 1.0f && veActor_GetBonePosition(&from, s->actor, kArcFrom) && veActor_GetBonePosition(&to, s->actor, kArcTo)) {
        veBolt_SetEnds(s->bolt, &from, &to);
        veBolt_Draw(s->bolt, &s->view, s->world);
    }
    if (t > 1.0f) {
        // Fades in from t = 1 and is full at about 1.57: t = 1.2 gives 0.35 * 255, about 89. The
        // other flare is at full strength at once and grows instead, from scale 5 to 10 at t = 2.
        Sprite(s, s->flarePoint, std::min((t - 1.0f) * 1.75f, 1.0f) * 255.0f, s->images[kFlareA], 3.0f);
        Sprite(s, s->flarePoint, 255.0f, s->images[kFlareB], std::min(5.0f * t, 10.0f));
    }
    Sprite(s, veVec3 {0, 0, 350}, 255.0f, s->images[kBackdrop], 1.0f);
    return FinishFrame(s) ? 1 : 0;
}

// A part's scene from the program's folder files where there are some;
// when those cannot be played, the entries say which file and what was
// wrong, and the part plays from the program's own data instead, so that a
// broken file costs the player neither the logo nor the chosen mode.
static veLogoScene* BeginPart(veLogoScene* (*begin)(const veDriverMode*, veEngine*), const veDriverMode* mode,
                              veEngine* engine)
{
    // Both switches are reset for each part, or a folder file used by the first part would cause a
    // pointless second try in the second.
    veLogo_Module.builtInOnly = 0;
    veLogo_Module.folderFileUsed = 0;
    veLogoScene* s = begin(mode, engine);
    // Tried again only if a folder file had a share in the failure; built-in data alone would fail
    // the same way twice.
    if (!s && veLogo_Module.folderFileUsed) {
        Fail(__LINE__, " the logo's files in the program's folder cannot be played; the built-in logo plays");
        veLogo_Module.builtInOnly = 1;
        s = begin(mode, engine);
        veLogo_Module.builtInOnly = 0;
    }
    return s;
}

int veLogo_PlayFirstPart(const veDriverMode* mode, veEngine* engine)
{
    if (veLogo_Module.firstPlayed)
        return 1;
    // Set before anything can fail, so a part that failed is not tried again and later calls
    // return 1 at once.
    veLogo_Module.firstPlayed = 1;
    veLogoScene* s = BeginPart(veLogo_BeginFirstPart, mode, engine);
    if (!s)
        return FailPart(&s, engine, __LINE__);
    // Taken after loading, so slow files do not cut off the beginning of the motion.
    const int64_t began = Plat_QueryPerformanceCounter();
    int frames = 0;
    for (bool last = false; !last;) {
        const int64_t frameStart = Plat_QueryPerformanceCounter();
        float t = veLogo_FirstPartTime(s->start, Seconds(began, frameStart));
        if (t >= s->end) {
            // The last frame shows exactly the final pose, however far the clock has run past it.
            t = s->end;
            last = true;
        }
        // Ends the part even if the clock does not move.
        last = last || frames + 1 >= kLogoMaxFrames;
        if (!veLogo_DrawFirstPartFrame(s, t))
            return FailPart(&s, engine, __LINE__);
        ++frames;
        PumpMessages();
        if (!last)
            PaceFrame(frameStart);
    }
    veLogo_Module.firstFrames = frames;
    // Measured before the closing pause, which only keeps the last frame on the screen.
    veLogo_Module.firstSeconds = Seconds(began, Plat_QueryPerformanceCounter());
    Plat_Sleep(kClosingPauseMs);
    if (!veLogo_EndScene(&s)) {
        Fail(__LINE__);
        return 0;
    }
    return 1;
}

// ---- Second part ----

veLogoScene* veLogo_BeginSecondPart(const veDriverMode* mode, veEngine* engine)
{
    if (!engine) {
        Fail(__LINE__);
        return nullptr;
    }
    veLogoScene* s = NewScene(mode, engine, kLogoSecondFigureFile, veVec3 {0, 0, 800});
    if (!s)
        return nullptr;
    const veVec3 direction = Lighting();
    veActor_SetLighting(&direction, s->actor, 1, 250, 250, 250, 250, 250, 250, 0, 5, 0);
    s->z = kSecondStartZ;
    // Title line first, then title, to match kTitleLine and kTitle.
    if (!AddImage(s, LoadImageFiles(kLogoTitleLineFile, nullptr)) || !AddImage(s, LoadImageFiles(kLogoTitleFile, nullptr))) {
        Fail(__LINE__);
        veLogo_EndScene(&s);
        return nullptr;
    }
    // Zero seconds still run the first tick and set the root, so the figure is in place before the
    // first frame is drawn.
    veLogo_AdvanceSecondPart(s, 0.0);
    return s;
}

void veLogo_AdvanceSecondPart(veLogoScene* s, double seconds)
{
    if (!s)
        return;
    // The negated test also catches a value that is not a number, which would otherwise spoil the
    // elapsed time for good.
    if (!(seconds >= 0.0))
        seconds = 0.0;
    // elapsed runs on without a limit, because the play loop ends by it; the animation uses the
    // capped clock.
    s->elapsed += seconds;
    const double clock = std::min(s->elapsed, static_cast<double>(kLogoSecondPartSeconds));
    s->time = static_cast<float>(clock);
    // One tick at once, then one for every hundredth of a second of the
    // clock, each seeing its own time, however the frames fall.
    const int due = 1 + static_cast<int>(std::floor(clock / kLogoTick + 1e-6));
    for (; s->ticks < due; ++s->ticks) {
        const float at = static_cast<float>(s->ticks) * kLogoTick;
        // Each tick takes off 15 * 0.01 + 0.4 = 0.55, so the way from 810 to 700 lasts about 200
        // ticks or two seconds. The eye is at z 800: the figure starts just behind it and shrinks
        // as it moves off.
        if (s->z > kSecondNearestZ)
            s->z -= kSecondShrinkPerSecond * kLogoTick + kSecondShrinkPerTick;
        if (at > 0.0f)
            s->angle += 0.01f;
        // Half a step per tick is 50 a second, so from 3 seconds on the title line would need 5.1
        // more to reach 255.
        if (at > kSecondTitleAfter)
            s->titleAlpha = std::min(s->titleAlpha + kSecondTitleStep, 255.0f);
    }
    veXform x;
    // Built from identity and the running totals each time, so rounding does not add up in the
    // matrix. Both turns come before the shift, which keeps the figure spinning in place. The
    // angle of 0.01 per tick comes to one degree.
    veXform_SetIdentity(&x);
    veXform_RotateX(&x, s->angle * 100.0f * kDegrees);
    veXform_RotateY(&x, s->angle * 100.0f * kDegrees);
    veXform_Translate(&x, 0, 0, s->z);
    s->root = x;
    veActor_ClearPose(&s->root, s->actor);
}

int veLogo_DrawSecondPartFrame(veLogoScene* s)
{
    if (!s)
        return 0;
    if (!veEngine_StartFrame(s->camera, s->engine, 1)) {
        Fail(__LINE__);
        return 0;
    }
    // Invisible at first, as titleAlpha starts at 0; the title below it is at full strength from
    // the first frame.
    Sprite(s, veVec3 {0, -200, 350}, s->titleAlpha, s->images[kTitleLine], 0.65f);
    Sprite(s, veVec3 {0, -80, 350}, 255.0f, s->images[kTitle], 0.9f);
    return FinishFrame(s) ? 1 : 0;
}

int veLogo_PlaySecondPart(const veDriverMode* mode, veEngine* engine)
{
    if (veLogo_Module.secondPlayed)
        return 1;
    veLogo_Module.secondPlayed = 1;
    Plat_ShowCursor(0);
    veLogoScene* s = BeginPart(veLogo_BeginSecondPart, mode, engine);
    if (!s) {
        // FailPart learns of the hidden cursor through the scene, and there is none here, so the
        // cursor is brought back by hand.
        Plat_ShowCursor(1);
        return FailPart(&s, engine, __LINE__);
    }
    // From here on FailPart restores the cursor. A normal end of the part leaves it hidden.
    s->cursorHidden = 1;
    const int64_t began = Plat_QueryPerformanceCounter();
    int64_t previous = began;
    int frames = 0;
    for (bool last = false; !last;) {
        const int64_t now = Plat_QueryPerformanceCounter();
        veLogo_AdvanceSecondPart(s, Seconds(previous, now));
        previous = now;
        // Decided before drawing, so the frame that reaches the end is still shown.
        last = s->elapsed >= kLogoSecondPartSeconds || frames + 1 >= kLogoMaxFrames;
        if (!veLogo_DrawSecondPartFrame(s))
            return FailPart(&s, engine, __LINE__);
        ++frames;
        PumpMessages();
        if (!last)
            PaceFrame(now);
    }
    veLogo_Module.secondFrames = frames;
    veLogo_Module.secondSeconds = Seconds(began, Plat_QueryPerformanceCounter());
    if (!veLogo_EndScene(&s)) {
        Fail(__LINE__);
        return 0;
    }
    return 1;
}

// ---- Teardown ----

int veLogo_EndScene(veLogoScene** scene)
{
    // Nothing to take down counts as success, so the failure paths may call this without a test.
    if (!scene || !*scene)
        return 1;
    veLogoScene* s = *scene;
    veBolt_Dispose(s->bolt);
    for (int i = 0; i < s->imageCount; ++i) {
        // Images, lights and actor leave the world while it still exists, and each image is
        // unregistered before it is destroyed.
        veWorld_UnregisterBitmap(s->images[i], s->world);
        veBitmap_Destroy(&s->images[i]);
    }
    for (int i = 0; i < s->lightCount; ++i)
        veLight_Dispose(s->lights[i], s->world);
    if (s->actorAttached)
        veWorld_DetachActor(s->actor, s->world);
    if (s->actor)
        veActor_DestroyWithTemplate(s->actor);
    int ok = 1;
    // A refusal is remembered for the result, but the rest is still freed and the caller's pointer
    // cleared.
    if (s->worldRegistered && !veEngine_UnregisterWorld(s->engine, s->world))
        ok = 0;
    veWorld_Free(&s->world);
    veCamera_Destroy(&s->camera);
    veHeap_Free(s);
    *scene = nullptr;
    return ok;
}

void veLogo_FillModuleTable(veModuleTable* table)
{
    if (!table)
        return;
    // The chosen mode is asked for when the part is played, not when the table is filled.
    table->logo.FirstPart = [](veEngine* e) { return veLogo_PlayFirstPart(veEngine_GetChosenMode(e), e); };
    table->logo.SecondPart = [](veEngine* e) { return veLogo_PlaySecondPart(veEngine_GetChosenMode(e), e); };
}
