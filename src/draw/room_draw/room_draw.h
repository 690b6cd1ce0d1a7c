#pragma once

// The frame's picture: the application surface, the room-wide draw events, each visible view of
// the current room, the copy to the window, the GUI events and the cursor sprite.
void Room_Draw();

// One view's picture (or the whole room's without views): the clear, Draw Begin, the layers (or
// the legacy content by depth), Draw End, culled against the world rectangle given (left, top,
// right, bottom).
void Room_DrawView(const float cull[4]);
