#include "script/builtins/builtin_routine.h"

#include <cstring>

BuiltinArguments::BuiltinArguments(RValue* given, int32_t count, int32_t needed) : values(given) {
    if (count >= needed) return;
    if (count < 0) count = 0;
    // The caller's values are only borrowed for the call, so a bitwise copy takes no reference.
    if (count > 0) std::memcpy(m_padded, given, static_cast<size_t>(count) * sizeof(RValue));
    for (int32_t i = count; i < needed && i < kMostNeeded; ++i) RValue_InitUndefined(&m_padded[i]);
    values = m_padded;
}
