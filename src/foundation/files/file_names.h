#pragma once

#include <cstdint>

// Parts of file names. Both '/' and '\' separate folders. Every answer is a new text of the
// memory manager that the caller frees.

// "C:" for a name that starts with a drive letter and a colon, else "".
char* FilenameDrive(const char* path);
// From the last '.' to the end, the dot included; "" when there is none.
char* FilenameExt(const char* path);
// What follows the last separator; the whole name when there is none.
char* FilenameName(const char* path);
// The part before the last separator, with that separator when `keepSeparator`; "" when there is
// no separator or nothing before it.
char* ExtractFileDir(const char* path, bool keepSeparator);

// Removes one final separator from a text of 2 or more bytes, in place; answers the text.
char* StripTrailingBackslash(char* text);
