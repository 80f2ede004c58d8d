/*
 * Loads tracks of timed text events from a text or a binary form and hands them out by index in
 * time order. A track is a key array plus one character block, and a key holds its time and the
 * offset of its text in that block. Both readers bound sizes by the file before allocating, check
 * the offsets and sort the keys, which is why veTKEvents_GetEvent can add an offset without
 * testing it. A failed step goes through Fail, which releases the half-built track.
 */
#include "Actor/TKEvents.h"

#include "Actor/ActorIo.h"
#include "Base/Error.h"
#include "Base/Heap.h"

#include <cstdio>
#include <cstring>

namespace {
const char* const kModule = "Actor\\tkevents";

constexpr int32_t kVersion = 0xF0;
constexpr int32_t kMaxTextDataSize = 255;
// A binary track's texts are bounded only by the file; this keeps a
// garbled size from asking for a huge block before the read fails.
constexpr int32_t kMaxBinaryDataSize = 1 << 20;
// An event's time line and the shortest text line.
constexpr uint64_t kMinEventBytes = 5;

// The cleared memory is already a valid empty track: null keys count as zero events, and
// veTKEvents_Destroy can take it at any stage of loading.
veTKEvents* NewTrack(void)
{
    veTKEvents* e = static_cast<veTKEvents*>(veHeap_AllocateClear(sizeof(veTKEvents)));
    if (!e)
        VE_ERROR(kModule, nullptr);
    return e;
}

// Frees whatever the track holds so far, or nothing for null, and returns null so that a reader
// can leave in one statement. The caller's own pointer is stale afterwards and must not be used
// again.
veTKEvents* Fail(veTKEvents* e, const char* text)
{
    veTKEvents_Destroy(&e);
    VE_ERROR(kModule, text);
    return nullptr;
}

veTKEvents* ReadText(veVFile* file)
{
    char line[256];
    int32_t version = 0;
    // The version must match exactly; older and newer tracks are both refused.
    if (!veActorIo::ReadLine(file, line, 32) || !veActorIo::ParseVersion(line, &version) || version != kVersion)
        return Fail(nullptr, " events: bad version");
    int dataSize = 0, count = 0;
    const char* rest = nullptr;
    if (!veActorIo::ReadLine(file, line, sizeof(line)) || !(rest = veActorIo::AfterKeyword(line, "DataSize")) ||
        std::sscanf(rest, "%d", &dataSize) != 1)
        return Fail(nullptr, " events: no \"DataSize\" line");
    if (dataSize < 0 || dataSize > kMaxTextDataSize)
        return Fail(nullptr, " events: data size outside 0-255");
    if (!veActorIo::ReadLine(file, line, sizeof(line)) || !(rest = veActorIo::AfterKeyword(line, "TimeKeys")) ||
        std::sscanf(rest, "%d", &count) != 1)
        return Fail(nullptr, " events: no \"TimeKeys\" line");
    // A count of zero or less is accepted and gives a track without events.
    if (count > 0 && !veActorIo::CountFits(file, count, kMinEventBytes))
        return Fail(nullptr, " events: count past the file");
    veTKEvents* e = NewTrack();
    if (!e)
        return Fail(nullptr, nullptr);
    // The events go in as the file lists them and are put in time order
    // once read, in time n log n whatever their order.
    e->keys = veTKArray_Create(count > 0 ? count : 0, sizeof(veTKEventKey));
    e->dataSize = dataSize;
    // The extra byte keeps the block from being empty when the data size is 0 and stays zero
    // behind the data. Clearing also leaves gaps between texts as zeros.
    e->data = static_cast<char*>(veHeap_AllocateClear(static_cast<size_t>(dataSize) + 1));
    // For a data size of 10 the longest text is 9 characters, which with a two-byte line end and a
    // terminator makes 12. The buffer is not part of the track, so each exit from the loop has to
    // free it before calling Fail.
    char* textLine = static_cast<char*>(veHeap_Allocate(static_cast<size_t>(dataSize) + 2));
    if (!e->keys || !e->data || !textLine) {
        veHeap_Free(textLine);
        return Fail(e, nullptr);
    }
    for (int i = 0; i < count; ++i) {
        float time = 0.0f;
        int offset = 0;
        if (!veActorIo::ReadLine(file, line, 64) || std::sscanf(line, "%f %d", &time, &offset) != 2) {
            veHeap_Free(textLine);
            return Fail(e, nullptr);
        }
        veTKEventKey* key = static_cast<veTKEventKey*>(veTKArray_GetElement(e->keys, i));
        key->time = time;
        key->textOffset = offset;
        // The text line with its line end fits a buffer one byte larger
        // than the data.
        if (!veActorIo::ReadLine(file, textLine, static_cast<uint32_t>(dataSize) + 2)) {
            veHeap_Free(textLine);
            return Fail(e, nullptr);
        }
        veActorIo::StripLineEnd(textLine);
        const size_t len = std::strlen(textLine);
        // The sign is tested first, so the unsigned sum never sees a negative offset. With 10 data
        // bytes, "step" at offset 4 needs 4 + 4 + 1 = 9 and fits; at offset 6 it needs 11 and is
        // refused.
        if (offset < 0 || static_cast<uint64_t>(offset) + len + 1 > static_cast<uint64_t>(dataSize)) {
            veHeap_Free(textLine);
            return Fail(e, " events: text does not fit the data block");
        }
        // Events may share an offset; where texts overlap, the one read later replaces the bytes.
        std::memcpy(e->data + offset, textLine, len + 1);
    }
    veHeap_Free(textLine);
    if (!veTKArray_SortByTime(e->keys))
        return Fail(e, " events: two events at one time");
    return e;
}

veTKEvents* ReadBinary(veVFile* file)
{
    int32_t version = 0, dataSize = 0;
    if (!veActorIo::ReadI32(file, &version) || version != kVersion)
        return Fail(nullptr, " events: bad version");
    // The fixed limit and the bytes left are both checked before the block is allocated.
    if (!veActorIo::ReadI32(file, &dataSize) || dataSize < 0 || dataSize > kMaxBinaryDataSize ||
        static_cast<uint64_t>(dataSize) > veActorIo::BytesLeft(file))
        return Fail(nullptr, " events: data size past the file");
    veTKEvents* e = NewTrack();
    if (!e)
        return Fail(nullptr, nullptr);
    e->dataSize = dataSize;
    e->data = static_cast<char*>(veHeap_AllocateClear(static_cast<size_t>(dataSize) + 1));
    if (!e->data || !veActorIo::ReadBytes(file, e->data, static_cast<uint32_t>(dataSize)))
        return Fail(e, nullptr);
    e->keys = veTKArray_ReadBinary(file);
    if (!e->keys)
        return Fail(e, nullptr);
    // The key size comes from the file, so it has to match before the keys are read as
    // veTKEventKey below.
    if (e->keys->keySize != static_cast<int32_t>(sizeof(veTKEventKey)))
        return Fail(e, " events: key size is not 8");
    // Put in time order as the text form is: a tool that writes the events
    // in the order they were made loses nothing.
    if (!veTKArray_SortByTime(e->keys))
        return Fail(e, " events: two events at one time");
    // Runs after the sort, so the event number in the message is the place in time order, not in
    // the file.
    for (int32_t i = 0; i < e->keys->count; ++i) {
        const int32_t offset = static_cast<const veTKEventKey*>(veTKArray_GetElementConst(e->keys, i))->textOffset;
        // The search covers the stored data alone, without the extra zero byte. With the bytes
        // 'a', 'b', 0, 'c', offset 1 gives "b" but offset 3 is refused, as nothing ends that text.
        // With no data at all, any event is refused.
        if (offset < 0 || offset >= dataSize || !std::memchr(e->data + offset, 0, static_cast<size_t>(dataSize - offset))) {
            char text[64];
            std::snprintf(text, sizeof(text), " events: text of event %d outside the data", i);
            return Fail(e, text);
        }
    }
    return e;
}
} // namespace

// An unknown tag is not an error: it gives an empty track, with its four bytes already taken from
// the file. Null means that reading or memory failed.
veTKEvents* veTKEvents_Read(veVFile* file)
{
    char tag[4];
    if (!veActorIo::ReadBytes(file, tag, 4))
        return Fail(nullptr, nullptr);
    veTKEvents* e = nullptr;
    if (std::memcmp(tag, "TKEV", 4) == 0)
        e = ReadText(file);
    else if (std::memcmp(tag, "TKEB", 4) == 0)
        e = ReadBinary(file);
    else
        return NewTrack();
    if (!e)
        VE_ERROR(kModule, nullptr);
    return e;
}

void veTKEvents_Destroy(veTKEvents** events)
{
    if (!events || !*events)
        return;
    // The parts go before the track that points to them.
    veHeap_Free((*events)->data);
    veTKArray_Destroy(&(*events)->keys);
    veHeap_Free(*events);
    *events = nullptr;
}

int32_t veTKEvents_GetCount(const veTKEvents* events)
{
    return events ? veTKArray_GetCount(events->keys) : 0;
}

// Either output may be null, and on a 0 result neither is written. The text is not copied: it
// belongs to the track and is valid until veTKEvents_Destroy.
int veTKEvents_GetEvent(const veTKEvents* events, int32_t index, float* time, const char** text)
{
    if (!events || index < 0 || index >= veTKEvents_GetCount(events))
        return 0;
    const veTKEventKey* k = static_cast<const veTKEventKey*>(veTKArray_GetElementConst(events->keys, index));
    if (time)
        *time = k->time;
    if (text)
        *text = events->data ? events->data + k->textOffset : "";
    return 1;
}
