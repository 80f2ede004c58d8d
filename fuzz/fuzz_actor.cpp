// The actor file reader over arbitrary bytes: a collection with its header,
// body and motions either reads into a template, which then gives an actor
// posed by each of its motions, or is refused with the error-log trail;
// nothing may read out of bounds. Seeds in corpus/fuzz_actor/ come from the
// actor writer.
#include "Actor/Actor.h"
#include "Actor/Motion.h"
#include "Vfs/Vfs.h"

#include <cstdint>

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veVFile* f = Fuzz_OpenInput(data, size);
    if (!f)
        return 0;
    veActorTemplate* t = veActor_ReadTemplate(f);
    veVfs_Close(f);
    if (!t)
        return 0;
    if (veActor* a = veActor_Create(t)) {
        for (int32_t i = 0; i < t->motionCount; ++i) {
            float s = 0, e = 0;
            veMotion_GetTimeExtents(t->motions[i], &s, &e);
            veActor_SetPose(t->motions[i], a, s, nullptr);
            veActor_BlendPose(t->motions[i], a, (s + e) * 0.5f, nullptr, 0.5f);
        }
        veExtBox box;
        veActor_GetBonesBox(a, &box);
        veActor_Destroy(&a);
    }
    veActor_DestroyTemplate(&t);
    return 0;
}
