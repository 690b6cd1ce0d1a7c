#include "system/extensions/extension_lifetime.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/gc/root_stack.h"
#include "script/values/value.h"
#include "system/extensions/extension_packages.h"
#include "system/extension_interface.h"
#include "system/extensions/external_functions.h"
#include "system/extensions/library_errors.h"
#include "system/system_hooks.h"

namespace {

constexpr const char* kReservedPackage = "CorvelGames";

bool IsReserved(const CExtensionPackage* package) {
    return package->m_internalName != nullptr && std::strcmp(package->m_internalName, kReservedPackage) == 0;
}

// A file of script code: the three characters after its name's last '.' are "vtl".
bool IsScriptFile(const char* fileName) {
    if (fileName == nullptr) return false;
    const char* dot = std::strrchr(fileName, '.');
    return dot != nullptr && std::strncmp(dot + 1, "vtl", 3) == 0;
}

// Calls `visit` for every file of every package in table order; reserved packages only when asked.
template <typename Visit>
void ForEachFile(bool withReserved, Visit visit) {
    ExtensionState& state = Extensions();
    for (int64_t p = 0; p < state.packages.Length(); ++p) {
        CExtensionPackage* package = state.packages[p];
        if (package == nullptr || (!withReserved && IsReserved(package))) continue;
        for (int64_t f = 0; f < package->m_files.Length(); ++f)
            if (package->m_files[f] != nullptr) visit(package, package->m_files[f]);
    }
}

void DefineFunctions(CExtensionPackage* package, CExtensionFile* file) {
    ExtensionState& state = Extensions();
    if (IsScriptFile(file->m_fileName)) return;
    for (int64_t i = 0; i < file->m_functions.Length(); ++i) {
        CExtensionFunction* function = file->m_functions[i];
        if (function == nullptr) continue;
        function->m_package = package;
        // Ids below 0 have no place in the tables.
        if (function->m_id < 0) continue;
        int32_t kinds[kExternalArgumentKinds];
        for (int32_t a = 0; a < kExternalArgumentKinds; ++a)
            kinds[a] = function->ArgumentType(a) == EXTENSION_TYPE_STRING ? 1 : 0;
        const int32_t index = DLL_Define(file->m_fileName, function->m_externalName, function->m_kind == 12 ? 0 : 1,
                                         function->m_argumentCount, kinds,
                                         function->m_returnType == EXTENSION_TYPE_STRING);
        state.libraryIndex[static_cast<size_t>(function->m_id)] = index;
        state.kinds[static_cast<size_t>(function->m_id)] = 0;
    }
}

// The names a library's entry point is exported under, tried in this order: the three a Windows
// build decorates (void, bool and double results), the plain C name, and the names g++ gives the
// routine with either spelling of the 64-bit size (g++ leaves the result out of a name).
constexpr const char* kEntryPointNames[] = {
    "?CVExtensionInitialise@@YAXPEBUCVKestleInterface@@_K@Z",
    "?CVExtensionInitialise@@YA_NPEBUCVKestleInterface@@_K@Z",
    "?CVExtensionInitialise@@YANPEBUCVKestleInterface@@_K@Z",
    "CVExtensionInitialise",
    "_Z21CVExtensionInitialisePK17CVKestleInterfacem",
    "_Z21CVExtensionInitialisePK17CVKestleInterfacey",
};

using EntryPoint = void (*)(const CVKestleInterface* table, uint64_t size);

// Hands a library its table of engine routines through the first entry point it exports. Without
// a filler installed no entry is even looked for: a library is never handed a table it cannot use.
void InitialiseLibrary(CExtensionPackage*, CExtensionFile* file) {
    const ExtensionInterfaceFill fill = SystemHooks_Get().fillExtensionInterface;
    if (fill == nullptr || IsScriptFile(file->m_fileName)) return;
    const DLL_RFunction* entry = nullptr;
    for (const char* name : kEntryPointNames) {
        const int32_t index = DLL_Define(file->m_fileName, name, 0, 0, nullptr, false);
        if (index >= 0) {
            entry = DLL_GetFunction(index);
            break;
        }
    }
    if (entry == nullptr || entry->m_entry == nullptr) return;
    // The table lives on this frame for the call only: a library that calls later keeps a copy.
    CVKestleInterface table{};
    fill(&table);
    {
        const LibraryCallScope call;
        reinterpret_cast<EntryPoint>(entry->m_entry)(&table, CV_KESTLE_INTERFACE_SIZE);
    }
    LibraryErrors_RaiseHeld();
}

// Runs one initialisation or final function of a file; false (after the report) when it names
// neither a script nor a function of the file's package.
bool RunFileFunction(const CExtensionPackage* package, const char* name, const char* missing, int32_t objectIndex,
                     RValue* result) {
    // The collector owns instances: the temporary one is held while its function runs, and let go
    // after it, so that a method the code bound to it may outlive the code.
    auto* temporary = new CInstance(0.0f, 0.0f, 0, objectIndex, false);
    const GCRootScope held(temporary);
    const int32_t script = Script_Find(("vtl_Script_" + std::string(name)).c_str());
    if (script >= 0) {
        ScriptArgumentRecord none{0, nullptr};
        return Script_Execute(script, temporary, temporary, 0, result, &none);
    }
    const CExtensionFunction* function = package->FindFunction(name);
    if (function == nullptr) {
        ReportRuntimeError(missing, name);
        return false;
    }
    const ExtensionState& state = Extensions();
    const int32_t id = function->m_id;
    if (id >= 0 && id < static_cast<int32_t>(state.kinds.size()) && state.kinds[static_cast<size_t>(id)] == 0)
        DLL_Call(temporary, temporary, state.libraryIndex[static_cast<size_t>(id)], 0, nullptr, result);
    return true;
}

using FileName = char* CExtensionFile::*;

bool RunAll(FileName which, const char* missing, int32_t objectIndex) {
    RValue result;
    RValue_InitUndefined(&result);
    RValue_SetReal(&result, 0.0);
    bool ran = true;
    ExtensionState& state = Extensions();
    for (int64_t p = 0; ran && p < state.packages.Length(); ++p) {
        const CExtensionPackage* package = state.packages[p];
        if (package == nullptr) continue;
        for (int64_t f = 0; ran && f < package->m_files.Length(); ++f) {
            const CExtensionFile* file = package->m_files[f];
            if (file == nullptr || file->*which == nullptr || (file->*which)[0] == '\0') continue;
            RValue_SetUndefined(&result);
            ran = RunFileFunction(package, file->*which, missing, objectIndex, &result);
        }
    }
    RValue_SetUndefined(&result);
    return ran;
}

} // namespace

bool Extension_Prepare() {
    ExtensionState& state = Extensions();
    int32_t highest = 0;
    ForEachFile(false, [&](CExtensionPackage*, CExtensionFile* file) {
        for (int64_t i = 0; i < file->m_functions.Length(); ++i)
            if (file->m_functions[i] != nullptr) highest = std::max(highest, file->m_functions[i]->m_id);
    });
    state.highestId = highest;
    state.libraryIndex.assign(static_cast<size_t>(highest) + 1, -1);
    state.kinds.assign(static_cast<size_t>(highest) + 1, -1);
    ForEachFile(false, [](CExtensionPackage* package, CExtensionFile* file) {
        DefineFunctions(package, file);
        InitialiseLibrary(package, file);
    });
    return true;
}

bool Extension_RunInit() {
    return RunAll(&CExtensionFile::m_initFunction, "Could not locate initialization function %s", Object_Count());
}

bool Extension_RunFinal() {
    return RunAll(&CExtensionFile::m_finalFunction, "Could not locate finalization function %s", 0);
}
