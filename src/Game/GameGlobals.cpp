#include "Game/GameGlobals.h"

GameGlobals GameVars;
