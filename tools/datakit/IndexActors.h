#pragma once
// The files the level index tables open that no other writer gives the demo
// folder: the eight enemy kinds "actors/enemigo%d.act", the item, ammunition
// and weapon actors (coloured boxes of the item's size), the sounds (short
// tones, noise bursts for explosions) and the aim spot with its alpha twin.
// The names come from the tables themselves, so the two never drift apart.
#include <vector>

struct DatakitEntry;

namespace datakit {
void Actor_AddIndexDemoFiles(std::vector<DatakitEntry>& tree);
}
