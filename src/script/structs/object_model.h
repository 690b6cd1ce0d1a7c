#pragma once

#include <cstdint>

#include "script/gc/object_base.h"

// The object protocol laid over member storage. Every member carries attribute bits in its flags
// word (ATTR_ENUMERABLE, ATTR_CONFIGURABLE, ATTR_WRITABLE); every object answers three hooks (own
// member lookup, delete, define), found by walking from the object up its prototype chain to the
// first object that has the hook and called with the object itself; reads walk the prototype
// chain; and a member may be an accessor pair, a `KIND_OBJECT` value whose object (ObjectKind 2)
// holds the getter in member 0 and the setter in member 1, each as a `KIND_ACCESSOR` value, whose
// reads and writes call those functions.
//
// Member values handed out by the hooks and by `JS_Get` are borrowed 16-byte copies of the member
// slot, flags word (the attributes) included: no reference is taken, and whatever the out value
// held is not released. Callers that keep one copy it with `RValue_Assign`.

// The prototypes the model gives its objects stand in the prototype record (prototypes.h).

// Gives an object the three standard hooks.
void JS_SetStandardHooks(CVObjectBase* object);

// A new plain object in `out` (written fresh, flags 0): a struct with the extensible flag, class
// "Object", prototype `ObjectPrototype` and the three standard hooks.
CVObjectBase* JS_NewPlainObject(RValue* out);

// Whether the value is an accessor pair (an object value whose object has ObjectKind 2).
bool JS_IsAccessor(const RValue* value);
// A new accessor pair, getter and setter unset.
CVObjectBase* JS_NewAccessorPair();

// The `getOwnProperty` hook found on the object or its prototype chain, called with the object;
// unset when no object on the chain has one.
void JS_GetOwnProperty(CVObjectBase* object, RValue* out, const char* name);

// The member as seen through the prototype chain, accessor pairs as they are (no getter runs);
// unset when absent. Answers the kind.
uint32_t JS_Get(CVObjectBase* object, RValue* out, const char* name);
// `JS_Get`, with an accessor's getter run (undefined when it has none). Unlike `JS_Get` the value
// is the caller's: it holds its own reference and is released with `RValue_SetUndefined`.
void JS_GetValue(CVObjectBase* object, RValue* out, const char* name);
// Whether the object or its prototype chain has the member; a member holding undefined counts.
bool JS_HasProperty(CVObjectBase* object, const char* name);
// Whether an assignment to the member may happen: an accessor by its setter, a data member by its
// writable bit, an absent one by the object's extensible flag.
bool JS_CanPut(CVObjectBase* object, const char* name);
// The assignment object[name] = value: an accessor's setter runs (with the object as self), a
// data member is redefined with its attributes kept, and a new member gets all three attributes.
// A refused assignment reports "NoMessage" with the throw flag and is silent without it.
void JS_Put(CVObjectBase* object, const RValue* value, const char* name, bool throwFlag);
// The `defineOwnProperty` hook found on the chain, else the standard one. The value's flags word
// holds the wanted attributes. 1 when done; a refusal answers 0, or 2 with the throw flag.
int32_t JS_DefineOwnProperty(CVObjectBase* object, const char* name, RValue* value, bool throwFlag);
// The same, with the name given as a string value.
int32_t JS_DefineOwnPropertyByKey(CVObjectBase* object, const RValue* key, RValue* value, bool throwFlag);

// The member slot a read sees: the object's own, else the nearest prototype's; null when no object
// on the chain has one.
const RValue* Object_FindInheritedSlot(const CVObjectBase* object, int32_t id);
// The object's own slot of a member id, through its inline values when it has them, else its map;
// null when it has none. Nothing is created.
RValue* Object_OwnSlot(CVObjectBase* object, int32_t id);

// The standard hooks.
void JS_DefaultGetOwnProperty(CVObjectBase* object, RValue* out, const char* name);
void JS_DefaultDelete(CVObjectBase* object, RValue* out, const char* name, bool strict);
int32_t JS_DefaultDefineOwnProperty(CVObjectBase* object, const char* name, RValue* value, bool throwFlag);

// Element access of "Arguments" and "Array" objects, whose elements live in an element store: a
// plain object held in member 1 whose inline values are the elements. A name made only of decimal
// digits is an index (for "Arguments" objects the empty name is index 0).
void JS_ArgumentsGetOwnProperty(CVObjectBase* object, RValue* out, const char* name);
void JS_ArgumentsPut(CVObjectBase* object, const RValue* value, const char* name);
void JS_ArrayGetOwnProperty(CVObjectBase* object, RValue* out, const char* name);
int32_t JS_ArrayDefineOwnProperty(CVObjectBase* object, const char* name, RValue* value, bool throwFlag);
void JS_ArrayPut(CVObjectBase* object, const RValue* value, const char* name);
// The element store of an "Arguments" or "Array" object, or null.
CVObjectBase* JS_ElementStore(CVObjectBase* object);

// Access by a computed key. `JS_GetByKey`: false when the value is no object; otherwise an "Array"
// object answers its element (undefined past the end) and any other object the member named by
// the key's text (false when it has none). `out` is written fresh and holds its own reference.
// `JS_SetByKey`: an "Array" object stores a whole-number key from 0 up as an element; any other
// object stores the value under the key's text and answers false.
bool JS_GetByKey(const RValue* objectValue, const RValue* key, RValue* out);
bool JS_SetByKey(const RValue* objectValue, const RValue* key, const RValue* value);

// The length read, the "is array" test and the length write of "Array" objects.
void JS_ArrayLength(RValue* out, CVObjectBase* object);
void JS_ArrayIsArray(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                     RValue* arguments);
void JS_ArraySetLength(CVObjectBase* object, const RValue* length);

// Descriptors. `JS_FromPropertyDescriptor`: a new plain object describing the member value ("value"
// and "writable", or "get" and "set"; then "enumerable" and "configurable"); undefined for an
// absent member. `JS_ToPropertyDescriptor`: the member value with attributes that a descriptor
// object asks for (an accessor pair for "get"/"set"); 1 when the descriptor is no object or is
// invalid, else 0. Both write `out` fresh.
void JS_FromPropertyDescriptor(RValue* out, const RValue* member);
int32_t JS_ToPropertyDescriptor(RValue* out, const RValue* descriptor);
