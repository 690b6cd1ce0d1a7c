#pragma once

#include <atomic>
#include <deque>
#include <unordered_map>
#include <cstdint>
#include <vector>

#include "platform/video/video_decoder.h"

struct Thread;

// The game's one video at a time. A decode thread of the player's own reads the file, publishes
// each frame when its time comes (as 32-bit pixels 0xAARRGGBB, under "VIDEOMutex") and queues the
// sound on an AL source of its own; the game thread reads the latest frame, asks for pauses, seeks
// and the close, and finishes the close at its ticks.

enum VideoState : int32_t {
    VIDEO_NEW = 0,
    VIDEO_STARTING = 1, // opened, the decode thread not yet running
    VIDEO_PLAYING = 2,
    VIDEO_STOPPED = 4,
    VIDEO_PAUSED = 5,
    VIDEO_ENDING = 6,   // to be closed at the next tick
    VIDEO_CLOSING = 7,  // the decode thread asked to end
    VIDEO_CLOSED = 8,   // the decode thread has ended
    VIDEO_RELEASED = 9, // everything let go; a new video may be opened
};

class VideoPlayer {
public:
    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Opens the checked URL with the protocols allowed and starts the decode thread; false (with a
    // console line) when nothing can be played.
    bool Open(const char* url, const char* protocolWhitelist);
    // Takes the decoder's chosen streams: the frame size, the duration and the sound's source.
    void BuildBranch();
    // From `Video_Tick`: the volume asked for, and the steps of the close.
    void Update();
    // Ends the decode thread and lets go of the decoder, the sound and the frame.
    void Release();

    std::atomic<int32_t> state{VIDEO_NEW};
    std::atomic<int64_t> duration{0}; // 100-ns units
    std::atomic<bool> loop{false};
    std::atomic<double> appliedVolume{-1.0};
    std::atomic<double> requestedVolume{1.0};
    std::atomic<int32_t> height{720};
    std::atomic<int32_t> width{1280};
    int32_t stride = 1280 * 4;

    // The decode thread's requests, read at the top of each of its passes.
    std::atomic<bool> pauseRequested{false};
    std::atomic<int64_t> seekRequestUs{-1};
    std::atomic<int64_t> positionUs{0};

    // Under "VIDEOMutex": the latest frame, width x height x 4 bytes once one arrived.
    std::vector<uint32_t> frame;
    bool frameReady = false;

    VideoDecoder decoder;
    Thread* thread = nullptr;
    uint32_t source = 0; // 0 without sound or without a device
    int32_t audioRate = 0;
    std::vector<uint32_t> audioBuffers; // every AL buffer made for the source
    // Each buffer's samples, which the device layer reads in place: rewritten only while the
    // buffer is taken back, freed after the buffers.
    std::unordered_map<uint32_t, std::vector<int16_t>> bufferSamples;
    std::vector<uint32_t> spareBuffers; // those played and taken back
    // The media time of the first sound frame of each buffer still queued, oldest first.
    std::deque<int64_t> queuedStartsUs;
};

// The video system's record: the player (null when none) and video_draw's remembered surface,
// buffer and size (-4 at the start).
struct VideoSystem {
    VideoPlayer* player = nullptr;
    double surface = -4;
    double buffer = -4;
    double width = -4;
    double height = -4;
};

VideoSystem& Video_System();
// "VIDEOMutex", made on first use.
struct Mutex;
Mutex* Video_Mutex();

// video_open's work: refuses while a video is open, checks the name (a file of the bundle or the
// save area, or an http:// or https:// URL) and opens it.
void Video_Open(const char* path);
// Once a frame from the frame body.
void Video_Tick();
// 0 while a player exists that is not released, else -1.
double Video_GetDrawStatus();
// The latest frame into `destination` (at most width x height x 4 bytes); false before the first
// frame and without a player.
bool Video_CopyFrame(uint8_t* destination, int32_t width, int32_t height);
void Video_SetVolume(double volume);
void Video_SeekTo(double milliseconds);
void Video_Close();
void Video_Pause();
void Video_Resume();
void Video_EnableLoop(bool loop);
double Video_GetDuration();
double Video_GetPosition();
// 1 starting, 2 playing, 3 paused, otherwise 0.
int32_t Video_GetStatus();
bool Video_IsLooping();
double Video_GetVolume();
// video_draw's work (video_draw.cpp).
void Video_Draw(double result[3]);

// When the package goes: the player closes, its thread joined, and the record starts again (the
// remembered surface and buffer go with their own tables).
void Video_PackageGone();
