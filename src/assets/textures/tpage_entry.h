#pragma once

#include <cstdint>

// The place of one sprite, background, font or embedded-image frame on a texture page, as the
// package stores it (eleven little-endian int16 fields, 22 bytes). Records are used in place in
// the package image, where nothing aligns them, so the record is packed.
struct __attribute__((packed)) TPageEntry {
    int16_t sourceX;      // the region on the page
    int16_t sourceY;
    int16_t sourceWidth;
    int16_t sourceHeight;
    int16_t targetX;      // where the region lies inside the frame (what trimming took off)
    int16_t targetY;
    int16_t targetWidth;
    int16_t targetHeight;
    int16_t frameWidth;   // the frame before trimming
    int16_t frameHeight;
    int16_t texture;      // in the package, the page's TXTR index; once the pages are read, its texture id
};
static_assert(sizeof(TPageEntry) == 22, "a page entry is 22 bytes in the package");
