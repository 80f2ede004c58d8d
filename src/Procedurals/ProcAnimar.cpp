// "Animar" plays a texture as a flip-book of numbered picture files,
// "bmp\texturas\<name><n>.bmp" (with an optional "a_" alpha file), at a
// fixed frame time, for a number of cycles or endlessly, started and
// stopped by name from level commands. "SetFormat" converts a texture once,
// at level load, to another pixel format.
#include <cstring>

#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Game/Client.h"
#include "Game/GameGlobals.h"
#include "Procedurals/BmUtil.h"
#include "Procedurals/ProcText.h"
#include "Procedurals/ProcTypes.h"
#include "Vfs/Vfs.h"

// Level commands reach the running flip-books through one queue that all instances share:
// ProcAnim_QueueSwitch appends a name and a playing flag, and AnimarAnimate takes out the entries
// for its own name before it looks at its clock. AnimarCreate ties an instance to the 8-bit
// texture of its slot; when a frame falls due, ShowFrame loads its file anew and copies it into
// level 0 of that texture. SetFormat does all its work in SetFormatCreate, and its Animate only
// reports success.
AnimSwitchQueue AnimSwitches;

namespace {

constexpr const char* kAnimarSource = "Picsproc";
constexpr const char* kSetFormatSource = "setformat";
constexpr const char* kSeparators = " ,\n\r";
constexpr int kNewSide = 256;
constexpr uint8_t kKeyIndex = 255;
constexpr size_t kPathSize = 128;
constexpr int kLastFormat = 23;

// ---- Animar ----

void FramePaths(const AnimarInstance* a, int32_t number, char* picture, char* alpha)
{
    veStr_Format(picture, kPathSize, "bmp\\texturas\\%s%d.bmp", a->name, number);
    veStr_Format(alpha, kPathSize, "bmp\\texturas\\a_%s%d.bmp", a->name, number);
}

// A name whose files would lie outside the textures folder, or that does
// not fit its buffer, is refused.
bool SafeName(const char* word, size_t length)
{
    if (length == 0 || length >= kAnimarNameSize)
        return false;
    char name[kAnimarNameSize];
    veStr_CopyN(name, sizeof name, word, length);
    char path[kPathSize];
    // The check needs a whole path, so number 0 stands in for all frames, whose paths differ only
    // in that number.
    veStr_Format(path, sizeof path, "bmp\\texturas\\%s0.bmp", name);
    static const char* const kFolders[] = {"bmp\\texturas", nullptr};
    return Client_SafeResourceName(path, sizeof path, kFolders, nullptr) != 0;
}

// Without a main file system every file counts as missing; ShowFrame then uses no alpha file and
// loads the picture from disk.
bool FileExists(const char* name)
{
    veVFile* fs = veVfs_GetMainSystem();
    return fs && veVfs_FileExists(fs, name);
}

// The next parameter word; at the end of the text, the critical error of
// that word's code and false.
bool NextParam(ProcWords& words, const char* code, const char** w, size_t* n)
{
    if (words.Next(w, n))
        return true;
    Game_Error("[ERROR %s] Faltan par\xE1metros en el fichero .prc para texturas animadas.\n", code);
    return false;
}

// The critical error of the first missing word; false when one is missing.
bool ReadAnimarParams(AnimarInstance* a, const char* params)
{
    // The order is name, frame count, frame time, repeat count, playing flag, as in "fuego, 8,
    // 0.1, 2, true".
    ProcWords words(params, kSeparators);
    const char* w;
    size_t n;
    if (!NextParam(words, "1A", &w, &n))
        return false;
    if (!SafeName(w, n))
        return false;
    veStr_CopyN(a->name, sizeof a->name, w, n);
    if (!NextParam(words, "1B", &w, &n))
        return false;
    a->frameCount = ProcText_Int(w, n);
    if (!NextParam(words, "1C", &w, &n))
        return false;
    a->frameTime = static_cast<float>(ProcText_Real(w, n));
    if (!NextParam(words, "1B", &w, &n))
        return false;
    a->repeatCount = ProcText_Int(w, n);
    if (!NextParam(words, "1D", &w, &n))
        return false;
    a->playing = ProcText_Is(w, n, "true") ? 1 : 0;
    a->repeatsLeft = a->repeatCount;
    a->frame = 0;
    return true;
}

void* AnimarCreate(veBitmap** slot, const char* params)
{
    if (!slot)
        return nullptr;
    AnimarInstance* a = static_cast<AnimarInstance*>(veHeap_AllocateClear(sizeof(AnimarInstance)));
    if (!a)
        return nullptr;
    const bool made = *slot == nullptr;
    if (made)
        *slot = veBitmap_Create(1, kNewSide, kNewSide, vePixelFormat_8BitPal);
    else
        veBitmap_AddReference(*slot);
    // Set before the first step that can fail, so that ProcFire_Destroy finds the reference to
    // release.
    a->bitmap = *slot;
    bool ok = a->bitmap && veBitmap_SetFormat(nullptr, a->bitmap, vePixelFormat_8BitPal, 1, kKeyIndex);
    if (ok) {
        veBitmap_ClearMipmaps(a->bitmap);
        veBitmap_SetPreferredFormat(a->bitmap, vePixelFormat_4444ARGB);
        ok = ReadAnimarParams(a, params);
    }
    if (!ok) {
        // The instance holds the only reference to a texture made here, so the slot must not keep
        // its pointer once that reference is released.
        if (made)
            *slot = nullptr;
        ProcFire_Destroy(a);
        return nullptr;
    }
    return a;
}

// Entries are applied in queue order, so of two switches for one name the later decides. The first
// instance that matches an entry removes it; entries for other names stay queued.
void ApplySwitches(AnimarInstance* a)
{
    AnimSwitchQueue& q = AnimSwitches;
    if (q.count > kAnimMaxSwitches)
        q.count = kAnimMaxSwitches;
    int i = 0;
    while (i < q.count) {
        AnimSwitch& s = q.entries[i];
        if (s.name[0] == '\0' || veStr_ICompare(s.name, a->name) != 0) {
            ++i;
            continue;
        }
        a->playing = s.playing;
        // The next entry moves into position i, so i is not advanced here.
        std::memmove(&q.entries[i], &q.entries[i + 1], sizeof(AnimSwitch) * static_cast<size_t>(q.count - i - 1));
        --q.count;
        q.entries[q.count] = AnimSwitch{};
    }
}

// Shows picture file number n; 0 when it cannot be loaded or the texture
// cannot be locked.
int ShowFrame(AnimarInstance* a, int32_t number)
{
    char picture[kPathSize], alpha[kPathSize];
    FramePaths(a, number, picture, alpha);
    veBitmap* rec = nullptr;
    if (!veBitmap_LockForWriteFormat(a->bitmap, vePixelFormat_8BitPal, &rec))
        return 0;
    veVFile* fs = veVfs_GetMainSystem();
    veBitmap* loaded = FileExists(alpha) ? veBmUtil_LoadWithAlpha(picture, fs, alpha) : veBmUtil_LoadBitmap(picture, fs);
    if (!loaded) {
        veBitmap_Unlock(rec, 0);
        char text[kPathSize + 64];
        veStr_Format(text, sizeof text, " [ERROR_SEC] Al crear la textura animada: %s\n", picture);
        veError_Add(kAnimarSource, __LINE__, text);
        return 0;
    }
    const int copied = veBitmap_BlitMip(loaded, 0, 0, 0, rec, 0, 0, 0, -1, -1);
    veBitmap_Destroy(&loaded);
    // Unlock stands first in the expression so that the lock is released even when the copy
    // failed.
    return veBitmap_Unlock(rec, copied ? 1 : 0) && copied;
}

// The call after a shown frame sets the next due time, counted from its own clock. With frameTime
// 0.1 and steps of 0.04, the first call sets due to 0.14 and the fourth, at 0.16, shows a frame;
// the fifth sets due to 0.30 and the eighth, at 0.32, shows the next.
int AnimarAnimate(void* instance, float step)
{
    AnimarInstance* a = static_cast<AnimarInstance*>(instance);
    if (!a)
        return 1;
    if (AnimSwitches.count > 0)
        ApplySwitches(a);
    a->elapsed += step;
    if (a->due == 0.0f)
        a->due = a->elapsed + a->frameTime;
    // A stopped animation keeps a due time that has passed, so the call that applies its start
    // switch also shows a frame.
    if (a->due > a->elapsed || !a->playing)
        return 1;
    ++a->frame;
    a->due = 0.0f;
    int32_t number = a->frame;
    // With frameCount 3 and repeatCount 2 the pictures run 1, 2, 3, 1, 2, 3 and then 0, where
    // playing ends. A repeatCount of 0 or less skips the countdown and loops endlessly.
    if (a->frame > a->frameCount) {
        a->frame = 1;
        number = 1;
        if (a->repeatCount > 0 && --a->repeatsLeft == 0) {
            a->repeatsLeft = a->repeatCount;
            a->playing = 0;
            number = 0;
            char picture[kPathSize], alpha[kPathSize];
            FramePaths(a, 0, picture, alpha);
            // Picture 0 is optional; without it the last frame stays on the texture.
            if (!FileExists(picture))
                return 1;
        }
    }
    return ShowFrame(a, number);
}

const ProcDescriptor kAnimar = {kProcVersion, {'c', 'O', 'r', 'P'}, "Animar", AnimarCreate, ProcFire_Destroy,
                                AnimarAnimate};

// ---- SetFormat ----

struct SetFormatInstance {
    veBitmap* bitmap;  // one reference held; first, for ProcFire_Destroy
};

void* SetFormatCreate(veBitmap** slot, const char* params)
{
    if (!slot || !*slot)
        return nullptr;
    const int32_t format = params ? ProcText_Int(params, std::strlen(params)) : vePixelFormat_4444ARGB;
    if (format < 0 || format > kLastFormat)
        return nullptr;
    SetFormatInstance* s = static_cast<SetFormatInstance*>(veHeap_AllocateClear(sizeof(SetFormatInstance)));
    if (!s)
        return nullptr;
    veBitmap_AddReference(*slot);
    s->bitmap = *slot;
    const vePixelFormat wanted = static_cast<vePixelFormat>(format);
    // This must precede the conversion: a source format without alpha bits would otherwise bring
    // no alpha of its own into the new format.
    if (vePixelFormat_GetAlphaMask(wanted) != 0 && vePixelFormat_GetAlphaMask(s->bitmap->info.format) == 0)
        veBmUtil_AlphaFromGrey(s->bitmap);
    // A failed conversion is only logged; the instance is still returned and keeps its reference.
    if (!veBitmap_ConvertFormat(s->bitmap, wanted))
        veError_Add(kSetFormatSource, __LINE__, " [ERROR_SEC] Asignando formato gr\xE1" "fico en textura.");
    return s;
}

int SetFormatAnimate(void*, float)
{
    return 1;
}

const ProcDescriptor kSetFormat = {kProcVersion, {'c', 'O', 'r', 'P'}, "SetFormat", SetFormatCreate, ProcFire_Destroy,
                                   SetFormatAnimate};

} // namespace

// Returns 0 for a null name or a full queue, and the switch is then dropped.
int ProcAnim_QueueSwitch(const char* name, int playing)
{
    AnimSwitchQueue& q = AnimSwitches;
    if (!name || q.count < 0 || q.count >= kAnimMaxSwitches)
        return 0;
    AnimSwitch& s = q.entries[q.count++];
    veStr_Copy(s.name, sizeof s.name, name);
    s.playing = playing;
    return 1;
}

const ProcDescriptor* ProcAnimar_GetDescriptor(void)
{
    return &kAnimar;
}

const ProcDescriptor* ProcSetFormat_GetDescriptor(void)
{
    return &kSetFormat;
}
