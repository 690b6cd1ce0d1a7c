#pragma once

class CPath;

// The path as a line strip in the draw colour at the draw depth, a point every 4 pixels of its
// length (nothing when that rounds to no step), from its start to its end. With `absolute` its
// points are moved by (x, y); without, the path is moved so that it starts at (x, y).
void Path_Draw(const CPath& path, float x, float y, bool absolute);
