#pragma once
// veTKEvents: a motion's track of timed events, each a time and a short
// text. Read from the "TKEV" text form or the "TKEB" binary form; any other
// tag gives an empty track.
//
// Errors go to the log as "Actor\\tkevents"; a failed read frees everything.
#include "Actor/TKArray.h"

#include <cstdint>

struct veVFile;

// One key of the track: its time and where its text starts in the data.
struct veTKEventKey {
    float time;
    int32_t textOffset;
};
static_assert(sizeof(veTKEventKey) == 8, "event keys are 8 bytes");

struct veTKEvents {
    veTKArray* keys;   // veTKEventKey keys in time order
    int32_t dataSize;
    char* data;        // the texts, each zero-terminated; null when dataSize is 0
};

veTKEvents* veTKEvents_Read(veVFile* file);
void veTKEvents_Destroy(veTKEvents** events);

int32_t veTKEvents_GetCount(const veTKEvents* events);
// Event index: its time and text; 0 for an index outside the track.
int veTKEvents_GetEvent(const veTKEvents* events, int32_t index, float* time, const char** text);
