#include "script/package/occurrence_chain.h"

#include "script/package/load_error.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"
#include "script/vm/bytecode/instruction.h"

int64_t Chain_Distance(const ChainForm& form, uint32_t word) {
    if (form.distanceBits >= 32) return static_cast<int32_t>(word);
    uint32_t shift = 32 - form.distanceBits;
    return static_cast<int32_t>(word << shift) >> shift;
}

namespace {

// The walk of one chain for a form whose operand offset, distance width and kept bits are
// constants (the four forms'), the CODE chunk's body from `start` to `end`.
template <uint32_t OperandAt, uint32_t DistanceBits, uint32_t KeepMask>
bool PatchPlaces(const ChainForm& form, const char* name, uint32_t first, uint32_t count, uint32_t value, int64_t start,
                 int64_t end) {
    constexpr uint32_t kShift = 32 - DistanceBits;
    // (A place lies in CODE where its offset from the body's start is at most `last`: one unsigned
    // comparison takes both ends; a body too short for any place has none.)
    const int64_t last = end - start - OperandAt - 4;
    const uint32_t patch = value & ~KeepMask;
    int64_t position = first;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t at = position - start;
        if (last < 0 || static_cast<uint64_t>(at) > static_cast<uint64_t>(last)) [[unlikely]] {
            Game_ReportLoadError("Error on load\nDamaged game package: the chain of %s %s leaves the CODE chunk at "
                                 "place %u (offset %lld)\n",
                                 form.what, name, i + 1, static_cast<long long>(position));
            return false;
        }
        if (position % 4 != 0) [[unlikely]] {
            Game_ReportLoadError("Error on load\nDamaged game package: the chain of %s %s reaches offset %lld at "
                                 "place %u, which is not 4-aligned\n",
                                 form.what, name, static_cast<long long>(position), i + 1);
            return false;
        }
        uint8_t* const word = g_PackageImage.base + position + OperandAt;
        const uint32_t held = Package_ReadU32(word);
        VM_WriteWord(word, (held & KeepMask) | patch);
        position += static_cast<int32_t>(held << kShift) >> kShift;
    }
    return true;
}

} // namespace

bool Chain_Patch(const ChainForm& form, const char* name, uint32_t first, uint32_t count, uint32_t value) {
    if (count == 0) return true;
    const uint64_t start = g_Package.codeBodyOffset;
    const uint64_t end = start + g_Package.codeBodyLength;
    if (!g_Package.codePresent) {
        Game_ReportLoadError("Error on load\nDamaged game package: %s %s is used %u times, but the package has no "
                             "code\n",
                             form.what, name, count);
        return false;
    }
    // Each place is a different word of CODE, so a longer chain must run in a circle.
    if (count > g_Package.codeBodyLength / 4) {
        Game_ReportLoadError("Error on load\nDamaged game package: the chain of %s %s claims %u places, more than "
                             "the CODE chunk has words\n",
                             form.what, name, count);
        return false;
    }
    const auto from = static_cast<int64_t>(start);
    const auto to = static_cast<int64_t>(end);
    // (Each of the four forms' walk with its constants; no other form is made.)
    if (form.operandAt == kFunctionChain.operandAt)
        return PatchPlaces<kFunctionChain.operandAt, kFunctionChain.distanceBits, kFunctionChain.keepMask>(
            form, name, first, count, value, from, to);
    if (form.keepMask == kOldFunctionChain.keepMask)
        return PatchPlaces<kOldFunctionChain.operandAt, kOldFunctionChain.distanceBits, kOldFunctionChain.keepMask>(
            form, name, first, count, value, from, to);
    if (form.distanceBits == kVariableChain.distanceBits)
        return PatchPlaces<kVariableChain.operandAt, kVariableChain.distanceBits, kVariableChain.keepMask>(
            form, name, first, count, value, from, to);
    return PatchPlaces<kOldVariableChain.operandAt, kOldVariableChain.distanceBits, kOldVariableChain.keepMask>(
        form, name, first, count, value, from, to);
}
