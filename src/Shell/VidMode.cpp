#include "Shell/VidMode.h"

#include <cstdlib>

#include "Base/Heap.h"
#include "Game/GameMgr.h"
#include "Shell/Informe.h"
#include "Shell/Shell.h"

ModeEntry* ModeList;
int ModeCount;
int ChosenMode = -1;
float VisualSizeFactor = 1.0f;

namespace {
constexpr float kVisualSizeFactor = 0.3f;
} // namespace

ModeEntry* ModeList_Create(void)
{
    if (ModeList)
        return ModeList;
    ModeList = static_cast<ModeEntry*>(veHeap_AllocateClear(sizeof(ModeEntry)));
    if (!ModeList)
        return nullptr;
    ModeEntry& row = ModeList[0];
    row.driverName = "Filarin";
    row.modeName = "640 x 480 Window";
    row.kind = 3;
    row.width = 640;
    row.height = 480;
    row.windowed = 1;
    ModeCount = 1;
    return ModeList;
}

int AutoSelect_CompareModes(const void* a, const void* b)
{
    const ModeEntry* x = static_cast<const ModeEntry*>(a);
    const ModeEntry* y = static_cast<const ModeEntry*>(b);
    if (x->kind != y->kind)
        return x->kind < y->kind ? -1 : 1;
    const long areaX = static_cast<long>(x->width) * x->height;
    const long areaY = static_cast<long>(y->width) * y->height;
    return areaX < areaY ? -1 : (areaX > areaY ? 1 : 0);
}

void Calvid_SelectDriver(PlatWindow window, void*, int)
{
    GameMgr_FreeView(ShellGameMgr);
    if (ChosenMode < 0 || ChosenMode >= ModeCount)
        ChosenMode = 0;
    if (!ModeList || ModeCount == 0) {
        Calvid_Error("[ERROR 2] Asignando 'driver' de v\xED" "deo y resoluci\xF3n de pantalla.\n");
        return;
    }
    const ModeEntry& row = ModeList[ChosenMode];
    if (row.windowed)
        GameMgr_PlaceWindow(window, row.width, row.height);
    if (!GameMgr_SetDriverMode(ShellGameMgr, row.width, row.height))
        Calvid_Error("[ERROR 2] Asignando 'driver' de v\xED" "deo y resoluci\xF3n de pantalla.\n");
    VisualSizeFactor = kVisualSizeFactor;
}
