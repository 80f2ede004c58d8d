#pragma once
// Shared support of the world tests: an engine whose module table stands in
// for the actor library, worlds built for it from written levels, and the
// error-log trail.
#include "Base/ErrorTrailSupport.h"
#include "Base/Heap.h"
#include "Vfs/Vfs.h"
#include "World/World.h"
#include "datakit/LevelWriter.h"
#include "datakit/StandInModules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace worldtest {

using datakit::AsActor;
using datakit::StandInActor;

// Every entry an engine and a world require, with stand-ins for the actor
// library.
inline veModuleTable TestModules() { return datakit::StandInModules(); }

using datakit::EnginePtr;

inline EnginePtr NewEngine(const veModuleTable& modules) { return datakit::NewHeadlessEngine(modules); }

// The engine the worlds of a test are built for, made at first use.
inline veEngine* TestEngine()
{
    static EnginePtr engine = NewEngine(TestModules());
    return engine.get();
}

inline veWorld* BuildBytes(const std::vector<uint8_t>& bytes, const veEngine* engine = TestEngine())
{
    return datakit::Level_BuildWorld(bytes, engine);
}

// The empty box level.
inline veWorld* BuildEmpty(const veEngine* engine = TestEngine()) { return veWorld_Build(nullptr, engine); }

inline veWorld* Build(const datakit::LevelDesc& desc) { return BuildBytes(datakit::Level_Write(desc)); }

// Frees a world that must be freed by this call.
inline void FreeWorld(veWorld*& w)
{
    if (!w)
        return;
    EXPECT_EQ(veWorld_GetReferences(w), 1);
    veWorld_Free(&w);
    EXPECT_EQ(w, nullptr);
}

using zvtest::ErrorTrail;

} // namespace worldtest
