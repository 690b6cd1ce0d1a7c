#pragma once

// The text of the built-in variable working_directory: the folder of the game package's path with
// its final separator. The package loader sets it once the package path is known; only the first
// call has an effect.
void InitWorkingDirectory(const char* packagePath);
// "" until set.
const char* WorkingDirectory_Get();
// Forgets the text (a game change, and tests).
void WorkingDirectory_Reset();
