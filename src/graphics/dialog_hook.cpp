/*
 * Gives callers a hook before a dialog that does nothing.
 */
#include "graphics/dialog_hook.h"

void GR_PrepareForDialog() {}
