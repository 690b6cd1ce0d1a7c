/*
 * Answers the size and channel count of a sample format from one constant table. Both public
 * functions go through the same lookup, so a format is known to both or to neither.
 */
#include "platform/audio_device/al_enums.h"

namespace {

struct FormatRow {
    int32_t format;
    // Bytes of one channel's sample, not of a whole frame: a 16-bit 5.1 frame takes 2 * 6 = 12
    // bytes.
    int32_t bytes;
    int32_t channels;
};

constexpr FormatRow kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1},         {AL_FORMAT_MONO16, 2, 1},          {AL_FORMAT_STEREO8, 1, 2},
    {AL_FORMAT_STEREO16, 2, 2},      {AL_FORMAT_QUAD8, 1, 4},           {AL_FORMAT_QUAD16, 2, 4},
    {AL_FORMAT_QUAD32, 4, 4},        {AL_FORMAT_51CHN8, 1, 6},          {AL_FORMAT_51CHN16, 2, 6},
    {AL_FORMAT_51CHN32, 4, 6},       {AL_FORMAT_61CHN8, 1, 7},          {AL_FORMAT_61CHN16, 2, 7},
    {AL_FORMAT_61CHN32, 4, 7},       {AL_FORMAT_71CHN8, 1, 8},          {AL_FORMAT_71CHN16, 2, 8},
    {AL_FORMAT_71CHN32, 4, 8},       {AL_FORMAT_QUAD8_LOKI, 1, 4},      {AL_FORMAT_QUAD16_LOKI, 2, 4},
    {AL_FORMAT_MONO_FLOAT32, 4, 1},  {AL_FORMAT_STEREO_FLOAT32, 4, 2},  {AL_FORMAT_MONO_DOUBLE_EXT, 8, 1},
    {AL_FORMAT_STEREO_DOUBLE_EXT, 8, 2},
};

// Scans the rows in order; null stands for an unlisted format, which both callers turn into 0.
const FormatRow* Find(int32_t format) {
    for (const FormatRow& row : kFormats)
        if (row.format == format) return &row;
    return nullptr;
}

} // namespace

int32_t AL_FormatBytes(int32_t format) {
    const FormatRow* row = Find(format);
    return row != nullptr ? row->bytes : 0;
}

int32_t AL_FormatChannels(int32_t format) {
    const FormatRow* row = Find(format);
    return row != nullptr ? row->channels : 0;
}
