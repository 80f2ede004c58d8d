#include "Shell/Hud.h"

#include "Base/Heap.h"

struct Hud {
    int width;
    int height;
};

Hud* Hud_Create(int width, int height)
{
    Hud* hud = static_cast<Hud*>(veHeap_AllocateClear(sizeof(Hud)));
    if (hud) {
        hud->width = width;
        hud->height = height;
    }
    return hud;
}

void Hud_Destroy(Hud** hud)
{
    if (!hud || !*hud)
        return;
    veHeap_Free(*hud);
    *hud = nullptr;
}
