/*
 * Loads levels whose entities set up fog, fixed cameras, an intro animation, energy animations and
 * lights, and checks the outcome in LevelScene, in the engine and in the log. StartOver clears the
 * shared globals, then LoadWith turns a list of classes and fields into a level and loads it.
 * Several cases load a second level into the same Fixture, because some state starts afresh with a
 * load while energy frames stay until they are replaced. Bitmaps and sounds that a load has to
 * find are written through the Fixture beforehand.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Engine/Engine.h"
#include "Game/ConfigSupport.h"
#include "Game/LevelConfigScene.h"
#include "Game/LevelIndex.h"
#include "Game/PlayerControl.h"
#include "Game/ServerApi.h"
#include "datakit/BitmapFiles.h"
#include "datakit/SoundFiles.h"

using gametest::Errors;
using gametest::Fixture;
using gametest::FirstError;
using gametest::LoadConfigLevel;

namespace {

using datakit::Config_Add;
using datakit::ConfigFields;
using datakit::LevelDesc;

// A load also reaches the player's control state, for instance the pending fixed camera, so that
// is cleared together with the scene. EnergyFrames is not cleared here.
void StartOver()
{
    LevelScene = SceneConfig{};
    PlayerCtl = PlayerControlGlobals{};
    Game_Imports.player = PlayerLinks{};
}

// Entities are added in list order, and the cases depend on it, since the first or the last entity
// of a class can decide the result. The return value is 1 for a finished load and 0 for one that
// stopped on an error. An empty list gives a level with none of these entities.
int LoadWith(Fixture& f, const std::vector<std::pair<std::string, ConfigFields>>& entities,
             const std::string& name = "escena")
{
    return LoadConfigLevel(f, name, [&](LevelDesc& d) {
        for (const auto& [cls, values] : entities)
            Config_Add(d, cls, values);
    });
}

// The engine's fog settings as the level left them.
struct EngineFog {
    // Starting at -1, which is neither on nor off, keeps an unfilled struct from passing as either
    // state.
    int enable = -1;
    float r = 0, g = 0, b = 0, start = 0, end = 0;
};
// Asks the engine itself, so a case can tell that the values in LevelScene were also handed on. A
// failed query is recorded as a test failure, but the caller still gets the initial values.
EngineFog FogOf(const veEngine* engine)
{
    EngineFog fog;
    EXPECT_EQ(veEngine_GetFog(engine, &fog.enable, &fog.r, &fog.g, &fog.b, &fog.start, &fog.end), 1);
    return fog;
}

TEST(FxNiebla, TheFirstEnabledEntityTurnsTheFogOnWithTheValuesUpToIt)
{
    Fixture f;
    StartOver();
    // The first entity is disabled, so reading goes on and the second one's start of 100 replaces
    // 50. The third is enabled too but comes after the one that turned the fog on; had it been
    // read, start would be 7.
    ASSERT_EQ(LoadWith(f, {{"Fx_Niebla", {{"activa", "0"}, {"inicio", "50"}, {"fin", "900"}, {"r", "1"}}},
                           {"Fx_Niebla", {{"activa", "1"}, {"inicio", "100"}, {"fin", "800"}, {"r", "40"},
                                          {"g", "60"}, {"b", "80"}, {"valor", "3"}}},
                           {"Fx_Niebla", {{"activa", "1"}, {"inicio", "7"}}}}),
              1)
        << FirstError();
    const LevelFog& fog = LevelScene.fog;
    EXPECT_EQ(fog.enabled, 1);
    EXPECT_FLOAT_EQ(fog.start, 100.0f);
    EXPECT_FLOAT_EQ(fog.end, 800.0f);
    EXPECT_FLOAT_EQ(fog.g, 60.0f);
    EXPECT_FLOAT_EQ(fog.extra, 3.0f);
    EXPECT_EQ(fog.mode, FogMode_FarClip);
    EXPECT_EQ(fog.farClip, 1);
    EngineFog engineFog = FogOf(f.mgr->engine);
    EXPECT_EQ(engineFog.enable, 1);
    EXPECT_FLOAT_EQ(engineFog.end, 800.0f);
    EXPECT_FLOAT_EQ(engineFog.b, 80.0f);
    EXPECT_TRUE(Fixture::InOrder({"Sistema de niebla", "Sistema de niebla OK"}));

    // Without far clip; and a level without fog turns it off again.
    ASSERT_EQ(LoadWith(f, {{"Fx_Niebla", {{"activa", "1"}, {"sin_recorte", "1"}}}}, "sin_recorte"), 1)
        << FirstError();
    EXPECT_EQ(LevelScene.fog.mode, FogMode_NoFarClip);
    EXPECT_EQ(LevelScene.fog.farClip, 0);
    ASSERT_EQ(LoadWith(f, {}, "sin_niebla"), 1) << FirstError();
    EXPECT_EQ(LevelScene.fog.mode, FogMode_None);
    engineFog = FogOf(f.mgr->engine);
    EXPECT_EQ(engineFog.enable, 0);
    // Turning the fog off also writes plain settings to the engine, so the red of 40 and the
    // distances 100 and 800 from the first level do not linger behind the disabled flag.
    EXPECT_FLOAT_EQ(engineFog.r, 200.0f);
    EXPECT_FLOAT_EQ(engineFog.start, 200.0f);
    EXPECT_FLOAT_EQ(engineFog.end, 1300.0f);
}

TEST(CamaraFija, CamerasFillTheirRowsAndTheLastActiveOneIsPending)
{
    Fixture f;
    StartOver();
    // The field objetivo names another entity by its %Name%, and that entity's origin becomes the
    // camera's target: "5 6 7" gives a target.z of 7.
    ASSERT_EQ(LoadWith(f, {{"ObjetivoCamara", {{"%Name%", "mira_aqui"}, {"origin", "5 6 7"}}},
                           {"CamaraFija", {{"origin", "10 20 30"}, {"activa", "1"}, {"numero", "3"}, {"valor", "4.5"},
                                           {"angulos", "0 90 0"}, {"mirar", "1"}, {"objetivo", "mira_aqui"}}},
                           {"CamaraFija", {{"origin", "1 2 3"}, {"activa", "1"}, {"numero", "64"}}},
                           {"CamaraFija", {{"origin", "1 2 3"}, {"activa", "1"}, {"numero", "65"}}},
                           {"CamaraFija", {{"origin", "1 2 3"}, {"activa", "0"}, {"numero", "2"}}}}),
              1)
        << FirstError();
    const FixedCamera& c = LevelScene.cameras[3];
    EXPECT_EQ(c.used, 1);
    EXPECT_FLOAT_EQ(c.position.y, 20.0f);
    EXPECT_FLOAT_EQ(c.value, 4.5f);
    EXPECT_FLOAT_EQ(c.angles.y, 90.0f);
    EXPECT_EQ(c.lookAtTarget, 1);
    EXPECT_FLOAT_EQ(c.target.z, 7.0f);
    EXPECT_EQ(c.model, nullptr);
    // Camera 2 is inactive but its row is filled all the same; activa matters for which camera
    // becomes pending.
    EXPECT_EQ(LevelScene.cameras[2].used, 1);
    EXPECT_EQ(LevelScene.cameras[64].used, 1);
    // Number 65 is active and comes later, yet 64 stays pending, so 64 is the highest number
    // accepted. Camera 3 was pending before it and was replaced, as the last valid active one
    // wins.
    EXPECT_EQ(PlayerCtl.pendingFixedCamera, 64);
}

TEST(Animacion, TheFirstEntityGivesTheFramesTheSoundAndThePendingAnimation)
{
    Fixture f;
    StartOver();
    // A real sound file is written because a machine with a sound device loads it into its own
    // sound row. Without a device that row is not checked, so the case also runs on machines that
    // have no sound.
    datakit::WavFile wav;
    wav.pcm = datakit::Tone(440.0, 0.1, 11025, 1, 8000);
    f.Write("wav\\intro_nivel.wav", datakit::WriteWav(wav));
    ASSERT_EQ(LoadWith(f, {{"Animacion", {{"sonido", "intro_nivel"}, {"al_inicio", "1"}, {"fotogramas", "anim"},
                                          {"numero", "4"}}},
                           {"Animacion", {{"sonido", "otro"}, {"fotogramas", "no"}, {"al_inicio", "1"}}}}),
              1)
        << FirstError();
    EXPECT_STREQ(LevelScene.animation.frames, "anim");
    // The bare name from the entity gets the folder in front and the extension behind. The second
    // entity's "otro" must not appear.
    EXPECT_STREQ(LevelScene.animation.sound, "wav\\intro_nivel.wav");
    EXPECT_EQ(LevelScene.animation.pending, 4);
    if (f.mgr->soundDevice) {
        EXPECT_EQ(f.mgr->soundRows[kAnimationSound].used, 1);
        EXPECT_STREQ(f.mgr->soundRows[kAnimationSound].file, "wav\\intro_nivel.wav");
    }
    // Each load starts without an animation.
    ASSERT_EQ(LoadWith(f, {}, "sin"), 1) << FirstError();
    // No animation is marked by the word "nohay" and not by an empty text, so code that tests for
    // an empty name would miss it.
    EXPECT_STREQ(LevelScene.animation.frames, "nohay");
    EXPECT_EQ(LevelScene.animation.pending, 0);
}

// Writes colour frames numbered from 1 without gaps and, unless alpha is false, a grey partner for
// each with "a_" before the name. A count of 0 writes nothing, which is how a missing first frame
// is set up.
void WriteFrames(Fixture& f, const std::string& stem, int count, bool alpha = true)
{
    for (int i = 1; i <= count; ++i) {
        datakit::BmpFile colour;
        colour.image = datakit::RawImage{24, 16, 3, datakit::Bytes(24 * 16 * 3, 200)};
        f.Write("bmp\\fx\\" + stem + std::to_string(i) + ".bmp", datakit::WriteBmp(colour));
        if (!alpha)
            continue;
        datakit::BmpFile grey;
        grey.image = datakit::RawImage{24, 16, 1, datakit::Bytes(24 * 16, 128)};
        // The palette is a plain grey ramp, so a pixel's index is also its brightness: index 128
        // gives 0x808080.
        for (uint32_t g = 0; g < 256; ++g)
            grey.palette.push_back((g << 16) | (g << 8) | g);
        f.Write("bmp\\fx\\a_" + stem + std::to_string(i) + ".bmp", datakit::WriteBmp(grey));
    }
}

TEST(FxArmaEnergia, AnAnimationTakesTheFramesThatFollowEachOther)
{
    Fixture f;
    StartOver();
    WriteFrames(f, "chispa", 5);
    // The bitmaps named "nada" do not exist, and a missing first frame stops a load. That this one
    // succeeds shows that neither number 21 nor the inactive number 1 has its files looked up.
    ASSERT_EQ(LoadWith(f, {{"Fx_ArmaEnergia", {{"activo", "1"}, {"numero", "6"}, {"imagen", "chispa"},
                                               {"alfa", "a_chispa"}, {"sonido", "zumbido"}, {"valor1", "1"},
                                               {"valor2", "2"}, {"cuenta", "3"}, {"extra4", "9"}}},
                           {"Fx_ArmaEnergia", {{"activo", "1"}, {"numero", "21"}, {"imagen", "nada"}}},
                           {"Fx_ArmaEnergia", {{"activo", "0"}, {"numero", "1"}, {"imagen", "nada"}}}}),
              1)
        << FirstError();
    const EnergyAnimation& a = LevelScene.energy[6];
    EXPECT_EQ(a.active, 1);
    EXPECT_STREQ(a.imagePrefix, "bmp\\fx\\chispa");
    EXPECT_STREQ(a.shotSound, "wav\\armas\\zumbido.wav");
    EXPECT_EQ(a.frameCount, 5);
    EXPECT_EQ(a.firstWidth, 24);
    // The size starts from the width of the first frame: 24 / 2 = 12, times 2 is 24, times 1.9 is
    // 45.6.
    EXPECT_FLOAT_EQ(a.size, 24.0f / 2.0f * 2.0f * 1.9f);
    EXPECT_EQ(a.count, 3);
    // Numbered fields count from 1 and the array from 0, so extra4 lands in more[3].
    EXPECT_EQ(a.more[3], 9);
    // Frame file 5 sits at index 4, and the slot after the last frame is null.
    EXPECT_NE(EnergyFrames[6][4], nullptr);
    EXPECT_EQ(EnergyFrames[6][5], nullptr);
    EXPECT_EQ(LevelScene.energy[1].active, 0);

    // The frames outlive their level: the next level's animation of the same
    // number lets the old ones go and takes its own.
    WriteFrames(f, "rayo", 2);
    ASSERT_EQ(LoadWith(f, {{"Fx_ArmaEnergia", {{"activo", "1"}, {"numero", "6"}, {"imagen", "rayo"},
                                               {"alfa", "a_rayo"}, {"sonido", "zumbido"}}}},
                       "segundo"),
              1)
        << FirstError();
    EXPECT_EQ(LevelScene.energy[6].frameCount, 2);
    EXPECT_NE(EnergyFrames[6][1], nullptr);
    // The first level had filled this slot with its third frame. Null here shows that the old
    // frames were dropped and not just partly overwritten by the shorter animation.
    EXPECT_EQ(EnergyFrames[6][2], nullptr);

    // The index tables send the shot sounds of the rows in use only.
    static std::map<int, std::string> sounds;
    // The map is static because the api takes a plain function pointer, so the lambda cannot
    // capture a local. It is cleared to start from nothing if the case is repeated.
    sounds.clear();
    ServerApi api{};
    api.SetSoundIndex = [](void*, int16_t number, const char* file) { sounds[number] = file; };
    LevelIndex_ResetNames(&LevelIndex_Names);
    Game_SetWorld(&api, "", nullptr);
    // Row 6 is sent as sound 255, that is 249 plus the row. By the same offset the loop below
    // covers rows 1 to 20 and expects silence from the unused ones.
    EXPECT_EQ(sounds.at(255), "wav\\armas\\zumbido.wav");
    for (int number = 250; number < 270; ++number) {
        if (number != 255) {
            EXPECT_EQ(sounds.count(number), 0u) << number;
        }
    }
}

TEST(FxArmaEnergia, AMissingFirstFrameOrAlphaStopsTheLoad)
{
    struct Case {
        int frames;
        bool alpha;
        const char* error;
    };
    // With no frames at all the colour bitmap is reported; with two colour frames but no grey
    // ones, the alpha file of frame 1 is. The messages are compared byte for byte, with accented
    // letters as single bytes.
    for (const Case c : {Case{0, true, "[ERROR] No se ha encontrado el fichero 'bmp\\fx\\brillo1.bmp' de la "
                                       "animaci\xF3n de una zorvane 'Fx_ArmaEnergia'.\n"},
                         Case{2, false, "[ERROR] No se ha encontrado el fichero Alfa 'bmp\\fx\\a_brillo1.bmp' de la "
                                        "animaci\xF3n de una zorvane 'Fx_ArmaEnergia'.\n"}}) {
        Fixture f;
        StartOver();
        WriteFrames(f, "brillo", c.frames, c.alpha);
        EXPECT_EQ(LoadWith(f, {{"Fx_ArmaEnergia", {{"activo", "1"}, {"numero", "1"}, {"imagen", "brillo"},
                                                   {"alfa", "a_brillo"}}}}),
                  0);
        // The list must be known to hold something before its first entry is read, so this check
        // has to stop the case and not merely record a failure.
        ASSERT_FALSE(Errors().empty());
        EXPECT_EQ(Errors()[0], c.error);
    }
}

TEST(CheckLights, ALightInsideASolidBlockIsLogged)
{
    Fixture f;
    StartOver();
    ASSERT_EQ(LoadConfigLevel(f, "luces",
                              [](LevelDesc& d) {
                                  datakit::Level_AddLightClasses(d);
                                  // The light at height 100 hangs in the open, while the one at -8
                                  // lies inside solid level geometry.
                                  datakit::Level_AddLight(d, veVec3{256, 100, 128}, veVec3{255, 255, 255}, 200);
                                  datakit::Level_AddLight(d, veVec3{256, -8, 128}, veVec3{255, 255, 255}, 200);
                                  // The name goes to the entity added last, so this has to follow
                                  // the buried light directly.
                                  d.entities.back().push_back({"%Name%", "luz_enterrada"});
                              }),
              1)
        << FirstError();
    EXPECT_GE(Fixture::Find("Zorvane 'luz_enterrada' est\xE1 dentro de un bloque s\xF3lido del nivel."), 0);
    // Counting the matching lines proves that the light in the open was not reported as well. A
    // buried light is only logged; the load above still returns 1.
    int solid = 0;
    for (const std::string& line : gametest::LogLines())
        solid += line.find("bloque s\xF3lido") != std::string::npos;
    EXPECT_EQ(solid, 1);
}

} // namespace
