#pragma once
// Shared by the SDL backend's files; nothing else includes this header.
#include <SDL.h>

#include <string>

#include "Platform/PlatformInternal.h"

// Starts SDL's video once (later calls return at once); 0 with the reason
// in why (may be null) when no display answers.
int PlatSdl_StartVideo(std::string* why);
// Asks the Wayland compositor that WAYLAND_DISPLAY names whether SDL's
// Wayland driver can start on it (it answers, has surfaces and a seat):
// 1, or 0 with the reason in UTF-8 in why.
int PlatWayland_Probe(std::string* why);

inline SDL_Window* PlatSdl_Native(PlatWindowRec* rec)
{
    return rec ? static_cast<SDL_Window*>(rec->native) : nullptr;
}

// Virtual key of an SDL scancode (by position, KeysSdl.cpp); 0 when unmapped.
int PlatKeysSdl_ToVirtualKey(int scancode);
