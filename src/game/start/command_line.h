#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>

// The program's command line turned into run settings (command_line_flags.h) at the start of every
// pass of the program, before any subsystem starts and before the package is read. Tokens split at
// white space (bytes 1 to 32), double quotes group and are dropped; a token keeps at most 4095
// bytes, and the rest of a longer one is read past and dropped. Switches are matched exactly and
// case-sensitively; one that takes an argument takes the next token (an empty text at the end of
// the line); every other token is ignored. Every token, switches and arguments alike, is also
// kept in the parameter list that scripts read (the game settings' `parameters`, which grow as
// needed: a long command line loses no token).
//
// Each parse first resets the settings marked "reset" in command_line_flags.h (and turns code
// execution back on); a null line only resets.
void ParseCommandLine(const char* line);

// The next token of `line` from byte `position`: the token (cut to 4095 bytes) goes into `token`
// (4096 bytes), is appended to the parameter list, and the position after it is returned. At the
// end of the line the token is empty, nothing is appended and the position stays.
size_t NextCommandLineToken(size_t position, const char* line, char* token);

// The command line of the program as one text, each argument in double quotes (so that the
// tokenizer gives it back whole). A new text of the memory manager.
char* CommandLine_FromArguments(int argumentCount, char** arguments);

// Whether the first argument asks for the usage text ("--help" or "-h"): the program then prints it
// and ends before anything starts.
bool CommandLine_AsksForHelp(int argumentCount, char** arguments);
// The usage text: the version, then one line per switch of the command-line table, with its
// arguments and what it does.
void CommandLine_PrintUsage(std::FILE* out);
