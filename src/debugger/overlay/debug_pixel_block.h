#pragma once

#include <cstdint>

class DebugReply;

// A texture's or a surface's pixels for command 18: s32 texture id, s32 surface id (-1 for a
// texture), u32 width, u32 height, u32 byte count (width x height x 4), then the pixels as the
// device reads them back (0xAABBGGRR, rows top first). s32 -1 alone when there is no graphics
// device, no such texture or surface, or nothing to read. Pending drawing is flushed first, so the
// pixels include it.
void Debug_WritePixelBlock(DebugReply& reply, int32_t id, bool isTexture);
