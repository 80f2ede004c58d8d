#pragma once
// The first-load defaults: the values of the configuration targets whose
// readers have no defaults of their own, set by the level loader only at
// the first level of a game (after program start, or after the menu starts
// a new game). A later level of the same game keeps what earlier levels
// and their commands left in them.
void Cfg_SetFirstLoadDefaults(void);
