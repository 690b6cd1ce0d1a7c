#pragma once

class CVVTLException;

// A script error that nothing caught ends the game: the error console shows "ERROR!!! :: ", a
// line of 92 '#' characters, the error's text, the same line again, and the process ends with
// exit code 1. Every place that runs script code outside the interpreter's loops (start-up, the
// frame tick, the game end, events) hands what it caught here. Never returns.
[[noreturn]] void HandleUnhandledException(const CVVTLException& exception);

// The text the error console shows, without the "ERROR!!! :: " it starts with.
void UnhandledException_Compose(const CVVTLException& exception, char* out, int outBytes);
