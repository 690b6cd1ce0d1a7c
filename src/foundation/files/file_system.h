#pragma once

#include <cstdint>

// Folder and file operations by UTF-8 path for the file and directory built-ins and start-up.
// Failures show only in the results; nothing is printed. Texts answered as "new" come from the
// memory manager and belong to the caller.

bool DirectoryExists(const char* path);
// True for anything that is neither a folder nor a device.
bool FileExists(const char* path);
// Makes that one folder.
bool CreateDirectoryUtf8(const char* path);
// Makes the folder and every missing parent. The path is changed in place ('\' becomes '/', one
// final separator goes). A relative path whose first part does not exist is refused.
bool CreateDirectoryTree(char* path);
// Deletes the folder and everything in it. Symbolic links are removed, never followed, and a
// path that is itself a link is refused; a folder the user cannot write to is made writable
// first. False when anything could not be removed.
bool DeleteDirectoryTree(const char* path);
void DeleteDirectoryTreeUtf8(const char* path);
// 0 on success. A file already at the new name is never replaced (the rename fails instead).
int RenameFileUtf8(const char* oldPath, const char* newPath);

// New texts; null for an unset variable.
char* GetEnvironmentVariableUtf8(const char* name);
char* GetCurrentDirectoryUtf8();

// Called by the shut-down sequence; nothing to do here.
void FileSystem_ShutdownHook();
