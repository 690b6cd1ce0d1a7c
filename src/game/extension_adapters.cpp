// The adapters of the table of engine routines that native libraries receive: slots whose routine
// the engine has in another form (game/extension_interface.h says what each does).
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_ranges.h"
#include "data/buffer/buffer_table.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/mutex.h"
#include "foundation/text/base64.h"
#include "game/extension_interface.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/variable_names.h"
#include "script/gc/object_base.h"
#include "script/gc/property_map.h"
#include "script/values/value.h"
#include "system/extensions/library_errors.h"

namespace {

using AreaResolver = int32_t (*)(char* out, int32_t size, const char* name);

// The mapping is made in full first: the output takes it only when it fits.
bool ResolveInto(AreaResolver resolve, char* output, int32_t size, const char* path) {
    // The size is checked before the first write; from then on a failure leaves an empty text in
    // the output.
    if (output == nullptr || size <= 0) return false;
    output[0] = '\0';
    char mapped[kResolvedPathBytes];
    if (resolve(mapped, sizeof mapped, path) < 0) return false;
    const size_t length = std::strlen(mapped);
    // The length leaves out the terminator, so a path of 10 characters needs a size of at least
    // 11. A longer path is refused, not cut.
    if (length + 1 > static_cast<size_t>(size)) return false;
    std::memcpy(output, mapped, length + 1);
    return true;
}

} // namespace

// Gives the caller a copy of the buffer's used bytes, which the caller must free through the
// memory manager. The table's lock is held over both the lookup and the copy. An empty buffer
// succeeds with a null block and size 0.
bool Buffer_CopyOut(int32_t buffer, void** data, int32_t* size) {
    MutexGuard table(Buffer_TableMutex());
    const IBuffer* source = Buffer_Get(buffer);
    if (source == nullptr) return false;
    const int32_t used = source->usedSize;
    void* block = nullptr;
    if (used > 0) {
        block = MemoryManager_Alloc(static_cast<size_t>(used), __FILE__, __LINE__, false);
        // Returns before either output is written, so the caller's variables keep their old
        // values.
        if (block == nullptr) return false;
        std::memcpy(block, source->data, static_cast<size_t>(used));
    }
    // With nowhere to hand the block to, it is freed here, or it would leak.
    if (data != nullptr) *data = block;
    else MemoryManager_Free(block);
    if (size != nullptr) *size = block != nullptr ? used : 0;
    return true;
}

// Answers -1 when the id names no buffer, otherwise whatever the copy routine returns. The lock is
// held until the copy is done.
int32_t Buffer_CopyIn(int32_t buffer, int32_t offset, const void* source, int32_t size, bool grow, bool wrap) {
    MutexGuard table(Buffer_TableMutex());
    IBuffer* destination = Buffer_Get(buffer);
    if (destination == nullptr) return -1;
    return CopyMemoryToBuffer(destination, static_cast<const uint8_t*>(source), size, 0, size, offset, grow, wrap,
                              false);
}

bool Base64_EncodeTo(const void* data, int32_t length, char* output, int32_t outputSize) {
    if (length < 0 || output == nullptr || (data == nullptr && length > 0)) return false;
    // Three bytes become four characters, rounded up: 4 bytes make 2 groups. The sum is done in 64
    // bits because a length near the 32-bit limit would overflow when 2 is added.
    const int64_t groups = (static_cast<int64_t>(length) + 2) / 3;
    // Asks for one whole group of four beyond the text, which leaves room for the terminator. For
    // 2 groups an outputSize of 12 passes (12 / 4 - 1 = 2) and 11 is refused (11 / 4 - 1 = 1).
    // Sizes below 4, negative ones included, fail first.
    if (outputSize < 4 || outputSize / 4 - 1 < groups) return false;
    Base64_Encode(data, static_cast<size_t>(length), output);
    return true;
}

bool BundlePath_Resolve(char* output, int32_t size, const char* path) {
    return ResolveInto(ResolveBundlePath, output, size, path);
}

bool SavePath_Resolve(char* output, int32_t size, const char* path) {
    return ResolveInto(ResolveSavePath, output, size, path);
}

// On entry the count is the room in names; on return it is the number written, while the result is
// the number of members. With 5 members and room for 3, it writes 3 names, sets the count to 3 and
// returns 5. A null names array writes nothing but still gives the total, so a caller can ask for
// the size first.
int32_t Struct_GetKeys(RValue* structValue, const char** names, int32_t* count) {
    const int32_t room = count != nullptr ? *count : 0;
    int32_t written = 0;
    int32_t total = 0;
    const CVObjectBase* object =
        structValue != nullptr && RValue_Kind(structValue) == KIND_OBJECT ? structValue->obj : nullptr;
    if (object != nullptr && object->m_propertyMap != nullptr) {
        total = object->m_propertyMap->Count();
        for (const auto& entry : *object->m_propertyMap) {
            if (written >= room || names == nullptr) break;
            names[written++] = Variable_GetName(-1, entry.key);
        }
    }
    if (count != nullptr) *count = written;
    return total;
}

// The index counts from 0 and is not checked against the number of arguments, so the caller must
// pass one that exists. The message counts from 1. After a wrong type the result is null, which
// the library has to test.
RValue* ArgGetStruct(RValue* arguments, int32_t index) {
    RValue* argument = &arguments[index];
    if (RValue_Kind(argument) == KIND_OBJECT) return argument;
    LibraryErrors_Report("%s argument %d incorrect type (%s) expecting a struct (object)", CurrentBuiltinName,
                         index + 1, RValue_KindName(argument));
    return nullptr;
}
