// The sound channels and their commands, on BASS over the mixer: mixed by
// hand where a sound must end or be measured, on SDL's dummy device where
// the program's own start-up is what counts.
#include "CmdTestSupport.h"

#include "Commands/CmdDispatch.h"
#include "Commands/CmdSound.h"
#include "Commands/GameControl.h"
#include "Commands/SoundChannel.h"
#include "Game/Element.h"
#include "Game/LevelConfigGame.h"
#include "Game/LevelDefaults.h"
#include "Game/Server.h"
#include "Platform/Audio.h"
#include "Platform/Platform.h"
#include "ShellApi/HudTables.h"
#include "datakit/Collection.h"
#include "datakit/ConfigData.h"
#include "datakit/GameData.h"
#include "datakit/SoundFiles.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using cmdtest::CmdFixture;

// Drives the sound commands against real BASS channels, with small sound files written into a
// temporary level folder. Lines go through Exec to the dispatcher, or straight to
// SoundChannel_Command, and the result is read from SoundChannels.handles, from the state BASS
// reports and from the loudness that Render measures. In the manual fixture sound advances only
// when Render pulls frames, so a test decides exactly how much time passes; CmdSoundDevice opens
// the platform's own device instead. The online tests set NetworkRole and look at the text sent to
// clients.
datakit::Bytes Wav(double seconds)
{
    datakit::WavFile f;
    f.pcm = datakit::Tone(440, seconds, 11025, 1, 12000);
    return datakit::WriteWav(f);
}

class CmdSound : public CmdFixture {
protected:
    void SetUp() override
    {
        CmdFixture::SetUp();
        // The lengths matter: largo outlasts everything the tests render, while corto is over
        // within one short Render. roto exists but holds plain text, and secreto lies beside the
        // wav folder, not in it.
        ASSERT_TRUE(Datakit_WriteFolder(dir, {Datakit_Folder("wav"),
                                              Datakit_File("wav\\largo.wav", Wav(30.0)),
                                              Datakit_File("wav\\corto.wav", Wav(0.05)),
                                              Datakit_File("wav\\roto.wav", {'n', 'o', ' ', 's', 'o', 'n'}),
                                              Datakit_File("wav\\nivel_fondo.mod", datakit::WriteMod({})),
                                              Datakit_File("secreto.wav", Wav(0.05))}));
        // BASS reads the paths the lookup finds from the working folder.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        veVfs_SetMainSystem(root);
        // The platform is started afresh on the headless backend, and the mixer is opened by hand
        // before BASS_Init, because BASS plays over it.
        Plat_Shutdown();
        Plat_SetBackend(PlatBackend_Headless);
        ASSERT_EQ(Plat_Init(), 1);
        if (Manual()) {
            ASSERT_EQ(PlatAudio_OpenManual(kAudioDeviceRate), 1);
        }
        ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), 1);
        SoundChannels = SoundChannelTable{};
        GameConfig = LevelGameConfig{};
    }
    void TearDown() override
    {
        // Undone from the top down: the channels are freed while BASS still runs, BASS goes before
        // the audio under it is closed, and the working folder is put back before the base fixture
        // tears down.
        SoundChannel_FreeAll();
        BASS_Free();
        if (Manual())
            PlatAudio_Close();
        Plat_Shutdown();
        veVfs_SetMainSystem(nullptr);
        std::filesystem::current_path(previous_);
        GameConfig = LevelGameConfig{};
        CmdFixture::TearDown();
    }
    // SetUp and TearDown both ask this, so the opening and closing of the mixer stay paired. They
    // run on the finished object, so an override in a derived fixture is the one they reach.
    virtual bool Manual() const { return true; }

    int Exec(const std::string& line, Element* player = nullptr)
    {
        // Cmd_Execute takes a writable, null-terminated buffer, so the line is copied and gets its
        // own end mark.
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        return Cmd_Execute(&api, player, text.data());
    }
    // BASS answers STOPPED for handle 0 too, so this alone does not tell an empty channel from a
    // loaded one; tests that care also check the handle.
    static int Active(int channel) { return BASS_ChannelIsActive(SoundChannels.handles[channel]); }
    // Mixes the next seconds; the loudness of what came out.
    static double Render(double seconds)
    {
        // Each frame is two 16-bit samples, left and right. The result is the root mean square
        // over both: samples of 3 and -3 give 3, and silence gives exactly 0.
        const int frames = static_cast<int>(seconds * kAudioDeviceRate);
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        EXPECT_EQ(PlatAudio_Render(out.data(), frames), frames);
        double sum = 0;
        for (int16_t s : out)
            sum += static_cast<double>(s) * s;
        return out.empty() ? 0 : std::sqrt(sum / static_cast<double>(out.size()));
    }

private:
    std::filesystem::path previous_;
};

TEST_F(CmdSound, ShortSoundsTakeTheFirstOfTheTenChannelsThatIsFree)
{
    // Three sounds in a row fill channels 1, 2 and 3, and channel 4 must still be empty.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Exec("sonido_fx largo 80"), 1);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(Active(k), BASS_ACTIVE_PLAYING) << k;
    EXPECT_EQ(SoundChannels.handles[4], 0u);

    // Stopped, channel 2 keeps its handle but is free again.
    const uint32_t stopped = SoundChannels.handles[2];
    BASS_ChannelStop(stopped);
    ASSERT_EQ(Exec("sonido_fx corto,80"), 1);
    EXPECT_NE(SoundChannels.handles[2], stopped);
    EXPECT_EQ(Active(2), BASS_ACTIVE_PLAYING);
    // Played to its end, it frees the channel as well.
    Render(0.2);
    EXPECT_EQ(Active(2), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(Active(1), BASS_ACTIVE_PLAYING);
    // corto has ended, so channel 2 is taken again although channel 4 has never been used: the
    // lowest free number wins, not the next one.
    ASSERT_EQ(Exec("sonido_fx largo 80"), 1);
    EXPECT_EQ(Active(2), BASS_ACTIVE_PLAYING);

    // A paused channel is taken: with all ten in use nothing more plays.
    for (int k = 4; k <= kSoundFxChannels; ++k)
        ASSERT_EQ(Exec("sonido_fx largo 80"), 1);
    ASSERT_EQ(SoundChannel_Command(5, "pausar", "", 0, 0, 1), 1);
    // The whole table is copied, so that a sound replaced on any channel would show, not just one
    // on the paused channel.
    const std::vector<uint32_t> before(std::begin(SoundChannels.handles), std::end(SoundChannels.handles));
    // Channel 0 asks for the first free channel. With none free the load answers 0 and reports no
    // error, even with the fatal switch on, and the same request as a command line still returns
    // 1.
    EXPECT_EQ(SoundChannel_Command(0, "cargar", "corto", 80, 0, 1), 0);
    ASSERT_EQ(Exec("sonido_fx corto 80"), 1);
    EXPECT_EQ(std::vector<uint32_t>(std::begin(SoundChannels.handles), std::end(SoundChannels.handles)), before);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CmdSound, VolumesOutsideTheRangeAreClamped)
{
    // Everything is freed before each line, so one sound is mixed alone from its start, and the
    // figures compare the same 0.02 seconds of the same tone.
    auto loudness = [&](const char* line) {
        SoundChannel_FreeAll();
        EXPECT_EQ(Exec(line), 1);
        return Render(0.02);
    };
    const double full = loudness("sonido_fx largo 100");
    // Makes sure there is a real signal; the comparisons below would also hold between two
    // silences.
    ASSERT_GT(full, 1000.0);
    EXPECT_NEAR(loudness("sonido_fx largo 150"), full, full * 0.01);
    EXPECT_NEAR(loudness("sonido_fx largo 50"), full / 2, full * 0.02);
    EXPECT_EQ(loudness("sonido_fx largo -5"), 0.0);
}

TEST_F(CmdSound, BackgroundChannelsLoadStartLoopPauseAndFree)
{
    // Background channel N is entry 10 + N of the table, after the ten short-sound channels: 1 is
    // handles[11] and 8 is handles[18].
    ASSERT_EQ(Exec("sonido_fondo cargar 1 corto 100"), 1);
    ASSERT_NE(SoundChannels.handles[11], 0u);
    EXPECT_EQ(Active(11), BASS_ACTIVE_STOPPED) << "loading does not start a background channel";
    ASSERT_EQ(Exec("sonido_fondo cargar 2 corto 100"), 1);
    ASSERT_EQ(Exec("sonido_fondo iniciar 1 SI"), 1);
    ASSERT_EQ(Exec("sonido_fondo iniciar 2 no"), 1);
    // 0.3 seconds is six times the length of corto, so only a looping channel can still be
    // playing.
    Render(0.3);
    EXPECT_EQ(Active(11), BASS_ACTIVE_PLAYING) << "si loops";
    EXPECT_EQ(Active(12), BASS_ACTIVE_STOPPED) << "no plays it once";

    ASSERT_EQ(Exec("sonido_fondo pausar 1"), 1);
    EXPECT_EQ(Active(11), BASS_ACTIVE_PAUSED);
    ASSERT_EQ(Exec("sonido_fondo reanudar 1"), 1);
    EXPECT_EQ(Active(11), BASS_ACTIVE_PLAYING);
    // Volume 0 silences the channel without stopping it. Channel 12 has already ended, so the mix
    // must be exactly 0.
    ASSERT_EQ(Exec("sonido_fondo volumen 1 0"), 1);
    EXPECT_EQ(Render(0.02), 0.0);
    ASSERT_EQ(Exec("sonido_fondo parar 1"), 1);
    EXPECT_EQ(Active(11), BASS_ACTIVE_STOPPED);
    // eliminar is the verb that empties the table entry; after parar the handle is still there.
    ASSERT_EQ(Exec("sonido_fondo eliminar 1"), 1);
    EXPECT_EQ(SoundChannels.handles[11], 0u);

    // Channel numbers outside 1-8, missing values and unknown verbs do nothing.
    const char* const idle[] = {
        "sonido_fondo cargar 9 corto 100", "sonido_fondo cargar 0 corto 100", "sonido_fondo cargar 3 corto",
        "sonido_fondo iniciar 2",          "sonido_fondo tocar 2 si",         "sonido_fondo cargar",
    };
    // Channel 12 is loaded and stopped, which makes it the witness: a line that wrongly took
    // effect would start it or change its handle. The start without si or no is one of those that
    // must leave it alone.
    const uint32_t second = SoundChannels.handles[12];
    for (const char* line : idle) {
        // An ignored line still counts as run, so the result is 1 and only the channels can show
        // that nothing happened.
        EXPECT_EQ(Exec(line), 1);
        EXPECT_EQ(SoundChannels.handles[13], 0u) << line;
        EXPECT_EQ(SoundChannels.handles[12], second) << line;
        EXPECT_EQ(Active(12), BASS_ACTIVE_STOPPED) << line;
    }
    EXPECT_TRUE(errors.empty());
}

// The command table writes "N VERB", the handler's own text "VERB N": both
// orders drive the channel, and a number is never taken for a verb.
TEST_F(CmdSound, BackgroundChannelsTakeTheNumberBeforeOrAfterTheVerb)
{
    ASSERT_EQ(Exec("sonido_fondo 3 cargar corto 100"), 1);
    ASSERT_NE(SoundChannels.handles[13], 0u);
    ASSERT_EQ(Exec("sonido_fondo 3 iniciar si"), 1);
    Render(0.3);
    EXPECT_EQ(Active(13), BASS_ACTIVE_PLAYING);
    // A comma separates the values just as a space does.
    ASSERT_EQ(Exec("sonido_fondo 3,pausar"), 1);
    EXPECT_EQ(Active(13), BASS_ACTIVE_PAUSED);
    ASSERT_EQ(Exec("sonido_fondo reanudar 3"), 1);
    EXPECT_EQ(Active(13), BASS_ACTIVE_PLAYING);
    ASSERT_EQ(Exec("sonido_fondo 3 eliminar"), 1);
    EXPECT_EQ(SoundChannels.handles[13], 0u);

    for (const char* line : {"sonido_fondo 9 cargar corto 100", "sonido_fondo 4 4 corto 100",
                             "sonido_fondo 4 tocar si", "sonido_fondo 4"}) {
        EXPECT_EQ(Exec(line), 1);
        // Channel 4 is never loaded here, so entry 14 stays 0 unless one of these lines is misread
        // as a load.
        EXPECT_EQ(SoundChannels.handles[14], 0u) << line;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(CmdSound, MissingUnplayableAndOutsideFilesEndTheProgram)
{
    struct Case {
        const char* line;
        const char* error;
    };
    // Two kinds of failure with their own text: a file that is not found is named as the command
    // wrote it, while one that is found but cannot be played is named by its path in the wav
    // folder. Names that lead out of that folder get the first text, although secreto.wav does
    // exist.
    const Case cases[] = {
        {"sonido_fx falta 50", "[ERROR] No se ha podido abrir el fichero de sonido falta\n"},
        {"sonido_fondo cargar 4 falta 50", "[ERROR] No se ha podido abrir el fichero de sonido falta\n"},
        {"sonido_fx roto 50",
         "[ERROR] No se ha podido usar el fichero de sonido wav\\roto.wav,\nprobablemente no sea un fichero de "
         "sonido v\xE1lido.\n"},
        // The lookup would find "wav\..\secreto.wav" outside the folder.
        {"sonido_fx ..\\secreto 50", "[ERROR] No se ha podido abrir el fichero de sonido ..\\secreto\n"},
        {"sonido_fondo cargar 4 /tmp/x 50", "[ERROR] No se ha podido abrir el fichero de sonido /tmp/x\n"},
    };
    for (const Case& c : cases) {
        // Cleared for each line, so a size of 1 below means that this line reported exactly once.
        // The test collects the error and control comes back, which is why Exec still returns 1.
        errors.clear();
        EXPECT_EQ(Exec(c.line), 1);
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_EQ(errors[0], c.error);
    }
    for (uint32_t handle : SoundChannels.handles)
        EXPECT_EQ(handle, 0u);
    // Without the fatal switch a failure is only the result.
    errors.clear();
    // Both kinds of failure, missing and unplayable, answer 0 here and leave the error list empty.
    EXPECT_EQ(SoundChannel_Command(3, "cargar", "falta", 50, 0, 0), 0);
    EXPECT_EQ(SoundChannel_Command(3, "cargar", "roto", 50, 0, 0), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CmdSound, ChannelOperationsAnswerForTheirChannelAndVerb)
{
    struct Case {
        int channel;
        const char* verb;
        int result;
    };
    // The table accepts channels up to 18, so 19 and -1 answer 0, as does an unknown verb. Nothing
    // is ever loaded on channel 5, yet each known verb answers 1 there: an empty channel is no
    // failure. The last row shows that verbs ignore case.
    const Case cases[] = {
        {19, "parar", 0}, {-1, "parar", 0},   {5, "tocar", 0},    {5, "parar", 1},
        {5, "pausar", 1}, {5, "reanudar", 1}, {5, "eliminar", 1}, {5, "volumen", 1},
        {5, "iniciar", 1}, {18, "CARGAR", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundChannel_Command(c.channel, c.verb, "largo", 40, 0, 1), c.result) << c.channel << c.verb;
    EXPECT_EQ(SoundChannels.handles[5], 0u);
    EXPECT_NE(SoundChannels.handles[18], 0u);
    // Loading by number on a background channel leaves it stopped until it is told to start.
    EXPECT_EQ(Active(18), BASS_ACTIVE_STOPPED);
}

TEST_F(CmdSound, PausingEveryChannelMarksOnlyThoseThatPlay)
{
    for (int k = 1; k <= 3; ++k)
        ASSERT_EQ(SoundChannel_Command(k, "cargar", "largo", 60, 0, 1), 1);
    ASSERT_EQ(SoundChannel_Command(1, "iniciar", "", 0, 1, 1), 1);
    ASSERT_EQ(SoundChannel_Command(2, "iniciar", "", 0, 1, 1), 1);
    // Channel 3 is loaded but not playing; channel 2 is paused by a script.
    ASSERT_EQ(SoundChannel_Command(2, "pausar", "", 0, 0, 1), 1);
    ASSERT_EQ(SoundChannel_Command(4, "cargar", "largo", 60, 0, 1), 1);
    ASSERT_EQ(SoundChannel_Command(4, "iniciar", "", 0, 0, 1), 1);

    // The argument chooses the operation: 1 pauses what plays and marks it, 2 resumes the marked
    // channels, 3 stops them all. Only 1 and 4 play at this point, so only they get a mark.
    EXPECT_EQ(SoundChannel_PauseAll(1), 1);
    EXPECT_EQ(Active(1), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(Active(4), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(SoundChannel_PauseAll(2), 1);
    EXPECT_EQ(Active(1), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(Active(4), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(Active(2), BASS_ACTIVE_PAUSED) << "the script's pause stays";
    EXPECT_EQ(Active(3), BASS_ACTIVE_STOPPED);

    // Twice in a row: the second finds nothing playing and marks nothing.
    SoundChannel_PauseAll(1);
    SoundChannel_PauseAll(1);
    // Each pause makes the marks anew. The second one found 1 and 4 already paused and wiped the
    // marks of the first, so the resume has nothing to act on and both stay paused.
    SoundChannel_PauseAll(2);
    EXPECT_EQ(Active(1), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(Active(4), BASS_ACTIVE_PAUSED);

    // Stopping does not depend on the marks: channels that are paused and the one that never
    // started all end as stopped.
    EXPECT_EQ(SoundChannel_PauseAll(3), 1);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(Active(k), BASS_ACTIVE_STOPPED) << k;
        EXPECT_NE(SoundChannels.handles[k], 0u) << "stopping keeps the handle";
    }
}

TEST_F(CmdSound, AnOnlineServerSendsSoundsToTheRecipientsClients)
{
    auto server = std::make_unique<Server>();
    // The callback is a plain function pointer, so its lambda cannot capture; a static local can
    // be used without capturing. It outlives the server object and is therefore set back to null
    // at the end.
    static Server* current = nullptr;
    current = server.get();
    server->slots[1].active = 1;
    server->slots[1].netId = 11;
    api.GetClientSlot = [](void*, int slot) { return &current->slots[slot]; };
    Element remote{};
    remote.used = 1;
    remote.clientSlot = 1;
    NetworkRole = 1;
    // The sound goes to the players in this list. The element's clientSlot 1 picks the server slot
    // made active above, and the sent message carries that slot number.
    CmdDispatch.recipients[0] = &remote;
    EXPECT_EQ(Exec("sonido_fx corto 80"), 1);
    EXPECT_EQ(Exec("sonido_fondo cargar 2 largo 70"), 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].slot, 1);
    // The client gets the command as text, with its values written out again and a # as the end
    // mark, so it can run the same line itself.
    EXPECT_EQ(sent[0].text, "[SISTEMA]TELE_COM_CLI:sonido_fx corto 80#");
    EXPECT_EQ(sent[1].text, "[SISTEMA]TELE_COM_CLI:sonido_fondo cargar 2 largo 70#");
    for (uint32_t handle : SoundChannels.handles)
        EXPECT_EQ(handle, 0u) << "the remote player's client plays them";
    NetworkRole = 0;
    current = nullptr;
}

TEST_F(CmdSound, TheDemoLevelsF1KeyShowsAMessageAndPlaysASound)
{
    ASSERT_TRUE(Datakit_WriteFolder(dir, datakit::Config_DemoFiles()));
    ASSERT_TRUE(Datakit_WriteFolder(dir, datakit::GameData_LevelSounds()));
    // The HUD tables are global, so they are emptied before the run, to see only its message, and
    // again after it for the next test.
    HudTables_Reset();
    Cfg_SetFirstLoadDefaults();
    EXPECT_EQ(Run("tecla_f1.ini"), 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(HudMessages[1].active, 1);
    EXPECT_STREQ(HudMessages[1].text, "Tecla F1 pulsada ");
    EXPECT_FLOAT_EQ(HudMessages[1].endTime, 4.0f);
    // Channel 1 is the first free one in a fresh table, so the key's sound has to be there.
    EXPECT_EQ(Active(1), BASS_ACTIVE_PLAYING);
    HudTables_Reset();
}

// Questions (opci) are offline only: online the demo's F1 key gives its
// notice without one, so no player is told that a command is unavailable.
TEST_F(CmdSound, OnlineTheDemoLevelsF1KeyAsksNoQuestion)
{
    ASSERT_TRUE(Datakit_WriteFolder(dir, datakit::Config_DemoFiles()));
    ASSERT_TRUE(Datakit_WriteFolder(dir, datakit::GameData_LevelSounds()));
    HudTables_Reset();
    Cfg_SetFirstLoadDefaults();
    Element player {};
    // The same key file is run in both roles with one player element. The sent texts are cleared
    // on each pass, and SCOPED_TRACE names the role in a failure.
    for (int online : {0, 1}) {
        SCOPED_TRACE(online);
        NetworkRole = online;
        sent.clear();
        // A key ignores the run's result (the condition's, 0 online).
        Run("tecla_f1.ini", &player);
        for (const auto& s : sent)
            EXPECT_EQ(s.text.find("no esta disponible"), std::string::npos) << s.text;
    }
    NetworkRole = 0;
    EXPECT_TRUE(errors.empty());
    HudTables_Reset();
}

// Online, the F1 key's notices reach the client of the player who pressed it,
// both the key's own and the one its timer gives three seconds later; none
// lands on the server's console.
TEST_F(CmdSound, OnlineTheDemoLevelsF1NoticesReachThePlayerWhoPressedIt)
{
    ASSERT_TRUE(Datakit_WriteFolder(dir, datakit::Config_DemoFiles()));
    ASSERT_TRUE(Datakit_WriteFolder(dir, datakit::GameData_LevelSounds()));
    HudTables_Reset();
    Cfg_SetFirstLoadDefaults();
    auto server = std::make_unique<Server>();
    static Server* current = nullptr;
    current = server.get();
    server->slots[2].active = 1;
    api.GetClientSlot = [](void*, int slot) { return &current->slots[slot]; };
    Element remote{};
    remote.used = 1;
    remote.clientSlot = 2;
    NetworkRole = 1;
    Run("tecla_f1.ini", &remote);
    const CmdTimer& timer = CmdDispatch.timers[1];
    ASSERT_EQ(timer.active, 1);
    // The timer keeps the player who pressed the key. Without it the second file would run for
    // nobody, and its notice would have no client to go to.
    EXPECT_EQ(timer.player, &remote);
    // The timer's file is run by hand, with the player it stored, instead of letting three seconds
    // pass.
    Run(timer.file, timer.player);
    NetworkRole = 0;
    current = nullptr;
    std::vector<std::string> notices;
    // Other texts may be sent as well, so only the two notices are picked out by their wording;
    // each must go to slot 2, and there must be one of each run, two in all.
    for (const auto& s : sent)
        if (s.text.find("Tecla F1:") != std::string::npos || s.text.find("tres segundos") != std::string::npos) {
            EXPECT_EQ(s.slot, 2) << s.text;
            notices.push_back(s.text);
        }
    EXPECT_EQ(notices.size(), 2u);
    for (const auto& line : printed)
        EXPECT_EQ(line.find("F1"), std::string::npos) << line;
    EXPECT_TRUE(errors.empty());
    HudTables_Reset();
}

// Offline the key starts the timer and asks nothing yet; the question comes
// with the timer, three seconds later, as the README says.
TEST_F(CmdSound, TheDemoLevelsF1AsksItsQuestionWhenItsTimerFires)
{
    ASSERT_TRUE(Datakit_WriteFolder(dir, datakit::Config_DemoFiles()));
    ASSERT_TRUE(Datakit_WriteFolder(dir, datakit::GameData_LevelSounds()));
    HudTables_Reset();
    Cfg_SetFirstLoadDefaults();
    // GameCtl is global, so the count is cleared here and again at the end; a question left by
    // another test would spoil both checks.
    GameCtl.optionsShown = 0;
    Element player{};
    Run("tecla_f1.ini", &player);
    EXPECT_EQ(GameCtl.optionsShown, 0);
    const CmdTimer& timer = CmdDispatch.timers[1];
    ASSERT_EQ(timer.active, 1);
    EXPECT_STREQ(timer.file, "aviso_f1");
    // The fire time is absolute, so the fixture's clock is taken off to get the delay.
    EXPECT_FLOAT_EQ(timer.fireTime - time, 3.0f);
    Run(timer.file, timer.player);
    EXPECT_EQ(GameCtl.optionsShown, 1);
    // The answers are counted from 1, and each entry names the file to run for that answer.
    EXPECT_STREQ(GameCtl.options[1], "respuesta_si");
    EXPECT_STREQ(GameCtl.options[2], "respuesta_no");
    EXPECT_TRUE(errors.empty());
    GameCtl.optionsShown = 0;
    HudTables_Reset();
}

// On the device the headless platform opens (SDL's dummy driver under test).
class CmdSoundDevice : public CmdSound {
protected:
    // With false, SetUp does not open the mixer by hand and TearDown does not close it. Nobody
    // calls Render here; the device itself pulls the sound.
    bool Manual() const override { return false; }
};

TEST_F(CmdSoundDevice, TheLevelMusicPlaysOnChannelElevenAndGoesWithTheLevel)
{
    // Set inside the test because SetUp has just reset GameConfig.
    GameConfig.musicVolume = 30;
    // The level name leads to wav\\nivel_fondo.mod, the one music file SetUp writes; the name otro
    // used below has no such file.
    SoundChannel_StartLevelMusic("nivel");
    ASSERT_NE(SoundChannels.handles[kSoundMusicChannel], 0u);
    EXPECT_EQ(Active(kSoundMusicChannel), BASS_ACTIVE_PLAYING);
    // sonido_fondo 1 is the level music.
    ASSERT_EQ(Exec("sonido_fondo pausar 1"), 1);
    EXPECT_EQ(Active(kSoundMusicChannel), BASS_ACTIVE_PAUSED);

    SoundChannel_FreeAll();
    for (uint32_t handle : SoundChannels.handles)
        EXPECT_EQ(handle, 0u);
    // A level without music is no error.
    SoundChannel_StartLevelMusic("otro");
    EXPECT_EQ(SoundChannels.handles[kSoundMusicChannel], 0u);
    EXPECT_TRUE(errors.empty());
}

} // namespace
