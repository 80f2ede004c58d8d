#pragma once
// The start-up logo, played once per process when a render driver has
// started for the first time, in two parts: a mechanical figure with turning
// gears, glowing bone lights and an electric arc that ends in a flare; then
// an emblem that turns and recedes while two title images fade in. Each part
// builds its own empty world, camera, lights, actor and sprites, runs its
// own frame loop with its own message pump (a quit message that arrives is
// posted again for the main loop), and tears everything down again.
//
// The logo's data is part of the program: the two actor files and the five
// 8-bit images (with the alphas of the flares) named below, made by datakit
// and built in by tools/logogen. Each is opened as a memory file. A file of
// that name in the program's folder is played in its place, so a game may
// bring its own logo; the demo folder holds the built-in ones to start from.
//
// Time follows the clock, not the frame rate: the first part runs its
// motion at t = start + 0.4 s² (s the seconds since it began), the pace the
// first part was made for; the second part lasts 8 seconds and moves in
// ticks of 0.01 s of the clock. Frames come at most 60 a second.
//
// The logo lives above the actors and the world; the engine reaches it
// through the module table (veLogo_FillModuleTable). One thread; failures
// add an error-log entry ("Engine\\Logo\\logo") and return 0 or null.
#include <cstdint>

#include "Base/Math.h"

struct veActor;
struct veBitmap;
struct veBolt;
struct veCamera;
struct veDriverMode;
struct veEngine;
struct veLightSlot;
struct veModuleTable;
struct veMotion;
struct veWorld;

constexpr const char* kLogoFirstFigureFile = "logo\\figura_arranque.act";
constexpr const char* kLogoSecondFigureFile = "logo\\emblema.act";
constexpr const char* kLogoFlareAFile = "logo\\destello_a.bmp";
constexpr const char* kLogoFlareAAlphaFile = "logo\\destello_a_alfa.bmp";
constexpr const char* kLogoFlareBFile = "logo\\destello_b.bmp";
constexpr const char* kLogoFlareBAlphaFile = "logo\\destello_b_alfa.bmp";
constexpr const char* kLogoBackdropFile = "logo\\fondo.bmp";
constexpr const char* kLogoTitleLineFile = "logo\\linea_titulo.bmp";
constexpr const char* kLogoTitleFile = "logo\\titulo.bmp";

// One file of the built-in data (LogoData.cpp, generated).
struct veLogoFile {
    const char* name;
    const uint8_t* bytes;
    uint32_t size;
};
extern const veLogoFile veLogo_BuiltInFiles[];
extern const int veLogo_BuiltInFileCount;

constexpr int kLogoBoneLights = 16;
constexpr int kLogoImages = 3;
constexpr float kLogoSecondPartSeconds = 8.0f;
constexpr float kLogoTick = 0.01f;
constexpr double kLogoFrameSeconds = 1.0 / 60.0;
// A guard against a clock that does not move: no part draws more frames.
constexpr int kLogoMaxFrames = 200000;

// One part's scene.
struct veLogoScene {
    veEngine* engine;
    veWorld* world;
    int worldRegistered;
    veCamera* camera;
    veXform view;                  // the camera's place
    veActor* actor;
    int actorAttached;
    veMotion* motion;              // the first part's
    float start, end;              // its time range
    veXform root;
    veLightSlot* lights[kLogoBoneLights];
    int lightCount;
    veLightSlot* flareLight;       // the "CORONA" bone's light
    veBolt* bolt;
    veBitmap* images[kLogoImages]; // registered with the world
    int imageCount;
    veVec3 flarePoint;             // "CORONA" + 30 on x
    veVec3 flareLightPoint;        // "CORONA" + (30, 0, 100)
    float flicker;
    float flareColour[3];          // the flare light's colour in the last frame
    int cursorHidden;
    // The second part.
    double elapsed;                // seconds of the clock since it began
    float time;                    // the same, held at 8
    int ticks;                     // tick n falls at n hundredths of a second
    float z;                       // the emblem's distance, 810 down to 700
    float angle;
    float titleAlpha;
};

// What the last run of each part did.
struct veLogoModule {
    int firstPlayed;               // once-flags: a part plays once per process
    int secondPlayed;
    int firstFrames;
    int secondFrames;
    double firstSeconds;           // by the clock, the closing pause left out
    double secondSeconds;
    int builtInOnly;               // the retry of a part that the folder's files failed
    int folderFileUsed;            // a file of the program's folder was read for this part
};
extern veLogoModule veLogo_Module;

// Both images through memory files into bitmaps; the second becomes the
// first's alpha and the first prefers the driver's 4444 format. Null when
// anything fails.
veBitmap* veLogo_LoadImage(const void* colour, uint32_t colourSize, const void* alpha, uint32_t alphaSize);

// The parts as the mode set plays them: 1 at once when the part played
// already; 0 when it fails, after releasing what it made.
int veLogo_PlayFirstPart(const veDriverMode* mode, veEngine* engine);
int veLogo_PlaySecondPart(const veDriverMode* mode, veEngine* engine);

// The steps of the parts, for the loops above and for tests that look at
// single frames. Begin makes the scene (null on failure, nothing left
// behind); a frame is drawn at the first part's motion time t, or at the
// second part's state after Advance moved it on by the seconds given.
veLogoScene* veLogo_BeginFirstPart(const veDriverMode* mode, veEngine* engine);
int veLogo_DrawFirstPartFrame(veLogoScene* scene, float t);
veLogoScene* veLogo_BeginSecondPart(const veDriverMode* mode, veEngine* engine);
void veLogo_AdvanceSecondPart(veLogoScene* scene, double seconds);
int veLogo_DrawSecondPartFrame(veLogoScene* scene);
// Releases the scene and clears *scene; 0 when the world would not be let
// go by the engine.
int veLogo_EndScene(veLogoScene** scene);
// The first part's motion time after seconds of the clock.
float veLogo_FirstPartTime(float start, double seconds);

// The logo section of the module table.
void veLogo_FillModuleTable(veModuleTable* table);
