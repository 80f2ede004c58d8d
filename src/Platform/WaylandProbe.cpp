// What SDL's Wayland driver needs before it is started: a compositor that
// answers on the socket and offers a seat. SDL's video start-up on a
// compositor without a seat (weston's headless backend) ends in a
// segmentation fault inside SDL, so the program asks the compositor itself
// first and refuses such a display with the error a dead display gives.
#include <cstring>
#include <string>

#include "Platform/SdlInternal.h"

#ifdef ZV_HAVE_WAYLAND_CLIENT
#include <wayland-client.h>

namespace {
struct Globals {
    bool compositor = false;
    bool seat = false;
};

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    Globals* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, "wl_compositor") == 0)
        g->compositor = true;
    else if (std::strcmp(interface, "wl_seat") == 0)
        g->seat = true;
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};
} // namespace

int PlatWayland_Probe(std::string* why)
{
    // One round trip lists the globals; a second lets a seat announced in
    // answer to the first arrive too.
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        *why = "no se puede conectar con el compositor";
        return 0;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    int ok = registry != nullptr;
    if (ok) {
        wl_registry_add_listener(registry, &kRegistryListener, &globals);
        ok = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    if (!ok) {
        *why = "el compositor no responde";
        return 0;
    }
    if (!globals.compositor) {
        *why = "el compositor no ofrece superficies (wl_compositor)";
        return 0;
    }
    if (!globals.seat) {
        *why = "el compositor no tiene asiento (wl_seat): sin teclado ni rat\xC3\xB3n";
        return 0;
    }
    return 1;
}
#else
int PlatWayland_Probe(std::string* why)
{
    // Without the client library the compositor cannot be asked: SDL's
    // driver is refused rather than risked.
    *why = "el programa se ha compilado sin el cliente Wayland";
    return 0;
}
#endif
