#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "script/values/ref_string.h"

// Small helpers shared by the buffer tests.

// A buffer owned by a test, made straight from the class (kind 3 a fast buffer).
struct TestBuffer {
    IBuffer* buffer;
    TestBuffer(int32_t size, int32_t kind, int32_t alignment = 1)
        : buffer(kind == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(size, alignment))
                                     : new Buffer_Standard(size, kind, alignment)) {}
    ~TestBuffer() { delete buffer; }
    TestBuffer(const TestBuffer&) = delete;
    TestBuffer& operator=(const TestBuffer&) = delete;
    IBuffer* operator->() const { return buffer; }

    std::string Bytes() const { return std::string(reinterpret_cast<const char*>(buffer->data), buffer->size); }
    void SetBytes(const std::string& bytes) const {
        std::memcpy(buffer->data, bytes.data(), bytes.size());
        buffer->RaiseUsedSize(static_cast<int64_t>(bytes.size()));
    }
};

// A value that owns what it holds for the life of a test scope.
struct HeldValue {
    RValue value{};
    HeldValue() { RValue_InitUndefined(&value); }
    ~HeldValue() { RValue_SetUndefined(&value); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    RValue* Get() { return &value; }
    uint32_t Kind() const { return RValue_Kind(&value); }
    std::string Text() const {
        const char* text = RValue_GetText(&value);
        return text != nullptr ? text : "<not a string>";
    }
};

// Buffers made through the table are deleted at the end of every test that uses this fixture.
class BufferTableTest : public ::testing::Test {
protected:
    void SetUp() override { Buffer_FreeAll(); }
    void TearDown() override { Buffer_FreeAll(); }
};
