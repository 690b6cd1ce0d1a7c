/*
 * Starts the game for a scope and ends it afterwards, with no room change pending on either side.
 */
#include "started_game.h"

#include <utility>

#include "foundation/run/run_state.h"
#include "game/start/game_start.h"

StartedGame::StartedGame(std::function<void()> cleanUp) : m_cleanUp(std::move(cleanUp)) {
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameStart();
}

StartedGame::~StartedGame() {
    Run_GameEnd();
    g_Run.PendingRoom = ROOM_NONE;
    // Runs last, once the game has ended; calling an empty function would throw.
    if (m_cleanUp) m_cleanUp();
}
