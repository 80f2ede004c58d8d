// The body's "Geometry" reader over arbitrary bytes: a body either reads,
// and is then posed once by identity joints, or is refused with the
// error-log trail; nothing may read or index out of bounds. Seeds in
// corpus/fuzz_actor_body/ come from the actor writer.
#include "Actor/Body.h"
#include "Actor/XFArray.h"
#include "Vfs/Vfs.h"

#include <cstdint>

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veVFile* f = Fuzz_OpenInput(data, size);
    if (!f)
        return 0;
    veBody* body = veBody_Create();
    const int ok = body && veBody_ReadGeometry(body, f);
    veVfs_Close(f);
    if (ok) {
        veXFArray* joints = veXFArray_Create(body->boneCount);
        veBodyInst* inst = veBodyInst_Create(body);
        if (joints && inst)
            veBodyInst_Transform(joints, inst, nullptr, nullptr);
        veBodyInst_Destroy(&inst);
        veXFArray_Destroy(&joints);
        veBody_BuildBumpFrames(body);
    }
    veBody_Destroy(&body);
    return 0;
}
