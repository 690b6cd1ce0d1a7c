/*
 * Keeps exports of native libraries as indexed records and calls them with script values.
 * DLL_Define checks the signature, maps the library name to a full path, reuses or opens the
 * module, finds or adds the record and picks its call shape; DLL_Call takes the index it returns.
 * A call either spreads its arguments over parallel arrays of numbers and texts for the shape, or
 * hands the script values straight to an export with the engine's signature. Library code runs
 * inside a LibraryCallScope, which must close before LibraryErrors_RaiseHeld can raise a held
 * error.
 */
#include "system/extensions/external_functions.h"

#include <cstdio>
#include <cstring>

#include "data/ds/native_entry_points.h"
#include "data/ds/text/async_maps.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_areas.h"
#include "foundation/files/full_path.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/text/console.h"
#include "objects/events/async_requests.h"
#include "platform/dynlib/dynlib.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "system/extension_interface.h"
#include "system/extensions/extension_packages.h"
#include "system/extensions/library_errors.h"

namespace {

// The engine's own signature, as a Windows build decorates it and as g++ mangles it.
constexpr const char* kEngineDecoration = "?%s@@YAXAEAURValue@@PEAVCInstance@@1HPEAU1@@Z";
// The mangled form carries the length of the name before the name, so it takes two values where
// the Windows form takes one.
constexpr const char* kEngineMangling = "_Z%zu%sR6RValueP9CInstanceS2_iPS_";

using EngineSignature = void (*)(RValue& result, CVObjectBase* self, CVObjectBase* other, int argumentCount,
                                 RValue* arguments);

// Both accessors return references, so growing the table or raising the count in AddRecord changes
// the extensions' record itself.
cOwningArrayDelete<DLL_RFunction*>& ExternalTable() { return Extensions().externals; }
int32_t& ExternalCount() { return Extensions().externalCount; }

// The full path of a library name in the game's folder, or false (with the reason) when the name
// may not name one there.
bool MapLibraryName(const char* name, char* path, int32_t pathBytes, const char** refusal) {
    *refusal = "libraries are loaded only from inside the game's folder";
    // Judges the name as text before it is resolved; an empty name is refused here because
    // DLL_NameStaysInFolder accepts it.
    if (name[0] == '\0' || !DLL_NameStaysInFolder(name)) return false;
    ResolveBundlePath(path, pathBytes, name);
    const char* gameFolder = GameSettings_GameFolder();
    if (path[0] == '\0' || Path_InFolder(path, gameFolder) == nullptr) return false;
    const char* saveFolder = GameSettings_SaveFolder();
    // The save folder may lie inside the game's folder, where the check above lets it through. An
    // empty setting skips this test.
    if (saveFolder[0] != '\0' && Path_InFolder(path, saveFolder) != nullptr) {
        *refusal = "libraries are not loaded from the save folder";
        return false;
    }
    return true;
}

// The error console gets the one line a failed load has always printed; the loader's reason, which
// a developer looking into it wants, goes to the debug console.
void ReportLoadFailure(const char* path, int32_t code, const char* reason) {
    ErrorConsole->Output("LoadLibraryW %s failed with error code %d\n", path, code);
    DebugConsole->Output("%s\n", reason);
}

// The module of the last record of that path; null when none holds a loaded one.
DynLib* LoadedModule(const char* path) {
    // A later record overrides an earlier one even when its module is null, in which case
    // DLL_Define opens the library again.
    DynLib* module = nullptr;
    bool found = false;
    for (int32_t i = 0; i < ExternalCount(); ++i) {
        if (std::strcmp(ExternalTable()[i]->m_fileName, path) != 0) continue;
        module = ExternalTable()[i]->m_module;
        found = true;
    }
    return found ? module : nullptr;
}

// Compares path and export name exactly, case included; the last match wins and -1 means none.
int32_t FindRecord(const char* path, const char* exportName) {
    int32_t index = -1;
    for (int32_t i = 0; i < ExternalCount(); ++i)
        if (std::strcmp(ExternalTable()[i]->m_fileName, path) == 0 && std::strcmp(ExternalTable()[i]->m_exportName, exportName) == 0)
            index = i;
    return index;
}

// The export under the three forms in turn.
void* Resolve(DynLib* module, const char* exportName, int32_t argumentCount, const int32_t* kinds, int32_t* form) {
    // The order matters: the first name found fixes the form, and the form decides how DLL_Call
    // passes the arguments.
    if (void* entry = DynLib_Find(module, exportName)) {
        *form = EXTERNAL_FORM_PLAIN;
        return entry;
    }
    char name[1024];
    DLL_DecoratedName(exportName, argumentCount, kinds, name, sizeof name);
    if (void* entry = DynLib_Find(module, name)) {
        *form = EXTERNAL_FORM_DECORATED;
        return entry;
    }
    *form = EXTERNAL_FORM_ENGINE;
    // Both spellings of the engine's signature share one form. It is set even if neither is found,
    // but AddRecord drops it when the entry is null.
    std::snprintf(name, sizeof name, kEngineDecoration, exportName);
    if (void* entry = DynLib_Find(module, name)) return entry;
    DLL_EngineSignatureName(exportName, name, sizeof name);
    return DynLib_Find(module, name);
}

int32_t AddRecord(DynLib* module, const char* path, const char* exportName, int32_t argumentCount,
                  const int32_t* kinds) {
    int32_t form = EXTERNAL_FORM_PLAIN;
    void* entry = Resolve(module, exportName, argumentCount, kinds, &form);
    // Nothing has been allocated or counted yet, so an export that does not resolve leaves the
    // table unchanged.
    if (entry == nullptr) return -1;
    const int32_t index = ExternalCount();
    // Grows five slots at a time, so the length can run ahead of the count.
    if (index >= ExternalTable().Length()) ExternalTable().SetLength(index + 5);
    auto* record = new DLL_RFunction();
    // The record needs copies of its own: the path is a local buffer of DLL_Define. The destructor
    // frees both.
    record->m_fileName = String_Duplicate(path);
    record->m_exportName = String_Duplicate(exportName);
    record->m_module = module;
    record->m_entry = entry;
    record->m_form = form;
    ExternalTable()[index] = record;
    ++ExternalCount();
    return index;
}

// The double of an argument: the kinds `ArgGetReal` reads as numbers, read as it reads them (in
// place, on the call's hot path); any other kind 0.
double NumberOf(const RValue* argument) {
    switch (RValue_Kind(argument)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return argument->real;
    case KIND_INT32:
    case KIND_REF:
        return argument->i32;
    case KIND_INT64:
        // Whole numbers beyond 2^53 can lose their last digits: 9007199254740993 becomes
        // 9007199254740992.
        return static_cast<double>(argument->i64);
    default:
        return 0.0;
    }
}

} // namespace

bool DLL_NameStaysInFolder(const char* name) {
    // Testing for an empty name first keeps the read of name[1] inside the string.
    if (name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':')) return false;
    for (const char* part = name; *part != '\0';) {
        const size_t length = std::strcspn(part, "/\\");
        // Only a part that is exactly two dots is refused: "a/../b" fails, while "a..b" and "..."
        // pass.
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        part += length;
        // Steps over one separator but never over the terminator, which ends the loop.
        if (*part != '\0') ++part;
    }
    return true;
}

// The module is not closed here, since several records can share it; DLL_Free does that.
DLL_RFunction::~DLL_RFunction() {
    MemoryManager_Free(m_fileName);
    MemoryManager_Free(m_exportName);
}

void DLL_DecoratedName(const char* name, int32_t argumentCount, const int32_t* argumentKinds, char* out,
                       int32_t outBytes) {
    int32_t bytes = 0;
    // Without kinds all arguments count as numbers. A number and a text for "Foo" take 8 + 4 bytes
    // and give "_Foo@12".
    for (int32_t a = 0; a < argumentCount; ++a) bytes += argumentKinds != nullptr && argumentKinds[a] != 0 ? 4 : 8;
    std::snprintf(out, static_cast<size_t>(outBytes), "_%s@%d", name, bytes);
}

// "Foo" gives "_Z3FooR6RValueP9CInstanceS2_iPS_".
void DLL_EngineSignatureName(const char* name, char* out, int32_t outBytes) {
    std::snprintf(out, static_cast<size_t>(outBytes), kEngineMangling, std::strlen(name), name);
}

namespace {

// A library that posts asynchronous events of its own learns how from its "RegisterCallbacks"
// export, on every definition, so that a redefinition after the library was reloaded hands the
// routines to the new copy.
void HandOverCallbacks(const DLL_RFunction* record) {
    if (record->m_module == nullptr || record->m_entry == nullptr || record->m_exportName == nullptr) return;
    // Matches the text anywhere in the export name, so a prefix or suffix does not prevent the
    // hand-over.
    if (std::strstr(record->m_exportName, "RegisterCallbacks") == nullptr) return;
    {
        const LibraryCallScope call;
        reinterpret_cast<CVRegisterCallbacks>(record->m_entry)(QueueAsyncEvent, CreateDsMap, DsMap_AddReal,
                                                               DsMap_AddString);
    }
    LibraryErrors_RaiseHeld();
}

} // namespace

int32_t DLL_Define(const char* fileName, const char* exportName, int32_t, int32_t argumentCount,
                   const int32_t* argumentKinds, bool textResult) {
    if (exportName == nullptr) exportName = "";
    // The signature is checked before the library is touched, so a refused definition loads
    // nothing.
    if (argumentCount > kExternalMostArguments) {
        OutputConsole->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                              exportName, argumentCount);
        return -1;
    }
    // Past four arguments the only shapes are those made of doubles, so a single text rules the
    // definition out.
    if (argumentCount > kExternalMostMixedArguments) {
        for (int32_t a = 0; a < argumentCount; ++a) {
            if (argumentKinds != nullptr && argumentKinds[a] != 0) {
                OutputConsole->Output(
                    "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                    exportName);
                return -1;
            }
        }
    }
    if (fileName == nullptr) fileName = "";
    char path[kResolvedPathBytes];
    const char* refusal = nullptr;
    if (!MapLibraryName(fileName, path, sizeof path, &refusal)) {
        char reason[kResolvedPathBytes + 128];
        std::snprintf(reason, sizeof reason, "Refusing to load %s: %s", fileName, refusal);
        // Reports the name as given, because the path may not have been filled in, and uses the
        // code of a missing file.
        ReportLoadFailure(fileName, kDynLibFileNotFound, reason);
        return -1;
    }
    DynLib* module = LoadedModule(path);
    if (module == nullptr) {
        int32_t code = 0;
        char reason[1024];
        module = DynLib_OpenCandidates(path, &code, reason, sizeof reason);
        if (module == nullptr) {
            ReportLoadFailure(path, code, reason);
            return -1;
        }
    }
    int32_t index = FindRecord(path, exportName);
    // An export already on record keeps its index and is not resolved again; the fields below are
    // rewritten, so calls through an index handed out earlier follow the new signature.
    if (index < 0) index = AddRecord(module, path, exportName, argumentCount, argumentKinds);
    if (index < 0) return -1;
    DLL_RFunction* record = ExternalTable()[index];
    record->m_argumentCount = argumentCount;
    // Clears the kinds past the count, so none survive from an earlier, longer definition; null
    // kinds mean all numbers.
    for (int32_t a = 0; a < kExternalArgumentKinds; ++a)
        record->m_argumentKinds[a] = a < argumentCount && argumentKinds != nullptr ? argumentKinds[a] : 0;
    record->m_resultKind = textResult ? 1 : 0;
    // Reads the record's own copy of the kinds, which exists even when the caller passed null.
    record->m_shape = ExternalShape_Select(argumentCount, record->m_argumentKinds, textResult);
    // Comes last because it can raise an error that the library caused; the record is complete by
    // then.
    HandOverCallbacks(record);
    return index;
}

void DLL_Call(CVObjectBase* self, CVObjectBase* other, int32_t index, int32_t argumentCount, RValue* arguments,
              RValue* result) {
    // Set first so that each early return answers 0, and so does a call whose held error is raised
    // before an answer is stored.
    RValue_SetReal(result, 0.0);
    if (index < 0 || index >= ExternalCount()) return;
    const DLL_RFunction* record = ExternalTable()[index];
    if (record->m_module == nullptr) return;
    // This form receives the count and the values themselves, so neither the count check nor the
    // conversion below applies.
    if (record->m_form == EXTERNAL_FORM_ENGINE) {
        {
            const LibraryCallScope call;
            reinterpret_cast<EngineSignature>(record->m_entry)(*result, self, other, argumentCount, arguments);
        }
        LibraryErrors_RaiseHeld();
        return;
    }
    // Equal counts also keep the loop within the two arrays, as DLL_Define admits no more than 16
    // arguments.
    if (argumentCount != record->m_argumentCount || record->m_shape == nullptr) return;
    double numbers[kExternalMostArguments];
    const char* texts[kExternalMostArguments];
    for (int32_t a = 0; a < argumentCount; ++a) {
        const RValue* argument = &arguments[a];
        // Both arrays get an entry for each argument, whatever its declared kind; the shape reads
        // the one its parameter type needs.
        numbers[a] = NumberOf(argument);
        // A pointer value passes its pointer as it is; any other value that is no text passes an
        // empty text, as a library reading the text it declared expects one.
        if (argument->kind == KIND_PTR)
            texts[a] = static_cast<const char*>(argument->ptr);
        else if (RValue_Kind(argument) == KIND_STRING && argument->str != nullptr && argument->str->text != nullptr)
            texts[a] = argument->str->text;
        else
            texts[a] = "";
    }
    if (g_CommandLine.extensionCallsOff) return;
    ExternalAnswer answer{};
    {
        const LibraryCallScope call;
        answer = record->m_shape(record->m_entry, numbers, texts);
    }
    // Stands outside the braces because an error stays held while the scope is open.
    LibraryErrors_RaiseHeld();
    if (record->m_resultKind == 0) {
        // Storing the double is enough, as the result was made a number at the top.
        result->real = answer.number;
        return;
    }
    // A null answer still goes through a string record, so the result does not stay the number 0.
    if (answer.text != nullptr)
        RValue_SetString(result, answer.text);
    else
        RValue_SetStringRecord(result, RefString_Create(nullptr));
}

void DLL_Free(const char* fileName) {
    if (fileName == nullptr) return;
    bool unloaded = false;
    for (int32_t i = 0; i < ExternalCount(); ++i) {
        DLL_RFunction* record = ExternalTable()[i];
        if (record->m_module == nullptr || std::strcmp(record->m_fileName, fileName) != 0) continue;
        // Records of one path share a module, so it is closed once, at the first match, and the
        // others only drop their pointer. Records freed before are skipped, so a repeated call
        // closes nothing.
        if (!unloaded) DynLib_Close(record->m_module);
        unloaded = true;
        record->m_module = nullptr;
    }
}

DLL_RFunction* DLL_GetFunction(int32_t index) {
    if (index < 0 || index >= ExternalTable().Length()) return nullptr;
    return ExternalTable()[index];
}

int32_t DLL_Count() { return ExternalCount(); }
