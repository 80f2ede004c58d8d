// The BASS calls on the platform's mixer: a stream is a sampled-sound file
// decoded as it plays, a music a tracker module rendered as it plays; both
// are mixer streams whose pull function reads their decoder.
#include <algorithm>
#include <cstring>

#include "Platform/AudioInternal.h"

namespace {
// One table holds streams and music together, so this limits their sum. Open returns 0 when no
// slot is free.
constexpr int kMaxHandles = 256;
constexpr uint32_t kMusicBit = 0x80000000u;
// The low 16 bits of a handle carry the slot number plus one, and the bits above them carry the
// slot's generation.
constexpr int kHandleIndexBits = 16;
constexpr uint32_t kHandleIndexMask = (1u << kHandleIndexBits) - 1;
constexpr uint32_t kDirectSoundVersion = 9;
constexpr int kFullVolume = 100;
constexpr int kVolumeUnchanged = -1;
constexpr int kPanUnchanged = -101;
constexpr int kFrequencyUnchanged = -1;
constexpr int kMaxFrequency = 100000;
constexpr int kMinFrequency = 100;

// Kind_Free is 0, so a zeroed table starts with every slot free. As an argument to Find the same
// value means that either kind will do.
enum Kind : int { Kind_Free = 0, Kind_Stream = 1, Kind_Music = 2 };

// One slot of the handle table. The mixer stream holds a pointer to it as the user data of Pull,
// so a slot must stay at its address while its sound exists; the fixed array in g_bass ensures
// that.
struct Channel {
    // Outlives the rest of the slot: Open and Release clear everything else but carry this over,
    // so a handle to a freed channel no longer matches once the slot is used again.
    uint16_t generation;
    Kind kind;
    PlatDecoder* decoder;
    PlatSound sound;
    bool loop;        // read by the pull function, changed under the lock
    // Kept here because the mixer has no paused state: a pause is a PlatAudio_Stop with this flag
    // set.
    bool paused;
    bool started;     // played at least once since the last stop
    // The channel's own volume, before the global one. It is kept so that BASS_SetConfig can work
    // out the product again.
    int volume;       // 0-100
};

struct Bass {
    int ready;
    int deviceOpen;   // the mixer was opened by BASS_Init
    int globalVolume[3];   // samples, streams, music: 0-100
    Channel channels[kMaxHandles];
};
Bass g_bass;

int GlobalVolumeIndex(uint32_t option)
{
    switch (option) {
    case BASS_CONFIG_GVOL_SAMPLE: return 0;
    case BASS_CONFIG_GVOL_STREAM: return 1;
    case BASS_CONFIG_GVOL_MUSIC: return 2;
    default: return -1;
    }
}

// The first stream in slot 0 has generation 1 and index 1, which gives 0x00010001; music in the
// same place gives 0x80010001. The index starts at 1, so a handle is never 0, the value that
// reports failure.
uint32_t HandleOf(const Channel* c)
{
    const uint32_t index = static_cast<uint32_t>(c - g_bass.channels) + 1;
    const uint32_t handle = (static_cast<uint32_t>(c->generation) << kHandleIndexBits) | index;
    return c->kind == Kind_Music ? handle | kMusicBit : handle;
}

// kind Kind_Free accepts either kind.
Channel* Find(uint32_t handle, Kind kind)
{
    // The index is checked before it is used, since callers may pass 0 or a number that was never
    // a handle. After that the kind and the generation must both match the slot, which turns away
    // handles that were freed.
    const uint32_t index = handle & kHandleIndexMask;
    if (handle == 0 || index == 0 || index > static_cast<uint32_t>(kMaxHandles))
        return nullptr;
    Channel* c = &g_bass.channels[index - 1];
    const Kind handleKind = (handle & kMusicBit) ? Kind_Music : Kind_Stream;
    const uint16_t generation = static_cast<uint16_t>((handle & ~kMusicBit) >> kHandleIndexBits);
    if (c->kind != handleKind || c->generation != generation || (kind != Kind_Free && kind != handleKind))
        return nullptr;
    return c;
}

// Runs on the mixing thread: a looping channel starts its decoder over at
// the end, once per pull, so an empty file cannot spin.
int Pull(void* user, int16_t* out, int maxFrames)
{
    Channel* c = static_cast<Channel*>(user);
    // The decoder is touched here on the mixing thread, so other code may move it only under the
    // device lock, as RestartLocked does.
    int got = PlatDecoder_Read(c->decoder, out, maxFrames);
    if (got <= 0 && c->loop && PlatDecoder_Rewind(c->decoder))
        got = PlatDecoder_Read(c->decoder, out, maxFrames);
    return got;
}

void ApplyVolume(const Channel* c)
{
    const int global = g_bass.globalVolume[c->kind == Kind_Music ? 2 : 1];
    PlatAudio_SetLinearVolume(c->sound, static_cast<float>(c->volume) / kFullVolume * global / kFullVolume);
}

// Common path of both create calls: check the input, find a free slot, open the decoder, then fill
// the slot and make the mixer stream. The slot is not written until the decoder is open, so a file
// that cannot be decoded leaves the table as it was.
uint32_t Open(Kind kind, int fromMemory, const void* file, uint64_t offset, uint64_t length, uint32_t flags,
              uint32_t freq)
{
    if (!g_bass.ready || !file)
        return 0;
    PlatDecoderInput input {};
    if (fromMemory) {
        if (length == 0 || length > SIZE_MAX)
            return 0;
        // The image is not copied here. A sampled stream goes on reading from this memory as it
        // plays, which is why the caller has to keep it.
        input.image = static_cast<const uint8_t*>(file) + offset;
        input.size = static_cast<size_t>(length);
    } else {
        // Parts of a file are not read: every caller plays whole files.
        if (offset != 0 || length != 0)
            return 0;
        input.path = static_cast<const char*>(file);
    }
    Channel* c = nullptr;
    for (Channel& slot : g_bass.channels) {
        if (slot.kind == Kind_Free) {
            c = &slot;
            break;
        }
    }
    if (!c)
        return 0;
    // Only modules use this rate, as they are rendered at whatever rate is asked for. A sampled
    // file brings its own.
    const uint32_t rate = freq ? freq : static_cast<uint32_t>(PlatAudio_OutputRate());
    PlatDecoder* decoder = kind == Kind_Music ? PlatDecoder_OpenModule(&input, rate) : PlatDecoder_OpenSampled(&input);
    if (!decoder)
        return 0;
    // A new generation for each use of the slot sets its handle apart from the one before. Zero is
    // skipped when the counter wraps, so it stays the mark of a slot never used.
    uint16_t generation = static_cast<uint16_t>(c->generation + 1);
    if (generation == 0)
        generation = 1;
    *c = Channel {};
    c->generation = generation;
    c->kind = kind;
    c->decoder = decoder;
    c->volume = kFullVolume;
    // A stream starts without looping whatever its flags say; BASS_StreamPlay sets its loop on
    // each play.
    c->loop = kind == Kind_Music && (flags & BASS_SAMPLE_LOOP);
    // The slot is filled in before this call, because the stream is given Pull and the slot's
    // address together.
    c->sound = PlatAudio_CreateStream(PlatDecoder_Channels(decoder), PlatDecoder_Rate(decoder), Pull, c);
    if (!c->sound) {
        PlatDecoder_Close(decoder);
        *c = Channel {};
        c->generation = generation;
        return 0;
    }
    ApplyVolume(c);
    return HandleOf(c);
}

// Used for a single handle and by BASS_Free. The slot must be in use, and it is free again
// afterwards with only its generation kept.
void Release(Channel* c)
{
    // The mixer forgets the stream before its decoder goes, so the pull
    // function is never called on a closed decoder.
    PlatAudio_ReleaseBuffer(c->sound);
    PlatDecoder_Close(c->decoder);
    const uint16_t generation = c->generation;
    *c = Channel {};
    c->generation = generation;
}

int FreeHandle(uint32_t handle, Kind kind)
{
    Channel* c = Find(handle, kind);
    if (!c)
        return 0;
    Release(c);
    return 1;
}

// Carries the arguments of RestartLocked through the single user pointer of PlatAudio_WithLock. It
// can live on the caller's stack because it is needed only while that call runs.
struct RestartRequest {
    Channel* channel;
    bool loop;
    bool rewind;
};

void RestartLocked(void* user)
{
    RestartRequest* r = static_cast<RestartRequest*>(user);
    r->channel->loop = r->loop;
    if (r->rewind) {
        // Both steps belong together: without the flush, frames already pulled from the old
        // position would still be heard after the rewind.
        PlatDecoder_Rewind(r->channel->decoder);
        PlatAudio_FlushStream(r->channel->sound);
    }
}

// Plays from where it is, or from the start when asked, when it ended, or
// after a stop.
int Start(Channel* c, bool loop, bool restart)
{
    // A channel that was started, is not paused and yet is silent has run out, so it begins again.
    // One still playing goes on from where it is, and a paused one continues.
    const bool ended = c->started && !c->paused && !PlatAudio_IsPlaying(c->sound);
    RestartRequest request {c, loop, restart || ended};
    PlatAudio_WithLock(RestartLocked, &request);
    c->paused = false;
    c->started = true;
    // The mixer is told not to loop even for a looping channel, since Pull does the looping by
    // rewinding the decoder.
    return PlatAudio_Play(c->sound, 0);
}
} // namespace

uint32_t BASS_GetVersion(void)
{
    return kBassVersion;
}

int BASS_Init(int device, uint32_t freq, uint32_t, void*, const void*)
{
    if (g_bass.ready || device < -1 || freq == 0)
        return 0;
    // Remembers whether an open succeeded, so that BASS_Free closes the shared device exactly once
    // for it. Device 0 opens nothing, and a failed open still lets the start succeed.
    g_bass.deviceOpen = device != 0 && PlatAudio_Open(1) != PlatAudioDevice_None;
    for (int& volume : g_bass.globalVolume)
        volume = kFullVolume;
    g_bass.ready = 1;
    return 1;
}

// The new volume reaches channels that already exist at once, playing or not. Values above 100
// count as 100. BASS_Init puts all three back to 100, so a setting made before it is lost.
int BASS_SetConfig(uint32_t option, uint32_t value)
{
    const int index = GlobalVolumeIndex(option);
    if (index < 0)
        return 0;
    g_bass.globalVolume[index] = static_cast<int>(std::min<uint32_t>(value, kFullVolume));
    for (const Channel& c : g_bass.channels) {
        if (c.kind != Kind_Free)
            ApplyVolume(&c);
    }
    return 1;
}

int BASS_GetInfo(BASS_INFO* info)
{
    if (!g_bass.ready || !info)
        return 0;
    *info = BASS_INFO {};
    info->dsver = kDirectSoundVersion;
    // The mixer's actual rate, which need not be the freq given to BASS_Init.
    info->freq = static_cast<uint32_t>(PlatAudio_OutputRate());
    info->speakers = kAudioDeviceChannels;
    return 1;
}

int BASS_Stop(void)
{
    for (Channel& c : g_bass.channels) {
        if (c.kind != Kind_Free) {
            PlatAudio_Stop(c.sound);
            c.paused = false;
            c.started = false;
        }
    }
    return g_bass.ready;
}

int BASS_Free(void)
{
    if (!g_bass.ready)
        return 0;
    // Channels go before the device is closed, and the slots keep their generations for the next
    // BASS_Init.
    for (Channel& c : g_bass.channels) {
        if (c.kind != Kind_Free)
            Release(&c);
    }
    if (g_bass.deviceOpen)
        PlatAudio_Close();
    g_bass.deviceOpen = 0;
    g_bass.ready = 0;
    return 1;
}

HSTREAM BASS_StreamCreateFile(int fromMemory, const void* file, uint64_t offset, uint64_t length, uint32_t flags)
{
    return Open(Kind_Stream, fromMemory, file, offset, length, flags, 0);
}

HMUSIC BASS_MusicLoad(int fromMemory, const void* file, uint64_t offset, uint32_t length, uint32_t flags,
                      uint32_t freq)
{
    return Open(Kind_Music, fromMemory, file, offset, length, flags, freq);
}

int BASS_MusicPlay(HMUSIC handle)
{
    Channel* c = Find(handle, Kind_Music);
    // Passes the channel's present loop flag back in, so music keeps the choice made in
    // BASS_MusicLoad.
    return c ? Start(c, c->loop, false) : 0;
}

int BASS_StreamPlay(HSTREAM handle, int flush, uint32_t flags)
{
    Channel* c = Find(handle, Kind_Stream);
    return c ? Start(c, (flags & BASS_SAMPLE_LOOP) != 0, flush != 0) : 0;
}

int BASS_ChannelSetAttributes(HCHANNEL handle, int freq, int volume, int pan)
{
    Channel* c = Find(handle, Kind_Free);
    if (!c)
        return 0;
    // Zero is passed on as it is, because the mixer takes it as the buffer's own rate; clamping it
    // would give 100 Hz. Other values are clamped, so 50 becomes 100.
    if (freq != kFrequencyUnchanged)
        PlatAudio_SetFrequency(c->sound, freq == 0 ? 0 : static_cast<uint32_t>(std::clamp(freq, kMinFrequency, kMaxFrequency)));
    if (volume != kVolumeUnchanged) {
        c->volume = std::clamp(volume, 0, kFullVolume);
        ApplyVolume(c);
    }
    if (pan != kPanUnchanged)
        PlatAudio_SetLinearPan(c->sound, static_cast<float>(std::clamp(pan, -100, 100)) / 100.0f);
    return 1;
}

int BASS_ChannelPause(HCHANNEL handle)
{
    Channel* c = Find(handle, Kind_Free);
    // Refuses a channel that is not playing. One that has ended therefore never counts as paused,
    // and a second pause returns 0.
    if (!c || !PlatAudio_IsPlaying(c->sound))
        return 0;
    PlatAudio_Stop(c->sound);
    c->paused = true;
    return 1;
}

int BASS_ChannelResume(HCHANNEL handle)
{
    // Works only after a pause, and continues without touching the decoder or the frames already
    // pulled.
    Channel* c = Find(handle, Kind_Free);
    if (!c || !c->paused)
        return 0;
    c->paused = false;
    return PlatAudio_Play(c->sound, 0);
}

int BASS_ChannelStop(HCHANNEL handle)
{
    Channel* c = Find(handle, Kind_Free);
    if (!c)
        return 0;
    PlatAudio_Stop(c->sound);
    c->paused = false;
    // The next play starts over: a stopped channel does not resume.
    if (c->started) {
        c->started = false;
        // Rewinds now rather than at the next play, and keeps the loop flag. A channel not played
        // since its last stop skips this.
        RestartRequest request {c, c->loop, true};
        PlatAudio_WithLock(RestartLocked, &request);
    }
    return 1;
}

int BASS_ChannelIsActive(HCHANNEL handle)
{
    Channel* c = Find(handle, Kind_Free);
    if (!c)
        return BASS_ACTIVE_STOPPED;
    // Must come before the mixer is asked, which would report a paused channel as not playing.
    if (c->paused)
        return BASS_ACTIVE_PAUSED;
    return PlatAudio_IsPlaying(c->sound) ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
}

int BASS_StreamFree(HSTREAM handle)
{
    return FreeHandle(handle, Kind_Stream);
}

int BASS_MusicFree(HMUSIC handle)
{
    return FreeHandle(handle, Kind_Music);
}
