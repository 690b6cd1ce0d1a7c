#pragma once

#include <cstdint>

#include "script/gc/object_base.h"
#include "script/structs/script_ref.h"

// Plain structs and native classes.

// Makes the object a plain struct: extensible, class "Object", the standard hooks, and the shared
// root prototype (class "[[Object]]", whose "toString" gives the struct text), built on first use
// and kept in the global root container. It and every native class's prototype are forgotten with
// the package (prototypes.h): their members are numbered by its variable ids.
void InitPlainObject(CVObjectBase** object);
CVObjectBase* PlainObject_GetRootPrototype();

// A new struct that serves as a prototype: extensible, no prototype, the own-member hook, and a
// "toString" member (attributes 6) holding a native function object of the routine. The caller
// keeps it alive (the global root container, as a rule).
CVObjectBase* NewPrototype(const char* className, BuiltinFn toString);

// One row of a native class's property table.
struct NativeClassProperty {
    const char* name;
    CompiledCodeFn getter;
    CompiledCodeFn setter;
};

// Makes the object an object of a native class: extensible, the standard hooks, the class name,
// and, when a prototype pointer is given, the class's prototype. That prototype is built once per
// class: "toString" giving the native-class text and one native property per table row, kept in
// the global root container.
void SetupNativeClass(CVObjectBase* object, CVObjectBase** classPrototype, const char* className,
                      const char* prototypeClassName, const NativeClassProperty* properties, int32_t propertyCount);

// The "toString" of native-class prototypes: the members of the object and then of each prototype,
// each read against the object.
void NativeClass_ToString(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                          RValue* arguments);
