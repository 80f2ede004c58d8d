/*
 * Builds a small world for bot tests and fills it with bots and players ready to think. The
 * constructor replaces some of the rules' callbacks with ones that find the world through one
 * shared pointer, so only one such world may live at a time. A test places its elements, then
 * calls a bot function directly or steps frames with Think, and reads the outcome from the
 * elements and the bot's mind.
 */
#pragma once
// The bots' tests: the rules' test world with bot client slots, motion
// times for every motion, and builders of bare bots and players.
#include "RulesSupport.h"

#include "Base/Text.h"
#include "Rules/BotMind.h"

#include <cstdlib>

namespace bottest {

using rulestest::Val;

constexpr veFloat kDt = 0.01f;

class BotWorld : public rulestest::RulesWorld {
public:
    // The callbacks capture nothing, since they must convert to plain function pointers; hence
    // Self(). Bots is shared by all worlds, so it is reset here and again in the destructor.
    explicit BotWorld(const datakit::LevelDesc& desc) : RulesWorld(desc)
    {
        Bots = BotGlobals{};
        Self() = this;
        api.IsBot = [](void*, int slot) { return slot >= 0 && slot < 8 && Self()->botSlot[slot] ? 1 : 0; };
        api.GetMotionTimes = [](void*, Element*, int, veFloat* start, veFloat* end) {
            *start = 0;
            *end = 1;
        };
        api.DropClient = [](void*, int slot) { Self()->dropped.push_back(slot); };
        // Clears `free` before calling it, so a nested release of the same element does not run it
        // twice. The zeroing also clears `used`, which ends the loop in Think.
        api.FreeElement = [](void* o, Element* e) {
            if (e->free) {
                ElementFreeFn f = e->free;
                e->free = nullptr;
                f(&Self()->api, e, e->entityData);
            }
            (void)o;
            std::memset(static_cast<void*>(e), 0, sizeof *e);
        };
    }
    ~BotWorld()
    {
        // This runs before the base class is torn down, so the elements still exist while their
        // minds are released.
        for (Element& e : elements)
            if (e.botMind) {
                std::free(e.botMind);
                e.botMind = nullptr;
            }
        Self() = nullptr;
        Bots = BotGlobals{};
    }

    static BotWorld*& Self()
    {
        static BotWorld* self = nullptr;
        return self;
    }

    // A bare enemy standing on the floor at `at`, armed with the blaster.
    Element* Bot(veVec3 at, const char* cls = kBotActorClass)
    {
        Element* e = NewElement(cls);
        playtest::MakeBody(e, at, 120);
        // The box reaches 5 below the position, so a bot placed at y 5 stands on a floor at 0.
        e->bounds = veExtBox{{-30, -5, -30}, {30, 185, 30}};
        e->movementState = MoveState_Ground;
        veXform_SetIdentity(&e->transform);
        e->transform.TX = at.x;
        e->transform.TY = at.y;
        e->transform.TZ = at.z;
        e->kindBits = 3;
        e->hittable = 1;
        e->health = 100;
        e->nonPlayerDamage = 1;
        e->shotOffset = veVec3{0, 130, 0};
        e->hasItem[0] = 1;
        e->itemAmount[0] = 100;
        BotSettings* s = Bot_Settings(e);
        *s = BotSettings{};
        s->speed = 900;
        s->armed = 1;
        s->skill = 1;
        s->preferredDistance = 400;
        s->maxStep = 48;
        s->maxDrop = 120;
        for (veFloat& r : s->weaponRange)
            r = 3000;
        s->runMotion = 1;
        s->patrolIndex = 1;
        Bot_CreateMind(e);
        return e;
    }

    // A player of a client slot, standing on the floor.
    Element* Player(veVec3 at, int slot)
    {
        Element* e = Target(at);
        e->clientSlot = slot;
        hasMove[slot] = true;
        return e;
    }

    // A bot client: a bot whose element has a client slot that IsBot reports.
    Element* BotClient(veVec3 at, int slot)
    {
        Element* e = Bot(at, "-----");
        e->clientSlot = slot;
        botSlot[slot] = true;
        return e;
    }

    // The clock moves before each control call; 100 frames at the default step add 1 to it.
    void Think(Element* bot, int frames, veFloat dt = kDt)
    {
        for (int i = 0; i < frames && bot->used; ++i) {
            time += dt;
            bot->control(&api, bot, nullptr, dt);
            Element_RefreshPosition(bot);
        }
    }

    int Count(const char* cls) const
    {
        int n = 0;
        for (const Element& e : elements)
            n += e.used && std::strcmp(e.className, cls) == 0;
        return n;
    }

    bool botSlot[8] = {};
    std::vector<int> dropped;
};

} // namespace bottest
