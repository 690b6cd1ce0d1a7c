#pragma once

#include <cstdint>

struct RollbackSessionSetup;

// Where a test program reaches a rollback game that the shipped program never opens: the program
// installs it before the game starts, and nothing else does (no script name, switch or environment
// variable sets it). Networked sessions are not started from scripts: the seam turns the setup a
// game's rollback_create_game builds into a networked one, and shows the test every frame the
// session confirms with the checksum of its state.
struct RollbackTestSeam {
    // Changes the setup rollback_create_game built before the session starts; null keeps it.
    void (*overrideSetup)(RollbackSessionSetup* setup) = nullptr;
    // After each poll, every newly confirmed frame in order, with the checksum of the game state
    // saved at that frame's start; null for none.
    void (*confirmedFrame)(int32_t frame, uint32_t checksum) = nullptr;
    // Every state the game's listener saves (the sync test's second runs too), with the frame it
    // was saved at; null for none.
    void (*stateSaved)(int64_t frame, const uint8_t* blob, int32_t size) = nullptr;
};

// The seam in force; null (the shipped program's) when none is installed.
const RollbackTestSeam* RollbackTestSeam_Get();
// Kept for the process (null takes it out); the seam itself belongs to the caller.
void RollbackTestSeam_Install(const RollbackTestSeam* seam);
