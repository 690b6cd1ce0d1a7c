/*
 * Plays Ogg sounds as streams and checks the rendered samples, the AL sources and the player's
 * channels. Calls on the game's side, such as play, pause, seek and stop, are posted to a channel,
 * and a worker's pass carries them out and refills the source's queue. No worker thread runs here,
 * so a test must call Pump, or the game's polling, after posting and between rendered blocks. A
 * stream that ends or fails leaves its voice active until the next audio tick releases it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/ogg/audio_ogg_front.h"
#include "audio/ogg/ogg_channel.h"
#include "foundation/run/thread.h"
#include "ogg_fixture.h"

// Streamed voices on the Ogg player's channels, the worker passes run by the test (the workers are
// refused, as when the system cannot start them): what they sound like beside the whole decode,
// their end, seeks, pauses and the commands of one frame.

namespace {

class OggStreams : public OggEngineTest {
protected:
    // Null when the voice id is no longer known. The channel is looked up by the voice's source
    // index, so it must be fetched while the voice still holds that source.
    SOggChannel* ChannelOf(int32_t voiceId) {
        CNoise* voice = Audio_FindVoice(voiceId);
        return voice != nullptr ? Ogg_Player().FindChannel(voice->sourceIndex, -1) : nullptr;
    }
    bool ChannelActive(SOggChannel* channel) {
        // Channels are shared out among four workers by number, channel 6 going to worker 2 for
        // example, and the active flag is read under the lock of the worker that owns the channel.
        SOggThread* thread = Ogg_Player().threads[static_cast<size_t>(channel->boundChannel % 4)];
        MutexGuard hold(&thread->lock);
        return channel->active;
    }
    // `frames` in blocks of 1,024, the passes run as the game runs them while it polls: every
    // 16 ms, after each step.
    std::vector<float> RenderPolled(int32_t frames) {
        std::vector<float> out;
        for (int32_t done = 0; done < frames; done += 1024) {
            const std::vector<float> block = Render<float>(1024);
            out.insert(out.end(), block.begin(), block.end());
            // Slightly longer than the 16 ms between polls, so that each call below is due and
            // really runs a pass.
            Thread_Sleep(17);
            Audio_UpdateStreams();
        }
        return out;
    }
};

struct SameSamplesCase {
    const char* name;
    int32_t channels;
    const char* synth;
    bool loop;
    bool polled; // through the game's polling instead of direct passes
};

// The whole decode, itself held to oggdec elsewhere, is the reference: the same file is played
// once from a single buffer and once as a stream, and the two renderings must match sample for
// sample.
TEST_F(OggStreams, AStreamedVoiceRendersTheSamplesOfTheWholeDecode) {
    const SameSamplesCase cases[] = {
        {"mono", 1, "0.5 sine 440 vol 0.5", false, false},
        {"stereo", 2, "0.4 sine 300 sine 500 vol 0.5", false, false},
        {"looped_short", 1, "0.15 sine 700-900 vol 0.5", true, false},
        {"looped_stereo", 2, "0.2 sine 200 sine 250 vol 0.5", true, false},
        {"polled", 1, "0.3 sine 350 vol 0.5", false, true},
    };
    std::string lines;
    // Drops what the set-up printed, so that the first case reads its own lines.
    Printed();
    for (const SameSamplesCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir folder;
        const OggFile file = MakeOgg(folder, c.name, 48000, c.channels, c.synth);
        const int32_t whole = AddOggSound(file.ogg, true, "whole");
        const int32_t streamed = AddOggSound(file.ogg, false, "streamed");
        // Only the sound decoded at load prints; a streamed one is not opened when it is added.
        EXPECT_EQ(Printed(), "Decoding ogg whole ...\n");
        // Looped sounds wrap at least twice, inside the chunks as well as across them.
        const int32_t frames = static_cast<int32_t>(c.loop ? 3 * file.Frames() + 3000 : file.Frames() + 9000);
        const int32_t first = Audio_PlaySimple(whole, 1, c.loop ? 1 : 0);
        // Rendering goes in whole blocks, so the count is rounded up. The looped 0.15 s sound has
        // 7,200 frames, which makes 3 * 7,200 + 3,000 = 24,600 frames and therefore 25 blocks.
        // Both ways of rendering round alike, which keeps the two results the same length.
        const std::vector<float> expected = RenderPumped(frames);
        // The first voice must be silent before the second starts, or both would be mixed into the
        // second rendering.
        Audio_StopVoice(Audio_FindVoice(first), true);
        const int32_t second = Audio_PlaySimple(streamed, 1, c.loop ? 1 : 0);
        ASSERT_GT(second, 0);
        // Carries out the posted play and fills the queue before the first block; otherwise the
        // stream would start later than the whole sound and every sample would be shifted.
        Pump();
        const std::vector<float> heard = c.polled ? RenderPolled(frames) : RenderPumped(frames);
        ASSERT_EQ(heard.size(), expected.size());
        size_t differing = 0, firstDifference = heard.size();
        for (size_t i = 0; i < heard.size(); ++i) {
            if (heard[i] == expected[i]) continue;
            ++differing;
            if (firstDifference == heard.size()) firstDifference = i;
        }
        EXPECT_EQ(differing, 0u) << "first at sample " << firstDifference;
        Audio_StopVoice(Audio_FindVoice(second), true);
        // The stop is only posted, so a pass has to carry it out before the voices are updated and
        // the next case begins.
        Pump();
        Ogg_Player().UpdateVoices(Audio_Engine().voices);
        lines += Printed();
    }
    // The refusal is printed once for five streams: after it the player stays with polling and
    // does not ask for the thread again.
    EXPECT_EQ(lines, "Error 11 creating ogg thread, swapping to main thread polling\n") << "one worker was asked for";
}

TEST_F(OggStreams, AStreamOfExactlyThreeChunksEndsAndItsVoiceIsReleased) {
    ScratchDir folder;
    const OggFile file = MakeOgg(folder, "three_chunks", 48000, 2, "12288s sine 440 sine 660 vol 0.5");
    // 12,288 frames of 16-bit stereo are 49,152 bytes, three chunks of 16,384 with nothing left
    // over, so the end of the stream falls exactly on a chunk's edge.
    ASSERT_EQ(file.pcm.size(), 3u * OGG_CHUNK_BYTES);
    const int32_t id = AddOggSound(file.ogg);
    const int32_t voiceId = Audio_PlaySimple(id, 1, 0);
    Pump();
    SOggChannel* channel = ChannelOf(voiceId);
    ASSERT_NE(channel, nullptr);
    int32_t completed = 0;
    // The sound lasts 12 blocks; the limit of 40 turns a stream that does not end into a failure
    // instead of a hang.
    for (int i = 0; i < 40 && ChannelActive(channel); ++i) {
        // Read before each pass and kept as a maximum, so the highest count survives even if the
        // channel clears it when it ends.
        completed = std::max(completed, channel->buffersCompleted.load());
        Render<float>(1024);
        Pump();
    }
    EXPECT_FALSE(ChannelActive(channel)) << "the stream never ended";
    EXPECT_EQ(completed, 2) << "the third chunk was the last one queued";
    EXPECT_EQ(channel->state, OGG_IDLE);
    EXPECT_EQ(SourceInt(SourceOf(voiceId), AL_BUFFERS_QUEUED), 0);
    EXPECT_TRUE(Audio_FindVoice(voiceId)->active) << "the game thread releases it";
    // The pass ends the stream but leaves the voice alone; it is this tick that sees the finished
    // channel and clears the voice's active flag.
    Audio_Tick();
    CNoise* voice = Audio_FindVoice(voiceId);
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(voice->active);
    EXPECT_FALSE(Audio_IsPlaying(voiceId));
}

TEST_F(OggStreams, ASeekWhilePausedRefillsFromThereAndStaysPaused) {
    ScratchDir folder;
    const OggFile file = MakeOgg(folder, "second", 48000, 1, "1.0 sine 220-880 vol 0.5");
    const int32_t id = AddOggSound(file.ogg);
    const int32_t voiceId = Audio_PlaySimple(id, 1, 0);
    Pump();
    // Half of the first chunk, which holds 8,192 mono frames, so the seek has to discard buffers
    // that are still queued and partly played.
    RenderPumped(4096);
    Audio_PauseSound(voiceId);
    const uint32_t source = SourceOf(voiceId);
    ASSERT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
    Audio_SetTrackPos(voiceId, 0.5F);
    Pump();
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 2);
    SOggChannel* channel = ChannelOf(voiceId);
    ASSERT_NE(channel, nullptr);
    // The first buffer of the channel is the first one refilled after the seek, so its raw bytes
    // show where decoding resumed.
    ALbuffer* refilled = AL_FindBuffer(context, channel->alBuffers[0]);
    ASSERT_NE(refilled, nullptr);
    ASSERT_EQ(refilled->size, OGG_CHUNK_BYTES);
    const size_t from = 24000 * 2; // 0.5 s of 16-bit mono at 48,000 Hz
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(refilled->data), OGG_CHUNK_BYTES) ==
                file.pcm.substr(from, OGG_CHUNK_BYTES))
        << "the first chunk after the seek is not the one at 0.5 s";
    EXPECT_NEAR(Audio_GetTrackPos(voiceId), 0.5, 1e-4);
    RenderPumped(2048);
    EXPECT_NEAR(Audio_GetTrackPos(voiceId), 0.5, 1e-4) << "a paused stream does not move";
    Audio_ResumeSound(voiceId);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    // One block moves the position by 1,024 / 48,000 s, from 0.5 to about 0.5213, counted from the
    // seek's target and not from the frames played before it.
    RenderPumped(1024);
    EXPECT_NEAR(Audio_GetTrackPos(voiceId), 0.5 + 1024.0 / 48000.0, 1e-4);
}

TEST_F(OggStreams, APausePostedWithThePlayKeepsTheStreamPaused) {
    ScratchDir folder;
    const OggFile file = MakeOgg(folder, "paused", 48000, 1, "0.5 sine 440");
    const int32_t id = AddOggSound(file.ogg);
    const int32_t voiceId = Audio_PlaySimple(id, 1, 0);
    // No pass has run since the play, so the worker finds both commands at once: it must fill the
    // queue yet leave the source paused.
    Audio_PauseSound(voiceId);
    Pump();
    const uint32_t source = SourceOf(voiceId);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 2);
    EXPECT_TRUE(Audio_IsPaused(voiceId));
    // A resume posted before the worker's pass takes the pause back.
    const int32_t other = Audio_PlaySimple(id, 1, 0);
    Audio_PauseSound(other);
    Audio_ResumeSound(other);
    Pump();
    EXPECT_EQ(SourceInt(SourceOf(other), AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(OggStreams, OfAStopAndAPlayPostedInOneFrameTheLaterWins) {
    ScratchDir folder;
    const OggFile first = MakeOgg(folder, "first", 48000, 1, "0.5 sine 440");
    const OggFile second = MakeOgg(folder, "second", 48000, 1, "0.5 sine 660");
    const int32_t a = AddOggSound(first.ogg, false, "first");
    const int32_t b = AddOggSound(second.ogg, false, "second");
    struct Case {
        const char* name;
        bool playLast;
    } cases[] = {{"stop, then play", true}, {"play, then stop", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t voiceId = Audio_PlaySimple(a, 1, 0);
        Pump();
        CNoise* voice = Audio_FindVoice(voiceId);
        SOggChannel* channel = ChannelOf(voiceId);
        ASSERT_NE(channel, nullptr);
        COggAudio& player = Ogg_Player();
        if (c.playLast) {
            // The player is called directly, past the voice functions, so that both commands reach
            // the same channel before a single pass takes them.
            player.StopChannel(voice->sourceIndex);
            player.PlaySound(Audio_GetSound(b), voice, -1);
        } else {
            player.PlaySound(Audio_GetSound(b), voice, -1);
            player.StopChannel(voice->sourceIndex);
        }
        Pump();
        EXPECT_EQ(ChannelActive(channel), c.playLast);
        // When the stop comes last, the play posted before it must not start the source at all.
        EXPECT_EQ(SourceInt(channel->alSource, AL_SOURCE_STATE), c.playLast ? AL_PLAYING : AL_STOPPED);
        if (c.playLast) {
            EXPECT_EQ(channel->sound, Audio_GetSound(b));
        }
        // Gives the voice and its channel back, so the second case starts from the same state as
        // the first.
        Audio_StopVoice(voice, true);
        Pump();
        Audio_Tick();
        EXPECT_FALSE(voice->active);
    }
}

TEST_F(OggStreams, LengthAndTrackPositionComeFromTheStream) {
    ScratchDir folder;
    const OggFile file = MakeOgg(folder, "len", 48000, 1, "0.75 sine 440");
    const int32_t id = AddOggSound(file.ogg);
    // Nothing has played yet and the sound was added with length -1, so asking for the length is
    // what opens the stream; the sample rate checked next is filled in on the way.
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(id), 0.75F);
    EXPECT_EQ(Audio_GetSound(id)->sampleRate, 48000);
    const int32_t voiceId = Audio_PlaySimple(id, 1, 0);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(voiceId), 0.75F);
    Pump();
    // Nine blocks pass the end of the first chunk, so the position must also count the buffer
    // already played out and not just the offset within the current one.
    RenderPumped(9216);
    EXPECT_NEAR(Audio_GetTrackPos(voiceId), 9216.0 / 48000.0, 1e-5) << "one chunk of 8,192 frames and 1,024 more";
    Audio_Engine().sounds[static_cast<size_t>(id)]->trackPosition = 0.25F;
    const int32_t later = Audio_PlaySimple(id, 1, 0);
    Pump();
    EXPECT_NEAR(Audio_GetTrackPos(later), 0.25, 1e-5) << "a sound's start position starts the stream there";
}

TEST_F(OggStreams, WhatCannotPlayIsReportedAndTheVoiceLetGo) {
    const int32_t junk = AddOggSound(std::string(2000, 'j'), false, "junk");
    // Built by hand because AddOggSound would give it bytes: with none, and marked as streamed, it
    // has to be found as a file. The sound and its name are pushed together to keep the two tables
    // in step, as the index is the sound's id.
    auto* file = new cAudio_Sound();
    file->fileName = String_Duplicate("missing.ogg");
    file->streamed = file->compressed = true;
    file->alBuffer = 0;
    Audio_Engine().sounds.push_back(file);
    Audio_Engine().names.push_back(String_Duplicate("missing"));
    const int32_t missing = static_cast<int32_t>(Audio_Engine().sounds.size()) - 1;

    const int32_t voiceId = Audio_PlaySimple(missing, 1, 0);
    // A file that is not found fails within the play call itself, before a worker is asked for,
    // which is why no thread error is printed yet.
    EXPECT_FALSE(Audio_FindVoice(voiceId)->active);
    EXPECT_EQ(Printed(), "COggAudio::PlaySound- could not find audio file for sound missing.ogg\n");

    const int32_t junkVoice = Audio_PlaySimple(junk, 1, 0);
    // Junk bytes are found out only when a pass opens the stream, so the voice counts as playing
    // until the pass and the tick that follow.
    EXPECT_TRUE(Audio_IsPlaying(junkVoice));
    Pump();
    Audio_Tick();
    EXPECT_EQ(Printed(), "Error 11 creating ogg thread, swapping to main thread polling\n"
                         "ThreadIndex:(0): ov_open_callbacks error -132\n");
    EXPECT_FALSE(Audio_IsPlaying(junkVoice));
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(junk), -1.0F) << "a stream that does not open has no length";
}

} // namespace
