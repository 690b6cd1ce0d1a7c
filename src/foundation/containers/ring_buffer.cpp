#include "foundation/containers/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/memory/memory_manager.h"

// A size below 1 would leave nothing to take the positions modulo; such a buffer holds nothing.
RingBuffer::RingBuffer(int64_t size)
    : m_size(std::max<int64_t>(size, 1)), m_read(0), m_write(0) {
    m_bytes = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(m_size), __FILE__, __LINE__, true));
    Mutex_Create(&m_lock, "CVRingBufferMutex");
}

RingBuffer::~RingBuffer() {
    MemoryManager_Free(m_bytes);
    Mutex_Destroy(&m_lock);
}

int64_t RingBuffer::FreeSpace() {
    MutexGuard guard(&m_lock);
    return (m_size + m_read - m_write - 1) % m_size;
}

int64_t RingBuffer::Available() {
    MutexGuard guard(&m_lock);
    return (m_size + m_write - m_read) % m_size;
}

// The amount is computed under the lock, then the lock is taken again for the copy: with one
// reader and one writer each side moves only its own position, and the other side's moves only
// ever grow what this side sees, so nothing is lost in between.
int32_t RingBuffer::Read(void* destination, int32_t length) {
    if (length <= 0) return 0;
    int32_t n = static_cast<int32_t>(std::min<int64_t>(Available(), length));
    if (n == 0) return 0;
    MutexGuard guard(&m_lock);
    int64_t first = std::min<int64_t>(n, m_size - m_read);
    std::memcpy(destination, m_bytes + m_read, static_cast<size_t>(first));
    std::memcpy(static_cast<uint8_t*>(destination) + first, m_bytes, static_cast<size_t>(n - first));
    m_read = static_cast<uint32_t>((m_read + n) % m_size);
    return n;
}

int32_t RingBuffer::Write(const void* source, int32_t length) {
    if (length <= 0) return 0;
    int32_t n = static_cast<int32_t>(std::min<int64_t>(FreeSpace(), length));
    if (n == 0) return 0;
    MutexGuard guard(&m_lock);
    int64_t first = std::min<int64_t>(n, m_size - m_write);
    std::memcpy(m_bytes + m_write, source, static_cast<size_t>(first));
    std::memcpy(m_bytes, static_cast<const uint8_t*>(source) + first, static_cast<size_t>(n - first));
    m_write = static_cast<uint32_t>((m_write + n) % m_size);
    return n;
}
