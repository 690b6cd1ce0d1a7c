#pragma once

#include <cstdint>

// The two places a game's files live. The bundle area is the folder of the game package (what the
// game ships with); the save area is the game's own folder under the user's data folder, where
// everything it writes goes. Every loader, ini file, memory-backed file and file built-in maps a
// game's file name into one of them here before it touches the disk.
//
// A name is first made a full, lexically normal path (see full_path.h) against the process's
// current folder, so "..", "." and either separator are settled before any folder test, and every
// folder test holds only at a separator boundary. The folders compared are the current folder, the
// game-file folder (working_directory), the game folder and the save folder; a name outside all of
// them is refused unless the game switched the sandbox off or an allow list accepts it. The folders
// but the current one and the sandbox option are the game's settings (game_settings.h); the allow
// lists are the game's, installed at start-up (`FileAllowLists`, foundation_hooks.h). A refused name resolves to an empty text, so the open, test or
// delete that follows fails as for a missing file.
//
// A path placed in the save or game folder is then checked on the disk: with its links resolved
// (path_links.h) it must still lie in that folder, so a link planted there cannot take a read or a
// write out of it. One that leads out, or a link that leads nowhere, is refused silently, as a
// missing file is. Links that stay inside keep working. Names the sandbox being off or an allow
// list lets through are the player's choice and are not checked.

// The buffer size callers pass for a resolved path.
constexpr int32_t kResolvedPathBytes = 2048;

// The save-area path of `name` into `out` (at most `size` bytes with the terminator). A name in
// the save folder stays as it is; one in the current folder or the game-file folder moves into the
// save folder with the rest of its path (the most specific of these folders decides, so a save
// folder inside the current folder keeps its names). Anything else is refused with
// "Error! not allowing file operation with filename '%s'.\n" on the output console, unless the
// sandbox is off or the save allow list accepts it; an allow-listed name that was moved anyway is
// reported with "Warning! Save location - redirected to: '%s'\n". -1 (and an empty `out`) for a
// null or empty name, else 0.
int32_t ResolveSavePath(char* out, int32_t size, const char* name);

// The bundle-area path of `name`: a name in the current folder that is also in the game folder
// stays as it is; one only in the current folder, or in the game-file folder, moves into the game
// folder. Anything else stays as it is when the sandbox is off or the read allow list accepts it,
// and is otherwise refused silently. -1 (and an empty `out`) for a null name, else 0.
int32_t ResolveBundlePath(char* out, int32_t size, const char* name);

// The whole file as a new block with a NUL after it (free it with MemoryManager_Free), its size in
// `outSize` when asked; null when the name is refused or the file cannot be read.
uint8_t* LoadBundleFile(const char* name, int32_t* outSize);
uint8_t* LoadSaveAreaFile(const char* name, int32_t* outSize);
bool BundleFileExists(const char* name);
bool SaveFileExists(const char* name);
// Where an existing file of the game is read from: its save-area path when the file exists there,
// else its bundle-area path when it exists there. False (and an empty `out`) when neither has it.
bool ResolveExistingFile(char* out, int32_t size, const char* name);
bool DeleteSaveAreaFile(const char* name);

// Writes the bytes as the whole file `name` in the save area, making its missing folders first
// (through the folder maker that the file built-ins' subsystem installs, foundation_hooks.h).
// False when the name is refused or the file cannot be written completely.
bool WriteSaveAreaFile(const char* name, const void* data, int32_t length);

class IniFile;
// Called by the package loader with the parsed "options.ini"; nothing to do on this platform.
void LoadSave_OptionsHook(IniFile* options);

// `ResolveSavePath` without its console lines, for callers that try the save area before another
// place and report a refusal only when both fail.
int32_t ResolveSavePathQuietly(char* out, int32_t size, const char* name);
