#pragma once

#include <cstdint>

// Loading a game package happens in two passes over its chunks. The header scan runs before
// the window exists and keeps what start-up needs (the header, the string, code and variable
// tables): it registers the built-in function families, checks every code entry and patches
// every variable reference with its id. The chunk walk runs later and hands every chunk to its
// reader in file order; among them, the scripts and then the function references.
// Both check the container first: a package whose FORM length disagrees with the file, or
// whose chunks overrun it, fails with a message and nothing of it is read.

// The header scan. False (reported) when the package is damaged.
bool GetHeaderInformation(uint8_t* image, uint32_t size);

// The chunk walk. Zero-length chunks are skipped without calling their reader. A tag without a
// reader prints "unknown Chunk %s:%d" and fails the load, as does a reader that finds its chunk
// damaged; the chunks after either are still read.
bool LoadGameChunks(uint8_t* image, uint32_t size);

// The chunk walk over the loaded package (g_PackageImage).
bool LoadGameData();
