#pragma once

#include <cstdint>

// What the file built-ins' subsystem installs into the lower floors at start-up: the making of a
// file's missing folders before a save-area write (foundation_hooks.h), the JSON forms of maps and
// the asynchronous buffer groups (data/data_hooks.h).
void Files_InstallHooks();

// Where the file built-ins reach the game above them, installed by the game (`InstallFloorHooks`)
// as one table whose entries are all set. Not installed: no folder is added to the save allow list.
// (The command-line parameters the built-ins read are the game settings', game_settings.h.)
struct FilesGameServices {
    // Adds a folder at the head of the save allow list.
    void (*allowSaveFolder)(const char* folder);
};

struct FilesHooks {
    const FilesGameServices* game = nullptr;
};

const FilesHooks& FilesHooks_Get();
void FilesHooks_SetGameServices(const FilesGameServices* services);
// Takes every entry out.
void FilesHooks_Reset();
