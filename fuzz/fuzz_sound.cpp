// The sound readers over arbitrary bytes: the sound device's WAVE reader,
// and BASS streams and music from memory played for a moment on the
// hand-mixed mixer. Every input either loads and plays (and is then freed)
// or is refused; nothing may read out of bounds or allocate past what the
// input can hold. Seeds in corpus/fuzz_sound/ come from datakit's sound
// writers.
#include "Engine/Sound.h"
#include "Platform/Audio.h"
#include "Vfs/Vfs.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"

namespace {
bool Start()
{
    veVfs_RegisterBuiltInSystems();
    return PlatAudio_OpenManual(kAudioDeviceRate) && BASS_Init(1, 44100, 0, nullptr, nullptr);
}

void PlayAFewFrames()
{
    std::vector<int16_t> out(2 * 4096);
    PlatAudio_Render(out.data(), 4096);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    if (!started)
        std::abort();
    veVFile* f = Fuzz_OpenInput(data, size);
    if (!f)
        return 0;
    SoundList list {0, 1, nullptr, nullptr};
    const int32_t id = veSound_ListReadDef(&list, f);
    veVfs_Close(f);
    if (id) {
        veSound_ListStartDef(&list, id, 1.0f, 0.0f, 0.0f, 0);
        PlayAFewFrames();
        veSound_FreeAllDefs(&list);
    }
    if (size == 0)
        return 0;
    const HSTREAM stream = BASS_StreamCreateFile(1, data, 0, size, 0x80);
    const HMUSIC music = BASS_MusicLoad(1, data, 0, static_cast<uint32_t>(size), 0x284, 0);
    BASS_StreamPlay(stream, 0, 0x80);
    BASS_MusicPlay(music);
    if (stream || music)
        PlayAFewFrames();
    BASS_StreamFree(stream);
    BASS_MusicFree(music);
    return 0;
}
