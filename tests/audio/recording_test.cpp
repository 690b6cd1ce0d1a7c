/*
 * Drives the recording builtins against a capture file and checks the samples, the events and the
 * refusals. CaptureFrom writes the file and points SDL's disk driver at it through environment
 * variables, so a test calls it before it first asks for recorders. The recorders are counted or
 * enumerated next, then one is started by its index, and each Pump hands over the events that
 * carry the captured bytes. The last tests cover a package that goes while a recording is open and
 * a stop for a recorder that never started.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_recording.h"
#include "audio_environment.h"
#include "foundation/run/command_line_flags.h"
#include "game_sounds_fixture.h"
#include "support/call_builtin.h"
#include "support/external_tools.h"

// Recording from SDL's disk driver, which reads the capture input from a file: the samples the
// game receives are known exactly.

namespace {

class Recording : public GameSoundsTest {
protected:
    // 16-bit samples in the capture file, read in packets of 1,024 samples every `delay` ms.
    void CaptureFrom(const std::vector<int16_t>& samples, int delay = 5) {
        // The driver reads raw samples without a header, so the vector's memory is written as it
        // stands, two bytes a sample.
        const std::string input =
            folder.Write("in.raw", std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
        environment.Set("SDL_AUDIODRIVER", "disk");
        environment.Set("SDL_DISKAUDIOFILEIN", input);
        // The driver's playback side writes to a file as well; this keeps such output in the
        // scratch folder.
        environment.Set("SDL_DISKAUDIOFILE", folder.Path() + "/unused.raw");
        // The delay, not the sample rate, paces the reads: 1,024 samples at 16,000 Hz last 64 ms
        // but arrive every 5 ms by default, which keeps the tests short.
        environment.Set("SDL_DISKAUDIODELAY", std::to_string(delay));
    }
    std::string MapText(int32_t map, const char* key) {
        RValue value = CallAndFree("ds_map_find_value", {Number(map), String(key)});
        const char* text = RValue_GetText(&value);
        // Copied before RValue_Free, since the text belongs to the value.
        std::string copy = text != nullptr ? text : "<not a text>";
        RValue_Free(&value);
        return copy;
    }
    ScratchDir folder;
    ScopedEnvironment environment;
};

// A ramp that never crosses zero exactly, so that silence before it stands apart.
std::vector<int16_t> Ramp(size_t n) {
    std::vector<int16_t> ramp(n);
    // 20,000 is no multiple of 7, so the ramp steps from -1 (i = 2857) to 6. Up to 7,539 samples
    // fit 16 bits; a longer ramp would wrap.
    for (size_t i = 0; i < n; ++i) ramp[i] = static_cast<int16_t>(static_cast<int32_t>(i) * 7 - 20000);
    return ramp;
}

TEST(RecordingThreshold, MoreThanATenthOfASecondMustWait) {
    struct Case {
        int32_t samples, rate;
        bool ready;
    };
    // The limit is strict: a tenth of a second at 16,000 Hz is 1,600 samples, which is not enough,
    // while 1,601 is. A rate of 0 is never ready, though 100 samples exceed a tenth of it.
    for (const Case& c : {Case{0, 16000, false}, Case{1600, 16000, false}, Case{1601, 16000, true},
                          Case{32000, 16000, true}, Case{100, 0, false}})
        EXPECT_EQ(Audio_RecordingReady(c.samples, c.rate), c.ready) << c.samples << " at " << c.rate;
}

TEST_F(Recording, TheRampArrivesInOrderInEventsOfMoreThanATenthOfASecond) {
    const std::vector<int16_t> ramp = Ramp(6000);
    // The device takes packets from the moment it opens, and turns those it reads before the
    // recording starts into silence: on a busy machine a packet or more can go by between the
    // two, so the file leads with a second of silence (16 packets, 320 ms) for them to take. The
    // game receives that silence, then the ramp.
    std::vector<int16_t> input(16 * 1024, 0);
    input.insert(input.end(), ramp.begin(), ramp.end());
    CaptureFrom(input, 20);
    const double count = CallBuiltinReal("audio_get_recorder_count", {});
    ASSERT_GE(count, 1.0);
    const double info = CallBuiltinReal("audio_get_recorder_info", {Number(0)});
    ASSERT_GE(info, 0.0);
    EXPECT_FALSE(MapText(static_cast<int32_t>(info), "name").empty());
    for (const auto& [key, expected] : std::vector<std::pair<const char*, double>>{
             {"index", 0}, {"data_format", 4}, {"sample_rate", 16000}, {"channels", 0}}) {
        EXPECT_EQ(CallAndFreeReal("ds_map_find_value", {Number(info), String(key)}), expected) << key;
    }
    const double recorder = CallBuiltinReal("audio_start_recording", {Number(0)});
    ASSERT_EQ(recorder, 0.0) << Printed();
    // A second start on a device in use is refused, and the first recording goes on: its samples
    // are collected below.
    EXPECT_EQ(CallBuiltinReal("audio_start_recording", {Number(0)}), -1.0);
    EXPECT_EQ(Printed(), "audio_start_recording: device 0 already recording\n");
    std::vector<int16_t> received;
    std::vector<SeenEvent> events;
    // Bounds the wait, so that a capture which stalls fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received.size() < input.size() && std::chrono::steady_clock::now() < deadline) {
        for (const SeenEvent& event : Pump()) {
            events.push_back(event);
            // Events are joined end to end, so a lost, repeated or swapped packet shows up as a
            // mismatch later.
            const size_t at = received.size();
            received.resize(at + event.bytes.size() / 2);
            // Dividing and multiplying by 2 keeps whole samples and matches the resize: 3,203
            // bytes would copy 3,202.
            std::memcpy(received.data() + at, event.bytes.data(), event.bytes.size() / 2 * 2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // An assertion that ends the test, because the comparison below reads input.size() samples
    // from received. More may have come, as the last event need not end where the file does.
    ASSERT_GE(received.size(), input.size());
    const auto [at, expected] = std::mismatch(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(input.size()),
                                              input.begin());
    // The message dereferences both iterators. It is evaluated only on failure, when neither is at
    // its end.
    EXPECT_EQ(expected, input.end()) << "the silence, then the ramp whole and in order: sample "
                                     << expected - input.begin() << " is " << *at << ", not " << *expected;
    for (const SeenEvent& event : events) {
        EXPECT_EQ(event.subtype, 73);
        EXPECT_EQ(event.values.at("channel_index"), recorder);
        // data_len counts bytes: 1,600 samples of two bytes are 3,200.
        EXPECT_GT(event.values.at("data_len"), 3200.0) << "more than 1,600 samples waited";
        EXPECT_EQ(event.values.at("data_len"), static_cast<double>(event.bytes.size()));
    }
    EXPECT_EQ(CallBuiltinReal("audio_stop_recording", {Number(recorder)}), 0.0);
    // The first stop ended the recording, so the same index is now refused.
    EXPECT_EQ(CallBuiltinReal("audio_stop_recording", {Number(recorder)}), -1.0);
    EXPECT_EQ(Printed(), "audio_stop_recording : recorder 0 is not currently recording\n");
    // Each event's buffer went after its event.
    for (const SeenEvent& event : events)
        EXPECT_EQ(Buffer_Get(static_cast<int32_t>(event.values.at("buffer_id"))), nullptr);
}

TEST_F(Recording, DevicesOutsideTheLastCountAreRefused) {
    // The samples do not matter here; the file only gives the driver an input to offer.
    CaptureFrom(Ramp(10));
    const int32_t count = static_cast<int32_t>(CallBuiltinReal("audio_get_recorder_count", {}));
    ASSERT_GE(count, 1);
    struct Case {
        const char* name;
        int32_t device;
        std::string printed;
    };
    const std::string n = std::to_string(count);
    // An index equal to the count gets a different message from one beyond it: with one recorder,
    // device 1 is "no longer attached" or "not available", while device 2 fails the range check.
    const Case cases[] = {
        {"audio_get_recorder_info", -1, "audio_get_recorder_info: device -1 not available\n"},
        {"audio_get_recorder_info", count + 1, "audio_get_recorder_info: device " + std::to_string(count + 1) + " not available\n"},
        {"audio_get_recorder_info", count, "audio_get_recorder_info: device " + n + " no longer attached\n"},
        {"audio_start_recording", -1, "audio_start_recording: device -1 out of range\n"},
        {"audio_start_recording", count + 1, "audio_start_recording: device " + std::to_string(count + 1) + " out of range\n"},
        {"audio_start_recording", count, "audio_start_recording: device " + n + " not available\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallBuiltinReal(c.name, {Number(c.device)}), -1.0) << c.name << " " << c.device;
        EXPECT_EQ(Printed(), c.printed);
    }
    // A refused start leaves no entry behind.
    EXPECT_TRUE(Audio_Engine().recordings.empty());
}

TEST_F(Recording, ARecordingStillOpenStopsWithThePackage) {
    CaptureFrom(Ramp(10));
    // Enumerating comes first, as it finds the recorders that the start picks from by index.
    ASSERT_GE(Audio_EnumRecorders(), 1);
    ASSERT_EQ(Audio_StartRecording(0), 0) << Printed();
    package.reset();
    EXPECT_TRUE(Audio_Engine().recordings.empty());
    EXPECT_TRUE(Audio_Engine().recorders.empty());
    // What was captured before the package went is not delivered afterwards.
    EXPECT_TRUE(Deliver().empty());
}

TEST_F(Recording, StoppingWhatDoesNotRecordAnswersAlsoWithNoAudio) {
    for (bool noAudio : {false, true}) {
        const bool before = g_CommandLine.noAudio;
        g_CommandLine.noAudio = noAudio;
        EXPECT_EQ(CallBuiltinReal("audio_stop_recording", {Number(3)}), -1.0) << noAudio;
        // Put back before the next check, since the flag is global and would carry over into other
        // tests.
        g_CommandLine.noAudio = before;
        EXPECT_EQ(Printed(), "audio_stop_recording : recorder 3 is not currently recording\n");
    }
}

} // namespace
