/*
 * Exposes the collector to scripts: each routine reads its arguments, forwards to one GC_ call
 * and, for a query, writes the answer into result. GC_RequestCollect only asks, and the collection
 * comes with a later step. The statistics routine takes one snapshot first and then copies it into
 * a new struct.
 */
#include "script/gc/builtins_gc.h"

#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/values/ref_array.h"

namespace {
// What a struct member written by script code gets.
constexpr uint32_t kMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;
} // namespace

BUILTIN(F_GcCollect, 0) { GC_RequestCollect(); }

BUILTIN(F_GcEnable, 1) {
    GC_SetEnabled(ArgGetBool(args, 0));
}

BUILTIN(F_GcIsEnabled, 0) {
    // Scripts get a real, 1 or 0, rather than a bool.
    RValue_SetReal(result, GC_IsEnabled() ? 1.0 : 0.0);
}

BUILTIN(F_GcTargetFrameTime, 1) {
    GC_SetTargetFrameTime(ArgGetInt64(args, 0));
}

BUILTIN(F_GcGetTargetFrameTime, 0) { RValue_SetInt64(result, GC_GetTargetFrameTime()); }

BUILTIN(F_GcGetStats, 0) {
    GCStats stats;
    GC_GetStats(&stats);
    RValue_SetUndefined(result);
    CVObjectBase* object = RValue_NewStruct(result);
    result->flags = 0;
    InitPlainObject(&object);
    // Keeps the struct a temporary root until the function returns, in case a collection runs
    // while native code is still filling it.
    GCRootScope root(object);
    object->SetMemberReal("objects_touched", stats.objectsTouched, kMemberAttributes);
    object->SetMemberReal("objects_collected", stats.objectsCollected, kMemberAttributes);
    object->SetMemberReal("traversal_time", static_cast<double>(stats.traversalTime), kMemberAttributes);
    object->SetMemberReal("collection_time", stats.collectionTime, kMemberAttributes);
    object->SetMemberReal("gc_frame", stats.gcFrame, kMemberAttributes);
    object->SetMemberReal("generation_collected", stats.generationCollected, kMemberAttributes);
    object->SetMemberReal("num_generations", stats.numGenerations, kMemberAttributes);
    RValue counts;
    // Generation 0 comes first. The count must match the number of values after it, so changing
    // GC_GENERATION_COUNT means changing this list too.
    CreateArrayOfReals(&counts, GC_GENERATION_COUNT, static_cast<double>(stats.objectsInGeneration[0]),
                       static_cast<double>(stats.objectsInGeneration[1]),
                       static_cast<double>(stats.objectsInGeneration[2]),
                       static_cast<double>(stats.objectsInGeneration[3]),
                       static_cast<double>(stats.objectsInGeneration[4]));
    object->SetMemberValue("num_objects_in_generation", &counts, kMemberAttributes);
    RValue_SetUndefined(&counts);
}
