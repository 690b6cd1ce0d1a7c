/*
 * Prints how two saved states differ. After the first differing byte, the frames and the lengths,
 * it takes the instances of both states, decoded by the caller or read here, and pairs them by
 * position. The fixed fields of a pair are listed through one shared field list and compared in
 * step; its variables are walked by StateDiff. That walk runs on a stack of tasks instead of
 * recursion, so deep nesting does not use up the call stack, and a set of values already seen ends
 * it on cyclic data. Paths are kept as linked pieces and joined when a line is printed.
 */
#include "rollback/state/state_diff.h"

#include <algorithm>
#include <cstring>

#include "foundation/text/console.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_instance_fields.h"
#include "rollback/state/state_members.h"
#include "rollback/state/state_reader.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/structs/script_ref.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// One fixed field of a decoded record, as the report prints it.
struct DiffField {
    enum Format : uint8_t { Signed, Unsigned, Real, PathStart } format;
    const char* name;
    // 64 bits hold any int32_t and any uint32_t unchanged, so one comparison serves both formats;
    // the printing casts back to 32 bits.
    int64_t whole = 0;
    float real = 0.0f;
};

// Lists a record's fixed fields in record order through the one field list; the path record's
// fields follow a PathStart entry whose `whole` says whether the record has one.
class DiffFieldList {
public:
    std::vector<DiffField> fields;

    void Flags(const char* name, uint32_t flags) { fields.push_back({DiffField::Unsigned, name, flags}); }
    void ObjectIndex(const char* name, const CInstance& in) { fields.push_back({DiffField::Signed, name, in.i_objindex}); }
    void S32(const char* name, int32_t value) { fields.push_back({DiffField::Signed, name, value}); }
    void U32(const char* name, uint32_t value) { fields.push_back({DiffField::Unsigned, name, value}); }
    void F32(const char* name, float value) { fields.push_back({DiffField::Real, name, 0, value}); }
    // The 16 bits are read as signed: 65535 is listed as -1.
    void S16(const char* name, uint16_t value) { fields.push_back({DiffField::Signed, name, static_cast<int16_t>(value)}); }
    // Lists the one flag bit as 0 or 1, so other flags that differ do not show under this name.
    void Persistent(const char* name, uint32_t flags) {
        fields.push_back({DiffField::Signed, name, (flags & INSTANCE_PERSISTENT) != 0 ? 1 : 0});
    }
    // One entry per alarm, set or not, keeps the lists of two instances aligned.
    void Timers(const char* name, const CInstance& in) {
        for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm)
            fields.push_back({DiffField::Signed, name, in.GetAlarm(alarm)});
    }
    void Path(const CInstance& in) {
        // Added even without a path: CompareFields needs this entry in both lists to see that one
        // side has path fields to skip.
        fields.push_back({DiffField::PathStart, "", in.m_path != nullptr ? 1 : 0});
        if (in.m_path != nullptr) RollbackPathFields(*this, in, *in.m_path);
    }
    void PathPosition(const char* name, const CInstance&, float value) { F32(name, value); }
    void PathPositionPrevious(const char* name, const CInstance&, float value) { F32(name, value); }
};

// The path record's fields after a PathStart entry.
constexpr size_t kPathFieldCount = 13;

std::vector<DiffField> FieldsOf(const CInstance* instance) {
    DiffFieldList list;
    RollbackInstanceFields(list, *instance);
    // A member of a local is not moved by a plain return; without std::move the vector would be
    // copied.
    return std::move(list.fields);
}

// Walks both lists with a cursor each. They come from the same field list, so entries at matching
// places have the same format and name, and those of the base serve for both.
void CompareFields(int32_t index, const char* objectName, const CInstance* base, const CInstance* rollback) {
    const std::vector<DiffField> a = FieldsOf(base);
    const std::vector<DiffField> b = FieldsOf(rollback);
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const DiffField& x = a[i++];
        const DiffField& y = b[j++];
        switch (x.format) {
        case DiffField::PathStart:
            if (x.whole != y.whole) {
                OutputConsole->Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", index,
                                      static_cast<int32_t>(x.whole), static_cast<int32_t>(y.whole));
                // The side that has a path steps over its fields. With a path in the base only, i
                // moves on by 13 and j stays, and both cursors are then at the first field after
                // the path record. When both sides have one, nothing is skipped and the path
                // fields are compared like the others.
                if (x.whole != 0) i += kPathFieldCount;
                if (y.whole != 0) j += kPathFieldCount;
            }
            break;
        case DiffField::Signed:
            if (x.whole != y.whole)
                OutputConsole->Output("Instance %d (%s) diff in %s: %d %d\n", index, objectName, x.name,
                                      static_cast<int32_t>(x.whole), static_cast<int32_t>(y.whole));
            break;
        case DiffField::Unsigned:
            if (x.whole != y.whole)
                OutputConsole->Output("Instance %d (%s) diff in %s: %u %u\n", index, objectName, x.name,
                                      static_cast<uint32_t>(x.whole), static_cast<uint32_t>(y.whole));
            break;
        case DiffField::Real:
            // Unequal also when either is NaN.
            if (!(x.real == y.real))
                OutputConsole->Output("Instance %d (%s) diff in %s: %f %f\n", index, objectName, x.name,
                                      static_cast<double>(x.real), static_cast<double>(y.real));
            break;
        }
    }
}

// The set members of an object with their slots, in the member table's slot order.
std::vector<std::pair<int32_t, const RValue*>> MembersOf(const CVObjectBase* object) {
    std::vector<std::pair<int32_t, const RValue*>> members;
    // The pointers lead into the object's own members, so the list is good only while the object
    // lives and its members stay in place.
    Rollback_ForEachSetMember(object, [&](int32_t id, const RValue* value) { members.emplace_back(id, value); });
    return members;
}

std::string MemberPiece(int32_t id) {
    const char* name = Variable_GetName(0, id);
    // An id without a name leaves just the dot in the path.
    return std::string(".") + (name != nullptr ? name : "");
}

// A value without a string and a string without text both read as empty, so they compare as equal
// to each other and to "".
const char* TextOf(const RValue* value) {
    const auto* text = static_cast<const RefString*>(value->ptr);
    return text != nullptr && text->text != nullptr ? text->text : "";
}

} // namespace

// Begins a new path but leaves m_seen as it is: a value reached from two instances is walked under
// the first, and the second visit only checks that both sides had seen it.
void StateDiff::Start(int32_t index, const char* objectName, const std::string& path) {
    m_index = index;
    m_objectName = objectName;
    m_pieces.clear();
    // The root is piece 0, the path the Compare methods hand to their first task, and its parent
    // -1 ends the walk in PathOf.
    m_pieces.push_back({-1, path});
}

// Pieces are named by index because the vector may move its storage as it grows. They stay until
// the next Start, so waiting tasks can refer to them.
int32_t StateDiff::Piece(int32_t parent, std::string text) {
    m_pieces.push_back({parent, std::move(text)});
    return static_cast<int32_t>(m_pieces.size() - 1);
}

// Climbs from the piece to the root, then joins the texts the other way round: "[2]", ".hp",
// "varMap" become "varMap.hp[2]". A negative piece gives an empty text.
std::string StateDiff::PathOf(int32_t piece) const {
    std::vector<const std::string*> texts;
    for (int32_t at = piece; at >= 0; at = m_pieces[static_cast<size_t>(at)].parent)
        texts.push_back(&m_pieces[static_cast<size_t>(at)].text);
    std::string path;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) path += **it;
    return path;
}

// Runs the last task added first, so whatever a value holds is finished before its next sibling
// starts.
void StateDiff::Run(Task first) {
    m_work.push_back(std::move(first));
    while (!m_work.empty()) {
        // Taken off the list before it runs, since the step may add tasks and so move the list's
        // storage.
        const Task task = std::move(m_work.back());
        m_work.pop_back();
        switch (task.step) {
        case Step::Values:
            Values(task);
            break;
        case Step::Maps:
            Maps(task);
            break;
        case Step::Arrays:
            Arrays(task);
            break;
        case Step::Objects:
            Objects(task);
            break;
        // This and MapTail only print. They wait in the list as tasks so that their lines come
        // after those of the members before them.
        case Step::IdMismatch:
            OutputConsole->Output("Instance %d (%s) diff in variable ids %s: %d %d\n", m_index, m_objectName,
                                  PathOf(task.path).c_str(), task.baseNumber, task.rollbackNumber);
            break;
        case Step::MapTail:
            OutputConsole->Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n",
                                  m_index, static_cast<uint32_t>(task.baseNumber),
                                  static_cast<uint32_t>(task.rollbackNumber));
            break;
        }
    }
}

void StateDiff::Values(const Task& task) {
    const auto* a = static_cast<const RValue*>(task.base);
    const auto* b = static_cast<const RValue*>(task.rollback);
    // Values of different kinds return before being marked as seen.
    if (a->kind != b->kind) {
        OutputConsole->Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", m_index, m_objectName,
                              PathOf(task.path).c_str(),
                              static_cast<int32_t>(a->kind), static_cast<int32_t>(b->kind));
        return;
    }
    // Seen means this very RValue, by address, not an equal one. Both inserts stand in statements
    // of their own so that the second is made whatever the first answers.
    const bool aSeen = !m_seen.insert(a).second;
    const bool bSeen = !m_seen.insert(b).second;
    // Both sides are back at a value already walked, as when a struct holds itself; going on would
    // never end.
    if (aSeen && bSeen) return;
    // The sharing differs even if the contents do not. Say members x and y hold one array in the
    // base but two equal arrays in the rollback: at y's first element the base's value has been
    // seen and the rollback's has not, so the line says 1 and 0.
    if (aSeen != bSeen) {
        OutputConsole->Output(
            "Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n", m_index,
            m_objectName, aSeen ? 1u : 0u, bSeen ? 1u : 0u);
        return;
    }
    // The kinds are equal here, so the base's decides for both.
    switch (RValue_Kind(a)) {
    case KIND_NUMBER:
        // Compared as floats, so doubles that round to the same float are no difference: 16777216
        // and 16777217 are equal here.
        if (static_cast<float>(a->real) != static_cast<float>(b->real))
            OutputConsole->Output("Instance %d (%s) diff in %s: %f %f\n", m_index, m_objectName, PathOf(task.path).c_str(),
                                  static_cast<double>(static_cast<float>(a->real)),
                                  static_cast<double>(static_cast<float>(b->real)));
        return;
    case KIND_STRING:
        if (std::strcmp(TextOf(a), TextOf(b)) != 0)
            OutputConsole->Output("Instance %d (%s) diff in %s: %s %s\n", m_index, m_objectName,
                                  PathOf(task.path).c_str(), TextOf(a), TextOf(b));
        return;
    case KIND_ARRAY:
        // Arrays expects the arrays themselves in the task, so a new one is made from the two
        // pointers; Objects takes the values and follows their pointers itself.
        Arrays({Step::Arrays, task.path, a->ptr, b->ptr});
        return;
    // The 64 bits are compared as a number; what a pointer or a reference stands for is not
    // followed.
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        if (a->i64 != b->i64)
            OutputConsole->Output("Instance %d (%s) diff in %s: %lu %lu\n", m_index, m_objectName,
                                  PathOf(task.path).c_str(), static_cast<unsigned long>(a->i64), static_cast<unsigned long>(b->i64));
        return;
    case KIND_OBJECT:
        Objects(task);
        return;
    case KIND_INT32:
        if (a->i32 != b->i32)
            OutputConsole->Output("Instance %d (%s) diff in %s: %d %d\n", m_index, m_objectName,
                                  PathOf(task.path).c_str(), a->i32, b->i32);
        return;
    case KIND_BOOL:
        // A bool's double from a damaged state may be anything: truncated as the processor does.
        if (TruncateToInt32(a->real) != TruncateToInt32(b->real))
            OutputConsole->Output("Instance %d (%s) diff in %s: %d %d\n", m_index, m_objectName,
                                  PathOf(task.path).c_str(), TruncateToInt32(a->real), TruncateToInt32(b->real));
        return;
    // The kind is the whole value, and it has already been found equal.
    case KIND_UNDEFINED:
    case KIND_NULL:
        return;
    default:
        ReportRuntimeError("Type unknown\n");
        return;
    }
}

void StateDiff::Arrays(const Task& task) {
    const auto* a = static_cast<const RefDynamicArrayOfRValue*>(task.base);
    const auto* b = static_cast<const RefDynamicArrayOfRValue*>(task.rollback);
    if (a == nullptr && b == nullptr) return;
    if (a == nullptr || b == nullptr) {
        OutputConsole->Output("Instance %d (%s) diff in %s arrays: %d %d\n", m_index, m_objectName, PathOf(task.path).c_str(),
                              a != nullptr ? 1 : 0, b != nullptr ? 1 : 0);
        return;
    }
    // Arrays of different lengths get this one line, and their elements are not compared.
    if (a->m_length != b->m_length) {
        OutputConsole->Output("Instance %d (%s) diff in %s array lengths: %d %d\n", m_index, m_objectName,
                              PathOf(task.path).c_str(), a->m_length, b->m_length);
        return;
    }
    // Last first: the work list runs the elements in index order.
    for (int32_t i = a->m_length - 1; i >= 0; --i)
        m_work.push_back({Step::Values, Piece(task.path, "[" + std::to_string(i) + "]"), &a->m_items[i], &b->m_items[i]});
}

void StateDiff::Objects(const Task& task) {
    const auto* a = static_cast<const CVObjectBase*>(static_cast<const RValue*>(task.base)->ptr);
    const auto* b = static_cast<const CVObjectBase*>(static_cast<const RValue*>(task.rollback)->ptr);
    if (a == nullptr && b == nullptr) return;
    if (a == nullptr || b == nullptr) {
        OutputConsole->Output("Instance %d (%s) diff in %s ojbs: %d %d\n", m_index, m_objectName, PathOf(task.path).c_str(),
                              a != nullptr ? 1 : 0, b != nullptr ? 1 : 0);
        return;
    }
    // Past this check one kind holds for both objects, which the casts to CScriptRef below rely
    // on.
    if (a->m_kind != b->m_kind) {
        OutputConsole->Output("Instance %d (%s) diff in %s kind: %u %u\n", m_index, m_objectName, PathOf(task.path).c_str(),
                              static_cast<uint32_t>(a->m_kind), static_cast<uint32_t>(b->m_kind));
        return;
    }
    // Added first, so it runs last: on a method, the bound self and all it leads to come before
    // the variables.
    m_work.push_back({Step::Maps, Piece(task.path, ".varMap"), a, b});
    // The bound selves first, under the same path.
    if (a->m_kind == OBJECT_KIND_METHOD)
        m_work.push_back({Step::Values, task.path, &static_cast<const CScriptRef*>(a)->m_boundSelf,
                          &static_cast<const CScriptRef*>(b)->m_boundSelf});
}

void StateDiff::Maps(const Task& task) {
    const auto* a = static_cast<const CVObjectBase*>(task.base);
    const auto* b = static_cast<const CVObjectBase*>(task.rollback);
    const bool aHas = a->m_propertyMap != nullptr;
    const bool bHas = b->m_propertyMap != nullptr;
    if (!aHas && !bHas) return;
    // When the map is itself the root of the path, the parent is -1 and the name printed is empty.
    if (aHas != bHas) {
        // The line names the map's holder: the path before ".varMap".
        OutputConsole->Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", m_index, m_objectName,
                              PathOf(m_pieces[static_cast<size_t>(task.path)].parent).c_str(), aHas ? 1u : 0u,
                              bHas ? 1u : 0u);
        return;
    }
    const auto baseMembers = MembersOf(a);
    const auto rollbackMembers = MembersOf(b);
    // Members are paired by their place in slot order, not looked up by id. The same ids in
    // another order therefore show as id mismatches.
    const size_t pairs = std::min(baseMembers.size(), rollbackMembers.size());
    std::vector<Task> steps;
    for (size_t k = 0; k < pairs; ++k) {
        const auto& [baseId, baseValue] = baseMembers[k];
        const auto& [rollbackId, rollbackValue] = rollbackMembers[k];
        // The path takes the base's name, for a mismatch too; the rollback's id is then found only
        // in the printed numbers.
        const int32_t path = Piece(task.path, MemberPiece(baseId));
        // With different ids the values belong to different variables, so they are not compared.
        if (baseId != rollbackId)
            steps.push_back({Step::IdMismatch, path, nullptr, nullptr, baseId, rollbackId});
        else
            steps.push_back({Step::Values, path, baseValue, rollbackValue});
    }
    // `pairs` is the smaller count, so at least one of these is 0: 5 members against 3 make 3
    // pairs and leave 2 and 0. The line prints what is left over, not the totals.
    const auto baseLeft = static_cast<int32_t>(baseMembers.size() - pairs);
    const auto rollbackLeft = static_cast<int32_t>(rollbackMembers.size() - pairs);
    if (baseLeft > 0 || (rollbackLeft > 0 && pairs > 0))
        steps.push_back({Step::MapTail, task.path, nullptr, nullptr, baseLeft, rollbackLeft});
    // Added back to front, so that the first member ends up on top of the list and the lines
    // follow slot order, with the leftover counts last.
    m_work.insert(m_work.end(), std::make_move_iterator(steps.rbegin()), std::make_move_iterator(steps.rend()));
}

void StateDiff::CompareValues(int32_t index, const char* objectName, const std::string& path, const RValue* base,
                              const RValue* rollback) {
    Start(index, objectName, path);
    Run({Step::Values, 0, base, rollback});
}

// Takes the objects, not values holding them, and starts at their maps: kinds and bound selves of
// these two are not compared. Neither may be null.
void StateDiff::CompareVariableMaps(int32_t index, const char* objectName, const std::string& path,
                                    const CVObjectBase* base, const CVObjectBase* rollback) {
    Start(index, objectName, path);
    Run({Step::Maps, 0, base, rollback});
}

// Either array may be null; Arrays deals with that itself.
void StateDiff::CompareArrays(int32_t index, const char* objectName, const std::string& path,
                              const RefDynamicArrayOfRValue* base, const RefDynamicArrayOfRValue* rollback) {
    Start(index, objectName, path);
    Run({Step::Arrays, 0, base, rollback});
}

// Starts past the kind check and the seen marks of Values, so both values must already be known to
// hold objects.
void StateDiff::CompareObjects(int32_t index, const char* objectName, const std::string& path, const RValue* base,
                               const RValue* rollback) {
    Start(index, objectName, path);
    Run({Step::Objects, 0, base, rollback});
}

void Rollback_PrintStateDiff(StateDiff& diff, const uint8_t* base, size_t baseSize, const uint8_t* rollback,
                             size_t rollbackSize, const RollbackDetachedInstances* baseDecoded,
                             const RollbackDetachedInstances* rollbackDecoded) {
    OutputConsole->Output("============= Diff =============\n");
    const size_t common = std::min(baseSize, rollbackSize);
    // The search stops at the shorter size. If no byte differs up to there, the position is that
    // size: 100 for blobs of 100 and 120 bytes that begin alike.
    const size_t first = static_cast<size_t>(std::mismatch(base, base + common, rollback).first - base);
    OutputConsole->Output("Diff at byte position %d\n", static_cast<int32_t>(first));

    ByteReader baseIn(base, baseSize);
    ByteReader rollbackIn(rollback, rollbackSize);
    // Reading the frame also moves the reader to the instance part, where the detached read below
    // has to start.
    const uint64_t baseFrame = baseIn.U64();
    const uint64_t rollbackFrame = rollbackIn.U64();
    if (baseFrame != rollbackFrame)
        OutputConsole->Output("Diff in current frame: base: %llu rollback: %llu\n",
                              static_cast<unsigned long long>(baseFrame), static_cast<unsigned long long>(rollbackFrame));
    if (baseSize != rollbackSize)
        OutputConsole->Output("Diff in state len: base: %d rollback: %d\n", static_cast<int32_t>(baseSize),
                              static_cast<int32_t>(rollbackSize));

    // These own what is read here and must outlive the comparison, which works on pointers into
    // their instances.
    RollbackDetachedInstances baseRead;
    RollbackDetachedInstances rollbackRead;
    // A failed read does not end the report: the comparison goes on with whatever baseRead holds.
    // Instances handed in by the caller are not read again.
    if (baseDecoded == nullptr && (!baseIn.Ok() || !Rollback_ReadInstancesDetached(baseIn, baseRead)))
        OutputConsole->Output("Couldn't deserialize orig instances\n");
    if (rollbackDecoded == nullptr && (!rollbackIn.Ok() || !Rollback_ReadInstancesDetached(rollbackIn, rollbackRead)))
        OutputConsole->Output("Couldn't deserialize rollback instances\n");

    // Both choices are existing objects, so the reference names the vector inside the chosen one
    // and nothing is copied.
    const std::vector<CInstance*>& a = (baseDecoded != nullptr ? *baseDecoded : baseRead).instances;
    const std::vector<CInstance*>& b = (rollbackDecoded != nullptr ? *rollbackDecoded : rollbackRead).instances;
    // Pairing by position means nothing once the counts differ, so no instance is compared then.
    if (a.size() != b.size()) {
        OutputConsole->Output("Diff in number of instances: %d != %d\n", static_cast<int32_t>(a.size()),
                              static_cast<int32_t>(b.size()));
    } else {
        for (size_t i = 0; i < a.size(); ++i) {
            // The number printed in the lines is the place in the decoded list, not an instance's
            // id.
            const auto index = static_cast<int32_t>(i);
            // The base's object names the pair, also when the rollback's object index differs;
            // that difference is reported among the fixed fields.
            const char* name = Object_GetName(a[i]->i_objindex);
            if (name == nullptr) name = "";
            CompareFields(index, name, a[i], b[i]);
            const bool aHas = a[i]->m_propertyMap != nullptr;
            const bool bHas = b[i]->m_propertyMap != nullptr;
            if (aHas && bHas)
                diff.CompareVariableMaps(index, name, "varMap", a[i], b[i]);
            else if (aHas || bHas)
                OutputConsole->Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n",
                                      index, aHas ? 1u : 0u, bHas ? 1u : 0u);
        }
    }
    OutputConsole->Output("=========== End Diff ===========\n");
}
