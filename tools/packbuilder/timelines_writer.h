#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// TMLN: the timeline slots (an empty slot has the record offset 0), then each timeline's record:
// name, moment count and per moment its step and the offset of its action list {action count,
// offset of the first action}; an action record holds its code id at +32. Every record, list and
// action is written inside the chunk.
struct TimelineMoment {
    int32_t step = 0;
    std::string code; // a code entry's name, or a number written as it stands
};

struct TimelineEntry {
    bool empty = false;
    std::optional<std::string> name; // absent: name offset 0
    std::vector<TimelineMoment> moments;
    std::optional<int32_t> momentCount; // written in place of the moments' count (for damaged packages)
};

class TimelinesWriter : public ChunkWriter {
public:
    std::vector<TimelineEntry> timelines;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_REFERENCES; }
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
