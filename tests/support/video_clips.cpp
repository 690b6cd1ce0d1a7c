/*
 * Encodes a still picture of bars and an optional sine tone into an MP4 file. The encoders are
 * opened first, then the streams take their parameters, then the header is written, and frames may
 * follow only after that. Picture and sound are encoded in turns so that their times stay close in
 * the file; at the end both encoders are drained and the trailer closes the file. ClipWriter owns
 * the FFmpeg contexts and carries the error text, so a failing step can simply return.
 */
#include "support/video_clips.h"

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Frees what was made so far on each way out of WriteVideoClip. `error` must be set before the
// first Fail, which writes through it.
struct ClipWriter {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = av_packet_alloc();
    std::string* error = nullptr;

    ~ClipWriter() {
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format != nullptr) {
            // avformat_free_context does not close the output, so it is closed here first, while
            // the context still points to it.
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Gives false, so that a caller can return its result directly. A code of 0 means that FFmpeg
    // gave no reason, and the text is then `what` alone.
    bool Fail(const char* what, int code = 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        if (code != 0) av_strerror(code, reason, sizeof reason);
        *error = std::string(what) + (code != 0 ? std::string(": ") + reason : "");
        return false;
    }

    // Sends a frame (null drains) and writes every packet that comes out.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        if (const int sent = avcodec_send_frame(codec, frame); sent < 0) return Fail("send frame", sent);
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet);
            // Neither is a failure: EAGAIN means the encoder wants another frame first, EOF that
            // it has been drained.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
            if (received < 0) return Fail("receive packet", received);
            // The encoder counts in its own time base, and the muxer may have changed the stream's
            // when the header was written. With 1/30 and 1/15360, a time of 1 becomes 512.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves the packet blank, so one packet
            // serves for the whole clip.
            if (const int written = av_interleaved_write_frame(format, packet); written < 0)
                return Fail("write packet", written);
        }
    }
};

} // namespace

bool WriteVideoClip(const std::string& path, const VideoClipSpec& spec, std::string* error) {
    // The encoders' reports of every clip would bury the tests' own output.
    av_log_set_level(AV_LOG_ERROR);
    ClipWriter clip;
    clip.error = error;
    if (avformat_alloc_output_context2(&clip.format, nullptr, "mp4", path.c_str()) < 0) return clip.Fail("mp4 muxer");

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (h264 == nullptr) return clip.Fail("no libx264 encoder");
    clip.video = avcodec_alloc_context3(h264);
    clip.video->width = spec.width;
    clip.video->height = spec.height;
    clip.video->pix_fmt = AV_PIX_FMT_YUV420P;
    clip.video->time_base = AVRational{1, spec.fps};
    clip.video->framerate = AVRational{spec.fps, 1};
    clip.video->gop_size = 10;
    // Without B-frames the packets leave the encoder in the order in which they are shown.
    clip.video->max_b_frames = 0;
    // These two only label the stream; the conversion to the same matrix and range is set up at
    // the scaler below.
    clip.video->colorspace = AVCOL_SPC_SMPTE170M;
    clip.video->color_range = AVCOL_RANGE_MPEG;
    av_opt_set(clip.video->priv_data, "preset", "ultrafast", 0);
    av_opt_set(clip.video->priv_data, "qp", "0", 0);
    // MP4 keeps the codec's headers in the file's own header, not in the packets. The flag has to
    // be set before the encoder is opened, which is when those headers are made.
    if (clip.format->oformat->flags & AVFMT_GLOBALHEADER) clip.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int opened = avcodec_open2(clip.video, h264, nullptr); opened < 0) return clip.Fail("open x264", opened);
    clip.videoStream = avformat_new_stream(clip.format, nullptr);
    clip.videoStream->time_base = clip.video->time_base;
    // Copied after opening, as the encoder fills in its extra data only then.
    avcodec_parameters_from_context(clip.videoStream->codecpar, clip.video);

    if (spec.sound) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (aac == nullptr) return clip.Fail("no AAC encoder");
        clip.audio = avcodec_alloc_context3(aac);
        clip.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        clip.audio->sample_rate = 44100;
        clip.audio->bit_rate = 128000;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&clip.audio->ch_layout, &stereo);
        clip.audio->time_base = AVRational{1, 44100};
        if (clip.format->oformat->flags & AVFMT_GLOBALHEADER) clip.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int opened = avcodec_open2(clip.audio, aac, nullptr); opened < 0) return clip.Fail("open aac", opened);
        clip.audioStream = avformat_new_stream(clip.format, nullptr);
        clip.audioStream->time_base = clip.audio->time_base;
        avcodec_parameters_from_context(clip.audioStream->codecpar, clip.audio);
    }

    if (const int opened = avio_open(&clip.format->pb, path.c_str(), AVIO_FLAG_WRITE); opened < 0)
        return clip.Fail("open output", opened);
    // The index first, so that a player reading over HTTP need not jump to the file's end.
    AVDictionary* muxing = nullptr;
    av_dict_set(&muxing, "movflags", "+faststart", 0);
    const int header = avformat_write_header(clip.format, &muxing);
    // The muxer leaves the options it did not use in the dictionary, so it is freed whether or not
    // the header was written.
    av_dict_free(&muxing);
    if (header < 0) return clip.Fail("header", header);

    // The bars in RGB, converted with BT.601 limited range as the player converts back.
    std::vector<uint8_t> rgb(static_cast<size_t>(spec.width) * spec.height * 3);
    for (int32_t y = 0; y < spec.height; ++y)
        for (int32_t x = 0; x < spec.width; ++x) {
            // At a width of 320, x = 79 gives bar 0, x = 80 bar 1 and x = 319 bar 3; x stays below
            // the width, so the index never reaches 4.
            const uint32_t colour = kVideoClipBars[x * 4 / spec.width];
            uint8_t* p = &rgb[(static_cast<size_t>(y) * spec.width + x) * 3];
            p[0] = static_cast<uint8_t>(colour >> 16);
            p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour);
        }
    // Both sizes are the same: this changes the pixel format and scales only the chroma planes,
    // which are halved in 4:2:0.
    SwsContext* scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                                        AV_PIX_FMT_YUV420P, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (scaler == nullptr) return clip.Fail("scaler");
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // The 1 marks the RGB side as full range and the 0 the YUV side as limited; brightness stays
    // at 0, contrast and saturation at 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scaler, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = spec.width;
    picture->height = spec.height;
    av_frame_get_buffer(picture, 0);
    const uint8_t* source[1] = {rgb.data()};
    const int sourceStride[1] = {spec.width * 3};
    sws_scale(scaler, source, sourceStride, 0, spec.height, picture->data, picture->linesize);
    sws_freeContext(scaler);

    AVFrame* sound = nullptr;
    int64_t samplesWritten = 0;
    // 30 frames at 30 fps want 44100 samples; a clip without sound wants none.
    const int64_t samplesWanted = spec.sound ? static_cast<int64_t>(spec.frames) * 44100 / spec.fps : 0;
    if (spec.sound) {
        sound = av_frame_alloc();
        sound->format = AV_SAMPLE_FMT_FLTP;
        // The encoder sets its frame size when opened; AAC takes blocks of that fixed length.
        sound->nb_samples = clip.audio->frame_size;
        av_channel_layout_copy(&sound->ch_layout, &clip.audio->ch_layout);
        sound->sample_rate = 44100;
        av_frame_get_buffer(sound, 0);
    }

    bool ok = true;
    for (int32_t i = 0; ok && i < spec.frames; ++i) {
        av_frame_make_writable(picture);
        picture->pts = i;
        ok = clip.Encode(clip.video, clip.videoStream, picture);
        // Sound up to the end of this frame.
        const int64_t until = static_cast<int64_t>(i + 1) * 44100 / spec.fps;
        // Blocks are written whole, so the sound may end a little late: for 44100 samples, 44
        // blocks of 1024 make 45056.
        while (ok && sound != nullptr && samplesWritten < until && samplesWritten < samplesWanted) {
            // The encoder may still hold the last block's buffer; this gives the frame a buffer of
            // its own before the samples are overwritten.
            av_frame_make_writable(sound);
            for (int s = 0; s < sound->nb_samples; ++s) {
                // Time is taken from the clip's start, not the block's, so the sine runs on
                // without a jump between blocks.
                const double t = static_cast<double>(samplesWritten + s) / 44100.0;
                const auto value = static_cast<float>(spec.toneLevel * std::sin(2.0 * M_PI * spec.toneHz * t));
                // The format is planar: each channel has its own array, and both get the same
                // value.
                reinterpret_cast<float*>(sound->data[0])[s] = value;
                reinterpret_cast<float*>(sound->data[1])[s] = value;
            }
            sound->pts = samplesWritten;
            samplesWritten += sound->nb_samples;
            ok = clip.Encode(clip.audio, clip.audioStream, sound);
        }
    }
    // The encoders may still hold frames, and their last packets must be written before the
    // trailer.
    if (ok) ok = clip.Encode(clip.video, clip.videoStream, nullptr);
    if (ok && clip.audio != nullptr) ok = clip.Encode(clip.audio, clip.audioStream, nullptr);
    av_frame_free(&picture);
    av_frame_free(&sound);
    if (ok) {
        // With faststart the index is moved to the front in this step, so the file is complete
        // only once it has succeeded.
        if (const int trailer = av_write_trailer(clip.format); trailer < 0) return clip.Fail("trailer", trailer);
    }
    return ok;
}
