/*
 * Turns instances, their variables and whatever these reach into the bytes of a saved state.
 * Arrays and objects are not written by recursion: opening one pushes it on the scratch's open
 * stack, and Drain writes bodies from the top of that stack until it is back at the depth its
 * caller noted. A reference met again is written as a back reference by number, which is also what
 * ends cycles. The scratch keeps its vectors and its reference table between saves, and the
 * constructor resets what belongs to one save.
 */
#include "rollback/state/state_writer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "objects/collision/bounding_box.h"
#include "objects/instances/instance.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_instance_fields.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/structs/method_values.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// The longest fixed part of an instance record: the fields, the path record and the variable count.
constexpr size_t kLongestRecord = 254;

// The fixed fields stored one after the other into room the writer made for all of them: no check
// per field, and offsets the compiler knows.
class StateFieldWriter {
public:
    explicit StateFieldWriter(uint8_t* at) : m_at(at) {}

    // The bits in kStateWrittenPlaceFlags are cleared, so two instances that differ only in those
    // give the same bytes.
    void Flags(const char*, uint32_t flags) { Put(flags & ~kStateWrittenPlaceFlags); }
    void ObjectIndex(const char*, const CInstance& in) { Put(in.i_objindex); }
    void S32(const char*, int32_t value) { Put(value); }
    void U32(const char*, uint32_t value) { Put(value); }
    void F32(const char*, float value) { Put(value); }
    void S16(const char*, uint16_t value) { Put(static_cast<int16_t>(value)); }
    void Persistent(const char*, uint32_t flags) { Put<int32_t>((flags & INSTANCE_PERSISTENT) != 0 ? 1 : 0); }
    void Timers(const char*, const CInstance& in) {
        for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) Put(InstanceHot_Alarm(in.m_hot, alarm));
    }
    // A 0 or 1 word comes first and the path's fields follow only after 1, so records differ in
    // length and the writer has to advance by End(), not by a fixed size.
    void Path(const CInstance& in) {
        Put<int32_t>(in.m_path != nullptr ? 1 : 0);
        if (in.m_path != nullptr) RollbackPathFields(*this, in, *in.m_path);
    }
    void PathPosition(const char*, const CInstance&, float value) { Put(value); }
    void PathPositionPrevious(const char*, const CInstance&, float value) { Put(value); }

    uint8_t* End() const { return m_at; }

private:
    template <typename T>
    void Put(T value) {
        // Copied bytewise because a two-byte field can leave the next one at an unaligned address.
        std::memcpy(m_at, &value, sizeof value);
        m_at += sizeof value;
    }

    uint8_t* m_at;
};

// Stands in place of a count's position for containers that have no count to patch when they
// close.
constexpr size_t kNoCount = static_cast<size_t>(-1);

// The room a plain value takes at most, but for its text: an id, a kind word and eight bytes.
constexpr size_t kPlainRoom = 16;

// Writes a variable (with its id) or an element (without) of one of the kinds a state holds as
// plain bytes, in one piece at `at`, which has kPlainRoom bytes and `limit` past them: the end of
// what it wrote, or null for a value of another kind or a text the room cannot hold (the caller
// makes room and writes it the slow way).
template <bool kWithId>
[[gnu::always_inline]] inline uint8_t* PutPlain(uint8_t* at, const uint8_t* limit, int32_t id, const RValue* value) {
    constexpr size_t head = kWithId ? 4 : 0;
    const uint32_t kind = value->kind;
    // The id and kind are stored before the kind is known to be plain. That does no harm on a null
    // return: the caller's cursor has not moved, so the bytes are overwritten by the slow way.
    if constexpr (kWithId) std::memcpy(at, &id, 4);
    std::memcpy(at + head, &kind, 4);
    switch (kind & RVALUE_KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_PTR:
    case KIND_INT64:
        // A number's or a bool's double and the 64 bits of a pointer or an int64 alike.
        std::memcpy(at + head + 4, &value->i64, 8);
        return at + head + 12;
    case KIND_INT32:
        std::memcpy(at + head + 4, &value->i32, 4);
        return at + head + 8;
    case KIND_UNDEFINED:
    case KIND_NULL:
        return at + head + 4;
    case KIND_STRING: {
        // A missing text is written as an empty one.
        const char* text = value->str != nullptr ? value->str->text : nullptr;
        const size_t length = text != nullptr ? std::strlen(text) : 0;
        // Needed are the optional id, four bytes of kind, the text and its terminator. A variable
        // holding "abc" takes 4 + 4 + 3 + 1 = 12 bytes, which is head + 5 + length.
        if (static_cast<size_t>(limit - at) < head + 5 + length) return nullptr;
        std::memcpy(at + head + 4, text != nullptr ? text : "", length + 1);
        return at + head + 5 + length;
    }
    default:
        return nullptr;
    }
}

// The same with room made first: false for a value that is not plain.
template <bool kWithId>
bool WritePlain(StateOut& out, int32_t id, const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    size_t room = kPlainRoom;
    // With the text's length added, the room exceeds the largest need (9 bytes plus the text), so
    // a null from PutPlain here can only mean a kind that is not plain.
    if (kind == KIND_STRING && value->str != nullptr && value->str->text != nullptr) room += std::strlen(value->str->text);
    uint8_t* at = out.Room(room);
    uint8_t* end = PutPlain<kWithId>(at, at + room, id, value);
    if (end == nullptr) return false;
    out.MoveTo(end);
    return true;
}

} // namespace

RollbackSerializer::RollbackSerializer(StateOut& out, const int32_t* ids, int32_t count, RollbackWriteScratch* scratch)
    : m_out(out), m_ownScratch(scratch != nullptr ? nullptr : std::make_unique<RollbackWriteScratch>()),
      m_scratch(scratch != nullptr ? *scratch : *m_ownScratch), m_mapIds(count > 0) {
    m_scratch.open.clear();
    m_scratch.members.clear();
    m_scratch.refCount = 0;
    m_scratch.identities.clear();
    // Raising the stamp empties the reference table without touching it: entries with an older
    // stamp count as free slots.
    if (++m_scratch.stamp == 0) {
        // After 2^32 saves the stamps go round: every entry is cleared once.
        std::fill(m_scratch.refIds.begin(), m_scratch.refIds.end(), RollbackWriteScratch::RefEntry{nullptr, 0, 0});
        m_scratch.stamp = 1;
    }
    // The size has to stay a power of two, since slots are found by masking with size - 1;
    // doubling keeps it so.
    if (m_scratch.refIds.empty()) m_scratch.refIds.assign(64, {nullptr, 0, 0});
    m_scratch.orders.StartSave();
    auto& index = m_scratch.indexById;
    index.clear();
    // Pairs of id and record index, sorted by id for IndexOf. Ids 100005, 100002 become (100002,
    // 1), (100005, 0), so looking up 100005 gives 0.
    for (int32_t i = 0; i < count; ++i) index.emplace_back(ids[i], i);
    std::sort(index.begin(), index.end());
}

// Gives the number of an address met earlier in this save, or -1 after entering it under
// m_nextRefId. The caller must then write that number and raise m_nextRefId, as WriteReference
// does; otherwise two things would share one.
int32_t RollbackSerializer::RefIdOf(const CVObjectBase* address) {
    auto& slots = m_scratch.refIds;
    const uint32_t stamp = m_scratch.stamp;
    // Counts only this save's entries. With 64 slots the 32nd still fits, as 64 is not above 64,
    // and the 33rd doubles the table. The free half also guarantees that the probe loops end.
    if ((m_scratch.refCount + 1) * 2 > slots.size()) {
        // Kept at most half full: twice the room, this save's entries placed again.
        std::vector<RollbackWriteScratch::RefEntry> old(slots.size() * 2, {nullptr, 0, 0});
        old.swap(slots);
        for (const auto& entry : old) {
            if (entry.stamp != stamp) continue;
            size_t at = StateAddressHash(entry.address) & (slots.size() - 1);
            while (slots[at].stamp == stamp) at = (at + 1) & (slots.size() - 1);
            slots[at] = entry;
        }
    }
    const size_t mask = slots.size() - 1;
    size_t at = StateAddressHash(address) & mask;
    for (; slots[at].stamp == stamp; at = (at + 1) & mask)
        if (slots[at].address == address) return slots[at].refId;
    slots[at] = {address, m_nextRefId, stamp};
    ++m_scratch.refCount;
    // One identity is added for each new number, in the order the numbers are given out, so the
    // list can be indexed by RefID.
    m_scratch.identities.push_back({address, address->m_birthCycle});
    return -1;
}

int32_t RollbackSerializer::IndexOf(int32_t id) const {
    const auto& index = m_scratch.indexById;
    // INT32_MIN sorts before any index, so the search lands on the first pair with this id, if
    // there is one.
    const auto found = std::lower_bound(index.begin(), index.end(), std::make_pair(id, INT32_MIN));
    return found != index.end() && found->first == id ? found->second : -1;
}

bool RollbackSerializer::WriteInstance(CInstance* instance) {
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(instance, true);
    // Set before the variables are written: references back to this instance are recognised by
    // comparing with it.
    m_owner = instance;
    uint8_t* start = m_out.Room(kLongestRecord);
    StateFieldWriter fields(start);
    RollbackInstanceFields(fields, std::as_const(*instance));
    m_out.Advance(static_cast<size_t>(fields.End() - start));
    // The number of variables is unknown until they are collected, so a 0 holds the place and
    // Drain patches it when the container closes. The place is kept as a position, not a pointer.
    const size_t countAt = m_out.Position();
    m_out.Put<int32_t>(0);
    const size_t base = m_scratch.open.size();
    OpenMembers(instance, countAt);
    return Drain(base);
}

// Writes the variables without a count in the stream and hands the count back instead. It is taken
// before Drain, which cuts the member list back, and `*count` stays 0 on failure.
bool RollbackSerializer::WriteVariables(CVObjectBase* object, int32_t, int32_t* count) {
    *count = 0;
    const size_t base = m_scratch.open.size();
    const size_t first = m_scratch.members.size();
    OpenMembers(object, kNoCount);
    const auto written = static_cast<int32_t>(m_scratch.members.size() - first);
    if (!Drain(base)) return false;
    *count = written;
    return true;
}

bool RollbackSerializer::WriteValue(const RValue* value, int32_t) {
    const size_t base = m_scratch.open.size();
    return WriteOne(value) && Drain(base);
}

bool RollbackSerializer::WriteArray(RefDynamicArrayOfRValue* array, int32_t) {
    const size_t base = m_scratch.open.size();
    return OpenArray(array) && Drain(base);
}

bool RollbackSerializer::WriteObject(const RValue* value, int32_t) {
    const size_t base = m_scratch.open.size();
    return OpenObject(value) && Drain(base);
}

// Writes every container above `base`, innermost first, so a nested body directly follows the
// reference that opened it. For [1, [2, 3], 4] the outer array writes 1, opens the inner one and
// is left with next = 2; then 2 and 3 are written, the inner one is popped, and the outer goes on
// with 4.
bool RollbackSerializer::Drain(size_t base) {
    std::vector<Open>& open = m_scratch.open;
    while (open.size() > base) {
        Open& top = open.back();
        size_t at = top.next;
        const size_t end = top.end;
        // The plain values of the container, each in one piece with the cursor in a register; the
        // first that is not (or that needs more room) goes the slow way, which may open a container
        // of its own (and move `top`).
        uint8_t* cursor = m_out.Cursor();
        const uint8_t* limit = m_out.Limit();
        if (top.array == nullptr) {
            const StateMember* members = m_scratch.members.data();
            for (; at < end && static_cast<size_t>(limit - cursor) >= kPlainRoom; ++at) {
                uint8_t* next = PutPlain<true>(cursor, limit, members[at].first, members[at].second);
                if (next == nullptr) break;
                cursor = next;
            }
        } else {
            const RValue* items = top.array->m_items;
            for (; at < end && static_cast<size_t>(limit - cursor) >= kPlainRoom; ++at) {
                uint8_t* next = PutPlain<false>(cursor, limit, 0, &items[at]);
                if (next == nullptr) break;
                cursor = next;
            }
        }
        m_out.MoveTo(cursor);
        if (at == end) {
            if (top.array == nullptr) {
                if (top.countAt != kNoCount) m_out.PatchS32(top.countAt, static_cast<int32_t>(end - top.begin));
                // Containers opened later have closed by now, so this one's members are the tail
                // of the shared list and can be cut off.
                m_scratch.members.resize(top.begin);
            }
            open.pop_back();
            continue;
        }
        // Stored before the value is written, because WriteOne may push on the stack and leave
        // `top` dangling.
        top.next = at + 1;
        bool written;
        if (top.array != nullptr) {
            written = WriteOne(&top.array->m_items[at]);
        } else {
            // A copy, since opening a nested object appends to the member list and may move it.
            const StateMember member = m_scratch.members[at];
            // Tried again with room made first, which settles a long text or a nearly full buffer.
            // Otherwise the id goes out alone and WriteOne adds the value.
            written = WritePlain<true>(m_out, member.first, member.second);
            if (!written) {
                m_out.Put(member.first);
                written = WriteOne(member.second);
            }
        }
        if (!written) {
            open.resize(base);
            return false;
        }
    }
    return true;
}

bool RollbackSerializer::WriteOne(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    if (kind == KIND_REF) {
        // With an id list, an instance reference is stored as its index in the record order;
        // without one, the id itself is stored.
        if (m_mapIds) {
            const int32_t index = IndexOf(static_cast<int32_t>(value->i64));
            if (index < 0) {
                // An instance outside the saved set cannot be put back: it reads as undefined.
                m_out.Put<uint32_t>(KIND_UNDEFINED);
                return true;
            }
            m_out.Put(value->kind);
            m_out.Put(index);
            return true;
        }
        m_out.Put(value->kind);
        m_out.Put(static_cast<int32_t>(value->i64));
        return true;
    }
    if (WritePlain<false>(m_out, 0, value)) return true;
    switch (kind) {
    case KIND_ARRAY:
        m_out.Put(value->kind);
        return OpenArray(static_cast<const RefDynamicArrayOfRValue*>(value->ptr));
    case KIND_OBJECT:
        m_out.Put(value->kind);
        return OpenObject(value);
    default:
        ReportRuntimeError("Can't serialize RValue with kind=%d (%s)", static_cast<int32_t>(value->kind),
                           RValue_KindName(value));
        return false;
    }
}

// True when the reference says everything, false when it is the first one and the caller must
// write the body after it.
bool RollbackSerializer::WriteReference(const CVObjectBase* address) {
    if (address == m_owner) {
        m_out.Put<uint8_t>(STATE_REF_OWNER);
        return true;
    }
    const int32_t earlier = RefIdOf(address);
    // The thing may still be open further down the stack. An array that holds itself is written as
    // a first reference with its number, and its own element as a back reference to that number.
    if (earlier >= 0) {
        uint8_t* at = m_out.Room(5);
        at[0] = STATE_REF_BACK;
        std::memcpy(at + 1, &earlier, 4);
        m_out.Advance(5);
        return true;
    }
    uint8_t* at = m_out.Room(5);
    at[0] = STATE_REF_FIRST;
    const int32_t refId = m_nextRefId++;
    std::memcpy(at + 1, &refId, 4);
    m_out.Advance(5);
    return false;
}

bool RollbackSerializer::OpenArray(const RefDynamicArrayOfRValue* array) {
    // A missing array takes the same five bytes as a numbered reference, but no length follows.
    if (array == nullptr) {
        uint8_t* at = m_out.Room(5);
        at[0] = STATE_REF_MISSING;
        std::memset(at + 1, 0, 4);
        m_out.Advance(5);
        return true;
    }
    if (WriteReference(array)) return true;
    m_out.Put(array->m_length);
    if (array->m_length > 0)
        m_scratch.open.push_back({array, 0, static_cast<size_t>(array->m_length), 0, kNoCount});
    return true;
}

bool RollbackSerializer::OpenObject(const RValue* value) {
    auto* object = static_cast<CVObjectBase*>(value->ptr);
    // The leading word is 1 for null, with nothing after it, and 0 when a kind and the rest
    // follow.
    if (object == nullptr) {
        m_out.Put<int32_t>(1);
        return true;
    }
    uint8_t* at = m_out.Room(8);
    const int32_t notNull = 0;
    std::memcpy(at, &notNull, 4);
    std::memcpy(at + 4, &object->m_kind, 4);
    m_out.Advance(8);
    // An instance is only named, by id (-1 for the owner) and object index. It takes no RefID and
    // its variables are not opened from here.
    if (object->m_kind == OBJECT_KIND_INSTANCE) {
        auto* instance = static_cast<CInstance*>(object);
        m_out.Put<int32_t>(instance == m_owner ? -1 : instance->i_id);
        m_out.Put(instance->i_objindex);
        return true;
    }
    if (WriteReference(object)) return true;
    if (object->m_kind == OBJECT_KIND_METHOD) m_out.Put<int32_t>(Method_GetFunctionIndex(object));
    const size_t countAt = m_out.Position();
    m_out.Put<int32_t>(0);
    OpenMembers(object, countAt);
    return true;
}

// Appends the object's members to the shared list and opens that range by index, as the list may
// move. The members point at the live values, so the object must not change until Drain has
// written them.
void RollbackSerializer::OpenMembers(const CVObjectBase* object, size_t countAt) {
    std::vector<StateMember>& members = m_scratch.members;
    const size_t begin = members.size();
    m_scratch.orders.Collect(object, members);
    m_scratch.open.push_back({nullptr, begin, members.size(), begin, countAt});
}

// The order of the room's active list becomes the record order, and so decides each instance's
// index. Without a current room the list is empty.
void Rollback_SavedInstances(std::vector<CInstance*>& out) {
    out.clear();
    if (CRoom* room = Room_Current(); room != nullptr) {
        for (CInstance* instance = room->m_active.first; instance != nullptr; instance = instance->m_roomNext)
            if (Rollback_IsSavedInstance(instance)) out.push_back(instance);
    }
}

bool Rollback_WriteInstances(StateOut& out, int32_t** ids, int32_t* idsBytes, RollbackWriteScratch* scratch) {
    std::unique_ptr<RollbackWriteScratch> ownScratch;
    if (scratch == nullptr) {
        ownScratch = std::make_unique<RollbackWriteScratch>();
        scratch = ownScratch.get();
    }
    std::vector<CInstance*>& kept = scratch->kept;
    Rollback_SavedInstances(kept);
    const auto count = static_cast<int32_t>(kept.size());
    // The count followed by the ids, in an array the caller takes over: three instances give four
    // numbers, 16 bytes. It is handed out before any record is written, so the caller holds it
    // after a failure too.
    int32_t* list = new int32_t[kept.size() + 1];
    list[0] = count;
    for (int32_t i = 0; i < count; ++i) list[i + 1] = kept[static_cast<size_t>(i)]->i_id;
    *ids = list;
    *idsBytes = 4 * count + 4;

    RollbackSerializer writer(out, list + 1, count, scratch);
    writer.WriteCount(count);
    for (CInstance* instance : kept)
        if (!writer.WriteInstance(instance)) return false;
    return true;
}

bool Rollback_WriteInstances(std::vector<uint8_t>& out, int32_t** ids, int32_t* idsBytes, RollbackWriteScratch* scratch) {
    StateOut bytes;
    const bool written = Rollback_WriteInstances(bytes, ids, idsBytes, scratch);
    // What was written is appended even when the result is false, so on failure `out` ends in a
    // partial state.
    out.insert(out.end(), bytes.Data(), bytes.Data() + bytes.Position());
    return written;
}
