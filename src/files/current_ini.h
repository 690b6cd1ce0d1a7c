#pragma once

#include <string>

class IniFile;

// The one open ini file of the ini built-ins. Opening another closes the current one first (its
// text discarded); a changed file with a name is stored into the save area only when it is closed
// (or by its "SYSTEM_COMMAND" flush key). Each operation that closes a file sets `*lost`, when
// given, to the file's name when its changes could not be stored (a name the save area refuses,
// a folder, a file that could not be written), else to "".

// A null or empty name keeps the current file open.
void Ini_Open(const char* name, std::string* lost = nullptr);
// A file without a name from the text (null counts as empty), never stored.
void Ini_OpenFromString(const char* text, std::string* lost = nullptr);
// The whole text of the open file ("" when none), after storing it when it changed and has a name.
std::string Ini_Close(std::string* lost = nullptr);
// The open file, or null.
IniFile* Ini_Current();
