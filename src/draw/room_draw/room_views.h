#pragma once

// Per frame before the draw: each visible view's camera update (newer format) or following of its
// instance (older format), the mouse code's view mappings, and the port scale from the union of
// the visible ports.
void Room_UpdateViews();
// At room start and game load: the render size from the visible views' ports (views enabled) or
// the room's size, within the back buffer; set only when it differs from the window's size.
void Room_ApplyWindowSize();
