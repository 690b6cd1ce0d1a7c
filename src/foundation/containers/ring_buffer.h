#pragma once

#include <cstdint>

#include "foundation/run/mutex.h"

// A byte ring buffer under its own lock, for moving bytes from one writer thread to one reader
// thread. One byte always stays free, so it holds at most size - 1 bytes; read == write is empty.
class RingBuffer {
public:
    explicit RingBuffer(int64_t size);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    int64_t FreeSpace();
    int64_t Available();
    // Each copies at most what is there (or what fits) and answers how many bytes moved.
    int32_t Read(void* destination, int32_t length);
    int32_t Write(const void* source, int32_t length);

    int64_t Size() const { return m_size; }
    uint32_t ReadPosition() const { return m_read; }
    uint32_t WritePosition() const { return m_write; }

private:
    Mutex m_lock;
    uint8_t* m_bytes;
    int64_t m_size;
    uint32_t m_read;
    uint32_t m_write;
};
