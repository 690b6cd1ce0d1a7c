#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sprites in the sprite table for tests of what instances do with them: each made from rows of
// '#' (solid) and '.', whose packed mask the fixture keeps, with the box around the whole frame.
// The table is emptied when the fixture is made and when it ends.
class TestSprites {
public:
    TestSprites();
    ~TestSprites();
    TestSprites(const TestSprites&) = delete;
    TestSprites& operator=(const TestSprites&) = delete;

    // A one-frame sprite; answers its index.
    int32_t Add(const std::vector<std::string>& rows, int32_t originX = 0, int32_t originY = 0, bool precise = true,
                bool rotatedRectangle = false);
    // A solid sprite of that size whose box is (left, top, right, bottom), not precise.
    int32_t AddBox(int32_t width, int32_t height, float left, float top, float right, float bottom, int32_t originX,
                   int32_t originY, bool rotatedRectangle = false);

private:
    std::vector<std::vector<uint8_t>> m_packed;
};
