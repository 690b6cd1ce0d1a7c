// CPU time per frame of a 1080p30 H.264 clip played through the video player (its decode thread,
// the BGRA conversion and the game thread's `Video_CopyFrame` each frame) beside a plain loop over
// the same libraries in this program (`avcodec_receive_frame` and `sws_scale` to BGRA into one
// buffer). The player runs at the clip's own pace, so its figure is process CPU time over the
// clip's frames; the clip is written first by the tests' clip writer.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "audio/video/video_player.h"
#include "bench_main.h"
#include "support/video_clips.h"

namespace {

constexpr int32_t kFrames = 60;

const std::string& ClipPath() {
    static const std::string path = [] {
        std::string file = "/tmp/kestle_bench_video_" + std::to_string(::getpid()) + ".mp4";
        std::string error;
        const VideoClipSpec spec{.width = 1920, .height = 1080, .frames = kFrames, .fps = 30, .sound = true};
        if (!WriteVideoClip(file, spec, &error)) std::fprintf(stderr, "clip: %s\n", error.c_str());
        return file;
    }();
    return path;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Decodes every frame of the clip into one BGRA buffer; the frames decoded.
int32_t PlainLoop(std::vector<uint8_t>* out) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, ClipPath().c_str(), nullptr, nullptr) < 0) return 0;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    int32_t frames = 0;
    const auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_BGRA,
                                          SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
            out->resize(static_cast<size_t>(frame->width) * frame->height * 4);
            uint8_t* planes[4] = {out->data(), nullptr, nullptr, nullptr};
            const int strides[4] = {frame->width * 4, 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            ++frames;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(context, nullptr);
    drain();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

void BM_PlainDecodeLoop(benchmark::State& state) {
    std::vector<uint8_t> out;
    int64_t frames = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        frames += PlainLoop(&out);
        cpu += ProcessCpuSeconds() - start;
    }
    state.counters["cpu_us_per_frame"] = cpu * 1e6 / static_cast<double>(frames);
}
BENCHMARK(BM_PlainDecodeLoop)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_PlayerFrames(benchmark::State& state) {
    std::vector<uint8_t> out(1920U * 1080U * 4U);
    int64_t frames = 0;
    double cpu = 0;
    for (auto _ : state) {
        VideoPlayer* player = new VideoPlayer();
        Video_System().player = player;
        const double start = ProcessCpuSeconds();
        if (!player->Open(("file:" + ClipPath()).c_str(), "file")) state.SkipWithError("open failed");
        // The game's frames: a copy of the latest picture each 1/60 s until the clip has ended.
        while (player->state.load() == VIDEO_PLAYING || player->state.load() == VIDEO_STARTING) {
            Video_CopyFrame(out.data(), 1920, 1080);
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        cpu += ProcessCpuSeconds() - start;
        frames += kFrames;
        Video_PackageGone();
    }
    state.counters["cpu_us_per_frame"] = cpu * 1e6 / static_cast<double>(frames);
}
BENCHMARK(BM_PlayerFrames)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3))->UseRealTime();

} // namespace

KESTLE_BENCHMARK_MAIN()
