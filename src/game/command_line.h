#pragma once

// The program's command line turned into run settings, at the start of every pass of the
// program, before any subsystem starts and before the package is read. Tokens split at white
// space (bytes 1 to 32), double quotes group and are dropped, at most 4095 characters a token.
// Switches are matched exactly and in table order; one that takes an argument takes the next
// token (an empty text at the end of the line); every other token is ignored.
//
// Recognised so far: "-game" file (the package to play), "-headless" (no dialogs, no main loop, a
// missing package ends the run with exit code 1), "-trace" (script tracing), "-oldexec" (code
// execution off), "-steam", "-inawindow", "-output" file, "-debugoutput" file and
// "-outputdebugstring" (the console logs). A null line only resets the per-pass settings.
void ParseCommandLine(const char* line);

// "-headless" was given.
extern bool g_CommandLine_Headless;

// The command line of the program as one text, each argument in double quotes (so that the
// tokenizer gives it back whole). A new text of the memory manager.
char* CommandLine_FromArguments(int argumentCount, char** arguments);
