#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// OBJT: the object slots (an empty slot has the record offset 0), then each object's record: name,
// sprite, visible, managed, solid, depth, persistent, parent, mask; from header version 6 the
// physics block (friction, awake and kinematic from version 9) and its shape points; then the
// event table: the count of event types and, per type, the offset of its list of event records
// {subtype, action count, offset of the first action}; an action record holds its code id at
// +32. Every record, list and action is written inside the chunk.
struct ObjectEvent {
    int32_t subtype = 0;
    std::string code; // a code entry's name, or a number written as it stands
};

struct ObjectEntry {
    bool empty = false;
    std::optional<std::string> name; // absent: name offset 0
    uint32_t sprite = 0xFFFFFFFFu;   // the field's bits as they stand (bit 31 may be the marker)
    int32_t visible = 1;
    int32_t managed = 0;
    int32_t solid = 0;
    int32_t depth = 0;
    int32_t persistent = 0;
    int32_t parent = -1;
    int32_t mask = -1;
    int32_t usesPhysics = 0;
    int32_t sensor = 0;
    int32_t shape = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    int32_t awake = 1;
    int32_t kinematic = 0;
    std::vector<std::pair<float, float>> points;
    std::optional<int32_t> pointCount; // written in place of the points' count (for damaged packages)
    std::vector<std::vector<ObjectEvent>> events; // by event type
    std::vector<bool> missingLists;              // types whose list offset is written as 0
};

class ObjectsWriter : public ChunkWriter {
public:
    std::vector<ObjectEntry> objects;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_REFERENCES; }
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
