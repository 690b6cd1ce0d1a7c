/*
 * Accepts the notice of a device change and does nothing.
 */
#include "system/gamepad_devices.h"

void GamePad_OnDeviceChange() {}
