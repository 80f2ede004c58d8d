#pragma once
// The effect pool's tests: the orvak level loaded with the pool's, the
// coronas' and the model controllers' links as well as the other effect
// links, and what the next render would draw once.
#include <vector>

#include "FxLevelSupport.h"
#include "Fx/FxPool.h"
#include "World/UserPoly.h"
#include "World/World.h"

namespace fxtest {

struct Sprite {
    veBitmap* bitmap;
    veUserVertex vertex;
    int kind;
    uint32_t flags;
    float scale;
};

class PoolFixture : public LevelFixture {
public:
    int LoadPool(const datakit::LevelDesc& desc)
    {
        FxPool_SetGameLinks(&fx.mgr->links);
        return Load(desc);
    }
    FxPool* Pool() const { return fx.mgr->fxPool; }
    // One game frame of step seconds (the pool's tick only).
    void Frame(float step) { fx.mgr->links.TickFxPool(Pool(), step); }
    // What the next render would draw once, oldest first; the list is then
    // emptied as a render would.
    std::vector<Sprite> TakeSprites()
    {
        std::vector<Sprite> out;
        veWorld* world = fx.mgr->world;
        for (const veUserPoly* p = veUserPoly_FirstOnce(world); p;
             p = p->onceNext)
            out.insert(out.begin(), Sprite{p->bitmap, p->vertices[0], p->kind, p->renderFlags, p->scale});
        veUserPoly_FlushOnce(world);
        return out;
    }
    // The pool slot that holds a bitmap; -1 for none.
    int SlotOf(const veBitmap* b) const
    {
        for (int i = 0; i < kFxPoolBitmaps; ++i)
            if (b && Pool()->bitmaps[i] == b)
                return i;
        return -1;
    }
};

// The orvak level without its own effects and its corona.
inline datakit::LevelDesc PoolOrvak()
{
    datakit::LevelDesc d = PlainOrvak();
    std::vector<datakit::LevelEntity> kept;
    for (const datakit::LevelEntity& e : d.entities) {
        bool corona = false;
        for (const auto& kv : e)
            corona |= kv.first == "classname" && kv.second == "Corona";
        if (!corona)
            kept.push_back(e);
    }
    d.entities = kept;
    return d;
}

} // namespace fxtest
