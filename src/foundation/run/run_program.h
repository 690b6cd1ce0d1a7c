#pragma once

// Starting other programs and opening documents. No command interpreter is ever involved: the
// arguments text is split by the engine's own command-line tokenizer (white space separates,
// double quotes group, nothing is expanded) and handed to the program as separate arguments.

// Starts `program` (searched on PATH when it holds no '/') with the arguments in `arguments`, in
// `workingFolder` when one is given. With `wait`, returns only when the program has ended, keeping
// the window responsive meanwhile (through the wait step the game installs, foundation_hooks.h);
// the exit code is not reported. False when it could not start.
bool RunProgram(const char* program, const char* arguments, const char* workingFolder, bool wait);

// Opens a document or URL with the desktop's handler, in `folder` when one is given. The target is
// handed over as one argument; a target starting with '-' is refused. `parameters` are not passed
// on: the handler takes only the target. True when the handler started.
bool ShellOpen(const char* target, const char* parameters, const char* folder);
