// Single fields of the engine record for the modules above the engine,
// which hold the record only by pointer.
#include "Engine/Engine.h"
#include "Engine/EngineRecord.h"

#include <cstring>

// Gives callers that hold the engine only by pointer access to single fields of its record.
// Several getters return the address of storage inside the record, so what they point to changes
// with the engine and ends with it. Nothing here writes to the error log: a null engine or an
// index out of range yields null, 0 or no effect.
DriverInterface* veEngine_GetDriver(const veEngine* engine)
{
    return engine ? engine->driver : nullptr;
}

// Sets both fields together because veEngine_DriverBound tests both; the library handle and the
// chosen entry stay as they were.
void veEngine_BindDriverForTest(veEngine* engine, DriverInterface* driver)
{
    if (!engine)
        return;
    engine->driver = driver;
    engine->driverActive = driver ? 1 : 0;
}

// The limit is the 12 slots, not driverCount, so an unlisted slot also gives a pointer.
veDriverEntry* veEngine_GetDriverEntry(veEngine* engine, int index)
{
    if (!engine || index < 0 || index >= kEngineDriverSlots)
        return nullptr;
    return &engine->drivers[index];
}

const veDriverMode* veEngine_GetChosenMode(const veEngine* engine)
{
    return engine ? &engine->chosenMode : nullptr;
}

PlatWindow veEngine_GetWindow(const veEngine* engine)
{
    return engine ? engine->window : nullptr;
}

int veEngine_GetActiveWorldCount(const veEngine* engine)
{
    return engine ? engine->activeWorldCount : 0;
}

// The range check keeps a bad counter, such as veCounter_Count (10) itself, from writing past the
// array.
void veEngine_IncrementCounter(veEngine* engine, veEngineCounter counter)
{
    if (engine && counter >= 0 && counter < veCounter_Count)
        ++engine->counters[counter];
}

int veEngine_GetCounter(const veEngine* engine, veEngineCounter counter)
{
    if (!engine || counter < 0 || counter >= veCounter_Count)
        return 0;
    return engine->counters[counter];
}

void veEngine_ClearCounters(veEngine* engine)
{
    if (engine)
        std::memset(engine->counters, 0, sizeof(engine->counters));
}

int veEngine_GetTextLineCount(const veEngine* engine)
{
    return engine ? engine->textLineCount : 0;
}

const veEngineTextLine* veEngine_GetTextLine(const veEngine* engine, int index)
{
    if (!engine || index < 0 || index >= engine->textLineCount || index >= kEngineTextLines)
        return nullptr;
    return &engine->textLines[index];
}

// One null output pointer refuses the whole call, so the outputs are never partly written.
int veEngine_GetFog(const veEngine* engine, int* enable, float* r, float* g, float* b, float* start, float* end)
{
    if (!engine || !enable || !r || !g || !b || !start || !end)
        return 0;
    *enable = engine->fogEnable;
    *r = engine->fogR;
    *g = engine->fogG;
    *b = engine->fogB;
    *start = engine->fogStart;
    *end = engine->fogEnd;
    return 1;
}

veBitmapList* veEngine_GetBitmapList(const veEngine* engine)
{
    return engine ? engine->bitmapList : nullptr;
}

void veEngine_SetBitmapsDirty(veEngine* engine, int value)
{
    if (engine)
        engine->bitmapsDirty = value;
}
