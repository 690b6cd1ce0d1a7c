#pragma once

// The game's delivery of input events to instances: keyboard, key-press, key-release and the
// mouse events that need no point run through the event passes' walk of the per-event object
// lists; the mouse events at a point, and enter and leave, reach the instances whose shape holds
// the mouse point (their precise point test).
void Objects_InstallInputDelivery();
