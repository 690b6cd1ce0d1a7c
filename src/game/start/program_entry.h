#pragma once

// The program's entry. It moves the working folder's '@'-named files into the folders their
// names spell, then runs passes: each takes "data.win" beside the program as the package unless
// "-game" names another, reads the command line, installs the crash filter when crash dumps are
// enabled (crash_reports.h; taken out when the run ends), starts the subsystems, sets the system timer
// period, starts the game, runs it until it stops (a head-less run does not run it: it ends once
// the game has started), and shuts everything down. Another pass follows only when the game asked
// for another package ("-exit"). Answers the exit code (0 when the subsystems could not start).
int Kestle_Main(int argumentCount, char** arguments);
// The same entry for a program whose game draws nothing anyone reads (a test's peer process): the
// null graphics device in place of GL, so that no GL context is made; the window is still made.
int Kestle_MainOnNullDevice(int argumentCount, char** arguments);

// The full path of the program itself ("" when the system cannot tell).
const char* GetExePath();

// The command line of the next pass (a text of the memory manager, which the entry takes over).
void ProgramEntry_SetCommandLine(char* line);
