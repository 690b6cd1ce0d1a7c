#pragma once

#include <cstdint>

// Where the system floor reaches the floors above it, as the foundation does (foundation_hooks.h):
// the owner installs its piece once at start-up (`InstallFloorHooks`) and one reset takes every
// entry out. Installed before any other thread starts and then only read.

// Called before an error box is shown, so that the graphics back end can make room for it (leave
// full screen, release the cursor). Installed by the graphics subsystem. Not installed: the box is
// shown without it.
using DialogPreparation = void (*)();

// The video player's operations behind the video_* built-ins. Installed by the audio subsystem, which
// owns the player. Not installed: those built-ins say they are not available.
struct VideoOperations {
    void (*open)(const char* path);
    void (*close)();
    // [status, surface, -1] as the game reads it, or [-1, -1, -1] while there is no frame.
    void (*draw)(double result[3]);
    void (*setVolume)(double volume);
    void (*pause)();
    void (*resume)();
    void (*enableLoop)(bool loop);
    void (*seekTo)(double milliseconds);
    double (*durationMs)();
    double (*positionMs)();
    int32_t (*status)();
    bool (*isLooping)();
    double (*volume)();
};

// A file the player chose in a file dialog joins the read allow list (`save` false) or the save
// allow list, so that the file built-ins may reach that very file. Installed by the game. Not
// installed: the path is answered and nothing more.
using ChosenFileAllowance = void (*)(const char* path, bool save);

// The text drawing of the high-score table: a text at a point in the current font, colour and
// alignment, and a text's width in pixels. Installed by the draw subsystem. Not installed:
// draw_highscore raises a runtime error.
struct HighscoreTextDrawing {
    void (*draw)(float x, float y, const char* text);
    int32_t (*width)(const char* text);
};

// The GUI settings changed (display_set_gui_size, display_set_gui_maximise): while the GUI events
// run, the draw floor applies the new transform at once. Not installed: it applies at the next
// frame.
using GuiSettingsChanged = void (*)();

// A modal dialog is about to block the game thread (`begin`) and has closed (`end`): the debugger
// keeps its link served meanwhile. Installed by the debugger. Not installed: nothing is done.
struct ModalDialogWatch {
    void (*begin)();
    void (*end)();
};

// Fills the table of engine routines a native library's entry point receives: its routines stand
// on every floor. Installed by the game. Not installed: no entry point is called (a library is
// never handed a table it cannot use).
struct CVKestleInterface;
using ExtensionInterfaceFill = void (*)(CVKestleInterface* table);

struct SystemHooks {
    DialogPreparation prepareForDialog = nullptr;
    const ModalDialogWatch* modalDialog = nullptr;
    const VideoOperations* video = nullptr;
    ChosenFileAllowance allowChosenFile = nullptr;
    const HighscoreTextDrawing* highscoreText = nullptr;
    GuiSettingsChanged guiSettingsChanged = nullptr;
    ExtensionInterfaceFill fillExtensionInterface = nullptr;
};

const SystemHooks& SystemHooks_Get();
// Null takes the entry out.
void SystemHooks_SetDialogPreparation(DialogPreparation step);
// Null takes the entry out.
void SystemHooks_SetModalDialogWatch(const ModalDialogWatch* watch);
// Null takes the entry out.
void SystemHooks_SetVideo(const VideoOperations* operations);
void SystemHooks_SetChosenFileAllowance(ChosenFileAllowance allow);
void SystemHooks_SetHighscoreText(const HighscoreTextDrawing* drawing);
void SystemHooks_SetGuiSettingsChanged(GuiSettingsChanged changed);
void SystemHooks_SetExtensionInterfaceFill(ExtensionInterfaceFill fill);
// Takes every entry out.
void SystemHooks_Reset();

// Brackets one modal dialog with the watch's begin and end, when one is installed.
class ModalDialogScope {
public:
    ModalDialogScope() : m_watch(SystemHooks_Get().modalDialog) {
        if (m_watch != nullptr) m_watch->begin();
    }
    ~ModalDialogScope() {
        if (m_watch != nullptr) m_watch->end();
    }
    ModalDialogScope(const ModalDialogScope&) = delete;
    ModalDialogScope& operator=(const ModalDialogScope&) = delete;

private:
    const ModalDialogWatch* m_watch;
};
