#pragma once

#include "script/package/package_image.h"

// Reads a whole package file into a new block (see PackageImage). False, with the failure
// reported, when the file cannot be read, is a folder or is larger than a package can be.
bool Package_ReadFile(const char* path, PackageImage* image);

// Reads the package at `path` into g_PackageImage, replacing (and freeing) any earlier one.
bool Package_Load(const char* path);

// Forgets everything read from the package and the debug-symbol file beside it, and frees their
// blocks when the loader read them.
void FreePackageData();
