#include "Game/Host.h"

#include "Base/Heap.h"

Host* Host_Create(const HostSetup* setup, uint32_t)
{
    if (!setup)
        return nullptr;
    return static_cast<Host*>(veHeap_AllocateClear(sizeof(Host)));
}

int Host_Frame(Host* host, float)
{
    return host ? 1 : 0;
}

void Host_Destroy(Host* host)
{
    if (!host)
        return;
    host->server = nullptr;
    host->client = nullptr;
    host->netMgr = nullptr;
}

int Client_RenderFrame(Client* client, float)
{
    return client ? 1 : 0;
}
