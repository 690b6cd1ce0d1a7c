// The sequence built-ins that read and change a sequence, found by struct, name or index, and the
// override of the objects a playing instance makes.
#include "sequences/builtins_sequence.h"

#include <vector>

#include "foundation/memory/memory_manager.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_stack.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"

// The kind of the value picks one path, and a struct never falls through to the index lookup. A
// sequence struct is accepted by its kind alone, without asking whether the table still lists it.
// Callers must be ready for null on all three paths.
CSequence* GetSequenceArgument(const RValue* args, int32_t i) {
    const RValue* value = &args[i];
    if (RValue_Kind(value) == KIND_OBJECT)
        return value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(value->obj)
                                                                                   : nullptr;
    if (RValue_Kind(value) == KIND_STRING) return g_Sequences.sequences.FindSequence(ArgGetString(args, i));
    return g_Sequences.sequences.GetSequence(ArgGetInt32(args, i));
}

BUILTIN(F_SequenceGet, 1) {
    // The -1 is set first so that it remains the answer when the lookup fails and the error is
    // reported.
    RValue_SetReal(result, -1);
    // A captured count error goes on with the first argument.
    Builtin_HasArguments(argc, 1, 1, "sequence_get() - requires a sequence ID");
    CSequence* sequence = GetSequenceArgument(args, 0);
    if (sequence == nullptr) return ReportRuntimeError("sequence_get() - specified sequence not valid");
    RValue_SetObject(result, sequence);
}

// Stricter than GetSequenceArgument for structs: besides having the sequence kind, the struct must
// still be listed in the table. Everything else, a string included, is read as an index, so names
// are not looked up here. A wrong argument count leaves -1, which differs from the 0 of a sequence
// that does not exist.
BUILTIN(F_SequenceExists, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_exists() - requires a sequence ID or struct")) return;
    bool exists;
    // The null and kind tests come before the cast, and the short circuit keeps Contains from
    // seeing any other kind of object.
    if (RValue_Kind(&args[0]) == KIND_OBJECT)
        exists = args[0].obj != nullptr && args[0].obj->m_kind == OBJECT_KIND_SEQUENCE &&
                 g_Sequences.sequences.Contains(static_cast<CSequence*>(args[0].obj));
    else
        exists = g_Sequences.sequences.GetSequence(ArgGetInt32(args, 0)) != nullptr;
    RValue_SetReal(result, exists ? 1 : 0);
}

BUILTIN(F_SequenceGetName, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_get_name() - wrong number of arguments")) return;
    // A sequence without a name gives an empty string, while an argument that names no sequence
    // leaves the -1, so a script can tell the two apart.
    if (const CSequence* sequence = GetSequenceArgument(args, 0))
        RValue_SetString(result, sequence->m_name ? sequence->m_name->c_str() : "");
}

BUILTIN(F_SequenceGetLength, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_get_length() - wrong number of arguments")) return;
    if (const CSequence* sequence = GetSequenceArgument(args, 0)) RValue_SetReal(result, sequence->m_length);
}

BUILTIN(F_SequenceGetFps, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_get_fps() - wrong number of arguments")) return;
    if (const CSequence* sequence = GetSequenceArgument(args, 0)) RValue_SetReal(result, sequence->m_playbackSpeed);
}

BUILTIN(F_SequenceGetLoopmode, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_get_loopmode() - wrong number of arguments")) return;
    if (const CSequence* sequence = GetSequenceArgument(args, 0)) RValue_SetReal(result, sequence->m_loopmode);
}

BUILTIN(F_SequenceGetTracks, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_get_tracks() - wrong number of arguments")) return;
    const CSequence* sequence = GetSequenceArgument(args, 0);
    if (sequence == nullptr) return;
    std::vector<int32_t> ids;
    // The walk follows m_next from the first track, so the ids come out in list order. A sequence
    // without tracks gives an empty array, not -1.
    for (const CSequenceBaseTrack* track = sequence->m_firstTrack; track != nullptr; track = track->m_next)
        ids.push_back(track->m_trackId);
    SetNumberArray(result, ids);
}

// The array is attached to the value before it is filled, so an empty list or a failed resize
// still leaves an array there in place of the caller's -1. The numbers 4 and 7 become an array of
// two reals, 4.0 and 7.0.
void SetNumberArray(RValue* value, const std::vector<int32_t>& numbers) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(value, array);
    if (numbers.empty() || !RefDynamicArray_Resize(array, static_cast<int32_t>(numbers.size()))) return;
    for (size_t i = 0; i < numbers.size(); ++i) RValue_SetReal(&array->m_items[i], numbers[i]);
}

BUILTIN(F_SequenceCreate, 0) {
    RValue_SetReal(result, -1);
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    if (sequence == nullptr) return ReportRuntimeError("sequence_create() - could not create new sequence");
    RValue_SetObject(result, sequence);
}

// The result is -1 on success too, so a script can't read the outcome from it.
BUILTIN(F_SequenceDestroy, 1) {
    RValue_SetReal(result, -1);
    // A captured count error goes on with the first argument.
    Builtin_HasArguments(argc, 1, 1, "sequence_destroy() - requires a sequence ID or object");
    CSequence* sequence = GetSequenceArgument(args, 0);
    if (sequence == nullptr) return ReportRuntimeError("sequence_destroy() - specified sequence not valid");
    // Sequences that came with the package are refused before the table is touched; only those
    // made at run time go on to DestroySequence.
    if (sequence->m_fromPackage)
        return ReportRuntimeError("sequence_destroy() - can't delete a sequence created in the IDE");
    g_Sequences.sequences.DestroySequence(sequence);
}

BUILTIN(F_SequenceName, 2) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 2, 2, "sequence_name() - wrong number of arguments")) return;
    if (CSequence* sequence = GetSequenceArgument(args, 0)) {
        const char* name = ArgGetString(args, 1);
        // A null text is stored as an empty name, so no null pointer reaches the assignment.
        sequence->m_name = name != nullptr ? name : "";
    }
}

BUILTIN(F_SequenceLength, 2) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 2, 2, "sequence_length() - wrong number of arguments")) return;
    if (CSequence* sequence = GetSequenceArgument(args, 0)) {
        const int32_t length = ArgGetInt32(args, 1);
        // Zero and negative lengths all become 0: -5 stores 0, 90 stores 90.0. The value passes
        // through an int32 first, and a float holds whole numbers exactly only up to 16,777,216,
        // so longer lengths may be rounded.
        sequence->m_length = static_cast<float>(length < 1 ? 0 : length);
    }
}

BUILTIN(F_SequenceFps, 2) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 2, 2, "sequence_fps() - wrong number of arguments")) return;
    if (CSequence* sequence = GetSequenceArgument(args, 0)) {
        const float fps = ArgGetFloat(args, 1);
        // Unlike the length, the speed keeps its fraction: 12.5 stays 12.5 and -3 becomes 0. The
        // comparison is also false for NaN, which is therefore stored as 0.
        sequence->m_playbackSpeed = fps > 0 ? fps : 0;
    }
}

BUILTIN(F_SequenceLoopmode, 2) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 2, 2, "sequence_loopmode() - wrong number of arguments")) return;
    if (CSequence* sequence = GetSequenceArgument(args, 0)) sequence->m_loopmode = ArgGetInt32(args, 1);
}

BUILTIN(F_SequenceGetObjects, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_get_objects() - wrong number of arguments")) return;
    CSequence* sequence = GetSequenceArgument(args, 0);
    if (sequence == nullptr) return;
    int32_t count = 0;
    int32_t* objects = Sequence_GetObjects(sequence, &count);
    // The numbers are copied into a vector of their own before the buffer is released. This
    // function owns that buffer and must free it through the memory manager.
    SetNumberArray(result, std::vector<int32_t>(objects, objects + count));
    MemoryManager_Free(objects);
}

BUILTIN(F_SequenceInstanceOverrideObject, 3) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 3, 3, "sequence_instance_override_object() - wrong number of arguments")) return;
    const RValue* value = &args[0];
    // Only a struct of the sequence instance kind passes; a number is not looked up as an id. The
    // cast below relies on this test.
    if (RValue_Kind(value) != KIND_OBJECT || value->obj == nullptr || value->obj->m_kind != OBJECT_KIND_SEQUENCE_INSTANCE)
        return ReportRuntimeError("sequence_instance_override_object() - specified sequence instance is not valid");
    auto* instance = static_cast<CSequenceInstance*>(value->obj);
    const int32_t object = ArgGetInt32(args, 1);
    const int32_t replacement = ArgGetInt32(args, 2);
    SequenceInstance_OverrideObject(instance, object, replacement);
}

void SequenceInstance_OverrideObject(CSequenceInstance* instance, int32_t object, int32_t replacement) {
    CSequence* sequence = g_Sequences.sequences.GetSequence(instance->m_sequence);
    if (sequence == nullptr) return;
    // The sequence is on the stack only while the instance's tracks are prepared. The return for a
    // missing sequence comes before the push, so each push here has its pop.
    SequenceStack_Push(sequence);
    instance->PrepareInstanceTracks(sequence->m_firstTrack, object, replacement, -1);
    SequenceStack_Pop();
}
