#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assets/textures/tpage_entry.h"
#include "support/gl_device_fixture.h"

class CSprite;

// A GL test that draws into one frame with the 2-D view over its pixels, and, when it asks, a
// sprite of the table over a page of its own. The test makes its device and begins the frame; its
// end deletes the sprite, ends the frame, frees the page and finishes the device, in that order.
class GlFrameTest : public GlDeviceTest {
protected:
    void TearDown() override;
    // The device at width x height, its 2-D view over its pixels, and a frame begun.
    void StartFrame(int32_t width, int32_t height);
    // The back buffer's pixels, the batch flushed first.
    std::vector<uint32_t> Screen();
    // A page of two 4 x 4 frames side by side, made from 8 x 4 texels (row by row), and a sprite of
    // the table over them, 4 x 4 with its origin at (originX, originY).
    ::testing::AssertionResult MakeTwoFrameSprite(std::vector<uint32_t> texels, int32_t originX, int32_t originY);

    // What the test's end frees: a sprite of the table (-1: none) and a texture page (-1: none),
    // whether the fixture or the test made them, and any more pages the test made (after the frame
    // ends, like the first).
    std::vector<uint32_t> m_texels;
    int32_t m_page = -1;
    std::vector<int32_t> m_pages;
    TPageEntry m_entries[2]{};
    int32_t m_index = -1;
    CSprite* m_sprite = nullptr;

private:
    bool m_frameBegun = false;
};
