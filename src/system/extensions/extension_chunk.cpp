/*
 * Builds the extension package tables from the EXTN chunk: packages that hold files and options,
 * and files that hold functions. Extension_LoadChunk descends through ReadPackage, ReadFile,
 * ReadFunction and ReadOption, and one Reader carries the chunk's bounds and the names for
 * messages through them all. Each record is checked against the chunk before its fields are read.
 * The first failure travels back up as false and ends the load, with what was read so far still in
 * the tables.
 */
#include "system/extensions/extension_chunk.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "system/extensions/extension_packages.h"

namespace {

constexpr const char* kChunk = "EXTN";

constexpr uint32_t kPackageRecord = 20;
constexpr uint32_t kFileHead = 20;
constexpr uint32_t kFunctionHead = 24;
constexpr uint32_t kOptionRecord = 12;

// For fields that may be negative: a stored 0xFFFFFFFF reads as -1. Offsets and list counts are
// read unsigned instead.
int32_t I32(const uint8_t* p, uint32_t at) { return static_cast<int32_t>(Package_ReadU32(p + at)); }

// The chunk's body, and the package being read, for the fields' names in messages.
class Reader {
public:
    Reader(const uint8_t* body, uint32_t length) : m_body(body), m_length(length) {}

    int32_t package = 0;

    // A field's name: "the EXTN chunk's file list of package 2".
    const char* Field(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        int used = std::vsnprintf(m_field, sizeof m_field, format, args);
        va_end(args);
        // A name that was cut off goes without the package number, as there is no room left for
        // it.
        if (used >= 0 && static_cast<size_t>(used) < sizeof m_field)
            std::snprintf(m_field + used, sizeof m_field - static_cast<size_t>(used), " of package %d", package);
        return m_field;
    }

    // `bytes` bytes at image offset `offset`, inside the chunk.
    const uint8_t* Record(uint64_t offset, uint64_t bytes, const char* what) const {
        return Chunk_CheckRecord(kChunk, m_body, m_length, offset, bytes, what);
    }

    // A counted list of record offsets at `offset`: its count and its offsets, inside the chunk.
    // A list offset of 0 is an empty list.
    bool List(uint32_t offset, const char* what, uint32_t* count, const uint8_t** entries) {
        *count = 0;
        *entries = nullptr;
        if (offset == 0) return true;
        const uint8_t* head = Record(offset, 4, what);
        if (head == nullptr) return false;
        *count = Package_ReadU32(head);
        // The 4ull keeps the sum in 64 bits. A count of 0x40000000 would wrap round to 4 bytes in
        // 32 bits and pass; here it asks for 4294967300 and fails.
        if (Record(offset, 4 + 4ull * *count, what) == nullptr) return false;
        *entries = head + 4;
        return true;
    }

    // The most function records the chunk can hold: an id beyond it names no function the chunk
    // could have, and would size the tables by ids for nothing.
    uint32_t MostFunctions() const { return m_length / kFunctionHead; }

    // A text offset (0: absent) into an owned text field.
    bool Text(uint32_t offset, char** field, const char* what) {
        char name[160];
        std::snprintf(name, sizeof name, "the %s chunk's %s", kChunk, what);
        const char* text;
        if (!Package_CheckText(offset, name, &text)) return false;
        ExtensionText_Set(field, text);
        return true;
    }

private:
    const uint8_t* m_body;
    uint32_t m_length;
    // One buffer serves all names, so the next Field call overwrites the last result. Use a name
    // within the statement that asked for it, and never two in one call.
    char m_field[128];
};

bool ReadFunction(Reader& r, CExtensionFunction* function, uint32_t offset, uint32_t file, uint32_t index) {
    // An absent record counts as read: the entry stays as SetFunctionCount made it, and later
    // functions keep their index.
    if (offset == 0) return true;
    const uint8_t* head = r.Record(offset, kFunctionHead, r.Field("function %u of file %u", index, file));
    if (head == nullptr) return false;
    if (!r.Text(Package_ReadU32(head), &function->m_name, r.Field("name of function %u of file %u", index, file)))
        return false;
    function->m_id = I32(head, 4);
    // Only positive ids are limited; zero and negative ones pass. A chunk of 2400 bytes has room
    // for 100 heads of 24 bytes, so an id of 101 is refused.
    if (function->m_id > 0 && static_cast<uint32_t>(function->m_id) > r.MostFunctions()) {
        Game_ReportLoadError("Damaged game package: the %s chunk's id %d of %s is beyond the %u functions the chunk can "
                             "hold\n",
                             kChunk, function->m_id, r.Field("function %u of file %u", index, file), r.MostFunctions());
        return false;
    }
    function->m_kind = I32(head, 8);
    function->m_returnType = I32(head, 12);
    if (!r.Text(Package_ReadU32(head + 16), &function->m_externalName,
                r.Field("external name of function %u of file %u", index, file)))
        return false;
    function->m_argumentCount = I32(head, 20);
    // The stored count is kept as it is, and only the number of types is limited. A negative count
    // keeps none, which also stops it from turning into a huge size in the check below.
    const int32_t kept = std::clamp(function->m_argumentCount, 0, kExtensionKeptArgumentTypes);
    const uint8_t* types = r.Record(offset, kFunctionHead + 4ull * kept,
                                    r.Field("argument types of function %u of file %u", index, file));
    if (types == nullptr) return false;
    // The types follow the 24-byte head directly, so type 2 is read at byte 32.
    for (int32_t a = 0; a < kept; ++a) function->m_argumentTypes[a] = I32(types, kFunctionHead + 4u * a);
    return true;
}

bool ReadFile(Reader& r, CExtensionFile* file, uint32_t offset, uint32_t index) {
    if (offset == 0) return true;
    const uint8_t* head = r.Record(offset, kFileHead, r.Field("file %u", index));
    if (head == nullptr) return false;
    if (!r.Text(Package_ReadU32(head), &file->m_fileName, r.Field("file name of file %u", index)) ||
        !r.Text(Package_ReadU32(head + 4), &file->m_finalFunction, r.Field("finalisation name of file %u", index)) ||
        !r.Text(Package_ReadU32(head + 8), &file->m_initFunction, r.Field("initialisation name of file %u", index)))
        return false;
    file->m_kind = I32(head, 12);
    const uint32_t count = Package_ReadU32(head + 16);
    // The function offsets follow the file's head in place, unlike a package's lists, which are
    // reached through an offset: function 3 has its offset at byte 32.
    const uint8_t* list = r.Record(offset, kFileHead + 4ull * count, r.Field("function list of file %u", index));
    if (list == nullptr) return false;
    // Sized only after the bounds check, so a damaged count fails before it can ask for memory.
    file->SetFunctionCount(static_cast<int32_t>(count));
    for (uint32_t k = 0; k < count; ++k) {
        if (!ReadFunction(r, file->m_functions[k], Package_ReadU32(list + kFileHead + 4ull * k), index, k)) return false;
    }
    return true;
}

bool ReadOption(Reader& r, CExtensionOption* option, uint32_t offset, uint32_t index) {
    if (offset == 0) return true;
    const uint8_t* record = r.Record(offset, kOptionRecord, r.Field("option %u", index));
    if (record == nullptr) return false;
    if (!r.Text(Package_ReadU32(record), &option->m_name, r.Field("name of option %u", index)) ||
        !r.Text(Package_ReadU32(record + 4), &option->m_value, r.Field("value of option %u", index)))
        return false;
    option->m_type = I32(record, 8);
    return true;
}

bool ReadPackage(Reader& r, CExtensionPackage* package, uint32_t offset) {
    const uint8_t* record = r.Record(offset, kPackageRecord, r.Field("record"));
    if (record == nullptr) return false;
    if (!r.Text(Package_ReadU32(record), &package->m_internalName, r.Field("internal name")) ||
        !r.Text(Package_ReadU32(record + 4), &package->m_name, r.Field("name")) ||
        !r.Text(Package_ReadU32(record + 8), &package->m_auxiliary, r.Field("auxiliary text")))
        return false;
    uint32_t count;
    const uint8_t* entries;
    if (!r.List(Package_ReadU32(record + 12), r.Field("file list"), &count, &entries)) return false;
    package->SetFileCount(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadFile(r, package->m_files[i], Package_ReadU32(entries + 4ull * i), i)) return false;
    }
    // Reuses count and entries, so the files have to be read completely before this call.
    if (!r.List(Package_ReadU32(record + 16), r.Field("option list"), &count, &entries)) return false;
    package->SetOptionCount(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadOption(r, package->m_options[i], Package_ReadU32(entries + 4ull * i), i)) return false;
    }
    return true;
}

} // namespace

bool Extension_LoadChunk(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    // A second EXTN chunk replaces the first.
    Extension_FreePackages();
    // Makes sure the count itself is there before it is read; the second check then covers the
    // offsets it announces.
    if (!Chunk_CheckSize(kChunk, length, 4, "the package count")) return false;
    const uint32_t count = Package_ReadU32(body);
    char what[64];
    std::snprintf(what, sizeof what, "the record list of %u packages", count);
    if (!Chunk_CheckSize(kChunk, length, 4 + 4ull * count, what)) return false;
    cOwningArrayDelete<CExtensionPackage*>& packages = Extensions().packages;
    packages.SetLength(count);
    Reader reader(body, length);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * i);
        // The entry is passed over but keeps its place, so the packages after it stay at the index
        // the chunk gives them.
        if (offset == 0) continue;
        // Set before the record is read, since Field adds this number to the names in messages.
        reader.package = static_cast<int32_t>(i);
        // Stored in the owning array before it is filled, so a read that fails halfway does not
        // leak it.
        packages[i] = new CExtensionPackage();
        if (!ReadPackage(reader, packages[i], offset)) return false;
    }
    return true;
}
