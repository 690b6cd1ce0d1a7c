#pragma once

// The frames a session has confirmed, shown to the test seam's observer (rollback_test_seam.h):
// after each poll (and before each frame a spectator replays to catch up within a tick) every
// frame confirmed since the last call, in order, each once, with the
// checksum of the state at its start. A peer-to-peer session shows the checksum its synchroniser
// saved (the ring still holds it: the prediction barrier keeps the confirmed frame within eight of
// the current one); a spectator, every frame of which is confirmed as it is replayed, the checksum
// of the state it reached, taken the same way. Nothing happens without an observer, a session or
// a running game.
void Rollback_ReportConfirmedFrames();

// A peer-to-peer session saves only the frames a rollback can reach; while the test seam's observer
// is shown the checksum of every confirmed frame, the session started now saves every frame.
void Rollback_KeepStatesForObserver();
