// The audio device on SDL2: one playback device of 16-bit stereo whose
// callback runs the mixer on SDL's audio thread, with SDL's device lock as
// the mixer's lock.
#include <SDL.h>

#include <cstdlib>

#include "Platform/AudioInternal.h"
#include "Platform/PlatformBackend.h"

namespace {
constexpr int kDeviceFrames = 1024;   // about 23 ms at 44.1 kHz

struct SdlAudio {
    SDL_AudioDeviceID device;
    PlatAudioMixFn mix;
};
SdlAudio g_sdl;

void Callback(void*, Uint8* stream, int length)
{
    const int frames = length / static_cast<int>(sizeof(int16_t) * kAudioDeviceChannels);
    if (g_sdl.mix)
        g_sdl.mix(reinterpret_cast<int16_t*>(stream), frames);
    else
        SDL_memset(stream, 0, static_cast<size_t>(length));
}

int Open(const char* driver, int* rate, PlatAudioMixFn mix)
{
    if (g_sdl.device)
        return 0;
    if (SDL_AudioInit(driver) != 0)
        return 0;
    SDL_AudioSpec want {};
    want.freq = *rate;
    want.format = AUDIO_S16SYS;
    want.channels = kAudioDeviceChannels;
    want.samples = kDeviceFrames;
    want.callback = Callback;
    SDL_AudioSpec got {};
    g_sdl.mix = mix;
    // No changes allowed: SDL converts to whatever the hardware wants, so
    // the mixer always sees the rate and layout it asked for.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device == 0) {
        g_sdl.mix = nullptr;
        SDL_AudioQuit();
        return 0;
    }
    g_sdl.device = device;
    *rate = got.freq;
    SDL_PauseAudioDevice(device, 0);
    return 1;
}

void Close()
{
    if (!g_sdl.device)
        return;
    SDL_CloseAudioDevice(g_sdl.device);
    g_sdl = SdlAudio {};
    SDL_AudioQuit();
}

void LockDevice()
{
    if (g_sdl.device)
        SDL_LockAudioDevice(g_sdl.device);
}

void UnlockDevice()
{
    if (g_sdl.device)
        SDL_UnlockAudioDevice(g_sdl.device);
}
} // namespace

const PlatAudioBackend PlatAudio_SdlBackend = {Open, Close, LockDevice, UnlockDevice};

const char* PlatAudio_DefaultDriver(void)
{
    const char* env = std::getenv("SDL_AUDIODRIVER");
    if (env && *env)
        return nullptr;
    return PlatCore_Ops().audioDriver;
}
