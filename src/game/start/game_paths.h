#pragma once

// The folders the file areas are built on: where the game package lies and where the game's own
// files go. Start-up sets the package path and the game's name (from the package header) before
// anything asks for these folders.

// The game package path in force (null until one is chosen); a copy is kept.
void GamePackagePath_Set(const char* path);
const char* GamePackagePath_Get();

// The game's name from the package header, which names its save folder, and whether the header
// asks for the roaming data folder. A change of either lets the save folder be found again.
void GameName_Set(const char* name);
void GameSaveArea_SetRoaming(bool roaming);

// The folder of the game package with a trailing '/', computed at the first call once a package
// path is set (a relative path is taken from the current folder); empty while none is set.
const char* GetGameDirectory();

// The save folder with a trailing '/': the user's data folder (roaming or not) plus the game's
// name, computed once and logged as "SavePrePend = %s\n" on the debug console. The name loses
// separators and control characters, and a name of dots only counts as no name, so it always
// stays one folder directly inside the data folder. Empty (and not cached) while the game has no
// usable name or no data folder can be found.
const char* GetSavePrefix();

// Forgets the cached folders, the package path and the name (a game change, and tests).
void GamePaths_Reset();
// Forgets the cached game folder only (the end of a pass).
void GamePaths_ResetGameDirectory();
// Forgets the save folder and the game's name (a change to another game).
void GamePaths_ResetSaveArea();
