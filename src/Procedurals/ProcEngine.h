#pragma once
// The procedure engine: level textures redrawn every frame by small
// generators (fire, water ripples, ...). A level's ".prc" file names which
// texture runs which procedure with which parameter text; the engine reads
// it at level load, keeps one instance per entry and, every frame, animates
// the instances whose texture the latest render of the world drew.
//
// Procedures are known through their descriptors, one static record each,
// listed by the built-in type table. A bad ".prc" file ends the program
// through the game's critical exit (Game_Error) with the system's own
// texts; when that exit returns (tests) the reader gives null. One thread;
// nothing is locked.
#include <cstddef>
#include <cstdint>

struct veBitmap;
struct veVFile;
struct veWorld;

// The descriptor contract. create receives the address of the texture's
// bitmap pointer and may put another bitmap there; it must leave a non-null
// bitmap there and take its own reference to what it keeps. destroy frees
// the instance and drops its references. animate gives non-zero on success.
using ProcCreateFn = void* (*)(veBitmap** bitmap, const char* params);
using ProcDestroyFn = void (*)(void* instance);
using ProcAnimateFn = int (*)(void* instance, float step);

constexpr size_t kProcNameSize = 256;
constexpr int32_t kProcVersion = 0;

struct ProcDescriptor {
    int32_t version;          // must be kProcVersion
    char tag[4];              // "cOrP", not terminated
    char name[kProcNameSize]; // compared without regard to case
    ProcCreateFn Create;
    ProcDestroyFn Destroy;
    ProcAnimateFn Animate;
};

using ProcDescriptorGetter = const ProcDescriptor* (*)(void);

constexpr int kProcMaxTypes = 32;
constexpr int kProcInstanceSlots = 256;   // at most 255 are ever used
constexpr size_t kProcPathSize = 260;
constexpr size_t kProcParamsSize = 4100;  // a parameter text of up to 4,099 characters
constexpr size_t kProcLineSize = 1024;

struct ProcTypeEntry {
    char path[kProcPathSize];          // empty for the built-in procedures
    void* library;                     // never set: no procedure comes from a library
    const ProcDescriptor* descriptor;  // static, not owned
    int32_t useCount;
};

struct ProcInstance {
    const ProcDescriptor* descriptor;
    void* data;        // owned through the descriptor's destroy
    veBitmap* bitmap;  // one reference held by the engine
    int32_t active;    // 1 animates, 0 keeps the last picture
};

struct ProcEngine {
    veWorld* world;    // not owned
    int32_t typeCount;
    ProcTypeEntry types[kProcMaxTypes];
    int32_t instanceCount;
    ProcInstance instances[kProcInstanceSlots];
};

// Pending on/off switches by texture, filled by the level command language
// between frames and consumed by ProcEng_Animate. Switches queued while no
// engine exists stay until one consumes them.
constexpr int kProcMaxSwitches = 64;
struct ProcSwitch {
    veBitmap* bitmap;  // a bitmap of the current world, not referenced
    int32_t active;
};
struct ProcSwitchQueue {
    int32_t count;     // 0..kProcMaxSwitches
    ProcSwitch entries[kProcMaxSwitches];
};
extern ProcSwitchQueue ProcSwitches;
// Appends a switch; 0 when the queue is full.
int ProcEng_QueueSwitch(veBitmap* bitmap, int active);
// 1 when the queue holds kProcMaxSwitches switches.
int ProcEng_SwitchesFull(void);

// The built-in type table in type order, ended by null. Tests put a table of
// their own in its place; null restores the built-in one.
void ProcEng_SetTypeTable(const ProcDescriptorGetter* table);

// Reads the open ".prc" file (may be null: an engine without instances).
// Null when the engine cannot be allocated (no message) or after a critical
// error of the file.
ProcEngine* ProcEng_Create(veWorld* world, veVFile* file);
// Destroys every instance and the engine and clears *engine; null ignored.
// The texture and flip-book switches still queued are dropped with it.
void ProcEng_Destroy(ProcEngine** engine);
// One frame: applies the pending switches and animates every active
// instance whose texture the latest render drew. 0 when an animate fails.
int ProcEng_Animate(ProcEngine* engine, float step);
// Adds one instance for the texture whose bitmap pointer is given. 1 or 0,
// with the reason in the error log.
int ProcEng_AddProcedure(ProcEngine* engine, const char* procedure, const char* params, veBitmap** bitmap,
                         int active);

// Text helpers of the reader, on an open file.
// 1 positioned at the next non-white-space byte; 0 at the end of the file,
// with the file back where it was.
int ProcEng_SkipSpace(veVFile* file);
// 1 positioned just after the first occurrence (without regard to case) that
// begins at a non-white-space byte; 0 for an empty keyword or none found,
// with the file back where it was.
int ProcEng_FindKeyword(veVFile* file, const char* keyword);
// A parenthesised parameter text, nesting counted, the outer pair removed;
// no "(" next gives 1 and the empty text. 0 at the end of the file before
// the closing ")" and for a text that does not fit size (cut, terminated).
int ProcEng_ReadParams(veVFile* file, char* out, size_t size);

// The game manager's links: (file, world) order and an engine by value.
ProcEngine* ProcEng_CreateLink(veVFile* file, veWorld* world);
void ProcEng_DestroyLink(ProcEngine* engine);
