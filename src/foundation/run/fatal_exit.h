#pragma once

// Ends the process after an error it cannot go on from (an unhandled error, a load error, a game
// that cannot be found): the installed step lets go of what the game holds first (so that a leak
// the sanitizers then report is a real one), once, then the output is flushed and the process
// exits with the code. A step that raises takes the exit back: its exception leaves this call.
[[noreturn]] void Process_FatalExit(int code);
