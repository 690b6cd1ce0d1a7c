#include "script/gc/builtins_gc.h"

#include "script/argument_readers.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/ref_array.h"

namespace {
// What a struct member written by script code gets.
constexpr uint32_t kMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;
} // namespace

void F_GcCollect(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { GC_RequestCollect(); }

void F_GcEnable(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    GC_SetEnabled(ArgGetBool(arguments, 0));
}

void F_GcIsEnabled(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, GC_IsEnabled() ? 1.0 : 0.0);
}

void F_GcTargetFrameTime(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    GC_SetTargetFrameTime(ArgGetInt64(arguments, 0));
}

void F_GcGetTargetFrameTime(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    RValue_SetUndefined(result);
    result->i64 = GC_GetTargetFrameTime();
    result->kind = KIND_INT64;
}

void F_GcGetStats(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    GCStats stats;
    GC_GetStats(&stats);
    RValue_SetUndefined(result);
    CVObjectBase* object = RValue_NewStruct(result);
    result->flags = 0;
    InitPlainObject(&object);
    GCRootScope root(object);
    object->SetMemberReal("objects_touched", stats.objectsTouched, kMemberAttributes);
    object->SetMemberReal("objects_collected", stats.objectsCollected, kMemberAttributes);
    object->SetMemberReal("traversal_time", static_cast<double>(stats.traversalTime), kMemberAttributes);
    object->SetMemberReal("collection_time", stats.collectionTime, kMemberAttributes);
    object->SetMemberReal("gc_frame", stats.gcFrame, kMemberAttributes);
    object->SetMemberReal("generation_collected", stats.generationCollected, kMemberAttributes);
    object->SetMemberReal("num_generations", stats.numGenerations, kMemberAttributes);
    RValue counts;
    CreateArrayOfReals(&counts, GC_GENERATION_COUNT, static_cast<double>(stats.objectsInGeneration[0]),
                       static_cast<double>(stats.objectsInGeneration[1]),
                       static_cast<double>(stats.objectsInGeneration[2]),
                       static_cast<double>(stats.objectsInGeneration[3]),
                       static_cast<double>(stats.objectsInGeneration[4]));
    object->SetMemberValue("num_objects_in_generation", &counts, kMemberAttributes);
    RValue_SetUndefined(&counts);
}
