#pragma once

#include <cstdint>
#include <vector>

namespace packbuilder {

// An Ogg Vorbis stream of `frames` frames: a sine of `period` frames and `amplitude` (of the
// largest sample) on every channel, encoded by libvorbisenc at quality 0.4 with a fixed serial
// number, so the same line always gives the same bytes.
std::vector<uint8_t> MakeOggVorbis(int32_t rate, int32_t channels, int32_t frames, double period, double amplitude);

} // namespace packbuilder
