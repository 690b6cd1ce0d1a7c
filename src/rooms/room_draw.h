#pragma once

// Draws the current room: its backgrounds, layers and instances' draw events in each view. Nothing
// is drawn until the draw subsystem comes.
void Room_Draw();
