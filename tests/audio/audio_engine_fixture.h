#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_engine_state.h"
#include "audio/audio_voices.h"
#include "audio/sound_assets.h"
#include "audio_layer_fixture.h"
#include "packbuilder/source.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"

// A package's sounds loaded and prepared the way start-up does (the chunk walk, Audio_Init,
// Audio_PrepareSounds) on a manual stereo float device, so that every block is mixed only when a
// test renders it. The engine's tables go with the package.
class AudioEngineTest : public AudioLayerTest {
protected:
    void SetUp() override {
        AudioLayerTest::SetUp();
        Open(AL_FORMAT_STEREO_FLOAT32);
    }
    void TearDown() override {
        package.reset();
        AudioLayerTest::TearDown();
    }

    // Builds and walks the source; with `prepare`, runs the start-up preparation of the sounds.
    bool Load(const std::string& source, bool prepare = true) {
        packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
        EXPECT_TRUE(built.Ok()) << built.error;
        groupFiles = built.audioGroupFiles;
        package = std::make_unique<PackageFixture>(built.bytes);
        if (!package->Load()) {
            ADD_FAILURE() << package->Consoles().Error();
            return false;
        }
        if (prepare) {
            Audio_Init();
            Audio_PrepareSounds();
        }
        return true;
    }

    std::string Printed() { return package->Consoles().Take(); }

    // The largest sample of each channel over `frames` frames rendered now.
    std::pair<float, float> Peaks(int32_t frames) {
        const std::vector<float> block = Render<float>(frames);
        float left = 0.0F, right = 0.0F;
        for (size_t i = 0; i + 1 < block.size(); i += 2) {
            left = std::max(left, std::fabs(block[i]));
            right = std::max(right, std::fabs(block[i + 1]));
        }
        return {left, right};
    }

    std::unique_ptr<PackageFixture> package;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> groupFiles;
};

// A built-in called with arguments that may hold texts, which are let go of after the call.
inline RValue CallAndFree(const char* name, std::vector<RValue> arguments) {
    RValue result = CallBuiltin(name, arguments);
    for (RValue& argument : arguments) RValue_Free(&argument);
    return result;
}
inline double CallAndFreeReal(const char* name, std::vector<RValue> arguments) {
    RValue result = CallAndFree(name, std::move(arguments));
    EXPECT_EQ(RValue_Kind(&result), KIND_NUMBER) << name;
    return result.real;
}

// The text a built-in answers.
inline std::string BuiltinText(const char* name, std::vector<RValue> arguments) {
    RValue value = CallAndFree(name, std::move(arguments));
    const char* text = RValue_GetText(&value);
    std::string copy = text != nullptr ? text : "<not a text>";
    RValue_Free(&value);
    return copy;
}

// A package with the audio engine on and the given sound and group sections.
inline std::string AudioPackage(const std::string& sections, bool engine = true) {
    return std::string("optn {\n    flags ") + (engine ? "4" : "0") + "\n}\n" + sections;
}

// A looping-friendly mono 16-bit sine: 0.1 s at 48,000 Hz, a period of 96 frames, half scale.
inline constexpr const char* kSineSound = "    wav 48000 1 16 4800 96 0.5\n";
