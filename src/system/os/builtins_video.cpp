/*
 * Passes the video script calls on to a player that another subsystem installs as a table of
 * operations. Each routine that needs the player first stores a default result, then fetches the
 * table through Player and calls one operation if there is one. The table is looked up anew on
 * each call, so the player may be installed after these routines are registered.
 */
#include "system/os/builtins_video.h"

#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "system/system_hooks.h"

namespace {

// Raises the error itself, naming the built-in that is running, and then returns null. Callers
// need only skip their work on null and must not report again.
const VideoOperations* Player() {
    const VideoOperations* video = SystemHooks_Get().video;
    if (video == nullptr) ReportRuntimeError("%s is not available yet", CurrentBuiltinName);
    return video;
}

} // namespace

BUILTIN(F_VideoOpen, 1) {
    // The default goes in before Player is called, so that result is already a defined number when
    // the error is raised. The other routines keep the same order.
    RValue_SetReal(result, 0);
    if (const VideoOperations* video = Player()) video->open(ArgGetString(args, 0));
}

BUILTIN(F_VideoClose, 0) {
    RValue_SetReal(result, 0);
    if (const VideoOperations* video = Player()) video->close();
}

BUILTIN(F_VideoDraw, 0) {
    RValue_SetReal(result, 0);
    const VideoOperations* video = Player();
    if (video == nullptr) return;
    // Any of the three values that draw does not write stays -1. The script gets an array only
    // when there is a player; otherwise the result is the plain number 0.
    double answer[3] = {-1, -1, -1};
    video->draw(answer);
    CreateArrayOfReals(result, 3, answer[0], answer[1], answer[2]);
}

BUILTIN(F_VideoSetVolume, 1) {
    RValue_SetReal(result, 0);
    if (const VideoOperations* video = Player()) video->setVolume(ArgGetReal(args, 0));
}

BUILTIN(F_VideoPause, 0) {
    RValue_SetReal(result, 0);
    if (const VideoOperations* video = Player()) video->pause();
}

BUILTIN(F_VideoResume, 0) {
    RValue_SetReal(result, 0);
    if (const VideoOperations* video = Player()) video->resume();
}

BUILTIN(F_VideoEnableLoop, 1) {
    RValue_SetReal(result, 0);
    // Script truth values are reals, and only those above 0.5 count as true: 1 turns looping on,
    // 0.5 and 0 turn it off.
    if (const VideoOperations* video = Player()) video->enableLoop(ArgGetReal(args, 0) > 0.5);
}

BUILTIN(F_VideoSeekTo, 1) {
    RValue_SetReal(result, 0);
    if (const VideoOperations* video = Player()) video->seekTo(ArgGetReal(args, 0));
}

BUILTIN(F_VideoGetDuration, 0) {
    RValue_SetReal(result, 0);
    // The player's answer replaces the 0 stored above, so a 0 can also mean that no player was
    // there to ask.
    if (const VideoOperations* video = Player()) RValue_SetReal(result, video->durationMs());
}

BUILTIN(F_VideoGetPosition, 0) {
    RValue_SetReal(result, 0);
    if (const VideoOperations* video = Player()) RValue_SetReal(result, video->positionMs());
}

BUILTIN(F_VideoGetStatus, 0) {
    RValue_SetReal(result, 0);
    if (const VideoOperations* video = Player()) RValue_SetReal(result, video->status());
}

// Does not call Player, so unlike its neighbours it raises no error when no player is installed.
BUILTIN(F_VideoGetFormat, 0) { RValue_SetReal(result, 0); }

BUILTIN(F_VideoIsLooping, 0) {
    RValue_SetReal(result, 0);
    if (const VideoOperations* video = Player()) RValue_SetReal(result, video->isLooping() ? 1 : 0);
}

BUILTIN(F_VideoGetVolume, 0) {
    // The default here is 1, not 0 as in the other routines.
    RValue_SetReal(result, 1);
    if (const VideoOperations* video = Player()) RValue_SetReal(result, video->volume());
}
