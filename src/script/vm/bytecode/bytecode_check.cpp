#include "script/vm/bytecode/bytecode_check.h"

#include <array>

#include "script/vm/bytecode/instruction.h"

namespace {

// What the check needs of an instruction word, by its operand flag, slot and first type (bits 30,
// 28-24 and 19-16): its operand's bytes, and whether it pushes a string (every opcode byte of slot
// 0 with an operand dispatches to the push handler, which reads a string operand as an index into
// the string table) or a debugger string.
constexpr uint8_t kStringPush = 0x10;
constexpr uint8_t kDebugStringPush = 0x20;
constexpr uint32_t KeyOf(uint32_t word) { return ((word >> 20) & 0x5F0u) | ((word >> 16) & 0xFu); }
constexpr std::array<uint8_t, 0x600> MakeWordFacts() {
    std::array<uint8_t, 0x600> facts{};
    for (uint32_t operand = 0; operand < 2; ++operand) {
        for (uint32_t slot = 0; slot < 32; ++slot) {
            for (uint32_t type = 0; type < 16; ++type) {
                const uint32_t word = (operand != 0 ? VM_OPERAND_FLAG : 0) | slot << 24 | type << 16;
                uint8_t fact = static_cast<uint8_t>(VM_OperandSize(word));
                if (slot == 0 && operand != 0 && type == VMT_STRING) fact |= kStringPush;
                if (slot == 0 && operand != 0 && type == VMT_DEBUG_STRING) fact |= kDebugStringPush;
                facts[KeyOf(word)] = fact;
            }
        }
    }
    return facts;
}
constexpr std::array<uint8_t, 0x600> kWordFacts = MakeWordFacts();
static_assert(VM_OPERAND_FLAG == 1u << 30 && VM_Slot(0x1F000000u) == 0x1F && VM_FirstType(0xF0000u) == 0xF,
              "the operand flag, the slot and the first type where the key reads them");

} // namespace

bool VM_CheckBytecode(const uint8_t* code, uint32_t length, uint32_t stringCount, BytecodeFault* fault,
                      uint32_t debugStringCount) {
    *fault = BytecodeFault{};
    // (The longest instruction takes 12 bytes: an instruction starting before `sure` lies inside
    // with its operand without a test of each; code shorter than 12 bytes has no such start.)
    const uint32_t sure = length >= 12 ? length - 11 : 0;
    uint32_t at = 0;
    while (at < length) {
        const bool inside = at < sure;
        const uint32_t word = inside || length - at >= 4 ? VM_ReadWord(code + at) : 0;
        const uint8_t fact = kWordFacts[KeyOf(word)];
        const uint32_t size = 4 + (fact & 0xFu);
        if (!inside && (length - at < 4 || size > length - at)) {
            *fault = BytecodeFault{BytecodeFault::INSTRUCTION_OVERRUNS, at, 0};
            return false;
        }
        if ((fact & (kStringPush | kDebugStringPush)) != 0) [[unlikely]] {
            const uint32_t index = VM_ReadWord(code + at + 4);
            if (index >= ((fact & kStringPush) != 0 ? stringCount : debugStringCount)) {
                *fault = BytecodeFault{BytecodeFault::STRING_INDEX, at, index};
                return false;
            }
        }
        at += size;
    }
    return true;
}
