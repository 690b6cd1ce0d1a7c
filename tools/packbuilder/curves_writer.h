#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// ACRV: a word (0), the curve count and one package offset per curve; each curve record: name
// offset, a word (0), the channel count and the channel records back to back; each channel: name
// offset, type, iterations, point count and six floats per point.
struct CurvePointEntry {
    float x = 0, value = 0;
    float inX = 0, inY = 0, outX = 0, outY = 0;
};

struct CurveChannelEntry {
    std::optional<std::string> name; // absent: name offset 0
    int32_t type = 0;
    int32_t iterations = 16;
    std::vector<CurvePointEntry> points;
    std::optional<int32_t> pointCount; // written in place of the points' count (for damaged packages)
};

struct CurveEntry {
    std::optional<std::string> name;
    std::vector<CurveChannelEntry> channels;
    std::optional<int32_t> channelCount; // written in place of the channels' count (damage)
};

// A curve record's tail from its second word: a word (0), the channel count and the channel
// records (the ACRV records and the curves embedded in sequences share it).
void WriteCurveBody(ChunkOutput& out, const CurveEntry& curve);

class CurvesWriter : public ChunkWriter {
public:
    std::vector<CurveEntry> curves;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
