/*
 * Builds the timeline table from the bytes of the TMLN chunk. TMLN_Load checks the slot list,
 * sizes the table and passes each non-zero offset to LoadFromChunk, which reads one record and
 * calls ReadMomentEvent for every moment. Each range is checked before it is read, and the first
 * failure ends the whole load. Timelines stored before that point stay in the table, which owns
 * them.
 */
#include "objects/timelines/timeline_chunk.h"

#include <cstdio>

#include "objects/object_type.h"
#include "objects/timelines/timeline.h"
#include "script/calls/code_entry.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"

namespace {

constexpr const char* kTimelineChunk = "TMLN";

constexpr uint32_t kTimelineRecordHead = 8;   // name offset, moment count
constexpr uint32_t kMomentRecord = 8; // step, action list offset
constexpr uint32_t kActionList = 8;   // action count (not read), offset of the first action
constexpr uint32_t kTimelineActionRecord = 36; // only the code index at +32 is read

// The chunk's bounds travel with its bytes, so each record is checked against the same range.
// Offsets count from the chunk's start.
struct TimelineReader {
    const uint8_t* body;
    uint32_t length;

    // The parameters are 64 bits wide so that a 32-bit file offset plus a header size cannot wrap
    // round to a small value.
    const uint8_t* Record(uint64_t offset, uint64_t bytes, const char* what) const {
        return Chunk_CheckRecord(kTimelineChunk, body, length, offset, bytes, what);
    }
};

// The moment's event: its first action's code (none when the package has no code). False
// (reported) when damaged.
bool ReadMomentEvent(const TimelineReader& r, int32_t timeline, int32_t moment, uint32_t listAt, CEvent** event) {
    *event = nullptr;
    // Reused for each range checked below, so it must be refilled before the next check for a
    // message to name the right part.
    char what[96];
    std::snprintf(what, sizeof what, "action list of moment %d of timeline %d", moment, timeline);
    const uint8_t* list = r.Record(listAt, kActionList, what);
    if (list == nullptr) return false;
    std::snprintf(what, sizeof what, "action of moment %d of timeline %d", moment, timeline);
    // The action's offset is the second word of the list. The record length of 36 is just enough
    // to cover the four code index bytes at +32.
    const uint8_t* action = r.Record(Package_ReadU32(list + 4), kTimelineActionRecord, what);
    if (action == nullptr) return false;
    CCode* code = nullptr;
    if (g_Package.codePresent) {
        const auto codeIndex = static_cast<int32_t>(Package_ReadU32(action + 32));
        // The static bit is a flag within the index, so it is masked off for the range test, while
        // CCode below receives the value with the flag still in it.
        const uint32_t index = static_cast<uint32_t>(codeIndex) & ~CODE_INDEX_STATIC_BIT;
        if (index >= g_Package.codeCount) {
            Game_ReportLoadError("Damaged game package: the TMLN chunk's code index of moment %d of timeline %d (%d) "
                                 "is not in the code table (%u entries)\n",
                                 moment, timeline, codeIndex, g_Package.codeCount);
            return false;
        }
        code = new CCode(codeIndex, 0);
    }
    *event = new CEvent(code, timeline);
    return true;
}

// The timeline of slot `index` from its record.
bool LoadFromChunk(const TimelineReader& r, int32_t index, uint32_t offset) {
    char what[96];
    std::snprintf(what, sizeof what, "record of timeline %d", index);
    const uint8_t* record = r.Record(offset, kTimelineRecordHead, what);
    if (record == nullptr) return false;
    std::snprintf(what, sizeof what, "the TMLN chunk's name of timeline %d", index);
    const char* name = nullptr;
    if (!Package_CheckText(Package_ReadU32(record), what, &name)) return false;
    // Read as signed, so a stored 0xFFFFFFFF shows up as -1 and is refused below.
    const auto moments = static_cast<int32_t>(Package_ReadU32(record + 4));
    if (moments < 0) {
        Game_ReportLoadError("Damaged game package: the TMLN chunk's moment count of timeline %d is %d\n", index,
                             moments);
        return false;
    }
    std::snprintf(what, sizeof what, "moment list of timeline %d (%d moments)", index, moments);
    // The whole list is checked in one go, so the loop can step through it without further tests:
    // three moments need 24 bytes, starting 8 bytes after the record's offset.
    const uint8_t* list = r.Record(static_cast<uint64_t>(offset) + kTimelineRecordHead,
                                   static_cast<uint64_t>(moments) * kMomentRecord, what);
    if (list == nullptr) return false;
    // In the table at once, so that moments read so far go with it should a moment be damaged.
    auto* timeline = new CTimeLine();
    TimeLine_SetEntry(index, timeline, name);
    // Sizes the arrays first, as SetMoment writes to an index that must already exist. Moments not
    // reached after a failure stay empty.
    timeline->Reset(moments);
    for (int32_t m = 0; m < moments; ++m) {
        const uint8_t* moment = list + static_cast<uint64_t>(m) * kMomentRecord;
        CEvent* event;
        // The event is created once its action and code index have passed, so a failed read leaves
        // none to free.
        if (!ReadMomentEvent(r, index, m, Package_ReadU32(moment + 4), &event)) return false;
        timeline->SetMoment(m, static_cast<int32_t>(Package_ReadU32(moment)), event);
    }
    return true;
}

} // namespace

bool TMLN_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    // The first four bytes must exist before the count is read. A chunk too short for them is
    // refused while the existing table is still untouched.
    if (!Chunk_CheckSize(kTimelineChunk, length, 4, "the slot count")) return false;
    // A second TMLN chunk replaces the first.
    TimeLine_Init();
    const uint32_t slots = Package_ReadU32(body);
    char what[64];
    std::snprintf(what, sizeof what, "the slot list of %u timelines", slots);
    // Computed in 64 bits, so a huge count cannot wrap: three slots need 16 bytes. Passing this
    // test also keeps the count below 2^30, so the cast to a signed count stays positive.
    if (!Chunk_CheckSize(kTimelineChunk, length, 4 + 4ull * slots, what)) return false;
    TimeLine_SetCount(static_cast<int32_t>(slots));
    const TimelineReader reader{body, length};
    for (uint32_t i = 0; i < slots; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * i);
        if (offset != 0 && !LoadFromChunk(reader, static_cast<int32_t>(i), offset)) return false;
    }
    return true;
}
