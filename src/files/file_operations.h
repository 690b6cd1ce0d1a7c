#pragma once

#include <cstdint>
#include <string>

// The file-system built-ins' work on the save and bundle areas (foundation/files/file_areas.h). Names
// are the game's; none of these writes into the bundle area.

// In the bundle area or in the save area.
bool Files_Exists(const char* name);
// Only files of the save area are deleted.
bool Files_Delete(const char* name);
// When the old name is a file of the save area: both names resolved into the save area and the
// file moved (an existing file at the new name is not replaced); 1 or 0. -1 when the old name is
// not in the save area (the built-in then answers undefined).
int32_t Files_Rename(const char* oldName, const char* newName);
// The source from the save area, else the bundle area, copied to the destination in the save area
// (its folders made, a file there replaced): 0, or -1 with a line on the output console.
int32_t Files_Copy(const char* source, const char* destination);

bool Files_DirectoryExists(const char* name);
// Made with its missing parents in the save area; true when it exists afterwards.
bool Files_DirectoryCreate(const char* name);
// Deletes the save-area folder and all it holds.
void Files_DirectoryDestroy(const char* name);

// Attribute bits: 1 read-only (no write permission for the owner), 2 hidden (a name beginning with '.'), 16 folder. What a file in the
// save area (else the bundle area) has of 0x37, masked with `bits`; 0 for a file in neither.
int32_t Files_Attributes(const char* name, int32_t bits);

// A new search over the save area, then the bundle area, for the names that a mask of '*' and '?'
// matches in its folder ("*.*" matching every name), each name once, by name within each area. A
// folder is listed only when `bits` has 16; a file when `bits` has no bit but 16, or shares one
// with the file's. The first name, or "" (and no search) when none.
std::string Files_FindFirst(const char* mask, int32_t bits);
// The next name, or "" once past the last (or without a search).
std::string Files_FindNext();
void Files_FindClose();
