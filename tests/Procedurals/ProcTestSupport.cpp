/*
 * Starts a new render by adding one to the world's frame number.
 */
#include "ProcTestSupport.h"

#include "World/WorldRecord.h"

namespace proctest {

void NextRender(veWorld* world) { ++world->renderFrame; }

} // namespace proctest
