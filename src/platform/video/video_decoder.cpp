/*
 * Reads one input with FFmpeg and decodes its best video and audio streams into BGRA pixels and
 * stereo 16-bit samples. Open fills a VideoDecoderStreams record, Next advances it until a picture
 * or a sound chunk is ready, and the accessors read what the last conversion left there. The next
 * conversion of the same kind overwrites that buffer, so a caller must use or copy it before
 * calling Next again. Seek moves the input and drops what the codecs and the resampler hold.
 * Video_ConvertYuyv stands apart and shares just the colour setup.
 */
#include "platform/video/video_decoder.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/video/ffmpeg_library.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// FFmpeg's functions, once a video has opened (or a conversion has loaded them): nothing below
// runs before that.
const FfmpegLibrary& Av() { return *Ffmpeg_Loaded(); }

// Nearest chroma for both pixels of a pair and exact rounding, so that a pixel's colour is the
// integer BT.601 formula of its own pair (bilinear chroma would blend neighbouring pairs).
constexpr int kScaleFlags = SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

// BT.601 coefficients over limited-range input, full-range output, whatever the stream says.
void UseBt601(SwsContext* context) {
    const int* coefficients = Av().sws_getCoefficients(SWS_CS_ITU601);
    // The 0 marks the input as limited range and the 1 the output as full range. Brightness 0 with
    // contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point, leaves the picture
    // unadjusted.
    Av().sws_setColorspaceDetails(context, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
}

int64_t ToMicroseconds(int64_t stamp, AVRational base) {
    // The marker for a missing stamp passes through unscaled so that callers can still test for
    // it. A real stamp of 9000 in a 1/90000 base becomes 100000.
    if (stamp == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return Av().av_rescale_q(stamp, base, AVRational{1, 1000000});
}

} // namespace

// The state of one decoder, whose FFmpeg objects Close releases. Once Open has chosen the streams,
// a negative index goes with a null codec context, so either tells that the stream is absent.
struct VideoDecoderStreams {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int32_t audioRate = 0;
    // Set once the decoders have been told to drain, so that Next stops reading packets; Seek
    // clears it for more reading.
    bool inputEnded = false;
    std::vector<uint32_t> pixels;
    int64_t frameTimeUs = 0;
    // Where the next picture should start if it carries no timestamp of its own.
    int64_t nextFrameTimeUs = 0;
    std::vector<int16_t> samples;
    // Counts stereo pairs, so the valid part of the samples is twice this many values.
    int32_t audioFrames = 0;
    int64_t audioTimeUs = 0;
    int64_t nextAudioTimeUs = 0;
    char error[160] = {};
};

namespace {

void SetError(VideoDecoderStreams* s, const char* what, int code) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(code, reason, sizeof reason);
    std::snprintf(s->error, sizeof s->error, "%s: %s", what, reason);
}

// Answers null on failure, with a half-built context freed. Open then treats the stream as absent,
// so a file whose sound cannot be decoded still shows its picture.
AVCodecContext* OpenCodec(AVStream* stream) {
    const AVCodec* codec = Av().avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = Av().avcodec_alloc_context3(codec);
    if (context == nullptr) return nullptr;
    if (Av().avcodec_parameters_to_context(context, stream->codecpar) < 0 || Av().avcodec_open2(context, codec, nullptr) < 0) {
        Av().avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

bool ConvertVideo(VideoDecoderStreams* s) {
    AVFrame* frame = s->frame;
    // Keeps the same context while size and format stay the same and replaces it when they change
    // in mid-stream. A replaced context starts with default colours, which is why UseBt601 follows
    // each time.
    s->scaler = Av().sws_getCachedContext(s->scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     frame->width, frame->height, AV_PIX_FMT_BGRA, kScaleFlags, nullptr, nullptr,
                                     nullptr);
    if (s->scaler == nullptr) return false;
    UseBt601(s->scaler);
    s->pixels.resize(static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height));
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(s->pixels.data()), nullptr, nullptr, nullptr};
    // Rows are packed without padding at 4 bytes a pixel: a width of 640 gives a stride of 2560.
    const int strides[4] = {frame->width * 4, 0, 0, 0};
    Av().sws_scale(s->scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    const AVStream* stream = s->format->streams[s->videoIndex];
    const int64_t stamp = ToMicroseconds(frame->best_effort_timestamp, stream->time_base);
    s->frameTimeUs = stamp != AV_NOPTS_VALUE ? stamp : s->nextFrameTimeUs;
    // The frame's own duration comes first, then the average rate, then about a thirtieth of a
    // second. A rate of 25/1 gives 1000000 * 1 / 25 = 40000 us.
    const int64_t length = frame->pkt_duration > 0 ? ToMicroseconds(frame->pkt_duration, stream->time_base)
                           : stream->avg_frame_rate.num > 0 ? Av().av_rescale(1000000, stream->avg_frame_rate.den,
                                                                         stream->avg_frame_rate.num)
                                                            : 33333;
    s->nextFrameTimeUs = s->frameTimeUs + length;
    return true;
}

bool ConvertAudio(VideoDecoderStreams* s) {
    AVFrame* frame = s->frame;
    // Built from the first sound frame after an Open or a Seek, when the decoded format is known.
    if (s->resampler == nullptr) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (Av().swr_alloc_set_opts2(&s->resampler, &stereo, AV_SAMPLE_FMT_S16, s->audioRate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            Av().swr_init(s->resampler) < 0)
            return false;
    }
    // An upper bound that includes sound still held in the resampler. Fewer may be written, so
    // audioFrames, not the size of the vector, tells how much is valid.
    const int capacity = Av().swr_get_out_samples(s->resampler, frame->nb_samples);
    if (capacity < 0) return false;
    s->samples.resize(static_cast<size_t>(capacity) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(s->samples.data());
    const int written =
        Av().swr_convert(s->resampler, &out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (written < 0) return false;
    s->audioFrames = written;
    const AVStream* stream = s->format->streams[s->audioIndex];
    const int64_t stamp = ToMicroseconds(frame->best_effort_timestamp, stream->time_base);
    s->audioTimeUs = stamp != AV_NOPTS_VALUE ? stamp : s->nextAudioTimeUs;
    // Uses the output rate, since written counts resampled pairs: 1024 at 44100 Hz last 23220 us.
    s->nextAudioTimeUs = s->audioTimeUs + Av().av_rescale(written, 1000000, s->audioRate);
    return true;
}

} // namespace

VideoDecoder::VideoDecoder() : m_streams(new VideoDecoderStreams()) {}

VideoDecoder::~VideoDecoder() {
    Close();
    delete m_streams;
}

bool VideoDecoder::Open(const char* url, const char* protocolWhitelist, int32_t audioRate) {
    // Lets an open decoder be opened again without leaking its first input.
    Close();
    VideoDecoderStreams* s = m_streams;
    if (Ffmpeg_Load(s->error, sizeof s->error) == nullptr) return false;
    s->audioRate = audioRate > 0 ? audioRate : 44100;
    AVDictionary* options = nullptr;
    Av().av_dict_set(&options, "protocol_whitelist", protocolWhitelist, 0);
    Av().av_dict_set(&options, "tls_verify", "1", 0);
    const int opened = Av().avformat_open_input(&s->format, url, nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not
    // the open succeeded.
    Av().av_dict_free(&options);
    // A failed avformat_open_input leaves the format pointer null, so this path needs no Close.
    // The later failures do call it, and Close keeps the error text for Error to answer.
    if (opened < 0) {
        SetError(s, "cannot open", opened);
        return false;
    }
    if (const int found = Av().avformat_find_stream_info(s->format, nullptr); found < 0) {
        SetError(s, "no stream information", found);
        Close();
        return false;
    }
    s->videoIndex = Av().av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Passing the video index makes FFmpeg prefer sound from the same programme as the picture.
    s->audioIndex = Av().av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, s->videoIndex, nullptr, 0);
    if (s->videoIndex >= 0 && (s->video = OpenCodec(s->format->streams[s->videoIndex])) == nullptr) s->videoIndex = -1;
    if (s->audioIndex >= 0 && (s->audio = OpenCodec(s->format->streams[s->audioIndex])) == nullptr) s->audioIndex = -1;
    // One usable stream is enough, so sound alone or picture alone opens.
    if (s->videoIndex < 0 && s->audioIndex < 0) {
        std::snprintf(s->error, sizeof s->error, "no stream that can be decoded");
        Close();
        return false;
    }
    s->packet = Av().av_packet_alloc();
    s->frame = Av().av_frame_alloc();
    return s->packet != nullptr && s->frame != nullptr;
}

void VideoDecoder::Close() {
    VideoDecoderStreams* s = m_streams;
    // A decoder that never opened holds nothing of FFmpeg's, and must not load it to say so.
    if (Ffmpeg_Loaded() == nullptr) return;
    // These calls accept null and clear the pointer they are given, so Close may run twice or
    // after a partial Open.
    Av().av_packet_free(&s->packet);
    Av().av_frame_free(&s->frame);
    Av().avcodec_free_context(&s->video);
    Av().avcodec_free_context(&s->audio);
    Av().sws_freeContext(s->scaler);
    // sws_freeContext takes the pointer by value, so it must be cleared here or the next
    // sws_getCachedContext would use freed memory.
    s->scaler = nullptr;
    Av().swr_free(&s->resampler);
    Av().avformat_close_input(&s->format);
    s->videoIndex = s->audioIndex = -1;
    s->inputEnded = false;
    s->frameTimeUs = s->nextFrameTimeUs = s->audioTimeUs = s->nextAudioTimeUs = 0;
    s->audioFrames = 0;
}

bool VideoDecoder::IsOpen() const { return m_streams->format != nullptr; }

// Takes finished frames first, video before audio, and reads another packet when neither decoder
// gives one. Emptying the decoders before feeding them leaves room for the next packet. A receive
// that fails for any reason counts as no frame yet.
VideoDecodeResult VideoDecoder::Next() {
    VideoDecoderStreams* s = m_streams;
    if (s->format == nullptr) return VideoDecodeResult::Error;
    for (;;) {
        if (s->video != nullptr && Av().avcodec_receive_frame(s->video, s->frame) == 0) {
            const bool converted = ConvertVideo(s);
            // Both decoders share this frame, and its buffers are released whether or not the
            // conversion worked.
            Av().av_frame_unref(s->frame);
            if (!converted) return VideoDecodeResult::Error;
            return VideoDecodeResult::VideoFrame;
        }
        if (s->audio != nullptr && Av().avcodec_receive_frame(s->audio, s->frame) == 0) {
            const bool converted = ConvertAudio(s);
            Av().av_frame_unref(s->frame);
            if (!converted) return VideoDecodeResult::Error;
            // The resampler can keep a short input and write nothing yet; the loop goes on rather
            // than report an empty chunk.
            if (s->audioFrames == 0) continue;
            return VideoDecodeResult::AudioChunk;
        }
        // Tested after both receives, so the frames that draining releases come out before the end
        // is reported.
        if (s->inputEnded) return VideoDecodeResult::EndOfStream;
        const int read = Av().av_read_frame(s->format, s->packet);
        if (read == AVERROR_EOF) {
            // Drains what the decoders still hold.
            if (s->video != nullptr) Av().avcodec_send_packet(s->video, nullptr);
            if (s->audio != nullptr) Av().avcodec_send_packet(s->audio, nullptr);
            // A drained decoder takes no more packets until it is flushed, which Seek does.
            s->inputEnded = true;
            continue;
        }
        if (read < 0) {
            SetError(s, "read failed", read);
            return VideoDecodeResult::Error;
        }
        // Packets of other streams find no target and are dropped; a negative index matches none,
        // since stream numbers start at 0.
        AVCodecContext* target = s->packet->stream_index == s->videoIndex   ? s->video
                                 : s->packet->stream_index == s->audioIndex ? s->audio
                                                                            : nullptr;
        // A damaged packet is skipped, as players do; the stream goes on from the next one.
        if (target != nullptr) Av().avcodec_send_packet(target, s->packet);
        // The decoder keeps its own reference to what it needs, so the packet is released here
        // before the next read fills it.
        Av().av_packet_unref(s->packet);
    }
}

bool VideoDecoder::Seek(int64_t timeUs) {
    VideoDecoderStreams* s = m_streams;
    if (s->format == nullptr) return false;
    const int64_t target = timeUs < 0 ? 0 : timeUs;
    // Stream -1 makes FFmpeg read the time in AV_TIME_BASE units. The backward flag lands on a
    // seek point at or before the target where it can, so the first frames after a seek may be
    // earlier than timeUs.
    if (const int sought = Av().av_seek_frame(s->format, -1, Av().av_rescale(target, AV_TIME_BASE, 1000000), AVSEEK_FLAG_BACKWARD);
        sought < 0) {
        SetError(s, "seek failed", sought);
        return false;
    }
    // Drops frames from the old position and also ends a drain begun at the end of the input.
    if (s->video != nullptr) Av().avcodec_flush_buffers(s->video);
    if (s->audio != nullptr) Av().avcodec_flush_buffers(s->audio);
    // The resampler may hold the tail of the sound before the seek.
    Av().swr_free(&s->resampler);
    s->inputEnded = false;
    // Frames without timestamps count on from the target instead of from the old position.
    s->nextFrameTimeUs = s->nextAudioTimeUs = target;
    return true;
}

int32_t VideoDecoder::Width() const { return m_streams->video != nullptr ? m_streams->video->width : 0; }
int32_t VideoDecoder::Height() const { return m_streams->video != nullptr ? m_streams->video->height : 0; }

int64_t VideoDecoder::DurationUs() const {
    const AVFormatContext* format = m_streams->format;
    // An unknown length is answered as 0, the same as for a closed decoder.
    if (format == nullptr || format->duration == AV_NOPTS_VALUE || format->duration < 0) return 0;
    return Av().av_rescale(format->duration, 1000000, AV_TIME_BASE);
}

bool VideoDecoder::HasVideo() const { return m_streams->video != nullptr; }
bool VideoDecoder::HasAudio() const { return m_streams->audio != nullptr; }
const char* VideoDecoder::Error() const { return m_streams->error; }
const uint32_t* VideoDecoder::FramePixels() const { return m_streams->pixels.data(); }
int64_t VideoDecoder::FrameTimeUs() const { return m_streams->frameTimeUs; }
const int16_t* VideoDecoder::AudioSamples() const { return m_streams->samples.data(); }
int32_t VideoDecoder::AudioFrames() const { return m_streams->audioFrames; }
int64_t VideoDecoder::AudioTimeUs() const { return m_streams->audioTimeUs; }

// Needs no open decoder, but must load FFmpeg itself before Av() can be used. The stride is in
// bytes, 2 for each pixel, so a width of 640 needs at least 1280; out must hold width * height
// pixels.
bool Video_ConvertYuyv(const uint8_t* yuyv, int32_t stride, int32_t width, int32_t height, uint32_t* out) {
    if (Ffmpeg_Load(nullptr, 0) == nullptr) return false;
    SwsContext* context = Av().sws_getContext(width, height, AV_PIX_FMT_YUYV422, width, height, AV_PIX_FMT_BGRA, kScaleFlags,
                                         nullptr, nullptr, nullptr);
    if (context == nullptr) return false;
    UseBt601(context);
    const uint8_t* planes[4] = {yuyv, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    uint8_t* outPlanes[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
    const int outStrides[4] = {width * 4, 0, 0, 0};
    Av().sws_scale(context, planes, strides, 0, height, outPlanes, outStrides);
    Av().sws_freeContext(context);
    return true;
}
