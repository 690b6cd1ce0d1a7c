/*
 * Holds the one table of extension packages and answers lookups on it. Packages own their files
 * and options, files own their functions, and each record frees its own texts. Lookups by name or
 * id scan the table in order, package by package, and pass over null slots; option queries turn
 * the stored text into script values as they are asked. The id tables in the same state are
 * emptied here but filled when the packages are prepared, so calls work only after that.
 */
#include "system/extensions/extension_packages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/random_well512.h"
#include "script/gc/object_base.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"

namespace {

ExtensionState g_extensions;

constexpr uint32_t kOptionMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

// An absent text matches nothing.
bool SameText(const char* stored, const char* wanted) {
    return stored != nullptr && wanted != nullptr && std::strcmp(stored, wanted) == 0;
}

// Resizes an owning array, giving every new slot a default child.
template <typename T>
void ResizeWithDefaults(cOwningArrayDelete<T*>& array, int32_t count) {
    // Only slots past the old length are filled: growing from 2 to 5 creates children 2, 3 and 4,
    // and shrinking creates none. The lookups below use files, functions and options without a
    // null test and rely on this.
    const int64_t before = array.Length();
    array.SetLength(count);
    for (int64_t i = before; i < array.Length(); ++i) array[i] = new T();
}

} // namespace

void ExtensionText_Set(char** field, const char* text) {
    // The old copy goes before the new one is made, so `text` must not point into the field's
    // present text.
    MemoryManager_Free(*field);
    *field = String_Duplicate(text);
}

CExtensionFunction::CExtensionFunction() {
    // The array has no initialiser in the class, so without this loop the types would hold
    // indeterminate values.
    for (int32_t& type : m_argumentTypes) type = EXTENSION_TYPE_NUMBER;
}

// Frees only the two texts; m_package points back to the package and is not owned.
CExtensionFunction::~CExtensionFunction() {
    MemoryManager_Free(m_name);
    MemoryManager_Free(m_externalName);
}

int32_t CExtensionFunction::ArgumentType(int32_t index) const {
    // Callers may ask past the 16 kept types: index 16 answers number even when the function
    // declares more arguments.
    return index >= 0 && index < kExtensionKeptArgumentTypes ? m_argumentTypes[index] : EXTENSION_TYPE_NUMBER;
}

CExtensionOption::~CExtensionOption() {
    MemoryManager_Free(m_name);
    MemoryManager_Free(m_value);
}

CExtensionFile::~CExtensionFile() {
    MemoryManager_Free(m_fileName);
    MemoryManager_Free(m_initFunction);
    MemoryManager_Free(m_finalFunction);
}

void CExtensionFile::SetFunctionCount(int32_t count) { ResizeWithDefaults(m_functions, count); }

CExtensionPackage::CExtensionPackage() {
    char name[32];
    std::snprintf(name, sizeof name, "temp%d", Random_IntBelow(999));
    m_internalName = String_Duplicate(name);
}

// Only the texts need freeing by hand; the owning arrays delete the files and options.
CExtensionPackage::~CExtensionPackage() {
    MemoryManager_Free(m_name);
    MemoryManager_Free(m_internalName);
    MemoryManager_Free(m_auxiliary);
}

void CExtensionPackage::SetFileCount(int32_t count) { ResizeWithDefaults(m_files, count); }
void CExtensionPackage::SetOptionCount(int32_t count) { ResizeWithDefaults(m_options, count); }

const CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const {
    for (int64_t f = 0; f < m_files.Length(); ++f) {
        const CExtensionFile* file = m_files[f];
        for (int64_t i = 0; i < file->m_functions.Length(); ++i)
            if (SameText(file->m_functions[i]->m_name, name)) return file->m_functions[i];
    }
    return nullptr;
}

const CExtensionFunction* CExtensionPackage::FindFunctionById(int32_t id) const {
    for (int64_t f = 0; f < m_files.Length(); ++f) {
        const CExtensionFile* file = m_files[f];
        for (int64_t i = 0; i < file->m_functions.Length(); ++i)
            if (file->m_functions[i]->m_id == id) return file->m_functions[i];
    }
    return nullptr;
}

const CExtensionOption* CExtensionPackage::FindOption(const char* name) const {
    for (int64_t i = 0; i < m_options.Length(); ++i)
        if (SameText(m_options[i]->m_name, name)) return m_options[i];
    return nullptr;
}

ExtensionState& Extensions() { return g_extensions; }

// Emptying both id tables makes Extension_CallFunction refuse every id until the packages are
// prepared again. Pointers handed out by the lookups must not be used after this.
void Extension_FreePackages() {
    g_extensions.packages.Clear();
    g_extensions.externals.Clear();
    g_extensions.externalCount = 0;
    g_extensions.highestId = 0;
    g_extensions.libraryIndex = {};
    g_extensions.kinds = {};
}

int32_t Extension_PackageCount() { return static_cast<int32_t>(g_extensions.packages.Length()); }

// A null answer has two causes, a bad index or an empty slot; callers that must tell them apart
// test the index themselves, as the option functions do.
const CExtensionPackage* Extension_GetPackage(int32_t index) {
    if (index < 0 || index >= Extension_PackageCount()) return nullptr;
    return g_extensions.packages[index];
}

int32_t Extension_FindPackage(const char* name) {
    for (int32_t i = 0; i < Extension_PackageCount(); ++i) {
        const CExtensionPackage* package = g_extensions.packages[i];
        if (package != nullptr && SameText(package->m_name, name)) return i;
    }
    return -1;
}

int32_t Extension_LookupFunctionId(const char* name) {
    for (int32_t i = 0; i < Extension_PackageCount(); ++i) {
        const CExtensionPackage* package = g_extensions.packages[i];
        if (package == nullptr) continue;
        const CExtensionFunction* found = package->FindFunction(name);
        // A match with a negative id ends the search of its own package only. With id -1 in
        // package 0 and id 7 in package 1, the answer is 7.
        if (found != nullptr && found->m_id >= 0) return found->m_id;
    }
    return -1;
}

int32_t Extension_LookupArgumentCount(int32_t id) {
    // -100 stands apart from -1, which is a real count meaning any number of arguments.
    int32_t answer = -100;
    for (int32_t i = 0; i < Extension_PackageCount(); ++i) {
        const CExtensionPackage* package = g_extensions.packages[i];
        if (package == nullptr) continue;
        const CExtensionFunction* found = package->FindFunctionById(id);
        if (found == nullptr) continue;
        if (found->m_argumentCount >= 0) return found->m_argumentCount;
        // A negative count is kept only as a fallback: -1 in package 0 and 2 in package 1 give 2,
        // while -1 alone gives -1.
        answer = found->m_argumentCount;
    }
    return answer;
}

const CExtensionFunction* Extension_FunctionById(int32_t id) {
    for (int32_t i = 0; i < Extension_PackageCount(); ++i) {
        const CExtensionPackage* package = g_extensions.packages[i];
        if (package == nullptr) continue;
        if (const CExtensionFunction* found = package->FindFunctionById(id)) return found;
    }
    return nullptr;
}

int32_t Extension_GetOptionCount(int32_t index) {
    if (index < 0 || index >= Extension_PackageCount()) return -1;
    const CExtensionPackage* package = g_extensions.packages[index];
    // An empty slot is inside the table, so it counts 0 options rather than -1.
    return package != nullptr ? static_cast<int32_t>(package->m_options.Length()) : 0;
}

void Extension_GetOptionNames(int32_t index, RValue* result) {
    if (index < 0 || index >= Extension_PackageCount()) {
        RValue_SetUndefined(result);
        return;
    }
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    // The array is stored before the slot is examined, so an empty slot yields an empty array, not
    // undefined.
    RValue_SetArray(result, array);
    const CExtensionPackage* package = g_extensions.packages[index];
    if (package == nullptr) return;
    for (int64_t i = 0; i < package->m_options.Length(); ++i) {
        RValue name;
        RValue_InitUndefined(&name);
        // An unnamed option still adds an entry, which keeps positions in the array equal to
        // option positions.
        RValue_SetString(&name, package->m_options[i]->m_name != nullptr ? package->m_options[i]->m_name : "");
        RefDynamicArray_Push(array, &name);
        RValue_SetUndefined(&name);
    }
}

void Extension_GetOptionValue(int32_t index, const char* name, RValue* result) {
    // Cleared first, so that an empty slot, an unknown name and an unknown type all leave
    // undefined.
    RValue_SetUndefined(result);
    const CExtensionPackage* package = Extension_GetPackage(index);
    if (package == nullptr) return;
    const CExtensionOption* option = package->FindOption(name);
    if (option == nullptr) return;
    const char* value = option->m_value != nullptr ? option->m_value : "";
    switch (option->m_type) {
    case EXTENSION_OPTION_BOOL:
        // The comparison is exact: "true" and "1" both read as false.
        RValue_SetBool(result, std::strcmp(value, "True") == 0);
        break;
    case EXTENSION_OPTION_NUMBER:
        // Reading as float first rounds the value: "0.1" arrives as about 0.100000001. Text that
        // does not start with a number gives 0.
        RValue_SetReal(result, static_cast<double>(std::strtof(value, nullptr)));
        break;
    case EXTENSION_OPTION_STRING:
        RValue_SetString(result, value);
        break;
    default:
        break;
    }
}

void Extension_GetOptions(int32_t index, RValue* result) {
    if (index < 0 || index >= Extension_PackageCount()) {
        RValue_SetUndefined(result);
        return;
    }
    RValue_SetUndefined(result);
    CVObjectBase* object = RValue_NewStruct(result);
    result->flags = 0;
    InitPlainObject(&object);
    // Keeps the struct from being collected while members are added. The root is taken after
    // InitPlainObject because that call receives the pointer's address.
    GCRootScope root(object);
    const CExtensionPackage* package = g_extensions.packages[index];
    if (package == nullptr) return;
    for (int64_t i = 0; i < package->m_options.Length(); ++i) {
        const char* name = package->m_options[i]->m_name;
        // A member needs a name, so unnamed options are left out here, unlike in
        // Extension_GetOptionNames.
        if (name == nullptr) continue;
        RValue value;
        RValue_InitUndefined(&value);
        // The value is looked up by name, not taken from option i. With two options "a" holding 1
        // and 2, both passes write 1, so the first one wins.
        Extension_GetOptionValue(index, name, &value);
        object->SetMemberValue(name, &value, kOptionMemberAttributes);
        RValue_SetUndefined(&value);
    }
}
