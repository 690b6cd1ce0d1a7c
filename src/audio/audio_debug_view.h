#pragma once

// The audio debug view the debug overlay draws while its flag 0x10 is set, inside the overlay's
// pass: one row per source that is playing, paused or stopped (white, yellow, red), with its id,
// current buffer, processed and queued counts, gain, buffer name and play position, then its
// queue as 100-pixel blocks with the play position marked on the current one. Drawn under the
// current context's lock; nothing without a context. Game thread only.
void Audio_DrawDebug();
