#pragma once

// The end of a game whose X display went away (its server ended, its connection broke). libX11
// learns it inside whatever call was talking to the server, a present or a pump, and its own
// handler then calls exit(), whose clean-up runs while every other thread of the engine still
// waits for work: one of them may hold what the clean-up waits for. Ours writes one line on
// standard error, flushes what the game wrote, and ends the process at once with status 1.
inline constexpr char kDisplayLostLine[] = "The X display connection was lost: the game ends\n";
inline constexpr int kDisplayLostExitCode = 1;

// Installs the handler when the process has libX11 loaded (SDL's X back end loads it); false when
// it has not, which leaves nothing to install.
bool DisplayLoss_Install();
