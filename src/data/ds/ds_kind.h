#pragma once

#include <cstdint>

#include "script/values/value.h"

// The six kinds of data structure. The numbers are what scripts pass to ds_exists and what a
// collector proxy records.
enum DsKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};
constexpr int32_t DS_KIND_FIRST = DS_KIND_MAP;
constexpr int32_t DS_KIND_LAST = DS_KIND_PRIORITY;

// A value stored in a map (its value, not its key) or a list can be marked as the index of a nested
// map or list; the holder then destroys that structure when it is cleared or destroyed. The map
// mark wins when both are set. The low 24 bits keep the value's own kind, so the value still reads
// as a number everywhere else.
constexpr uint32_t DS_MARK_BITS = RVALUE_MARK_NESTED_MAP | RVALUE_MARK_NESTED_LIST;

inline bool DsValue_IsMarked(const RValue* value) { return (value->kind & DS_MARK_BITS) != 0; }

// Values that can hold a collectable object and so make their structure need a collector proxy.
inline bool DsValue_NeedsProxy(const RValue* value) {
    uint32_t kind = RValue_Kind(value);
    return kind == KIND_ARRAY || kind == KIND_OBJECT || kind == KIND_ACCESSOR;
}
