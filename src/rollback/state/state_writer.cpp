#include "rollback/state/state_writer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "objects/collision/bounding_box.h"
#include "objects/instances/instance.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_instance_fields.h"
#include "rollback/state/state_members.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/structs/method_values.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

class StateFieldWriter {
public:
    explicit StateFieldWriter(StateByteWriter& out) : m_out(out) {}

    void Flags(const char*, uint32_t flags) { m_out.U32(flags & ~kStateWrittenPlaceFlags); }
    void ObjectIndex(const char*, const CInstance& in) { m_out.S32(in.i_objindex); }
    void S32(const char*, int32_t value) { m_out.S32(value); }
    void U32(const char*, uint32_t value) { m_out.U32(value); }
    void F32(const char*, float value) { m_out.F32(value); }
    void S16(const char*, uint16_t value) { m_out.S16(static_cast<int16_t>(value)); }
    void Persistent(const char*, uint32_t flags) { m_out.S32((flags & INSTANCE_PERSISTENT) != 0 ? 1 : 0); }
    void Timers(const char*, const int32_t (&alarms)[INSTANCE_ALARM_COUNT]) {
        for (int32_t alarm : alarms) m_out.S32(alarm);
    }
    void Path(const CInstance& in) {
        m_out.S32(in.m_path != nullptr ? 1 : 0);
        if (in.m_path != nullptr) RollbackPathFields(*this, in, *in.m_path);
    }
    void PathPosition(const char*, const CInstance&, float value) { m_out.F32(value); }
    void PathPositionPrevious(const char*, const CInstance&, float value) { m_out.F32(value); }

private:
    StateByteWriter& m_out;
};

} // namespace

namespace {

constexpr size_t kNoCount = static_cast<size_t>(-1);

// Sorted by id, the bytes do not depend on the order the members were set in. An object's ids
// are distinct, so any sort gives the one order: insertion for the short lists most objects
// have, the library's sort past a few (a member table walks in hash order, the worst case for
// insertion).
void SortMembers(std::pair<int32_t, const RValue*>* first, std::pair<int32_t, const RValue*>* last) {
    // (An empty list may be an empty vector's null data, which no step may be taken from.)
    if (last - first < 2) return;
    if (last - first > 8) {
        std::sort(first, last, [](const auto& a, const auto& b) { return a.first < b.first; });
        return;
    }
    for (auto* i = first + 1; i < last; ++i) {
        const auto member = *i;
        auto* j = i;
        for (; j > first && (j - 1)->first > member.first; --j) *j = *(j - 1);
        *j = member;
    }
}

} // namespace

RollbackSerializer::RollbackSerializer(std::vector<uint8_t>& out, const int32_t* ids, int32_t count,
                                       RollbackWriteScratch* scratch)
    : m_out(out), m_scratch(scratch != nullptr ? *scratch : m_ownScratch), m_open(m_scratch.open),
      m_members(m_scratch.members), m_mapIds(count > 0) {
    m_open.clear();
    m_members.clear();
    m_scratch.refIds.assign(std::max<size_t>(m_scratch.refIds.size(), 64), {nullptr, 0});
    m_scratch.refCount = 0;
    auto& index = m_scratch.indexById;
    index.clear();
    for (int32_t i = 0; i < count; ++i) index.emplace_back(ids[i], i);
    std::sort(index.begin(), index.end());
}

namespace {

// FNV-1a over the address's eight bytes.
size_t AddressHash(const void* address) {
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < 8; ++i, bits >>= 8) hash = (hash ^ (bits & 0xFF)) * 1099511628211ull;
    return static_cast<size_t>(hash);
}

} // namespace

int32_t RollbackSerializer::RefIdOf(const void* address) {
    auto& slots = m_scratch.refIds;
    if ((m_scratch.refCount + 1) * 2 > slots.size()) {
        // Kept at most half full: twice the room, every entry placed again.
        std::vector<std::pair<const void*, int32_t>> old(slots.size() * 2, {nullptr, 0});
        old.swap(slots);
        for (const auto& entry : old) {
            if (entry.first == nullptr) continue;
            size_t at = AddressHash(entry.first) & (slots.size() - 1);
            while (slots[at].first != nullptr) at = (at + 1) & (slots.size() - 1);
            slots[at] = entry;
        }
    }
    size_t at = AddressHash(address) & (slots.size() - 1);
    for (; slots[at].first != nullptr; at = (at + 1) & (slots.size() - 1))
        if (slots[at].first == address) return slots[at].second;
    slots[at] = {address, m_nextRefId};
    ++m_scratch.refCount;
    return -1;
}

int32_t RollbackSerializer::IndexOf(int32_t id) const {
    const auto& index = m_scratch.indexById;
    const auto found = std::lower_bound(index.begin(), index.end(), std::make_pair(id, INT32_MIN));
    return found != index.end() && found->first == id ? found->second : -1;
}

bool RollbackSerializer::WriteInstance(CInstance* instance) {
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(instance, true);
    m_owner = instance;
    StateByteWriter& out = m_out;
    StateFieldWriter fields(out);
    RollbackInstanceFields(fields, std::as_const(*instance));
    const size_t countAt = out.Position();
    out.S32(0);
    int32_t count = 0;
    if (!WriteVariables(instance, 1, &count)) return false;
    out.PatchS32(countAt, count);
    return true;
}

bool RollbackSerializer::WriteVariables(CVObjectBase* object, int32_t, int32_t* count) {
    *count = 0;
    const size_t base = m_open.size();
    const size_t first = m_members.size();
    OpenMembers(object, kNoCount);
    const auto written = static_cast<int32_t>(m_members.size() - first);
    if (!Drain(base)) return false;
    *count = written;
    return true;
}

bool RollbackSerializer::WriteValue(const RValue* value, int32_t) {
    const size_t base = m_open.size();
    return WriteOne(value) && Drain(base);
}

bool RollbackSerializer::WriteArray(RefDynamicArrayOfRValue* array, int32_t) {
    const size_t base = m_open.size();
    return OpenArray(array) && Drain(base);
}

bool RollbackSerializer::WriteObject(const RValue* value, int32_t) {
    const size_t base = m_open.size();
    return OpenObject(value) && Drain(base);
}

bool RollbackSerializer::Drain(size_t base) {
    StateByteWriter& out = m_out;
    while (m_open.size() > base) {
        Open& top = m_open.back();
        if (top.next == top.end) {
            if (top.array == nullptr) {
                if (top.countAt != kNoCount) out.PatchS32(top.countAt, static_cast<int32_t>(top.end - top.begin));
                m_members.resize(top.begin);
            }
            m_open.pop_back();
            continue;
        }
        const size_t at = top.next++;
        const RValue* value;
        if (top.array != nullptr) {
            value = &top.array->m_items[at];
        } else {
            out.S32(m_members[at].first);
            value = m_members[at].second;
        }
        // `top` may move as the value opens a container of its own.
        if (!WriteOne(value)) {
            m_open.resize(base);
            return false;
        }
    }
    return true;
}

bool RollbackSerializer::WriteOne(const RValue* value) {
    StateByteWriter& out = m_out;
    const uint32_t kind = RValue_Kind(value);
    if (kind == KIND_REF && m_mapIds) {
        const int32_t index = IndexOf(static_cast<int32_t>(value->i64));
        if (index < 0) {
            // An instance outside the saved set cannot be put back: it reads as undefined.
            out.U32(KIND_UNDEFINED);
            return true;
        }
        out.U32(value->kind);
        out.S32(index);
        return true;
    }
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        out.U32(value->kind);
        out.F64(value->real);
        return true;
    case KIND_STRING: {
        out.U32(value->kind);
        const auto* text = static_cast<const RefString*>(value->ptr);
        out.String(text != nullptr ? text->text : nullptr);
        return true;
    }
    case KIND_ARRAY:
        out.U32(value->kind);
        return OpenArray(static_cast<const RefDynamicArrayOfRValue*>(value->ptr));
    case KIND_PTR:
    case KIND_INT64:
        out.U32(value->kind);
        out.U64(static_cast<uint64_t>(value->i64));
        return true;
    case KIND_UNDEFINED:
    case KIND_NULL:
        out.U32(value->kind);
        return true;
    case KIND_OBJECT:
        out.U32(value->kind);
        return OpenObject(value);
    case KIND_INT32:
        out.U32(value->kind);
        out.S32(value->i32);
        return true;
    case KIND_REF:
        out.U32(value->kind);
        out.S32(static_cast<int32_t>(value->i64));
        return true;
    default:
        ReportRuntimeError("Can't serialize RValue with kind=%d (%s)", static_cast<int32_t>(value->kind),
                           RValue_KindName(value));
        return false;
    }
}

bool RollbackSerializer::WriteReference(const void* address) {
    StateByteWriter& out = m_out;
    if (address == m_owner) {
        out.U8(STATE_REF_OWNER);
        return true;
    }
    const int32_t earlier = RefIdOf(address);
    if (earlier >= 0) {
        out.U8(STATE_REF_BACK);
        out.S32(earlier);
        return true;
    }
    out.U8(STATE_REF_FIRST);
    out.S32(m_nextRefId++);
    return false;
}

bool RollbackSerializer::OpenArray(const RefDynamicArrayOfRValue* array) {
    StateByteWriter& out = m_out;
    if (array == nullptr) {
        out.U8(STATE_REF_MISSING);
        out.S32(0);
        return true;
    }
    if (WriteReference(array)) return true;
    out.S32(array->m_length);
    if (array->m_length > 0)
        m_open.push_back({array, 0, static_cast<size_t>(array->m_length), 0, kNoCount});
    return true;
}

bool RollbackSerializer::OpenObject(const RValue* value) {
    StateByteWriter& out = m_out;
    auto* object = static_cast<CVObjectBase*>(value->ptr);
    out.S32(object == nullptr ? 1 : 0);
    if (object == nullptr) return true;
    out.S32(object->m_kind);
    if (object->m_kind == OBJECT_KIND_INSTANCE) {
        auto* instance = static_cast<CInstance*>(object);
        out.S32(instance == m_owner ? -1 : instance->i_id);
        out.S32(instance->i_objindex);
        return true;
    }
    if (WriteReference(object)) return true;
    if (object->m_kind == OBJECT_KIND_METHOD) out.S32(Method_GetFunctionIndex(object));
    const size_t countAt = out.Position();
    out.S32(0);
    OpenMembers(object, countAt);
    return true;
}

void RollbackSerializer::OpenMembers(const CVObjectBase* object, size_t countAt) {
    const size_t begin = m_members.size();
    Rollback_ForEachSetMember(object, [&](int32_t id, const RValue* value) { m_members.emplace_back(id, value); });
    SortMembers(m_members.data() + begin, m_members.data() + m_members.size());
    m_open.push_back({nullptr, begin, m_members.size(), begin, countAt});
}

void Rollback_SavedInstances(std::vector<CInstance*>& out) {
    out.clear();
    if (CRoom* room = Room_Current(); room != nullptr) {
        for (CInstance* instance = room->m_active.first; instance != nullptr; instance = instance->m_roomNext)
            if (Rollback_IsSavedInstance(instance)) out.push_back(instance);
    }
}

bool Rollback_WriteInstances(std::vector<uint8_t>& out, int32_t** ids, int32_t* idsBytes,
                             RollbackWriteScratch* scratch) {
    RollbackWriteScratch ownScratch;
    RollbackWriteScratch& storage = scratch != nullptr ? *scratch : ownScratch;
    std::vector<CInstance*>& kept = storage.kept;
    Rollback_SavedInstances(kept);
    const auto count = static_cast<int32_t>(kept.size());
    int32_t* list = new int32_t[kept.size() + 1];
    list[0] = count;
    for (int32_t i = 0; i < count; ++i) list[i + 1] = kept[static_cast<size_t>(i)]->i_id;
    *ids = list;
    *idsBytes = 4 * count + 4;

    RollbackSerializer writer(out, list + 1, count, &storage);
    writer.WriteCount(count);
    for (CInstance* instance : kept)
        if (!writer.WriteInstance(instance)) return false;
    return true;
}
