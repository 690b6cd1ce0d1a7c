/*
 * Serialises the options in one of two layouts, chosen by newerLayout. The newer one is appended
 * field by field; the older one is a zeroed block of 140 bytes that is filled in by offset. Both
 * end with the list of constants.
 */
#include "packbuilder/options_writer.h"

namespace packbuilder {

namespace {

// The older layout's field of each flag bit (the pause option at 88 is bit 15, and the option at
// 136 bit 23, which the engine reads from header version 5).
struct OldField {
    uint32_t offset;
    uint32_t bit;
};
// Bits 7, 19 and 24 upward have no field here, so the older layout drops them.
constexpr OldField kOldFields[] = {
    {0, 0},   {4, 1},   {8, 2},   {12, 3},  {16, 4},  {24, 5},  {28, 6},   {52, 8},   {60, 9},   {64, 10},  {68, 11},
    {72, 12}, {76, 13}, {80, 14}, {88, 15}, {92, 16}, {108, 17}, {116, 18}, {124, 20}, {128, 21}, {132, 22}, {136, 23},
};

void Constants(ChunkOutput& out, const OptionsSource& o) {
    out.body.U32(static_cast<uint32_t>(o.constants.size()));
    for (const auto& [name, value] : o.constants) {
        out.OptionalText(name);
        out.OptionalText(value);
    }
}

} // namespace

uint32_t OptionsWriter::Tag() const { return TagFromText("OPTN"); }

void OptionsWriter::Write(ChunkOutput& out) {
    const OptionsSource& o = options;
    if (o.newerLayout) {
        // The older layout starts with a flag of 0 or 1, so -1 cannot be mistaken for it.
        out.body.I32(-1);
        out.body.I32(o.layoutNumber);
        out.body.U32(o.flags);
        out.body.U32(0);
        out.body.I32(o.valueA);
        out.body.U32(o.windowColour);
        out.body.Zeros(12);
        out.body.I32(o.valueB);
        out.body.I32(o.valueC);
        out.body.Zeros(8);
        out.OptionalText(o.text);
        out.body.I32(o.valueD);
        Constants(out, o);
        return;
    }
    // The block must exist before it is indexed, and must start the body because the offsets count
    // from there. Fields not set below stay zero.
    out.body.Zeros(140);
    std::vector<uint8_t>& bytes = out.body.Data();
    // With flags 0x10 only bit 4 is set, so the field at 16 becomes 1.
    for (const OldField& f : kOldFields) PutU32(&bytes[f.offset], (o.flags >> f.bit) & 1u);
    PutU32(&bytes[20], static_cast<uint32_t>(o.valueA));
    PutU32(&bytes[32], o.windowColour);
    PutU32(&bytes[56], static_cast<uint32_t>(o.valueB));
    PutU32(&bytes[84], static_cast<uint32_t>(o.valueC));
    PutU32(&bytes[112], static_cast<uint32_t>(o.valueD));
    if (o.text) out.TextAt(104, *o.text);
    Constants(out, o);
}

} // namespace packbuilder
