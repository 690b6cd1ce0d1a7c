/*
 * Runs the Ogg channels of one worker: takes the commands posted to them, opens, seeks and ends
 * their streams, and keeps their OpenAL sources fed with decoded buffers. A pass is one call of
 * Update, which copies the commands under the lock and hands each channel to Step, and Step goes
 * on to Seek or Refill. WorkerMain repeats the passes on the thread; if the thread couldn't be
 * started, PollErrors makes them on its caller's thread. Start has to succeed before passes are
 * made, and Stop joins the worker before the channels it uses are freed.
 */
#include "audio/ogg/ogg_thread.h"

#include "audio/al/al_calls.h"
#include "audio/audio_engine_state.h"
#include "audio/ogg/ogg_audio.h"
#include "foundation/run/thread.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"

namespace {

constexpr int64_t kPassMicroseconds = 16000;

int WorkerMain(Thread* thread) {
    auto* self = static_cast<SOggThread*>(thread->userData);
    for (;;) {
        const int64_t start = Timing_Time();
        if (!self->Update()) return 0;
        // Sleeps for what is left of 16 ms. A pass of 5300 microseconds counts as 5 ms and leaves
        // 11 to sleep; one that took 16 ms or longer is followed by the next at once.
        const int64_t left = 16 - (Timing_Time() - start) / 1000;
        if (left > 0) Thread_Sleep(static_cast<uint32_t>(left));
    }
}

} // namespace

bool SOggThread::Start(int32_t threadCount, int32_t totalChannels) {
    const std::vector<uint32_t>& pool = Audio_Engine().sources;
    const int32_t count = threadCount > 0 ? totalChannels / threadCount : 0;
    // The left side is the highest source number this thread will use. With 4 threads, 128
    // channels and index 3, count is 32 and the last number 3 + 4 * 31 = 127, so the pool needs at
    // least 128 sources. Nothing has been allocated yet when this fails.
    if (count <= 0 || index + threadCount * (count - 1) >= static_cast<int32_t>(pool.size())) return false;
    channels = new SOggChannel[static_cast<size_t>(count)];
    channelCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t number = index + threadCount * i;
        channels[i].CreateBuffers(pool[static_cast<size_t>(number)], number);
    }
    errors = OggErrorText{};
    stopFlag = false;
    // Sized before the thread is made, because Update indexes it by channel without a check, from
    // its first pass on.
    snapshot.assign(static_cast<size_t>(count), 0);
    Mutex_Init(&lock, "OggMutex");
    COggAudio& player = Ogg_Player();
    worker = Thread_New();
    workerRunning = player.startThread(worker, WorkerMain, this, "OggThread", THREAD_PRIORITY_TIME_CRITICAL);
    if (!workerRunning) {
        OutputConsole->Output("Error %d creating ogg thread, swapping to main thread polling\n",
                              static_cast<int>(worker->lastError));
        player.polling = true;
    }
    started = true;
    return true;
}

// Channel 9 of 4 threads is slot 2 of thread 1. The slot is worked out without looking at index,
// so the caller must first pick the thread that serves the channel.
SOggChannel* SOggThread::ChannelOf(int32_t channel, int32_t threadCount) {
    const int32_t slot = threadCount > 0 ? channel / threadCount : -1;
    return slot >= 0 && slot < channelCount ? &channels[slot] : nullptr;
}

// Takes the lock itself, so call it without holding the lock. ReleaseAll, which already holds it,
// writes the flag directly.
void SOggThread::SetInactive(SOggChannel& channel) {
    MutexGuard hold(&lock);
    channel.active = false;
}

bool SOggThread::Update() {
    const bool suspended = Ogg_Player().suspended.load();
    // A suspended pass leaves posted commands in their channels, so the first pass after the
    // suspension takes them.
    suspendAcknowledged.store(suspended);
    if (suspended) {
        // A suspended worker still ends when asked, or the join would wait for ever.
        bool stop = false;
        {
            MutexGuard hold(&lock);
            stop = stopFlag;
        }
        if (stop) ReleaseAll();
        return !stop;
    }
    bool stop = false;
    {
        MutexGuard hold(&lock);
        stop = stopFlag;
        for (int32_t i = 0; i < channelCount; ++i) {
            SOggChannel& channel = channels[i];
            // The command is read and cleared in one hold of the lock, together with the sound,
            // voice and seek time that belong to it. One posted later in the pass is kept for the
            // next. The seek time changes from seconds to whole milliseconds: 1.5 becomes 1500.
            snapshot[static_cast<size_t>(i)] = channel.command;
            channel.command = 0;
            channel.sound = channel.pendingSound;
            channel.voice = channel.pendingVoice;
            channel.seekMilliseconds = static_cast<int32_t>(channel.pendingSeek * 1000.0F);
        }
    }
    // Commands taken in this same pass are dropped, since every channel is about to be released.
    if (stop) {
        ReleaseAll();
        return false;
    }
    for (int32_t i = 0; i < channelCount; ++i)
        Step(channels[i], snapshot[static_cast<size_t>(i)], static_cast<uint8_t>(channels[i].state));
    return true;
}

void SOggThread::ReleaseAll() {
    MutexGuard hold(&lock);
    for (int32_t i = 0; i < channelCount; ++i) {
        SOggChannel& channel = channels[i];
        // Skipping idle channels lets this run twice: once by the worker as it ends, and again
        // from Stop after the join.
        if (channel.state == OGG_IDLE) continue;
        channel.StopSourceAndUnqueue();
        channel.ClearDecoder();
        channel.state = OGG_IDLE;
        channel.buffersCompleted = 0;
        channel.active = false;
    }
}

void SOggThread::Step(SOggChannel& channel, uint8_t command, uint8_t state) {
    if (state == OGG_OPENING) return;
    if (state == OGG_OPENED) {
        if (!channel.Start(&errors, &lock)) SetInactive(channel);
        return;
    }
    if (command == 0 && state == OGG_IDLE) return;
    // A play also stops whatever the channel was doing, but just a lone stop marks it inactive, as
    // a play goes on using the channel.
    if ((command & OGG_COMMAND_PLAY) != 0 || command == OGG_COMMAND_STOP) {
        if (state != OGG_IDLE) channel.Stop();
        if (command == OGG_COMMAND_STOP) SetInactive(channel);
    }
    if ((command & OGG_COMMAND_PLAY) != 0) {
        channel.state = OGG_OPENING;
        channel.loop = (command & OGG_COMMAND_LOOP) != 0;
        channel.startPaused = (command & OGG_COMMAND_START_PAUSED) != 0;
        // Without the seek bit the stream starts at 0, whatever seek time an earlier command left
        // behind.
        channel.startOffset = (command & OGG_COMMAND_SEEK) != 0 ? channel.seekMilliseconds : 0;
        if (!channel.Open(&errors, &lock)) {
            // The state was set to OGG_OPENING above, and Step returns at once for that state, so
            // without this reset a failed open would block the channel for good.
            channel.state = OGG_IDLE;
            SetInactive(channel);
        } else if (!channel.Start(&errors, &lock)) {
            SetInactive(channel);
        }
    } else if ((command & OGG_COMMAND_SEEK) != 0 && state != OGG_IDLE) {
        Seek(channel, state);
    }
    // Reads the channel's state afresh, since the steps above may have changed it from the value
    // passed in.
    if (channel.state != OGG_IDLE) Refill(channel);
}

void SOggThread::Seek(SOggChannel& channel, int32_t state) {
    // Has to be read before the source is stopped, which would lose it; the pause is put back at
    // the end.
    const bool paused = Ogg_SourceState(channel.alSource) == AL_PAUSED;
    channel.StopSourceAndUnqueue();
    channel.buffersCompleted = 0;
    ov_time_seek(&channel.decoder, channel.seekMilliseconds / 1000.0);
    channel.currentHalf = 0;
    // Worked out from the state passed in, because channel.state may change before the second
    // buffer is filled.
    const bool looped = state == OGG_PLAYING_LOOPED || (state == OGG_ENDED && channel.loop);
    if (channel.FillBuffer(channel.alBuffers[0], looped, &errors, &lock) == 0) {
        channel.Stop();
        SetInactive(channel);
        return;
    }
    // A stream that had ended plays on from where it was sent.
    if (state == OGG_ENDED) channel.state = channel.loop ? OGG_PLAYING_LOOPED : OGG_PLAYING;
    channel.QueueAndPlay(channel.FillBuffer(channel.alBuffers[1], looped, &errors, &lock));
    alSourcef(channel.alSource, AL_SAMPLE_OFFSET, 0.0F);
    if (paused) alSourcePause(channel.alSource);
}

void SOggThread::Refill(SOggChannel& channel) {
    const uint32_t source = channel.alSource;
    int32_t processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        ++channel.buffersCompleted;
        // A buffer that gets no data stays off the queue and marks the stream as ended, while
        // those still queued play out. The channel goes idle once the source has stopped.
        if (channel.FillBuffer(buffer, channel.state == OGG_PLAYING_LOOPED, &errors, &lock) > 0)
            alSourceQueueBuffers(source, 1, &buffer);
        else channel.state = OGG_ENDED;
    }
    if (Ogg_SourceState(source) != AL_STOPPED) return;
    if (channel.state == OGG_ENDED) {
        // The end of the stream: the game thread releases the voice once it sees the channel idle.
        channel.StopSourceAndUnqueue();
        channel.ClearDecoder();
        channel.state = OGG_IDLE;
        channel.buffersCompleted = 0;
        SetInactive(channel);
        return;
    }
    // The source stopped though the stream goes on: its buffers ran out before this pass refilled
    // them, so it has to be started again.
    alPlayListenerMask(static_cast<uint32_t>(channel.listenerMask));
    alSourcePlay(source);
    ++underruns;
}

void SOggThread::PollErrors() {
    errors.Print(&lock, index);
    // Polling is a switch of the whole player, so a thread whose own worker did start must be left
    // out here, or two threads would run its passes.
    if (!Ogg_Player().polling || workerRunning) return;
    const int64_t now = Timing_Time();
    // The polled flag lets the first call through whatever lastPoll holds; after that, passes
    // start at least 16000 microseconds apart.
    if (polled && now - lastPoll < kPassMicroseconds) return;
    polled = true;
    lastPoll = now;
    Update();
}

void SOggThread::Stop() {
    if (!started) return;
    {
        MutexGuard hold(&lock);
        stopFlag = true;
    }
    // The join comes before the channels are deleted, because the worker uses them without the
    // lock for most of a pass.
    Thread_StopAndDelete(worker);
    worker = nullptr;
    // Without a worker that ran the stop step (polling), it runs here.
    ReleaseAll();
    delete[] channels;
    channels = nullptr;
    channelCount = 0;
    snapshot.clear();
    Mutex_Destroy(&lock);
    started = false;
    workerRunning = false;
}
