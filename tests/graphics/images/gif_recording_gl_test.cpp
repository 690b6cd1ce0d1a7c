/*
 * Draws known pixels into surfaces on a GL device, records them as GIF frames through the script
 * built-ins, and checks the files with outside decoders. Painted makes each surface and answers
 * its pixels as read back, so expectations come from what the surface holds rather than from what
 * was asked for. The fixed-palette test compares palette indexes through gifbuild's dump as well
 * as colours; the quantised one compares colours through ImageMagick. Surfaces are painted and
 * added between the fixture's MakeDevice and the test's FinishDevice, and the tools run after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "draw/draw_registrars.h"
#include "foundation/run/run_settings.h"
#include "game/registrars/game_registrars.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/images/gif_recording.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"
#include "support/gl_device_fixture.h"

namespace {

// A frame to draw into surfaces, the surface and gif built-ins registered (the gif names are the
// newer format's), no surface and no recording left from before.
class GifRecording : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        int32_t index;
        if (!Function_Find("surface_create", &index)) RegisterGraphicsFunctions();
        if (!Function_Find("gif_open", &index)) {
            // The gif names belong to the newer format, so the setting is switched on for the
            // registration and then put back, or later tests would run under the wrong format.
            const bool newer = RunSettings_NewPackageFormat();
            RunSettings_SetNewPackageFormat(true);
            RegisterMiscFunctions();
            RunSettings_SetNewPackageFormat(newer);
        }
        Draw_ResetColour();
        Surfaces_Reset();
        GifRecordings_Reset();
        MakeDevice(16, 16, kStartShowOnce, false);
        GR_BeginFrame();
    }
    void TearDown() override {
        GifRecordings_Reset();
        Surfaces_Reset();
        GlDeviceTest::TearDown();
    }
    // A surface of that size cleared to `paper`, with rectangles (left, top, right, bottom, colour)
    // drawn unblended; answers its pixels as read back.
    struct Rect {
        float left, top, right, bottom;
        uint32_t colour;
    };
    static int32_t Painted(int32_t w, int32_t h, uint32_t paper, std::vector<Rect> rects,
                           std::vector<uint32_t>* pixels) {
        const int32_t id = static_cast<int32_t>(
            CallBuiltinReal("surface_create", {RValue_Number(w), RValue_Number(h)}));
        EXPECT_EQ(CallBuiltinReal("surface_set_target", {RValue_Number(id)}), 1);
        // With blending off a rectangle replaces what is under it, so its colour goes in unmixed
        // whatever its alpha.
        GPUState_SetRenderState(RS_BLENDENABLE, 0);
        GR_Clear(paper, 1.0f, 0, kClearAll);
        for (const Rect& r : rects) DrawRect(r.left, r.top, r.right, r.bottom, r.colour);
        GR_FlushBatch();
        EXPECT_EQ(CallBuiltinReal("surface_reset_target", {}), 1);
        *pixels = Surface_GetPixels(id, 0, 0, w, h);
        return id;
    }
};

std::vector<RValue> Numbers(std::vector<double> values) {
    std::vector<RValue> out;
    for (double v : values) out.push_back(RValue_Number(v));
    return out;
}

// What `gifbuild -d` says of each frame: its loop count, delay and raster indexes.
struct DumpedFrame {
    // -1 marks a line the dump did not have, which a real loop count of 0 must not be mistaken
    // for.
    int32_t loop = -1;
    int32_t delay = -1;
    std::vector<int32_t> indexes;
};

// Reads the dump line by line into the last frame of the list. A loop line is taken as the start
// of a frame, so it has to come before that frame's delay and bits. A dump with nothing usable
// still answers one frame, with no indexes.
std::vector<DumpedFrame> Dumped(const std::string& dump) {
    std::vector<DumpedFrame> frames(1);
    std::istringstream lines(dump);
    std::string line;
    bool inBits = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == "netscape" && second == "loop") {
            // The first loop line fills the frame made at the start, which has no indexes yet; the
            // second finds the first frame's 48 indexes and opens a new one.
            if (!frames.back().indexes.empty()) frames.emplace_back();
            words >> frames.back().loop;
        } else if (first == "delay") {
            frames.back().delay = std::atoi(second.c_str());
        } else if (first == "image" && second == "bits") {
            inBits = true;
        } else if (inBits && !first.empty() && line.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            // Two hex digits make one index, so a row of e003 adds 224 and 3. A blank line, or one
            // with anything but hex digits, ends the bits.
            for (size_t i = 0; i + 1 < line.size(); i += 2)
                frames.back().indexes.push_back(static_cast<int32_t>(std::strtol(line.substr(i, 2).c_str(), nullptr, 16)));
        } else {
            inBits = false;
        }
    }
    return frames;
}

// The frames as ImageMagick decodes them, 3 bytes a pixel, in hex.
std::string DecodedFrames(const std::string& path) {
    // -coalesce fills each frame out to the whole canvas, so a frame is width x height x 3 bytes
    // whatever part of it was stored. The print adds the newline that callers append to what they
    // expect.
    return RunTool("/usr/bin/convert '" + path + "' -coalesce -depth 8 rgb:- | " + kPython +
                   " -c 'import sys; print(sys.stdin.buffer.read().hex())'");
}

std::string HexOfColours(const std::vector<int32_t>& indexes) {
    std::string bytes;
    for (int32_t index : indexes) {
        uint8_t rgb[3];
        Gif_FixedPaletteColour(index, rgb);
        bytes.append(reinterpret_cast<const char*>(rgb), 3);
    }
    return HexOf(bytes.data(), bytes.size());
}

// Red is the pixel's lowest byte, then green and blue; the alpha byte is dropped. The shifts bind
// tighter than &, so each channel is moved down before it is masked.
int32_t FixedIndexOf(uint32_t pixel) { return Gif_FixedPaletteIndex(pixel & 0xFF, pixel >> 8 & 0xFF, pixel >> 16 & 0xFF); }

// Two fixed-palette frames saved to a file: Debian's gif tools read the loop block, the delays and
// each frame's indexes (the second frame's surface is smaller than the recording and read from an
// offset, so the background shows where it ends), and ImageMagick decodes the palette's colours.
TEST_F(GifRecording, FixedPaletteFramesThroughDebiansTools) {
    FileAreaTree tree;
    std::vector<uint32_t> first, second;
    const int32_t a = Painted(8, 6, Rgba(250, 10, 10), {{0, 0, 4, 3, Rgba(10, 250, 130)}, {4, 3, 8, 6, Rgba(255, 255, 255)}},
                              &first);
    const int32_t b = Painted(4, 3, Rgba(0, 0, 200), {{1, 0, 2, 1, Rgba(128, 128, 64)}}, &second);

    const double id = CallBuiltinReal("gif_open", Numbers({8, 6, 0x0000FF}));
    ASSERT_GE(id, 0);
    // The index is asked for now because gif_save ends the recording, and the expected second
    // frame needs it.
    const int32_t background = Gif_BackgroundIndex(static_cast<int32_t>(id));
    EXPECT_EQ(background, 224) << "the background is the fixed palette's entry of pure red";
    EXPECT_EQ(CallBuiltinReal("gif_add_surface", Numbers({id, static_cast<double>(a), 7, 0, 0, 0})), 0);
    // The arguments after the surface are the delay, the offset to read from and 0 for the fixed
    // palette; the quantised test leaves that last one out. The offset of 1 puts the surface's
    // column 1 in the frame's column 0.
    EXPECT_EQ(CallBuiltinReal("gif_add_surface", Numbers({id, static_cast<double>(b), 12, 1, 0, 0})), 0);
    EXPECT_EQ(CallBuiltinReal("gif_add_surface", Numbers({id, 999, 12})), -1) << "no such surface";
    EXPECT_EQ(CallBuiltinReal("gif_add_surface", Numbers({id + 1, static_cast<double>(a), 12})), -1);

    std::vector<int32_t> expected[2];
    // Second-frame column x takes surface column x + 1, so the 4 x 3 surface fills columns 0 to 2
    // of rows 0 to 2: 9 pixels, leaving 39 of background.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            expected[0].push_back(FixedIndexOf(first[y * 8 + x]));
            expected[1].push_back(x + 1 < 4 && y < 3 ? FixedIndexOf(second[y * 4 + x + 1]) : background);
        }
    RValue name = String("recording.gif");
    EXPECT_EQ(CallBuiltinReal("gif_save", {RValue_Number(id), name}), 0);
    EXPECT_FALSE(Gif_Exists(static_cast<int32_t>(id)));
    EXPECT_EQ(CallBuiltinReal("gif_save", {RValue_Number(id), name}), -1) << "the recording has ended";
    RValue_Free(&name);

    FinishDevice();
    const std::string path = tree.Save() + "/recording.gif";
    EXPECT_NE(RunTool("/usr/bin/giftext '" + path + "'").find("GIF file terminated normally."), std::string::npos);
    const std::vector<DumpedFrame> frames = Dumped(RunTool("/usr/bin/gifbuild -d '" + path + "'"));
    // Exactly two frames also shows that the two refused adds above recorded nothing.
    ASSERT_EQ(frames.size(), 2u);
    const int32_t delays[2] = {7, 12};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].loop, 0);
        EXPECT_EQ(frames[i].delay, delays[i]);
        EXPECT_EQ(frames[i].indexes, expected[i]);
    }
    EXPECT_EQ(DecodedFrames(path), HexOfColours(expected[0]) + HexOfColours(expected[1]) + "\n");
}

// Quantised frames learn their palette: black, white and the first pixel sampled are kept exactly,
// other colours land near what was drawn. A recording too small to learn from says so and keeps
// the fixed palette. Both recordings end in buffers of the caller's.
TEST_F(GifRecording, QuantisedFramesIntoBuffers) {
    ScratchDir scratch;
    std::vector<uint32_t> pixels;
    const uint32_t colours[] = {Rgba(0, 0, 0), Rgba(255, 255, 255), Rgba(200, 60, 20), Rgba(40, 90, 220)};
    const int32_t s = Painted(40, 30, colours[2],
                              {{0, 0, 20, 15, colours[0]}, {20, 0, 40, 15, colours[1]}, {0, 15, 20, 30, colours[3]}},
                              &pixels);
    const struct {
        const char* name;
        int32_t width, height;
        const char* error;
    } cases[] = {
        {"1200 pixels, fewer than 3000", 40, 30, ""},
        {"too small", 20, 20, "Gif too small"},
    };
    std::string files[2];
    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(cases[c].name);
        const double id = CallBuiltinReal("gif_open", Numbers({static_cast<double>(cases[c].width),
                                                               static_cast<double>(cases[c].height)}));
        ASSERT_GE(id, 0);
        EXPECT_EQ(Gif_BackgroundIndex(static_cast<int32_t>(id)), 0);
        const std::vector<RValue> add = Numbers({id, static_cast<double>(s), 4});
        if (*cases[c].error != '\0') {
            // Raised, the report ends the call before a frame is made; captured, the frame is made.
            EXPECT_EQ(CallBuiltinError("gif_add_surface", add), cases[c].error);
        }
        {
            ErrorCaptureScope capture;
            EXPECT_EQ(CallBuiltinReal("gif_add_surface", add), 0);
            EXPECT_EQ(capture.Failed(), *cases[c].error != '\0');
        }
        const double index = CallBuiltinReal("gif_save_buffer", Numbers({id}));
        ASSERT_GE(index, 0);
        IBuffer* buffer = Buffer_Get(static_cast<int32_t>(index));
        ASSERT_NE(buffer, nullptr);
        // The bytes are copied to a file before the buffer is freed; usedSize gives the length of
        // the GIF.
        files[c] = scratch.Write("q" + std::to_string(c) + ".gif",
                                 std::string(reinterpret_cast<const char*>(buffer->data), buffer->usedSize));
        Buffer_Free(static_cast<int32_t>(index));
    }

    FinishDevice();
    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(cases[c].name);
        const std::string hex = DecodedFrames(files[c]);
        const int32_t w = cases[c].width, h = cases[c].height;
        // Six digits a pixel and the newline: 7201 for 40 x 30, 2401 for 20 x 20. A second frame
        // would double the digits, so this also shows that the raised call above added none.
        ASSERT_EQ(hex.size(), static_cast<size_t>(w * h * 6 + 1));
        std::vector<int32_t> fixed;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // The stride is the surface's 40, not the recording's w: the small recording holds
                // the surface's top left 20 x 20 pixels.
                const uint32_t drawn = pixels[y * 40 + x];
                fixed.push_back(FixedIndexOf(drawn));
                int32_t worst = 0;
                for (int32_t channel = 0; channel < 3; ++channel) {
                    // Pixel (1, 0), channel 2 is byte 5, so its two digits start at 10.
                    const int32_t decoded = static_cast<int32_t>(
                        std::strtol(hex.substr(static_cast<size_t>((y * w + x) * 3 + channel) * 2, 2).c_str(), nullptr, 16));
                    worst = std::max(worst, std::abs(decoded - static_cast<int32_t>(drawn >> (8 * channel) & 0xFF)));
                }
                const bool kept = drawn == colours[0] || drawn == colours[1] || drawn == pixels[0];
                if (c == 0) {
                    // An assertion, so the first bad pixel ends the test rather than up to 1200 of
                    // them being reported.
                    ASSERT_LE(worst, kept ? 0 : 24) << x << "," << y;
                }
            }
        if (c == 1) {
            EXPECT_EQ(hex, HexOfColours(fixed) + "\n");
        }
    }
}

// gif_open refuses sides outside 1 to 16384, and needs both.
TEST_F(GifRecording, OpenRefusals) {
    const struct {
        std::vector<double> args;
        double result;
        const char* error;
    } cases[] = {
        {{0, 5}, -1, ""},
        {{5, 16385}, -1, ""},
        {{-3, 5}, -1, ""},
        {{16384, 1}, 0, ""},
        {{7}, -1, "gif_open: must specify dimensions for gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Ids start at 0 again after a reset, which is why the one accepted size expects 0
        // whatever ran before.
        GifRecordings_Reset();
        // A row with a message checks the message alone; its -1 is not compared.
        if (*c.error != '\0') {
            EXPECT_EQ(CallBuiltinError("gif_open", Numbers(c.args)), c.error);
        } else {
            EXPECT_EQ(CallBuiltinReal("gif_open", Numbers(c.args)), c.result);
        }
    }
}

} // namespace
