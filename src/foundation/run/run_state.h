#pragma once

#include <cstdint>

// The room change the game asked for, acted on after each frame: -1 none, -100 game end, -200
// restart, -400 exit (also after a fatal error), 0 or more the room to go to.
inline constexpr int32_t ROOM_NONE = -1;
inline constexpr int32_t ROOM_GAME_END = -100;
inline constexpr int32_t ROOM_RESTART = -200;
inline constexpr int32_t ROOM_EXIT = -400;

// Whether the main loop runs.
enum class RunLoopState : uint8_t { Stopped = 0, Running = 1 };

// Where the run stands, in one record. The game-running flag, the run state, the pending room and
// the rollback session's values belong to a pass and start again with each
// (`RunStatus_ResetPass`); the exit code and the restart and fatal-error flags span passes: the
// program's entry clears the exit code, each pass the restart flag and a game change the
// fatal-error flag.
struct RunStatus {
    // Whether the game is running: set when the game starts, cleared when it stops or restarts and
    // on the window's quit message. Objects only offer their dispose routine while it is set.
    bool GameRunning = false;
    // Running while a game runs (the main loop's condition), Stopped before it starts and once it
    // stops.
    RunLoopState RunState = RunLoopState::Stopped;
    int32_t PendingRoom = ROOM_NONE;
    // The program's exit code: 0 unless the game or a failed start sets another.
    int32_t ExitCode = 0;
    // Set at the end of a pass when another pass follows (a game change through "-exit").
    bool RestartFlag = false;
    // Set when an error ended the game; no further error is shown while it is set.
    bool FatalErrorFlag = false;
    // What a rollback session tells the rest of the engine: whether one runs; whether the instances
    // it manages are read-only at this moment (a counter above 0, for example while drawing:
    // creating and destroying them is refused); and whether writes to them are checked at all
    // (set once a game starts or joins a session, and kept after it for the pass). Sessions set
    // them; nothing else does.
    bool RollbackRunning = false;
    int32_t ManagedReadOnly = 0;
    bool ManagedObjectChecks = false;
    // The simulation frame the session runs, and the last frame its backend confirmed (-1 without
    // a session): a deferred destruction is stamped with the first and carried out once the
    // second has passed the stamp.
    int64_t CurrentFrame = 0;
    int64_t ConfirmedFrame = -1;
};
extern RunStatus g_Run;
void Run_SetGameRunning(bool running);
// Whether a rollback game drives the frame (the session's running flag).
void Run_SetRollbackActive(int32_t active);
int32_t Run_IsRollbackActive();
void Run_SetCurrentFrame(int64_t frame);
int64_t Run_GetCurrentFrame();
void Run_SetConfirmedFrame(int64_t frame);
int64_t Run_GetConfirmedFrame();
void RunStatus_ResetPass();
