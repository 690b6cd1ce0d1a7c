/*
 * Turns the bytes of a saved state back into instances with their variables, and the arrays and
 * structs these hold. An instance's fixed fields go through the shared field walk; its variables
 * then become the first entry of m_open, a stack of half-read bodies that Drain works off without
 * recursion. Arrays and structs are numbered by RefID in m_things, which lasts from one record to
 * the next, so one reader must take a state's records in order. Where the caller supplies
 * identities, a live array or struct whose bytes still match is kept instead of made again.
 * Members that name an instance not found yet wait in m_fixups for ResolveInstanceFixups, which
 * has to come after the last record.
 */
#include "rollback/state/state_reader.h"

#include <cstring>

#include "objects/instances/builtins_instances.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_alarms.h"
#include "objects/instances/instance_iterator.h"
#include "objects/object_type.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_instance_fields.h"
#include "rollback/state/state_members.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/structs/method_values.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// The smallest value (a kind word) and the smallest variable (an id and a kind word): counts that
// the bytes left cannot hold are refused before anything is made for them.
constexpr size_t kSmallestValueBytes = 4;
constexpr size_t kSmallestVariableBytes = 8;

// The checked walk, used when the blob has fewer bytes left than the largest record takes. The
// walk's names are for the diff and are ignored here; the order of the calls alone decides which
// bytes belong to which field.
class StateFieldReader {
public:
    StateFieldReader(ByteReader& in, bool assignObject) : m_in(in), m_assignObject(assignObject) {}

    void Flags(const char*, uint32_t& flags) {
        const uint32_t stored = m_in.U32();
        // The place bits stay those of the instance being read over, and the other bits come from
        // the record. A failed read leaves the whole word alone.
        if (m_in.Ok()) flags = (stored & ~kStateKeptPlaceFlags) | (flags & kStateKeptPlaceFlags);
    }
    // Comes after Flags in the walk, so the deactivated bit tested here is already the saved one.
    // A new instance is given its object through SetObjectIndex, whose second argument is false
    // for a deactivated instance or one with id 0; a live instance only has its index written.
    void ObjectIndex(const char*, CInstance& in) {
        const int32_t index = m_in.S32();
        if (!m_in.Ok()) return;
        if (m_assignObject)
            in.SetObjectIndex(index, (in.m_instanceFlags & INSTANCE_DEACTIVATED) == 0 && in.i_id != 0);
        else
            in.i_objindex = index;
        // Holds only until the walk's last field, i_lastImageNumber, puts the saved count here; a
        // record cut short in between leaves the -1.
        in.m_lastFrameCount = -1.0f;
    }
    // A record cut short leaves the fields after the cut as they were.
    void S32(const char*, int32_t& value) { Take(value, m_in.S32()); }
    void U32(const char*, uint32_t& value) { Take(value, m_in.U32()); }
    void F32(const char*, float& value) { Take(value, m_in.F32()); }
    void S16(const char*, uint16_t& value) { Take(value, static_cast<uint16_t>(m_in.S16())); }
    // The flag is also part of the flags word read earlier. This word comes later and therefore
    // decides, with any value other than 0 setting the flag.
    void Persistent(const char*, uint32_t& flags) {
        const int32_t persistent = m_in.S32();
        if (!m_in.Ok()) return;
        if (persistent != 0)
            flags |= INSTANCE_PERSISTENT;
        else
            flags &= ~INSTANCE_PERSISTENT;
    }
    void Timers(const char*, CInstance& in) {
        for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
            const int32_t value = m_in.S32();
            if (!m_in.Ok()) return;
            in.SetAlarm(alarm, value);
        }
    }
    // An instance whose state has no path record keeps the one it has.
    void Path(CInstance& in) {
        // The presence word is read first and tested second, so a blob that ends inside it is
        // treated like a record with no path.
        if (m_in.S32() == 0 || !m_in.Ok()) return;
        RollbackPathFields(*this, in, in.PathState());
    }
    void PathPosition(const char*, CInstance& in, float&) {
        const float position = m_in.F32();
        if (m_in.Ok()) in.SetPathPosition(position);
    }
    void PathPositionPrevious(const char*, CInstance& in, float&) {
        const float position = m_in.F32();
        if (m_in.Ok()) in.SetPathPositionPrevious(position);
    }

private:
    // `value` is read as the argument, before the test here, so the cursor has moved on whether or
    // not the field is assigned.
    template <typename T>
    void Take(T& field, T value) {
        if (m_in.Ok()) field = value;
    }

    ByteReader& m_in;
    bool m_assignObject;
};

// The fixed fields read straight from a run of the blob the reader has checked holds all of them:
// what StateFieldReader does, without a check per field.
class StateRawFieldReader {
public:
    StateRawFieldReader(const uint8_t* at, bool assignObject) : m_at(at), m_assignObject(assignObject) {}

    void Flags(const char*, uint32_t& flags) {
        const auto stored = Get<uint32_t>();
        flags = (stored & ~kStateKeptPlaceFlags) | (flags & kStateKeptPlaceFlags);
    }
    void ObjectIndex(const char*, CInstance& in) {
        const auto index = Get<int32_t>();
        if (m_assignObject)
            in.SetObjectIndex(index, (in.m_instanceFlags & INSTANCE_DEACTIVATED) == 0 && in.i_id != 0);
        else
            in.i_objindex = index;
        in.m_lastFrameCount = -1.0f;
    }
    void S32(const char*, int32_t& value) { value = Get<int32_t>(); }
    void U32(const char*, uint32_t& value) { value = Get<uint32_t>(); }
    void F32(const char*, float& value) { value = Get<float>(); }
    void S16(const char*, uint16_t& value) { value = static_cast<uint16_t>(Get<int16_t>()); }
    void Persistent(const char*, uint32_t& flags) {
        if (Get<int32_t>() != 0)
            flags |= INSTANCE_PERSISTENT;
        else
            flags &= ~INSTANCE_PERSISTENT;
    }
    // Alarms are written directly into the hot data. Instance_CountAlarmChange needs the old and
    // the new value, so it is called before the old one is overwritten, and only when the two
    // differ.
    void Timers(const char*, CInstance& in) {
        for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
            const auto value = Get<int32_t>();
            int32_t& timer = InstanceHot_Alarm(in.m_hot, alarm);
            if (value != timer) Instance_CountAlarmChange(alarm, timer, value);
            timer = value;
        }
    }
    void Path(CInstance& in) {
        if (Get<int32_t>() != 0) RollbackPathFields(*this, in, in.PathState());
    }
    void PathPosition(const char*, CInstance& in, float&) { in.SetPathPosition(Get<float>()); }
    void PathPositionPrevious(const char*, CInstance& in, float&) { in.SetPathPositionPrevious(Get<float>()); }

private:
    // Copied with memcpy because the record is packed and its fields need not be aligned: the two
    // bytes of m_nMouseOver come right before a float.
    template <typename T>
    T Get() {
        T value;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }

    const uint8_t* m_at;
    bool m_assignObject;
};

// The record's fixed fields: those before the path's presence word, the word, the path record, and
// those after it.
constexpr size_t kFieldsBeforePath = 184;
// The path record is 13 fields of 4 bytes, 13 * 4 = 52. The 184 bytes before the presence word are
// 34 single words and 12 alarms, 46 * 4. A field added to either walk must be added to these sizes
// too, because the raw reader checks no bounds of its own.
constexpr size_t kPathFields = 52;
// The layer id, the 16-bit mouse-over state and the last image number: 4 + 2 + 4.
constexpr size_t kFieldsAfterPath = 10;

// The class name the reader gives the structs it makes; a struct that still has it (the very
// pointer) and the plain prototype is one the reader made, which a later load may keep.
const char kReadStructClass[] = "___struct___";

// Tests the traits that a comparison of bodies cannot see, since the bytes hold only counts, ids
// and values. A thing that is weakly referenced, an array with flags, or a struct with another
// class name, another prototype or closed to new members is made anew even if its contents match.
// The class name is compared as a pointer, so equal text from elsewhere does not count.
bool KeepableThing(const CVObjectBase* thing, bool isArray) {
    if (thing->m_weakRefCount != 0) return false;
    if (isArray)
        return thing->m_kind == OBJECT_KIND_ARRAY &&
               static_cast<const RefDynamicArrayOfRValue*>(thing)->m_arrayFlags == 0;
    return thing->m_kind == OBJECT_KIND_STRUCT && thing->m_className == kReadStructClass &&
           thing->m_prototype == PlainObject_GetRootPrototype() && thing->IsExtensible();
}

// The kinds a state holds as eight bytes after the kind word: a number's or a bool's double, an
// int64's or a pointer's 64 bits.
inline bool IsEightByteKind(uint32_t kind) {
    const uint32_t low = kind & RVALUE_KIND_MASK;
    return low == KIND_NUMBER || low == KIND_BOOL || low == KIND_INT64 || low == KIND_PTR;
}

// The slot becomes the value of that kind word and payload, its old content released.
inline void PutEightBytes(RValue* slot, uint32_t kind, const uint8_t* payload) {
    // The old reference has to be released while the slot still holds it; once the payload is
    // copied over it, the pointer is lost. The kind word is stored whole, with the bits outside
    // the mask.
    if (RValue_HoldsReference(slot->kind)) RValue_Free(slot);
    std::memcpy(&slot->i64, payload, 8);
    slot->flags = 0;
    slot->kind = kind;
}

// The slot a key names in its holder, looked up afresh (a map may have moved it since).
RValue* SlotOf(CVObjectBase* container, int32_t key) {
    // An array answers only for keys inside its present length: with length 3, keys 0 to 2 have a
    // slot and key 3 gives null. Other holders go through GetSlot.
    if (container->m_kind == OBJECT_KIND_ARRAY) {
        auto* array = static_cast<RefDynamicArrayOfRValue*>(container);
        return key >= 0 && key < array->m_length ? &array->m_items[key] : nullptr;
    }
    return container->GetSlot(key);
}

CInstance* FindInstance(int32_t id) {
    CInstanceIterator it;
    it.Init(id, nullptr, nullptr, true);
    return Instance_From(it.Current());
}

} // namespace

// A count of zero or less gives an empty id list, which turns the mapping off: instance references
// are then taken as ids and not as indexes into the list.
RollbackDeserializer::RollbackDeserializer(ByteReader& in, const int32_t* ids, int32_t count, const StateReuse& reuse)
    : m_in(in), m_ids(ids, ids + (count > 0 ? count : 0)), m_reuse(reuse) {}

bool RollbackDeserializer::CutShort() {
    StateBytes_ReportCutShort();
    return false;
}

// Reads one whole record: fixed fields, variable count, variables and everything nested in them.
// The instance becomes m_owner for that time, so an id of -1 or an owner reference inside the
// record means this instance.
bool RollbackDeserializer::ReadInstance(CInstance* instance, bool assignObject) {
    m_owner = instance;
    instance->m_lastFrameCount = -1.0f;
    // The largest record has 184 + 4 + 52 + 10 = 250 bytes of fixed fields. With at least that
    // many left, neither form of the record can run past the end.
    if (m_in.Remaining() >= kFieldsBeforePath + 4 + kPathFields + kFieldsAfterPath) {
        // The whole record is there whatever its path holds: the fields are read without a check each.
        const size_t start = m_in.Position();
        // The presence word must be known before the record's length is. The first Block only
        // looks at it and is rewound; the second takes the real length, 198 bytes without a path
        // and 250 with one.
        const uint8_t* fieldsAt = m_in.Block(kFieldsBeforePath + 4);
        int32_t pathPresent;
        std::memcpy(&pathPresent, fieldsAt + kFieldsBeforePath, sizeof pathPresent);
        m_in.Rewind(start);
        StateRawFieldReader fields(m_in.Block(kFieldsBeforePath + 4 + (pathPresent != 0 ? kPathFields : 0) + kFieldsAfterPath),
                                   assignObject);
        RollbackInstanceFields(fields, *instance);
    } else {
        StateFieldReader fields(m_in, assignObject);
        RollbackInstanceFields(fields, *instance);
    }
    const int32_t count = m_in.S32();
    // Refuses a count that the rest of the blob cannot hold: with 40 bytes left, 5 variables may
    // follow and 6 may not, as each takes at least 8 bytes.
    if (!m_in.Ok() || count < 0 || static_cast<size_t>(count) > m_in.Remaining() / kSmallestVariableBytes)
        return CutShort();
    const size_t base = m_open.size();
    OpenBody(instance, false, count);
    // The body just opened gets the instance's remembered member order, which is asked for a slot
    // first; where it has none, the lookup falls back to GetSlot. Bodies of structs and arrays are
    // opened with an empty cursor.
    if (count > 0 && m_reuse.orders != nullptr) m_open.back().members = m_reuse.orders->Members(instance);
    return Drain(base);
}

bool RollbackDeserializer::ReadVariable(CVObjectBase* object, int32_t) {
    const size_t base = m_open.size();
    {
        GCRootScope root(object);
        MemberOrders::Cursor none;
        if (!ReadMember(object, none)) return false;
    }
    return Drain(base);
}

// Reads one value and then everything nested in it, until m_open is back at the height it had on
// entry. A failed ReadOne needs no Drain, because opening a body is the last thing a successful
// read does.
bool RollbackDeserializer::ReadValue(CVObjectBase* container, int32_t key, RValue* slot, int32_t) {
    const size_t base = m_open.size();
    return ReadOne(container, key, slot) && Drain(base);
}

bool RollbackDeserializer::ReadObject(CVObjectBase* container, int32_t key, RValue* slot, int32_t) {
    const size_t base = m_open.size();
    return OpenObject(container, key, slot) && Drain(base);
}

// Pushes exactly one root for one entry of m_open. Drain pops the two together, so neither may be
// pushed or popped alone.
void RollbackDeserializer::OpenBody(CVObjectBase* container, bool isArray, int32_t count) {
    // Held on the temporary root stack while its body is read.
    GC_PushRoot(container);
    m_open.push_back({container, isArray, 0, count, {}});
}

// Works off the bodies above `base`, innermost first. That is also the order of the bytes: a
// value's own body follows it at once, before its next sibling. Callers pass the height from
// before they opened anything, so bodies further down are left alone.
bool RollbackDeserializer::Drain(size_t base) {
    // A runtime error may leave the walk at any point: the bodies still open let their roots go.
    struct Unwind {
        // On any exit that leaves bodies open, whether a `return false` or an exception, this pops
        // each body's root with it. After a normal end the stack is already at `base` and nothing
        // happens.
        std::vector<Open>& open;
        size_t base;
        ~Unwind() {
            while (open.size() > base) {
                GC_PopRoots(1);
                open.pop_back();
            }
        }
    } unwind{m_open, base};
    while (m_open.size() > base) {
        Open& top = m_open.back();
        // The numbers of the body (and bools, int64s and pointers: a kind word and eight bytes),
        // read straight from the blob while it certainly holds them; anything else, and anything
        // near the blob's end, goes the checked way below.
        if (top.isArray) {
            RValue* items = static_cast<RefDynamicArrayOfRValue*>(top.container)->m_items;
            // An element here is a kind word and a payload, 4 + 8 = 12 bytes. The cursor is only
            // peeked at until the kind is known to fit, so after a break ReadOne starts again from
            // the same kind word.
            while (top.next < top.end && m_in.Remaining() >= 12) {
                const uint8_t* at = m_in.Peek();
                uint32_t kind;
                std::memcpy(&kind, at, 4);
                if (!IsEightByteKind(kind)) break;
                PutEightBytes(&items[top.next], kind, at + 4);
                m_in.Skip(12);
                ++top.next;
            }
        } else {
            // A variable has its id in front, so 4 + 4 + 8 = 16 bytes. A negative id breaks off
            // before anything is skipped, and ReadMember then reads it again and raises the error.
            while (top.next < top.end && m_in.Remaining() >= 16) {
                const uint8_t* at = m_in.Peek();
                int32_t id;
                uint32_t kind;
                std::memcpy(&id, at, 4);
                std::memcpy(&kind, at + 4, 4);
                if (id < 0 || !IsEightByteKind(kind)) break;
                RValue* slot = top.members.Find(id);
                PutEightBytes(slot != nullptr ? slot : top.container->GetSlot(id), kind, at + 8);
                m_in.Skip(16);
                ++top.next;
            }
        }
        if (top.next == top.end) {
            GC_PopRoots(1);
            m_open.pop_back();
            continue;
        }
        // Counted before the value is read. If the value opens a body, this one is resumed later
        // and must go on with the element after it.
        const int32_t at = top.next++;
        CVObjectBase* container = top.container;
        // `top` may move as the value opens a body of its own.
        if (top.isArray) {
            auto* array = static_cast<RefDynamicArrayOfRValue*>(container);
            if (!ReadOne(array, at, &array->m_items[at])) return false;
        } else if (!ReadMember(container, top.members)) {
            return false;
        }
    }
    return true;
}

// `members` may refer into an entry of m_open, which ReadOne can move by opening a body. The
// cursor is therefore used up to the slot lookup and not touched after ReadOne has started.
bool RollbackDeserializer::ReadMember(CVObjectBase* object, MemberOrders::Cursor& members) {
    const int32_t id = m_in.S32();
    if (!m_in.Ok()) return CutShort();
    if (id < 0) {
        ReportRuntimeError("Invalid RValue in deserialisation");
        return false;
    }
    RValue* slot = members.Find(id);
    return ReadOne(object, id, slot != nullptr ? slot : object->GetSlot(id));
}

namespace {

// Whether the slot already holds a string record with exactly `text` (length `length`).
bool HoldsText(const RValue* slot, const char* text, size_t length) {
    if (RValue_Kind(slot) != KIND_STRING || slot->str == nullptr || slot->str->text == nullptr) return false;
    return static_cast<size_t>(slot->str->length) == length && std::memcmp(slot->str->text, text, length) == 0;
}

} // namespace

// Reads one value into `slot`, releasing what was there. The switch looks at the masked kind, but
// the full kind word is stored last, over whatever the setters put there. An array or object with
// contents is only opened here; its elements are read by Drain.
bool RollbackDeserializer::ReadOne(CVObjectBase* container, int32_t key, RValue* slot) {
    const uint32_t kind = m_in.U32();
    if (!m_in.Ok()) {
        RValue_SetUndefined(slot);
        return CutShort();
    }
    switch (kind & RVALUE_KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_PTR:
    case KIND_INT64: {
        // A number's or a bool's double and the 64 bits of a pointer or an int64 alike.
        const uint64_t payload = m_in.U64();
        if (!m_in.Ok()) {
            RValue_SetUndefined(slot);
            return CutShort();
        }
        if (RValue_HoldsReference(slot->kind)) RValue_Free(slot);
        slot->i64 = static_cast<int64_t>(payload);
        slot->flags = 0;
        slot->kind = kind;
        return true;
    }
    case KIND_STRING: {
        // Most strings are as they were saved: the live record is kept (strings are immutable
        // and compared by text), sparing a new one and the old one's release.
        const size_t start = m_in.Position();
        const char* text = m_in.String();
        if (!m_in.Ok()) {
            RValue_SetUndefined(slot);
            return CutShort();
        }
        // The cursor has moved over the text and its terminator, so the length is one less than
        // the distance: "abc" moves it by 4 and has length 3.
        if (!HoldsText(slot, text, m_in.Position() - start - 1)) RValue_SetString(slot, text);
        slot->flags = 0;
        slot->kind = kind;
        return true;
    }
    case KIND_INT32: {
        const int32_t number = m_in.S32();
        RValue_SetUndefined(slot);
        if (!m_in.Ok()) return CutShort();
        slot->i32 = number;
        slot->kind = kind;
        return true;
    }
    case KIND_UNDEFINED:
    case KIND_NULL:
        RValue_SetUndefined(slot);
        slot->kind = kind;
        return true;
    case KIND_REF: {
        RValue_SetUndefined(slot);
        const int32_t number = m_in.S32();
        if (!m_in.Ok()) return CutShort();
        int32_t id = number;
        // With an id list the number is an index into it: for ids {100007, 100012}, number 1 names
        // instance 100012. Without a list the number is the id itself.
        if (!m_ids.empty()) {
            if (number < 0 || static_cast<size_t>(number) >= m_ids.size()) {
                ReportRuntimeError("Instance mapping is enabled but we tried to deserialise an out of range index");
                return false;
            }
            id = m_ids[static_cast<size_t>(number)];
        }
        RValue_SetInstanceRef(slot, id);
        slot->kind = kind;
        return true;
    }
    case KIND_ARRAY: {
        bool bodyFollows = false;
        if (!ReadReference(container, slot, OBJECT_KIND_ARRAY, &bodyFollows)) return false;
        slot->kind = kind;
        if (!bodyFollows) return true;
        auto* array = static_cast<RefDynamicArrayOfRValue*>(slot->ptr);
        const int32_t length = m_in.S32();
        if (!m_in.Ok() || length < 0 || static_cast<size_t>(length) > m_in.Remaining() / kSmallestValueBytes)
            return CutShort();
        RefDynamicArray_Resize(array, length);
        // Elements not reached because of a later error read as undefined. Setting the kind alone
        // is enough, since the array was made a moment ago and its elements own nothing yet.
        for (int32_t i = 0; i < length; ++i) array->m_items[i].kind = KIND_UNDEFINED;
        if (length > 0) OpenBody(array, true, length);
        return true;
    }
    case KIND_OBJECT:
        if (!OpenObject(container, key, slot)) return false;
        slot->kind = kind;
        return true;
    default:
        RValue_SetUndefined(slot);
        ReportRuntimeError("Invalid RValue in deserialisation");
        return false;
    }
}

// Settles which thing a slot refers to: a live one kept, one met earlier, the owner, or a new one.
// `bodyFollows` is true only for a new one, whose contents the caller must read next. For a kept
// thing the comparison has already consumed the body, and the other two have none in the bytes.
bool RollbackDeserializer::ReadReference(CVObjectBase* container, RValue* slot, int32_t objectKind,
                                         bool* bodyFollows) {
    *bodyFollows = false;
    const uint8_t refKind = m_in.U8();
    // A missing thing has no RefID: what follows is its body (for an array, the length 0).
    const int32_t refId = refKind == STATE_REF_FIRST || refKind == STATE_REF_BACK ? m_in.S32() : -1;
    if (!m_in.Ok()) {
        RValue_SetUndefined(slot);
        return CutShort();
    }
    if (refKind == STATE_REF_FIRST && KeepLive(slot, refId, objectKind)) {
        slot->flags = 0;
        return true;
    }
    // The slot's old value goes before anything is made or found for it.
    RValue_SetUndefined(slot);
    const bool isArray = objectKind == OBJECT_KIND_ARRAY;
    if (refKind == STATE_REF_BACK) {
        CVObjectBase* found = Thing(refId);
        // A RefID of another sort of thing is as unknown as a missing one.
        if (found == nullptr || (found->m_kind == OBJECT_KIND_ARRAY) != isArray) {
            ReportRuntimeError("RefID %d has no object (malformed input?)", refId);
            return false;
        }
        if (isArray) {
            auto* array = static_cast<RefDynamicArrayOfRValue*>(found);
            // Arrays are reference counted, and the slot becomes one more holder of an array that
            // already has one. A newly created array goes into its slot without this step.
            RefDynamicArray_AddRef(array);
            RValue_SetArray(slot, array);
        } else {
            RValue_SetObject(slot, found);
        }
        GC_WriteBarrier(container, found);
        return true;
    }
    if (refKind == STATE_REF_OWNER && !isArray && m_owner != nullptr) {
        RValue_SetObject(slot, m_owner);
        return true;
    }
    if (refKind != STATE_REF_FIRST && refKind != STATE_REF_MISSING) {
        ReportRuntimeError("Invalid ReferenceKind %d (malformed input?)", refKind);
        return false;
    }
    CVObjectBase* made = nullptr;
    if (isArray) {
        RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
        RValue_SetArray(slot, array);
        made = array;
    } else if (objectKind == OBJECT_KIND_STRUCT) {
        made = RValue_NewStruct(slot);
        slot->flags = 0;
        InitPlainObject(&made);
        // This pointer is the mark by which KeepableThing recognises the struct in a later load.
        made->m_className = kReadStructClass;
    } else if (objectKind == OBJECT_KIND_METHOD && refKind == STATE_REF_FIRST) {
        // A method's function index stands between its RefID and its members, so it has to be read
        // before the object can be made.
        const int32_t function = m_in.S32();
        if (!m_in.Ok()) return CutShort();
        if (!Method_FromFunctionIndex(slot, function, container)) {
            ReportRuntimeError("No idea how to create OBJECT_KIND=%d", objectKind);
            return false;
        }
        made = static_cast<CVObjectBase*>(slot->ptr);
    } else {
        ReportRuntimeError("No idea how to create OBJECT_KIND=%d", objectKind);
        return false;
    }
    GC_WriteBarrier(container, made);
    // Registered before the body is read, so that a member or element inside it can refer back to
    // it; otherwise a cycle would name an unknown RefID. A missing thing has no RefID to register.
    if (refKind == STATE_REF_FIRST) SetThing(refId, made);
    *bodyFollows = true;
    return true;
}

bool RollbackDeserializer::OpenObject(CVObjectBase* container, int32_t key, RValue* slot) {
    const int32_t isNull = m_in.S32();
    const int32_t objectKind = isNull == 0 ? m_in.S32() : 0;
    if (!m_in.Ok()) {
        RValue_SetUndefined(slot);
        return CutShort();
    }
    if (isNull != 0) {
        RValue_SetObject(slot, nullptr);
        return true;
    }
    // Instances are stored by id and object index, with no body, as each has a record of its own.
    if (objectKind == OBJECT_KIND_INSTANCE) {
        const int32_t id = m_in.S32();
        const int32_t objectIndex = m_in.S32();
        if (!m_in.Ok()) {
            RValue_SetUndefined(slot);
            return CutShort();
        }
        CInstance* instance = id == -1 ? m_owner : FindInstance(id);
        RValue_SetObject(slot, instance);
        // The slot holds null until the fixups are resolved. The holder and key are remembered,
        // not the slot's address, because the map may move its slots while more members are read.
        // The object index serves only the error message.
        if (instance == nullptr) m_fixups.push_back({container, key, id, objectIndex});
        return true;
    }
    bool bodyFollows = false;
    if (!ReadReference(container, slot, objectKind, &bodyFollows)) return false;
    if (!bodyFollows) return true;
    CVObjectBase* object = static_cast<CVObjectBase*>(slot->ptr);
    const int32_t count = m_in.S32();
    if (!m_in.Ok() || count < 0 || static_cast<size_t>(count) > m_in.Remaining() / kSmallestVariableBytes)
        return CutShort();
    if (count > 0) OpenBody(object, false, count);
    return true;
}

// Keeping what lives ---------------------------------------------------------------------------

namespace {

// The member's slot as the reader's own lookup would find it, or null; nothing is made.
const RValue* MemberSlot(const CVObjectBase* object, int32_t id) {
    // Inline slots come before the map, as in Rollback_MemberValue. The unsigned cast makes a
    // negative id too large for the inline range.
    if (object->m_inlineValues != nullptr && static_cast<uint32_t>(id) < object->m_inlineCapacity)
        return &object->m_inlineValues[id];
    return object->LookupMapSlot(id);
}

int32_t SetMemberCount(const CVObjectBase* object) {
    int32_t count = 0;
    Rollback_ForEachSetMember(object, [&](int32_t, const RValue*) { ++count; });
    return count;
}

} // namespace

// The live thing must be the one that was saved under this RefID. The address alone would not
// prove it, since memory can be used again for a newer object, so the birth cycle has to agree as
// well. RefIDs must also have come without gaps so far: KeepLive undoes a failed comparison by
// shortening m_things, which works only while nothing went to m_otherThings.
bool RollbackDeserializer::SameThing(const CVObjectBase* live, int32_t refId, int32_t objectKind) const {
    const std::vector<StateIdentity>* identities = m_reuse.identities;
    if (identities == nullptr || live == nullptr || refId < 0 || static_cast<size_t>(refId) != m_things.size() ||
        static_cast<size_t>(refId) >= identities->size() || !m_otherThings.empty())
        return false;
    const StateIdentity& saved = (*identities)[static_cast<size_t>(refId)];
    return saved.address == live && saved.birth == live->m_birthCycle &&
           KeepableThing(live, objectKind == OBJECT_KIND_ARRAY);
}

// Compares the live thing with the body in the bytes and keeps it if all of it matches. If RefID 5
// is tried and the comparison registers 6 and 7 before it fails, m_things is cut back to 5 entries
// and the cursor returns to the start of the body, to be read into a new thing.
bool RollbackDeserializer::KeepLive(const RValue* slot, int32_t refId, int32_t objectKind) {
    if (m_reuse.identities == nullptr || (objectKind != OBJECT_KIND_ARRAY && objectKind != OBJECT_KIND_STRUCT))
        return false;
    const uint32_t kind = RValue_Kind(slot);
    CVObjectBase* live = objectKind == OBJECT_KIND_ARRAY ? (kind == KIND_ARRAY ? slot->obj : nullptr)
                                                          : (kind == KIND_OBJECT ? slot->obj : nullptr);
    if (!SameThing(live, refId, objectKind)) return false;
    const size_t start = m_in.Position();
    // Registered before the comparison, so that a reference from inside the body back to this
    // thing is recognised.
    SetThing(refId, live);
    if (Matches(live, objectKind == OBJECT_KIND_ARRAY)) return true;
    // Made anew after all: the body is read again, and what its comparison named is forgotten.
    m_things.resize(static_cast<size_t>(refId));
    if (m_in.Ok()) m_in.Rewind(start);
    return false;
}

// Starts a body only if its count equals the live one. A damaged count just fails here without an
// error; the ordinary read that follows is the one to report it. The previous id starts at -1 so
// that id 0 is accepted as the first member.
bool RollbackDeserializer::OpenCompared(CVObjectBase* thing, bool isArray, Compared* body) {
    const int32_t count = m_in.S32();
    if (!m_in.Ok() || count < 0) return false;
    const int32_t live = isArray ? static_cast<RefDynamicArrayOfRValue*>(thing)->m_length : SetMemberCount(thing);
    if (count != live) return false;
    *body = {thing, isArray, 0, count, -1};
    return true;
}

bool RollbackDeserializer::Matches(CVObjectBase* thing, bool isArray) {
    // The body being compared; those it interrupted, where a value opened a body of its own (whose
    // bytes follow at once), wait on the work list.
    Compared current{};
    if (!OpenCompared(thing, isArray, &current)) return false;
    // An earlier comparison that failed halfway may have left its waiting bodies here.
    m_compared.clear();
    for (;;) {
        Compared opened{};
        if (current.isArray) {
            const RValue* items = static_cast<RefDynamicArrayOfRValue*>(current.thing)->m_items;
            while (current.next < current.count && opened.count == 0)
                if (!ValueMatches(&items[current.next++], &opened)) return false;
        } else {
            while (current.next < current.count && opened.count == 0) {
                const int32_t id = m_in.S32();
                // Increasing ids, each a set member: with the count, exactly the members it has.
                if (!m_in.Ok() || id <= current.previousId) return false;
                current.previousId = id;
                const RValue* live = MemberSlot(current.thing, id);
                if (live == nullptr || RValue_Kind(live) == KIND_UNSET || !ValueMatches(live, &opened)) return false;
                ++current.next;
            }
        }
        // For the array [1, [2, 3], 4] the outer body waits with `next` at 2 while the inner one
        // is compared, then goes on with the 4. An empty nested body has count 0 and is never
        // entered, since its equal count already settled it.
        if (opened.count > 0) {
            m_compared.push_back(current);
            current = opened;
        } else if (m_compared.empty()) {
            return true;
        } else {
            current = m_compared.back();
            m_compared.pop_back();
        }
    }
}

// Consumes the value's bytes while comparing and changes nothing in the live slot. False means a
// difference or bytes that ran out; either way the enclosing thing is made anew.
bool RollbackDeserializer::ValueMatches(const RValue* live, Compared* body) {
    const uint32_t kind = m_in.U32();
    // What a load writes has no flags: a value given attributes since is no longer what was read.
    if (!m_in.Ok() || live->kind != kind || live->flags != 0) return false;
    switch (kind & RVALUE_KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_PTR:
    case KIND_INT64: {
        const uint64_t payload = m_in.U64();
        // Numbers are compared as bits: a NaN matches the same NaN, while 0.0 and -0.0 differ.
        return m_in.Ok() && payload == static_cast<uint64_t>(live->i64);
    }
    case KIND_INT32: {
        const int32_t number = m_in.S32();
        return m_in.Ok() && number == live->i32;
    }
    case KIND_UNDEFINED:
    case KIND_NULL:
        return true;
    case KIND_STRING: {
        const size_t start = m_in.Position();
        const char* text = m_in.String();
        return m_in.Ok() && HoldsText(live, text, m_in.Position() - start - 1);
    }
    case KIND_REF: {
        const int32_t number = m_in.S32();
        if (!m_in.Ok()) return false;
        int32_t id = number;
        if (!m_ids.empty()) {
            if (number < 0 || static_cast<size_t>(number) >= m_ids.size()) return false;
            id = m_ids[static_cast<size_t>(number)];
        }
        // Built by the same setter that ReadOne uses, so the two sides can be compared as whole
        // 64-bit payloads.
        RValue ref;
        RValue_InitUndefined(&ref);
        RValue_SetInstanceRef(&ref, id);
        return ref.i64 == live->i64;
    }
    case KIND_ARRAY:
    case KIND_OBJECT: {
        const bool isArray = (kind & RVALUE_KIND_MASK) == KIND_ARRAY;
        int32_t objectKind = OBJECT_KIND_ARRAY;
        if (!isArray) {
            if (m_in.S32() != 0) return m_in.Ok() && live->obj == nullptr;
            objectKind = m_in.S32();
            if (!m_in.Ok() || live->obj == nullptr) return false;
            if (objectKind == OBJECT_KIND_INSTANCE) {
                const int32_t id = m_in.S32();
                // The object index is not needed here, but must be read past to stay in step with
                // the bytes.
                m_in.S32();
                if (!m_in.Ok()) return false;
                CInstance* instance = id == -1 ? m_owner : FindInstance(id);
                // An instance that cannot be found yet counts as a difference, so that the
                // ordinary read runs and leaves a fixup for it.
                return instance != nullptr && live->obj == instance;
            }
        }
        const uint8_t refKind = m_in.U8();
        if (!m_in.Ok()) return false;
        if (refKind == STATE_REF_OWNER) return !isArray && m_owner != nullptr && live->obj == m_owner;
        // A missing thing has no RefID and so no saved identity to check; it is always made anew.
        if (refKind != STATE_REF_FIRST && refKind != STATE_REF_BACK) return false;
        const int32_t refId = m_in.S32();
        if (!m_in.Ok()) return false;
        // Sharing is compared along with the contents: the live slot must point to the very thing
        // registered for that RefID, not to an equal copy.
        if (refKind == STATE_REF_BACK) return live->obj != nullptr && Thing(refId) == live->obj;
        // A body of its own: the same rule as for the thing that holds it; the caller compares
        // the body next.
        if ((objectKind != OBJECT_KIND_ARRAY && objectKind != OBJECT_KIND_STRUCT) ||
            !SameThing(live->obj, refId, objectKind))
            return false;
        SetThing(refId, live->obj);
        return OpenCompared(live->obj, isArray, body);
    }
    default:
        return false;
    }
}

CVObjectBase* RollbackDeserializer::Thing(int32_t refId) const {
    if (refId >= 0 && static_cast<size_t>(refId) < m_things.size()) return m_things[static_cast<size_t>(refId)];
    const auto found = m_otherThings.find(refId);
    return found != m_otherThings.end() ? found->second : nullptr;
}

// RefIDs that arrive as 0, 1, 2 and so on fill the vector; one out of turn goes to the map. If 7
// came early, it stays in the map even when the vector reaches 7 entries, so that no RefID is held
// in both.
void RollbackDeserializer::SetThing(int32_t refId, CVObjectBase* thing) {
    if (refId >= 0 && static_cast<size_t>(refId) < m_things.size())
        m_things[static_cast<size_t>(refId)] = thing;
    else if (refId >= 0 && static_cast<size_t>(refId) == m_things.size() && m_otherThings.count(refId) == 0)
        m_things.push_back(thing);
    else
        m_otherThings[refId] = thing;
}

// Must run after the last record, when each instance the load makes is there to be found. The
// first one still missing ends the load with a runtime error.
bool RollbackDeserializer::ResolveInstanceFixups() {
    for (const Fixup& fixup : m_fixups) {
        CInstance* instance = FindInstance(fixup.id);
        if (instance == nullptr) {
            const char* name = Object_GetName(fixup.objectIndex);
            ReportRuntimeError("Couldn't find instance %d of object %d (%s) referenced in rollback data", fixup.id,
                               fixup.objectIndex, name != nullptr ? name : "");
            return false;
        }
        // A holder that no longer has the slot, such as an array now too short for the key, is
        // passed over without an error.
        if (RValue* slot = SlotOf(fixup.container, fixup.key); slot != nullptr) {
            RValue_SetObject(slot, instance);
            GC_WriteBarrier(fixup.container, instance);
        }
    }
    m_fixups.clear();
    return true;
}

RollbackDetachedInstances::~RollbackDetachedInstances() {
    for (CInstance* instance : instances) {
        GC_RemoveGlobalRoot(instance);
        GC_FreeObject(instance, false);
    }
}

// Reads a state's instances into objects of their own, without placing them in a room. They have
// id 0, there is no id list, and nothing live is kept. Fixups are not resolved, so a member naming
// an instance that could not be found stays null.
bool Rollback_ReadInstancesDetached(ByteReader& in, RollbackDetachedInstances& out) {
    RollbackDeserializer reader(in, nullptr, 0);
    const int32_t count = in.S32();
    if (!in.Ok() || count < 0) {
        StateBytes_ReportCutShort();
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto* instance = new CInstance(0.0f, 0.0f, 0, -1, false);
        GC_AddGlobalRoot(instance);
        // Handed to `out` before its record is read, so that after a failure the destructor still
        // removes the root and frees the half-read instance.
        out.instances.push_back(instance);
        if (!reader.ReadInstance(instance, true)) return false;
    }
    return true;
}
