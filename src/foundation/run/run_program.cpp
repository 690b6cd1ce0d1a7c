/*
 * Runs another program by cutting the argument text into tokens, spawning a child from the
 * resulting argv, and then either polling until it exits or handing its pid on to be reaped.
 * Opening a document goes straight to the shell layer.
 */
#include "foundation/run/run_program.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_tokens.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/run/thread.h"
#include "platform/shell/shell.h"

bool RunProgram(const char* program, const char* arguments, const char* workingFolder, bool wait) {
    if (program == nullptr || program[0] == '\0') return false;
    if (arguments == nullptr) arguments = "";

    // No token is longer than the text, and there is at most one token per two bytes.
    size_t textBytes = std::strlen(arguments) + 1;
    // For "a b c" textBytes is 6 and maxTokens 4, enough for the three tokens; argv gets two more
    // places, for the program and the closing null.
    size_t maxTokens = textBytes / 2 + 1;
    auto* argv = static_cast<const char**>(MEMORY_ALLOC((maxTokens + 2) * sizeof(const char*)));
    auto* storage = static_cast<char*>(MEMORY_ALLOC(textBytes + maxTokens));
    size_t count = 0;
    argv[count++] = program;
    char* slot = storage;
    size_t position = 0;
    for (;;) {
        CommandLineToken token = CommandLine_NextToken(arguments, position, slot, textBytes);
        if (!token.found) break;
        argv[count++] = slot;
        // Tokens lie end to end in storage, each with its terminator, and argv points into them,
        // so both blocks must outlive the spawn.
        slot += token.length + 1;
        position = token.next;
    }
    argv[count] = nullptr;

    int pid = Shell_Spawn(argv, workingFolder);
    MemoryManager_Free(storage);
    MemoryManager_Free(argv);
    if (pid < 0) return false;
    if (!wait) {
        Shell_ReapWhenDone(pid);
        return true;
    }
    // Polling every 50 ms means the return can lag the child's end by about that long.
    while (!Shell_HasExited(pid)) {
        if (ProgramWaitStep step = FoundationHooks_Get().programWait) step();
        Thread_Sleep(50);
    }
    return true;
}

bool ShellOpen(const char* target, const char* /*parameters*/, const char* folder) {
    return Shell_Open(target, folder);
}
