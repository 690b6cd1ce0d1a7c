/*
 * Checks mixed audio sample for sample against a mix computed independently from the members' own
 * decodes, and checks when play, stop, pause and end requests take effect. Requests go through the
 * player or the script built-ins and mark the group. A later Pass() on the group's record then
 * acts on them, filling two alternating buffers and driving the source. Rendering 8,192 frames
 * uses up one chunk, so tests alternate Render and Pass to move a group forward. Failures and
 * refusals are read back as printed text, in some cases after UpdateVoices, which also clears away
 * failed groups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/ogg/audio_ogg_front.h"
#include "audio/ogg/ogg_sync_group.h"
#include "foundation/run/debug_overlay_flags.h"
#include "ogg_fixture.h"

// Sync groups, their worker's passes run by the test: the group's mix of its members, its end,
// its requests and what it refuses.

namespace {

// Shared fixture that puts the test in the worker's place: nothing is mixed and no source changes
// state until a test calls Pass(), so each interleaving of game and worker is repeatable.
class OggSyncGroups : public OggEngineTest {
protected:
    // The thread starter is replaced before a test can create a group, because a real worker would
    // run passes of its own and make the buffer contents and positions depend on timing.
    void SetUp() override {
        OggEngineTest::SetUp();
        Ogg_Player().startThread = StartNoThread;
    }
    // Dereferences without a check, so the index must name a live group. Tests that expect a group
    // to be gone compare SyncGroup() with nullptr instead.
    SOggSyncGroup& Group(int32_t index) { return *Ogg_Player().SyncGroup(index); }
    // Copies what the mixer uploaded as 16-bit samples. A buffer without a record or data gives an
    // empty vector, so a comparison with a full chunk fails as an ordinary expectation instead of
    // crashing.
    std::vector<int16_t> Samples(uint32_t buffer) {
        ALbuffer* record = AL_FindBuffer(context, buffer);
        if (record == nullptr || record->data == nullptr) return {};
        std::vector<int16_t> samples(static_cast<size_t>(record->size) / 2);
        std::memcpy(samples.data(), record->data, samples.size() * 2);
        return samples;
    }
    // Reads the state of the source itself, which can lag behind IsSyncGroupPlaying(): after a
    // stop the flag drops at once while the source changes in the next pass.
    int32_t GroupSourceState(int32_t index) { return SourceInt(Group(index).alSource, AL_SOURCE_STATE); }
};

// The mix of chunk `chunk` (8,192 mono frames) of the members, each added in order and clamped,
// from their own decodes; a member that loops wraps at its length.
std::vector<int16_t> ExpectedChunk(const std::vector<const OggFile*>& members, int64_t chunk, bool loop) {
    // Starts as silence and always has full chunk length, so a chunk past the end of every member
    // is expected as zeros, not as a shorter buffer.
    std::vector<int16_t> out(OGG_CHUNK_BYTES / 2, 0);
    for (const OggFile* member : members) {
        const auto* in = reinterpret_cast<const int16_t*>(member->pcm.data());
        const int64_t frames = member->Frames();
        for (int64_t i = 0; i < static_cast<int64_t>(out.size()); ++i) {
            // Every member is read at the same group frame, which is what alignment means here.
            // Chunk 2 starts at frame 16384; for a looping member of 5000 frames that is its frame
            // 1384.
            int64_t at = chunk * static_cast<int64_t>(out.size()) + i;
            if (loop) at %= frames;
            // An ended member leaves the rest of the chunk as the earlier members made it. One of
            // 5000 frames adds to samples 0 to 4999 of chunk 0 and nothing to chunk 1.
            if (at >= frames) break;
            const int32_t sum = in[at] + out[static_cast<size_t>(i)];
            // Clamping after each member makes their order matter: 30000 + 10000 is held at 32767,
            // and adding -5000 then gives 27767, where a single clamp at the end would give 32767.
            // The lower limit is -32767, not -32768.
            out[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(sum, -32767, 32767));
        }
    }
    return out;
}

TEST_F(OggSyncGroups, MembersOfDifferentLengthsStayAlignedAndTheGroupStopsAfterTheLast) {
    ScratchDir folder;
    // Loud enough together that the clamp is reached.
    const OggFile longest = MakeOgg(folder, "longest", 48000, 1, "20000s sine 300 vol 0.6");
    const OggFile middle = MakeOgg(folder, "middle", 48000, 1, "12000s square 500 vol 0.6");
    const OggFile shortest = MakeOgg(folder, "shortest", 48000, 1, "5000s sine 700 vol 0.6");
    const std::vector<const OggFile*> files = {&longest, &middle, &shortest};
    const int32_t group = Ogg_Player().CreateSyncGroup(false);
    // The result is the member's index in the group, counted from 0 in the order of adding.
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(files[i]->ogg)), static_cast<int32_t>(i));
    Ogg_Player().PlaySyncGroup(group);
    EXPECT_TRUE(Ogg_Player().IsSyncGroupPlaying(group));
    SOggSyncGroup& record = Group(group);
    // The first pass finds both buffers free and fills them with chunks 0 and 1.
    EXPECT_EQ(record.Pass(), SOggSyncGroup::PASS_SLEEP);
    EXPECT_EQ(Samples(record.alBuffers[0]), ExpectedChunk(files, 0, false));
    EXPECT_EQ(Samples(record.alBuffers[1]), ExpectedChunk(files, 1, false));
    EXPECT_EQ(record.position, 16384) << "two chunks mixed";
    bool clamped = false;
    for (int16_t sample : Samples(record.alBuffers[0])) clamped = clamped || sample == 32767 || sample == -32767;
    EXPECT_TRUE(clamped) << "the fixture should reach the clamp";
    // Each rendered chunk frees a buffer, which the next pass fills with the next chunk.
    for (int64_t chunk = 2; chunk <= 3; ++chunk) {
        // The two buffers take turns, so chunk 2 lands in buffer 0 and chunk 3 in buffer 1. The
        // longest member ends 3616 samples into chunk 2 (20000 - 16384), so chunk 3, from frame
        // 24576, must be pure silence.
        Render<float>(8192);
        EXPECT_EQ(record.Pass(), SOggSyncGroup::PASS_SLEEP);
        EXPECT_EQ(Samples(record.alBuffers[chunk % 2]), ExpectedChunk(files, chunk, false)) << "chunk " << chunk;
    }
    // Four mixed chunks make 32768 frames, yet the position is held at 20000.
    EXPECT_EQ(record.position, 20000) << "the position stops at the longest member";
    EXPECT_FALSE(Ogg_Player().IsSyncGroupPlaying(group)) << "every member has ended";
    // The end comes in two steps: the playing flag falls first, and the source is stopped by the
    // following pass.
    EXPECT_EQ(GroupSourceState(group), AL_PLAYING);
    record.Pass();
    EXPECT_EQ(GroupSourceState(group), AL_STOPPED) << "one pass later the group stops by itself";
    EXPECT_EQ(record.restarts.load(), 0);
}

TEST_F(OggSyncGroups, ALoopingMemberWrapsInsideTheChunk) {
    ScratchDir folder;
    // At 5000 frames the loop is shorter than a chunk. Chunk 0 wraps once, at sample 5000; chunk 1
    // starts at frame 3192 and wraps twice, at samples 1808 and 6808.
    const OggFile tone = MakeOgg(folder, "loop", 48000, 1, "5000s sine 440-660 vol 0.5");
    const int32_t group = Ogg_Player().CreateSyncGroup(true);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(tone.ogg)), 0);
    Ogg_Player().PlaySyncGroup(group);
    SOggSyncGroup& record = Group(group);
    record.Pass();
    EXPECT_EQ(Samples(record.alBuffers[0]), ExpectedChunk({&tone}, 0, true));
    EXPECT_EQ(Samples(record.alBuffers[1]), ExpectedChunk({&tone}, 1, true));
    Render<float>(8192);
    record.Pass();
    EXPECT_EQ(Samples(record.alBuffers[0]), ExpectedChunk({&tone}, 2, true));
    EXPECT_TRUE(Ogg_Player().IsSyncGroupPlaying(group));
    // The position counts mixed frames, not heard ones: three chunks are mixed though one has been
    // rendered. 24576 % 5000 is 4576, about 0.095 s at 48,000 Hz.
    EXPECT_NEAR(Ogg_Player().GetSyncGroupTrackPos(group), (3 * 8192 % 5000) / 48000.0, 1e-9)
        << "a looping group's position wraps with its member";
}

TEST_F(OggSyncGroups, PlaysStopsAndAddsAsAskedAndReportsWhatItRefuses) {
    ScratchDir folder;
    const OggFile tone = MakeOgg(folder, "tone", 48000, 1, "1.0 sine 440");
    const int32_t sound = AddOggSound(tone.ogg);
    COggAudio& player = Ogg_Player();
    const int32_t group = player.CreateSyncGroup(false);
    SOggSyncGroup& record = Group(group);

    // The 33rd sound of a group of the default size.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(group, sound), i);
    // The same sound may be added repeatedly, each time as a new member, so the limit counts
    // members and not distinct sounds. The refusal must leave memberCount at 32.
    EXPECT_EQ(Audio_PlayInSyncGroup(group, sound), -1);
    EXPECT_EQ(record.memberCount, 32);
    // Printed() hands over the text gathered since it was last called, so each comparison covers
    // just the steps since the previous one.
    EXPECT_EQ(Printed(), "Too many sounds added to sync group, not adding this one.\n");

    player.PlaySyncGroup(group);
    record.Pass();
    EXPECT_EQ(GroupSourceState(group), AL_PLAYING);
    EXPECT_EQ(record.restarts.load(), 0) << "a first play is no restart";

    // A play request for a group whose source already plays is dropped with a message, and must
    // not count as a restart.
    player.PlaySyncGroup(group);
    EXPECT_EQ(record.Pass(), SOggSyncGroup::PASS_AGAIN);
    player.UpdateVoices(Audio_Engine().voices);
    EXPECT_EQ(Printed(), "ThreadIndex:(0): OggSyncThread already playing, ignoring new play request\n");

    // Pause and resume are requests too: the source changes state in the pass that follows.
    player.PauseSyncGroup(group);
    record.Pass();
    EXPECT_EQ(GroupSourceState(group), AL_PAUSED);
    player.ResumeSyncGroup(group);
    record.Pass();
    EXPECT_EQ(GroupSourceState(group), AL_PLAYING);

    player.StopSyncGroup(group);
    // Checked before the pass on purpose: the game must see the group as stopped as soon as it
    // asks.
    EXPECT_FALSE(player.IsSyncGroupPlaying(group));
    record.Pass();
    EXPECT_EQ(GroupSourceState(group), AL_STOPPED);
    player.PlaySyncGroup(group);
    record.Pass();
    EXPECT_EQ(GroupSourceState(group), AL_PLAYING);
    EXPECT_EQ(record.restarts.load(), 1) << "played again from a stopped source";

    // A stop and a play asked in one frame restart the group instead of dropping both.
    player.StopSyncGroup(group);
    player.PlaySyncGroup(group);
    record.Pass();
    EXPECT_EQ(GroupSourceState(group), AL_PLAYING);
    // The source would read as playing even if both requests had been dropped, so the counter
    // going from 1 to 2 is what proves the restart.
    EXPECT_EQ(record.restarts.load(), 2);
    EXPECT_EQ(Printed(), "");

    player.DestroySyncGroup(group);
    EXPECT_EQ(player.SyncGroup(group), nullptr);
    EXPECT_FALSE(player.IsSyncGroupPlaying(group));
    // Because slots are reused, an index kept after DestroySyncGroup may come to name a different
    // group.
    EXPECT_EQ(player.CreateSyncGroup(false), group) << "a freed slot is taken again";
}

// The game asks while the worker is inside a pass that took its requests before: the end of that
// pass (its mix and its count of the members still playing) must not undo what the game asked.
TEST_F(OggSyncGroups, AStopOrPlayAskedDuringAPassHoldsThroughIt) {
    ScratchDir folder;
    const OggFile tone = MakeOgg(folder, "tone", 48000, 1, "20000s sine 440");
    COggAudio& player = Ogg_Player();

    const int32_t looping = player.CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(looping, AddOggSound(tone.ogg)), 0);
    SOggSyncGroup& record = Group(looping);
    player.PlaySyncGroup(looping);
    record.Pass();
    Render<float>(8192);
    player.StopSyncGroup(looping);
    // Calling the mixing step by itself replays, on one thread, a stop that arrives halfway
    // through a pass.
    record.MixAll(record.mixedMembers, 1); // the rest of the pass that began before the stop
    EXPECT_FALSE(player.IsSyncGroupPlaying(looping)) << "a mix begun before the stop";
    // Several passes are run because the flag must stay down both in the pass that takes the stop
    // request and in those after it.
    for (int pass = 0; pass < 3; ++pass) {
        record.Pass();
        Render<float>(8192);
        EXPECT_FALSE(player.IsSyncGroupPlaying(looping)) << "pass " << pass << " after the stop";
    }
    EXPECT_EQ(GroupSourceState(looping), AL_STOPPED);
    // A looping member has no end of its own, so a recount on this group is the case where the
    // flag could wrongly come back.
    record.UpdatePlaying();
    EXPECT_FALSE(player.IsSyncGroupPlaying(looping)) << "the stopped group's members do not play";

    // A group that ended by itself, played again by the game while the worker's pass still
    // counts it ended.
    const int32_t once = player.CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(once, AddOggSound(tone.ogg)), 0);
    SOggSyncGroup& ended = Group(once);
    player.PlaySyncGroup(once);
    ended.Pass();
    // The bound turns a group that fails to end into a failed assertion below instead of an
    // endless loop.
    for (int pass = 0; pass < 4 && player.IsSyncGroupPlaying(once); ++pass) {
        Render<float>(8192);
        ended.Pass();
    }
    ASSERT_FALSE(player.IsSyncGroupPlaying(once)) << "the member should have ended";
    ended.Pass();
    player.PlaySyncGroup(once);
    // The play request is still waiting here, since no pass has taken it. The recount sees ended
    // members and must leave the new request's flag up.
    ended.UpdatePlaying(); // the end of a pass that began before the play
    EXPECT_TRUE(player.IsSyncGroupPlaying(once)) << "a count begun before the play";
    ended.Pass();
    EXPECT_TRUE(player.IsSyncGroupPlaying(once));
    EXPECT_EQ(GroupSourceState(once), AL_PLAYING);
    EXPECT_EQ(Printed(), "");
}

// A sound added to a group that already plays comes in at the group's position, aligned with the
// others, and the group still ends when its last member does.
class OggSyncGroupsLateMembers : public OggSyncGroups {
protected:
    // One member of 20,000 frames plays; after the first pass (two chunks, frame 16,384) `late`
    // is added. `heardInChunk2` is what the next pass must mix; the group ends at `endPosition`.
    void AddLateAndPlayToTheEnd(const OggFile& first, const OggFile& late,
                                const std::vector<const OggFile*>& heardInChunk2, int64_t endPosition) {
        COggAudio& player = Ogg_Player();
        const int32_t group = player.CreateSyncGroup(false);
        ASSERT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(first.ogg)), 0);
        SOggSyncGroup& record = Group(group);
        player.PlaySyncGroup(group);
        // Mixing two chunks before the late sound is added puts the group at frame 16384, so a
        // sound wrongly started from its own beginning would show in the samples.
        record.Pass();
        ASSERT_EQ(record.position, 16384) << "two chunks mixed";
        EXPECT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(late.ogg)), 1);
        EXPECT_TRUE(player.IsSyncGroupPlaying(group));
        // Frees buffer 0, which the next pass fills with chunk 2, the first chunk the late member
        // can be part of.
        Render<float>(8192);
        record.Pass();
        EXPECT_EQ(Samples(record.alBuffers[0]), ExpectedChunk(heardInChunk2, 2, false))
            << "the late sound should come in at frame 16384 of its own";
        // Eight rounds are more than enough: the longest sound used, 30000 frames, ends inside
        // chunk 3, which covers frames 24576 to 32767.
        for (int pass = 0; pass < 8 && player.IsSyncGroupPlaying(group); ++pass) {
            Render<float>(8192);
            record.Pass();
        }
        EXPECT_FALSE(player.IsSyncGroupPlaying(group)) << "the group should end with its members";
        EXPECT_EQ(record.position, endPosition);
        EXPECT_EQ(GroupSourceState(group), AL_PLAYING);
        record.Pass();
        EXPECT_EQ(GroupSourceState(group), AL_STOPPED) << "one pass later the group stops by itself";
        EXPECT_EQ(record.restarts.load(), 0);
        EXPECT_EQ(Printed(), "");
    }
};

// Both sounds are in chunk 2 up to its sample 3616, where the first ends at frame 20000. The
// longer one goes on alone and moves the group's end to 30000.
TEST_F(OggSyncGroupsLateMembers, ALongerSoundJoinsAlignedAndPlaysOnToItsOwnEnd) {
    ScratchDir folder;
    const OggFile first = MakeOgg(folder, "first", 48000, 1, "20000s sine 300 vol 0.4");
    const OggFile longer = MakeOgg(folder, "longer", 48000, 1, "30000s square 500 vol 0.4");
    AddLateAndPlayToTheEnd(first, longer, {&first, &longer}, 30000);
}

// With 5000 frames against a position of 16384 the late sound is accepted as member 1 but adds no
// samples, and the group's end stays at 20000.
TEST_F(OggSyncGroupsLateMembers, ASoundShorterThanTheGroupsPositionHasAlreadyEnded) {
    ScratchDir folder;
    const OggFile first = MakeOgg(folder, "first", 48000, 1, "20000s sine 300 vol 0.4");
    const OggFile shorter = MakeOgg(folder, "shorter", 48000, 1, "5000s sine 700 vol 0.4");
    AddLateAndPlayToTheEnd(first, shorter, {&first}, 20000);
}

// In a looping group the late sound comes in at the loop's place and wraps with the others.
TEST_F(OggSyncGroupsLateMembers, InALoopingGroupTheSoundJoinsAtTheLoopsPlace) {
    ScratchDir folder;
    const OggFile beat = MakeOgg(folder, "beat", 48000, 1, "5000s sine 300 vol 0.4");
    const OggFile layer = MakeOgg(folder, "layer", 48000, 1, "5000s square 500 vol 0.4");
    COggAudio& player = Ogg_Player();
    const int32_t group = player.CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(beat.ogg)), 0);
    SOggSyncGroup& record = Group(group);
    player.PlaySyncGroup(group);
    record.Pass();
    // A looping group stores its position already wrapped, here 1384, and the late sound has to
    // join at that frame.
    ASSERT_EQ(record.position, 16384 % 5000);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, AddOggSound(layer.ogg)), 1);
    // Chunks 2, 3 and 4 start at loop frames 1384, 4576 and 2768, so the joint wrap is checked at
    // three different offsets.
    for (int64_t chunk = 2; chunk <= 4; ++chunk) {
        Render<float>(8192);
        record.Pass();
        EXPECT_EQ(Samples(record.alBuffers[chunk % 2]), ExpectedChunk({&beat, &layer}, chunk, true))
            << "chunk " << chunk;
    }
    EXPECT_TRUE(player.IsSyncGroupPlaying(group));
    // A looping group does not run out by itself, so the test has to stop it.
    player.StopSyncGroup(group);
    record.Pass();
    EXPECT_FALSE(player.IsSyncGroupPlaying(group));
    EXPECT_EQ(GroupSourceState(group), AL_STOPPED);
    EXPECT_EQ(Printed(), "");
}

TEST_F(OggSyncGroups, MissingGroupsAndMembersAnswerTheirDefaults) {
    COggAudio& player = Ogg_Player();
    // No group exists yet. -1.0 marks a missing group and so stays distinct from 0.0, the position
    // of a group that has not moved.
    EXPECT_EQ(player.GetSyncGroupTrackPos(0), -1.0);
    EXPECT_EQ(player.GetSyncGroupTrackPos(-1), -1.0);
    const int32_t group = player.CreateSyncGroup(false);
    EXPECT_EQ(player.GetSyncGroupTrackPos(group), 0.0) << "no member: 44,100 Hz and position 0";
    EXPECT_EQ(player.GetSyncGroupTrackPos(group + 1), -1.0);
    player.PlaySyncGroup(group);
    EXPECT_FALSE(player.IsSyncGroupPlaying(group)) << "a group without members does not play";
    EXPECT_EQ(Audio_PlayInSyncGroup(group, 5), -1);
    EXPECT_EQ(Printed(), "Error: no sound exists for soundid 5\n");
    // A group index that names nothing adds nothing.
    ScratchDir folder;
    const int32_t sound = AddOggSound(MakeOgg(folder, "x", 48000, 1, "0.1 sine 440").ogg);
    // The 0 returned here is no member index, although a first member gets the same value.
    EXPECT_EQ(Audio_PlayInSyncGroup(7, sound), 0);
}

TEST_F(OggSyncGroups, AGroupWhoseWorkerCannotStartFailsAndGoes) {
    ScratchDir folder;
    const int32_t sound = AddOggSound(MakeOgg(folder, "x", 48000, 1, "0.1 sine 440").ogg);
    COggAudio& player = Ogg_Player();
    // Replaces the starter set in SetUp, and must come before CreateSyncGroup, which is where the
    // worker is started.
    player.startThread = RefuseThread;
    const int32_t group = player.CreateSyncGroup(false);
    EXPECT_EQ(Printed(), "Error 11 creating ogg thread\n");
    // The failed group keeps its slot until UpdateVoices removes it, so calls with its index must
    // still be answered in the meantime.
    EXPECT_EQ(Audio_PlayInSyncGroup(group, sound), -1);
    player.PlaySyncGroup(group);
    EXPECT_FALSE(player.IsSyncGroupPlaying(group));
    player.UpdateVoices(Audio_Engine().voices);
    EXPECT_EQ(player.SyncGroup(group), nullptr);
}

TEST_F(OggSyncGroups, AMemberThatCannotOpenFailsTheGroup) {
    const int32_t junk = AddOggSound(std::string(3000, 'j'), false, "junk");
    COggAudio& player = Ogg_Player();
    const int32_t group = player.CreateSyncGroup(false);
    // Adding succeeds because the data is not opened at this point; the error appears in the
    // group's first pass.
    EXPECT_EQ(Audio_PlayInSyncGroup(group, junk), 0);
    player.PlaySyncGroup(group);
    // Failure takes two passes, one that meets the error and one that reports the end.
    // UpdateVoices then empties the slot. Error -132 is vorbisfile's code for data that is not
    // Vorbis.
    EXPECT_EQ(Group(group).Pass(), SOggSyncGroup::PASS_AGAIN);
    EXPECT_EQ(Group(group).Pass(), SOggSyncGroup::PASS_END);
    player.UpdateVoices(Audio_Engine().voices);
    EXPECT_EQ(Printed(), "ThreadIndex:(0): ov_open_callbacks error -132\nfailed to open stream file!");
    EXPECT_EQ(player.SyncGroup(group), nullptr);
}

} // namespace

namespace {

TEST_F(OggSyncGroups, TheBuiltInsDriveTheGroups) {
    ScratchDir folder;
    const int32_t sound = AddOggSound(MakeOgg(folder, "x", 48000, 1, "0.5 sine 440").ogg);
    // Sounds and names are extended together so that the new sound has the same index in both
    // lists.
    auto* plain = new cAudio_Sound();
    plain->alBuffer = 0;
    Audio_Engine().sounds.push_back(plain);
    Audio_Engine().names.push_back(String_Duplicate("plain"));
    const int32_t uncompressed = static_cast<int32_t>(Audio_Engine().sounds.size()) - 1;
    // Throws away text from the setup, so the next comparison sees just the built-in's own
    // message.
    Printed();
    uint32_t* flags = &DebugOverlayFlags;
    // The overlay flags are global and would carry over into other tests, so they are put back
    // after the debug calls.
    const uint32_t flagsBefore = *flags;

    EXPECT_EQ(CallAndFreeReal("audio_create_sync_group", {Number(1)}), 0.0);
    EXPECT_TRUE(Group(0).loop);
    EXPECT_EQ(CallAndFreeReal("audio_create_sync_group", {Number(0)}), 1.0);
    EXPECT_FALSE(Group(1).loop);
    EXPECT_EQ(CallAndFreeReal("audio_play_in_sync_group", {Number(1), Number(uncompressed)}), -1.0);
    EXPECT_EQ(Printed(), "Error: cannot play uncompressed sounds in a sync group\n");
    // Result 0 also shows that the refused sound before it took no member slot.
    EXPECT_EQ(CallAndFreeReal("audio_play_in_sync_group", {Number(1), Number(sound)}), 0.0);
    EXPECT_EQ(CallAndFreeReal("audio_sync_group_is_playing", {Number(1)}), 0.0);
    CallAndFree("audio_start_sync_group", {Number(1)});
    // True before any pass has run, since the flag is raised by the request.
    EXPECT_EQ(CallAndFreeReal("audio_sync_group_is_playing", {Number(1)}), 1.0);
    Group(1).Pass();
    EXPECT_EQ(GroupSourceState(1), AL_PLAYING);
    CallAndFree("audio_pause_sync_group", {Number(1)});
    Group(1).Pass();
    EXPECT_EQ(GroupSourceState(1), AL_PAUSED);
    CallAndFree("audio_resume_sync_group", {Number(1)});
    Group(1).Pass();
    EXPECT_EQ(GroupSourceState(1), AL_PLAYING);
    EXPECT_GT(CallAndFreeReal("audio_sync_group_get_track_pos", {Number(1)}), 0.0);
    EXPECT_EQ(CallAndFreeReal("audio_sync_group_get_track_pos", {Number(9)}), -1.0);
    CallAndFree("audio_stop_sync_group", {Number(1)});
    EXPECT_EQ(CallAndFreeReal("audio_sync_group_is_playing", {Number(1)}), 0.0);

    CallAndFree("audio_sync_group_debug", {Number(1)});
    // Choosing a group also switches the overlay bit on, and -1 switches it off again. The whole
    // word is compared, so no other flag may be set.
    EXPECT_EQ(*flags, 32u);
    EXPECT_EQ(Ogg_Player().debugGroup, 1);
    CallAndFree("audio_sync_group_debug", {Number(-1)});
    EXPECT_EQ(*flags, 0u);
    *flags = flagsBefore;

    // Destroying group 0 must not shift the others: group 1 keeps its index.
    CallAndFree("audio_destroy_sync_group", {Number(0)});
    EXPECT_EQ(Ogg_Player().SyncGroup(0), nullptr);
    EXPECT_NE(Ogg_Player().SyncGroup(1), nullptr);
}

} // namespace
