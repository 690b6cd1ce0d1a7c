#pragma once

// The remote debugger's restart of the game. The game restarts after this frame; while the restart
// is under way the game-end code list does not run, and once the game has ended the restart arms
// the debugger's breakpoints again (`Debugger_RearmOnRestart`).
void Debugger_OrderRestart();
// Called by the restart between the end of the game and its new start: when the debugger ordered
// it, the break word goes back over every breakpoint address and the restart is over.
void Debugger_RearmOnRestart();
