#pragma once

#include <cstddef>

// Every text the engine writes for a person goes through one printf-style interface. Three
// global consoles live for the whole run: `DebugConsole` (the start-up trace; silent unless
// "-debugoutput" switches it on), `OutputConsole` (general output) and `ErrorConsole` (warnings,
// errors and the game's own debug messages). Callers always reach them through these pointers.
//
// A line goes to standard output, to the remote debugger's capture while that is on (through the
// console tap that the debugger installs, foundation_hooks.h), to the debug output while
// "-outputdebugstring" is on, and to a log file: `OutputConsole` and the switched-on `DebugConsole`
// append to the "-debugoutput" file, `ErrorConsole` to the "-output" file. A log file is opened,
// appended to and closed for every line, so it can be read while the game runs.
// Lines are cut to 4095 bytes (kConsoleLineBytes with the terminating zero) for every sink but the
// direct write to standard output of the older package format. Any thread may write.
constexpr size_t kConsoleLineBytes = 4096;

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Init() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

extern tagIConsole* DebugConsole;
extern tagIConsole* OutputConsole;
extern tagIConsole* ErrorConsole;

// Run settings, set from the command line before the first line is written. A null or empty file
// name turns that log off.
// "-output": the log of `ErrorConsole`.
void Console_SetOutputLog(const char* fileName);
// "-debugoutput": the log of `OutputConsole`. The switch also calls `Console_EnableDebugConsole`.
void Console_SetDebugOutputLog(const char* fileName);
// Turns `DebugConsole` on for the rest of the run: it writes like `OutputConsole` from then on.
void Console_EnableDebugConsole();
// Makes `DebugConsole` silent again, as a fresh process has it (before another command line is
// read).
void Console_ResetDebugConsole();
// "-outputdebugstring", and the debug commands "OutputDebugOn" and "OutputDebugOff": copies every
// line to the debug output (standard error here, where a debugger's console shows it).
void Console_SetDebugOutput(bool on);
// Set when the remote-debugger link starts with a package of the older format: every line is also
// handed to the console tap.
void Console_SetDebuggerCapture(bool on);

// The program itself (not the tests, nor the fuzz targets that feed it damaged packages by the
// thousand) copies every error that ends or interrupts a game to standard error, before any box
// is shown, so that the terminal that started it says what happened.
void Console_SetErrorEcho(bool on);
bool Console_ErrorEchoOn();
// Writes the text to standard error, ending it with a line break where it has none, when the echo
// is on.
void Console_EchoError(const char* text);
