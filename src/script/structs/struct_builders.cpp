/*
 * Builds plain structs for native code to fill, including array members.
 */
#include "script/structs/struct_builders.h"

#include "script/gc/object_base.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/values/ref_array.h"

CVObjectBase* PlainStruct_New(RValue* value) {
    CVObjectBase* object = RValue_NewStruct(value);
    value->flags = 0;
    InitPlainObject(&object);
    return object;
}

RefDynamicArrayOfRValue* PlainStruct_AddArray(CVObjectBase* object, const char* name, int32_t length) {
    RValue member{};
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(&member, array);
    object->SetMemberValue(name, &member, kStructMemberAttributes);
    // Drops the local reference once the struct's member holds the array; the struct then keeps it
    // alive for the resize and for the caller.
    RValue_SetUndefined(&member);
    RefDynamicArray_Resize(array, length);
    return array;
}
