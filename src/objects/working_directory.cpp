/*
 * Derives the folder from the package path once and keeps it as an allocated copy until the reset.
 * The flag g_set, not the pointer, decides whether a later call is ignored.
 */
#include "objects/working_directory.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"

namespace {

char* g_workingDirectory = nullptr;
bool g_set = false;

void PrintRule() {
    // Room for 73 marks, the newline and the terminator.
    char line[75];
    std::memset(line, '#', 73);
    line[73] = '\n';
    line[74] = '\0';
    DebugConsole->Output("%s", line);
}

} // namespace

void InitWorkingDirectory(const char* packagePath) {
    if (g_set || packagePath == nullptr) return;
    // Set before the path is examined, so a path without a folder uses up the one call too and the
    // text stays "".
    g_set = true;
    const char* separator = std::strrchr(packagePath, '/');
    // A backslash is looked for just when the path has no forward slash.
    if (separator == nullptr) separator = std::strrchr(packagePath, '\\');
    if (separator == nullptr || separator == packagePath) return;
    // The + 1 keeps the separator: "games/a/data.bin" has its last one at 7, so 8 characters are
    // copied, giving "games/a/".
    size_t length = static_cast<size_t>(separator - packagePath) + 1;
    g_workingDirectory = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(g_workingDirectory, packagePath, length);
    g_workingDirectory[length] = '\0';
    PrintRule();
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory);
    PrintRule();
}

const char* WorkingDirectory_Get() { return g_workingDirectory != nullptr ? g_workingDirectory : ""; }

void WorkingDirectory_Reset() {
    // Pointers handed out by WorkingDirectory_Get become invalid here.
    MemoryManager_Free(g_workingDirectory);
    g_workingDirectory = nullptr;
    g_set = false;
}
