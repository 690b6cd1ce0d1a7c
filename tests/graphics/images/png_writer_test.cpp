#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/images/png_writer.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"

namespace {

// Pixels written by the engine come back byte for byte through Debian's own PNG tools, alpha
// included, into a folder that did not exist before; sizes of nothing write nothing.
TEST(PngWriter, DebiansToolsReadBackTheSamePixels) {
    FileAreaTree tree;
    const int32_t width = 5, height = 3;
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < width * height; ++i)
        pixels.push_back(static_cast<uint32_t>(i * 17) | static_cast<uint32_t>(255 - i * 9) << 8 |
                         static_cast<uint32_t>(i * 5 + 3) << 16 | static_cast<uint32_t>(i % 4 == 0 ? 255 : i * 16) << 24);
    ASSERT_TRUE(write_png_file("shots/one.png", pixels.data(), width, height));
    const std::string path = tree.Save() + "/shots/one.png";
    EXPECT_NE(RunTool("/usr/bin/pngcheck '" + path + "'").find("OK"), std::string::npos);
    const std::string rgba = RunTool("/usr/bin/convert '" + path + "' -depth 8 rgba:- | " + kPython +
                                     " -c 'import sys; print(sys.stdin.buffer.read().hex())'");
    EXPECT_EQ(rgba, HexOf(pixels.data(), pixels.size() * 4) + "\n");

    EXPECT_FALSE(write_png_file("shots/none.png", pixels.data(), 0, 3));
    EXPECT_FALSE(tree.Exists("data/Game/shots/none.png"));
}

} // namespace
