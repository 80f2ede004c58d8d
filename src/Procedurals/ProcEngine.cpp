/*
 * Turns the text of a level's procedure list into running texture generators and steps them once
 * per frame. ProcEng_Create registers the descriptors of the current type table, then ReadBlock
 * walks the file entry by entry and hands each one to ProcEng_AddProcedure, which has the matching
 * descriptor create the instance. The text helpers share no state but the file position, so each
 * one's rules on where it leaves the file matter to the next. ProcEng_Animate applies the global
 * switch queue before it steps anything. A replacement type table has to be set before the engine
 * is created, because it is read only then.
 */
#include "Procedurals/ProcEngine.h"

#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Game/GameGlobals.h"
#include "Platform/System.h"
#include "Procedurals/ProcTypes.h"
#include "Vfs/Vfs.h"
#include "World/World.h"

ProcSwitchQueue ProcSwitches;

namespace {

constexpr const char* kSource = "proceng";
constexpr const char kTag[4] = {'c', 'O', 'r', 'P'};

// In the system's type order: the type numbers follow it.
const ProcDescriptorGetter kBuiltInTypes[] = {
    ProcSmoke_GetDescriptor,     ProcFire_GetDescriptor,    ProcPlasma_GetDescriptor,
    BumpMap_GetDescriptor,       ProcParticles_GetDescriptor, ProcWater_GetDescriptor,
    ElectricFx_GetDescriptor,    ProcSetFormat_GetDescriptor, ProcAnimar_GetDescriptor,
    nullptr,
};

// The table is read when an engine is created; an engine that already exists keeps the types it
// registered.
struct ProcEngModule {
    const ProcDescriptorGetter* table = kBuiltInTypes;
};
ProcEngModule Module;

void Log(int line, const char* text)
{
    veError_Add(kSource, line, text);
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int ReadByte(veVFile* f, char* c)
{
    return veVfs_Read(f, 1, c);
}

int SeekTo(veVFile* f, uint32_t position)
{
    // The seek takes a signed offset, so a position above 0x7FFFFFFF is refused instead of turning
    // negative.
    return position <= 0x7FFFFFFFu && veVfs_Seek(f, static_cast<int32_t>(position), veVfsSeek_Set);
}

// One text line with its line end, a CR or CR LF folded into one LF, as the
// file system's line reader gives it, except that a last line without a line
// end is read too: a file whose closing "}" ends it is no syntax error. 0 at
// the end of the file and for a line that does not fit.
int ReadLine(veVFile* f, char* out, size_t size)
{
    size_t n = 0;
    char c = 0;
    while (ReadByte(f, &c)) {
        // Room is kept for this character and the terminator: with a size of 1024 the longest line
        // has 1023 characters, its LF included.
        if (n + 2 > size) {
            out[n] = '\0';
            return 0;
        }
        if (c == '\r') {
            // A CR may stand alone, so the byte read to look for an LF is given back when it
            // belongs to the next line.
            char next = 0;
            if (ReadByte(f, &next) && next != '\n')
                veVfs_Seek(f, -1, veVfsSeek_Current);
            c = '\n';
        }
        out[n++] = c;
        if (c == '\n')
            break;
    }
    out[n] = '\0';
    return n > 0;
}

void RegisterTypes(ProcEngine* e)
{
    for (const ProcDescriptorGetter* g = Module.table; *g && e->typeCount < kProcMaxTypes; ++g) {
        const ProcDescriptor* d = (*g)();
        // A descriptor that fails the check is skipped without a gap, so the types after it move
        // down one number. The tag has no terminator, hence the comparison by size.
        if (!d || d->version != kProcVersion || std::memcmp(d->tag, kTag, sizeof kTag) != 0)
            continue;
        ProcTypeEntry& t = e->types[e->typeCount++];
        t.path[0] = '\0';
        t.library = nullptr;
        t.descriptor = d;
        t.useCount = 0;
    }
}

// The level texture's bitmap slot in the world's list, so that a procedure
// may put another bitmap in its place.
veBitmap** FindTextureSlot(veWorld* world, const char* name)
{
    // The name leads to the bitmap and the bitmap to its record. The address of the record's own
    // field is returned, so a bitmap that a procedure puts there is at once the one the world's
    // list holds.
    veBitmap* bitmap = veWorld_FindBitmap(world, name);
    veWBitmapRecord* record = bitmap ? veWorld_FindBitmapRecord(world, bitmap) : nullptr;
    return record ? &record->bitmap : nullptr;
}

const char* SkipLineSpace(const char* p)
{
    while (*p && IsSpace(*p))
        ++p;
    return p;
}

struct Entry {
    int active;
    char texture[kProcLineSize];
    char procedure[kProcLineSize];
    size_t procedureEnd;  // offset in the line where the procedure name ended
};

// "wbm:" / "wbn:" lines: 1 with the names cut out, 0 for any other line.
int ParseEntry(const char* line, Entry* out)
{
    // For "wbm: lava Fire(F, pow)" the texture is "lava", the procedure is "Fire" and procedureEnd
    // is 14, the offset of the "(".
    const char* p = SkipLineSpace(line);
    if (veStr_INCompare(p, "wbm:", 4) == 0)
        out->active = 1;
    else if (veStr_INCompare(p, "wbn:", 4) == 0)
        out->active = 0;
    else
        return 0;
    p = SkipLineSpace(p + 4);
    const char* t = p;
    while (*p && !IsSpace(*p))
        ++p;
    veStr_CopyN(out->texture, sizeof out->texture, t, static_cast<size_t>(p - t));
    p = SkipLineSpace(p);
    const char* n = p;
    // The name also ends at "(", since the parameter text may follow it without a space.
    while (*p && !IsSpace(*p) && *p != '(')
        ++p;
    veStr_CopyN(out->procedure, sizeof out->procedure, n, static_cast<size_t>(p - n));
    out->procedureEnd = static_cast<size_t>(p - line);
    return 1;
}

// Syntax is still to be reported by the caller; Fatal has already been reported where it arose.
enum class Read { Done, Syntax, Fatal };

Read ReadBlock(ProcEngine* e, veVFile* f)
{
    // A file without this word is valid and gives an engine with no instances.
    if (!ProcEng_FindKeyword(f, "procedurals"))
        return Read::Done;
    if (!ProcEng_FindKeyword(f, "{") || !ProcEng_SkipSpace(f))
        return Read::Syntax;
    char line[kProcLineSize];
    char params[kProcParamsSize];
    Entry entry{};
    for (;;) {
        // A parameter text may run over several lines, so the line buffer serves only for the
        // names. The file is then set back to the end of the procedure name and the parameters are
        // read from there. The offset fits the raw file because the name ends before the line end,
        // the only place where characters are folded.
        uint32_t lineStart = 0;
        if (!veVfs_Tell(f, &lineStart) || !ReadLine(f, line, sizeof line))
            return Read::Syntax;
        // This test comes first, so a "}" anywhere in a line ends the block before the line is
        // looked at as an entry.
        if (std::strchr(line, '}'))
            return Read::Done;
        // Blank lines and lines with another beginning are passed over without an error.
        if (!ParseEntry(line, &entry))
            continue;
        if (!SeekTo(f, lineStart + static_cast<uint32_t>(entry.procedureEnd)))
            return Read::Syntax;
        if (!ProcEng_ReadParams(f, params, sizeof params))
            return Read::Syntax;
        veBitmap** slot = FindTextureSlot(e->world, entry.texture);
        if (!slot) {
            Game_Error("[ERROR] Procesando el fichero .prc de este nivel. La textura '%s' no existe en el nivel.\n",
                       entry.texture);
            return Read::Fatal;
        }
        if (!ProcEng_AddProcedure(e, entry.procedure, params, slot, entry.active)) {
            Game_Error("[ERROR] Procesando el fichero .prc de este nivel. No se ha podido a\xF1"
                       "adir el procedimiento '%s' para la textura '%s' del nivel.\n",
                       entry.procedure, entry.texture);
            return Read::Fatal;
        }
        // Moves on to the next entry or the closing brace. Reaching the end of the file here means
        // the brace is absent, which is a syntax error.
        if (!ProcEng_SkipSpace(f))
            return Read::Syntax;
    }
}

} // namespace

void ProcEng_SetTypeTable(const ProcDescriptorGetter* table)
{
    Module.table = table ? table : kBuiltInTypes;
}

int ProcEng_QueueSwitch(veBitmap* bitmap, int active)
{
    // A negative count is refused too, as it would index in front of the array.
    if (ProcSwitches.count < 0 || ProcSwitches.count >= kProcMaxSwitches)
        return 0;
    ProcSwitches.entries[ProcSwitches.count++] = ProcSwitch{bitmap, active};
    return 1;
}

int ProcEng_SwitchesFull(void)
{
    return ProcSwitches.count >= kProcMaxSwitches ? 1 : 0;
}

int ProcEng_SkipSpace(veVFile* f)
{
    uint32_t start = 0;
    if (!veVfs_Tell(f, &start))
        return 0;
    char c = 0;
    while (ReadByte(f, &c)) {
        // The byte had to be read to be judged, so it is given back and the next read starts with
        // it.
        if (!IsSpace(c))
            return veVfs_Seek(f, -1, veVfsSeek_Current) ? 1 : (SeekTo(f, start), 0);
    }
    SeekTo(f, start);
    return 0;
}

int ProcEng_FindKeyword(veVFile* f, const char* keyword)
{
    const size_t n = keyword ? std::strlen(keyword) : 0;
    uint32_t start = 0;
    if (n == 0 || !veVfs_Tell(f, &start))
        return 0;
    // One byte at a time: a read of several bytes that meets the end of the
    // file still reports success with part of the buffer filled.
    while (ProcEng_SkipSpace(f)) {
        uint32_t attempt = 0;
        if (!veVfs_Tell(f, &attempt))
            break;
        size_t i = 0;
        char c = 0;
        bool read = true;
        // The read flag tells a byte that differs from the end of the file; both end the loop with
        // i below n.
        while (i < n && (read = ReadByte(f, &c)) && veStr_ToLower(c) == veStr_ToLower(keyword[i]))
            ++i;
        if (i == n)
            return 1;
        // A first byte that differs leaves the file where the next attempt starts.
        if (i == 0 && read)
            continue;
        // After a partial match the search resumes one byte past the start of the attempt, not
        // where it failed. Looking for "aab" in "aaab", the first attempt fails at the third byte
        // and the second, from offset 1, matches.
        if (!SeekTo(f, attempt + 1))
            break;
    }
    SeekTo(f, start);
    return 0;
}

int ProcEng_ReadParams(veVFile* f, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = '\0';
    if (!ProcEng_SkipSpace(f))
        return 0;
    char c = 0;
    if (!ReadByte(f, &c))
        return 0;
    // A procedure without parameters is legal: the byte goes back and the text stays empty. White
    // space before the "(" was skipped, line ends included.
    if (c != '(')
        return veVfs_Seek(f, -1, veVfsSeek_Current) ? 1 : 0;
    // Counts open parentheses. "(a(b)c)" gives "a(b)c": the inner ")" lowers the depth to 1 and is
    // stored, the last one lowers it to 0 and ends the text unstored.
    int depth = 1;
    size_t n = 0;
    while (ReadByte(f, &c)) {
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0) {
            out[n] = '\0';
            return 1;
        }
        if (n + 1 >= size) {
            out[n] = '\0';
            return 0;
        }
        out[n++] = c;
    }
    out[n] = '\0';
    return 0;
}

int ProcEng_AddProcedure(ProcEngine* e, const char* procedure, const char* params, veBitmap** bitmap, int active)
{
    if (!e || !procedure || !bitmap)
        return 0;
    // The last slot stays unused: with 256 slots an entry is refused once 255 are taken.
    if (e->instanceCount + 1 >= kProcInstanceSlots) {
        Log(__LINE__, " [ERROR_SEC] Procesando el fichero .prc de este nivel. Alcanzado el n\xFA"
                      "mero m\xE1ximo de procedimientos.");
        return 0;
    }
    ProcTypeEntry* type = nullptr;
    // The first type with the name wins, so the table's order decides between equal names.
    for (int i = 0; i < e->typeCount && !type; ++i)
        if (veStr_ICompare(e->types[i].descriptor->name, procedure) == 0)
            type = &e->types[i];
    char text[128];
    if (!type) {
        veStr_Format(text, sizeof text,
                     " [ERROR_SEC] Procesando el fichero .prc de este nivel. Procedimiento '%s' no disponible en el "
                     "sistema.",
                     procedure);
        Log(__LINE__, text);
        return 0;
    }
    const ProcDescriptor* d = type->descriptor;
    // Create may replace the bitmap behind the pointer, so *bitmap is read for the instance only
    // after this call.
    void* data = d->Create(bitmap, params ? params : "");
    if (!data) {
        veStr_Format(text, sizeof text,
                     " [ERROR_SEC] Procesando el fichero .prc de este nivel. Procedimiento '%s' inv\xE1lido.\n", d->name);
        Log(__LINE__, text);
        return 0;
    }
    if (!*bitmap) {
        // The instance cannot be kept without a texture to animate.
        d->Destroy(data);
        veStr_Format(text, sizeof text,
                     " [ERROR_SEC] Procesando el fichero .prc de este nivel. Texturas inv\xE1lidas del procedimiento "
                     "'%s'.\n",
                     d->name);
        Log(__LINE__, text);
        return 0;
    }
    // A slot is taken only after every check has passed, so a refused procedure leaves the
    // instance list as it was.
    ProcInstance& slot = e->instances[e->instanceCount++];
    slot.descriptor = d;
    slot.data = data;
    slot.bitmap = *bitmap;
    slot.active = active;
    // This reference is the engine's own, apart from what the instance holds; ProcEng_Destroy
    // gives it back.
    veBitmap_AddReference(slot.bitmap);
    ++type->useCount;
    return 1;
}

ProcEngine* ProcEng_Create(veWorld* world, veVFile* file)
{
    // The cleared memory starts both counts at 0, so ProcEng_Destroy can take down an engine at
    // any stage of the reading.
    ProcEngine* e = static_cast<ProcEngine*>(veHeap_AllocateClear(sizeof(ProcEngine)));
    if (!e)
        return nullptr;
    RegisterTypes(e);
    e->world = world;
    if (!file)
        return e;
    switch (ReadBlock(e, file)) {
    case Read::Done:
        return e;
    case Read::Syntax:
        Log(__LINE__, " [ERROR_SEC] Revisa la sintaxis del contenido del fichero .prc de este nivel.");
        // The engine is freed before the critical exit, which need not return.
        ProcEng_Destroy(&e);
        Game_Error("[ERROR] Procesando el fichero .prc de este nivel.\n");
        return nullptr;
    case Read::Fatal:
        break;
    }
    ProcEng_Destroy(&e);
    return nullptr;
}

void ProcEng_Destroy(ProcEngine** engine)
{
    if (!engine || !*engine)
        return;
    ProcEngine* e = *engine;
    // Each instance goes before the engine's reference to its bitmap, and all instances go before
    // the type entries, whose libraries would hold the code being called.
    for (int i = 0; i < e->instanceCount; ++i) {
        ProcInstance& inst = e->instances[i];
        if (inst.descriptor && inst.data)
            inst.descriptor->Destroy(inst.data);
        if (inst.bitmap)
            veBitmap_Destroy(&inst.bitmap);
        inst = ProcInstance{};
    }
    e->instanceCount = 0;
    for (int i = 0; i < e->typeCount; ++i) {
        if (e->types[i].library)
            Plat_LibraryFree(e->types[i].library);
        e->types[i] = ProcTypeEntry{};
    }
    e->typeCount = 0;
    veHeap_Free(e);
    *engine = nullptr;
    // What the level's commands queued and no frame consumed goes with its
    // textures: the bitmaps are freed with the world, and names that no
    // flip-book took would otherwise fill the queue for every later level.
    ProcSwitches = ProcSwitchQueue{};
    AnimSwitches = AnimSwitchQueue{};
}

int ProcEng_Animate(ProcEngine* e, float step)
{
    if (!e)
        return 0;
    // Keeps the scan inside the array whatever the count says.
    const int pending = ProcSwitches.count < kProcMaxSwitches ? ProcSwitches.count : kProcMaxSwitches;
    for (int i = 0; i < e->instanceCount; ++i) {
        ProcInstance& inst = e->instances[i];
        // The scan does not stop at the first match, so the latest switch for a texture wins: on
        // followed by off leaves it off. It runs before the active test, so a texture switched on
        // is animated in this same frame.
        for (int s = 0; s < pending; ++s)
            if (ProcSwitches.entries[s].bitmap == inst.bitmap)
                inst.active = ProcSwitches.entries[s].active;
        if (!inst.active)
            continue;
        // An instance whose texture was not drawn is not stepped at all: its animation pauses and
        // resumes where it stood.
        const veWBitmapRecord* record = veWorld_FindBitmapRecord(e->world, inst.bitmap);
        if (!record || !veWBitmap_DrawnThisFrame(e->world, record))
            continue;
        if (!inst.descriptor->Animate(inst.data, step)) {
            // Returning here leaves the later instances unstepped and the queue filled, so the
            // same switches are applied again on the next call.
            Log(__LINE__, " [ERROR_SEC] Procesando efectos en texturas asignadas en el fichero .prc de este nivel.");
            return 0;
        }
    }
    // Switches that matched no instance are dropped here as well.
    ProcSwitches.count = 0;
    return 1;
}

ProcEngine* ProcEng_CreateLink(veVFile* file, veWorld* world)
{
    return ProcEng_Create(world, file);
}

void ProcEng_DestroyLink(ProcEngine* engine)
{
    // Only the local copy of the pointer is cleared; the caller's own pointer must not be used
    // afterwards.
    ProcEng_Destroy(&engine);
}
