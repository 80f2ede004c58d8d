#pragma once
// The level's BASS sounds (menu, movement and interface), kept in GameLevel.
// Missing files are skipped; a file that is found but that BASS can open
// neither as a stream nor as music is the critical error.
#include <cstdint>

struct GameMgr;

// Frees the previous level's sounds, starts the level's background music
// and loads the menu, movement and interface sounds. The movement sounds
// are started looping and paused at once. 0 after a critical error.
int LevelSounds_Load(GameMgr* mgr);
// Stops and frees a sound library handle of either kind (stream or music)
// and sets it to 0; a 0 handle is left alone.
void LevelSounds_Release(uint32_t* handle);
