/*
 * Gives objects their class name, hooks and prototype, and builds the prototypes they share. Plain
 * structs get the root prototype and native classes get one per class; both come from NewPrototype
 * on first use, are entered as global roots and are then reused. Native properties sit on the
 * class prototype, so a class's row table is walked once, not for each object. The text routine
 * follows the prototype links from the object upwards.
 */
#include "script/gc/plain_object.h"

#include "script/builtins/builtin_variables.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/object_creation.h"
#include "script/package/package_data.h"
#include "script/package/variable_chunk.h"
#include "script/structs/function_object.h"
#include "script/structs/native_property.h"
#include "script/structs/object_model.h"
#include "script/structs/prototypes.h"
#include "script/structs/struct_natives.h"
#include "script/values/ref_string.h"
#include "script/values/value_text.h"

namespace {

// The store is paired with the write barrier, so that the collector learns of the new reference.
void SetPrototype(CVObjectBase* object, CVObjectBase* prototype) {
    object->m_prototype = prototype;
    GC_WriteBarrier(object, prototype);
}

} // namespace

CVObjectBase* NewPrototype(const char* className, BuiltinFn toString) {
    CVObjectBase* prototype = CreateObjectOfKind(static_cast<uint32_t>(g_Package.instanceVariableCount), KIND_UNSET,
                                                 OBJECT_KIND_STRUCT, false);
    prototype->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    // The null link ends the chain that NativeClass_ToString walks.
    prototype->m_prototype = nullptr;
    prototype->m_className = className;
    prototype->m_getOwnProperty = JS_DefaultGetOwnProperty;
    prototype->SetMemberObject("toString", CreateNativeFunctionObject(toString, 0, false),
                               ATTR_CONFIGURABLE | ATTR_WRITABLE);
    return prototype;
}

CVObjectBase* PlainObject_GetRootPrototype() {
    // A reference, so the assignment below fills the shared field and later calls skip the build.
    CVObjectBase*& prototype = g_Prototypes.root;
    if (prototype == nullptr) {
        prototype = NewPrototype("[[Object]]", Struct_ToString);
        GC_AddGlobalRoot(prototype);
    }
    return prototype;
}

void InitPlainObject(CVObjectBase** object) {
    CVObjectBase* target = *object;
    target->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    target->m_className = "Object";
    JS_SetStandardHooks(target);
    SetPrototype(target, PlainObject_GetRootPrototype());
}

// With a null `classPrototype` the object's prototype link is left as it was. With a pointer to
// null, the first call builds the prototype and stores it there for the next ones.
void SetupNativeClass(CVObjectBase* object, CVObjectBase** classPrototype, const char* className,
                      const char* prototypeClassName, const NativeClassProperty* properties, int32_t propertyCount) {
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    JS_SetStandardHooks(object);
    object->m_className = className;
    if (classPrototype == nullptr) return;
    if (*classPrototype == nullptr) {
        CVObjectBase* prototype = NewPrototype(prototypeClassName, NativeClass_ToString);
        for (int32_t i = 0; i < propertyCount; ++i) {
            const NativeClassProperty& row = properties[i];
            int32_t id = BuiltinVariable_Find(row.name);
            // Built-in names keep their own ids; a negative answer means the name is looked up, or
            // added, as an ordinary variable.
            if (id < 0) id = Variable_FindOrAddName(row.name);
            RValue* slot = prototype->GetSlot(id);
            // The slot holds a proper value before the property object is created. Object and kind
            // are then written directly, which is why the barrier is called by hand below.
            RValue_SetUndefined(slot);
            CVObjectBase* property = CreateNativeProperty(nullptr, row.getter, row.setter);
            slot->obj = property;
            slot->kind = KIND_OBJECT;
            GC_WriteBarrier(prototype, property);
        }
        GC_AddGlobalRoot(prototype);
        // The address of the caller's pointer is handed over here, not the prototype, so that
        // pointer must outlive this call.
        Prototypes_RememberNativeClassSlot(classPrototype);
        *classPrototype = prototype;
    }
    SetPrototype(object, *classPrototype);
}

void NativeClass_ToString(RValue* result, CVObjectBase* self, CVObjectBase*, int32_t, RValue*) {
    ScopedTextBuffer text(256);
    TextBuffer_Append(text.Get(), "{ ");
    for (CVObjectBase* level = self; level != nullptr; level = level->m_prototype) {
        if (level != self) {
            // The prototype takes over the object's visit mark before its members are appended.
            level->m_visit = self->m_visit;
            TextBuffer_Append(text.Get(), ", ");
        }
        Struct_AppendMembers(text.Get(), level, self);
    }
    TextBuffer_Append(text.Get(), " }");
    RValue_SetString(result, text->start);
}
