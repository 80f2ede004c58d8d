// The software mixer: sound buffers and streams with their play state, and
// the mix of every playing voice into the device's interleaved stereo.
//
// Positions are 32.32 fixed-point source frames, so any playback rate is a
// step per output frame; samples between two source frames are interpolated
// linearly. Voices accumulate in floats and are clamped to 16 bits once.
#include "Platform/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform/AudioInternal.h"

namespace {
constexpr int kStreamWindow = 2048;   // source frames a stream pulls at a time
constexpr int kMixChunk = 512;        // output frames mixed per pass
constexpr uint32_t kMaxRate = 192000;
constexpr int kHandleIndexBits = 16;
constexpr uint32_t kHandleIndexMask = (1u << kHandleIndexBits) - 1;
static_assert(kAudioMaxBuffers < (1 << kHandleIndexBits), "slot index fits the handle");

// Samples shared by a buffer and its duplicates.
struct SampleData {
    int16_t* samples;
    uint32_t frames;
    int channels;
    uint32_t rate;
    int references;
};

struct Slot {
    uint16_t generation;       // moves on at every release, so old handles die
    bool used;
    bool playing;
    bool looping;
    bool isStream;
    bool streamEnded;
    int channels;
    uint32_t rate;             // recorded rate
    uint32_t frequency;        // playback rate
    SampleData* data;          // buffers
    PlatAudioPullFn pull;      // streams
    void* user;
    int16_t* window;           // (kStreamWindow + 1) frames
    uint64_t windowStart;      // source frame of window[0]
    int windowCount;
    uint64_t position;         // 32.32 source frames
    float volume;              // amplitude
    float panLeft, panRight;
    int32_t volumeDb;          // as last set, hundredths of a decibel
    int32_t panDb;
    int voice;                 // index in the voice list, -1 when not playing
};

struct Mixer {
    const PlatAudioBackend* backend;   // null: nothing to lock
    PlatAudioDeviceKind kind;
    int opens;
    int rate;
    Slot slots[kAudioMaxBuffers];
    int voices[kAudioMaxVoices];
    int voiceCount;
    int bufferCount;
    uint64_t sampleBytes;
    uint64_t largestRequest;
    float accumulator[kMixChunk * kAudioDeviceChannels];
};

Mixer g_mixer;

int32_t AmplitudeToDecibels(float amplitude)
{
    if (!(amplitude > 0.0f))
        return kAudioVolumeMin;
    return std::clamp(static_cast<int32_t>(std::lround(2000.0 * std::log10(amplitude))), kAudioVolumeMin, 0);
}

float DecibelsToAmplitude(int32_t hundredths)
{
    if (hundredths <= kAudioVolumeMin)
        return 0.0f;
    if (hundredths >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

struct Lock {
    Lock() { PlatAudio_Lock(); }
    ~Lock() { PlatAudio_Unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// The slot of a live handle; null for 0, a released or a foreign handle.
Slot* Find(PlatSound sound)
{
    const uint32_t index = (sound & kHandleIndexMask);
    if (index == 0 || index > static_cast<uint32_t>(kAudioMaxBuffers))
        return nullptr;
    Slot* slot = &g_mixer.slots[index - 1];
    if (!slot->used || slot->generation != (sound >> kHandleIndexBits))
        return nullptr;
    return slot;
}

// Applies change to the live sound's slot under the mixer lock; 0 for a
// handle Find rejects.
template <class Change>
int WithSlot(PlatSound sound, Change change)
{
    Lock lock;
    Slot* slot = Find(sound);
    if (!slot)
        return 0;
    change(*slot);
    return 1;
}

PlatSound HandleOf(const Slot* slot)
{
    const uint32_t index = static_cast<uint32_t>(slot - g_mixer.slots) + 1;
    return (static_cast<uint32_t>(slot->generation) << kHandleIndexBits) | index;
}

Slot* NewSlot()
{
    for (Slot& slot : g_mixer.slots) {
        if (!slot.used) {
            uint16_t generation = static_cast<uint16_t>(slot.generation + 1);
            if (generation == 0)
                generation = 1;
            slot = Slot {};
            slot.generation = generation;
            slot.used = true;
            slot.volume = 1.0f;
            slot.panLeft = slot.panRight = 1.0f;
            slot.voice = -1;
            ++g_mixer.bufferCount;
            return &slot;
        }
    }
    return nullptr;
}

void RemoveVoice(Slot* slot)
{
    if (slot->voice < 0)
        return;
    const int last = g_mixer.voiceCount - 1;
    const int moved = g_mixer.voices[last];
    g_mixer.voices[slot->voice] = moved;
    g_mixer.slots[moved].voice = slot->voice;
    g_mixer.voiceCount = last;
    slot->voice = -1;
    slot->playing = false;
}

void DropData(SampleData* data)
{
    if (!data || --data->references > 0)
        return;
    PlatAudio_FreeSamples(data->samples, static_cast<uint64_t>(data->frames) * data->channels);
    delete data;
}

void FreeSlot(Slot* slot)
{
    RemoveVoice(slot);
    DropData(slot->data);
    if (slot->window)
        PlatAudio_FreeSamples(slot->window, static_cast<uint64_t>(kStreamWindow + 1) * slot->channels);
    const uint16_t generation = slot->generation;
    *slot = Slot {};
    slot->generation = generation;
    --g_mixer.bufferCount;
}

uint64_t StepOf(const Slot& slot)
{
    const uint32_t rate = slot.frequency ? slot.frequency : slot.rate;
    return (static_cast<uint64_t>(rate) << 32) / static_cast<uint64_t>(g_mixer.rate);
}

constexpr float kFracScale = 1.0f / 4294967296.0f;

// Mixes frames [i, i + run) from source frames that are all present: every
// position's frame and the one after it lie in src. Returns the new position.
uint64_t MixRun(const int16_t* src, int channels, uint64_t base, uint64_t position, uint64_t step, float* acc,
                int run, float gainLeft, float gainRight)
{
    if (channels == 1) {
        for (int k = 0; k < run; ++k) {
            const uint64_t idx = (position >> 32) - base;
            const float frac = static_cast<float>(position & 0xFFFFFFFFu) * kFracScale;
            const float a = src[idx];
            const float s = a + (src[idx + 1] - a) * frac;
            acc[2 * k] += s * gainLeft;
            acc[2 * k + 1] += s * gainRight;
            position += step;
        }
    } else {
        for (int k = 0; k < run; ++k) {
            const uint64_t idx = (position >> 32) - base;
            const float frac = static_cast<float>(position & 0xFFFFFFFFu) * kFracScale;
            const float l = src[2 * idx];
            const float r = src[2 * idx + 1];
            acc[2 * k] += (l + (src[2 * idx + 2] - l) * frac) * gainLeft;
            acc[2 * k + 1] += (r + (src[2 * idx + 3] - r) * frac) * gainRight;
            position += step;
        }
    }
    return position;
}

// One output frame from source frame a and b (the last frame of a sound,
// whose successor is its first frame when looping or itself otherwise).
void MixEdge(const int16_t* frameA, const int16_t* frameB, int channels, uint64_t position, float* acc,
             float gainLeft, float gainRight)
{
    const float frac = static_cast<float>(position & 0xFFFFFFFFu) * kFracScale;
    const float l = frameA[0] + (frameB[0] - frameA[0]) * frac;
    const float r = channels == 1 ? l : frameA[1] + (frameB[1] - frameA[1]) * frac;
    acc[0] += l * gainLeft;
    acc[1] += r * gainRight;
}

// Steps k >= 0 with position + k·step below limit (all of them when none is).
uint64_t StepsBelow(uint64_t position, uint64_t limit, uint64_t step)
{
    if (position >= limit)
        return 0;
    return step ? (limit - position + step - 1) / step : UINT64_MAX;
}

// Returns false when the buffer ended (not looping) within these frames.
bool MixBuffer(Slot& s, float* acc, int frames)
{
    const SampleData* d = s.data;
    const uint64_t n = d->frames;
    const int ch = d->channels;
    const uint64_t step = StepOf(s);
    const float gl = s.volume * s.panLeft;
    const float gr = s.volume * s.panRight;
    int i = 0;
    while (i < frames) {
        uint64_t idx = s.position >> 32;
        if (idx >= n) {
            if (!s.looping || n == 0) {
                s.position = 0;
                return false;
            }
            s.position -= (idx / n * n) << 32;
            continue;
        }
        if (idx + 1 < n) {
            const uint64_t run = std::min<uint64_t>(StepsBelow(s.position, (n - 1) << 32, step),
                                                    static_cast<uint64_t>(frames - i));
            s.position = MixRun(d->samples, ch, 0, s.position, step, acc + 2 * i, static_cast<int>(run), gl, gr);
            i += static_cast<int>(run);
            continue;
        }
        const int16_t* last = d->samples + (n - 1) * ch;
        MixEdge(last, s.looping ? d->samples : last, ch, s.position, acc + 2 * i, gl, gr);
        s.position += step;
        ++i;
    }
    return true;
}

// Keeps the window's last frame (the left neighbour of what comes next) and
// pulls more after it.
void Refill(Slot& s)
{
    const int ch = s.channels;
    if (s.windowCount > 0) {
        std::memmove(s.window, s.window + (s.windowCount - 1) * ch, sizeof(int16_t) * ch);
        s.windowStart += static_cast<uint64_t>(s.windowCount - 1);
        s.windowCount = 1;
    }
    const int got = s.pull(s.user, s.window + s.windowCount * ch, kStreamWindow);
    if (got <= 0)
        s.streamEnded = true;
    else
        s.windowCount += std::min(got, kStreamWindow);
}

bool MixStream(Slot& s, float* acc, int frames)
{
    const int ch = s.channels;
    const uint64_t step = StepOf(s);
    const float gl = s.volume * s.panLeft;
    const float gr = s.volume * s.panRight;
    int i = 0;
    while (i < frames) {
        const uint64_t idx = s.position >> 32;
        while (!s.streamEnded && idx + 1 >= s.windowStart + static_cast<uint64_t>(s.windowCount))
            Refill(s);
        const uint64_t end = s.windowStart + static_cast<uint64_t>(s.windowCount);
        if (idx >= end)
            return false;
        if (idx + 1 < end) {
            const uint64_t run = std::min<uint64_t>(StepsBelow(s.position, (end - 1) << 32, step),
                                                    static_cast<uint64_t>(frames - i));
            s.position = MixRun(s.window, ch, s.windowStart, s.position, step, acc + 2 * i, static_cast<int>(run),
                                gl, gr);
            i += static_cast<int>(run);
            continue;
        }
        const int16_t* last = s.window + (idx - s.windowStart) * ch;
        MixEdge(last, last, ch, s.position, acc + 2 * i, gl, gr);
        s.position += step;
        ++i;
    }
    return true;
}

void MixChunk(int16_t* out, int frames)
{
    float* acc = g_mixer.accumulator;
    std::fill(acc, acc + frames * kAudioDeviceChannels, 0.0f);
    for (int v = 0; v < g_mixer.voiceCount;) {
        Slot& s = g_mixer.slots[g_mixer.voices[v]];
        const bool going = s.isStream ? MixStream(s, acc, frames) : MixBuffer(s, acc, frames);
        if (going) {
            ++v;
        } else {
            RemoveVoice(&s);   // the last voice moved into v: mix it next
        }
    }
    for (int k = 0; k < frames * kAudioDeviceChannels; ++k) {
        const float x = std::clamp(acc[k], -32768.0f, 32767.0f);
        out[k] = static_cast<int16_t>(std::lrint(x));
    }
}

void Mix(int16_t* out, int frames)
{
    while (frames > 0) {
        const int n = std::min(frames, kMixChunk);
        MixChunk(out, n);
        out += n * kAudioDeviceChannels;
        frames -= n;
    }
}

void StopAllVoices()
{
    while (g_mixer.voiceCount > 0)
        RemoveVoice(&g_mixer.slots[g_mixer.voices[0]]);
}

bool ValidFormat(int channels, uint32_t rate)
{
    return (channels == 1 || channels == 2) && rate >= 1 && rate <= kMaxRate;
}
} // namespace

void PlatAudio_Lock(void)
{
    if (g_mixer.backend)
        g_mixer.backend->Lock();
}

void PlatAudio_Unlock(void)
{
    if (g_mixer.backend)
        g_mixer.backend->Unlock();
}

void PlatAudio_WithLock(void (*fn)(void* user), void* user)
{
    if (!fn)
        return;
    Lock lock;
    fn(user);
}

// ---- Sample memory ----

int16_t* PlatAudio_AllocSamples(uint64_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(int16_t))
        return nullptr;
    const uint64_t bytes = count * sizeof(int16_t);
    g_mixer.largestRequest = std::max(g_mixer.largestRequest, bytes);
    int16_t* p = static_cast<int16_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (p)
        g_mixer.sampleBytes += bytes;
    return p;
}

int16_t* PlatAudio_GrowSamples(int16_t* samples, uint64_t oldCount, uint64_t newCount)
{
    if (newCount == 0 || newCount > SIZE_MAX / sizeof(int16_t))
        return nullptr;
    const uint64_t bytes = newCount * sizeof(int16_t);
    g_mixer.largestRequest = std::max(g_mixer.largestRequest, bytes);
    int16_t* p = static_cast<int16_t*>(std::realloc(samples, static_cast<size_t>(bytes)));
    if (p)
        g_mixer.sampleBytes = g_mixer.sampleBytes - oldCount * sizeof(int16_t) + bytes;
    return p;
}

void PlatAudio_FreeSamples(int16_t* samples, uint64_t count)
{
    if (!samples)
        return;
    std::free(samples);
    g_mixer.sampleBytes -= count * sizeof(int16_t);
}

void PlatAudio_GetStats(PlatAudioStats* out)
{
    if (!out)
        return;
    Lock lock;
    out->buffers = g_mixer.bufferCount;
    out->voices = g_mixer.voiceCount;
    out->sampleBytes = g_mixer.sampleBytes;
    out->largestRequest = g_mixer.largestRequest;
}

void PlatAudio_ResetLargestRequest(void)
{
    Lock lock;
    g_mixer.largestRequest = 0;
}

// ---- Device ----

PlatAudioDeviceKind PlatAudio_Open(int silentFallback)
{
    if (g_mixer.kind != PlatAudioDevice_None) {
        if (g_mixer.kind == PlatAudioDevice_Silent && !silentFallback)
            return PlatAudioDevice_None;
        ++g_mixer.opens;
        return g_mixer.kind;
    }
    const PlatAudioBackend* backend = &PlatAudio_SdlBackend;
    const char* chosen = PlatAudio_DefaultDriver();
    int rate = kAudioDeviceRate;
    PlatAudioDeviceKind kind = PlatAudioDevice_Sound;
    if (!backend->Open(chosen, &rate, Mix)) {
        if (!silentFallback)
            return PlatAudioDevice_None;
        rate = kAudioDeviceRate;
        if (!backend->Open("dummy", &rate, Mix))
            return PlatAudioDevice_None;
        kind = PlatAudioDevice_Silent;
    }
    backend->Lock();
    g_mixer.rate = rate;
    g_mixer.kind = kind;
    g_mixer.opens = 1;
    g_mixer.backend = backend;
    backend->Unlock();
    return kind;
}

int PlatAudio_OpenManual(int rate)
{
    if (g_mixer.kind != PlatAudioDevice_None || rate < 1 || rate > static_cast<int>(kMaxRate))
        return 0;
    g_mixer.rate = rate;
    g_mixer.kind = PlatAudioDevice_Manual;
    g_mixer.opens = 1;
    g_mixer.backend = nullptr;
    return 1;
}

void PlatAudio_Close(void)
{
    if (g_mixer.kind == PlatAudioDevice_None || --g_mixer.opens > 0)
        return;
    if (g_mixer.backend)
        g_mixer.backend->Close();
    g_mixer.backend = nullptr;
    g_mixer.kind = PlatAudioDevice_None;
    StopAllVoices();
}

PlatAudioDeviceKind PlatAudio_DeviceKind(void)
{
    return g_mixer.kind;
}

int PlatAudio_OutputRate(void)
{
    return g_mixer.kind == PlatAudioDevice_None ? kAudioDeviceRate : g_mixer.rate;
}

int PlatAudio_Render(int16_t* out, int frames)
{
    if (g_mixer.kind != PlatAudioDevice_Manual || !out || frames <= 0)
        return 0;
    Mix(out, frames);
    return frames;
}

// ---- Buffers ----

PlatSound PlatAudio_CreateBuffer(const int16_t* frames, uint32_t frameCount, int channels, uint32_t rate)
{
    if (!frames || frameCount == 0 || !ValidFormat(channels, rate))
        return 0;
    const uint64_t count = static_cast<uint64_t>(frameCount) * channels;
    int16_t* samples = PlatAudio_AllocSamples(count);
    if (!samples)
        return 0;
    std::memcpy(samples, frames, static_cast<size_t>(count) * sizeof(int16_t));
    return PlatAudio_AdoptSamples(samples, frameCount, channels, rate);
}

PlatSound PlatAudio_AdoptSamples(int16_t* samples, uint32_t frameCount, int channels, uint32_t rate)
{
    const uint64_t count = static_cast<uint64_t>(frameCount) * channels;
    if (!samples || frameCount == 0 || !ValidFormat(channels, rate)) {
        PlatAudio_FreeSamples(samples, count);
        return 0;
    }
    SampleData* data = new (std::nothrow) SampleData {samples, frameCount, channels, rate, 1};
    if (!data) {
        PlatAudio_FreeSamples(samples, count);
        return 0;
    }
    Lock lock;
    Slot* slot = NewSlot();
    if (!slot) {
        DropData(data);
        return 0;
    }
    slot->data = data;
    slot->channels = channels;
    slot->rate = rate;
    return HandleOf(slot);
}

PlatSound PlatAudio_DuplicateBuffer(PlatSound sound)
{
    Lock lock;
    Slot* original = Find(sound);
    if (!original || original->isStream)
        return 0;
    const Slot copy = *original;
    Slot* slot = NewSlot();
    if (!slot)
        return 0;
    slot->data = copy.data;
    ++slot->data->references;
    slot->channels = copy.channels;
    slot->rate = copy.rate;
    slot->frequency = copy.frequency;
    slot->volume = copy.volume;
    slot->panLeft = copy.panLeft;
    slot->panRight = copy.panRight;
    slot->volumeDb = copy.volumeDb;
    slot->panDb = copy.panDb;
    return HandleOf(slot);
}

void PlatAudio_ReleaseBuffer(PlatSound sound)
{
    Lock lock;
    if (Slot* slot = Find(sound))
        FreeSlot(slot);
}

int PlatAudio_IsBuffer(PlatSound sound)
{
    Lock lock;
    return Find(sound) != nullptr;
}

PlatSound PlatAudio_CreateStream(int channels, uint32_t rate, PlatAudioPullFn pull, void* user)
{
    if (!pull || !ValidFormat(channels, rate))
        return 0;
    int16_t* window = PlatAudio_AllocSamples(static_cast<uint64_t>(kStreamWindow + 1) * channels);
    if (!window)
        return 0;
    Lock lock;
    Slot* slot = NewSlot();
    if (!slot) {
        PlatAudio_FreeSamples(window, static_cast<uint64_t>(kStreamWindow + 1) * channels);
        return 0;
    }
    slot->isStream = true;
    slot->channels = channels;
    slot->rate = rate;
    slot->pull = pull;
    slot->user = user;
    slot->window = window;
    return HandleOf(slot);
}

int PlatAudio_FlushStream(PlatSound sound)
{
    Lock lock;
    Slot* slot = Find(sound);
    if (!slot || !slot->isStream)
        return 0;
    slot->windowStart = 0;
    slot->windowCount = 0;
    slot->streamEnded = false;
    slot->position = 0;
    return 1;
}

// ---- Play state ----

int PlatAudio_Play(PlatSound sound, int loop)
{
    Lock lock;
    Slot* slot = Find(sound);
    if (!slot)
        return 0;
    slot->looping = loop != 0;
    if (slot->playing)
        return 1;
    if (g_mixer.voiceCount >= kAudioMaxVoices)
        return 0;
    slot->voice = g_mixer.voiceCount;
    g_mixer.voices[g_mixer.voiceCount++] = static_cast<int>(slot - g_mixer.slots);
    slot->playing = true;
    return 1;
}

int PlatAudio_Stop(PlatSound sound)
{
    Lock lock;
    Slot* slot = Find(sound);
    if (!slot)
        return 0;
    RemoveVoice(slot);
    return 1;
}

int PlatAudio_SetPosition(PlatSound sound, uint32_t frame)
{
    Lock lock;
    Slot* slot = Find(sound);
    if (!slot || (slot->isStream && frame != 0))
        return 0;
    if (slot->isStream) {
        slot->windowStart = 0;
        slot->windowCount = 0;
        slot->streamEnded = false;
    }
    slot->position = static_cast<uint64_t>(frame) << 32;
    return 1;
}

int PlatAudio_GetPosition(PlatSound sound, uint32_t* frame)
{
    Lock lock;
    Slot* slot = Find(sound);
    if (!slot || !frame)
        return 0;
    *frame = static_cast<uint32_t>(slot->position >> 32);
    return 1;
}

int PlatAudio_IsPlaying(PlatSound sound)
{
    Lock lock;
    Slot* slot = Find(sound);
    return slot && slot->playing ? 1 : 0;
}

int PlatAudio_SetVolume(PlatSound sound, int32_t hundredthsDb)
{
    const int32_t db = std::clamp(hundredthsDb, kAudioVolumeMin, kAudioVolumeMax);
    const float volume = DecibelsToAmplitude(db);
    return WithSlot(sound, [&](Slot& slot) {
        slot.volume = volume;
        slot.volumeDb = db;
    });
}

int PlatAudio_GetVolume(PlatSound sound, int32_t* hundredthsDb)
{
    return hundredthsDb && WithSlot(sound, [&](Slot& slot) { *hundredthsDb = slot.volumeDb; });
}

int PlatAudio_GetPan(PlatSound sound, int32_t* hundredthsDb)
{
    return hundredthsDb && WithSlot(sound, [&](Slot& slot) { *hundredthsDb = slot.panDb; });
}

int PlatAudio_SetPan(PlatSound sound, int32_t hundredthsDb)
{
    const int32_t pan = std::clamp(hundredthsDb, kAudioPanLeft, kAudioPanRight);
    const float left = pan > 0 ? DecibelsToAmplitude(-pan) : 1.0f;
    const float right = pan < 0 ? DecibelsToAmplitude(pan) : 1.0f;
    return WithSlot(sound, [&](Slot& slot) {
        slot.panLeft = left;
        slot.panRight = right;
        slot.panDb = pan;
    });
}

int PlatAudio_SetLinearVolume(PlatSound sound, float volume)
{
    if (!(volume >= 0.0f))
        volume = 0.0f;
    volume = std::min(volume, 1.0f);
    return WithSlot(sound, [&](Slot& slot) {
        slot.volume = volume;
        slot.volumeDb = AmplitudeToDecibels(volume);
    });
}

int PlatAudio_SetLinearPan(PlatSound sound, float pan)
{
    if (!(pan >= -1.0f))
        pan = pan > 0.0f ? 1.0f : (pan < 0.0f ? -1.0f : 0.0f);
    pan = std::min(pan, 1.0f);
    return WithSlot(sound, [&](Slot& slot) {
        slot.panLeft = std::min(1.0f, 1.0f - pan);
        slot.panRight = std::min(1.0f, 1.0f + pan);
        slot.panDb = pan < 0.0f ? AmplitudeToDecibels(slot.panRight) : -AmplitudeToDecibels(slot.panLeft);
    });
}

int PlatAudio_SetFrequency(PlatSound sound, uint32_t hz)
{
    if (hz != 0)
        hz = std::clamp(hz, kAudioFrequencyMin, kAudioFrequencyMax);
    return WithSlot(sound, [&](Slot& slot) { slot.frequency = hz; });
}

int PlatAudio_GetFrequency(PlatSound sound, uint32_t* hz)
{
    return hz && WithSlot(sound, [&](Slot& slot) { *hz = slot.frequency ? slot.frequency : slot.rate; });
}

int PlatAudio_GetFormat(PlatSound sound, uint32_t* rate, int* channels, uint32_t* frames)
{
    Lock lock;
    Slot* slot = Find(sound);
    if (!slot)
        return 0;
    if (rate)
        *rate = slot->rate;
    if (channels)
        *channels = slot->channels;
    if (frames)
        *frames = slot->data ? slot->data->frames : 0;
    return 1;
}
