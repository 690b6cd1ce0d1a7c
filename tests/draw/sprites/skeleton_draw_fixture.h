#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/skeleton/skeleton_payload.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "packbuilder/png_page.h"

// One 16 x 16 page: region "wide" (8 x 4 at 0, 0) and region "square" (4 x 4 at 8, 0).
inline constexpr char kAtlas[] = "p.png\nsize: 16, 16\nformat: RGBA8888\nfilter: Nearest, Nearest\nrepeat: none\n"
                      "wide\n  rotate: false\n  xy: 0, 0\n  size: 8, 4\n  orig: 8, 4\n  offset: 0, 0\n  index: -1\n"
                      "square\n  rotate: false\n  xy: 8, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n";

// Bone "arm" at (10, 20); slot "back" shows "wide" on the arm, slot "front" (additive) shows
// "square" on the root, and slot "tri" a one-triangle mesh on the arm. The skin "clipped" adds a
// clipping triangle on slot "clip" (first in draw order) that ends at "back".
inline constexpr char kSkeleton[] = R"({"skeleton": {"spine": "3.8.99"},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "y": 20}],
  "slots": [{"name": "clip", "bone": "root"},
            {"name": "back", "bone": "arm", "attachment": "wide"},
            {"name": "front", "bone": "root", "attachment": "square", "blend": "additive"},
            {"name": "tri", "bone": "arm"}],
  "skins": [{"name": "default", "attachments": {
               "back": {"wide": {"width": 8, "height": 4}},
               "front": {"square": {"width": 4, "height": 4}},
               "tri": {"mesh": {"type": "mesh", "path": "square", "uvs": [0, 1, 1, 1, 0, 0],
                                "triangles": [0, 2, 1], "vertices": [0, 0, 6, 0, 0, 6], "hull": 3}}}},
            {"name": "clipped", "attachments": {
               "clip": {"clip": {"type": "clipping", "end": "back", "vertexCount": 3,
                                 "vertices": [-100, -100, 100, -100, -100, 100]}}}}]})";

inline std::vector<uint8_t> Scrambled(const char* text) {
    std::vector<uint8_t> bytes(text, text + std::strlen(text));
    SkeletonText_Scramble(bytes.data(), bytes.size());
    return bytes;
}

// Loads the skeleton above into the sprite, its one page a solid colour (0xAABBGGRR) whose PNG
// bytes `png` keeps for as long as the page's texture reads them.
inline testing::AssertionResult LoadTestSkeleton(CSkeletonSprite& sprite, uint32_t pageColour, std::vector<uint8_t>* png) {
    std::string error;
    if (!packbuilder::EncodeSolidPng(16, 16, pageColour, true, png, &error))
        return testing::AssertionFailure() << error;
    const std::vector<uint8_t> json = Scrambled(kSkeleton), atlas = Scrambled(kAtlas);
    const SkeletonPageImage page{png->data(), static_cast<uint32_t>(png->size()), 16, 16};
    if (!sprite.LoadPages(json.data(), static_cast<int32_t>(json.size()), atlas.data(),
                          static_cast<int32_t>(atlas.size()), {page}))
        return testing::AssertionFailure() << "the skeleton did not load";
    return testing::AssertionSuccess();
}
