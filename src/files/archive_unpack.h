#pragma once

#include <cstdint>

// ZIP archives unpacked into the save area (zip_unpack). Every entry stays inside the destination
// folder: its name is read with '\' as '/', and a name that is absolute (a leading '/' or a drive
// letter) or has a ".." part is refused; so is an entry larger than `kArchiveEntryCap`, and every
// entry once the bytes written reach `kArchiveTotalCap`. A refused entry writes nothing, is
// reported on the output console, and still counts in the result.
constexpr int64_t kArchiveEntryCap = int64_t{256} << 20;
constexpr int64_t kArchiveTotalCap = int64_t{1} << 30;

// Opens the archive at the path (libzip) and writes every entry of non-zero size, as
// "<folder>/<entry name>", into the save area. While i is below `nameCapacity`, "<folder>/<name>"
// of entry i is written into `names` at i × `nameStride` (at most stride - 1 bytes and a NUL).
// Answers the number of entries, or 0 with "Unable to open %s for decompression\n" when the archive
// cannot be opened; an entry that cannot be written prints
// "UNZIP: Failed to write compressed file entry :o".
int32_t Command_ArchiveUnpack(const char* archivePath, const char* destinationFolder, int32_t nameCapacity,
                              int32_t nameStride, char* names);
