#pragma once

#include <cstdint>

class IBuffer;

// Virtual keys: rectangles in GUI space that act as a keyboard key (or a mouse button of device 0)
// while a pointer, on this platform the left mouse button, is held inside them. The table has 128
// entries, made by IO_Init; only entries 0-31 respond to pointers (the held set is one 32-bit
// mask), later ones are kept and drawn but never held. Virtual keys live for one room.

// The script handle (index + 1) of the first free entry, set up as a hidden key; -1 when every
// entry is taken or the table does not exist.
int32_t IO_AddVirtualKey(int32_t x, int32_t y, int32_t width, int32_t height, int32_t keyCode);
// Whether a handle lies in the table (whether or not its entry is in use).
bool IO_IsVirtualKeyHandle(int32_t handle);
// The entry of a handle that lies in the table: free it, hide it, show it.
void IO_DeleteVirtualKey(int32_t handle);
void IO_HideVirtualKey(int32_t handle);
void IO_ShowVirtualKey(int32_t handle);
// Frees every entry (room end).
void IO_ClearVirtualKeys();
// How many entries are shown (0 without a table).
int32_t IO_CountVisibleVirtualKeys();
// Makes the 128-entry table (IO_Init) and frees it (IO_Shutdown).
void IO_AllocVirtualKeys();
void IO_FreeVirtualKeys();

// Tests the held pointers of the previous pointer block against the keys and sets the published
// key or button flags of the keys they hold: pressed on the first frame of a hold, down on the
// later ones, released on the frame after. Each held pointer is then marked released.
void IO_UpdateVirtualKeys();

// The virtual-key block of a game save: s32 852, the count, then each entry field by field.
void IO_WriteSaveState(IBuffer* buffer);
// False (and nothing else read) when the block does not start with 852. A count above the
// table's 128 entries, or a block cut short, is refused too, and the table stays as it was.
bool IO_ReadSaveState(IBuffer* buffer);
