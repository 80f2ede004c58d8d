/*
 * Reads, builds, grows and searches lists of short strings kept in a single heap allocation.
 * veStrBlock_Read picks a reader by a four-byte tag: the binary reader checks the stored image in
 * place, while the text reader gathers lines and hands them to veStrBlock_CreateFrom. The block
 * stores no data size, so it is worked out from the last string; this makes tight packing in index
 * order a rule that the readers, the builder and the append must all keep. For {"ab", "c"} the
 * offsets are 8 and 11 and the data size is 13.
 */
#include "Actor/StrBlock.h"

#include "Actor/ActorIo.h"
#include "Base/Error.h"
#include "Base/Heap.h"

#include <cstdio>
#include <cstring>

namespace {
const char* const kModule = "Actor\\strblock";

// Block bytes above which a name list is surely garbage.
constexpr int64_t kMaxDataSize = 0x1000000;

// The table starts right behind the head, and offsets count from there, so Offsets and Table give
// the same address under two types.
int32_t* Offsets(veStrBlock* b) { return reinterpret_cast<int32_t*>(b + 1); }
const int32_t* Offsets(const veStrBlock* b) { return reinterpret_cast<const int32_t*>(b + 1); }
const char* Table(const veStrBlock* b) { return reinterpret_cast<const char*>(b + 1); }

veStrBlock* ReadBinary(veVFile* file)
{
    int32_t count = 0, dataSize = 0;
    if (!veActorIo::ReadI32(file, &count) || !veActorIo::ReadI32(file, &dataSize)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    // The count is widened to 64 bits before the multiplication so that a huge one cannot wrap
    // past the test. Checking the size against the bytes left comes before the allocation, so a
    // garbled size asks for no memory.
    if (count < 0 || dataSize < 0 || dataSize > kMaxDataSize || static_cast<int64_t>(count) * 4 > dataSize ||
        (count == 0) != (dataSize == 0) || static_cast<uint64_t>(dataSize) > veActorIo::BytesLeft(file)) {
        VE_ERROR(kModule, " strings: count or data size past the block");
        return nullptr;
    }
    veStrBlock* b = static_cast<veStrBlock*>(veHeap_Allocate(sizeof(veStrBlock) + static_cast<size_t>(dataSize)));
    if (!b) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    b->count = count;
    if (!veActorIo::ReadBytes(file, b + 1, static_cast<uint32_t>(dataSize))) {
        veHeap_Free(b);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    // The layout must be exactly the one the block keeps in memory: each
    // string right after the one before it, terminated, no longer than a
    // string the block could have been given, and nothing after the last.
    const char* data = Table(b);
    int32_t* offsets = Offsets(b);
    int32_t expected = count * 4;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&offsets[i]);
        // Offsets are stored low byte first; putting them together from bytes gives the same value
        // on a host of either byte order, and the result replaces the raw entry in place.
        const int32_t at = static_cast<int32_t>(raw[0] | (raw[1] << 8) | (raw[2] << 16) | (static_cast<uint32_t>(raw[3]) << 24));
        offsets[i] = at;
        // Comparing with the expected offset first also rules out negative and overlapping
        // offsets, so the search starts inside the data and stops at its end.
        const void* end = at == expected && at < dataSize ? std::memchr(data + at, 0, static_cast<size_t>(dataSize - at)) : nullptr;
        const int32_t len = end ? static_cast<int32_t>(static_cast<const char*>(end) - (data + at)) : 0;
        if (!end || len >= kStrBlockMaxString) {
            char text[64];
            std::snprintf(text, sizeof(text), " strings: string %d misplaced or unterminated", i);
            veHeap_Free(b);
            VE_ERROR(kModule, text);
            return nullptr;
        }
        expected = at + len + 1;
    }
    // Bytes after the last string would be lost to veStrBlock_GetDataSize, which stops at that
    // string's terminator.
    if (expected != dataSize && count > 0) {
        veHeap_Free(b);
        VE_ERROR(kModule, " strings: data size does not end at the last string");
        return nullptr;
    }
    return b;
}

veStrBlock* ReadText(veVFile* file)
{
    char line[256];
    int32_t version = 0;
    if (!veActorIo::ReadLine(file, line, 32) || !veActorIo::ParseVersion(line, &version)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    // Made ahead of the version test because a version below 0xF0 has no list to read here: the
    // empty block is then the result, and no further line is taken from the file.
    veStrBlock* b = veStrBlock_Create();
    if (!b) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    if (version < 0xF0)
        return b;
    const char* rest = nullptr;
    for (;;) {
        int cut = 0;
        if (!veActorIo::ReadLineHead(file, line, 255, &cut)) {
            veStrBlock_Destroy(&b);
            VE_ERROR(kModule, " strings: no \"Strings\" line");
            return nullptr;
        }
        if ((rest = veActorIo::AfterKeyword(line, "Strings"))) {
            // A cut line matters just here, where the count is parsed from it; other long lines
            // are skipped on the way to the keyword.
            if (cut) {
                veStrBlock_Destroy(&b);
                VE_ERROR(kModule, " strings: \"Strings\" line longer than 254 characters");
                return nullptr;
            }
            break;
        }
    }
    int count = 0;
    // The count is held against the file at one byte per string before it sizes the two arrays
    // below.
    if (std::sscanf(rest, "%d", &count) != 1 || count < 0 || !veActorIo::CountFits(file, count, 1)) {
        veStrBlock_Destroy(&b);
        VE_ERROR(kModule, " strings: bad count");
        return nullptr;
    }
    // Destroying also sets b to null, which the shared exit below relies on: if gathering fails, b
    // is still null there and nothing is freed twice.
    veStrBlock_Destroy(&b);
    // The lines are gathered first and made into the block at once:
    // appending them one by one would cost time quadratic in their number.
    char* text = nullptr;
    size_t used = 0, room = 0;
    // At least one slot, so that an empty list does not ask for zero bytes and have a null result
    // taken for a failure.
    const size_t slots = static_cast<size_t>(count > 0 ? count : 1);
    const char** strings = static_cast<const char**>(veHeap_Allocate(sizeof(const char*) * slots));
    // Start positions are kept as offsets because text may move whenever it grows; pointers are
    // made from them once the last line is in.
    size_t* starts = static_cast<size_t*>(veHeap_Allocate(sizeof(size_t) * slots));
    bool ok = strings && starts;
    for (int i = 0; ok && i < count; ++i) {
        if (!veActorIo::ReadLine(file, line, 255)) {
            ok = false;
            break;
        }
        veActorIo::StripLineEnd(line);
        const size_t len = std::strlen(line);
        if (used + len + 1 > room) {
            // Doubling keeps the copying linear overall, and adding len + 1 makes the new line fit
            // in one step. A first line of 5 characters gives 256 + 6 = 262 bytes.
            const size_t grown = (room ? room * 2 : 256) + len + 1;
            char* bigger = static_cast<char*>(veHeap_Realloc(text, grown));
            if (!bigger) {
                ok = false;
                break;
            }
            text = bigger;
            room = grown;
        }
        std::memcpy(text + used, line, len + 1);
        starts[i] = used;
        used += len + 1;
    }
    if (ok) {
        for (int i = 0; i < count; ++i)
            strings[i] = text + starts[i];
        b = veStrBlock_CreateFrom(strings, count);
    }
    // The new block holds its own copies, so the gathering buffers go on success and failure
    // alike.
    veHeap_Free(text);
    veHeap_Free(strings);
    veHeap_Free(starts);
    if (!ok || !b) {
        veStrBlock_Destroy(&b);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    return b;
}
} // namespace

veStrBlock* veStrBlock_Create(void)
{
    veStrBlock* b = static_cast<veStrBlock*>(veHeap_Allocate(sizeof(veStrBlock)));
    if (!b) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    b->count = 0;
    return b;
}

// Works in two passes, one to measure and one to copy, so a string that is too long is refused
// before anything is allocated.
veStrBlock* veStrBlock_CreateFrom(const char* const* strings, int32_t count)
{
    if (count < 0 || (count > 0 && !strings)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    uint64_t bytes = 4ull * static_cast<uint64_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        const size_t len = std::strlen(strings[i] ? strings[i] : "");
        if (len >= static_cast<size_t>(kStrBlockMaxString)) {
            VE_ERROR(kModule, nullptr);
            return nullptr;
        }
        bytes += len + 1;
    }
    // This limit also keeps the int32 offsets computed below from overflowing.
    if (bytes > static_cast<uint64_t>(kMaxDataSize)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    veStrBlock* b = static_cast<veStrBlock*>(veHeap_Allocate(sizeof(veStrBlock) + static_cast<size_t>(bytes)));
    if (!b) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    b->count = count;
    char* table = reinterpret_cast<char*>(b + 1);
    int32_t* offsets = Offsets(b);
    int32_t at = count * 4;
    for (int32_t i = 0; i < count; ++i) {
        const char* s = strings[i] ? strings[i] : "";
        const size_t len = std::strlen(s);
        offsets[i] = at;
        std::memcpy(table + at, s, len + 1);
        at += static_cast<int32_t>(len + 1);
    }
    return b;
}

void veStrBlock_Destroy(veStrBlock** block)
{
    if (!block || !*block)
        return;
    veHeap_Free(*block);
    *block = nullptr;
}

int32_t veStrBlock_GetCount(const veStrBlock* block)
{
    return block ? block->count : 0;
}

const char* veStrBlock_GetString(const veStrBlock* block, int32_t index)
{
    if (!block || index < 0 || index >= block->count)
        return nullptr;
    // The pointer leads into the block itself, so it goes stale when veStrBlock_Append moves the
    // block or veStrBlock_Destroy frees it.
    return Table(block) + Offsets(block)[index];
}

// Takes the last string's offset plus its length and terminator, 11 + 1 + 1 = 13 for {"ab", "c"}.
// It holds because the last string by index is also the last in memory.
int32_t veStrBlock_GetDataSize(const veStrBlock* block)
{
    if (!block || block->count <= 0)
        return 0;
    const int32_t last = Offsets(block)[block->count - 1];
    return last + static_cast<int32_t>(std::strlen(Table(block) + last)) + 1;
}

// Walks the strings in order, so the cost grows with the list and duplicates give the lowest
// index. On a miss *index is left untouched.
int veStrBlock_FindIndex(const veStrBlock* block, const char* name, int32_t* index)
{
    if (!block || !name)
        return 0;
    for (int32_t i = 0; i < block->count; ++i)
        if (std::strcmp(Table(block) + Offsets(block)[i], name) == 0) {
            if (index)
                *index = i;
            return 1;
        }
    return 0;
}

int veStrBlock_Append(veStrBlock** block, const char* text)
{
    if (!block || !*block || !text) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const size_t len = std::strlen(text);
    if (len >= static_cast<size_t>(kStrBlockMaxString)) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    const int32_t oldSize = veStrBlock_GetDataSize(*block);
    const int32_t count = (*block)->count;
    const size_t newSize = sizeof(veStrBlock) + static_cast<size_t>(oldSize) + 4 + len + 1;
    veStrBlock* b = static_cast<veStrBlock*>(veHeap_Realloc(*block, newSize));
    if (!b) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    char* table = reinterpret_cast<char*>(b + 1);
    // Appending "d" to {"ab", "c"} moves the 5 string bytes from 8 to 12, turns offsets 8 and 11
    // into 12 and 15, and puts the new string at 13 + 4 = 17. The two ranges overlap, hence
    // memmove, and it must run before the new table entry is written over the first string's old
    // place.
    const size_t tableBytes = static_cast<size_t>(count) * 4;
    // The strings move up by one table entry.
    std::memmove(table + tableBytes + 4, table + tableBytes, static_cast<size_t>(oldSize) - tableBytes);
    int32_t* offsets = Offsets(b);
    for (int32_t i = 0; i < count; ++i)
        offsets[i] += 4;
    offsets[count] = oldSize + 4;
    std::memcpy(table + oldSize + 4, text, len + 1);
    b->count = count + 1;
    *block = b;
    return 1;
}

// Starting from 0, "ab" gives 3 * 195 = 585, and "c" after it gives 3 * (585 + 99) = 2052. The
// order of strings counts but the order of characters within one does not, so equal checksums do
// not prove equal lists.
int32_t veStrBlock_ExtendChecksum(int32_t checksum, const char* text)
{
    uint32_t sum = 0;
    for (const char* s = text ? text : ""; *s; ++s)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
    return static_cast<int32_t>(3u * (static_cast<uint32_t>(checksum) + sum));
}

int32_t veStrBlock_GetChecksum(const veStrBlock* block)
{
    int32_t c = 0;
    if (!block)
        return 0;
    for (int32_t i = 0; i < block->count; ++i)
        c = veStrBlock_ExtendChecksum(c, Table(block) + Offsets(block)[i]);
    return c;
}

veStrBlock* veStrBlock_Read(veVFile* file)
{
    char tag[4];
    if (!veActorIo::ReadBytes(file, tag, 4)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    veStrBlock* b = nullptr;
    if (std::memcmp(tag, "SBKB", 4) == 0)
        b = ReadBinary(file);
    else if (std::memcmp(tag, "SBLK", 4) == 0)
        b = ReadText(file);
    else
        VE_ERROR(kModule, " strings: unknown tag");
    // Adds a further log entry after the reader's own, so a failed read leaves a trail from the
    // cause outwards.
    if (!b)
        VE_ERROR(kModule, nullptr);
    return b;
}
