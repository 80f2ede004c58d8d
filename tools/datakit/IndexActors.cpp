#include "datakit/IndexActors.h"

#include <string>

#include "datakit/ActorFigures.h"
#include "datakit/Collection.h"

namespace datakit {
void Actor_AddIndexDemoFiles(std::vector<DatakitEntry>& tree)
{
    // Enemies are figures too, in the dull greens and browns of a uniform.
    static const uint32_t kUniforms[8] = {0x405020, 0x604020, 0x305030, 0x504030,
                                          0x506040, 0x403020, 0x304020, 0x605030};
    for (int kind = 1; kind <= 8; ++kind)
        tree.push_back(Datakit_File("actors/enemigo" + std::to_string(kind) + ".act",
                                    Actor_PlayerFile(kUniforms[kind - 1])));
}
} // namespace datakit
