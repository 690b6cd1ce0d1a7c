// The ACRV chunk's reader. Body: a word not read, the curve count, then one package offset per
// curve. A curve record: name offset, a word not read, the channel count, then the channel records
// back to back; a channel record: name offset, type, iterations, point count, then six floats per
// point (x, value, in-handle x and y, out-handle x and y).
#include "sequences/curves/anim_curve_chunk.h"

#include <cstdio>

#include "script/gc/collector.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/sequences_state.h"

namespace {

// The chunk's tag as it appears in the damage messages; the sizes below are counts of 4-byte
// fields: 3 x 4 for a curve head, 4 x 4 for a channel head, 6 x 4 for a point.
constexpr const char* kCurveChunk = "ACRV";
constexpr uint32_t kCurveHead = 12;
constexpr uint32_t kChannelHead = 16;
constexpr uint32_t kPointBytes = 24;

// Carries the chunk's bounds and the current curve's number together, so that each check made
// while reading a curve can name it in its message.
struct CurveReader {
    const uint8_t* body;
    uint32_t length;
    int32_t curve;

    const uint8_t* Record(uint64_t offset, uint64_t bytes, const char* what) const {
        return Chunk_CheckRecord(kCurveChunk, body, length, offset, bytes, what);
    }

    // Fails only when the text check fails. A null text with a passed check leaves `text` as it
    // was, so an unnamed curve keeps an empty optional rather than an empty string.
    bool Text(uint32_t offset, const char* field, std::optional<std::string>* text) const {
        char what[160];
        std::snprintf(what, sizeof what, "the ACRV chunk's %s of curve %d", field, curve);
        const char* found = nullptr;
        if (!Package_CheckText(offset, what, &found)) return false;
        if (found != nullptr) *text = found;
        return true;
    }
};

} // namespace

// Checks the head, then the point count, then the whole point list, and makes the channel only
// after that, so a record that does not fit allocates nothing. A good record's end is at least 16,
// which keeps 0 free to mean damage.
uint64_t AnimCurve_ReadChannel(const char* chunk, const uint8_t* body, uint32_t length, uint64_t at, int32_t index,
                               const char* owner, CAnimCurve* curve) {
    char what[256];
    std::snprintf(what, sizeof what, "record of channel %d of %s", index, owner);
    const uint8_t* head = Chunk_CheckRecord(chunk, body, length, at, kChannelHead, what);
    if (head == nullptr) return 0;
    // Read as signed, so a count with its top bit set turns up negative and is refused before it
    // is used as a size.
    const auto points = static_cast<int32_t>(Package_ReadU32(head + 12));
    if (points < 0) {
        Game_ReportLoadError("Damaged game package: the %s chunk's point count of channel %d of %s is negative (%d)\n",
                             chunk, index, owner, points);
        return 0;
    }
    std::snprintf(what, sizeof what, "point list of %d points of channel %d of %s", points, index, owner);
    // The count is widened to 64 bits before the multiplication, since a large positive count
    // times 24 does not fit in 32 bits.
    const uint8_t* list =
        Chunk_CheckRecord(chunk, body, length, at + kChannelHead, static_cast<uint64_t>(points) * kPointBytes, what);
    if (list == nullptr) return 0;
    auto* channel = new CAnimCurveChannel();
    // The channel is hung on the curve before its name and points are read, so a failure further
    // down leaves it held by the curve and not loose.
    curve->m_channels[static_cast<size_t>(index)] = channel;
    GC_WriteBarrier(curve, channel);
    std::snprintf(what, sizeof what, "the %s chunk's name of channel %d of %s", chunk, index, owner);
    const char* name = nullptr;
    if (!Package_CheckText(Package_ReadU32(head), what, &name)) return 0;
    if (name != nullptr) channel->m_name = name;
    channel->m_type = static_cast<int32_t>(Package_ReadU32(head + 4));
    channel->m_iterations = static_cast<int32_t>(Package_ReadU32(head + 8));
    // Null entries are allowed in a point list, so the list is valid at its full size while the
    // loop fills it.
    channel->m_points.assign(static_cast<size_t>(points), nullptr);
    channel->SetChanged();
    for (int32_t i = 0; i < points; ++i) {
        const uint8_t* p = list + static_cast<size_t>(i) * kPointBytes;
        auto* point = new CCurvePoint();
        point->m_posx = Package_ReadF32(p);
        point->m_value = Package_ReadF32(p + 4);
        point->m_inHandleX = Package_ReadF32(p + 8);
        point->m_inHandleY = Package_ReadF32(p + 12);
        point->m_outHandleX = Package_ReadF32(p + 16);
        point->m_outHandleY = Package_ReadF32(p + 20);
        point->SetChanged();
        channel->m_points[static_cast<size_t>(i)] = point;
        GC_WriteBarrier(channel, point);
    }
    // The next record starts right after the last point: a record at 100 with 3 points ends at 100
    // + 16 + 72 = 188.
    return at + kChannelHead + static_cast<uint64_t>(points) * kPointBytes;
}

// A lower bound only: 3 channels need 48 bytes here, whatever their points take. The points are
// checked record by record in AnimCurve_ReadChannel.
bool AnimCurve_ChannelsFit(const char* chunk, const uint8_t* body, uint32_t length, uint64_t at, int32_t channels,
                           const char* owner) {
    char what[256];
    std::snprintf(what, sizeof what, "channel list of %d channels of %s", channels, owner);
    return Chunk_CheckRecord(chunk, body, length, at, static_cast<uint64_t>(channels) * kChannelHead, what) != nullptr;
}

namespace {

// The offset, head and channel count are checked before CreateCurve takes a slot. A failure after
// that point leaves the partly read curve in the table and ends the load.
bool ReadCurve(const CurveReader& r, uint32_t offset) {
    if (offset == 0) {
        Game_ReportLoadError("Damaged game package: the ACRV chunk's record of curve %d is missing (offset 0)\n",
                             r.curve);
        return false;
    }
    char what[64];
    std::snprintf(what, sizeof what, "record of curve %d", r.curve);
    const uint8_t* record = r.Record(offset, kCurveHead, what);
    if (record == nullptr) return false;
    const auto channels = static_cast<int32_t>(Package_ReadU32(record + 8));
    // From here the buffer holds the owner text passed to each AnimCurve_ReadChannel call, so it
    // must not be reused inside the channel loop.
    std::snprintf(what, sizeof what, "curve %d", r.curve);
    if (channels < 0) {
        Game_ReportLoadError("Damaged game package: the ACRV chunk's channel count of curve %d is negative (%d)\n",
                             r.curve, channels);
        return false;
    }
    if (!AnimCurve_ChannelsFit(kCurveChunk, r.body, r.length, offset + kCurveHead, channels, what)) return false;
    // CreateCurve takes the first free slot, so reading the curves in chunk order is what gives
    // curve i its index; a gap or a curve already listed would shift them.
    CAnimCurve* curve = g_Sequences.curves.CreateCurve();
    if (curve == nullptr) return false;
    curve->m_fromPackage = true;
    if (!r.Text(Package_ReadU32(record), "name", &curve->m_name)) return false;
    curve->m_channels.assign(static_cast<size_t>(channels), nullptr);
    curve->SetChanged();
    uint64_t at = offset + kCurveHead;
    for (int32_t c = 0; c < channels; ++c) {
        // Channel records have varying lengths and no offset list, so each one's end is the only
        // way to find the next.
        at = AnimCurve_ReadChannel(kCurveChunk, r.body, r.length, at, c, what, curve);
        if (at == 0) return false;
    }
    return true;
}

} // namespace

bool AnimCurve_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    // The first 8 bytes must exist before the count at byte 4 is read.
    if (!Chunk_CheckSize(kCurveChunk, length, 8, "the curve count")) return false;
    const auto count = static_cast<int32_t>(Package_ReadU32(body + 4));
    if (count < 0) {
        Game_ReportLoadError("Damaged game package: the ACRV chunk's curve count is negative (%d)\n", count);
        return false;
    }
    char what[64];
    std::snprintf(what, sizeof what, "the offset list of %d curves", count);
    // Covers the whole offset list at once, so the loop can read it without further checks: 3
    // curves need 8 + 12 = 20 bytes. A count of 0 passes and loads nothing.
    if (!Chunk_CheckSize(kCurveChunk, length, 8 + 4ull * static_cast<uint64_t>(count), what)) return false;
    for (int32_t i = 0; i < count; ++i) {
        const CurveReader reader{body, length, i};
        if (!ReadCurve(reader, Package_ReadU32(body + 8 + 4ull * static_cast<uint64_t>(i)))) return false;
    }
    return true;
}
