#pragma once
// Sound output: one software mixer on the audio device, and the two
// libraries of the system that play through it: the DirectSound-like sound
// buffers the engine's positional sound uses, and the BASS calls of the shell
// and the game side (music, streams, the sound channels of scripts).
//
// The device mixes on a thread of its own. Every call below takes the
// device lock around what it changes, so the mixer never sees a voice half
// set; none may be called from a stream's pull function, which already runs
// under the lock.
//
// The device comes from SDL's audio driver: SDL_AUDIODRIVER chooses one
// ("disk" writes what plays to SDL_DISKAUDIOFILE so a test can read it back);
// without it the headless platform uses SDL's "dummy" driver and the SDL one
// the system's default. A device that does not open leaves sound off: the
// engine's sound device is then null, and BASS plays in silence.
#include <cstddef>
#include <cstdint>

// ---- Device ----
constexpr int kAudioDeviceRate = 44100;
constexpr int kAudioDeviceChannels = 2;
// Voices mixed at once; a play beyond it fails.
constexpr int kAudioMaxVoices = 256;
// Buffers and streams that may exist at once.
constexpr int kAudioMaxBuffers = 4096;

// DirectSound's ranges: volume and pan in hundredths of a decibel.
constexpr int32_t kAudioVolumeMin = -10000;   // silence
constexpr int32_t kAudioVolumeMax = 0;
constexpr int32_t kAudioPanLeft = -10000;     // right channel silent
constexpr int32_t kAudioPanRight = 10000;
constexpr uint32_t kAudioFrequencyMin = 100;
constexpr uint32_t kAudioFrequencyMax = 200000;

enum PlatAudioDeviceKind : int {
    PlatAudioDevice_None = 0,     // nothing open
    PlatAudioDevice_Sound = 1,    // the chosen driver's device (SDL's dummy one headless)
    PlatAudioDevice_Silent = 2,   // the fallback when that fails: time runs, nothing is heard
    PlatAudioDevice_Manual = 3,   // no thread: PlatAudio_Render mixes (tests, benchmarks)
};

// Opens the device (or shares the one open, manual mode included; each
// successful open needs one close). silentFallback: when no device opens,
// mix in silence on SDL's dummy driver instead of failing; without it a
// silent fallback already open is not shared. Returns the kind opened, or
// PlatAudioDevice_None.
PlatAudioDeviceKind PlatAudio_Open(int silentFallback);
void PlatAudio_Close(void);
PlatAudioDeviceKind PlatAudio_DeviceKind(void);
// Mixer without a device at the given rate, for tests and benchmarks; fails
// while a device is open.
int PlatAudio_OpenManual(int rate);
// Manual mode only: mixes the next frames into interleaved stereo, as the
// device thread would. Returns the frames written, 0 outside manual mode.
int PlatAudio_Render(int16_t* out, int frames);
int PlatAudio_OutputRate(void);

// ---- Sound buffers ----
// A buffer is sampled sound with its own play state (position, volume, pan,
// frequency, loop), as a DirectSound buffer. A duplicate shares the samples
// and has a play state of its own. Buffers exist with or without a device.
typedef uint32_t PlatSound;   // 0 is never a buffer

struct PlatAudioStats {
    int buffers;                // buffers and streams in existence
    int voices;                 // of them playing
    uint64_t sampleBytes;       // bytes of decoded samples held
    uint64_t largestRequest;    // the largest single allocation made for samples
};
void PlatAudio_GetStats(PlatAudioStats* out);
void PlatAudio_ResetLargestRequest(void);

// A copy of frames of 16-bit interleaved PCM (channels 1 or 2, rate 1-192000).
PlatSound PlatAudio_CreateBuffer(const int16_t* frames, uint32_t frameCount, int channels, uint32_t rate);
// Decodes a whole sound file image (WAV, OGG, FLAC, MP3, AIFF ...) with
// libsndfile into a new buffer; 0 when it is no sound the library reads, or
// a RIFF WAVE file that PlatAudio_InspectWave finds at fault.
// Allocates at most what the decoded samples need, which for PCM is never
// more than twice the image.
PlatSound PlatAudio_CreateBufferFromImage(const void* image, size_t size);
// What the RIFF WAVE walk found: the first "fmt " and "data" chunks, or the
// chunk that went wrong. Every chunk must lie inside the file (a pad byte
// missing after the last one is allowed); the walk stops once both are found.
enum PlatWaveStatus : int {
    PlatWave_Ok = 0,
    PlatWave_NotRiff = 1,        // no "RIFF" at 0 or no "WAVE" at 8
    PlatWave_ChunkPastEnd = 2,   // badTag's size runs past the end
    PlatWave_NoFormat = 3,
    PlatWave_ShortFormat = 4,    // "fmt " of fewer than 16 bytes
    PlatWave_NoData = 5,
    PlatWave_NoSound = 6,        // 0 channels or 0 Hz
};
struct PlatWaveInfo {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t rate;
    uint16_t blockAlign;
    uint16_t bits;
    uint32_t fmtSize;
    uint32_t dataOffset;
    uint32_t dataSize;
    char badTag[5];              // the chunk at fault, terminated
    uint32_t badOffset;
    uint32_t badSize;
};
PlatWaveStatus PlatAudio_InspectWave(const void* image, size_t size, PlatWaveInfo* info);

// A new buffer over the same samples, stopped at its start, with the
// original's volume, pan and frequency.
PlatSound PlatAudio_DuplicateBuffer(PlatSound sound);
// Stops and forgets the buffer; the samples go with their last buffer.
void PlatAudio_ReleaseBuffer(PlatSound sound);
int PlatAudio_IsBuffer(PlatSound sound);

// Plays from the current position; loop 1 repeats until stopped.
int PlatAudio_Play(PlatSound sound, int loop);
// Stops where it is; Play resumes from there.
int PlatAudio_Stop(PlatSound sound);
int PlatAudio_SetPosition(PlatSound sound, uint32_t frame);
int PlatAudio_GetPosition(PlatSound sound, uint32_t* frame);
// 1 while playing; 0 when stopped, ended or no buffer.
int PlatAudio_IsPlaying(PlatSound sound);

// Volume in hundredths of a decibel, -10000 (silent) to 0 (as recorded);
// pan likewise, negative turning the right channel down, positive the left.
// Values outside the range are clamped.
int PlatAudio_SetVolume(PlatSound sound, int32_t hundredthsDb);
int PlatAudio_SetPan(PlatSound sound, int32_t hundredthsDb);
// The values last set (after clamping); the linear forms below report their
// nearest hundredths.
int PlatAudio_GetVolume(PlatSound sound, int32_t* hundredthsDb);
int PlatAudio_GetPan(PlatSound sound, int32_t* hundredthsDb);
// Linear forms for BASS: volume 0-1 as amplitude; pan -1 (left) to 1 (right)
// turns the other channel down linearly.
int PlatAudio_SetLinearVolume(PlatSound sound, float volume);
int PlatAudio_SetLinearPan(PlatSound sound, float pan);
// Playback rate in Hz, 100-200000 (clamped); 0 is the buffer's own rate.
int PlatAudio_SetFrequency(PlatSound sound, uint32_t hz);
int PlatAudio_GetFrequency(PlatSound sound, uint32_t* hz);
// The rate the samples were recorded at, and their frame count.
int PlatAudio_GetFormat(PlatSound sound, uint32_t* rate, int* channels, uint32_t* frames);

// ---- Streams ----
// A stream's frames come from its pull function, called on the mixing thread
// under the device lock: it writes up to maxFrames interleaved frames and
// returns how many; 0 ends the stream. It must not block or call back.
typedef int (*PlatAudioPullFn)(void* user, int16_t* out, int maxFrames);
PlatSound PlatAudio_CreateStream(int channels, uint32_t rate, PlatAudioPullFn pull, void* user);
// Forgets the frames taken from the pull function but not yet played (after
// the producer seeks); the position returns to 0.
int PlatAudio_FlushStream(PlatSound sound);
// Runs fn(user) under the device lock: the way to change what a pull
// function reads while the device may be mixing. The lock is recursive, so
// fn may call the functions above.
void PlatAudio_WithLock(void (*fn)(void* user), void* user);

// ---- BASS (version 2 interface) ----
// Streams from sampled-sound files, music from tracker modules (libopenmpt),
// both mixed by the mixer above. Handles of streams and music never collide:
// music handles have the top bit set.
typedef uint32_t HSTREAM;
typedef uint32_t HMUSIC;
typedef uint32_t HCHANNEL;

// The interface version this library implements.
constexpr uint32_t kBassVersion = 2;

enum : uint32_t {
    BASS_CONFIG_GVOL_SAMPLE = 4,
    BASS_CONFIG_GVOL_STREAM = 5,
    BASS_CONFIG_GVOL_MUSIC = 6,
};
enum : uint32_t {
    BASS_SAMPLE_LOOP = 4,
    BASS_STREAM_AUTOFREE = 0x80,
};

struct BASS_INFO {
    uint32_t flags;
    uint32_t minbuf;
    uint32_t dsver;    // DirectSound version the library runs on
    uint32_t latency;
    uint32_t speakers;
    uint32_t freq;
};

uint32_t BASS_GetVersion(void);
// device -1 or 1 is the default device, 0 no sound; on a machine without a
// device it still starts and plays in silence. Returns 1, or 0 when already
// started or freq is 0.
int BASS_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid);
// The global volumes (0-100) of options 4, 5 and 6; returns 1, or 0 for an
// unknown option.
int BASS_SetConfig(uint32_t option, uint32_t value);
int BASS_GetInfo(BASS_INFO* info);
// Stops every channel; Free also frees every handle and the device.
int BASS_Stop(void);
int BASS_Free(void);

// fromMemory 0: file is a system path, read from disk. fromMemory non-zero:
// file points to length bytes that the caller keeps until the handle is
// freed (offset is added to the pointer). length 0 with a path: the whole
// file. Returns 0 when the data is no sound or module the library plays:
// also for a RIFF WAVE file with a chunk past its end, and for a ProTracker
// module shorter than its patterns and samples.
HSTREAM BASS_StreamCreateFile(int fromMemory, const void* file, uint64_t offset, uint64_t length, uint32_t flags);
// flags bit 4 (BASS_SAMPLE_LOOP) loops the music; freq 0 is the device rate.
HMUSIC BASS_MusicLoad(int fromMemory, const void* file, uint64_t offset, uint32_t length, uint32_t flags,
                      uint32_t freq);
// Each starts only a handle of its own kind; callers call both on one handle.
int BASS_MusicPlay(HMUSIC handle);
// flush non-zero restarts from the beginning; flags bit 4 loops.
int BASS_StreamPlay(HSTREAM handle, int flush, uint32_t flags);
// freq: 0 the original rate, -1 unchanged, else 100-100000 Hz; volume 0-100,
// -1 unchanged; pan -100 (left) to 100 (right), -101 unchanged.
int BASS_ChannelSetAttributes(HCHANNEL handle, int freq, int volume, int pan);
int BASS_ChannelPause(HCHANNEL handle);
int BASS_ChannelResume(HCHANNEL handle);
int BASS_ChannelStop(HCHANNEL handle);
// 1 while it plays, 3 while paused, 0 otherwise (stopped, ended, no handle):
// a paused channel is not free for another sound.
enum : int { BASS_ACTIVE_STOPPED = 0, BASS_ACTIVE_PLAYING = 1, BASS_ACTIVE_PAUSED = 3 };
int BASS_ChannelIsActive(HCHANNEL handle);
int BASS_StreamFree(HSTREAM handle);
int BASS_MusicFree(HMUSIC handle);
