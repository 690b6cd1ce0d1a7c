#pragma once

#include <cstdint>

// One media file or HTTP stream read through FFmpeg: the container is demuxed, one video and one
// audio stream are chosen, video frames come out as 32-bit pixels whose bytes are B, G, R, A (the
// words 0xAARRGGBB on this machine) and sound as signed 16-bit stereo at the rate asked for. Not
// thread-safe: one thread drives one decoder.

enum class VideoDecodeResult : int32_t {
    VideoFrame, // `FramePixels` holds the new frame, `FrameTimeUs` its time
    AudioChunk, // `AudioSamples` holds `AudioFrames` stereo frames from `AudioTimeUs` on
    EndOfStream,
    Error,
};

struct VideoDecoderStreams;

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens `url` allowing only the protocols of `protocolWhitelist` (FFmpeg's comma list), with TLS
    // certificates verified. The sound, when there is one, is converted to `audioRate` Hz. False
    // (and a reason in `Error`) when nothing can be played; the decoder is then closed.
    bool Open(const char* url, const char* protocolWhitelist, int32_t audioRate);
    void Close();
    bool IsOpen() const;

    // Decodes until one frame or one block of sound is ready.
    VideoDecodeResult Next();
    // Goes back to the key frame at or before the time; what comes before it is the caller's to skip.
    bool Seek(int64_t timeUs);

    int32_t Width() const;
    int32_t Height() const;
    int64_t DurationUs() const; // 0 when the container does not say
    bool HasVideo() const;
    bool HasAudio() const;
    const char* Error() const;

    const uint32_t* FramePixels() const;
    int64_t FrameTimeUs() const;
    const int16_t* AudioSamples() const;
    int32_t AudioFrames() const;
    int64_t AudioTimeUs() const;

private:
    VideoDecoderStreams* m_streams;
};

// The BGRA conversion the decoder uses, over one frame of packed YUYV 4:2:2 bytes (Y0 U Y1 V per
// pair of pixels, `stride` bytes a row): written to `out` as width x height words 0xAARRGGBB.
// False when the converter cannot be made.
bool Video_ConvertYuyv(const uint8_t* yuyv, int32_t stride, int32_t width, int32_t height, uint32_t* out);
