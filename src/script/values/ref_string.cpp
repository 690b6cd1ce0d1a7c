#include "script/values/ref_string.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"

namespace {

// The largest block the memory manager's pools hold.
constexpr size_t kLargestPooledString = 512;

// A record of `length` bytes of text, terminated, in a block of `bytes` (at least the record, the
// text and its terminator).
RefString* NewStringRecord(int32_t length, size_t bytes) {
    auto* record = static_cast<RefString*>(MEMORY_ALLOC(bytes));
    record->refCount = 1;
    record->text = reinterpret_cast<char*>(record + 1);
    record->text[length] = '\0';
    record->length = length;
    return record;
}

// Copies `length` bytes: fewer than eight (an append's usual few) by fixed-size moves, which stay
// in line, the rest by memcpy.
inline void CopyBytes(char* to, const char* from, int32_t length) {
    if (length >= 8) {
        std::memcpy(to, from, static_cast<size_t>(length));
        return;
    }
    if ((length & 4) != 0) {
        std::memcpy(to, from, 4);
        to += 4;
        from += 4;
    }
    if ((length & 2) != 0) {
        std::memcpy(to, from, 2);
        to += 2;
        from += 2;
    }
    if ((length & 1) != 0) *to = *from;
}

} // namespace

// The text lies right after its record, in the record's own block: a string is one allocation
// and one release.
RefString* RefString_CreateSized(int32_t length) {
    return NewStringRecord(length, sizeof(RefString) + static_cast<size_t>(length) + 1);
}

RefString* RefString_Append(RefString* head, const char* bytes, int32_t length) {
    const int32_t joined = head->length + length;
    const size_t bytesNeeded = sizeof(RefString) + static_cast<size_t>(joined) + 1;
    if (head->refCount == 1 && bytesNeeded <= MemoryManager_UsableSize(head)) {
        CopyBytes(head->text + head->length, bytes, length);
        head->text[joined] = '\0';
        head->length = joined;
        return head;
    }
    // (The pools round a small block up themselves; a large one is given its room here.)
    RefString* record = NewStringRecord(joined, bytesNeeded > kLargestPooledString ? bytesNeeded + bytesNeeded / 2 : bytesNeeded);
    std::memcpy(record->text, head->text, static_cast<size_t>(head->length));
    CopyBytes(record->text + head->length, bytes, length);
    RefString_Release(head);
    return record;
}

RefString* RefString_CreateFromBytes(const char* bytes, int32_t length) {
    if (bytes == nullptr || length < 0) {
        auto* record = static_cast<RefString*>(MEMORY_ALLOC(sizeof(RefString)));
        record->refCount = 1;
        record->text = nullptr;
        record->length = 0;
        return record;
    }
    RefString* record = RefString_CreateSized(length);
    std::memcpy(record->text, bytes, static_cast<size_t>(length));
    return record;
}

RefString* RefString_Create(const char* text) {
    return RefString_CreateFromBytes(text, text != nullptr ? static_cast<int32_t>(std::strlen(text)) : -1);
}

void RefString_Free(RefString* record) { MemoryManager_Free(record); }

void RValue_InitString(RValue* value, const char* text) {
    value->str = RefString_Create(text);
    value->flags = 0;
    value->kind = KIND_STRING;
}

void RValue_SetString(RValue* value, const char* text) {
    // The new record is made first: the text may belong to the string being released.
    RefString* record = RefString_Create(text);
    if (RValue_HoldsReference(value->kind)) RValue_Free(value);
    value->str = record;
    value->flags = 0;
    value->kind = KIND_STRING;
}
