#pragma once

#include <cstdint>

class CVVTLException;

// A script exception that nothing caught ends the game. When the game set a handler with
// exception_unhandled_handler, it is called once with the thrown value, errors are captured from
// then on, and its result (as an integer) is the exit code. Otherwise the error is shown with
// ShowError as a fatal error: for a runtime error a line of 92 '#' characters, its long message,
// the line again and one line per call-stack entry; for any other value its text; the exit code
// is then 1. Every place that runs script code outside the interpreter's loops (start-up, the
// frame tick, the game end, events) hands what it caught here. Returns only for an error that a
// connected debugger paused the game on (it counts as ignored: the code it ended is abandoned and
// the game goes on); otherwise the process ends with the exit code.
void HandleUnhandledException(const CVVTLException& exception);

// All of the above but the end of the process; answers the exit code.
int32_t UnhandledException_Handle(const CVVTLException& exception);
