#pragma once

#include <cstdint>

// Whether the game is running: set when the game starts, cleared when it stops or restarts and on
// the window's quit message. Objects only offer their dispose routine while it is set.
extern bool GameRunning;
void Run_SetGameRunning(bool running);

// 1 while a game runs (the main loop's condition), 0 before it starts and once it stops.
extern uint8_t RunState;

// The room change the game asked for, acted on after each frame: -1 none, -100 game end, -200
// restart, -400 exit (also after a fatal error), 0 or more the room to go to.
inline constexpr int32_t ROOM_NONE = -1;
inline constexpr int32_t ROOM_GAME_END = -100;
inline constexpr int32_t ROOM_RESTART = -200;
inline constexpr int32_t ROOM_EXIT = -400;
extern int32_t Run_PendingRoom;

// The program's exit code: 0 unless the game or a failed start sets another.
extern int32_t ExitCode;

// Set at the end of a pass when another pass follows (a game change through "-exit").
extern bool RestartFlag;

// Set when an error ended the game; no further error is shown while it is set. A game change
// clears it.
extern bool FatalErrorFlag;
