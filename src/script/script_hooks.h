#pragma once

#include <cstdint>

class CVObjectBase;
struct RValue;

// Where the script runtime reaches the floors above it, beside the instance table
// (instance_seam.h). The owner of each piece installs it once while the engine starts
// (`InstallFloorHooks`; the shared test main does the same) and the runtime calls through this
// record. An entry that is not installed does the least, as each entry says.

// What an error report does through the main window, installed by the game. (Whether every error
// is fatal and whether dialogs are wanted are the game settings' switches, game_settings.h.)
struct ErrorDisplay {
    // Asks the main loop to end (the window's quit message).
    void (*postQuit)();
    // A message box for an internal failure that ends nothing.
    void (*showMessage)(const char* text);
};

// The functions of the game's extension packages (indexes 500,000 and above), installed by the
// subsystem that loads them.
struct ExtensionCalls {
    // The id of the function of that name; -1 for none.
    int32_t (*find)(const char* name);
    // Its argument count; -100 for an id without a function.
    int32_t (*argumentCount)(int32_t id);
    // False (the result left as it was) for an id no library function holds.
    bool (*call)(CVObjectBase* self, CVObjectBase* other, int32_t id, int32_t argumentCount, RValue* arguments,
                 RValue* result);
};

// What breakpoints and runtime errors ask of the remote debugger, installed by it: run a
// breakpoint's compiled condition (false when it could not), wait while the game is paused (true
// when a step was asked for), and take a runtime error that no script catches (true when a
// connected debugger paused on it: it then counts as ignored). `pauseOnError` may be null.
struct BreakpointDebugger {
    bool (*evaluateCondition)(const uint8_t* bytes, int32_t length, RValue* result);
    bool (*waitWhilePaused)();
    bool (*pauseOnError)(const char* text) = nullptr;
};

struct ScriptHooks {
    // Services the window's messages while a long script loop runs (every 4096th branch).
    // Installed by the game: its message pump, which also ends the run where a quit signal finds
    // a script that runs on. Not installed: nothing.
    void (*serviceMessages)() = nullptr;
    // Not installed: nothing is posted and the internal message goes to the error console only.
    const ErrorDisplay* errorDisplay = nullptr;
    // Not installed: no extension function exists, and calling one is the runtime error "call to
    // non-existent extension function N".
    const ExtensionCalls* extensions = nullptr;
    // Not installed: a condition cannot be evaluated (the breakpoint pauses) and nothing waits.
    const BreakpointDebugger* breakpoints = nullptr;
};

const ScriptHooks& ScriptHooks_Get();
void ScriptHooks_SetMessagePump(void (*serviceMessages)());
void ScriptHooks_SetErrorDisplay(const ErrorDisplay* display);
void ScriptHooks_SetExtensionCalls(const ExtensionCalls* extensions);
void ScriptHooks_SetBreakpointDebugger(const BreakpointDebugger* breakpoints);
// The extension functions through the installed table, or as none exist.
int32_t ScriptHooks_FindExtension(const char* name);
int32_t ScriptHooks_ExtensionArgumentCount(int32_t id);
void ScriptHooks_CallExtension(CVObjectBase* self, CVObjectBase* other, int32_t id, int32_t argumentCount,
                               RValue* arguments, RValue* result);
// The installed message box, else a line on the error console.
void ScriptHooks_ShowMessage(const char* text);
// Takes every entry out.
void ScriptHooks_Reset();
