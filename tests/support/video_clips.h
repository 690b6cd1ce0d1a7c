#pragma once

#include <cstdint>
#include <string>

// Test clips written at test time through FFmpeg's own encoders: H.264 (libx264, lossless at qp 0)
// and AAC in MP4. The picture is four upright bars of the colours below, each a quarter of the width;
// the sound a sine of `toneHz` on both channels.
struct VideoClipSpec {
    int32_t width = 320;
    int32_t height = 240;
    int32_t frames = 30;
    int32_t fps = 30;
    bool sound = true;
    double toneHz = 440.0;
    double toneLevel = 0.5; // of full scale
};

// The bars' colours, left to right, as 0xRRGGBB.
constexpr uint32_t kVideoClipBars[4] = {0xC81E28, 0x28B43C, 0x1E32D2, 0xDCDCDC};

// False with the reason when the clip could not be written.
bool WriteVideoClip(const std::string& path, const VideoClipSpec& spec, std::string* error);
