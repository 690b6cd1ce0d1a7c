#include "packbuilder/code_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "game/package/gen8_header.h"
#include "packbuilder/builtin_table.h"
#include "packbuilder/extensions_writer.h"
#include "packbuilder/package.h"
#include "packbuilder/scripts_writer.h"
#include "script/builtins/builtin_functions.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/vm_buffer.h"

namespace packbuilder {

namespace {

std::string At(const CodeEntry& entry, int line, const std::string& what) {
    return "code " + entry.name + ": line " + std::to_string(line) + ": " + what;
}

bool IsScript(const Package& package, const std::string& name) {
    const auto* scripts = dynamic_cast<const ScriptsWriter*>(package.FindChunk(TagFromText("SCPT")));
    if (scripts == nullptr) return false;
    for (const ScriptEntry& script : scripts->scripts) {
        if (script.name == name) return true;
    }
    return false;
}

bool IsExtensionFunction(const Package& package, const std::string& name) {
    const auto* extensions = dynamic_cast<const ExtensionsWriter*>(package.FindChunk(TagFromText("EXTN")));
    if (extensions == nullptr) return false;
    for (const ExtensionPackageEntry& extension : extensions->packages) {
        for (const ExtensionFileEntry& file : extension.files) {
            for (const ExtensionFunctionEntry& function : file.functions) {
                if (function.name == name) return true;
            }
        }
    }
    return false;
}

std::string Arguments(int32_t count) { return std::to_string(count) + (count == 1 ? " argument" : " arguments"); }

// The warning of a call with a count the built-in does not take.
std::string CountDoubt(const std::string& name, const BuiltinSignature& builtin, int32_t called) {
    std::string takes;
    if (builtin.leastArguments == builtin.argumentCount && builtin.mostArguments == builtin.argumentCount) {
        takes = " is registered with " + Arguments(builtin.argumentCount);
    } else if (builtin.mostArguments == 0) {
        takes = " takes no arguments";
    } else if (builtin.leastArguments == builtin.mostArguments) {
        takes = " takes " + Arguments(builtin.leastArguments);
    } else {
        takes = " takes " + std::to_string(builtin.leastArguments) +
                (builtin.mostArguments == builtin.leastArguments + 1 ? " or " : " to ") +
                std::to_string(builtin.mostArguments) + " arguments";
    }
    std::string doubt = name + takes + ", called with " + std::to_string(called);
    const BuiltinReference* reference = Builtin_Reference(name);
    if (reference != nullptr && !reference->forms.empty())
        doubt += "; the reference gives " + reference->forms + " (" + reference->page + ")";
    return doubt;
}

} // namespace

bool CheckCodeCalls(const Package& package, const CodeEntry& entry, const AssembledCode& code, std::string* error,
                    std::vector<std::string>* warnings) {
    if (package.FindChunk(TagFromText("FUNC")) == nullptr) return true;
    const Gen8Header& header = package.Header();
    const bool newer = header.version >= GEN8_FIRST_CURRENT_LAYOUT && header.format >= 2;
    for (const CodeReference& ref : code.references) {
        if (ref.kind != CodeOccurrence::FUNCTION) continue;
        // Scripts come first at load, then extension functions, then built-ins.
        if (IsScript(package, ref.name) || IsExtensionFunction(package, ref.name)) continue;
        const std::vector<std::string>& own = package.ProgramFunctions();
        if (std::find(own.begin(), own.end(), ref.name) != own.end()) continue;
        // A program that builds packages and plays them itself (a test program) registers its
        // own functions in the running table before it builds.
        int32_t running = -1;
        if (Function_Find(ref.name.c_str(), &running)) continue;
        BuiltinSignature builtin = Builtin_Lookup(ref.name, newer);
        if (!builtin.found) {
            *error = At(entry, ref.line,
                        "unknown function " + ref.name + " (no script, extension function or built-in of that name)");
            return false;
        }
        // The engine passes a built-in what the call pushed and lets the routine judge, and games
        // call several with optional arguments the table does not count; so another count is a
        // doubt, not a refusal. The helpers named "@@...@@" take what their compiler gives them.
        if (!builtin.Accepts(ref.arguments) && ref.name.rfind("@@", 0) != 0) {
            warnings->push_back(At(entry, ref.line, CountDoubt(ref.name, builtin, ref.arguments)));
        }
    }
    return true;
}

bool CheckCodeStack(const CodeEntry& entry, const AssembledCode& code, uint32_t start, std::string* error) {
    const size_t size = code.bytes.size();
    // The buffer owns a copy of its own, which it frees; the check's arrays go with it.
    auto* data = static_cast<uint8_t*>(MEMORY_ALLOC(size > 0 ? size : 1));
    if (size > 0) std::memcpy(data, code.bytes.data(), size);
    VMBuffer buffer(data, static_cast<int32_t>(size));
    PredecodeFault fault;
    if (VM_PrepareCode(&buffer, static_cast<int32_t>(start), &fault)) return true;
    char text[160];
    std::snprintf(text, sizeof text, VM_PredecodeFaultText(fault.kind), fault.offset);
    int line = code.LineAt(static_cast<uint32_t>(fault.offset));
    *error = line > 0 ? At(entry, line, text) : "code " + entry.name + ": " + text;
    return false;
}

} // namespace packbuilder
