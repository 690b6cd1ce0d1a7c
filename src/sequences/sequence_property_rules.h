#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "script/values/value.h"
#include "sequences/sequence_base.h"

class CVObjectBase;

// What every native property of the sequence family shares. A getter is called with one argument,
// the index the script wrote after the member name (`ARRAY_INDEX_NONE` without one); a setter with
// the new value and that index. Getters set the result's kind and payload only; numbers come back
// as reals, flags as 1 or 0.

inline int32_t PropertyIndex(const RValue* argument) { return static_cast<int32_t>(argument->i64); }

// A property that is not a list refuses an index: true (reported) when one was given.
bool Property_RefuseIndex(int32_t index);

// Setter conversions: integers and flags through the value converters, reals taken directly from
// numbers and converted otherwise (stored in single precision), texts as the argument reader gives
// them (an error for a value without a text form).
int32_t Property_ToInt(const RValue* value);
bool Property_ToFlag(const RValue* value);
float Property_ToReal(const RValue* value);
std::string Property_ToText(const RValue* value);
// A packed colour: the low 32 bits of the 64-bit integer, so that colours with alpha above 127
// (numbers past the 32-bit range) keep their alpha.
uint32_t Property_ToColour(const RValue* value);

// The value becomes a new array of references to the objects, in order; nothing is copied.
void MakeObjectArray(RValue* value, CVObjectBase* const* objects, int32_t count);

// A list getter: without an index a new array of the live children; with one the child at that
// place, or `rangeFormat` (index, count) reported when there is none.
void Property_GetList(RValue* result, CVObjectBase* const* objects, int32_t count, int32_t index,
                      const char* rangeFormat);

// The checks of a whole-list assignment. False, with nothing to change, for a value that is not an
// array (silently), an array of positive length without element storage (`invalidArray`
// reported) or an entry that is not an object of `kind` (`entryFormat` reported with its
// position). Otherwise true with the entries in array order.
bool Property_TakeObjectList(const RValue* value, int32_t kind, const char* invalidArray, const char* entryFormat,
                             std::vector<CVObjectBase*>* entries);

// The items of an array value of exactly `length` elements with element storage; null, with
// `message` reported, for any other value.
const RValue* Property_FixedArray(const RValue* value, int32_t length, const char* message);

// A list getter over a linked list of the family's objects (`next` gives the one after).
template <typename Object, typename Next>
void Property_GetLinkedList(RValue* result, Object* first, Next next, int32_t index, const char* rangeFormat) {
    std::vector<CVObjectBase*> objects;
    for (Object* o = first; o != nullptr; o = next(o)) objects.push_back(o);
    Property_GetList(result, objects.data(), static_cast<int32_t>(objects.size()), index, rangeFormat);
}

// The value becomes the object, or the number -1 for none.
void Property_SetObjectOrNone(RValue* result, CVObjectBase* object);
// The value becomes a new string of the text ("" for none).
void Property_SetText(RValue* result, const std::optional<std::string>& text);

// Plain fields read and written through the shared conversions: flags read back as 1 or 0,
// integers and reals as numbers; a setter stores integers, flags and reals as the rules convert
// them.
template <typename T>
struct PropertyMemberOf;
template <typename C, typename F>
struct PropertyMemberOf<F C::*> {
    using Object = C;
    using Field = F;
};

template <auto Member>
void Property_GetField(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    using M = PropertyMemberOf<decltype(Member)>;
    if (Property_RefuseIndex(PropertyIndex(args[0]))) return;
    const auto& value = static_cast<typename M::Object*>(self)->*Member;
    if constexpr (std::is_same_v<typename M::Field, std::optional<std::string>>)
        Property_SetText(result, value);
    else if constexpr (std::is_same_v<typename M::Field, bool>)
        RValue_SetReal(result, value ? 1 : 0);
    else
        RValue_SetReal(result, static_cast<double>(value));
}

template <auto Member>
void Property_SetField(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    using M = PropertyMemberOf<decltype(Member)>;
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    auto& field = static_cast<typename M::Object*>(self)->*Member;
    if constexpr (std::is_same_v<typename M::Field, std::optional<std::string>>)
        field = Property_ToText(args[0]);
    else if constexpr (std::is_same_v<typename M::Field, bool>)
        field = Property_ToFlag(args[0]);
    else if constexpr (std::is_same_v<typename M::Field, float>)
        field = Property_ToReal(args[0]);
    else
        field = static_cast<typename M::Field>(Property_ToInt(args[0]));
}

// The same write for an object whose stamp tells evaluators what they cached is stale (keyframes
// and keys): a write that changes the field takes a new stamp.
template <auto Member>
void Property_SetStampedField(CVObjectBase* self, CVObjectBase* other, RValue* result, int32_t argc, RValue** args) {
    using M = PropertyMemberOf<decltype(Member)>;
    static_assert(std::is_base_of_v<CSequenceBaseClass, typename M::Object>);
    auto* object = static_cast<typename M::Object*>(self);
    const typename M::Field before = object->*Member;
    Property_SetField<Member>(self, other, result, argc, args);
    if (!(object->*Member == before)) object->SetChanged();
}

// A table row of a field read and written as above. A read-only row has no setter: the
// native-property layer refuses the write.
#define PROPERTY_FIELD(name, member) {name, Property_GetField<member>, Property_SetField<member>}
#define PROPERTY_STAMPED_FIELD(name, member) {name, Property_GetField<member>, Property_SetStampedField<member>}
