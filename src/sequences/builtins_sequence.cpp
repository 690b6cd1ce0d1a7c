// The sequence built-ins that read a sequence: by struct, name or index.
#include "sequences/builtins_sequence.h"

#include <vector>

#include "script/argument_count.h"
#include "script/argument_readers.h"
#include "script/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/ref_array.h"
#include "sequences/sequence.h"
#include "sequences/sequence_track.h"
#include "sequences/sequences_state.h"

CSequence* GetSequenceArgument(const RValue* args, int32_t i) {
    const RValue* value = &args[i];
    if (RValue_Kind(value) == KIND_OBJECT)
        return value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(value->obj)
                                                                                   : nullptr;
    if (RValue_Kind(value) == KIND_STRING) return g_Sequences.sequences.FindSequence(ArgGetString(args, i));
    return g_Sequences.sequences.GetSequence(ArgGetInt32(args, i));
}

BUILTIN(F_SequenceGet, 1) {
    RValue_SetReal(result, -1);
    // A captured count error goes on with the first argument.
    Builtin_HasArguments(argc, 1, 1, "sequence_get() - requires a sequence ID");
    CSequence* sequence = GetSequenceArgument(args, 0);
    if (sequence == nullptr) return ReportRuntimeError("sequence_get() - specified sequence not valid");
    RValue_SetObject(result, sequence);
}

BUILTIN(F_SequenceExists, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "sequence_exists() - requires a sequence ID or struct")) return;
    bool exists;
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
    for (const CSequenceBaseTrack* track = sequence->m_firstTrack; track != nullptr; track = track->m_next)
        ids.push_back(track->m_trackId);
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(result, array);
    if (ids.empty() || !RefDynamicArray_Resize(array, static_cast<int32_t>(ids.size()))) return;
    for (size_t i = 0; i < ids.size(); ++i) RValue_SetReal(&array->m_items[i], ids[i]);
}
