#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/audio_engine_state.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_sync_group.h"
#include "audio/ogg/ogg_thread.h"
#include "audio/sound_records.h"
#include "audio_engine_fixture.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/run/thread.h"
#include "support/external_tools.h"

// Ogg Vorbis files made by Debian's own tools: sox synthesises the signal, oggenc encodes it and
// oggdec decodes it raw (signed 16-bit little-endian), the reference every decode is held to.
struct OggFile {
    std::string ogg; // the encoded bytes
    std::string pcm; // oggdec's decode
    int32_t channels = 0;
    int32_t rate = 0;
    int64_t Frames() const { return static_cast<int64_t>(pcm.size()) / (2 * channels); }
};

// oggdec's decode of an Ogg file.
inline std::string OggdecRaw(const ScratchDir& folder, const std::string& oggPath) {
    const std::string raw = folder.Path() + "/oggdec.raw";
    RunTool("oggdec -Q -R -o '" + raw + "' '" + oggPath + "'");
    return folder.Read("oggdec.raw");
}

// `synth` is a sox synth line ("12288s sine 440 sine 660": the length, then one tone per channel).
inline OggFile MakeOgg(const ScratchDir& folder, const std::string& name, int32_t rate, int32_t channels,
                       const std::string& synth) {
    const std::string base = folder.Path() + "/" + name;
    RunTool("sox -q -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 '" + base +
            ".wav' synth " + synth);
    RunTool("oggenc -Q -o '" + base + ".ogg' '" + base + ".wav'");
    OggFile file;
    file.ogg = folder.Read(name + ".ogg");
    file.pcm = OggdecRaw(folder, base + ".ogg");
    file.channels = channels;
    file.rate = rate;
    return file;
}

// Starts no thread and says it did, so that a test runs a worker's passes itself.
inline bool StartNoThread(Thread* thread, ThreadEntry, void* userData, const char*, int) {
    thread->userData = userData;
    thread->handle = 0;
    return true;
}

// Refuses to start a thread, as the system does when it has none left.
inline bool RefuseThread(Thread* thread, ThreadEntry, void*, const char*, int) {
    thread->handle = 0;
    thread->lastError = 11;
    return false;
}

// The engine on the manual device with the audio engine on and sounds of Ogg bytes added to its
// table; the Ogg player's workers are refused unless a test lets them run, so the test runs the
// passes (`Pump`) between the blocks it renders.
class OggEngineTest : public AudioEngineTest {
protected:
    void SetUp() override {
        AudioEngineTest::SetUp();
        ASSERT_TRUE(Load(AudioPackage("")));
        Ogg_Player().startThread = RefuseThread;
    }

    // A sound asset over the bytes (kept by the test): played from memory by the Ogg player, or,
    // with `decodeAtLoad`, decoded whole into its own buffer.
    int32_t AddOggSound(const std::string& bytes, bool decodeAtLoad = false, const char* name = "ogg") {
        kept.push_back(bytes);
        AudioEngine& engine = Audio_Engine();
        auto* sound = new cAudio_Sound();
        sound->fileName = String_Duplicate(name);
        sound->compressed = !decodeAtLoad;
        sound->decompressAtLoad = decodeAtLoad;
        sound->compressedData = reinterpret_cast<const uint8_t*>(kept.back().data());
        sound->compressedLength = static_cast<int32_t>(kept.back().size());
        sound->alBuffer = 0;
        sound->length = -1.0F;
        engine.sounds.push_back(sound);
        engine.names.push_back(String_Duplicate(name));
        if (decodeAtLoad) {
            const uint32_t buffer = DecompressOgg(sound);
            EXPECT_NE(buffer, 0u);
            sound->alBuffer = static_cast<int32_t>(buffer);
            alBufferOwnData(buffer);
        }
        return static_cast<int32_t>(engine.sounds.size()) - 1;
    }

    // One pass of every started stream worker, on the test's thread.
    void Pump() {
        for (SOggThread* thread : Ogg_Player().threads)
            if (thread->started) thread->Update();
    }

    uint32_t SourceOf(int32_t voiceId) { return Audio_VoiceSource(Audio_FindVoice(voiceId)); }

    int32_t SourceInt(uint32_t source, int32_t param) {
        int32_t value = 0;
        alGetSourcei(source, param, &value);
        return value;
    }

    // `frames` rendered in blocks of 1,024, the workers' pass run after each.
    std::vector<float> RenderPumped(int32_t frames) {
        std::vector<float> out;
        for (int32_t done = 0; done < frames; done += 1024) {
            const std::vector<float> block = Render<float>(1024);
            out.insert(out.end(), block.begin(), block.end());
            Pump();
        }
        return out;
    }

    std::deque<std::string> kept;
};
