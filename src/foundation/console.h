#pragma once

// Every text the engine writes for a person goes through one printf-style interface. Three
// global consoles live for the whole run: `DebugConsole` (the start-up trace; silent unless
// switched on), `OutputConsole` (general output) and `ErrorConsole` (warnings, errors and the
// game's own debug messages). Callers always reach them through these pointers.
struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Init() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

extern tagIConsole* DebugConsole;
extern tagIConsole* OutputConsole;
extern tagIConsole* ErrorConsole;
