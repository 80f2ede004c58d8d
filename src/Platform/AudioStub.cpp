// The silent BASS stand-in: a small fixed table of handles.
#include "Platform/Audio.h"

#include "Platform/Files.h"

namespace {
constexpr int kMaxHandles = 64;
constexpr uint32_t kMusicBit = 0x80000000u;
constexpr uint32_t kDirectSoundVersion = 9;

// Slot_Free is zero, so the zero-initialised table starts out empty and resetting a slot to Slot
// {} frees it. Find also takes it as a kind that matches either sort of handle.
enum : int { Slot_Free = 0, Slot_Stream = 1, Slot_Music = 2 };

// playing and paused are never both 1: play and resume set the first and clear the second, and
// pause does the reverse.
struct Slot {
    int kind;
    int playing;
    int paused;
    int volume;
};

Slot g_slots[kMaxHandles];
int g_ready = 0;

// Handles are slot number + 1, with the top bit set for music, so 0 is
// never a handle and a stream handle is never taken for a music.
uint32_t Open(int kind, const void* file)
{
    // The pointer is read as a path string here, so callers must turn memory sources away first.
    if (!g_ready || !file || !Plat_FileExists(static_cast<const char*>(file)))
        return 0;
    // The lowest free slot wins, so a freed handle's number is given out again by the next open of
    // the same kind. A full table yields 0.
    for (int i = 0; i < kMaxHandles; ++i) {
        if (g_slots[i].kind == Slot_Free) {
            g_slots[i] = Slot {kind, 0, 0, 100};
            const uint32_t handle = static_cast<uint32_t>(i + 1);
            return kind == Slot_Music ? handle | kMusicBit : handle;
        }
    }
    return 0;
}

Slot* Find(uint32_t handle, int kind)
{
    // Handle 0x80000005 gives index 4. A bare 0x80000000 passes the zero test below, but its index
    // wraps to 0xFFFFFFFF and fails the range check.
    const uint32_t index = (handle & ~kMusicBit) - 1;
    if (handle == 0 || index >= kMaxHandles)
        return nullptr;
    Slot* slot = &g_slots[index];
    const int handleKind = (handle & kMusicBit) ? Slot_Music : Slot_Stream;
    // The top bit must agree with the slot's kind, so an old stream handle finds nothing once its
    // slot holds a music. Passing Slot_Free as kind accepts both sorts, as the channel calls do.
    if (slot->kind == Slot_Free || slot->kind != handleKind || (kind != Slot_Free && kind != handleKind))
        return nullptr;
    return slot;
}

int Free(uint32_t handle, int kind)
{
    Slot* slot = Find(handle, kind);
    if (!slot)
        return 0;
    *slot = Slot {};
    return 1;
}
} // namespace

uint32_t BASS_GetVersion(void)
{
    return 2;
}

int BASS_Init(int device, uint32_t freq, uint32_t, void*, const void*)
{
    if (device < -1 || freq == 0)
        return 0;
    g_ready = 1;
    return 1;
}

int BASS_SetConfig(uint32_t, uint32_t value)
{
    return static_cast<int>(value);
}

int BASS_GetInfo(BASS_INFO* info)
{
    if (!g_ready || !info)
        return 0;
    *info = BASS_INFO {};
    info->dsver = kDirectSoundVersion;
    info->freq = 44100;
    info->speakers = 2;
    return 1;
}

int BASS_Stop(void)
{
    // Only playing is cleared: handles stay valid, and a paused channel can still be resumed.
    for (Slot& slot : g_slots)
        slot.playing = 0;
    return g_ready;
}

int BASS_Free(void)
{
    // Emptying the table makes every outstanding handle fail in Find, and clearing g_ready stops
    // new opens until the next BASS_Init. A second call in a row returns 0.
    for (Slot& slot : g_slots)
        slot = Slot {};
    const int was = g_ready;
    g_ready = 0;
    return was;
}

HSTREAM BASS_StreamCreateFile(int fromMemory, const void* file, uint64_t, uint64_t, uint32_t)
{
    // Open expects a path, so data in memory is refused with 0.
    return fromMemory ? 0 : Open(Slot_Stream, file);
}

HMUSIC BASS_MusicLoad(int fromMemory, const void* file, uint64_t, uint32_t, uint32_t, uint32_t)
{
    return fromMemory ? 0 : Open(Slot_Music, file);
}

int BASS_MusicPlay(HMUSIC handle)
{
    Slot* slot = Find(handle, Slot_Music);
    if (!slot)
        return 0;
    slot->playing = 1;
    slot->paused = 0;
    return 1;
}

int BASS_StreamPlay(HSTREAM handle, int, uint32_t)
{
    Slot* slot = Find(handle, Slot_Stream);
    if (!slot)
        return 0;
    slot->playing = 1;
    slot->paused = 0;
    return 1;
}

int BASS_ChannelSetAttributes(HCHANNEL handle, int, int volume, int)
{
    Slot* slot = Find(handle, Slot_Free);
    if (!slot)
        return 0;
    // A volume outside 0 to 100, such as -1, leaves the stored one alone and the call still
    // succeeds.
    if (volume >= 0 && volume <= 100)
        slot->volume = volume;
    return 1;
}

int BASS_ChannelPause(HCHANNEL handle)
{
    Slot* slot = Find(handle, Slot_Free);
    // Pausing needs a playing channel, so a second pause in a row returns 0.
    if (!slot || !slot->playing)
        return 0;
    slot->playing = 0;
    slot->paused = 1;
    return 1;
}

int BASS_ChannelResume(HCHANNEL handle)
{
    Slot* slot = Find(handle, Slot_Free);
    if (!slot || !slot->paused)
        return 0;
    slot->playing = 1;
    slot->paused = 0;
    return 1;
}

int BASS_ChannelStop(HCHANNEL handle)
{
    Slot* slot = Find(handle, Slot_Free);
    if (!slot)
        return 0;
    slot->playing = slot->paused = 0;
    return 1;
}

int BASS_ChannelIsActive(HCHANNEL handle)
{
    Slot* slot = Find(handle, Slot_Free);
    // A paused channel counts as inactive, and so does an unknown handle.
    return slot && slot->playing ? 1 : 0;
}

int BASS_StreamFree(HSTREAM handle)
{
    return Free(handle, Slot_Stream);
}

int BASS_MusicFree(HMUSIC handle)
{
    return Free(handle, Slot_Music);
}
