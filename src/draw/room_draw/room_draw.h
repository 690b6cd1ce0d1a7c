#pragma once

// The frame's picture: the application surface, the room-wide draw events, each visible view of
// the current room, the copy to the window, the GUI events and the cursor sprite.
void Room_Draw();
