#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rollback/core/rollback_log.h"
#include "rollback/core/session.h"
#include "rollback/core/sync.h"

// A game small enough to check by hand and deterministic enough to roll back: its state is a few
// counters that every frame's inputs move, saved as bytes and checksummed for real. It is its own
// listener and answers a re-simulated frame as a game does, through a session (backends) or
// straight through a synchroniser.
struct ToyState {
    int32_t frame;
    int32_t steps;
    int32_t sum;
    uint32_t mix;
};

inline ToyState ToyStep(ToyState state, const uint8_t* inputs, int32_t size) {
    state.frame++;
    state.steps++;
    for (int32_t i = 0; i < size; i++) {
        state.sum += inputs[i] * (i + 1);
        state.mix = state.mix * 31u + inputs[i] + static_cast<uint32_t>(i);
    }
    return state;
}

inline bool operator==(const ToyState& a, const ToyState& b) {
    return a.frame == b.frame && a.steps == b.steps && a.sum == b.sum && a.mix == b.mix;
}

class ToyGame : public SessionListener {
public:
    ToyGame(int32_t players, int32_t inputSize) : inputs(static_cast<size_t>(players * inputSize)), players(players), inputSize(inputSize) {}
    ~ToyGame() override { EXPECT_EQ(liveBlocks, 0) << "a saved state was never freed"; }

    // One frame through the session, as the game side plays it: its local input, every player's
    // input, the step, the next frame.
    RollbackError PlaySessionFrame(const std::vector<uint8_t>& local, int32_t handle = 0) {
        const RollbackError added = session->AddLocalInput(handle, local.data(), static_cast<int32_t>(local.size()));
        if (added != RollbackError::Ok) return added;
        return SimulateSessionFrame();
    }
    RollbackError SimulateSessionFrame() {
        int32_t flags = -1;
        const RollbackError synced = session->SyncInput(inputs.data(), static_cast<int32_t>(inputs.size()), &flags);
        if (synced != RollbackError::Ok) return synced;
        seen.push_back(inputs);
        state = ToyStep(state, inputs.data(), static_cast<int32_t>(inputs.size()));
        return session->AdvanceFrame();
    }
    // One frame straight through a synchroniser, as the peer-to-peer backend drives it.
    void SimulateSyncFrame() {
        sync->SynchronizeInputs(inputs.data(), static_cast<int32_t>(inputs.size()));
        seen.push_back(inputs);
        state = ToyStep(state, inputs.data(), static_cast<int32_t>(inputs.size()));
        sync->IncrementFrame();
    }

    bool SaveState(uint8_t** blob, int32_t* size, int32_t** idList, int32_t* idCount) override {
        saves++;
        *blob = static_cast<uint8_t*>(std::malloc(sizeof state));
        std::memcpy(*blob, &state, sizeof state);
        *size = sizeof state;
        *idList = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t)));
        (*idList)[0] = 100000;
        (*idList)[1] = state.frame;
        *idCount = 2;
        liveBlocks += 2;
        return true;
    }
    bool LoadState(const uint8_t* blob, int32_t size, const int32_t* idList) override {
        loads++;
        if (failLoads) return false;
        EXPECT_EQ(size, static_cast<int32_t>(sizeof state));
        ToyState loaded;
        std::memcpy(&loaded, blob, sizeof loaded);
        EXPECT_EQ(idList[1], loaded.frame);
        // The careless game keeps its step counter across a load.
        if (forgetSteps) loaded.steps = state.steps;
        state = loaded;
        loadedFrames.push_back(loaded.frame);
        return true;
    }
    bool LogState(const char* fileName, const uint8_t* blob, int32_t size) override {
        logged.push_back({fileName, std::string(reinterpret_cast<const char*>(blob), static_cast<size_t>(size))});
        return true;
    }
    bool CompareStates(const uint8_t* a, uint32_t sizeA, const uint8_t* b, int32_t sizeB) override {
        compared.push_back({std::string(reinterpret_cast<const char*>(a), sizeA),
                            std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(sizeB))});
        return true;
    }
    void FreeState(void* pointer) override {
        liveBlocks--;
        std::free(pointer);
    }
    bool AdvanceFrame() override {
        advances++;
        if (advances == refuseAdvance) return false;
        if (session != nullptr)
            SimulateSessionFrame();
        else
            SimulateSyncFrame();
        return true;
    }
    bool OnEvent(const SessionEvent& event) override {
        events.push_back(event.code);
        if (event.code == SessionEventCode::SyncTestMismatch) mismatchedFrames.push_back(event.u.mismatch.frame);
        return true;
    }
    bool MayStartRunning() override { return true; }

    ToyState state{};
    std::vector<uint8_t> inputs;
    int32_t players;
    int32_t inputSize;
    RollbackSession* session = nullptr;
    Sync* sync = nullptr;

    int saves = 0;
    int loads = 0;
    int advances = 0;
    int refuseAdvance = -1; // the listener call (counted from 1) that answers false
    bool failLoads = false;
    bool forgetSteps = false;
    int liveBlocks = 0;
    std::vector<int32_t> loadedFrames;
    std::vector<std::vector<uint8_t>> seen; // the inputs of every simulated frame, in order
    std::vector<std::pair<std::string, std::string>> logged;
    std::vector<std::pair<std::string, std::string>> compared;
    std::vector<SessionEventCode> events;
    std::vector<int32_t> mismatchedFrames; // the frames of the SyncTestMismatch events, in order
};

// The rollback log's lines for one scope, whatever the environment says.
class LogCapture {
public:
    LogCapture() { Rollback_SetLogSink(&LogCapture::Take, this); }
    ~LogCapture() { Rollback_SetLogSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Has(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : lines) n += l == line ? 1 : 0;
        return n;
    }
    std::vector<std::string> lines;

private:
    static void Take(const char* line, void* context) { static_cast<LogCapture*>(context)->lines.emplace_back(line); }
};
