/*
 * Synthesises a sine wave and encodes it in memory as an Ogg Vorbis stream. Samples pass through
 * the encoder's analysis buffer, come out as blocks, then as packets, and are gathered into pages
 * that AppendPage copies to the result. The three header packets go first, and the loop runs until
 * the last page is out. An encoder setup that fails gives an empty vector.
 */
#include "packbuilder/ogg_vorbis.h"

#include <algorithm>
#include <cmath>

#include <vorbis/vorbisenc.h>

namespace packbuilder {

namespace {

// The page points into libogg's own buffers, so it must be copied before the next call on the
// stream.
void AppendPage(const ogg_page& page, std::vector<uint8_t>* out) {
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<uint8_t> MakeOggVorbis(int32_t rate, int32_t channels, int32_t frames, double period, double amplitude) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4F) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing ends the header pages here, so the audio starts on a fresh page as Vorbis in Ogg
    // requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, &out);

    constexpr int32_t kStep = 1024;
    int32_t written = 0;
    bool ended = false;
    while (!ended) {
        // For 2500 frames the steps are 1024, 1024, 452 and then 0, which ends the input.
        const int32_t n = std::min(kStep, frames - written);
        if (n > 0) {
            float** buffers = vorbis_analysis_buffer(&dsp, n);
            for (int32_t i = 0; i < n; ++i) {
                // Counting from the start of the stream keeps the wave's phase unbroken across
                // steps.
                const double t = written + i;
                const float value = period > 0.0 ? static_cast<float>(amplitude * std::sin(2.0 * M_PI * t / period)) : 0.0F;
                for (int32_t c = 0; c < channels; ++c) buffers[c][i] = value;
            }
            written += n;
        }
        // A count of zero tells the encoder that the input is over, so it marks the last packet.
        vorbis_analysis_wrote(&dsp, n > 0 ? n : 0);
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    AppendPage(page, &out);
                    if (ogg_page_eos(&page) != 0) ended = true;
                }
            }
        }
        // Input is over but no closing page was seen: write what is left and stop the loop.
        if (n <= 0 && !ended) {
            while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, &out);
            ended = true;
        }
    }
    // The info goes last because the block and the analysis state depend on it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace packbuilder
