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
    int64_t position = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (position < static_cast<int64_t>(start) || position + form.operandAt + 4 > static_cast<int64_t>(end)) {
            Game_ReportLoadError("Error on load\nDamaged game package: the chain of %s %s leaves the CODE chunk at "
                                 "place %u (offset %lld)\n",
                                 form.what, name, i + 1, static_cast<long long>(position));
            return false;
        }
        if (position % 4 != 0) {
            Game_ReportLoadError("Error on load\nDamaged game package: the chain of %s %s reaches offset %lld at "
                                 "place %u, which is not 4-aligned\n",
                                 form.what, name, static_cast<long long>(position), i + 1);
            return false;
        }
        uint8_t* word = g_PackageImage.base + position + form.operandAt;
        uint32_t held = Package_ReadU32(word);
        VM_WriteWord(word, (held & form.keepMask) | (value & ~form.keepMask));
        position += Chain_Distance(form, held);
    }
    return true;
}
