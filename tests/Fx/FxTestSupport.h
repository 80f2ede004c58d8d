#pragma once
// The effect systems' tests: a clock the test moves by hand, a fixed random
// sequence, and the game's level fixture with the effect links set.
#include <cstdint>
#include <string>

#include "Base/Error.h"

#include "Fx/Fx.h"
#include "Game/GameTestSupport.h"

namespace fxtest {

inline uint32_t& ClockValue()
{
    static uint32_t now = 0;
    return now;
}
inline uint32_t Clock()
{
    return ClockValue();
}

// Starts the effect systems over with the hand clock at start and the
// random sequence at seed 1.
inline void ResetFx(uint32_t start = 1000)
{
    FxState = FxModuleState{};
    ClockValue() = start;
    FxState.clock = Clock;
    Fx_SeedRandom(1);
}

// Moves the hand clock on by whole milliseconds.
inline void Advance(uint32_t milliseconds)
{
    ClockValue() += milliseconds;
}

// The newest entry of the engine's error log; empty when there is none.
inline std::string LastError()
{
    int32_t code = 0;
    const char* text = nullptr;
    return veError_GetEntry(veError_GetCount() - 1, &code, &text) && text ? text : "";
}

} // namespace fxtest
