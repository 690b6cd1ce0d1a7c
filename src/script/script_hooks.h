#pragma once

// Where the script runtime reaches the floors above it, beside the instance table
// (instance_seam.h). The owner of each piece installs it once while the engine starts
// (`InstallFloorHooks`; the shared test main does the same) and the runtime calls through this
// record. An entry that is not installed does the least, as each entry says.

// How error reports are shown, installed by the game from its options and the main window.
struct ErrorDisplay {
    // The game's options ask for every error to end the game.
    bool (*alwaysFatal)();
    // Error dialogs are wanted (the options' setting; a head-less run shows none regardless).
    bool (*dialogsWanted)();
    // Asks the main loop to end (the window's quit message).
    void (*postQuit)();
    // A message box for an internal failure that ends nothing.
    void (*showMessage)(const char* text);
};

struct ScriptHooks {
    // Services the window's messages while a long script loop runs (every 4096th branch).
    // Installed by the game: its message pump. Not installed: nothing.
    void (*serviceMessages)() = nullptr;
    // Not installed: no error is fatal by option, no dialog is shown, nothing is posted and the
    // internal message goes to the error console only.
    const ErrorDisplay* errorDisplay = nullptr;
};

const ScriptHooks& ScriptHooks_Get();
void ScriptHooks_SetMessagePump(void (*serviceMessages)());
void ScriptHooks_SetErrorDisplay(const ErrorDisplay* display);
// The installed message box, else a line on the error console.
void ScriptHooks_ShowMessage(const char* text);
// Takes every entry out.
void ScriptHooks_Reset();
