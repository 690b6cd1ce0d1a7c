#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/skeleton/atlas.h"
#include "assets/skeleton/skeleton_data.h"

// Reads skeleton data from the JSON export of the 3.x formats. The 3.8 form keeps skins as a
// list of named skins and writes a key's curve as "curve" (cx1, or "stepped") with "c2", "c3"
// and "c4"; the 3.7 form keeps skins as an object by name and writes "curve" as four numbers;
// both are read, item by item. A "spine" version of 4 or more is refused. Region and mesh
// attachments take their images from the atlas by path (none without an atlas).
struct SkSkeletonJson {
    SkAtlas* atlas = nullptr; // borrowed
    char error[512] = {};
};

SkSkeletonJson* SkSkeletonJson_Create(SkAtlas* atlas);
void SkSkeletonJson_Dispose(SkSkeletonJson* json);
// Null on failure, with the reason in json->error (also reported as a runtime error); nothing
// made on the way is kept.
SkSkeletonData* SkSkeletonJson_ReadData(SkSkeletonJson* json, const char* text, size_t length);
