// The motion reader over arbitrary bytes, and through it the path, key
// block, string block and track event readers: a motion either reads, and
// every path is then sampled around and across its keys, or is refused with
// the error-log trail; nothing may read out of bounds. Seeds in
// corpus/fuzz_actor_motion/ come from the actor writer.
#include "Actor/Motion.h"
#include "Actor/Path.h"
#include "Vfs/Vfs.h"

#include <cstdint>

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veVFile* f = Fuzz_OpenInput(data, size);
    if (!f)
        return 0;
    veMotion* m = veMotion_Read(f);
    veVfs_Close(f);
    if (!m)
        return 0;
    float s = 0, e = 0;
    veMotion_GetTimeExtents(m, &s, &e);
    const float times[] = {s - 1.0f, s, (s + e) * 0.5f, e, e + 2.5f};
    for (int32_t i = 0; i < veMotion_GetPathCount(m); ++i)
        for (float t : times) {
            veQuat q;
            veVec3 v;
            veMotion_SampleJointByIndex(m, i, t, &q, &v);
        }
    veMotion_Destroy(&m);
    return 0;
}
