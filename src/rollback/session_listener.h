#pragma once

#include <cstdint>

#include "rollback/core/session.h"

// The game's one listener: how a session saves, loads, prints and compares the game state, has a
// frame simulated again, hands over its events and asks whether the game may start. Script errors
// never unwind through the rollback core: a call that raises one keeps the first such error
// (`RollbackGlobals.listenerError`) and answers false, and whoever made the session call raises it
// again once that call has returned (`Rollback_RethrowListenerError`).

namespace Rollback {

class VTSessionListener final : public SessionListener {
public:
    bool SaveState(uint8_t** blob, int32_t* size, int32_t** id_list, int32_t* id_count) override;
    bool LoadState(const uint8_t* blob, int32_t size, const int32_t* id_list) override;
    // Prints the state on the output console; the file name is not used. Always false.
    bool LogState(const char* file_name, const uint8_t* blob, int32_t size) override;
    // Prints the diff of the two states (a: the first run). Always true.
    bool CompareStates(const uint8_t* blob_a, uint32_t size_a, const uint8_t* blob_b, int32_t size_b) override;
    // The two logs and the comparison, each state decoded once for its summary and the diff.
    void ReportMismatch(const uint8_t* original, int32_t original_size, const uint8_t* rollback,
                        int32_t rollback_size) override;
    void FreeState(void* pointer) override;
    // Runs `RollbackGlobals.simulateFrame`; false without one.
    bool AdvanceFrame() override;
    // Always true, an event that raised a script error too.
    bool OnEvent(const SessionEvent& event) override;
    bool MayStartRunning() override;
};

} // namespace Rollback

// The listener every session the game starts is given; it lives for the whole process.
SessionListener* Rollback_GetSessionListener();

// Raises the script error a listener call caught, if any, and forgets it.
void Rollback_RethrowListenerError();
