/*
 * Swaps the server api's callbacks and the rules' global import tables for lambdas, many of which
 * append their arguments to a world's vectors, so a test calls a rule directly and then reads what
 * it asked for. The lambdas capture nothing and find the world through the static Self(), so one
 * world at a time may be alive, and it must outlive the calls. Building a world also resets Rules
 * and GameConfig, so tests change those afterwards.
 */
#pragma once
// The game rules' tests: the play world of the game side's tests with the
// operations the weapons and damage use (spawn, free, explosions, texts,
// radius queries) recorded, and the rules' imports recorded too.
#include "Game/PlaySupport.h"
#include "Game/LevelConfigGame.h"
#include "Rules/Damage.h"
#include "Rules/Weapons.h"

#include <cstdarg>
#include <cstdio>
#include <map>

namespace rulestest {

class RulesWorld;

// A copy of a record field: pointer fields of the packed element may sit
// at 4-aligned offsets, where a reference to them is undefined.
template <typename T>
T Val(T value)
{
    return value;
}
// Declared ahead because the constructor stores its address, while its body needs the complete
// RulesWorld.
inline void ConsolePrint(void*, const char* format, ...) __attribute__((format(printf, 2, 3)));

struct Blast {
    int type;
    veVec3 at;
    int sound;
};

// One request to the runner, immediate or deferred; the pointers lead to the world's elements, so
// compare them while it lives.
struct FileRun {
    std::string file;
    Element* player;
    Element* second;
    int row;   // 0: run now
};

class RulesWorld : public playtest::PlayWorld {
public:
    explicit RulesWorld(const datakit::LevelDesc& desc) : PlayWorld(desc)
    {
        Rules = RulesGlobals{};
        GameConfig = LevelGameConfig{};
        Self() = this;
        api.SpawnElement = [](void*, const char* cls) { return Self()->spawnFails ? nullptr : Self()->NewElement(cls); };
        // Only used is cleared, so a test can still read a freed element through its pointer.
        api.FreeElement = [](void*, Element* e) { e->used = 0; };
        api.Explosion = [](void*, int type, const veVec3* at, int sound) { Self()->blasts.push_back({type, *at, sound}); };
        api.SetClientHealth = [](void*, int slot, int health) { Self()->health.push_back({slot, health}); };
        api.SetClientWeapon = [](void*, int slot, int weapon) { Self()->weapons.push_back({slot, weapon}); };
        api.SetClientScore = [](void*, int slot, int score) { Self()->scores.push_back({slot, score}); };
        api.SendText = [](void*, int, int, const char* text) { Self()->texts.push_back(text); };
        api.ConsolePrintf = ConsolePrint;
        api.NextElement = [](void*, Element* after, const char* cls) -> Element* {
            RulesWorld* w = Self();
            // The search resumes one past after: from element 4 it starts at 5, and from null at
            // 0.
            for (int i = after ? static_cast<int>(after - w->elements) + 1 : 0; i < kElements; ++i)
                if (w->elements[i].used && (!cls || std::strcmp(w->elements[i].className, cls) == 0))
                    return &w->elements[i];
            return nullptr;
        };
        api.NextElementNear = [](void*, Element* centre, Element* after, const char*, veFloat radius) -> Element* {
            RulesWorld* w = Self();
            // The class name is ignored here and the radius is inclusive; the centre itself, at
            // distance 0, is returned too.
            for (int i = after ? static_cast<int>(after - w->elements) + 1 : 0; i < kElements; ++i)
                if (w->elements[i].used && veVec3_DistanceBetween(&w->elements[i].position, &centre->position) <= radius)
                    return &w->elements[i];
            return nullptr;
        };
        RulesLinks& l = Game_Imports.rules;
        l = RulesLinks{};
        l.RunFile = [](const char* f, ServerApi*, Element* p, Element* s) {
            Self()->files.push_back({f, p, s, 0});
            return Self()->fileResult;
        };
        l.Running = [] { return Self()->running; };
        l.Defer = [](int row, const char* f, Element* p, Element* s) { Self()->files.push_back({f, p, s, row}); };
        l.SetVariable = [](const char* n, int, const char* v) { Self()->vars[n] = v; };
        Game_Imports.cheats = GameCheatLinks{};
        // These point into the world, so a test flips god or allWeapons and the next read sees it.
        Game_Imports.cheats.godMode = &god;
        Game_Imports.cheats.allWeapons = &allWeapons;
    }
    ~RulesWorld() { Self() = nullptr; }

    // Returned by reference so that the constructor and destructor can set it.
    static RulesWorld*& Self()
    {
        static RulesWorld* self = nullptr;
        return self;
    }

    // A bare target with a player's box and health.
    Element* Target(veVec3 at, int actor = 0)
    {
        Element* e = NewElement("target");
        playtest::MakeBody(e, at, actor);
        e->movementState = MoveState_Ground;
        e->health = 100;
        e->kindBits = 3;
        e->hittable = 1;
        return e;
    }

    std::vector<Blast> blasts;
    std::vector<std::pair<int, int>> health, weapons, scores;
    std::vector<std::string> texts, console;
    std::vector<FileRun> files;
    std::map<std::string, std::string> vars;
    int running = 0;
    int fileResult = 1;
    int god = 0;
    int allWeapons = 0;
    bool spawnFails = false;
};

inline void ConsolePrint(void*, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer lines are cut to 511 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    RulesWorld::Self()->console.push_back(text);
}

} // namespace rulestest
