/*
 * Synthesises samples and encodes them as WAV, Ogg Vorbis or ProTracker files, all built in memory
 * and returned as bytes. WriteWav and WriteMod lay out their bytes by hand through veWriter, while
 * WriteOgg hands the frames to libsndfile, which writes into a MemoryOut through the five Out
 * callbacks. The override fields of WavFile and ModFile go into the headers unchecked, so a header
 * can disagree with the data behind it. Sound_DemoEntries joins ShutterClick and WriteWav into the
 * one demo sound.
 */
#include "datakit/SoundFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Reader.h"

namespace datakit {
namespace {
constexpr double kPi = 3.14159265358979323846;

// Writes exactly four characters without a terminator, hence the trailing space in "fmt ".
void Tag(veWriter<Bytes>& w, const char* tag)
{
    w.bytes(tag, 4);
}

// Encoder output in memory through libsndfile's virtual I/O.
struct MemoryOut {
    Bytes bytes;
    // May lie past the end of the bytes after a seek; the next write fills the gap with zeros.
    size_t position = 0;
};

sf_count_t OutLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<MemoryOut*>(user)->bytes.size());
}

// A whence other than SEEK_CUR or SEEK_END counts from the start. A target before the start
// returns -1 and leaves the position alone.
sf_count_t OutSeek(sf_count_t offset, int whence, void* user)
{
    MemoryOut* m = static_cast<MemoryOut*>(user);
    sf_count_t base = whence == SEEK_CUR ? static_cast<sf_count_t>(m->position)
                                         : whence == SEEK_END ? static_cast<sf_count_t>(m->bytes.size()) : 0;
    if (base + offset < 0)
        return -1;
    m->position = static_cast<size_t>(base + offset);
    return static_cast<sf_count_t>(m->position);
}

sf_count_t OutRead(void* out, sf_count_t count, void* user)
{
    MemoryOut* m = static_cast<MemoryOut*>(user);
    // Testing the position first also keeps the unsigned subtraction below from wrapping.
    if (m->position >= m->bytes.size() || count <= 0)
        return 0;
    const size_t n = std::min(static_cast<size_t>(count), m->bytes.size() - m->position);
    std::memcpy(out, m->bytes.data() + m->position, n);
    m->position += n;
    return static_cast<sf_count_t>(n);
}

sf_count_t OutWrite(const void* in, sf_count_t count, void* user)
{
    MemoryOut* m = static_cast<MemoryOut*>(user);
    const size_t n = static_cast<size_t>(count);
    // The buffer grows but never shrinks here, so writing after a seek back replaces bytes in
    // place and keeps what follows.
    if (m->position + n > m->bytes.size())
        m->bytes.resize(m->position + n);
    std::memcpy(m->bytes.data() + m->position, in, n);
    m->position += n;
    return count;
}

sf_count_t OutTell(void* user)
{
    return static_cast<sf_count_t>(static_cast<MemoryOut*>(user)->position);
}

// The periods of a C major scale from C-2 in ProTracker's table.
constexpr uint16_t kScale[] = {428, 381, 339, 320, 285, 254, 226, 214};
constexpr int kModRows = 64;
constexpr int kModChannels = 4;
// Must stay even: the module header gives lengths in two-byte words.
constexpr int kInstrumentBytes = 64;   // one square-wave cycle, looped
} // namespace

Pcm Tone(double hz, double seconds, int rate, int channels, int amplitude)
{
    Pcm p;
    p.channels = channels;
    p.rate = rate;
    // Rounds down to whole frames: 0.1 s at 11025 Hz gives 1102.
    const size_t frames = static_cast<size_t>(seconds * rate);
    p.samples.resize(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double v = std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate) * amplitude;
        for (int c = 0; c < channels; ++c)
            p.samples[i * channels + c] = static_cast<int16_t>(std::lround(v));
    }
    return p;
}

Pcm ShutterClick(int rate)
{
    Pcm p;
    p.channels = 1;
    p.rate = rate;
    const size_t frames = static_cast<size_t>(rate * 0.18);
    p.samples.resize(frames);
    // A fixed seed makes the click the same on each run. It must not be zero, or the shifts below
    // would yield zeros and the click would be silent.
    uint32_t noise = 0x2545F491u;
    for (size_t i = 0; i < frames; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double t = static_cast<double>(i) / rate;
        // The first curtain at 0, the second at 70 ms, each a sharp decay.
        double envelope = std::exp(-t * 90.0);
        // By 70 ms the first burst has decayed to about 0.2%, so the second is heard apart from
        // it.
        if (t > 0.07)
            envelope += 0.6 * std::exp(-(t - 0.07) * 120.0);
        // Reading the 32 bits as signed gives noise from -1 to just under 1; with the envelope at
        // most 1, the sample stays within 26000.
        const double white = (static_cast<int32_t>(noise) / 2147483648.0);
        p.samples[i] = static_cast<int16_t>(std::lround(white * envelope * 26000.0));
    }
    return p;
}

Bytes WriteWav(const WavFile& f)
{
    Bytes data;
    for (int16_t s : f.pcm.samples) {
        // Bits of 8 keeps the high byte and shifts it to unsigned: -32768 becomes 0, silence 128
        // and 32767 255. Other values of bits change the header, but the data stays 16-bit.
        if (f.bits == 8) {
            data.push_back(static_cast<uint8_t>((s >> 8) + 128));
        } else {
            data.push_back(static_cast<uint8_t>(s & 0xFF));
            data.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    }
    // Negative means no override, so zero can be forced into a field.
    const int channels = f.channelsField >= 0 ? f.channelsField : f.pcm.channels;
    Bytes fmt;
    {
        veWriter<Bytes> w(fmt);
        w.u16(static_cast<uint16_t>(f.formatTag));
        w.u16(static_cast<uint16_t>(channels));
        const uint32_t rate = static_cast<uint32_t>(f.rateField >= 0 ? f.rateField : f.pcm.rate);
        w.u32(rate);
        // The default uses the real channel count, not channelsField: 16-bit stereo gives 2 * 16 /
        // 8 = 4. The byte rate below follows the overrides of rate and alignment.
        const uint32_t align = static_cast<uint32_t>(f.blockAlignField >= 0 ? f.blockAlignField
                                                                            : f.pcm.channels * f.bits / 8);
        w.u32(rate * align);
        w.u16(static_cast<uint16_t>(align));
        w.u16(static_cast<uint16_t>(f.bitsField >= 0 ? f.bitsField : f.bits));
        // Cuts or zero-pads the finished fields: 14 drops the bits field, 18 adds two zero bytes.
        fmt.resize(f.fmtSize, 0);
    }
    Bytes out;
    veWriter<Bytes> w(out);
    Tag(w, "RIFF");
    // Holds the place of the RIFF size, patched at offset 4 once the length is known.
    w.u32(0);
    Tag(w, "WAVE");
    if (f.listChunk) {
        Tag(w, "LIST");
        const char info[] = "INFOISFT\x0e\0\0\0datakit sound\0";
        // sizeof is needed because the text has zeros inside it; the 1 taken off is the literal's
        // own terminator. That leaves 26 bytes, an even count that needs no padding.
        w.u32(sizeof info - 1);
        w.bytes(info, sizeof info - 1);
    }
    auto writeFmt = [&] {
        if (f.omitFmt)
            return;
        Tag(w, "fmt ");
        w.u32(static_cast<uint32_t>(fmt.size()));
        w.bytes(fmt.data(), fmt.size());
        // RIFF chunks start on even offsets; the padding byte is not counted in the chunk's size.
        if (fmt.size() & 1)
            w.u8(0);
    };
    auto writeData = [&] {
        if (f.omitData)
            return;
        Tag(w, "data");
        // An override changes the stated size alone; the samples are still written in full.
        w.u32(static_cast<uint32_t>(f.dataSizeField >= 0 ? f.dataSizeField : static_cast<int64_t>(data.size())));
        w.bytes(data.data(), data.size());
        if (data.size() & 1)
            w.u8(0);
    };
    if (f.dataBeforeFmt) {
        writeData();
        writeFmt();
    } else {
        writeFmt();
        writeData();
    }
    // The size leaves out the tag and the size field themselves: a plain file with n data bytes, n
    // even, states 36 + n.
    w.patch32(4, static_cast<uint32_t>(f.riffSizeField >= 0 ? f.riffSizeField : static_cast<int64_t>(out.size() - 8)));
    return out;
}

Bytes WriteOgg(const Pcm& pcm)
{
    MemoryOut m;
    SF_VIRTUAL_IO io = {OutLength, OutSeek, OutRead, OutWrite, OutTell};
    SF_INFO info {};
    info.channels = pcm.channels;
    info.samplerate = pcm.rate;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* s = sf_open_virtual(&io, SFM_WRITE, &info, &m);
    if (!s)
        return {};
    double quality = 0.4;
    // Set before the first frame goes in, since the encoder fixes its settings once writing
    // starts.
    sf_command(s, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    const sf_count_t frames = static_cast<sf_count_t>(pcm.frames());
    const bool ok = sf_writef_short(s, pcm.samples.data(), frames) == frames;
    // Closing flushes the encoder's last pages into m, so the bytes are read after it.
    sf_close(s);
    return ok ? m.bytes : Bytes {};
}

// The parts have fixed sizes: 1084 bytes of header, 1024 of pattern and 64 of instrument, 2172 in
// all.
Bytes WriteMod(const ModFile& f)
{
    Bytes out;
    veWriter<Bytes> w(out);
    char title[20] = {};
    // A short title is padded with zeros; a long one is cut at 20 bytes with no terminator.
    std::memcpy(title, f.title.data(), std::min(f.title.size(), sizeof title));
    w.bytes(title, sizeof title);
    // The format has 31 instrument slots of 30 bytes; the 30 after the first are empty but must be
    // present to keep the offsets.
    for (int i = 0; i < 31; ++i) {
        char name[22] = {};
        uint16_t lengthWords = 0;
        uint8_t volume = 0;
        uint16_t repeatLength = 1;
        if (i == 0) {
            std::memcpy(name, "square", 6);
            lengthWords = static_cast<uint16_t>(f.sampleLengthField >= 0 ? f.sampleLengthField : kInstrumentBytes / 2);
            volume = 48;
            repeatLength = kInstrumentBytes / 2;
        }
        w.bytes(name, sizeof name);
        // Module words are big-endian.
        w.u8(static_cast<uint8_t>(lengthWords >> 8));
        w.u8(static_cast<uint8_t>(lengthWords));
        w.u8(0);        // finetune
        w.u8(volume);
        w.u8(0);        // repeat start
        w.u8(0);
        w.u8(static_cast<uint8_t>(repeatLength >> 8));
        w.u8(static_cast<uint8_t>(repeatLength));
    }
    w.u8(static_cast<uint8_t>(f.songLength));
    w.u8(127);
    // The order table names pattern 0 throughout, so a longer songLength repeats the one pattern.
    for (int i = 0; i < 128; ++i)
        w.u8(0);
    Tag(w, "M.K.");
    for (int row = 0; row < kModRows; ++row) {
        for (int channel = 0; channel < kModChannels; ++channel) {
            uint16_t period = 0;
            uint8_t sample = 0;
            // The test for above zero guards the modulo; zero or less gives a pattern without
            // notes. At 4 rows a note, row 4 takes 381 and row 32 starts the scale again.
            if (channel == 0 && f.rowsPerNote > 0 && row % f.rowsPerNote == 0) {
                period = kScale[(row / f.rowsPerNote) % (sizeof kScale / sizeof kScale[0])];
                sample = 1;
            }
            // The sample number is split around the 12-bit period: sample 1 at period 428 (0x1AC)
            // gives 01 AC 10 00.
            w.u8(static_cast<uint8_t>((sample & 0xF0) | (period >> 8)));
            w.u8(static_cast<uint8_t>(period & 0xFF));
            w.u8(static_cast<uint8_t>((sample & 0x0F) << 4));
            w.u8(0);
        }
    }
    if (f.truncatePatterns) {
        // Drops the last 32 rows of 16 bytes. This comes before the instrument is added, so the
        // file ends within the pattern at 1596 bytes.
        out.resize(out.size() - 512);
        return out;
    }
    // Samples are signed bytes: half a cycle at 80, half at -80, which is stored as 176.
    for (int i = 0; i < kInstrumentBytes; ++i)
        w.u8(static_cast<uint8_t>(i < kInstrumentBytes / 2 ? 80 : -80));
    return out;
}

std::vector<DatakitEntry> Sound_DemoEntries()
{
    WavFile shutter;
    shutter.pcm = ShutterClick(22050);
    return {Datakit_File("wav\\captura_pantalla.wav", WriteWav(shutter))};
}

} // namespace datakit
