// Feeds arbitrary bytes to the package reader: the header scan and the chunk walk must refuse
// anything damaged without reading or writing outside the image, and what they accept (code
// entries, scripts, code locals, resolved chains) must be usable as it stands. The same bytes
// are also read as a debug-symbol file. Each image is a block of exactly the input's size, so
// the sanitizer sees an access even one byte past the end.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "fuzz_engine.h"
#include "game/lifecycle.h"
#include "game/package/gen8_header.h"
#include "game/package/package_file.h"
#include "game/package/package_loader.h"
#include "game/start/game_options.h"
#include "game/start/languages.h"
#include "game/tags/tag_manager.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_locals.h"
#include "script/calls/code_table.h"
#include "script/calls/scripts.h"
#include "script/package/debug_symbols.h"
#include "script/package/load_error.h"
#include "script/package/package_data.h"
#include "script/package/string_table.h"
#include "script/vm/vm_buffer.h"

namespace {

volatile uint32_t g_sink;

// A missing name fails the load here instead of ending the process.
void StayAlive(int) {}

void Touch(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += p[i];
    g_sink = sum;
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    Game_SetLoadErrorExitHook(StayAlive);
    BuiltinVariable_Add("test_speed", nullptr, nullptr);
}

// The names the seed packages use, so that their chains are walked and patched. The built-in
// table goes with each package, so every input registers them again (after the header scan's
// families, as a test would).
void RegisterSeedNames() {
    for (const char* name : {"show_debug_message", "test_fn_a", "test_fn_b"}) {
        int32_t index;
        if (!Function_Find(name, &index)) Function_Add(name, Function_NotAvailable, -1);
    }
}

// Everything the scan accepted about the code is read back in full.
void ReadCode() {
    for (uint32_t i = 0; i < g_Package.codeCount && i < 4096; ++i) {
        CCode code(static_cast<int32_t>(i), 0);
        if (code.m_name != nullptr) Touch(code.m_name, std::strlen(code.m_name));
        if (code.m_bytecode != nullptr) Touch(code.m_bytecode->m_data, static_cast<size_t>(code.m_bytecode->m_size));
        if (code.m_debugInfo != nullptr) Touch(code.m_debugInfo->m_data, static_cast<size_t>(code.m_debugInfo->m_size));
        if (code.m_sourceText != nullptr) Touch(code.m_sourceText, std::strlen(code.m_sourceText));
    }
    Code_Add(0, 0);
    Code_Add(-1, 0);
}

void ReadScriptsAndLocals() {
    for (int32_t i = 0; i < Script_Count(); ++i) {
        if (CScript* s = Script_GetScript(i)) {
            if (s->m_name != nullptr) Touch(s->m_name, std::strlen(s->m_name));
            if (s->m_sourceText != nullptr) Touch(s->m_sourceText, std::strlen(s->m_sourceText));
        }
    }
    for (int32_t i = 0; i < CodeLocals_Count(); ++i) {
        const CodeLocalsRecord* r = CodeLocals_Get(i);
        for (int32_t k = 0; k < r->localCount; ++k) {
            if (r->localNames[k] != nullptr) Touch(r->localNames[k], std::strlen(r->localNames[k]));
        }
    }
}

// The options, languages and tags that were read are readable in full.
void ReadSettings() {
    for (int32_t i = 0; i < g_Options.constantCount; ++i) {
        for (const char* text : {g_Options.constants[i].name, g_Options.constants[i].value}) {
            if (text != nullptr) Touch(text, std::strlen(text));
        }
    }
    for (int32_t i = 0; i < Language_KeyCount(); ++i) {
        for (const char* text : {Language_KeyName(i), Language_Text(i)}) {
            if (text != nullptr) Touch(text, std::strlen(text));
        }
    }
    const char* names[] = {"a", "enemy"};
    int32_t count = 0;
    int32_t* ids = Tags_GetAssetIds(names, 2, -1, &count);
    for (int32_t i = 0; i < count; ++i) {
        if (const AssetTagList* list = Tags_GetAssetTags(ids[i], 1)) {
            for (int32_t k = 0; k < list->count; ++k) {
                if (list->names[k] != nullptr) Touch(list->names[k], std::strlen(list->names[k]));
            }
        }
    }
    MemoryManager_Free(ids);
}

void ReadDebugSymbols(const uint8_t* data, size_t size) {
    auto* file = static_cast<uint8_t*>(MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, false));
    if (size > 0) std::memcpy(file, data, size);
    if (DebugSymbols_Read(file, static_cast<uint32_t>(size), true)) {
        for (int32_t i = -1; i < 64; ++i) {
            if (const uint8_t* record = DebugInfo_ForCode(i)) {
                uint32_t words;
                std::memcpy(&words, record, 4);
                Touch(record, 4 + 4ull * words);
            }
            if (const char* text = DebugSymbols_SourceText(i)) Touch(text, std::strlen(text));
        }
    }
    DebugSymbols_Free();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    Fuzz_SilenceConsoles();
    Setup();
    ReadDebugSymbols(data, size);

    auto* image = static_cast<uint8_t*>(MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, false));
    if (size > 0) std::memcpy(image, data, size);
    auto length = static_cast<uint32_t>(size);

    if (GetHeaderInformation(image, length)) {
        // What the scan kept must be readable as it stands.
        for (uint32_t i = 0; i < Strings_Count(); ++i) {
            if (const char* text = Strings_Get(i)) (void)std::strlen(text);
        }
        if (g_GameHeader.fileName != nullptr) (void)std::strlen(g_GameHeader.fileName);
    }
    RegisterSeedNames();
    // The walk checks the container on its own, scanned or not.
    LoadGameChunks(image, length);
    ReadCode();
    ReadScriptsAndLocals();

    ReadSettings();

    // Everything the package left goes with it, the built-in table included, so inputs do not
    // pile up registrations.
    Lifecycle_PackageGone();
    MemoryManager_Free(image);
    return 0;
}
