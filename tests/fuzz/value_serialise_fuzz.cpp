// Any bytes read as a saved value either fail (leaving the value undefined) or give a value whose
// record reads back to the same value: writing, reading and writing again reaches a fixed point.
// The first input byte chooses the buffer kind (bit 0: wrap, whose reads never run out).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/buffer/buffer.h"
#include "data/buffer/value_serialise.h"
#include "free_collectables.h"
#include "script/gc/collector.h"
#include "script/values/ref_array.h"

namespace {

std::string Written(const RValue& value) {
    Buffer_Standard out(64, BUFFER_GROW, 1);
    RValue_WriteToBuffer(&value, &out);
    return std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.position));
}

bool Read(const std::string& bytes, int32_t kind, RValue* value) {
    Buffer_Standard in(static_cast<int32_t>(bytes.size()), kind, 1);
    if (!bytes.empty()) std::memcpy(in.data, bytes.data(), bytes.size());
    RValue_InitUndefined(value);
    const bool ok = RValue_ReadFromBuffer(value, &in);
    if (!ok && value->kind != KIND_UNDEFINED) std::abort();
    return ok;
}

void Release(RValue* value) {
    if (RValue_Kind(value) == KIND_STRING) RValue_SetUndefined(value);
    RValue_InitUndefined(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    const int32_t kind = (data[0] & 1) != 0 ? BUFFER_WRAP : BUFFER_FIXED;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    RValue first{};
    if (Read(bytes, kind, &first)) {
        const std::string once = Written(first);
        RValue second{};
        if (!Read(once, BUFFER_FIXED, &second)) std::abort();
        if (Written(second) != once) std::abort();
        Release(&second);
    }
    Release(&first);
    Fuzz_FreeCollectables(false);
    return 0;
}
