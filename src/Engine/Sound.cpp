// The sound device: definitions read from WAVE files, channels and their
// duplicates on the platform's mixer, and positional parameters.
#include "Engine/Sound.h"

#include <cmath>
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Platform/Audio.h"
#include "Vfs/Vfs.h"

namespace {
// Keeps sounds as definitions in a SoundList, each with a chain of duplicates for overlapping
// plays, and drives their mixer buffers. A file is read whole, checked and wrapped in a node.
// Starting a sound plays the found node's buffer or, when that is busy, a duplicate with an id of
// its own; the returned id then serves to adjust, halt or query that play. g_sound holds the open
// device's world queries and the duplicate count shared by all lists. The positional functions
// only compute volume, pan and frequency for a caller to pass on.
constexpr const char* kSource = "Engine\\Sound";
// Multiplied by 1 minus the volume: 1.0 gives 0, 0.5 gives -5000 and 0 gives the full -10000.
constexpr float kVolumeRange = -10000.0f;     // hundredths of a decibel at volume 0
constexpr float kPanRange = 10000.0f;
constexpr float kVelocityFactor = 0.003021148f;   // one over 331
constexpr float kPanScale = 0.1f;
constexpr float kBlockedDistance = 1.5f;
constexpr float kFarRadii = 10.0f;
constexpr uint32_t kMaxRate = 192000;

// One device per process: what it was opened with.
struct SoundModule {
    int open;
    veSoundEntries queries;
    int duplicates;               // duplicates in existence, all definitions
};
SoundModule g_sound;

void ErrorAt(int line, const char* text)
{
    veError_Add(kSource, line, text);
}

float Clamp(float v, float low, float high)
{
    if (!(v >= low))
        return low;   // NaN too
    return v > high ? high : v;
}

// ---- Node lists ----

// The node with the id and the definition it belongs to.
SoundNode* FindNode(SoundList* list, int32_t id, SoundNode** definition)
{
    // Ids are handed out from 1, so 0 is free to mean "no sound" and is never looked up.
    if (id == 0)
        return nullptr;
    for (SoundNode* d = list->first; d; d = d->next) {
        // The inner walk starts at the definition itself, so an id may name either a definition or
        // one of its duplicates.
        for (SoundNode* n = d; n; n = n->nextDuplicate) {
            if (n->id == id) {
                if (definition)
                    *definition = d;
                return n;
            }
        }
    }
    return nullptr;
}

void FreeNode(SoundNode* n)
{
    // Releases the buffer and the node but not the image, which duplicates share with their
    // definition.
    PlatAudio_ReleaseBuffer(n->buffer);
    veHeap_Free(n);
}

// Drops the duplicates of a definition that no longer play, except keep.
void DropFinished(SoundNode* definition, const SoundNode* keep)
{
    // Holding the address of the link lets a node be cut out without tracking its predecessor.
    // After a removal link stays where it is, as it already leads to the next node.
    SoundNode** link = &definition->nextDuplicate;
    while (*link) {
        SoundNode* n = *link;
        if (n != keep && !PlatAudio_IsPlaying(n->buffer)) {
            *link = n->nextDuplicate;
            FreeNode(n);
            --g_sound.duplicates;
        } else {
            link = &n->nextDuplicate;
        }
    }
}

int CountDuplicates(const SoundNode* definition)
{
    int n = 0;
    for (const SoundNode* d = definition->nextDuplicate; d; d = d->nextDuplicate)
        ++n;
    return n;
}

void DropAllDuplicates(SoundNode* definition)
{
    while (SoundNode* n = definition->nextDuplicate) {
        definition->nextDuplicate = n->nextDuplicate;
        FreeNode(n);
        --g_sound.duplicates;
    }
}

// Volume, pan and frequency factor into the buffer, each only when it
// changed; each value is remembered once set.
int ApplyParams(SoundNode* definition, SoundNode* n, float volume, float pan, float frequency)
{
    // n is spared because it may be a duplicate that is not playing, such as one just made for a
    // start; without that it would be freed while still in use here.
    DropFinished(definition, n);
    volume = Clamp(volume, 0.0f, 1.0f);
    pan = Clamp(pan, -1.0f, 1.0f);
    // NaN would compare unequal to the remembered value at each call, so it becomes 0, the
    // recorded rate.
    if (std::isnan(frequency))
        frequency = 0.0f;
    // The three settings are independent: one that fails does not hold back the others. Its
    // remembered value stays old, so the next call with the same argument tries it again.
    int ok = 1;
    if (volume != n->volume) {
        if (PlatAudio_SetVolume(n->buffer, static_cast<int32_t>(std::lround((1.0f - volume) * kVolumeRange)))) {
            n->volume = volume;
        } else {
            ErrorAt(__LINE__, " volume not set");
            ok = 0;
        }
    }
    if (pan != n->pan) {
        if (PlatAudio_SetPan(n->buffer, static_cast<int32_t>(std::lround(pan * kPanRange)))) {
            n->pan = pan;
        } else {
            ErrorAt(__LINE__, " pan not set");
            ok = 0;
        }
    }
    if (frequency != n->frequency) {
        // 0 keeps the recorded rate; a sound receding faster than sound
        // itself goes to the lowest rate, not back to its own.
        const double hz = frequency > 0.0f ? static_cast<double>(n->baseFrequency) * frequency : 0.0;
        const uint32_t rate = frequency < 0.0f ? kAudioFrequencyMin
                              : hz > kAudioFrequencyMax ? kAudioFrequencyMax
                                                        : static_cast<uint32_t>(std::lround(hz));
        if (PlatAudio_SetFrequency(n->buffer, rate)) {
            n->frequency = frequency;
        } else {
            ErrorAt(__LINE__, " frequency not set");
            ok = 0;
        }
    }
    return ok;
}

// ---- Reading ----

// The fields the sound buffers take: PCM of 8 or 16 bits, one or two
// channels, a whole number of frames.
bool CheckWave(const uint8_t* image, uint32_t size, char* why, size_t whySize)
{
    PlatWaveInfo w {};
    switch (PlatAudio_InspectWave(image, size, &w)) {
    case PlatWave_Ok:
        break;
    case PlatWave_NotRiff:
        veStr_Copy(why, whySize, " no RIFF WAVE header");
        return false;
    case PlatWave_ChunkPastEnd:
        veStr_Format(why, whySize, " chunk \"%s\" at %u: %u bytes past the end of a %u-byte file", w.badTag,
                     w.badOffset, w.badSize, size);
        return false;
    case PlatWave_NoFormat:
        veStr_Copy(why, whySize, " no \"fmt \" chunk");
        return false;
    case PlatWave_ShortFormat:
        veStr_Format(why, whySize, " \"fmt \" chunk of %u bytes, needs 16", w.badSize);
        return false;
    case PlatWave_NoData:
        veStr_Copy(why, whySize, " no \"data\" chunk");
        return false;
    case PlatWave_NoSound:
        veStr_Format(why, whySize, " fmt: %u channels at %u Hz", w.channels, w.rate);
        return false;
    }
    // The frame size the header must agree with: two channels of 16 bits make 2 * 2 = 4 bytes.
    // Fewer than 8 bits would give 0, so the test of the bits has to stay ahead of the remainder
    // taken below. With 4-byte frames, 10 bytes of data are refused, as 2 are left over.
    const uint32_t frameBytes = static_cast<uint32_t>(w.channels) * (w.bits / 8u);
    if (w.formatTag != 1)
        veStr_Format(why, whySize, " fmt: format tag %u, only PCM (1) plays", w.formatTag);
    else if (w.channels > 2)
        veStr_Format(why, whySize, " fmt: %u channels, at most 2", w.channels);
    else if (w.bits != 8 && w.bits != 16)
        veStr_Format(why, whySize, " fmt: %u bits a sample, 8 or 16 play", w.bits);
    else if (w.rate > kMaxRate)
        veStr_Format(why, whySize, " fmt: %u Hz, at most %u", w.rate, kMaxRate);
    else if (w.blockAlign != frameBytes)
        veStr_Format(why, whySize, " fmt: block align %u, %u for this format", w.blockAlign, frameBytes);
    else if (w.dataSize == 0 || w.dataSize % frameBytes != 0)
        veStr_Format(why, whySize, " data: %u bytes, not a whole number of %u-byte frames", w.dataSize, frameBytes);
    else
        return true;
    return false;
}

// The whole file from its start, or null with the reason logged.
uint8_t* ReadImage(veVFile* file, uint32_t* size)
{
    uint32_t length = 0;
    // The seek makes the result independent of where the file stood. The size is taken first, so
    // that the limit is checked before any memory is asked for.
    if (!file || !veVfs_Size(file, &length) || !veVfs_Seek(file, 0, veVfsSeek_Set)) {
        ErrorAt(__LINE__, " the sound file cannot be measured");
        return nullptr;
    }
    if (length == 0 || length > kSoundMaxFileSize) {
        char text[96];
        veStr_Format(text, sizeof text, " sound file of %u bytes (1 to %u read)", length, kSoundMaxFileSize);
        ErrorAt(__LINE__, text);
        return nullptr;
    }
    uint8_t* image = static_cast<uint8_t*>(veHeap_Allocate(length));
    if (!image) {
        ErrorAt(__LINE__, " out of memory for the sound file");
        return nullptr;
    }
    if (!veVfs_Read(file, length, image)) {
        veHeap_Free(image);
        ErrorAt(__LINE__, " the sound file cannot be read");
        return nullptr;
    }
    *size = length;
    // The caller owns the image from here on and frees it with veHeap_Free.
    return image;
}

// A node over a new buffer made from the image (shared, not owned).
SoundNode* NodeFromImage(SoundList* list, uint8_t* image, uint32_t size)
{
    // The cleared memory already gives centre pan, frequency 0 (the recorded rate) and empty
    // links; only the volume needs a start value other than 0.
    SoundNode* n = static_cast<SoundNode*>(veHeap_AllocateClear(sizeof(SoundNode)));
    if (!n) {
        ErrorAt(__LINE__, " out of memory for a sound node");
        return nullptr;
    }
    n->buffer = PlatAudio_CreateBufferFromImage(image, size);
    if (!n->buffer) {
        // On each failure the image is left alone, because the caller still owns it and frees it.
        veHeap_Free(n);
        ErrorAt(__LINE__, " the sound buffer cannot be made");
        return nullptr;
    }
    if (!PlatAudio_GetFrequency(n->buffer, &n->baseFrequency)) {
        FreeNode(n);
        ErrorAt(__LINE__, " the sound buffer has no rate");
        return nullptr;
    }
    n->id = list->nextId++;
    n->volume = 1.0f;
    n->image = image;
    n->imageSize = size;
    return n;
}

SoundNode* MakeDuplicate(SoundList* list, SoundNode* definition)
{
    // Two limits apply: one for this definition's chain and one for the duplicates of all
    // definitions together. The caller drops this definition's finished duplicates beforehand, so
    // they do not count here.
    if (CountDuplicates(definition) >= kSoundMaxDuplicatesPerDef || g_sound.duplicates >= kSoundMaxDuplicates) {
        ErrorAt(__LINE__, " too many copies of a sound playing at once");
        return nullptr;
    }
    SoundNode* n = static_cast<SoundNode*>(veHeap_AllocateClear(sizeof(SoundNode)));
    if (!n) {
        ErrorAt(__LINE__, " out of memory for a sound copy");
        return nullptr;
    }
    n->buffer = PlatAudio_DuplicateBuffer(definition->buffer);
    if (!n->buffer) {
        // When the mixer cannot duplicate the buffer, a new one is made from the shared image. It
        // has not received the definition's volume and pan, so both are set to agree with the
        // values remembered below.
        n->buffer = PlatAudio_CreateBufferFromImage(definition->image, definition->imageSize);
        if (n->buffer) {
            PlatAudio_SetVolume(n->buffer, static_cast<int32_t>(std::lround((1.0f - definition->volume) * kVolumeRange)));
            PlatAudio_SetPan(n->buffer, static_cast<int32_t>(std::lround(definition->pan * kPanRange)));
        }
    }
    if (!n->buffer) {
        veHeap_Free(n);
        ErrorAt(__LINE__, " a sound copy cannot be made");
        return nullptr;
    }
    n->id = list->nextId++;
    n->baseFrequency = definition->baseFrequency;
    n->volume = definition->volume;
    n->pan = definition->pan;
    n->frequency = definition->frequency;
    n->image = definition->image;
    n->imageSize = definition->imageSize;
    // Put at the head of the chain. The new id comes from the same counter as the definitions'
    // ids, so the two cannot be confused in a lookup.
    n->nextDuplicate = definition->nextDuplicate;
    definition->nextDuplicate = n;
    ++g_sound.duplicates;
    return n;
}

void UnloadDefinition(SoundNode* d)
{
    // The duplicates go first because they point at the same image. The image is freed once, here,
    // as the definition alone owns it.
    DropAllDuplicates(d);
    PlatAudio_Stop(d->buffer);
    veHeap_Free(d->image);
    FreeNode(d);
}

bool SegmentBlocked(veWorld* world, const veVec3* from, const veVec3* to)
{
    // Needs an open device: g_sound.queries is all null otherwise, which is why
    // veSound_PositionalParams tests open beforehand.
    return g_sound.queries.SegmentBlocked(world, from, to, kSoundTraceContents) != 0;
}

bool Audible(veWorld* world, const veVec3* listener, const veVec3* sound)
{
    const int32_t a = g_sound.queries.LeafAtPoint(world, listener);
    const int32_t b = g_sound.queries.LeafAtPoint(world, sound);
    return g_sound.queries.LeafCanSee(world, a, b) != 0;
}
} // namespace

// ---- Device ----

veSoundDevice* veSound_OpenDevice(PlatWindow, const veModuleTable* modules)
{
    if (g_sound.open) {
        ErrorAt(__LINE__, " the sound device is open already");
        return nullptr;
    }
    // Checked before anything is acquired, since the query pointers are later called without a
    // null test.
    if (!veModules_CheckSound(modules)) {
        ErrorAt(__LINE__, " the sound device needs the world's queries");
        return nullptr;
    }
    veSoundDevice* device = static_cast<veSoundDevice*>(veHeap_AllocateClear(sizeof(veSoundDevice)));
    if (!device) {
        ErrorAt(__LINE__, " out of memory for the sound device");
        return nullptr;
    }
    // The audio is opened as the last step that can fail, so the earlier failures have nothing to
    // close and this one only frees the device.
    if (PlatAudio_Open(0) == PlatAudioDevice_None) {
        veHeap_Free(device);
        ErrorAt(__LINE__, " no audio device");
        return nullptr;
    }
    device->list.nextId = 1;
    device->masterVolume = 1.0f;
    // The module state is set only once all has succeeded. The queries are copied, so the caller's
    // table need not outlive this call.
    g_sound = SoundModule {};
    g_sound.open = 1;
    g_sound.queries = modules->sound;
    return device;
}

void veSound_CloseDevice(veSoundDevice* device)
{
    if (!device)
        return;
    // The definitions go while the audio is still open, because freeing them stops and releases
    // buffers through it.
    veSound_FreeAllDefs(&device->list);
    if (g_sound.open)
        PlatAudio_Close();
    // Clears open, which lets a device be opened again, and drops the queries. The device's memory
    // stays until veSound_DestroyDevice.
    g_sound = SoundModule {};
}

void veSound_DestroyDevice(veSoundDevice** device)
{
    if (!device || !*device)
        return;
    veSound_CloseDevice(*device);
    veHeap_Free(*device);
    *device = nullptr;
}

// ---- Definitions ----

int32_t veSound_ListReadDef(SoundList* list, veVFile* file)
{
    if (!list) {
        ErrorAt(__LINE__, " no sound list");
        return 0;
    }
    uint32_t size = 0;
    uint8_t* image = ReadImage(file, &size);
    if (!image)
        return 0;
    char why[160];
    if (!CheckWave(image, size, why, sizeof why)) {
        // Until a node has taken the image it belongs to this function, so both failure paths free
        // it.
        veHeap_Free(image);
        ErrorAt(__LINE__, why);
        return 0;
    }
    SoundNode* n = NodeFromImage(list, image, size);
    if (!n) {
        veHeap_Free(image);
        ErrorAt(__LINE__, nullptr);
        return 0;
    }
    n->next = list->first;
    list->first = n;
    ++list->count;
    return n->id;
}

int32_t veSound_ReadDef(veVFile* file, veSoundDevice* device)
{
    if (!device) {
        ErrorAt(__LINE__, " no sound device");
        return 0;
    }
    return veSound_ListReadDef(&device->list, file);
}

int32_t veSound_ListStartDef(SoundList* list, int32_t id, float volume, float pan, float frequency, int loop)
{
    if (!list)
        return 0;
    SoundNode* definition = nullptr;
    SoundNode* n = FindNode(list, id, &definition);
    if (!n)
        return 0;
    // Done before a duplicate may be needed, so that finished ones make room under the limits. The
    // found node is spared, since the id may name an idle duplicate that is about to be played
    // again.
    DropFinished(definition, n);
    if (PlatAudio_IsPlaying(n->buffer)) {
        // A busy node plays on untouched and the new start gets a copy, so the returned id can
        // differ from the one passed in.
        n = MakeDuplicate(list, definition);
        if (!n) {
            ErrorAt(__LINE__, nullptr);
            return 0;
        }
    }
    // The result is ignored on purpose of the flow: a setting the mixer refuses is logged, and the
    // sound starts all the same.
    ApplyParams(definition, n, volume, pan, frequency);
    PlatAudio_SetPosition(n->buffer, 0);
    if (!PlatAudio_Play(n->buffer, loop)) {
        ErrorAt(__LINE__, " the sound does not play (all voices busy)");
        // A duplicate made for this start stays in the chain; as it does not play, the next
        // DropFinished for this definition removes it.
        return 0;
    }
    return n->id;
}

int32_t veSound_StartDef(veSoundDevice* device, int32_t id, float volume, float pan, float frequency, int loop)
{
    if (!device)
        return 0;
    // The master volume is multiplied in here and in veSound_AdjustChannel; veSound_ListStartDef
    // takes the volume as it comes.
    return veSound_ListStartDef(&device->list, id, volume * device->masterVolume, pan, frequency, loop);
}

int veSound_AdjustChannel(veSoundDevice* device, int32_t id, float volume, float pan, float frequency)
{
    if (!device)
        return 0;
    SoundNode* definition = nullptr;
    SoundNode* n = FindNode(&device->list, id, &definition);
    if (!n)
        return 0;
    return ApplyParams(definition, n, volume * device->masterVolume, pan, frequency);
}

int veSound_HaltChannel(veSoundDevice* device, int32_t id)
{
    if (!device)
        return 0;
    SoundNode* n = FindNode(&device->list, id, nullptr);
    if (!n)
        return 0;
    // The node stays in its list: a definition can be started again, and a stopped duplicate goes
    // at the next DropFinished.
    if (!PlatAudio_Stop(n->buffer)) {
        ErrorAt(__LINE__, " the sound does not stop");
        return 0;
    }
    return 1;
}

int veSound_ListUnloadDef(SoundList* list, int32_t id)
{
    if (!list || id == 0)
        return 0;
    // Compares the definitions only, so the id of a duplicate returns 0 and unloads nothing.
    for (SoundNode** link = &list->first; *link; link = &(*link)->next) {
        SoundNode* d = *link;
        if (d->id == id) {
            *link = d->next;
            UnloadDefinition(d);
            --list->count;
            return 1;
        }
    }
    return 0;
}

int veSound_UnloadDef(veSoundDevice* device, int32_t id)
{
    return device ? veSound_ListUnloadDef(&device->list, id) : 0;
}

int veSound_FreeAllDefs(SoundList* list)
{
    if (!list)
        return 0;
    while (SoundNode* d = list->first) {
        // Unlinked before it is freed, because the next link is stored in the node itself.
        list->first = d->next;
        UnloadDefinition(d);
    }
    list->count = 0;
    return 1;
}

int veSound_IsPlaying(veSoundDevice* device, int32_t id)
{
    if (!device)
        return 0;
    SoundNode* n = FindNode(&device->list, id, nullptr);
    // The id of a duplicate that was already dropped finds no node and also gives 0.
    return n && PlatAudio_IsPlaying(n->buffer) ? 1 : 0;
}

int veSound_SetMasterVolume(veSoundDevice* device, float volume)
{
    if (!device)
        return 0;
    // Sounds already playing keep their level until their next veSound_AdjustChannel.
    device->masterVolume = Clamp(volume, 0.0f, 1.0f);
    return 1;
}

// ---- Position ----

float veSound_VolumeAtDistance(float distance, float radius)
{
    // Written as a negated comparison so that a NaN radius gives silence, just like 0 or a
    // negative one.
    if (!(radius > 0.0f) || std::isnan(distance))
        return 0.0f;
    if (distance > kFarRadii * radius)
        return 0.0f;
    if (distance < radius)
        return 1.0f;
    // Each further radius takes off a tenth. With radius 10, the volume is 1 up to 10, 0.9 at 20
    // and 0.1 at 100; past 100 the test above cuts it to 0.
    return 1.0f - (distance / radius - 1.0f) * 0.1f;
}

float veSound_PanAtAngle(float angle)
{
    // Even a sound fully to one side moves the pan by only 0.1, which ApplyParams turns into 1000
    // of 10000.
    return std::sin(angle) * kPanScale;
}

float veSound_FrequencyAtVelocity(float velocity)
{
    // Positive velocity raises the pitch: 33.1 gives about 1.1. At -662 the factor is about -1,
    // which ApplyParams maps to the lowest rate.
    return 1.0f + velocity * kVelocityFactor;
}

int veSound_PositionalParams(const veXform* listener, const veVec3* position, veWorld* world, float radius,
                             float velocity, float* volume, float* pan, float* frequency)
{
    // The outputs are untouched when 0 is returned; on 1 all three are set.
    if (!listener || !position || !volume || !pan || !frequency)
        return 0;
    const veVec3 at {listener->TX, listener->TY, listener->TZ};
    veVec3 local {};
    // In the listener's own axes the angle comes from x and z alone, so height does not affect the
    // pan, and a sound anywhere on the z axis is centred.
    veXform_TransformPointInverse(listener, position, &local);
    *pan = veSound_PanAtAngle(std::atan2(local.x, local.z));
    *frequency = std::isnan(velocity) ? 1.0f : veSound_FrequencyAtVelocity(velocity);
    // Without a world or an open device there are no queries to ask, and the volume follows from
    // distance alone.
    const bool worldTests = world && g_sound.open;
    if (worldTests && !Audible(world, &at, position)) {
        *volume = 0.0f;
        // Success, although silent: pan and frequency were already set above, so the caller can
        // apply all three.
        return 1;
    }
    float distance = veVec3_DistanceBetween(&at, position);
    // An obstacle acts as extra distance, not as silence. With radius 10, a sound at 20 counts as
    // 30 and drops from 0.9 to 0.8; one at 70 counts as 105 and is no longer heard.
    if (worldTests && SegmentBlocked(world, &at, position))
        distance *= kBlockedDistance;
    *volume = veSound_VolumeAtDistance(distance, radius);
    return 1;
}
