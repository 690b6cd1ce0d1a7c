/*
 * Creates streams from Ogg files, plays them, destroys them, and checks the ids, printed lines and
 * samples that result. MakeOgg produces the file in a scratch folder, the test puts its bytes into
 * the save or bundle area, and the script function or Audio_CreateStream turns it into a sound
 * with an id from 300000 up. Playing and stopping take effect in steps: a call on the engine, then
 * Pump, then in places Audio_Tick, so the order of these calls matters. Printed is called to drop
 * earlier text before a line is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_streams.h"
#include "data/buffer/buffer_table.h"
#include "ogg_fixture.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/file_area_tree.h"

// Streams: Ogg files of the save or bundle area made into sounds by the script, played, and
// destroyed.

namespace {

class AudioStreams : public OggEngineTest {
protected:
    // What a game does to keep a file: the bytes in a buffer, saved into the save area.
    void SaveWithBuffer(const std::string& name, const std::string& bytes) {
        // The buffer call takes a writable pointer, which the const argument cannot give. The copy
        // also outlives the buffer, which is freed before the function returns.
        std::string copy = bytes;
        const int32_t buffer = Buffer_CreateFromMemory(reinterpret_cast<uint8_t*>(copy.data()),
                                                       static_cast<int32_t>(copy.size()), false, 0, 1);
        ASSERT_GE(buffer, 0);
        CallAndFree("buffer_save", {Number(buffer), String(name.c_str())});
        Buffer_Free(buffer);
    }

    FileAreaTree tree;
    ScratchDir folder;
};

TEST_F(AudioStreams, AStreamOfASavedFilePlaysItsSamples) {
    const OggFile file = MakeOgg(folder, "tune", 48000, 1, "0.3 sine 523 vol 0.5");
    SaveWithBuffer("music/tune.ogg", file.ogg);
    ASSERT_TRUE(tree.Exists("data/Game/music/tune.ogg"));
    // The same Ogg bytes also become an ordinary sound, whose rendering serves as the reference
    // for the stream.
    const int32_t whole = AddOggSound(file.ogg, true, "whole");
    Printed();
    const double id = CallAndFreeReal("audio_create_stream", {String("music/tune.ogg")});
    EXPECT_EQ(id, 300000.0);
    EXPECT_EQ(Printed(), "create stream 300000\n");
    EXPECT_EQ(Audio_GetType(300000), 1);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(300000), 0.3F);

    const int32_t first = Audio_PlaySimple(whole, 1, 0);
    const std::vector<float> expected = RenderPumped(20480);
    // The reference must be silenced before the stream starts, or both would be mixed into the
    // second rendering. Both renderings ask for the same 20480, so they can be compared for exact
    // equality.
    Audio_StopVoice(Audio_FindVoice(first), true);
    EXPECT_GT(Audio_PlaySimple(300000, 1, 0), 0);
    Pump();
    EXPECT_TRUE(RenderPumped(20480) == expected) << "the stream does not sound as its file";
}

TEST_F(AudioStreams, CreatingAndDestroyingAnswerAsTheyShould) {
    const OggFile file = MakeOgg(folder, "tone", 48000, 1, "0.5 sine 440");
    tree.Write("game/tone.ogg", file.ogg);
    // The rows are one sequence, each relying on those before it. Ids 299999 and 400000 are
    // refused with a line, while 300001, in the stream range but not created yet, gives -1
    // silently. Destroying 300000 works once, and the next stream gets 300001 rather than the
    // freed id.
    struct Case {
        const char* call;
        std::vector<RValue> arguments;
        double answer;
        const char* printed;
    } cases[] = {
        {"audio_create_stream", {String("nowhere.ogg")}, -1, "audio_create_stream : could not file file 'nowhere.ogg'\n"},
        {"audio_create_stream", {String("tone.ogg")}, 300000, "create stream 300000\n"},
        {"audio_destroy_stream", {Number(299999)}, -1, "audio_destroy_stream : Invalid stream id: 299999\n"},
        {"audio_destroy_stream", {Number(400000)}, -1, "audio_destroy_stream : Invalid stream id: 400000\n"},
        {"audio_destroy_stream", {Number(300001)}, -1, ""},
        {"audio_destroy_stream", {Number(300000)}, 1, ""},
        {"audio_destroy_stream", {Number(300000)}, -1, ""},
        {"audio_create_stream", {String("tone.ogg")}, 300001, "create stream 300001\n"},
    };
    Printed();
    for (Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(CallAndFreeReal(c.call, std::move(c.arguments)), c.answer);
        EXPECT_EQ(Printed(), c.printed);
    }
}

TEST_F(AudioStreams, ADestroyedStreamStopsGoesAndNoLongerPlays) {
    const OggFile file = MakeOgg(folder, "tone", 48000, 1, "1.0 sine 440");
    tree.Write("game/tone.ogg", file.ogg);
    const int32_t stream = Audio_CreateStream("tone.ogg");
    const int32_t voice = Audio_PlaySimple(stream, 1, 1);
    Pump();
    RenderPumped(2048);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    // Destroying hides the stream from lookup at once, but its object stays in slot 0 while the
    // voice's channel may still read from it. The Pump and Audio_Tick below let the stop go
    // through, and then the slot becomes null.
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    EXPECT_EQ(Audio_GetSound(stream), nullptr);
    EXPECT_NE(Audio_Engine().streams[0], nullptr) << "kept while its channel still plays it";
    Pump();
    Audio_Tick();
    EXPECT_FALSE(Audio_FindVoice(voice)->active);
    EXPECT_EQ(Audio_Engine().streams[0], nullptr) << "freed once nothing plays it";
    Printed();
    // Playing the stale id gives 0 and an error line, not a voice.
    EXPECT_EQ(Audio_PlaySimple(stream, 1, 0), 0);
    EXPECT_EQ(Printed(), "Error: no sound exists for soundid 300000\n");
    EXPECT_FALSE(Audio_Exists(stream));
}

// A sound the package streams from its file: the file is looked for in the bundle when the sound
// is first measured or played, and opened by the worker.
TEST_F(AudioStreams, AStreamedSoundFindsItsFileInTheBundle) {
    const OggFile file = MakeOgg(folder, "tone", 48000, 2, "0.5 sine 440 sine 550 vol 0.5");
    tree.Write("game/music/tone.ogg", file.ogg);
    struct Case {
        const char* fileName;
        bool found;
    } cases[] = {{"music/tone.ogg", true}, {"music/none.ogg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        // Builds the sound by hand as a streamed asset not yet measured: length -1 and no resolved
        // path. It is pushed to sounds and names together, so that one index serves both lists.
        auto* sound = new cAudio_Sound();
        sound->fileName = String_Duplicate(c.fileName);
        sound->streamed = sound->compressed = true;
        sound->alBuffer = 0;
        sound->length = -1.0F;
        Audio_Engine().sounds.push_back(sound);
        Audio_Engine().names.push_back(String_Duplicate("streamed"));
        const int32_t id = static_cast<int32_t>(Audio_Engine().sounds.size()) - 1;
        Printed();
        // Asking for the length triggers the search for the file, so resolvedPath is set before
        // anything plays.
        EXPECT_FLOAT_EQ(Audio_GetSoundLength(id), c.found ? 0.5F : -1.0F);
        EXPECT_EQ(sound->resolvedPath != nullptr, c.found);
        if (!c.found) {
            const std::string printed = Printed();
            // Compares just the start of the line, since the path after "at" differs from run to
            // run.
            EXPECT_EQ(printed.rfind("can't find file for music/none.ogg at ", 0), 0u) << printed;
        }
        // Playing does not report the missing file itself; the failure shows after Pump, when the
        // voice is not playing and the second line has been printed.
        const int32_t voice = Audio_PlaySimple(id, 1, 0);
        Pump();
        EXPECT_EQ(Audio_IsPlaying(voice), c.found);
        if (c.found) {
            EXPECT_EQ(SourceInt(SourceOf(voice), AL_SOURCE_STATE), AL_PLAYING);
            EXPECT_EQ(SourceInt(SourceOf(voice), AL_BUFFERS_QUEUED), 2);
            // Ends the voice so that the missing-file case starts with nothing sounding.
            Audio_StopVoice(Audio_FindVoice(voice), true);
            Pump();
            Audio_Tick();
        } else {
            EXPECT_EQ(Printed(), "COggAudio::PlaySound- could not find audio file for sound music/none.ogg\n");
        }
    }
}

} // namespace
