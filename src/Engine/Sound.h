#pragma once
// Positional sound effects. A sound is read from a RIFF WAVE file into a
// definition (one mixer buffer holding the whole sound); playing a
// definition gives a channel. A definition asked to play while it plays gets
// a duplicate buffer, so one sound can be heard several times at once.
// Definitions and channels are named by ids from one counter. A separate
// operation turns a sound's place in a world, as heard from a listener, into
// volume, pan and frequency factor.
//
// Volume, pan and frequency factor are those of the system's sound buffers:
// volume v becomes (1 - v) x -10000 hundredths of a decibel, pan p becomes
// p x 10000, the factor scales the recorded rate (0 keeps it).
//
// There is one sound device per process, on the platform's mixer. Music,
// streams and script sound channels are BASS's (Platform/Audio.h). One
// thread; failures add an error-log entry ("Engine\\Sound") and return 0 or
// null.
#include <cstdint>

#include "Base/Math.h"
#include "Engine/ModuleTable.h"
#include "Platform/Window.h"

struct veVFile;
struct veWorld;

// Duplicates that may exist at once, per definition and in all.
constexpr int kSoundMaxDuplicatesPerDef = 32;
constexpr int kSoundMaxDuplicates = 128;
// A sound file is read whole; larger files are refused.
constexpr uint32_t kSoundMaxFileSize = 64u << 20;
constexpr int32_t kSoundTraceContents = 67;
constexpr float kSoundSpeed = 331.0f;          // world units per second

// A definition, or a duplicate made for a channel; a definition heads the
// chain of its duplicates.
struct SoundNode {
    uint32_t buffer;               // the mixer buffer (PlatSound)
    int32_t id;
    uint32_t baseFrequency;        // Hz, the rate the buffer was recorded at
    float volume;                  // 1.0 at creation
    float pan;                     // 0
    float frequency;               // 0: the base rate
    uint8_t* image;                // the WAVE file, owned by the definition
    uint32_t imageSize;
    SoundNode* next;               // the next definition
    SoundNode* nextDuplicate;
};

struct SoundList {
    int32_t count;                 // definitions
    int32_t nextId;                // 1 at creation
    void* primary;                 // the mixer needs no primary buffer: null
    SoundNode* first;
};

struct veSoundDevice {
    int32_t reserved;
    SoundList list;
    float masterVolume;            // 1.0 at creation
};

// ---- Device ----
// Opens the platform's mixer (its audio device) and makes the device record
// with master volume 1.0. modules must hold the sound entries (the world's
// leaf, line-of-sight and visibility queries); they are copied. Null when
// the table lacks one or when no audio device opens: the program then runs
// without positional sound.
veSoundDevice* veSound_OpenDevice(PlatWindow window, const veModuleTable* modules);
// Unloads every definition and closes the mixer; the caller frees the record.
void veSound_CloseDevice(veSoundDevice* device);
// Closes the device, frees the record and clears *device.
void veSound_DestroyDevice(veSoundDevice** device);

// ---- Definitions and channels ----
// Reads a RIFF WAVE file (PCM, 8 or 16 bits, 1 or 2 channels) from its
// start; the id of the new definition, or 0.
int32_t veSound_ReadDef(veVFile* file, veSoundDevice* device);
int32_t veSound_ListReadDef(SoundList* list, veVFile* file);
// Plays the definition or channel id with volume x the master volume; a
// duplicate when it already plays. The id of the node that plays, or 0.
int32_t veSound_StartDef(veSoundDevice* device, int32_t id, float volume, float pan, float frequency, int loop);
int32_t veSound_ListStartDef(SoundList* list, int32_t id, float volume, float pan, float frequency, int loop);
// Changes a channel (volume again times the master volume); 1 or 0.
int veSound_AdjustChannel(veSoundDevice* device, int32_t id, float volume, float pan, float frequency);
// Stops the buffer with that id; 0 when no node has it.
int veSound_HaltChannel(veSoundDevice* device, int32_t id);
// Unloads a definition with all its duplicates; a duplicate's id is refused.
int veSound_UnloadDef(veSoundDevice* device, int32_t id);
int veSound_ListUnloadDef(SoundList* list, int32_t id);
int veSound_FreeAllDefs(SoundList* list);
// 1 while the definition or channel id plays.
int veSound_IsPlaying(veSoundDevice* device, int32_t id);
// Stops every duplicate of a definition (the definition itself plays on).
int veSound_SetMasterVolume(veSoundDevice* device, float volume);

// ---- Position ----
// Volume, pan and frequency factor of a sound at position as heard by a
// listener with that transform, in world (null: no world tests): silent when
// the listener's leaf cannot see the sound's; otherwise by distance, half
// again as far when something solid lies between; pan by the sound's
// direction in the listener's space; the factor by the velocity towards the
// listener (world units per second). Needs an open device for the world
// tests.
int veSound_PositionalParams(const veXform* listener, const veVec3* position, veWorld* world, float radius,
                             float velocity, float* volume, float* pan, float* frequency);
// 1 within radius, falling by 0.1 a radius to 0.1 at ten radii, 0 beyond
// (and for a radius that is not above 0).
float veSound_VolumeAtDistance(float distance, float radius);
// sin(angle) x 0.1, angle being atan2(x', z') in the listener's space.
float veSound_PanAtAngle(float angle);
// 1 + velocity / 331.
float veSound_FrequencyAtVelocity(float velocity);
