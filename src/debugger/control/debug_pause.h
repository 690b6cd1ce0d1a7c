#pragma once

#include <cstdint>

struct RValue;

// What the interpreter's breakpoints, steps and runtime errors ask of the remote debugger, and the
// debugger's commands that stop, step and restart the running game. Installed into the script
// floor's hook record (script_hooks.h) by the game.

// The pause loop: the game is paused; each pass picks with the mouse, serves the window's
// messages and the debugger's server, waiting at most 10 ms for the debugger's socket, so that a
// paused game sleeps. True once a step was asked for; false once resumed, once no server is left,
// or once the game was asked to quit. The breakpoints' original words are in place throughout.
// Until a reply has shown the debugger the stop (one its own pause made it knows of), a resume
// releases nothing (`Debug_ResumeCommand`).
bool Debug_WaitWhilePaused();
// Command 6: a step of that kind (0 into, 1 over, 2 out) from where the running code stands, and
// the game runs on. Another kind ends stepping and resumes.
void Debug_Step(int32_t kind);
// Command 14: the game restarts after this frame with the breakpoints' words taken out until the
// new game starts (debugger_restart.h); a paused game resumes.
void Debug_Restart();
// While paused: a click (a mouse button newly held) picks the first active instance of the room,
// in list order, whose collision area holds the point under the mouse, skipping the instances that
// are deactivated, being destroyed or not live; -1 when none does. Command 15 reports it.
void Debug_PickInstance();
// A runtime error while a debugger is connected: the text waits for the next call-stack reply,
// the game pauses in the failing instruction until the debugger steps or resumes, and the error
// counts as ignored (true). False, with nothing done, without a connected debugger.
bool Debug_PauseOnError(const char* text);
