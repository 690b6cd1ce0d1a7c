/*
 * Unpacks a ZIP archive entry by entry into the save area. For each entry it first records the
 * name for the caller, then passes over entries with no data, checks the name and the size limits,
 * reads the content into memory and writes it out. One entry's refusal or failure does not stop
 * the rest.
 */
#include "files/archive_unpack.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"

namespace {

// The entry name with '/' for '\', or "" when it would reach outside the folder it is unpacked
// into.
std::string ConfinedName(const char* entryName) {
    std::string name = entryName != nullptr ? entryName : "";
    for (char& c : name)
        if (c == '\\') c = '/';
    // Runs after the backslashes are replaced, so a leading '\' is caught here too.
    if (name.empty() || name[0] == '/') return std::string();
    if (name.size() >= 2 && name[1] == ':') return std::string(); // a drive letter
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Whole parts are compared: "a/../b" is refused, while "a..b/c" is kept.
        if (name.compare(start, end - start, "..") == 0) return std::string();
        start = end + 1;
    }
    return name;
}

// The whole entry, or null; a read that stops short is reported and the bytes read so far kept.
uint8_t* ReadEntry(zip_t* archive, zip_uint64_t index, int64_t size) {
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (entry == nullptr) return nullptr;
    // Zeroed because a short read still returns the block at full size, and the caller writes all
    // of it: the part that was not read goes out as zeros.
    auto* bytes = static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(size)));
    int64_t done = 0;
    while (done < size) {
        zip_int64_t got = zip_fread(entry, bytes + done, static_cast<zip_uint64_t>(size - done));
        // Covers both an early end and a read error; without the break neither would move `done`
        // on and the loop would not end.
        if (got <= 0) {
            std::printf("read underflow detected\n");
            break;
        }
        done += got;
    }
    zip_fclose(entry);
    return bytes;
}

} // namespace

int32_t Command_ArchiveUnpack(const char* archivePath, const char* destinationFolder, int32_t nameCapacity,
                              int32_t nameStride, char* names) {
    int error = 0;
    zip_t* archive = archivePath != nullptr ? zip_open(archivePath, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        OutputConsole->Output("Unable to open %s for decompression\n", archivePath != nullptr ? archivePath : "");
        return 0;
    }
    const char* folder = destinationFolder != nullptr ? destinationFolder : "";
    zip_int64_t count = zip_get_num_entries(archive, 0);
    int64_t written = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* entryName = zip_get_name(archive, index, 0);
        // Done before any check, so place i in `names` is entry i of the archive even when that
        // entry is skipped or refused. With a stride of 64, entry 2 starts at byte 128 and keeps
        // at most 63 characters.
        if (names != nullptr && nameStride > 0 && i < nameCapacity)
            std::snprintf(names + i * nameStride, static_cast<size_t>(nameStride), "%s/%s", folder,
                          entryName != nullptr ? entryName : "");
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive, index, 0, &info) != 0 || (info.valid & ZIP_STAT_SIZE) == 0 || info.size == 0)
            continue;
        std::string name = ConfinedName(entryName);
        auto size = static_cast<int64_t>(info.size);
        // An empty destination is refused as well, since the target would otherwise begin with
        // "/".
        if (name.empty() || folder[0] == '\0') {
            OutputConsole->Output("UNZIP: Refusing entry outside the folder: %s\n", entryName != nullptr ? entryName : "");
            continue;
        }
        // Checked before the entry's memory is allocated. With 900 MiB written, an entry of 200
        // MiB is refused, but a later one of 100 MiB still fits; entries that were not written do
        // not count.
        if (size > kArchiveEntryCap || written + size > kArchiveTotalCap) {
            OutputConsole->Output("UNZIP: Refusing entry larger than allowed: %s\n", name.c_str());
            continue;
        }
        uint8_t* bytes = ReadEntry(archive, index, size);
        std::string target = std::string(folder) + "/" + name;
        if (bytes == nullptr || !WriteSaveAreaFile(target.c_str(), bytes, static_cast<int32_t>(size)))
            OutputConsole->Output("UNZIP: Failed to write compressed file entry :o");
        else
            written += size;
        MemoryManager_Free(bytes);
    }
    // Closes the archive without writing to it. The entry names belong to the archive and must not
    // be used after this.
    zip_discard(archive);
    return static_cast<int32_t>(count);
}
