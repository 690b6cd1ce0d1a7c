/*
 * Owns the settings record and the heap copies of its texts, which are released here.
 */
#include "foundation/run/command_line_flags.h"

#include <initializer_list>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"

CommandLineSettings g_CommandLine = {};

// The old text is freed before the copy is taken, so `text` must not point into it.
void CommandLineSettings_SetText(char** setting, const char* text) {
    MemoryManager_Free(*setting);
    *setting = String_Duplicate(text);
}

void CommandLineSettings_Clear() {
    for (char** text : {&g_CommandLine.minidumpFolder, &g_CommandLine.exitPackage, &g_CommandLine.folder,
                        &g_CommandLine.debugSymbolPath, &g_CommandLine.inputFile, &g_CommandLine.profileDumpFile}) {
        MemoryManager_Free(*text);
    }
    // Also nulls the pointers just freed.
    g_CommandLine = CommandLineSettings{};
}
