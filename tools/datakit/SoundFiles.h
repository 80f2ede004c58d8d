#pragma once
// Writers of the sound files the program plays: RIFF WAVE, Ogg Vorbis (made
// with libsndfile's encoder) and ProTracker modules, and the tones they
// carry, synthesised here. Like the image writers they write exactly what the
// caller asks for, nonsense included: corruption tests start from a valid
// file and change one field.
#include <cstdint>
#include <string>
#include <vector>

#include "datakit/Collection.h"

namespace datakit {

using Bytes = std::vector<uint8_t>;

// Interleaved 16-bit frames.
struct Pcm {
    int channels = 1;
    int rate = 11025;
    std::vector<int16_t> samples;
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// A sine of hz at amplitude (0-32767) on every channel.
Pcm Tone(double hz, double seconds, int rate, int channels, int amplitude);
// A short shutter click: a burst of noise that dies away, then a softer one.
Pcm ShutterClick(int rate);

struct WavFile {
    Pcm pcm;
    int bits = 16;                 // 8 (unsigned bytes) or 16 (little-endian words)
    bool dataBeforeFmt = false;
    bool listChunk = false;        // a "LIST" chunk before the others
    int formatTag = 1;
    uint32_t fmtSize = 16;         // bytes of the "fmt " chunk; fewer than 16 cut its fields
    int channelsField = -1;        // -1: pcm.channels
    int64_t rateField = -1;        // -1: pcm.rate
    int64_t blockAlignField = -1;  // -1: channels * bits / 8
    int bitsField = -1;            // -1: bits
    int64_t dataSizeField = -1;    // -1: the bytes written
    int64_t riffSizeField = -1;    // -1: the file's size - 8
    bool omitData = false;
    bool omitFmt = false;
};
Bytes WriteWav(const WavFile& f);

// Ogg Vorbis at quality 0.4; empty when the encoder fails.
Bytes WriteOgg(const Pcm& pcm);

// A four-channel ProTracker ("M.K.") module of one pattern: a looping
// square-wave instrument playing a scale, one note every rowsPerNote rows.
struct ModFile {
    std::string title = "zorvane";
    int rowsPerNote = 4;
    int songLength = 1;
    int64_t sampleLengthField = -1;  // words; -1: the instrument's
    bool truncatePatterns = false;   // end the file inside the pattern data
};
Bytes WriteMod(const ModFile& f);

// The sounds of the demo folder that the engine's sound device plays: the
// screenshot's shutter ("wav\captura_pantalla.wav").
std::vector<DatakitEntry> Sound_DemoEntries();

} // namespace datakit
