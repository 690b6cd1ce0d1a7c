/*
 * Maps integer indices to live buffers, and creates, looks up and frees them. Creating reserves a
 * slot and then stores the finished buffer in it; freeing empties the slot, so its index can be
 * handed out again. Changes to the table are made under the "Buffer_Alloc" mutex, while lookups
 * and counting take no lock and rely on acquire loads paired with release stores. That covers the
 * table, not the buffers: a pointer from `Buffer_Get` is valid only until its index is freed.
 */
#include "data/buffer/buffer_table.h"

#include <atomic>
#include <new>

#include "data/buffer/buffer.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/mutex.h"
#include "script/errors/runtime_error.h"

namespace {

// One generation of the table. Growth publishes a new one and keeps the old until shut-down, so
// a lookup on another thread that still holds the old one reads memory that stays valid; every
// store happens under "Buffer_Alloc" into the newest one.
struct BufferSlots {
    int32_t length;
    BufferSlots* previous;
    std::atomic<IBuffer*>* slots;
    // Every slot below it is taken: the search for a free one starts there, so that buffers made
    // in bursts (one per network message) do not walk every live one.
    int32_t firstFree;
};

// A slot between its reservation and the store of its buffer.
alignas(IBuffer*) char g_reservedToken;
// The address of a private byte equals neither null nor any buffer. It is only a mark: compare
// against it before using or deleting what a slot holds.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(&g_reservedToken);

std::atomic<BufferSlots*> g_table{nullptr};
Mutex* g_pBufferMutex = nullptr;
Mutex* g_pBufferAllocMutex = nullptr;

// Call with the "Buffer_Alloc" mutex held. Answers the new table, or null with the current one
// still in place.
BufferSlots* Grow(BufferSlots* current) {
    int32_t oldLength = current != nullptr ? current->length : 0;
    // Lengths double from 32, so 2^29 may still grow to 2^30, but doubling that would overflow an
    // int32_t.
    if (oldLength > (1 << 29)) return nullptr;
    int32_t length = oldLength > 0 ? oldLength * 2 : 32;
    auto* table = static_cast<BufferSlots*>(MemoryManager_Alloc(sizeof(BufferSlots), __FILE__, __LINE__, true));
    auto* slots = static_cast<std::atomic<IBuffer*>*>(
        MemoryManager_Alloc(sizeof(std::atomic<IBuffer*>) * static_cast<size_t>(length), __FILE__, __LINE__, true));
    // One of the two allocations may have succeeded, so both are released.
    if (table == nullptr || slots == nullptr) {
        MemoryManager_Free(table);
        MemoryManager_Free(slots);
        return nullptr;
    }
    for (int32_t i = 0; i < length; ++i) {
        IBuffer* kept = i < oldLength ? current->slots[i].load(std::memory_order_relaxed) : nullptr;
        // The memory is raw, so each atomic is constructed in place. Relaxed loads suffice for the
        // copy, as the mutex keeps other writers out.
        new (&slots[i]) std::atomic<IBuffer*>(kept);
    }
    table->length = length;
    table->firstFree = current != nullptr ? current->firstFree : 0;
    table->previous = current;
    table->slots = slots;
    // Publishing comes last: the release store makes the length and the filled slots visible to a
    // lookup that loads this table without the lock.
    g_table.store(table, std::memory_order_release);
    return table;
}

IBuffer* NewBuffer(int32_t size, int32_t kind, int32_t alignment) {
    IBuffer* buffer = kind == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(size, alignment))
                                          : new Buffer_Standard(size, kind, alignment);
    // Null data means that the buffer got no memory, so callers need to test only the pointer.
    if (buffer->data == nullptr) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

bool IsKnownKind(int32_t kind) { return kind >= BUFFER_FIXED && kind <= BUFFER_VERTEX; }

void ReportUnknownKind() {
    ReportRuntimeError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                       "buffer_vbuffer");
}

} // namespace

Mutex* Buffer_TableMutex() { return Mutex_GetLazy(&g_pBufferMutex, "g_pBufferMutex"); }
Mutex* Buffer_AllocMutex() { return Mutex_GetLazy(&g_pBufferAllocMutex, "Buffer_Alloc"); }

// The slot is marked reserved before the lock is released, so no other thread gets the same index
// while the buffer is being built. The caller must follow up with `Buffer_Store`, passing null to
// give the slot back.
int32_t Buffer_AllocIndex() {
    MutexGuard guard(Buffer_AllocMutex());
    BufferSlots* table = g_table.load(std::memory_order_relaxed);
    int32_t length = table != nullptr ? table->length : 0;
    for (int32_t i = table != nullptr ? table->firstFree : 0; i < length; ++i) {
        if (table->slots[i].load(std::memory_order_relaxed) == nullptr) {
            table->slots[i].store(kReserved, std::memory_order_relaxed);
            table->firstFree = i + 1;
            return i;
        }
    }
    // The old length is the first new index: with 32 slots taken, the table grows to 64, the
    // answer is 32 and the next search starts at 33.
    table = Grow(table);
    if (table == nullptr) return -1;
    table->slots[length].store(kReserved, std::memory_order_relaxed);
    table->firstFree = length + 1;
    return length;
}

void Buffer_Store(int32_t index, IBuffer* buffer) {
    MutexGuard guard(Buffer_AllocMutex());
    BufferSlots* table = g_table.load(std::memory_order_relaxed);
    if (table == nullptr || index < 0 || index >= table->length) return;
    // Release order lets a thread that finds this pointer see the finished buffer behind it.
    table->slots[index].store(buffer, std::memory_order_release);
    // An emptied slot below the mark must pull it down, or the search would pass over it.
    if (buffer == nullptr && index < table->firstFree) table->firstFree = index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
    if (!IsKnownKind(kind)) {
        ReportUnknownKind();
        return -1;
    }
    int32_t index = Buffer_AllocIndex();
    if (index < 0) return -1;
    // Built outside the lock, so a large allocation does not hold up other threads' changes to the
    // table.
    IBuffer* buffer = NewBuffer(size, kind, alignment);
    Buffer_Store(index, buffer); // null gives the slot back
    return buffer != nullptr ? index : -1;
}

int32_t Buffer_CreateFromMemory(uint8_t* bytes, int32_t size, bool owns, int32_t kind, int32_t alignment) {
    if (!IsKnownKind(kind)) {
        ReportUnknownKind();
        return -1;
    }
    if (size < 0) return -1;
    IBuffer* buffer;
    // A fast buffer gets its own block and has the bytes written into it; the other kinds work
    // directly on the caller's block.
    if (kind == BUFFER_FAST) {
        buffer = NewBuffer(size, kind, alignment);
        if (buffer == nullptr) return -1;
        buffer->WriteBytes(BUFFER_U8, bytes, size);
    } else {
        buffer = new Buffer_Standard(bytes, size, kind, alignment, owns);
    }
    // The incoming bytes are content, so the whole size counts as used.
    buffer->usedSize = buffer->size;
    int32_t index = Buffer_AllocIndex();
    if (index < 0) {
        // The block stays the caller's when no buffer took it.
        buffer->ownsMemory = false;
        delete buffer;
        return -1;
    }
    Buffer_Store(index, buffer);
    return index;
}

IBuffer* Buffer_Get(int32_t index) {
    BufferSlots* table = g_table.load(std::memory_order_acquire);
    if (table == nullptr || index < 0 || index >= table->length) return nullptr;
    IBuffer* buffer = table->slots[index].load(std::memory_order_acquire);
    // A reserved slot looks empty to callers until its buffer is stored.
    return buffer != kReserved ? buffer : nullptr;
}

void Buffer_Free(int32_t index) {
    IBuffer* buffer;
    {
        MutexGuard guard(Buffer_AllocMutex());
        BufferSlots* table = g_table.load(std::memory_order_relaxed);
        if (table == nullptr || index < 0 || index >= table->length) return;
        // The exchange hands the pointer to one caller only, so a second free of the same index
        // finds null. The delete comes after the guard's scope, so the destructor runs without the
        // lock.
        buffer = table->slots[index].exchange(nullptr, std::memory_order_acq_rel);
        if (index < table->firstFree) table->firstFree = index;
    }
    if (buffer != kReserved) delete buffer;
}

// Buffers are deleted through the newest table only, since older ones hold copies of the same
// pointers; then the whole chain of tables is released. No other thread may still be looking up
// buffers at that point. A later creation starts again with 32 slots.
void Buffer_FreeAll() {
    MutexGuard guard(Buffer_AllocMutex());
    BufferSlots* table = g_table.exchange(nullptr, std::memory_order_acq_rel);
    if (table != nullptr) {
        for (int32_t i = 0; i < table->length; ++i) {
            IBuffer* buffer = table->slots[i].load(std::memory_order_relaxed);
            if (buffer != kReserved) delete buffer;
        }
    }
    while (table != nullptr) {
        BufferSlots* previous = table->previous;
        MemoryManager_Free(table->slots);
        MemoryManager_Free(table);
        table = previous;
    }
}

// Slots are read one after another without the lock, so the count may mix moments while other
// threads create or free. `outLength` gets the number of slots, not of buffers.
int32_t Buffer_CountLive(int32_t* outLength) {
    BufferSlots* table = g_table.load(std::memory_order_acquire);
    int32_t length = table != nullptr ? table->length : 0;
    int32_t live = 0;
    for (int32_t i = 0; i < length; ++i) {
        IBuffer* buffer = table->slots[i].load(std::memory_order_acquire);
        if (buffer != nullptr && buffer != kReserved) ++live;
    }
    if (outLength != nullptr) *outLength = length;
    return live;
}

// An index without a buffer reports an error and answers -1; otherwise the answer of `WriteBytes`
// is passed on.
int32_t Buffer_WriteBytesByIndex(int32_t index, const void* bytes, int32_t count) {
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ReportRuntimeError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->WriteBytes(BUFFER_U8, bytes, count);
}

int32_t Buffer_WriteValueByIndex(int32_t index, int32_t type, const BufferValue& value) {
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ReportRuntimeError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->Write(type, value);
}
