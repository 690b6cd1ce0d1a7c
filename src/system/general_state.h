#pragma once

// What the general engine family keeps between frames: the pause event's two flags and the screen
// orientations that "options.ini" allows. `GeneralState_Reset` puts it back as a pass of the
// program starts, before "options.ini" is read.
struct OrientationOptions {
    bool landscape = true;
    bool portrait = true;
    bool landscapeFlipped = true;
    bool portraitFlipped = true;
};

struct GeneralState {
    // The window lost the focus to another program since the last frame's check.
    bool pauseRequested = false;
    // This frame is the one after such a loss (os_is_paused).
    bool pausedThisFrame = false;
    OrientationOptions orientations;
};

GeneralState& General();
void GeneralState_Reset();

// A pass of the program starts: the record is put back, the platform starts and power saving is
// off. `General_Shutdown` is the platform's end.
void General_Startup();
void General_Shutdown();

// The orientations that "options.ini" allows: kept for os_lock_orientation and handed to the
// platform.
void Orientation_SetOptions(const OrientationOptions& options);
