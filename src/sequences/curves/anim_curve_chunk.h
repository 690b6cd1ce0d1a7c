#pragma once

#include <cstdint>

class CAnimCurve;

// The ACRV chunk's reader: every curve of the package into the curve table, curve i of the chunk in
// slot i, marked as the package's own. False (reported as a damaged package) when an offset, count
// or text would lead outside the chunk or the package.
bool AnimCurve_Load(uint8_t* body, uint32_t length, uint8_t* image);

// One channel record (name offset, type, iterations, point count, six floats per point) at image
// offset `at` of the chunk whose body is `body`, made the curve's channel `index` (the curve's
// channel array holds that many entries already). `owner` names the curve in the messages
// ("curve 3"). Answers the offset after the record, 0 on damage (reported).
uint64_t AnimCurve_ReadChannel(const char* chunk, const uint8_t* body, uint32_t length, uint64_t at, int32_t index,
                               const char* owner, CAnimCurve* curve);

// Whether the chunk has room for `channels` channel records from image offset `at`: each needs its
// head at least, so a count the chunk cannot hold is damage (reported, `owner` naming the curve)
// before anything is made for its channels.
bool AnimCurve_ChannelsFit(const char* chunk, const uint8_t* body, uint32_t length, uint64_t at, int32_t channels,
                           const char* owner);
