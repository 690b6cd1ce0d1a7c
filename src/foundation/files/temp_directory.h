#pragma once

// The temporary folder: set at start-up from the environment ($TMPDIR, else $TEMP or $TMP, else
// "/tmp"), without a final separator, and readable by the temp_directory variable.
const char* InitTempDirectory();
bool SetTempDirectory(const char* folder);
// A new copy (free it with MemoryManager_Free).
char* GetTempDirectory();

// A new, unused file name "<temp folder>/a<number><extension>" with a random number below 100000.
// The file is created empty (exclusively, so no two callers and no planted file can share it) and
// left for the caller to fill. Null when the temporary folder cannot take a new file.
char* MakeTempFileName(const char* extension);
