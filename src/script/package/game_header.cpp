/*
 * Defines the one shared header and resets it by assigning a default-built one.
 */
#include "script/package/game_header.h"

GameHeader g_GameHeader;

void GameHeader_Reset() { g_GameHeader = GameHeader{}; }
