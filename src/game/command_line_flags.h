#pragma once

// Switches of the command line that the package readers consult. The command-line parser sets
// them before the package is read; until then they keep these defaults.

// "-inawindow": the game starts in a window even when its header asks for full screen.
extern bool g_CommandLine_InAWindow;

// "-steam": the legacy external-call built-ins are not registered (as with the header's
// no-external-calls flag).
extern bool g_CommandLine_Steam;
