#include "rollback/state/state_writer.h"

#include <algorithm>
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

RollbackSerializer::RollbackSerializer(std::vector<uint8_t>& out, const int32_t* ids, int32_t count)
    : m_out(out), m_mapIds(count > 0) {
    for (int32_t i = 0; i < count; ++i) m_indexById.emplace(ids[i], i);
}

bool RollbackSerializer::TooDeep(int32_t depth) {
    if (depth <= kMaxDepth) return false;
    ReportRuntimeError("Rollback state nests deeper than %d levels", kMaxDepth);
    return true;
}

bool RollbackSerializer::WriteInstance(CInstance* instance) {
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(instance, true);
    m_owner = instance;
    StateByteWriter out(m_out);
    StateFieldWriter fields(out);
    RollbackInstanceFields(fields, std::as_const(*instance));
    const size_t countAt = out.Position();
    out.S32(0);
    int32_t count = 0;
    if (!WriteVariables(instance, 1, &count)) return false;
    out.PatchS32(countAt, count);
    return true;
}

bool RollbackSerializer::WriteVariables(CVObjectBase* object, int32_t depth, int32_t* count) {
    *count = 0;
    std::vector<std::pair<int32_t, const RValue*>> members;
    Rollback_ForEachSetMember(object, [&](int32_t id, const RValue* value) { members.emplace_back(id, value); });
    // Sorted by id, the bytes do not depend on the order the members were set in.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    StateByteWriter out(m_out);
    for (const auto& [id, value] : members) {
        out.S32(id);
        if (!WriteValue(value, depth)) return false;
    }
    *count = static_cast<int32_t>(members.size());
    return true;
}

bool RollbackSerializer::WriteValue(const RValue* value, int32_t depth) {
    StateByteWriter out(m_out);
    const uint32_t kind = RValue_Kind(value);
    if (kind == KIND_REF && m_mapIds) {
        const auto found = m_indexById.find(static_cast<int32_t>(value->i64));
        if (found == m_indexById.end()) {
            // An instance outside the saved set cannot be put back: it reads as undefined.
            out.U32(KIND_UNDEFINED);
            return true;
        }
        out.U32(value->kind);
        out.S32(found->second);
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
        return WriteArray(static_cast<RefDynamicArrayOfRValue*>(value->ptr), depth);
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
        return WriteObject(value, depth);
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
    StateByteWriter out(m_out);
    if (address == m_owner) {
        out.U8(STATE_REF_OWNER);
        return true;
    }
    const auto [entry, added] = m_refIds.emplace(address, m_nextRefId);
    if (!added) {
        out.U8(STATE_REF_BACK);
        out.S32(entry->second);
        return true;
    }
    out.U8(STATE_REF_FIRST);
    out.S32(m_nextRefId++);
    return false;
}

bool RollbackSerializer::WriteArray(RefDynamicArrayOfRValue* array, int32_t depth) {
    StateByteWriter out(m_out);
    if (array == nullptr) {
        out.U8(STATE_REF_MISSING);
        out.S32(0);
        return true;
    }
    if (WriteReference(array)) return true;
    if (TooDeep(depth)) return false;
    out.S32(array->m_length);
    for (int32_t i = 0; i < array->m_length; ++i)
        if (!WriteValue(&array->m_items[i], depth + 1)) return false;
    return true;
}

bool RollbackSerializer::WriteObject(const RValue* value, int32_t depth) {
    StateByteWriter out(m_out);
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
    if (TooDeep(depth)) return false;
    if (object->m_kind == OBJECT_KIND_METHOD) out.S32(Method_GetFunctionIndex(object));
    const size_t countAt = out.Position();
    out.S32(0);
    int32_t count = 0;
    if (!WriteVariables(object, depth + 1, &count)) return false;
    out.PatchS32(countAt, count);
    return true;
}

std::vector<CInstance*> Rollback_SavedInstances() {
    std::vector<CInstance*> kept;
    if (CRoom* room = Room_Current(); room != nullptr) {
        for (CInstance* instance = room->m_active.first; instance != nullptr; instance = instance->m_roomNext)
            if (Rollback_IsSavedInstance(instance)) kept.push_back(instance);
    }
    return kept;
}

bool Rollback_WriteInstances(std::vector<uint8_t>& out, int32_t** ids, int32_t* idsBytes) {
    const std::vector<CInstance*> kept = Rollback_SavedInstances();
    const auto count = static_cast<int32_t>(kept.size());
    int32_t* list = new int32_t[kept.size() + 1];
    list[0] = count;
    for (int32_t i = 0; i < count; ++i) list[i + 1] = kept[static_cast<size_t>(i)]->i_id;
    *ids = list;
    *idsBytes = 4 * count + 4;

    RollbackSerializer writer(out, list + 1, count);
    StateByteWriter(out).S32(count);
    for (CInstance* instance : kept)
        if (!writer.WriteInstance(instance)) return false;
    return true;
}
