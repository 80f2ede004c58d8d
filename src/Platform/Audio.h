#pragma once
// The BASS audio library calls of the program (version 2). This stand-in
// keeps handles and their play state but makes no sound: a stream or music
// opens when its file exists, and plays in silence.
#include <cstdint>

typedef uint32_t HSTREAM;
typedef uint32_t HMUSIC;
typedef uint32_t HCHANNEL;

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
int BASS_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid);
int BASS_SetConfig(uint32_t option, uint32_t value);
int BASS_GetInfo(BASS_INFO* info);
int BASS_Stop(void);
int BASS_Free(void);

// file is a system path; fromMemory is not supported (0 is returned).
HSTREAM BASS_StreamCreateFile(int fromMemory, const void* file, uint64_t offset, uint64_t length, uint32_t flags);
HMUSIC BASS_MusicLoad(int fromMemory, const void* file, uint64_t offset, uint32_t length, uint32_t flags,
                      uint32_t freq);
// Each starts only a handle of its own kind; callers call both on one handle.
int BASS_MusicPlay(HMUSIC handle);
int BASS_StreamPlay(HSTREAM handle, int flush, uint32_t flags);
// Sets the volume (0-100); frequency and pan stay as they are.
int BASS_ChannelSetAttributes(HCHANNEL handle, int freq, int volume, int pan);
int BASS_ChannelPause(HCHANNEL handle);
int BASS_ChannelResume(HCHANNEL handle);
int BASS_ChannelStop(HCHANNEL handle);
// 1 while it plays, 0 otherwise.
int BASS_ChannelIsActive(HCHANNEL handle);
int BASS_StreamFree(HSTREAM handle);
int BASS_MusicFree(HMUSIC handle);
