#pragma once

#include <cstdint>

#include "script/gc/object_base.h"

// The object protocol's standard hooks, as far as plain structs need them now: own-member lookup,
// define and delete by name with the attribute rules. Accessor pairs, "Arguments" and "Array"
// element stores, descriptors and the [[Get]]/[[Put]] routines join them with the object model.

// The prototypes the model keeps; null until something makes them.
extern CVObjectBase* ObjectPrototype;
extern CVObjectBase* FunctionPrototype;

// Gives an object the three standard hooks.
void JS_SetStandardHooks(CVObjectBase* object);

// The `getOwnProperty` hook found on the object or its prototype chain, called with the object;
// unset when no object on the chain has one.
void JS_GetOwnProperty(CVObjectBase* object, RValue* out, const char* name);

// The member slot a read sees: the object's own, else the nearest prototype's; null when no object
// on the chain has one.
const RValue* Object_FindInheritedSlot(const CVObjectBase* object, int32_t id);

void JS_DefaultGetOwnProperty(CVObjectBase* object, RValue* out, const char* name);
void JS_DefaultDelete(CVObjectBase* object, RValue* out, const char* name, bool strict);
// 1 when done; a refusal answers 0, or 2 with the throw flag.
int32_t JS_DefaultDefineOwnProperty(CVObjectBase* object, const char* name, RValue* value, bool throwFlag);
