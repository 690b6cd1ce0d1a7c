/*
 * Plays one video at a time: a decode thread turns the stream into pictures and sound while the
 * game's calls steer it. Video_Open checks the name, opens the decoder and starts DecodeLoop,
 * which queues sound on an AL source, holds a frame until the clock reaches its time and publishes
 * it for Video_CopyFrame under the video mutex. Seek, pause, loop and close requests are left in
 * atomics. Video_Tick has to run regularly, because Update carries a player from ending through
 * closing to released, and until then Video_Open refuses another video.
 */
#include "audio/video/video_player.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>

#include "audio/al/al_calls.h"
#include "data/ds/text/async_maps.h"
#include "foundation/files/file_areas.h"
#include "foundation/run/mutex.h"
#include "foundation/run/thread.h"
#include "foundation/text/console.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"
#include "platform/audio_device/al_enums.h"
#include "platform/audio_device/alc_device.h"

namespace {

// Its player is made by the first successful Video_Open and kept after release for the next one; a
// failed open or Video_PackageGone deletes it.
constinit VideoSystem g_video{};
Mutex* g_videoMutex = nullptr;

// Sound queued ahead of the device: past this the device is not taking it (no output running),
// and the sound is dropped rather than holding up the pictures.
constexpr int32_t kMostQueuedBuffers = 64;
// The longest the decode thread sleeps before it looks at its requests again.
constexpr int64_t kLongestWaitUs = 4000;
// A frame this close before a seek's target is the one shown there.
constexpr int64_t kSeekToleranceUs = 20000;

using SteadyClock = std::chrono::steady_clock;

// The media time the frames follow: a steady clock from the position of the last start, seek or
// resume, standing still while paused.
class MediaClock {
public:
    // Also ends a pause, so a caller that wants the clock to stand at the new time has to pause it
    // again.
    void Restart(int64_t atUs) {
        m_baseUs = atUs;
        m_start = SteadyClock::now();
        m_paused = false;
    }
    void Pause() {
        if (m_paused) return;
        // Taken before the flag is set: once paused, NowUs answers the old base and the time run
        // since the last start would be lost.
        m_baseUs = NowUs();
        m_paused = true;
    }
    void Resume() {
        if (!m_paused) return;
        Restart(m_baseUs);
    }
    int64_t NowUs() const {
        if (m_paused) return m_baseUs;
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - m_start);
        return m_baseUs + elapsed.count();
    }

private:
    // The media time at m_start or, while paused, the frozen time itself.
    int64_t m_baseUs = 0;
    SteadyClock::time_point m_start = SteadyClock::now();
    bool m_paused = false;
};

void PostVideoEvent(const char* type) {
    const int32_t map = CreateDsMap(1, "type", 0.0, type, nullptr);
    QueueAsyncEvent(map, ASYNC_SOCIAL);
}

// Takes back the buffers the source has played, and answers how many are still queued.
int32_t ReclaimPlayed(VideoPlayer* player) {
    int32_t processed = 0;
    alGetSourcei(player->source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        uint32_t id = 0;
        alSourceUnqueueBuffers(player->source, 1, &id);
        // No buffer came back, so the list of start times is left matching what is still queued.
        if (id == 0) break;
        player->spareBuffers.push_back(id);
        // AL hands buffers back in the order they were queued, so the front start time belongs to
        // the one just taken.
        if (!player->queuedStartsUs.empty()) player->queuedStartsUs.pop_front();
    }
    int32_t queued = 0;
    alGetSourcei(player->source, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

// Copies one chunk of interleaved 16-bit stereo into a spare or new AL buffer and queues it with
// its start time. 1024 frames are 2048 samples and 4096 bytes. The queue and queuedStartsUs grow
// together, which SoundTimeUs relies on.
void QueueSound(VideoPlayer* player, const int16_t* samples, int32_t frames, int64_t startUs, bool paused) {
    if (player->source == 0 || frames <= 0) return;
    if (ReclaimPlayed(player) >= kMostQueuedBuffers) return;
    uint32_t id = 0;
    if (!player->spareBuffers.empty()) {
        id = player->spareBuffers.back();
        player->spareBuffers.pop_back();
    } else {
        alGenBuffers(1, &id);
        if (id == 0) return;
        player->audioBuffers.push_back(id);
    }
    // The samples are kept per buffer because an AL buffer here reads the caller's bytes rather
    // than a copy. A spare buffer is no longer queued, so its old samples can be overwritten.
    std::vector<int16_t>& held = player->bufferSamples[id];
    held.assign(samples, samples + static_cast<size_t>(frames) * 2);
    alBufferData(id, AL_FORMAT_STEREO16, held.data(), frames * 4, player->audioRate);
    alSourceQueueBuffers(player->source, 1, &id);
    player->queuedStartsUs.push_back(startUs);
    int32_t state = 0;
    alGetSourcei(player->source, AL_SOURCE_STATE, &state);
    // A source that ran out of buffers has stopped by itself and needs a new start.
    if (state != AL_PLAYING && !paused) alSourcePlay(player->source);
}

// Drops the sound queued before a seek or a loop's restart.
void FlushSound(VideoPlayer* player) {
    if (player->source == 0) return;
    // Stopping marks every queued buffer as processed, so the reclaim that follows empties the
    // whole queue along with its start times.
    alSourceStop(player->source);
    ReclaimPlayed(player);
}

// The media time of the sound being heard: the start of the oldest buffer still queued and the
// source's offset into it; false without sound playing.
bool SoundTimeUs(VideoPlayer* player, int64_t* timeUs) {
    if (player->source == 0) return false;
    // AL counts the sample offset from the head of the queue, so played buffers have to leave
    // before the front start time fits it. With a front of 2000000 us and an offset of 24000 at
    // 48000 Hz the time is 2500000 us.
    ReclaimPlayed(player);
    int32_t state = 0;
    alGetSourcei(player->source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING || player->queuedStartsUs.empty()) return false;
    int32_t offset = 0;
    alGetSourcei(player->source, AL_SAMPLE_OFFSET, &offset);
    *timeUs = player->queuedStartsUs.front() + static_cast<int64_t>(offset) * 1000000 / player->audioRate;
    return true;
}

// The time frames are shown by: the sound's while the device is taking it (a device mixes in
// blocks, so the sound's time moves in steps, filled in by the steady clock between them), else
// the steady clock, which then goes on from the sound's last time.
class PresentationClock {
public:
    void Restart(int64_t atUs) {
        m_steady.Restart(atUs);
        m_soundUs = -1;
    }
    void Pause() { m_steady.Pause(); }
    void Resume() { m_steady.Resume(); }
    int64_t NowUs(VideoPlayer* player) {
        int64_t soundUs = 0;
        // An unchanged sound time means the device has not mixed another block; restarting on it
        // again would hold the clock still.
        if (SoundTimeUs(player, &soundUs) && soundUs != m_soundUs) {
            m_soundUs = soundUs;
            m_steady.Restart(soundUs);
        }
        return m_steady.NowUs();
    }

private:
    MediaClock m_steady;
    // The last sound time taken over; -1 makes the first reading after a restart count as new.
    int64_t m_soundUs = -1;
};

// Runs on the decode thread. Pixels, ready flag and size change under one lock, so Video_CopyFrame
// cannot see half a frame.
void PublishFrame(VideoPlayer* player) {
    const int32_t width = player->decoder.Width();
    const int32_t height = player->decoder.Height();
    const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
    {
        MutexGuard lock(Video_Mutex());
        // The block holds exactly what is written and what `Video_CopyFrame` reads.
        if (player->frame.size() != words) player->frame.assign(words, 0);
        std::memcpy(player->frame.data(), player->decoder.FramePixels(), words * 4);
        player->frameReady = true;
        player->width.store(width);
        player->height.store(height);
        player->stride = width * 4;
    }
    player->positionUs.store(player->decoder.FrameTimeUs());
}

// Each pass takes a seek, then a pause change, then either waits for the pending frame, publishes
// it or decodes one more item. While a frame is pending nothing further is decoded, so it stays in
// the decoder until its time comes.
int DecodeLoop(Thread* thread) {
    auto* player = static_cast<VideoPlayer*>(thread->userData);
    PresentationClock clock;
    clock.Restart(0);
    bool paused = false;
    bool pending = false; // a decoded frame waits for its time
    int64_t skipBeforeUs = -1;
    int expected = VIDEO_STARTING;
    // A compare and exchange, because a close may already have moved the state on and must not be
    // undone.
    player->state.compare_exchange_strong(expected, VIDEO_PLAYING);
    PostVideoEvent("video_start");
    while (!Thread_StopRequested(thread)) {
        // Taking the request and clearing it is one step, so a seek asked for meanwhile is kept
        // for the next pass. Of several requests only the latest counts.
        if (const int64_t seek = player->seekRequestUs.exchange(-1); seek >= 0) {
            if (player->decoder.Seek(seek)) {
                FlushSound(player);
                pending = false;
                skipBeforeUs = seek;
                clock.Restart(seek);
                // Restart set the clock running, but a seek during a pause has to stand at its
                // target.
                if (paused) clock.Pause();
                // Nothing is published during a pause, so the position is set here for the game to
                // see.
                player->positionUs.store(seek);
            }
        }
        if (const bool wanted = player->pauseRequested.load(); wanted != paused) {
            paused = wanted;
            int32_t from = paused ? VIDEO_PLAYING : VIDEO_PAUSED;
            player->state.compare_exchange_strong(from, paused ? VIDEO_PAUSED : VIDEO_PLAYING);
            if (paused) {
                clock.Pause();
                if (player->source != 0) alSourcePause(player->source);
            } else {
                clock.Resume();
                // A seek during the pause may have emptied the queue; then QueueSound starts the
                // source with the next chunk.
                if (player->source != 0 && ReclaimPlayed(player) > 0) alSourcePlay(player->source);
            }
        }
        if (paused) {
            Thread_Sleep(2);
            continue;
        }
        if (pending) {
            // At or below 0 the frame is due or late and is shown at once; late frames are not
            // dropped.
            const int64_t wait = player->decoder.FrameTimeUs() - clock.NowUs(player);
            if (wait > 0) {
                // Microseconds to whole milliseconds, at least 1: a wait of 16700 us sleeps 4 ms
                // and looks again, a wait of 300 us sleeps 1 ms.
                Thread_Sleep(static_cast<uint32_t>(std::max<int64_t>(1, std::min(wait, kLongestWaitUs) / 1000)));
                continue;
            }
            PublishFrame(player);
            pending = false;
            continue;
        }
        const VideoDecodeResult next = player->decoder.Next();
        if (next == VideoDecodeResult::VideoFrame) {
            // Decoding after a seek can begin before the target. For a target of 1000000 us a
            // frame at 960000 is dropped, while one at 980000 is within the tolerance and shown.
            if (skipBeforeUs >= 0 && player->decoder.FrameTimeUs() + kSeekToleranceUs < skipBeforeUs) continue;
            // The first frame kept ends the skipping, for sound as well.
            skipBeforeUs = -1;
            pending = true;
        } else if (next == VideoDecodeResult::AudioChunk) {
            if (skipBeforeUs >= 0 && player->decoder.AudioTimeUs() < skipBeforeUs) continue;
            QueueSound(player, player->decoder.AudioSamples(), player->decoder.AudioFrames(),
                       player->decoder.AudioTimeUs(), paused);
        } else if (next == VideoDecodeResult::EndOfStream && player->loop.load() && player->decoder.Seek(0)) {
            // The end's sound still queued would set the clock of the new start.
            FlushSound(player);
            clock.Restart(0);
            skipBeforeUs = 0;
        } else {
            if (next == VideoDecodeResult::Error)
                OutputConsole->Output("Video playback stopped: %s\n", player->decoder.Error());
            int32_t from = player->state.load();
            // A failed exchange reloads `from`, so the test is made again on the new state. A
            // state already at closing or beyond is left alone.
            while ((from == VIDEO_PLAYING || from == VIDEO_PAUSED || from == VIDEO_STARTING) &&
                   !player->state.compare_exchange_weak(from, VIDEO_ENDING)) {
            }
            break;
        }
    }
    // The decode thread's end is the player's closed transition once a close was asked for.
    int32_t closing = VIDEO_CLOSING;
    player->state.compare_exchange_strong(closing, VIDEO_CLOSED);
    return 0;
}

// A name that starts with a scheme ("name:"), FFmpeg's pseudo-protocols among them.
bool HasScheme(const char* text, std::string* scheme) {
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon == text) return false;
    for (const char* c = text; c < colon; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '+' && *c != '-' && *c != '.') return false;
    scheme->assign(text, colon);
    std::transform(scheme->begin(), scheme->end(), scheme->begin(), [](unsigned char c) { return std::tolower(c); });
    return true;
}

// What may be handed to the demuxer for a name: a file of the bundle (first) or the save area,
// opened through the file protocol alone, or an http:// or https:// URL with only the network
// protocols. Empty for anything else, with a console line.
std::string CheckedUrl(const char* path, const char** whitelist) {
    if (path == nullptr || path[0] == '\0') {
        OutputConsole->Output("video_open: no file name\n");
        return {};
    }
    std::string scheme;
    if (HasScheme(path, &scheme)) {
        if ((scheme == "http" || scheme == "https") && std::strncmp(path + scheme.size(), "://", 3) == 0) {
            *whitelist = "http,https,tcp,tls";
            return path;
        }
        OutputConsole->Output("video_open: refusing \"%s\": only files of the game and http:// or https:// URLs "
                              "are played\n",
                              path);
        return {};
    }
    char resolved[kResolvedPathBytes] = {};
    if (BundleFileExists(path)) ResolveBundlePath(resolved, sizeof resolved, path);
    else if (SaveFileExists(path)) ResolveSavePath(resolved, sizeof resolved, path);
    // Still empty when neither area has the file.
    if (resolved[0] == '\0') {
        OutputConsole->Output("video_open: cannot find file '%s'\n", path);
        return {};
    }
    *whitelist = "file";
    // The prefix names the protocol outright, so a colon later in the path is not read as one.
    return std::string("file:") + resolved;
}

} // namespace

VideoSystem& Video_System() { return g_video; }

Mutex* Video_Mutex() { return Mutex_GetLazy(&g_videoMutex, "VIDEOMutex"); }

VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() { Release(); }

bool VideoPlayer::Open(const char* url, const char* protocolWhitelist) {
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice_struct* device = context != nullptr ? alcGetContextsDevice(context) : nullptr;
    // The decoder gets the same rate that QueueSound gives its buffers and SoundTimeUs divides by.
    // 48000 serves when no device is open.
    audioRate = device != nullptr ? device->Frequency : 48000;
    if (!decoder.Open(url, protocolWhitelist, audioRate)) {
        OutputConsole->Output("video_open: %s\n", decoder.Error());
        return false;
    }
    BuildBranch();
    {
        MutexGuard lock(Video_Mutex());
        frame.clear();
        frameReady = false;
    }
    pauseRequested.store(false);
    seekRequestUs.store(-1);
    positionUs.store(0);
    // All that the loop reads is set before the thread starts; DecodeLoop moves to playing only
    // from this state.
    state.store(VIDEO_STARTING);
    thread = Thread_New();
    if (!Thread_Start(thread, DecodeLoop, this, "Video decode", THREAD_PRIORITY_NORMAL)) {
        OutputConsole->Output("video_open: the decode thread could not start\n");
        Release();
        return false;
    }
    return true;
}

// Runs before the decode thread exists, so the size and stride can be set here without the lock.
void VideoPlayer::BuildBranch() {
    if (decoder.HasVideo()) {
        width.store(decoder.Width());
        height.store(decoder.Height());
        stride = decoder.Width() * 4;
    }
    // Held in units of 100 ns: 2.5 seconds are 2500000 us and stored as 25000000, which
    // Video_GetDuration divides by 10000 to give 2500 ms.
    duration.store(decoder.DurationUs() * 10);
    if (decoder.HasAudio() && alcGetCurrentContext() != nullptr) {
        // Outside the voice pool and not placed in the world: the listener's gain alone applies.
        alGenSources(1, &source);
        if (source != 0) {
            alSourcei(source, AL_SOURCE_RELATIVE, 1);
            alSource3f(source, AL_POSITION, 0.0F, 0.0F, 0.0F);
            alSourcef(source, AL_GAIN, static_cast<float>(requestedVolume.load()));
            appliedVolume.store(requestedVolume.load());
        }
    }
}

// Moves the state at most from ending to closed in one call; the release follows on a later call.
void VideoPlayer::Update() {
    if (requestedVolume.load() != appliedVolume.load()) Video_SetVolume(requestedVolume.load());
    const int32_t now = state.load();
    if (now == VIDEO_CLOSED) {
        // Everything is let go before the state says released, since that state lets Video_Open
        // reuse the player.
        Release();
        state.store(VIDEO_RELEASED);
        PostVideoEvent("video_end");
    } else if (now == VIDEO_ENDING) {
        // Stored before the stop request, so that the leaving thread finds it and can mark the
        // player closed.
        state.store(VIDEO_CLOSING);
        if (thread != nullptr) {
            MutexGuard lock(thread->lock);
            thread->stop.store(true);
        }
        // A thread that had already ended cannot report the close itself.
        if (thread == nullptr || !thread->running.load()) state.store(VIDEO_CLOSED);
    } else if (now == VIDEO_CLOSING && (thread == nullptr || !thread->running.load())) {
        state.store(VIDEO_CLOSED);
    }
}

// May run twice, as after a failed thread start, when the destructor calls it again; handles are
// therefore zeroed and lists emptied. The thread goes first because it uses the source, the
// buffers and the decoder without a lock. It must also be gone before the video mutex is taken
// here, as PublishFrame may be waiting for it.
void VideoPlayer::Release() {
    if (thread != nullptr) {
        Thread_StopAndDelete(thread);
        thread = nullptr;
    }
    if (source != 0) {
        alSourceStop(source);
        // AL does not delete a buffer that is still attached to a source, so the queue is detached
        // first.
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
        source = 0;
    }
    if (!audioBuffers.empty()) alDeleteBuffers(static_cast<int32_t>(audioBuffers.size()), audioBuffers.data());
    audioBuffers.clear();
    // Only after the AL buffers are deleted, since they point into these samples.
    bufferSamples.clear();
    spareBuffers.clear();
    queuedStartsUs.clear();
    decoder.Close();
    MutexGuard lock(Video_Mutex());
    frame.clear();
    frame.shrink_to_fit();
    frameReady = false;
}

void Video_Open(const char* path) {
    VideoSystem& video = Video_System();
    if (video.player != nullptr && video.player->state.load() != VIDEO_RELEASED) {
        OutputConsole->Output("Please close video player before attempting to play a new one\n");
        return;
    }
    const char* whitelist = nullptr;
    const std::string url = CheckedUrl(path, &whitelist);
    if (url.empty()) return;
    if (video.player == nullptr) video.player = new VideoPlayer();
    VideoPlayer* player = video.player;
    player->state.store(VIDEO_NEW);
    // No real volume is -1, so Update keeps applying the requested one until a source has taken
    // it.
    player->appliedVolume.store(-1.0);
    player->requestedVolume.store(1.0);
    if (!player->Open(url.c_str(), whitelist)) {
        OutputConsole->Output("Video player being freed\n");
        delete player;
        video.player = nullptr;
    }
}

void Video_Tick() {
    if (VideoPlayer* player = Video_System().player) player->Update();
}

double Video_GetDrawStatus() {
    const VideoPlayer* player = Video_System().player;
    // 0 from the opening until the release, even before a first frame exists; -1 otherwise.
    return player != nullptr && player->state.load() != VIDEO_RELEASED ? 0 : -1;
}

bool Video_CopyFrame(uint8_t* destination, int32_t width, int32_t height) {
    const VideoPlayer* player = Video_System().player;
    if (player == nullptr || destination == nullptr || width <= 0 || height <= 0) return false;
    MutexGuard lock(Video_Mutex());
    if (!player->frameReady) return false;
    const size_t wanted = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // The smaller of the two sizes is copied, as the frame may have changed size since the caller
    // read it.
    std::memcpy(destination, player->frame.data(), std::min(wanted, player->frame.size() * 4));
    return true;
}

void Video_SetVolume(double volume) {
    VideoPlayer* player = Video_System().player;
    if (player == nullptr || volume == player->appliedVolume.load()) return;
    // Without a source the request is only remembered, and Update tries again on each tick.
    player->requestedVolume.store(volume);
    if (player->source == 0) return;
    alSourcef(player->source, AL_GAIN, static_cast<float>(volume));
    player->appliedVolume.store(volume);
}

void Video_SeekTo(double milliseconds) {
    VideoPlayer* player = Video_System().player;
    if (player == nullptr || player->thread == nullptr) return;
    // Negative times become 0, because -1 in the request means that no seek is waiting. 1500.5 ms
    // becomes 1500500 us.
    player->seekRequestUs.store(static_cast<int64_t>(std::max(0.0, milliseconds) * 1000.0));
}

void Video_Close() {
    VideoPlayer* player = Video_System().player;
    if (player == nullptr || player->thread == nullptr) return;
    const int32_t now = player->state.load();
    // Only marks the player; Update stops the thread and releases it over the next ticks. The
    // range test relies on the order of the state values, and a player already ending or closed is
    // left as it is.
    if (now >= VIDEO_NEW && now <= VIDEO_PAUSED) player->state.store(VIDEO_ENDING);
}

void Video_Pause() {
    if (VideoPlayer* player = Video_System().player; player != nullptr && player->thread != nullptr)
        player->pauseRequested.store(true);
}

void Video_Resume() {
    if (VideoPlayer* player = Video_System().player; player != nullptr && player->thread != nullptr)
        player->pauseRequested.store(false);
}

void Video_EnableLoop(bool loop) {
    // Read by the decode thread only at the end of the stream, so it can change at any time during
    // play. Without a player the call does nothing.
    if (VideoPlayer* player = Video_System().player) player->loop.store(loop);
}

double Video_GetDuration() {
    const VideoPlayer* player = Video_System().player;
    return player != nullptr ? static_cast<double>(player->duration.load()) / 10000.0 : 0;
}

double Video_GetPosition() {
    const VideoPlayer* player = Video_System().player;
    return player != nullptr && player->thread != nullptr ? static_cast<double>(player->positionUs.load()) / 1000.0 : 0;
}

int32_t Video_GetStatus() {
    const VideoPlayer* player = Video_System().player;
    if (player == nullptr) return 0;
    switch (player->state.load()) {
    case VIDEO_STARTING: return 1;
    case VIDEO_PLAYING: return 2;
    case VIDEO_PAUSED: return 3;
    default: return 0;
    }
}

bool Video_IsLooping() {
    const VideoPlayer* player = Video_System().player;
    return player != nullptr && player->loop.load();
}

double Video_GetVolume() {
    const VideoPlayer* player = Video_System().player;
    if (player == nullptr || player->source == 0) return 1.0;
    float gain = 1.0F;
    // The gain the source really has, which can differ from a request not yet applied.
    alGetSourcef(player->source, AL_GAIN, &gain);
    return gain;
}

void Video_PackageGone() {
    VideoSystem& video = Video_System();
    // The destructor ends the decode thread before the shared state is reset.
    delete video.player;
    video = VideoSystem{};
}
