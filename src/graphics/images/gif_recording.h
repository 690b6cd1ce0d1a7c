#pragma once

#include <cstdint>

// Animated GIF recordings: a recording collects frames read back from surfaces, each reduced to 256
// colours (the fixed 3-3-2 palette, or a palette learned for the frame), and is encoded whole into
// a grow buffer when it ends. Recordings are kept in a table by id; a freed slot is reused lowest
// first.

constexpr int32_t kGifMaxSide = 16384;

// The fixed palette's entry for a colour, and the colour of an entry (red, green, blue).
int32_t Gif_FixedPaletteIndex(uint8_t red, uint8_t green, uint8_t blue);
void Gif_FixedPaletteColour(int32_t index, uint8_t rgb[3]);

// A new recording's id; the background index is the fixed-palette entry of the colour
// (0x00BBGGRR), 0 without one. -1 for a side outside 1 to 16384 or when no encoder could be made.
int32_t Gif_Open(int32_t width, int32_t height, bool hasBackground, uint32_t background);
bool Gif_Exists(int32_t id);
// The recording's background index; -1 for an invalid id.
int32_t Gif_BackgroundIndex(int32_t id);
// Appends the surface's window at (dx, dy) as a frame shown for `delay` hundredths of a second;
// quantised frames learn their own palette. 0 once the frame is made, -1 for an invalid id or a
// surface that does not exist. A frame too small to learn from reports "Gif too small" and takes
// the fixed palette.
int32_t Gif_AddSurface(int32_t id, int32_t surface, int32_t delay, int32_t dx, int32_t dy, bool quantise);
// Ends the recording: the whole file is encoded into its buffer, whose index is the answer (the
// caller owns the buffer). -1 for an invalid id, or when encoding failed (the buffer then goes).
int32_t Gif_Finish(int32_t id);
// Ends the recording into a file of the save area; 0, or -1 for an invalid id or when nothing
// could be written.
int32_t Gif_Save(int32_t id, const char* fileName);

// Every recording dropped, with its buffer.
void GifRecordings_Reset();
