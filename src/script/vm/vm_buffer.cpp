/*
 * Frees a bytecode buffer and appends to a growing one: the typed appends turn their value into
 * 32-bit words for one copying routine, which, like a raw reservation, first makes room and then
 * advances the write position.
 */
#include "script/vm/vm_buffer.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "script/package/debug_symbols.h"
#include "script/package/package_image.h"

VMBuffer::~VMBuffer() {
    // Must come before the free, as the pre-decoded arrays are shared by bytecode address.
    ReleasePredecoded();
    if (m_data != nullptr && !GameData_Contains(m_data) && !DebugSymbols_Contains(m_data)) MemoryManager_Free(m_data);
}

// A capacity of zero or less still allocates one byte, so the data pointer has a block to grow
// from.
VMWriteBuffer::VMWriteBuffer(int32_t capacity)
    : VMBuffer(static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(capacity > 0 ? static_cast<size_t>(capacity) : 1)),
               capacity > 0 ? capacity : 0) {
    m_writePosition = m_data;
}

void VMWriteBuffer::MakeRoom(int64_t bytes) {
    // With capacity 10, 8 bytes written and 16 more wanted, 10 doubles to 20, then 40.
    int64_t capacity = m_size;
    const int64_t written = Written();
    while (capacity - written < bytes) capacity = capacity > 0 ? capacity * 2 : 4;
    if (capacity == m_size) return;
    auto* grown = static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(capacity)));
    std::memcpy(grown, m_data, static_cast<size_t>(written));
    MemoryManager_Free(m_data);
    m_data = grown;
    m_writePosition = grown + written;
    m_size = static_cast<int32_t>(capacity);
}

void VMWriteBuffer::AppendWords(const uint32_t* words, int32_t count) {
    if (count <= 0) return;
    MakeRoom(4 * static_cast<int64_t>(count));
    std::memcpy(m_writePosition, words, 4 * static_cast<size_t>(count));
    m_writePosition += 4 * count;
}

void VMWriteBuffer::AppendFloat(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    AppendWord(word);
}

void VMWriteBuffer::AppendDouble(double value) {
    uint32_t words[2];
    std::memcpy(words, &value, 8);
    AppendWords(words, 2);
}

void VMWriteBuffer::AppendInt64(int64_t value) {
    uint32_t words[2];
    std::memcpy(words, &value, 8);
    AppendWords(words, 2);
}

void VMWriteBuffer::AppendBool(int32_t value) { AppendWord(static_cast<uint32_t>(value) & 0xFFu); }

// The returned pointer holds only until a later append grows the storage, which moves it.
uint8_t* VMWriteBuffer::Reserve(int32_t bytes) {
    if (bytes < 0) bytes = 0;
    MakeRoom(bytes);
    uint8_t* reserved = m_writePosition;
    m_writePosition += bytes;
    return reserved;
}
