#pragma once

#include <cstddef>
#include <cstdint>

// Memory a pool will hand out next, touched in by a thread other than the one that will use it,
// so that the first writes to a new page do not fault on the frame's path. A pool that adds a page
// asks at once for the one after it (only mapped then, not touched) and queues it here; the
// collector thread touches the queued blocks in. Touching in is
// MADV_POPULATE_WRITE: it maps the pages without changing a byte, so a block may be queued, taken
// into use and written while it is being touched in. A block queued here must stay mapped for the
// life of the process (pool pages are never given back). When the queue is full, or no thread
// serves it, a block is simply faulted in by its first writes, as any fresh memory is.

// Touches in the whole pages of a block at once, on the calling thread (nothing on kernels without
// MADV_POPULATE_WRITE).
void PagePrefault_TouchIn(const void* block, size_t bytes);
// Queues a block; false when the queue is full.
bool PagePrefault_Queue(const void* block, size_t bytes);
// Touches in every queued block and answers how many it took off the queue; any thread.
int32_t PagePrefault_Serve();
// Blocks waiting in the queue.
int32_t PagePrefault_Waiting();
// Called after each block queued (null: none), so that a serving thread that sleeps while the queue
// is empty hears of one; the serving code installs it.
void PagePrefault_SetQueuedHook(void (*queued)());
