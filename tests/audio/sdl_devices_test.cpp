/*
 * Runs the audio layer on real SDL devices backed by files and compares the results sample for
 * sample. For output, the same Scene plays once through SDL's callback into a file and once
 * through the manual device, and the two renders must match exactly from their first sound on. For
 * capture, a known file is read into a ring that is left to fill up, which shows both the order of
 * the samples and what happens to the overflow. The environment variables must be set before a
 * device is opened.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/al/alu_mixer.h"
#include "audio_environment.h"
#include "audio_layer_fixture.h"
#include "platform/audio_device/sdl_output_device.h"
#include "support/console_capture.h"
#include "support/external_tools.h"

// SDL's disk driver writes the mix, unchanged, to a file and reads capture input from another:
// the whole path from the mixer through SDL's callback, and from SDL into the capture ring.

namespace {

using SDLDevices = AudioLayerTest;

// A centred mono sine: the scene both devices play.
struct Scene {
    std::vector<int16_t> sine = Sine16(4800, 96.0, 20000.0);
    uint32_t source = 0;

    // Needs a current context. The buffer and source are not deleted here; they are left for the
    // context and device teardown.
    void Start(AudioLayerTest& test) {
        uint32_t buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, sine.data(), static_cast<int32_t>(sine.size() * 2), 48000);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
        // Half a unit to the right and one ahead: left and right get different levels, so swapped
        // channels would not compare equal.
        alSource3f(source, AL_POSITION, 0.5F, 0.0F, -1.0F);
        alSourcePlay(source);
        (void)test;
    }
};

std::vector<float> FromFirstSound(const std::vector<float>& samples) {
    // The SDL device already writes silence before the source starts, for a time that varies, so
    // the renders are aligned on their first nonzero sample. Silence alone gives an empty vector.
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0.0F) ++first;
    return {samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end()};
}

TEST_F(SDLDevices, TheDiskFileHoldsExactlyTheManualDevicesRender) {
    ScratchDir folder;
    const std::string file = folder.Path() + "/mix.raw";
    std::vector<float> written;
    {
        ScopedEnvironment environment;
        environment.Set("SDL_AUDIODRIVER", "disk");
        environment.Set("SDL_DISKAUDIOFILE", file);
        // No pause between packets: the file is written as fast as the mixer delivers.
        environment.Set("SDL_DISKAUDIODELAY", "0");
        ConsoleCapture consoles;
        ALCdevice_struct* output = alcOpenDevice(nullptr);
        // The cast proves that the default device is SDL's and not some other kind, which would
        // leave the file unwritten.
        ASSERT_NE(dynamic_cast<ALCdevice_sdl*>(output), nullptr) << consoles.Error();
        // Format and rate must equal those of the manual device below, or the samples could not
        // match exactly.
        EXPECT_EQ(output->Format, AL_FORMAT_STEREO_FLOAT32);
        EXPECT_EQ(output->Frequency, 48000);
        ALCcontext* live = alcCreateContext(output);
        alcMakeContextCurrent(live);
        Scene scene;
        scene.Start(*this);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // SDL's own thread does the mixing here; the test only watches the source until it stops.
        while (State(scene.source) == AL_PLAYING && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(State(scene.source), AL_STOPPED);
        // The context is released before it is destroyed, and the device is closed before the file
        // is read, so that nothing is still being written.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(live);
        alcCloseDevice(output);
        const std::string bytes = folder.Read("mix.raw");
        written.resize(bytes.size() / sizeof(float));
        std::memcpy(written.data(), bytes.data(), written.size() * sizeof(float));
    }
    // The second half starts from fresh AL state, so nothing of the SDL run can reach the manual
    // render.
    AL_ResetState();
    Open(AL_FORMAT_STEREO_FLOAT32);
    Scene scene;
    scene.Start(*this);
    std::vector<float> rendered;
    // 5 x 1,024 = 5,120 frames outlast the sine's 4,800, so its end is compared too.
    for (int block = 0; block < 5; ++block) {
        const std::vector<float> out = Render<float>(1024);
        rendered.insert(rendered.end(), out.begin(), out.end());
    }
    const std::vector<float> expected = FromFirstSound(rendered);
    const std::vector<float> actual = FromFirstSound(written);
    // 4,800 stereo frames are 9,600 samples; the bound rules out a comparison of near silence.
    ASSERT_GT(expected.size(), 9000u);
    // std::equal reads as many samples from actual as expected holds, so actual must not be
    // shorter.
    ASSERT_GE(actual.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin()));
    // Panned off centre: the right side is louder.
    EXPECT_GT(std::fabs(expected[2 * 24 + 1]), std::fabs(expected[2 * 24]));
}

TEST_F(SDLDevices, ARampFromTheCaptureFileArrivesInTheRingUntilItIsFull) {
    ScratchDir folder;
    std::vector<int16_t> ramp(10000);
    // The subtraction wraps in size_t, and the cast brings back the negative value: i = 0 gives
    // -15000. The highest is 9999 * 3 - 15000 = 14997, within 16 bits.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 3 - 15000);
    // The device reads packets of 1,024 samples from its opening on, and those read before the
    // start reach the ring as silence: the file leads with 16 packets of silence (320 ms at one
    // packet each 20 ms) for a start that a busy machine delays.
    constexpr size_t kLead = 16 * 1024;
    std::vector<int16_t> file(kLead, 0);
    file.insert(file.end(), ramp.begin(), ramp.end());
    const std::string input = folder.Write("in.raw", std::string(reinterpret_cast<const char*>(file.data()), file.size() * 2));
    ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "disk");
    environment.Set("SDL_DISKAUDIOFILEIN", input);
    environment.Set("SDL_DISKAUDIOFILE", folder.Path() + "/unused.raw");
    environment.Set("SDL_DISKAUDIODELAY", "20");
    // The specifier is a list of names, each ended by a null, so passing the list itself as a name
    // opens its first device.
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list[0], '\0');
    ALCdevice_struct* capture = alcCaptureOpenDevice(list, 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(capture, nullptr);
    alcCaptureStart(capture);
    int32_t available = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The file holds 16,384 + 10,000 = 26,384 samples; silence read after its end fills the rest
    // of the ring.
    while (available < 31999 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &available);
    }
    EXPECT_EQ(available, 31999); // a 64,000-byte ring keeps one byte free
    // Time for about two more packets, which the full ring must neither count nor store over older
    // samples.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &available);
    EXPECT_EQ(available, 31999); // what did not fit was dropped
    // Filled with 1, so samples that were never written cannot pass for silence.
    std::vector<int16_t> samples(32000, 1);
    alcCaptureSamples(capture, samples.data(), 32000);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + kLead, [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), samples.begin() + kLead));
    // After the ramp, from index 26,384, comes the silence read past the end of the file.
    EXPECT_TRUE(std::all_of(samples.begin() + kLead + 10000, samples.begin() + 31998, [](int16_t v) { return v == 0; }));
    alcCaptureStop(capture);
    EXPECT_TRUE(alcCaptureCloseDevice(capture));
}

TEST_F(SDLDevices, AnUnlistedCaptureNameIsNotFound) {
    ConsoleCapture consoles;
    EXPECT_EQ(alcCaptureOpenDevice("No Such Microphone", 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_EQ(consoles.Output(), "could not find device No Such Microphone\n");
}

} // namespace
