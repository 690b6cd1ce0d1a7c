#pragma once

// Finds the game package and reads it whole into memory: the path in force (from "-game", else
// "data.win" beside the program), with the debug-symbol file beside it when there is one. Without
// a package, or when it cannot be read, "Unable to find game!!: %s" is shown as a fatal message
// and the process ends with exit code 1.
void KestleLoadGame();
