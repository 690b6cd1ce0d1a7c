#pragma once

// The game's delivery of input events to instances: keyboard, key-press, key-release and the
// mouse events that need no point run through the event passes' walk of the per-event object
// lists. Instances have no bounding boxes yet, so no instance holds the mouse point: the
// point-bound mouse events and enter and leave reach nobody until boxes exist.
void Objects_InstallInputDelivery();
