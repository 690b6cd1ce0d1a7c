/*
 * The hook has an empty body, so calling it changes nothing.
 */
#include "graphics/device/dialog_hook.h"

void GR_PrepareForDialog() {}
