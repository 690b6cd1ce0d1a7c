/*
 * Connects the rollback core to the game's state, frame and event routines. Guarded turns a script
 * error thrown by such a routine into a plain answer and keeps it in the globals record, where it
 * waits until the maker of the session call uses Rollback_RethrowListenerError. Saving, loading
 * and freeing are all handed the same saveScratch, so a block from SaveState goes back through
 * FreeState.
 */
#include "rollback/session_listener.h"

#include <utility>

#include "rollback/player_info.h"
#include "rollback/rollback_globals.h"
#include "rollback/session_events.h"
#include "rollback/start/rollback_test_seam.h"
#include "rollback/state/state_blob.h"
#include "rollback/state/state_reader.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_container.h"

namespace {

Rollback::VTSessionListener g_sessionListener;

// The value of a thrown struct stays reachable while the error waits to be raised again.
CVObjectBase* ThrownObject(const CVVTLException& error) {
    const RValue& value = error.Value();
    return RValue_Kind(&value) == KIND_OBJECT ? value.obj : nullptr;
}

void KeepListenerError(const CVVTLException& error) {
    RollbackGlobals& globals = Rollback_Globals();
    // While one error waits, later ones are dropped: what is raised in the end is the first
    // failure, not one that followed from it.
    if (globals.listenerError != nullptr) return;
    globals.listenerError = std::make_unique<CVVTLException>(error);
    if (CVObjectBase* object = ThrownObject(error); object != nullptr) GC_AddGlobalRoot(object);
}

// The listener's boundary: the call's answer, or `failed` with the error kept.
template <typename Call>
bool Guarded(bool failed, Call call) {
    // Only CVVTLException is caught; an exception of another type would still unwind into the
    // core.
    try {
        return call();
    } catch (const CVVTLException& error) {
        KeepListenerError(error);
        return failed;
    }
}

} // namespace

namespace Rollback {

bool VTSessionListener::SaveState(uint8_t** blob, int32_t* size, int32_t** id_list, int32_t* id_count) {
    const bool saved =
        Guarded(false, [&] { return Rollback_SaveStateBlob(blob, size, id_list, id_count, &Rollback_Globals().saveScratch); });
    // The outputs are read only after a successful save, since a failed one may not have set them.
    if (const RollbackTestSeam* seam = RollbackTestSeam_Get(); saved && seam != nullptr && seam->stateSaved != nullptr)
        seam->stateSaved(Rollback_Globals().currentFrame, *blob, *size);
    return saved;
}

bool VTSessionListener::LoadState(const uint8_t* blob, int32_t size, const int32_t* id_list) {
    return Guarded(false, [&] { return Rollback_LoadStateBlob(blob, size, id_list, &Rollback_Globals().saveScratch); });
}

bool VTSessionListener::LogState(const char*, const uint8_t* blob, int32_t size) {
    // The lambda's answer is thrown away; Guarded is used here only to keep the error.
    Guarded(false, [&] {
        Rollback_LogStateBlob(blob, size);
        return false;
    });
    return false;
}

bool VTSessionListener::CompareStates(const uint8_t* blob_a, uint32_t size_a, const uint8_t* blob_b, int32_t size_b) {
    Guarded(true, [&] {
        Rollback_CompareStateBlobs(blob_a, static_cast<int32_t>(size_a), blob_b, size_b);
        return true;
    });
    // True even when the comparison threw, in which case the error waits for the rethrow.
    return true;
}

void VTSessionListener::ReportMismatch(const uint8_t* original, int32_t original_size, const uint8_t* rollback,
                                       int32_t rollback_size) {
    // Each step is guarded as the three calls are: an error in one leaves the others to run. A
    // state whose summary did not read its instances whole is read again by the diff, which then
    // says so as it always did.
    RollbackDetachedInstances originalRead;
    RollbackDetachedInstances rollbackRead;
    // Both flags stay false when their log call throws, so the diff never receives a half-filled
    // read. If only the second log throws, the diff gets originalRead and null, and decodes the
    // second state itself.
    bool originalWhole = false;
    bool rollbackWhole = false;
    Guarded(false, [&] {
        originalWhole = Rollback_LogStateBlob(original, original_size, &originalRead);
        return false;
    });
    Guarded(false, [&] {
        rollbackWhole = Rollback_LogStateBlob(rollback, rollback_size, &rollbackRead);
        return false;
    });
    Guarded(true, [&] {
        Rollback_CompareStateBlobs(original, original_size, rollback, rollback_size,
                                   originalWhole ? &originalRead : nullptr, rollbackWhole ? &rollbackRead : nullptr);
        return true;
    });
}

void VTSessionListener::FreeState(void* pointer) { Rollback_FreeStateBlock(pointer, &Rollback_Globals().saveScratch); }

bool VTSessionListener::AdvanceFrame() {
    bool (*simulate)() = Rollback_Globals().simulateFrame;
    // Without a frame routine the answer is false but no error is kept, so there is nothing to
    // rethrow.
    if (simulate == nullptr) return false;
    return Guarded(false, simulate);
}

bool VTSessionListener::OnEvent(const SessionEvent& event) {
    // An error part way leaves the rest of the handler's work for this event undone, although the
    // answer is still true.
    Guarded(true, [&] {
        Rollback_HandleSessionEvent(event);
        return true;
    });
    return true;
}

bool VTSessionListener::MayStartRunning() {
    return Guarded(false, [] { return Rollback_PlayersMayStart(); });
}

} // namespace Rollback

SessionListener* Rollback_GetSessionListener() { return &g_sessionListener; }

void Rollback_RethrowListenerError() {
    RollbackGlobals& globals = Rollback_Globals();
    if (globals.listenerError == nullptr) return;
    // Copied out first, because the kept error is forgotten before the throw. Forgetting must come
    // before it too: a kept error left in place would make KeepListenerError drop the next one and
    // be raised again by the next rethrow.
    const CVVTLException error = *globals.listenerError;
    Rollback_ForgetListenerError();
    throw error;
}
