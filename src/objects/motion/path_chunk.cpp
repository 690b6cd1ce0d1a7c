// The PATH chunk's reader.
#include <cstdio>
#include <vector>

#include "objects/motion/path.h"
#include "objects/motion/path_table.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"

namespace {

constexpr const char* kPathChunk = "PATH";
// Five 4-byte fields: the name's offset at 0, three integers at 4, 8 and 12, and the point count
// at 16. The points follow directly.
constexpr uint32_t kPathRecordHead = 20;
constexpr uint32_t kPointBytes = 12;

int32_t PathI32(const uint8_t* p, uint32_t at) { return static_cast<int32_t>(Package_ReadU32(p + at)); }

// Builds one path and hands it to the table. Both checks and the name check come before `new`, so
// a damaged record fails with nothing to free.
bool ReadPath(const uint8_t* body, uint32_t length, uint32_t offset, int32_t index) {
    char what[96];
    std::snprintf(what, sizeof what, "record of path %d", index);
    const uint8_t* record = Chunk_CheckRecord(kPathChunk, body, length, offset, kPathRecordHead, what);
    if (record == nullptr) return false;
    const char* name;
    std::snprintf(what, sizeof what, "the PATH chunk's name of path %d", index);
    if (!Package_CheckText(Package_ReadU32(record), what, &name)) return false;
    const uint32_t count = Package_ReadU32(record + 16);
    std::snprintf(what, sizeof what, "control point list of %u points of path %d", count, index);
    // Checked before the vector is sized, so a damaged count cannot cause a huge allocation. The
    // product is 64-bit because a large count times 12 would wrap in 32 bits; 2 points need 24
    // bytes from offset + 20.
    const uint8_t* points =
        Chunk_CheckRecord(kPathChunk, body, length, offset + static_cast<uint64_t>(kPathRecordHead),
                          static_cast<uint64_t>(count) * kPointBytes, what);
    if (points == nullptr) return false;
    std::vector<PathPoint> controls(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = points + static_cast<size_t>(i) * kPointBytes;
        controls[i] = PathPoint{Package_ReadF32(p), Package_ReadF32(p + 4), Package_ReadF32(p + 8)};
    }
    auto* path = new CPath();
    path->Set(PathI32(record, 4), PathI32(record, 8) != 0 ? 1 : 0, PathI32(record, 12), std::move(controls));
    Path_Store(index, path, name);
    return true;
}

} // namespace

bool PATH_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    if (!Chunk_CheckSize(kPathChunk, length, 4, "the slot count")) return false;
    const uint32_t slots = Package_ReadU32(body);
    char what[64];
    std::snprintf(what, sizeof what, "the slot list of %u paths", slots);
    // In 32 bits, 0x40000000 slots would wrap to a size of 4 and pass.
    if (!Chunk_CheckSize(kPathChunk, length, 4 + 4ull * slots, what)) return false;
    // Frees the earlier paths, so it waits until the slot list is known to fit. A record that
    // fails later leaves the paths stored before it in the table.
    Path_ResetSlots(static_cast<int32_t>(slots));
    for (uint32_t i = 0; i < slots; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * i);
        if (offset != 0 && !ReadPath(body, length, offset, static_cast<int32_t>(i))) return false;
    }
    return true;
}
