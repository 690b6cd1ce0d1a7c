#include "script/values/ref_string.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"

// The text lies right after its record, in the record's own block: a string is one allocation
// and one release.
RefString* RefString_CreateSized(int32_t length) {
    auto* record = static_cast<RefString*>(MEMORY_ALLOC(sizeof(RefString) + static_cast<size_t>(length) + 1));
    record->refCount = 1;
    record->text = reinterpret_cast<char*>(record + 1);
    record->text[length] = '\0';
    record->length = length;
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
