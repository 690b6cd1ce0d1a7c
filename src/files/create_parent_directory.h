#pragma once

// Creates every missing folder of `path` up to its last '/' or '\' (the file's own folder), so
// that a file can be written there. False when the path is too long or a folder cannot be made.
bool CreateParentDirectory(const char* path);
