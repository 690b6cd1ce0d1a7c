/*
 * Splits a command line into tokens and runs the handler of the table entry that a token equals,
 * so each switch writes straight to the setting it controls. ParseCommandLine walks the line by a
 * position that both a switch and its argument move forward. CommandLine_FromArguments goes the
 * other way and joins an argument array into one quoted line that the same tokenizer can split
 * again.
 */
#include "game/command_line.h"

#include <cstring>

#include "foundation/command_line_tokens.h"
#include "foundation/console.h"
#include "foundation/memory_manager.h"
#include "game/command_line_flags.h"
#include "game/game_paths.h"
#include "platform/dialogs/message_box.h"
#include "script/code_execute.h"
#include "script/vm/vm_execute.h"

// ParseCommandLine does not clear this flag, so once set it stays set for later passes.
bool g_CommandLine_Headless = false;

namespace {

constexpr size_t kTokenBytes = 4096;

void SetGame(const char* path) { GamePackagePath_Set(path); }

void SetHeadless(const char*) {
    g_CommandLine_Headless = true;
    Dialogs_SetHeadless(true);
}

void SetTrace(const char*) { VM_SetScriptTrace(true); }
// Undoes the true that ParseCommandLine sets before it reads the first token.
void SetOldExec(const char*) { Code_SetExecution(false); }
void SetSteam(const char*) { g_CommandLine_Steam = true; }
void SetInAWindow(const char*) { g_CommandLine_InAWindow = true; }
void SetOutputLog(const char* file) { Console_SetOutputLog(file); }
void SetDebugOutputLog(const char* file) {
    Console_SetDebugOutputLog(file);
    Console_EnableDebugConsole();
}
void SetDebugOutput(const char*) { Console_SetDebugOutput(true); }

// The handler gets a non-null text in every case; it is empty for a switch that takes no argument.
struct Switch {
    const char* name;
    bool takesArgument;
    void (*apply)(const char* argument);
};

const Switch kSwitches[] = {
    {"-trace", false, SetTrace},
    {"-oldexec", false, SetOldExec},
    {"-inawindow", false, SetInAWindow},
    {"-outputdebugstring", false, SetDebugOutput},
    {"-game", true, SetGame},
    {"-steam", false, SetSteam},
    {"-output", true, SetOutputLog},
    {"-debugoutput", true, SetDebugOutputLog},
    {"-headless", false, SetHeadless},
};

} // namespace

void ParseCommandLine(const char* line) {
    Code_SetExecution(true);
    g_CommandLine_InAWindow = false;
    if (line == nullptr) return;
    char token[kTokenBytes];
    char argument[kTokenBytes];
    size_t position = 0;
    for (;;) {
        CommandLineToken next = CommandLine_NextToken(line, position, token, sizeof token);
        if (!next.found) break;
        // Moves past the switch before matching, so that an argument is read from behind it. In
        // "-game a.pkg -trace" the inner read takes a.pkg and the loop goes on at -trace.
        position = next.next;
        for (const Switch& entry : kSwitches) {
            if (std::strcmp(token, entry.name) != 0) continue;
            argument[0] = '\0';
            if (entry.takesArgument) {
                CommandLineToken value = CommandLine_NextToken(line, position, argument, sizeof argument);
                if (value.found) position = value.next;
            }
            entry.apply(argument);
            break;
        }
    }
}

char* CommandLine_FromArguments(int argumentCount, char** arguments) {
    // One byte for the terminator, then two quotes and a space for each argument. For a and bc
    // that is 1 + 4 + 5 = 10 bytes, one more than used, as the first has no space before it.
    size_t bytes = 1;
    for (int i = 0; i < argumentCount; ++i) bytes += std::strlen(arguments[i]) + 3;
    auto* line = static_cast<char*>(MEMORY_ALLOC(bytes));
    char* at = line;
    for (int i = 0; i < argumentCount; ++i) {
        if (i > 0) *at++ = ' ';
        *at++ = '"';
        // A double quote inside an argument cannot be written in the line's own syntax.
        for (const char* c = arguments[i]; *c != '\0'; ++c) {
            if (*c != '"') *at++ = *c;
        }
        *at++ = '"';
    }
    *at = '\0';
    return line;
}
