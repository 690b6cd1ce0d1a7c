#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// PATH: the path slots (an empty slot has the record offset 0), then each path's record: name,
// kind, closed, precision, the count of control points and the points (x, y, speed as floats).
struct PathControlPoint {
    float x = 0, y = 0, speed = 100;
};

struct PathEntry {
    bool empty = false;
    std::optional<std::string> name; // absent: name offset 0
    int32_t kind = 0;
    int32_t closed = 0;
    int32_t precision = 4;
    std::vector<PathControlPoint> points;
    std::optional<uint32_t> pointCount; // written in place of the points' count (for damaged packages)
};

class PathsWriter : public ChunkWriter {
public:
    std::vector<PathEntry> paths;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
