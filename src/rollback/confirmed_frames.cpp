/*
 * Shows the test seam's observer the checksum of confirmed frames, with a global counter marking
 * how far the reports have got. A peer-to-peer session walks from that counter to its confirmed
 * frame and reads checksums already saved, so the saving of every state has to be switched on for
 * the session beforehand. A spectator session has no such walk: it saves its present state,
 * checksums it and reports one frame per call.
 */
#include "rollback/confirmed_frames.h"

#include <algorithm>

#include "rollback/backends/p2p_backend.h"
#include "rollback/backends/spectator_backend.h"
#include "rollback/core/fletcher32.h"
#include "rollback/rollback_globals.h"
#include "rollback/session_listener.h"
#include "rollback/start/rollback_test_seam.h"

namespace {

// The checksum of the game's state now, as the synchroniser takes it of a saved state.
bool StateChecksum(uint32_t* checksum) {
    SessionListener* listener = Rollback_GetSessionListener();
    uint8_t* blob = nullptr;
    int32_t size = 0;
    int32_t* ids = nullptr;
    int32_t idCount = 0;
    const bool saved = listener->SaveState(&blob, &size, &ids, &idCount);
    if (saved) *checksum = Fletcher32(blob, blob != nullptr && size > 0 ? static_cast<size_t>(size) : 0);
    // Both buffers go back to the listener even when the save failed, and only after the checksum
    // has read the blob.
    if (blob != nullptr) listener->FreeState(blob);
    if (ids != nullptr) listener->FreeState(ids);
    return saved;
}

} // namespace

void Rollback_ReportConfirmedFrames() {
    const RollbackTestSeam* seam = RollbackTestSeam_Get();
    RollbackGlobals& globals = Rollback_Globals();
    if (seam == nullptr || seam->confirmedFrame == nullptr || globals.session == nullptr || globals.gameRunning == 0)
        return;
    Backend* backend = globals.session->GetBackend();
    if (auto* peer = dynamic_cast<Peer2PeerBackend*>(backend); peer != nullptr) {
        // Inputs can be confirmed for frames this machine has not reached yet, so its own frame
        // count caps the range.
        const int32_t last = std::min(peer->GetConfirmedFrame(), peer->FrameCount());
        for (int32_t frame = globals.confirmedReported + 1; frame <= last; ++frame) {
            uint32_t checksum = 0;
            if (peer->SavedChecksum(frame, &checksum)) seam->confirmedFrame(frame, checksum);
        }
        // A frame without a saved checksum is passed over for good, and the maximum keeps the
        // counter from moving back.
        globals.confirmedReported = std::max(globals.confirmedReported, last);
        return;
    }
    if (dynamic_cast<SpectatorBackend*>(backend) != nullptr) {
        const auto frame = static_cast<int32_t>(globals.currentFrame);
        uint32_t checksum = 0;
        // A failed save leaves the counter alone, so a later call on the same frame tries again.
        if (frame <= globals.confirmedReported || !StateChecksum(&checksum)) return;
        seam->confirmedFrame(frame, checksum);
        globals.confirmedReported = frame;
    }
}

void Rollback_KeepStatesForObserver() {
    const RollbackTestSeam* seam = RollbackTestSeam_Get();
    RollbackGlobals& globals = Rollback_Globals();
    if (seam == nullptr || seam->confirmedFrame == nullptr || globals.session == nullptr) return;
    if (auto* peer = dynamic_cast<Peer2PeerBackend*>(globals.session->GetBackend()); peer != nullptr)
        peer->KeepEveryState();
}
