// The audio built-ins over the game's own data: buffer sounds, play queues and recording. With
// "-noaudio" they return at once with their result undefined, except audio_stop_recording.
#include "audio/audio_recording.h"
#include "audio/buffer_sounds.h"
#include "audio/builtins_audio.h"
#include "audio/play_queues.h"
#include "foundation/run/command_line_flags.h"
#include "script/builtins/argument_readers.h"

BUILTIN(F_AudioCreateBufferSound, 6) {
    if (g_CommandLine.noAudio) return;
    RValue_SetReal(result, Audio_CreateBufferSound(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2),
                                                   ArgGetInt32(args, 3), ArgGetInt32(args, 4), ArgGetInt32(args, 5)));
}
BUILTIN(F_AudioFreeBufferSound, 1) {
    if (!g_CommandLine.noAudio) RValue_SetReal(result, Audio_FreeBufferSound(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioCreatePlayQueue, 3) {
    if (!g_CommandLine.noAudio)
        RValue_SetReal(result, Audio_CreatePlayQueue(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2)));
}
// Registered with no arguments, it reads one: a call without it reads undefined and names no queue.
BUILTIN(F_AudioFreePlayQueue, 1) {
    if (!g_CommandLine.noAudio) RValue_SetReal(result, Audio_FreePlayQueue(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioQueueSound, 4) {
    if (g_CommandLine.noAudio) return;
    RValue_SetReal(result, Audio_QueueSound(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2),
                                            ArgGetInt32(args, 3)));
}
BUILTIN(F_AudioStartRecording, 1) {
    if (!g_CommandLine.noAudio) RValue_SetReal(result, Audio_StartRecording(ArgGetInt32(args, 0)));
}
// Answers also with "-noaudio", where nothing ever records.
BUILTIN(F_AudioStopRecording, 1) { RValue_SetReal(result, Audio_StopRecording(ArgGetInt32(args, 0))); }
BUILTIN(F_AudioGetRecorderCount, 0) {
    if (!g_CommandLine.noAudio) RValue_SetReal(result, Audio_EnumRecorders());
}
BUILTIN(F_AudioGetRecorderInfo, 1) {
    if (!g_CommandLine.noAudio) RValue_SetReal(result, Audio_GetRecorderInfo(ArgGetInt32(args, 0)));
}
