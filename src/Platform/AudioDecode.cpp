// Decoders: sampled sound through libsndfile's virtual I/O (over a memory
// image or a disk file), tracker modules through libopenmpt, and whole-file
// decoding into a mixer buffer.
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Platform/AudioInternal.h"
#include "Platform/Files.h"

namespace {
// libsndfile reads and seeks through these; a disk file or a memory image.
struct ByteSource {
    // Set for a memory image, which is borrowed and never freed here; null for a disk file.
    const uint8_t* image;
    size_t size;
    // Used for images only, since a file keeps its own position. It never passes size, so size -
    // position in SourceRead cannot wrap.
    size_t position;
    // Non-null selects the disk file in each function below, and image and size are then unused.
    PlatFile file;
};

// libsndfile's origins go to Plat_FileSeek unchanged.
static_assert(SEEK_SET == PLAT_SEEK_SET && SEEK_CUR == PLAT_SEEK_CURRENT && SEEK_END == PLAT_SEEK_END,
              "host seek origins");

sf_count_t SourceLength(void* user)
{
    ByteSource* s = static_cast<ByteSource*>(user);
    return s->file ? Plat_FileSize(s->file) : static_cast<sf_count_t>(s->size);
}

// Returns the new position, or -1 on failure. In an image of 100 bytes, -10 from the end lands at
// 90 and 100 from the start is allowed as the end itself, but 101 is refused and leaves the
// position alone.
sf_count_t SourceSeek(sf_count_t offset, int whence, void* user)
{
    ByteSource* s = static_cast<ByteSource*>(user);
    // A seek from the start is where it lands: no tell to be told so.
    if (s->file && whence == SEEK_SET)
        return Plat_FileSeek(s->file, offset, whence) ? offset : -1;
    if (s->file)
        return Plat_FileSeek(s->file, offset, whence) ? Plat_FileTell(s->file) : -1;
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<sf_count_t>(s->position);
    else if (whence == SEEK_END)
        base = static_cast<sf_count_t>(s->size);
    else if (whence != SEEK_SET)
        return -1;
    const sf_count_t target = base + offset;
    if (target < 0 || target > static_cast<sf_count_t>(s->size))
        return -1;
    s->position = static_cast<size_t>(target);
    return target;
}

// Reads up to count bytes and moves on by what it got. Near the end the result is short, and at
// the end it is 0.
sf_count_t SourceRead(void* out, sf_count_t count, void* user)
{
    ByteSource* s = static_cast<ByteSource*>(user);
    if (count <= 0)
        return 0;
    if (s->file) {
        const int64_t got = Plat_FileRead(s->file, out, static_cast<size_t>(count));
        // The caller expects a byte count, so a failed read is reported as no bytes, the same as
        // the end of the file.
        return got < 0 ? 0 : got;
    }
    const size_t n = std::min(static_cast<size_t>(count), s->size - s->position);
    std::memcpy(out, s->image + s->position, n);
    s->position += n;
    return static_cast<sf_count_t>(n);
}

// Fills the write slot of libsndfile's table. Sources are opened for reading only, so it accepts
// nothing.
sf_count_t SourceWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t SourceTell(void* user)
{
    ByteSource* s = static_cast<ByteSource*>(user);
    return s->file ? Plat_FileTell(s->file) : static_cast<sf_count_t>(s->position);
}

// The order is fixed by libsndfile's struct: length, seek, read, write, tell.
SF_VIRTUAL_IO g_io = {SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};

// Says which reader serves a decoder: libsndfile, libopenmpt, or ReadPcm below. Read and Rewind
// branch on it.
enum DecoderKind : int { Kind_Sampled = 1, Kind_Module = 2, Kind_Pcm = 3 };

// Succeeds only when all n bytes arrive, so callers never parse a half-filled header. It moves the
// source's position, which anyone reading in sequence afterwards must set again.
bool ReadAt(ByteSource* s, uint64_t offset, void* out, size_t n)
{
    return SourceSeek(static_cast<sf_count_t>(offset), SEEK_SET, s) == static_cast<sf_count_t>(offset) &&
           SourceRead(out, static_cast<sf_count_t>(n), s) == static_cast<sf_count_t>(n);
}

// Built byte by byte, so neither the alignment of p nor the byte order of the host matters. The
// casts keep a top byte of 0x80 or more from being shifted into the sign of an int.
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

constexpr uint32_t kRiffHeader = 12;
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kFormatFields = 16;

// Checks the two tags only. The RIFF size between them is ignored; the walk goes by the real
// length of the source.
bool IsRiffWave(ByteSource* s)
{
    uint8_t h[kRiffHeader];
    return ReadAt(s, 0, h, sizeof h) && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVE", 4) == 0;
}

// Records the chunk that stopped the walk and returns status, so callers can report and leave in
// one statement. The offset is that of the chunk's header, not of its body.
PlatWaveStatus Fault(PlatWaveInfo* info, PlatWaveStatus status, const uint8_t* tag, uint64_t offset, uint32_t size)
{
    std::memcpy(info->badTag, tag, 4);
    info->badTag[4] = '\0';
    info->badOffset = static_cast<uint32_t>(offset);
    info->badSize = size;
    return status;
}

// Steps from chunk to chunk until it has both "fmt " and "data", in either order, and passes over
// other chunks. In the plainest file "fmt " is at 12 with 16 bytes, so its body is at 20, the next
// header at 36 and the sample data at 44.
PlatWaveStatus InspectWave(ByteSource* s, PlatWaveInfo* info)
{
    *info = PlatWaveInfo {};
    if (!IsRiffWave(s))
        return PlatWave_NotRiff;
    const uint64_t size = static_cast<uint64_t>(SourceLength(s));
    bool haveFormat = false, haveData = false;
    uint64_t position = kRiffHeader;
    // The second condition guarantees a whole header at position. It also means body is at most
    // size, so the subtraction in the size check below cannot wrap.
    while ((!haveFormat || !haveData) && position + kChunkHeader <= size) {
        uint8_t header[kChunkHeader];
        if (!ReadAt(s, position, header, sizeof header))
            return PlatWave_NotRiff;
        const uint32_t chunkSize = Le32(header + 4);
        const uint64_t body = position + kChunkHeader;
        // Applies to skipped chunks as well: one with a false size would send the walk to the
        // wrong place.
        if (chunkSize > size - body)
            return Fault(info, PlatWave_ChunkPastEnd, header, position, chunkSize);
        if (!haveFormat && std::memcmp(header, "fmt ", 4) == 0) {
            if (chunkSize < kFormatFields)
                return Fault(info, PlatWave_ShortFormat, header, position, chunkSize);
            uint8_t f[kFormatFields];
            if (!ReadAt(s, body, f, sizeof f))
                return PlatWave_NotRiff;
            info->formatTag = Le16(f);
            info->channels = Le16(f + 2);
            info->rate = Le32(f + 4);
            info->blockAlign = Le16(f + 12);
            info->bits = Le16(f + 14);
            info->fmtSize = chunkSize;
            haveFormat = true;
        } else if (!haveData && std::memcmp(header, "data", 4) == 0) {
            info->dataOffset = static_cast<uint32_t>(body);
            info->dataSize = chunkSize;
            haveData = true;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: a body at 20
        // with 5 bytes puts the next header at 26. If the pad is missing at the end of the file,
        // position lands one past it and the loop ends.
        position = body + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat)
        return PlatWave_NoFormat;
    if (!haveData)
        return PlatWave_NoData;
    // Tested last, so a file that lacks a chunk is reported for that first.
    if (info->channels == 0 || info->rate == 0)
        return PlatWave_NoSound;
    return PlatWave_Ok;
}

// A ProTracker module with a channel tag at 1080 must hold the patterns its
// order list reaches and the sample bytes its headers give; libopenmpt
// would play a truncated one with silence in place of what is missing.
constexpr size_t kModTagOffset = 1080;
constexpr size_t kModHeader = 1084;
constexpr size_t kModSamples = 31;
constexpr size_t kModSampleHeader = 30;
constexpr size_t kModOrderOffset = 952;
constexpr size_t kModOrders = 128;
constexpr size_t kModRows = 64;

// Gives the channel count a tag stands for, or 0 for a tag not known here: "6CHN" is 6 and "16CH"
// is 16. The two-digit form covers 10 to 39.
int ModChannels(const uint8_t* tag)
{
    if (!std::memcmp(tag, "M.K.", 4) || !std::memcmp(tag, "M!K!", 4) || !std::memcmp(tag, "FLT4", 4) ||
        !std::memcmp(tag, "4CHN", 4))
        return 4;
    if (!std::memcmp(tag, "FLT8", 4))
        return 8;
    if (tag[0] >= '1' && tag[0] <= '9' && !std::memcmp(tag + 1, "CHN", 3))
        return tag[0] - '0';
    if (tag[0] >= '1' && tag[0] <= '3' && tag[1] >= '0' && tag[1] <= '9' && (!std::memcmp(tag + 2, "CH", 2)))
        return (tag[0] - '0') * 10 + (tag[1] - '0');
    return 0;
}

// Adds up the bytes the module needs and compares them with what is there. Extra bytes at the end
// do no harm, and data without a known tag passes, as this test cannot judge it.
bool ModuleWhole(const std::vector<uint8_t>& b)
{
    if (b.size() < kModHeader)
        return true;   // not a tagged ProTracker module: libopenmpt decides
    const int channels = ModChannels(b.data() + kModTagOffset);
    if (channels == 0)
        return true;
    uint64_t need = kModHeader;
    int patterns = 0;
    // Patterns are numbered from 0, so the highest number in the order list plus one is how many
    // must be stored. All 128 entries count.
    for (size_t i = 0; i < kModOrders; ++i)
        patterns = std::max(patterns, b[kModOrderOffset + i] + 1);
    // Each row takes 4 bytes per channel. With 3 as the highest pattern and 4 channels that is 4 *
    // 64 * 4 * 4 = 4096 bytes, so 5180 with the header and before any samples.
    need += static_cast<uint64_t>(patterns) * kModRows * static_cast<uint64_t>(channels) * 4;
    for (size_t i = 0; i < kModSamples; ++i) {
        const uint8_t* h = b.data() + 20 + i * kModSampleHeader;
        // The length is big-endian and counts 16-bit words, hence the doubling: bytes 1 and 0 mean
        // 256 words, or 512 bytes.
        need += 2u * ((static_cast<uint32_t>(h[22]) << 8) | h[23]);
    }
    return b.size() >= need;
}

// An image takes precedence over a path, and an empty image fails. The source is cleared first, so
// after a failure it holds no file that PlatDecoder_Close would try to close.
bool OpenSource(const PlatDecoderInput* input, ByteSource* source)
{
    *source = ByteSource {};
    if (!input)
        return false;
    if (input->image) {
        source->image = static_cast<const uint8_t*>(input->image);
        source->size = input->size;
        return input->size > 0;
    }
    source->file = input->path ? Plat_FileOpen(input->path, PLAT_FILE_READ) : nullptr;
    return source->file != nullptr;
}

// The whole input, for libopenmpt; refuses files the size of which does not
// fit a 32-bit count (no module comes near).
bool ReadAll(const PlatDecoderInput* input, std::vector<uint8_t>* out)
{
    // The input must not be null here; PlatDecoder_OpenModule checks that before it calls.
    if (input->image) {
        out->assign(static_cast<const uint8_t*>(input->image), static_cast<const uint8_t*>(input->image) + input->size);
        return true;
    }
    PlatFile file = input->path ? Plat_FileOpen(input->path, PLAT_FILE_READ) : nullptr;
    if (!file)
        return false;
    const int64_t size = Plat_FileSize(file);
    bool ok = size > 0 && size <= static_cast<int64_t>(UINT32_MAX);
    if (ok) {
        out->resize(static_cast<size_t>(size));
        // A short read counts as failure, or the rest of the vector would be zeros taken for
        // module data.
        ok = Plat_FileRead(file, out->data(), out->size()) == size;
    }
    Plat_FileClose(file);
    return ok;
}
} // namespace

// Owns its libsndfile handle, its module and its open file, and PlatDecoder_Close releases
// whichever are set. Created zeroed, so one that is only partly opened can be closed too.
struct PlatDecoder {
    DecoderKind kind;
    int channels;
    uint32_t rate;
    // libsndfile keeps a pointer to this member, so a decoder must not be copied or moved once it
    // is open.
    ByteSource source;
    SNDFILE* sound;
    openmpt_module* module;
    PlatWaveInfo wave;        // plain PCM WAVE: read here, in any chunk order
    uint32_t waveRead;        // bytes of its data read so far
};

namespace {
// Decides whether ReadPcm can serve the file. The blockAlign test ties the frame size to the
// samples in it, 2 * 2 = 4 for 16-bit stereo; ReadPcm divides by that size and sizes its reads
// with it.
bool PlainPcm(const PlatWaveInfo& w)
{
    return w.formatTag == 1 && (w.bits == 8 || w.bits == 16) && (w.channels == 1 || w.channels == 2) &&
           w.blockAlign == w.channels * (w.bits / 8) && w.rate <= 192000;
}

int ReadPcm(PlatDecoder* d, int16_t* out, int frames)
{
    const PlatWaveInfo& w = d->wave;
    const uint32_t frameBytes = w.blockAlign;
    // Whole frames only: 10 bytes left with 4-byte frames give 2, and the odd bytes at the end are
    // never played.
    const uint32_t left = (w.dataSize - d->waveRead) / frameBytes;
    const uint32_t count = std::min<uint32_t>(left, static_cast<uint32_t>(frames));
    if (count == 0)
        return 0;
    // 16-bit data is read straight into the output; 8-bit into its upper
    // half, then widened from the front so nothing is overwritten unread.
    const size_t samples = static_cast<size_t>(count) * w.channels;
    // For 100 frames of 8-bit stereo there are 200 samples and 400 bytes of output, and the raw
    // bytes go to the last 200. Writing sample i ends at byte 2i + 1, which is never beyond raw
    // byte 200 + i, the one just read.
    uint8_t* raw = w.bits == 16 ? reinterpret_cast<uint8_t*>(out) : reinterpret_cast<uint8_t*>(out) + samples;
    if (!ReadAt(&d->source, static_cast<uint64_t>(w.dataOffset) + d->waveRead, raw, count * frameBytes))
        return 0;
    // Moves only after the read succeeded. A failed read returns 0 above, which callers take as
    // the end.
    d->waveRead += count * frameBytes;
    if (w.bits == 16) {
        // Source and target are the same bytes here; the pass matters on a big-endian host, where
        // it swaps each sample.
        for (size_t i = 0; i < samples; ++i)
            out[i] = static_cast<int16_t>(Le16(raw + 2 * i));
    } else {
        // 8-bit WAVE samples are unsigned with silence at 128, so 0 becomes -32768, 128 becomes 0
        // and 255 becomes 32512.
        for (size_t i = 0; i < samples; ++i)
            out[i] = static_cast<int16_t>((raw[i] - 128) << 8);
    }
    return static_cast<int>(count);
}
} // namespace

// A RIFF WAVE file must first pass InspectWave. If it is plain PCM it is then read directly; its
// other encodings, and all other formats, go to libsndfile. Returns null on failure with
// everything opened so far closed.
PlatDecoder* PlatDecoder_OpenSampled(const PlatDecoderInput* input)
{
    PlatDecoder* d = new (std::nothrow) PlatDecoder {};
    if (!d)
        return nullptr;
    d->kind = Kind_Sampled;
    if (!OpenSource(input, &d->source)) {
        PlatDecoder_Close(d);
        return nullptr;
    }
    if (IsRiffWave(&d->source)) {
        // A faulty WAVE file is refused outright and not offered to libsndfile, which might accept
        // it and play part of it.
        if (InspectWave(&d->source, &d->wave) != PlatWave_Ok) {
            PlatDecoder_Close(d);
            return nullptr;
        }
        if (PlainPcm(d->wave)) {
            d->kind = Kind_Pcm;
            d->channels = d->wave.channels;
            d->rate = d->wave.rate;
            return d;
        }
    }
    // The checks above have moved the source, and libsndfile expects to begin at the start.
    SourceSeek(0, SEEK_SET, &d->source);
    // libsndfile requires the format field to be 0 when opening for reading, so the zeroing is
    // needed.
    SF_INFO info {};
    d->sound = sf_open_virtual(&g_io, SFM_READ, &info, &d->source);
    if (!d->sound || info.channels < 1 || info.channels > kAudioDeviceChannels || info.samplerate < 1 ||
        info.samplerate > 192000) {
        PlatDecoder_Close(d);
        return nullptr;
    }
    d->channels = info.channels;
    d->rate = static_cast<uint32_t>(info.samplerate);
    return d;
}

// The rate is the caller's choice, since a module has none of its own. It is stored in the decoder
// and used for every read.
PlatDecoder* PlatDecoder_OpenModule(const PlatDecoderInput* input, uint32_t rate)
{
    if (!input || rate < 1 || rate > 192000)
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadAll(input, &bytes) || bytes.empty() || !ModuleWhole(bytes))
        return nullptr;
    int error = 0;
    // libopenmpt keeps what it needs from the data, so bytes may go when this function returns and
    // the caller's image is not needed afterwards.
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore, nullptr, &error,
                                                                nullptr, nullptr);
    if (!module)
        return nullptr;
    PlatDecoder* d = new (std::nothrow) PlatDecoder {};
    if (!d) {
        // No decoder owns the module yet, so it has to be destroyed by hand.
        openmpt_module_destroy(module);
        return nullptr;
    }
    d->kind = Kind_Module;
    // Fixed at stereo to match the interleaved stereo call in PlatDecoder_Read, whatever the
    // module's own channel count.
    d->channels = 2;
    d->rate = rate;
    d->module = module;
    return d;
}

void PlatDecoder_Close(PlatDecoder* d)
{
    if (!d)
        return;
    // libsndfile goes first because it reads through source, whose file is closed further down.
    if (d->sound)
        sf_close(d->sound);
    if (d->module)
        openmpt_module_destroy(d->module);
    if (d->source.file)
        Plat_FileClose(d->source.file);
    delete d;
}

int PlatDecoder_Channels(const PlatDecoder* d)
{
    return d ? d->channels : 0;
}

uint32_t PlatDecoder_Rate(const PlatDecoder* d)
{
    return d ? d->rate : 0;
}

// Counts are in frames, so out needs room for frames * channels samples. Returns 0 at the end of
// the sound and for bad arguments alike.
int PlatDecoder_Read(PlatDecoder* d, int16_t* out, int frames)
{
    if (!d || !out || frames <= 0)
        return 0;
    if (d->kind == Kind_Module)
        return static_cast<int>(openmpt_module_read_interleaved_stereo(d->module, static_cast<int32_t>(d->rate),
                                                                       static_cast<size_t>(frames), out));
    if (d->kind == Kind_Pcm)
        return ReadPcm(d, out, frames);
    // The readf form counts frames; sf_read_short would count single samples.
    const sf_count_t got = sf_readf_short(d->sound, out, frames);
    return got > 0 ? static_cast<int>(got) : 0;
}

int PlatDecoder_Rewind(PlatDecoder* d)
{
    if (!d)
        return 0;
    if (d->kind == Kind_Module)
        return openmpt_module_set_position_seconds(d->module, 0.0) >= 0.0 ? 1 : 0;
    if (d->kind == Kind_Pcm) {
        // Resetting the count is enough, because ReadPcm seeks to its place before every read.
        d->waveRead = 0;
        return 1;
    }
    return sf_seek(d->sound, 0, SEEK_SET) == 0 ? 1 : 0;
}

// Decodes until the reader gives nothing more, doubling the block when it is full, and finally
// trims it to the exact length. The decoder is closed on every path after it opens.
PlatSound PlatAudio_CreateBufferFromImage(const void* image, size_t size)
{
    if (!image || size == 0)
        return 0;
    const PlatDecoderInput input {image, size, nullptr};
    PlatDecoder* d = PlatDecoder_OpenSampled(&input);
    if (!d)
        return 0;
    // The header's frame count is not trusted: the buffer starts no larger
    // than the image and grows only as frames actually decode.
    const uint64_t channels = static_cast<uint64_t>(d->channels);
    // Counts the frames the image would hold if it were all 16-bit samples. A 16-bit stereo image
    // of 1044 bytes gives 1044 / 2 / 2 = 261, enough without growing; an 8-bit mono one gives 522
    // and has to double once for its 1000 frames.
    uint64_t capacity = std::max<uint64_t>(1, size / sizeof(int16_t) / channels);
    uint64_t frames = 0;
    int16_t* samples = PlatAudio_AllocSamples(capacity * channels);
    bool ok = samples != nullptr;
    while (ok) {
        if (frames == capacity) {
            const uint64_t grown = capacity * 2;
            // The final frame count is passed on in 32 bits, so growth stops there. A failed
            // growth leaves the old block with this function, and it is freed below.
            int16_t* bigger = grown <= UINT32_MAX ? PlatAudio_GrowSamples(samples, capacity * channels, grown * channels)
                                                  : nullptr;
            if (!bigger) {
                ok = false;
                break;
            }
            samples = bigger;
            capacity = grown;
        }
        // At most 65536 frames per read, so the count fits the int that PlatDecoder_Read takes.
        const uint64_t room = std::min<uint64_t>(capacity - frames, 1u << 16);
        const int got = PlatDecoder_Read(d, samples + frames * channels, static_cast<int>(room));
        if (got <= 0)
            break;
        frames += static_cast<uint64_t>(got);
    }
    // Copied out because the decoder is closed before the buffer is made.
    const int channelCount = d->channels;
    const uint32_t rate = d->rate;
    PlatDecoder_Close(d);
    // Samples decoded before a failed growth are dropped, so a sound is never cut short unnoticed.
    // An image that decodes to no frames gives no buffer either.
    if (!ok || frames == 0) {
        PlatAudio_FreeSamples(samples, capacity * channels);
        return 0;
    }
    // Trims the spare room, as the buffer may be held for long: 1000 frames in a block of 1044
    // give back 44.
    if (frames < capacity) {
        int16_t* exact = PlatAudio_GrowSamples(samples, capacity * channels, frames * channels);
        if (!exact) {
            PlatAudio_FreeSamples(samples, capacity * channels);
            return 0;
        }
        samples = exact;
    }
    return PlatAudio_AdoptSamples(samples, static_cast<uint32_t>(frames), channelCount, rate);
}

PlatWaveStatus PlatAudio_InspectWave(const void* image, size_t size, PlatWaveInfo* info)
{
    // Lets a caller that wants only the status pass null for info.
    PlatWaveInfo scratch {};
    if (!info)
        info = &scratch;
    // Offsets and sizes are reported in 32 bits, so larger images are refused. The info is cleared
    // here too, as InspectWave does on its own path.
    if (!image || size > UINT32_MAX) {
        *info = PlatWaveInfo {};
        return PlatWave_NotRiff;
    }
    ByteSource source {static_cast<const uint8_t*>(image), size, 0, nullptr};
    return InspectWave(&source, info);
}
