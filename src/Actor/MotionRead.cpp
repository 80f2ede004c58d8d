// The two file forms of a motion: "MOTN" (text, keyword lines) and "MTNB"
// (binary). Both make leaves only; compounds are built in memory.
#include "Actor/Motion.h"

#include "Actor/ActorIo.h"
#include "Actor/Path.h"
#include "Actor/StrBlock.h"
#include "Actor/TKEvents.h"
#include "Base/Error.h"
#include "Base/Heap.h"

#include <cstdio>
#include <cstring>

namespace {
const char* const kModule = "Actor\\motion";

// Room for 255 characters and the terminator, the limit the error for an overlong keyword line
// reports.
constexpr uint32_t kLineSize = 256;
// The two forms treat this differently: text of an older version gives an empty leaf, while the
// binary form has to match it exactly.
constexpr int32_t kVersion = 0xF0;
constexpr int kCountedKeywords = 6;
// The smallest path (a binary head with no channel) bounds how many paths
// a file can still hold.
constexpr uint64_t kMinPathBytes = 4;

// Lets a reader free, log and return in one statement. The pointer comes by value, so the caller's
// own copy is not cleared and must not be used afterwards; callers with nothing created yet pass
// null.
veMotion* Fail(veMotion* m, const char* text)
{
    veMotion_Destroy(&m);
    VE_ERROR(kModule, text);
    return nullptr;
}

// Reads count paths into the leaf; the leaf holds the paths read so far, so
// destroying it after a failure frees them.
int ReadPaths(veVFile* file, veMotion* m, int64_t count)
{
    // The check comes before the count sizes the allocation: 1000 paths need at least 4000 bytes
    // still in the file.
    if (count < 0 || !veActorIo::CountFits(file, count, kMinPathBytes)) {
        VE_ERROR(kModule, " motion: path count past the file");
        return 0;
    }
    if (count == 0)
        return 1;
    m->paths = static_cast<vePath**>(veHeap_AllocateClear(sizeof(vePath*) * static_cast<size_t>(count)));
    if (!m->paths) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    for (int64_t i = 0; i < count; ++i) {
        vePath* p = vePath_Read(file);
        if (!p) {
            char text[48];
            std::snprintf(text, sizeof(text), " motion: path %lld", static_cast<long long>(i));
            VE_ERROR(kModule, text);
            return 0;
        }
        m->paths[i] = p;
        // Raised after the slot is filled, so count covers filled slots alone: if path 3 fails,
        // count is 3 and slots 0 to 2 are the ones held.
        m->count = static_cast<int32_t>(i + 1);
    }
    return 1;
}

// The checksum that picks posing by joint index is recomputed from the
// names the motion holds: a stored value that matched a pose without
// naming its joints in order would pose the wrong joints.
void FinishLeaf(veMotion* m)
{
    m->nameChecksum = m->names ? veStrBlock_GetChecksum(m->names) : 0;
    // The result is ignored because the order is a shortcut: without it names are searched one by
    // one, which is slower but finds the same paths.
    if (m->names)
        veMotion_IndexNames(m);
}

// Asked about lines that were cut at the buffer's size, to tell a line the reader needs from one
// it may skip.
int IsKeywordLine(const char* line, const char* const (&counted)[kCountedKeywords])
{
    if (veActorIo::AfterKeyword(line, "NameID"))
        return 1;
    for (const char* keyword : counted)
        if (veActorIo::AfterKeyword(line, keyword))
            return 1;
    return 0;
}

// Runs after the tag. The six counted keywords may come in any order, each once, and a block
// follows the line that announces it. Reading stops at the sixth, so a NameID line after that is
// not seen.
veMotion* ReadText(veVFile* file)
{
    char line[kLineSize];
    int32_t version = 0;
    if (!veActorIo::ReadLine(file, line, sizeof(line)) || !veActorIo::ParseVersion(line, &version))
        return Fail(nullptr, "motion: bad version line");
    veMotion* m = veMotion_Create(0);
    if (!m)
        return Fail(nullptr, nullptr);
    veMotion_InitLeaf(m);
    // An older file yields an empty leaf, and nothing past its version line is read.
    if (version < kVersion)
        return m;
    static const char* const kCounted[kCountedKeywords] = {"MaintainNames", "PathCount", "NameChecksum",
                                                           "Events",        "NameArray", "PathArray"};
    // Bit k stands for kCounted[k]: PathCount, at index 1, sets the value 2.
    unsigned seen = 0;
    int counted = 0;
    while (counted < kCountedKeywords) {
        int cut = 0;
        if (!veActorIo::ReadLineHead(file, line, sizeof(line), &cut))
            return Fail(m, "motion: keyword lines end early");
        // An unknown line is skipped at any length, but a cut keyword line fails, since its value
        // or name could be incomplete.
        if (cut && !IsKeywordLine(line, kCounted))
            continue;
        if (cut)
            return Fail(m, "motion: keyword line longer than 255 characters");
        if (veActorIo::AfterKeyword(line, "NameID")) {
            veActorIo::StripLineEnd(line);
            // Seven skips "NameID" and one separator, so "NameID Walk" gives "Walk". The line end
            // is stripped first so that it cannot pass for a name.
            if (std::strlen(line) > 7 && !veMotion_SetName(m, line + 7))
                return Fail(m, nullptr);
            continue;
        }
        int which = -1;
        const char* rest = nullptr;
        // The loop stops at the first match, which keeps rest pointing at that keyword's value.
        for (int k = 0; k < kCountedKeywords && which < 0; ++k)
            if ((rest = veActorIo::AfterKeyword(line, kCounted[k])))
                which = k;
        if (which < 0)
            continue;
        // A second Events, NameArray or PathArray line would overwrite a pointer the motion
        // already owns.
        if (seen & (1u << which))
            return Fail(m, "motion: keyword repeated");
        seen |= 1u << which;
        ++counted;
        int value = 0;
        if (std::sscanf(rest, "%d", &value) != 1)
            return Fail(m, "motion: keyword value does not convert");
        switch (which) {
        case 0: m->keepsNames = value; break;
        case 1: break;  // the paths held are what counts
        case 2: break;  // recomputed from the names
        case 3:
            if (value && !(m->events = veTKEvents_Read(file)))
                return Fail(m, nullptr);
            break;
        case 4:
            if (value && !(m->names = veStrBlock_Read(file)))
                return Fail(m, nullptr);
            break;
        default:
            // Here the value is the number of paths that follow, not a flag as for Events and
            // NameArray.
            if (!ReadPaths(file, m, value))
                return Fail(m, nullptr);
            break;
        }
    }
    FinishLeaf(m);
    return m;
}

veMotion* ReadBinary(veVFile* file)
{
    int32_t version = 0;
    uint32_t word = 0;
    if (!veActorIo::ReadI32(file, &version) || version != kVersion)
        return Fail(nullptr, "motion: bad version");
    if (!veActorIo::ReadU32(file, &word))
        return Fail(nullptr, nullptr);
    // The word packs three fields: 0x02010005 is a name of 5 bytes, keepsNames 1 and type 2, a
    // leaf.
    const uint32_t nameLength = word & 0xFFFFu;
    const int32_t keepsNames = (word >> 16) & 1u;
    const uint32_t type = word >> 24;
    if (type == veMotionType_Compound)
        return Fail(nullptr, "motion: compound motions are not read");
    veMotion* m = veMotion_Create(keepsNames);
    if (!m)
        return Fail(nullptr, nullptr);
    if (nameLength > 0) {
        // The stored length counts a terminator that may be missing.
        m->name = static_cast<char*>(veHeap_AllocateClear(nameLength + 1));
        if (!m->name || !veActorIo::ReadBytes(file, m->name, nameLength))
            return Fail(m, nullptr);
    }
    // A type other than leaf or compound has nothing more to read after its name.
    if (type != veMotionType_Leaf)
        return m;
    veMotion_InitLeaf(m);
    // The checksum is read to move past it; FinishLeaf sets the one that is kept.
    int32_t pathCount = 0, checksum = 0;
    uint32_t flags = 0;
    if (!veActorIo::ReadI32(file, &pathCount) || !veActorIo::ReadI32(file, &checksum) || !veActorIo::ReadU32(file, &flags))
        return Fail(m, nullptr);
    // Bit 0 announces events and bit 1 names; with flags 3 the events come first, then the names,
    // then the paths.
    if ((flags & 1u) && !(m->events = veTKEvents_Read(file)))
        return Fail(m, nullptr);
    if ((flags & 2u) && !(m->names = veStrBlock_Read(file)))
        return Fail(m, nullptr);
    if (!ReadPaths(file, m, pathCount))
        return Fail(m, nullptr);
    FinishLeaf(m);
    return m;
}
} // namespace

// The caller owns the result, and one veMotion_Destroy frees it, as no extra reference has been
// taken.
veMotion* veMotion_Read(veVFile* file)
{
    char tag[4];
    if (!veActorIo::ReadBytes(file, tag, 4))
        return Fail(nullptr, nullptr);
    veMotion* m = nullptr;
    if (std::memcmp(tag, "MOTN", 4) == 0)
        m = ReadText(file);
    else if (std::memcmp(tag, "MTNB", 4) == 0)
        m = ReadBinary(file);
    else
        return Fail(nullptr, "motion: neither \"MOTN\" nor \"MTNB\"");
    if (!m)
        VE_ERROR(kModule, nullptr);
    return m;
}
