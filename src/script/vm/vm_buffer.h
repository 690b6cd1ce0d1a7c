#pragma once

#include <cstdint>

struct VMFrame;

// The bytecode of one code object, or of code the debugger sends. The interpreter pre-decodes
// it on first run into a handler per instruction and an instruction number per word; until then
// both arrays are null.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame);

class VMBuffer {
public:
    VMBuffer(uint8_t* data, int32_t size) : m_size(size), m_data(data) {}
    // Frees the bytecode unless it lies inside the package image or the debug-symbol file,
    // which own it.
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    int32_t m_size;
    uint8_t* m_data;
    VMHandler* m_handlers = nullptr;
    int32_t* m_wordMap = nullptr;
};
