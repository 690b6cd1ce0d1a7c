/*
 * Holds two run flags; ParseCommandLine clears only the window one at each pass.
 */
#include "game/command_line_flags.h"

bool g_CommandLine_InAWindow = false;
bool g_CommandLine_Steam = false;
