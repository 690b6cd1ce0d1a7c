/*
 * Returns at once, so calling it currently has no effect.
 */
#include "game/process_messages.h"

void ProcessMessages() {}
