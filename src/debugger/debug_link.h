#pragma once

#include <cstdint>
#include <vector>

// The remote debugger's link: what its commands change between packets. One record, reset with
// the debugger's row of the lifecycle table.
struct DebugLinkState {
    // Set by the quit command; the server closes once no debugger is connected.
    bool quitRequested = false;
    // The instance picked with the mouse while paused, -1 for none.
    int32_t pickedInstance = -1;
    // The reply being built; kept between packets so that its storage is reused.
    std::vector<uint8_t> reply;
};

DebugLinkState& DebugLink();
void DebugLink_Reset();

// The pause and resume commands (resume is also what a disconnecting debugger leaves behind):
// profile capture is suspended while paused, and resuming brings a windowed game to the front.
void Debug_Pause();
void Debug_Resume();
