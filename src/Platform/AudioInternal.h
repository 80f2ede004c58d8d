#pragma once
// Shared between the audio files of the platform: the device backends the
// mixer runs on, and the decoders the mixer's buffers and the BASS streams
// are made with. Nothing outside src/Platform includes this header.
#include <cstddef>
#include <cstdint>

#include "Platform/Audio.h"

// Mixes frames of interleaved stereo at the device rate; called by a backend
// with its lock held.
typedef void (*PlatAudioMixFn)(int16_t* out, int frames);

// A device backend, chosen when the mixer opens. Lock and Unlock bracket
// every change the mixer makes; a backend without a thread of its own makes
// them empty.
struct PlatAudioBackend {
    // Opens the device for 16-bit stereo at *rate (the rate it got is written
    // back) and starts calling mix; driver null is the default choice.
    int (*Open)(const char* driver, int* rate, PlatAudioMixFn mix);
    void (*Close)(void);
    void (*Lock)(void);
    void (*Unlock)(void);
};
extern const PlatAudioBackend PlatAudio_SdlBackend;

// The SDL driver a device is opened with: null when SDL_AUDIODRIVER names
// one (SDL reads it), else the platform backend's choice.
const char* PlatAudio_DefaultDriver(void);

// ---- Mixer internals for the BASS layer ----
void PlatAudio_Lock(void);
void PlatAudio_Unlock(void);

// ---- Decoders ----
// A source of interleaved 16-bit frames: a sampled-sound file read with
// libsndfile or a tracker module rendered by libopenmpt.
struct PlatDecoder;

// The bytes a decoder reads: a whole image in memory (kept by the caller
// while the decoder lives) or a disk file (owned by the decoder).
struct PlatDecoderInput {
    const void* image;     // null: read path
    size_t size;
    const char* path;      // system path
};

// libsndfile: WAV, AIFF, FLAC, OGG, MP3 and the other formats it reads.
PlatDecoder* PlatDecoder_OpenSampled(const PlatDecoderInput* input);
// libopenmpt: MOD, S3M, XM, IT and the other module formats it reads,
// rendered at rate; the whole file is read into memory first.
PlatDecoder* PlatDecoder_OpenModule(const PlatDecoderInput* input, uint32_t rate);
void PlatDecoder_Close(PlatDecoder* decoder);
int PlatDecoder_Channels(const PlatDecoder* decoder);
uint32_t PlatDecoder_Rate(const PlatDecoder* decoder);
// Frames read, 0 at the end.
int PlatDecoder_Read(PlatDecoder* decoder, int16_t* out, int frames);
int PlatDecoder_Rewind(PlatDecoder* decoder);

// Sample memory of the mixer: counted in the statistics.
int16_t* PlatAudio_AllocSamples(uint64_t count);
int16_t* PlatAudio_GrowSamples(int16_t* samples, uint64_t oldCount, uint64_t newCount);
void PlatAudio_FreeSamples(int16_t* samples, uint64_t count);
// A buffer that takes over samples from PlatAudio_AllocSamples (freed on
// failure too).
PlatSound PlatAudio_AdoptSamples(int16_t* samples, uint32_t frameCount, int channels, uint32_t rate);
