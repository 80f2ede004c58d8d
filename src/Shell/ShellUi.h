#pragma once
// Hands the console, the player menu and the key bindings to the window
// procedure (WndProc_Links). Run once at start-up, before the first pass.
void ShellUi_InstallLinks(void);
