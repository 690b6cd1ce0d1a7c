/*
 * Holds an empty registrar: calling it registers nothing and simply returns.
 */
#include "audio/audio_registrars.h"

void RegisterAudioFunctions() {}
