// Actor files and templates: reading an ".act" collection ("Header",
// "Body", "Motions") into a template, and the template's references.
#include "Actor/Actor.h"

#include "Actor/ActorIo.h"
#include "Actor/Body.h"
#include "Actor/Motion.h"
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Vfs/Vfs.h"

#include <cstdio>
#include <cstring>

namespace {
const char* const kModule = "Actor\\actor";

// ReadU32 takes the lowest byte first, so 0x41, the "A", is the first byte in the file.
constexpr uint32_t kHeaderTag = 0x52544341;  // "ACTR"
constexpr int kOpenDirectory = veVfsFlag_Directory | veVfsFlag_ReadOnly;
// Every motion file holds at least its 4-byte tag.
constexpr uint64_t kMinMotionBytes = 4;

// Frees the template whatever its reference count; the callers decide when that is right. It also
// takes one that was only partly read, where the body, the motion array or some of its entries are
// still null.
void FreeTemplate(veActorTemplate* t)
{
    veBody_Destroy(&t->body);
    if (t->motions) {
        for (int32_t i = 0; i < t->motionCount; ++i)
            veMotion_Destroy(&t->motions[i]);
        veHeap_Free(t->motions);
    }
    t->self = nullptr;
    veHeap_Free(t);
}

int ReadBody(veVFile* system, veActorTemplate* t)
{
    veVFile* f = veVfs_OpenFile("Body", system, veVfsFlag_ReadOnly);
    if (!f) {
        VE_ERROR(kModule, " actor: no \"Body\" file");
        return 0;
    }
    veBody* body = veBody_ReadCollection(f);
    veVfs_Close(f);
    if (!body) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // On success the template owns the body. If it is refused, the body still belongs to this
    // function and has to be destroyed here.
    if (!veActor_SetTemplateBody(t, body)) {
        veBody_Destroy(&body);
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    return 1;
}

int ReadMotions(veVFile* file, veVFile* system, veActorTemplate* t)
{
    veVFile* dir = veVfs_OpenFile("Motions", system, kOpenDirectory);
    if (!dir) {
        VE_ERROR(kModule, " actor: no \"Motions\" directory");
        return 0;
    }
    // Opened just to prove that the directory exists, since the motions are opened by path from
    // the collection's root. An actor with no motions needs the directory too.
    veVfs_Close(dir);
    const int32_t count = t->motionCount;
    if (count < 1)
        return 1;
    uint32_t size = 0;
    // Bounds the header's count before memory is allocated for it: a file of 100 bytes can hold at
    // most 25 motions of 4 bytes.
    if (!veVfs_Size(file, &size) || static_cast<uint64_t>(count) > size / kMinMotionBytes) {
        VE_ERROR(kModule, " actor: motion count past the file");
        return 0;
    }
    // Cleared so that FreeTemplate finds null in the entries not yet read when a motion fails
    // partway.
    t->motions = static_cast<veMotion**>(veHeap_AllocateClear(sizeof(veMotion*) * static_cast<size_t>(count)));
    if (!t->motions) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Named from the collection's root, so that a missing motion is
        // never taken from a file of the same name outside the actor.
        char name[32];
        std::snprintf(name, sizeof(name), "Motions\\%d", i);
        veVFile* f = veVfs_OpenFile(name, system, veVfsFlag_ReadOnly);
        char text[48];
        if (!f) {
            std::snprintf(text, sizeof(text), " actor: no motion file %d", i);
            VE_ERROR(kModule, text);
            return 0;
        }
        t->motions[i] = veMotion_Read(f);
        veVfs_Close(f);
        if (!t->motions[i]) {
            std::snprintf(text, sizeof(text), " actor: motion %d unreadable", i);
            VE_ERROR(kModule, text);
            return 0;
        }
    }
    return 1;
}
} // namespace

veActorTemplate* veActor_CreateTemplate(void)
{
    veActorTemplate* t = static_cast<veActorTemplate*>(veHeap_AllocateClear(sizeof(veActorTemplate)));
    if (!t) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    // Marks a live template: veActor_DestroyWithTemplate compares self with the address, and
    // FreeTemplate clears it.
    t->self = t;
    return t;
}

// Reads four 32-bit fields in a fixed order: tag, version, body flag and motion count. The
// template is created after they have passed, so the earlier failures have nothing to free.
veActorTemplate* veActor_ReadHeader(veVFile* file, int32_t* hasBody)
{
    uint32_t tag = 0;
    int32_t version = 0, body = 0, motions = 0;
    if (!veActorIo::ReadU32(file, &tag)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    if (tag != kHeaderTag) {
        VE_ERROR(kModule, " header: no \"ACTR\" tag");
        return nullptr;
    }
    if (!veActorIo::ReadI32(file, &version)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    if (version != kActorVersion) {
        VE_ERROR(kModule, " header: version is not 241");
        return nullptr;
    }
    if (!veActorIo::ReadI32(file, &body) || !veActorIo::ReadI32(file, &motions)) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    if (motions < 0) {
        VE_ERROR(kModule, " header: negative motion count");
        return nullptr;
    }
    veActorTemplate* t = veActor_CreateTemplate();
    if (!t) {
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    // The count is set before the motions are read, so a template from here can have a positive
    // count and no array. The lookups below test motions for that reason.
    t->motionCount = motions;
    if (hasBody)
        *hasBody = body;
    return t;
}

veActorTemplate* veActor_ReadTemplate(veVFile* file)
{
    veVFile* system = veVfs_OpenSystem(file, veVfsKind_Collection, nullptr, nullptr, kOpenDirectory);
    if (!system) {
        VE_ERROR(kModule, " actor: not a collection");
        return nullptr;
    }
    veActorTemplate* t = nullptr;
    int32_t hasBody = 0;
    veVFile* header = veVfs_OpenFile("Header", system, veVfsFlag_ReadOnly);
    if (!header) {
        VE_ERROR(kModule, " actor: no \"Header\" file");
    } else {
        t = veActor_ReadHeader(header, &hasBody);
        veVfs_Close(header);
        if (!t)
            VE_ERROR(kModule, nullptr);
    }
    bool ok = t != nullptr;
    // A header without a body is valid. The template then has none, and veActor_Create refuses it
    // until veActor_SetTemplateBody supplies one.
    if (ok && hasBody)
        ok = ReadBody(system, t) != 0;
    if (ok)
        ok = ReadMotions(file, system, t) != 0;
    // Closed on success and failure alike, once the body and motions have been read through it.
    veVfs_Close(system);
    if (!ok && t) {
        FreeTemplate(t);
        VE_ERROR(kModule, nullptr);
        return nullptr;
    }
    return t;
}

int veActor_SetTemplateBody(veActorTemplate* actorTemplate, veBody* body)
{
    // Refused while instances hold the template, because their poses were built with one joint per
    // bone of the present body.
    if (!actorTemplate || actorTemplate->references > 0) {
        VE_ERROR(kModule, nullptr);
        return 0;
    }
    // The template takes over the new body and destroys the old one. Setting the same body again
    // must not destroy it, hence the test.
    if (actorTemplate->body != body)
        veBody_Destroy(&actorTemplate->body);
    actorTemplate->body = body;
    return 1;
}

// Frees the template when no reference is left, otherwise counts down and returns 0. With two
// instances the owner's call takes 2 to 1, the first veActor_Destroy takes 1 to 0 and the second
// frees the template, so the order of the three calls does not matter.
int veActor_DestroyTemplate(veActorTemplate** actorTemplate)
{
    if (!actorTemplate || !*actorTemplate)
        return 0;
    veActorTemplate* t = *actorTemplate;
    if (t->references > 0) {
        --t->references;
        return 0;
    }
    FreeTemplate(t);
    *actorTemplate = nullptr;
    return 1;
}

veMotion* veActor_GetMotionByName(const veActorTemplate* actorTemplate, const char* name)
{
    if (!actorTemplate || !name || !actorTemplate->motions)
        return nullptr;
    for (int32_t i = 0; i < actorTemplate->motionCount; ++i) {
        veMotion* m = actorTemplate->motions[i];
        // The match is exact, letter case included, and the first of several equal names wins. The
        // motion stays the template's own and goes when the template is freed.
        if (m && m->name && std::strcmp(m->name, name) == 0)
            return m;
    }
    return nullptr;
}

veMotion* veActor_GetFirstMotion(const veActorTemplate* actorTemplate)
{
    if (!actorTemplate || !actorTemplate->motions || actorTemplate->motionCount < 1)
        return nullptr;
    return actorTemplate->motions[0];
}
