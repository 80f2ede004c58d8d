#pragma once
// The procedure of the program's one window and the mouse look. Until the
// full procedure lands this handles only what the loops rely on: destroy
// posts the quit message, a display change in a windowed mode asks for a
// restart.
#include <cstdint>

#include "Platform/Window.h"

intptr_t Calvid_WndProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void Calvid_MouseLook(PlatWindow window, int width, int height);
