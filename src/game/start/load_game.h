#pragma once

// Finds the game package and reads it whole into memory: the path in force (from "-game", else
// "data.win" beside the program), then "options.ini" beside it and the debug-symbol file. Without
// a package a head-less run ends with exit code 1, telling only standard error ("Unable to find
// game!!" and where to read on); so does any other run, since the player has no file picker to
// choose one with. A package that cannot be read prints "FAILED to load File %s\n" on the error
// console, shows "Unable to find game!!: %s" as a fatal message (standard error first) and ends
// the process with exit code 1.
void KestleLoadGame();

// Asks the player for a package; null when none was chosen. No picker exists yet: always null.
const char* PickGameFile();
