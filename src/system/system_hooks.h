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

struct SystemHooks {
    DialogPreparation prepareForDialog = nullptr;
    const VideoOperations* video = nullptr;
};

const SystemHooks& SystemHooks_Get();
// Null takes the entry out.
void SystemHooks_SetDialogPreparation(DialogPreparation step);
// Null takes the entry out.
void SystemHooks_SetVideo(const VideoOperations* operations);
// Takes every entry out.
void SystemHooks_Reset();
