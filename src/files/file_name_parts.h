#pragma once

#include <string>

// The parts of file names that the filename_* built-ins give. Both '/' and '\' separate folders.

// Up to and including the last separator; for a name without one, the folder (with its final
// separator) of the file the name resolves to (save area first, then bundle area), or "" when the
// file is in neither.
std::string FileName_Path(const char* name);
// Before the last separator, resolved in the same way when that part is empty; a result of 2 or
// more characters loses a final separator.
std::string FileName_Dir(const char* name);
// The name up to its last '.' and the new extension; a name without a '.' gets the extension after
// a '.' (unless the extension is empty or already begins with one).
std::string FileName_ChangeExt(const char* name, const char* extension);
