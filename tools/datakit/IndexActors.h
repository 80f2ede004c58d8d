#pragma once
// The actor files the level index tables open that no other writer gives
// the demo folder: the eight enemy kinds "actors/enemigo%d.act".
#include <vector>

struct DatakitEntry;

namespace datakit {
void Actor_AddIndexDemoFiles(std::vector<DatakitEntry>& tree);
}
