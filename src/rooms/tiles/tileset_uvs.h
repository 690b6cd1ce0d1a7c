#pragma once

class CBackground;

// A tile set's frame on its texture page: u and v of its left, top, right and bottom edges (from
// the page's pixel size), its placement offset inside the frame, and the ratios of its region to
// its frame size. Without a page entry (or a page whose size is unknown) the whole texture:
// 0, 0, 1, 1, 0, 0, 1, 1.
void Tileset_GetUvs(const CBackground* background, double out[8]);
