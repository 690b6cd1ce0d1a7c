/*
 * Checks how a direction becomes a table row and how that row shares a source among the speakers.
 * Build passes a layout text to the AL configuration through g_layout, sets the device's format
 * and lets ALu_InitPanning fill the table, which Gain then reads. Rows run clockwise from straight
 * ahead, 128 to a quarter turn, so row 128 is hard right and row 256 is behind. g_layout outlives
 * each test, so TearDown clears it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/al/al_config.h"
#include "audio/al/al_state.h"
#include "audio/al/alu_panning.h"
#include "support/console_capture.h"

namespace {

const char* g_layout = nullptr;
const char* LayoutSource(const char*, const char* key) { return std::string(key) == "layout" ? g_layout : nullptr; }

// A device of the format with its panning built under the layout text (none: the default).
class Panning : public ::testing::Test {
protected:
    void SetUp() override { AL_ResetState(); }
    void TearDown() override {
        g_layout = nullptr;
        AL_ResetState();
    }
    void Build(int32_t format, const char* layout = nullptr) {
        g_layout = layout;
        // LayoutSource reads g_layout when it is asked, so the text is stored before the table is
        // built.
        ALConfig_SetSource(layout != nullptr ? LayoutSource : nullptr);
        device.Format = format;
        ALu_InitPanning(&device);
    }
    // Columns are speaker constants, not output channels; the output order is in Speaker2Chan.
    float Gain(int32_t row, int32_t speaker) const { return device.PanningLUT[row * AL_MAX_CHANNELS + speaker]; }

    ALCdevice_struct device;
};

TEST(PanningPosition, DirectionsMapToTheirRows) {
    struct Case {
        float re, im;
        int32_t row;
    };
    // A row is the clockwise angle times 512 / 360: (1, -1) lies at 315 degrees, row 448. The zero
    // vector has no direction and shares row 0 with straight ahead.
    const Case cases[] = {{1, 0, 0}, {0, 1, 128}, {-1, 0, 256}, {0, -1, 384}, {0, 0, 0}, {1, 1, 64}, {1, -1, 448}};
    for (const Case& c : cases) EXPECT_EQ(aluCart2LUTpos(c.re, c.im), c.row) << c.re << ", " << c.im;
}

TEST_F(Panning, StereoAheadIsHalfPowerAndHardRightIsTheRightSpeaker) {
    Build(AL_FORMAT_STEREO16);
    EXPECT_EQ(device.NumChan, 2);
    EXPECT_FLOAT_EQ(Gain(0, FRONT_LEFT), 0.70710677F);
    EXPECT_FLOAT_EQ(Gain(0, FRONT_RIGHT), 0.70710677F);
    EXPECT_FLOAT_EQ(Gain(128, FRONT_RIGHT), 1.0F);
    EXPECT_NEAR(Gain(128, FRONT_LEFT), 0.0F, 1e-7);
    // Behind mirrors ahead.
    for (int32_t row : {16, 64, 100})
        EXPECT_NEAR(Gain(256 - row, FRONT_LEFT), Gain(row, FRONT_LEFT), 1e-5) << row;
}

TEST_F(Panning, OutputOrderOfEachLayout) {
    struct Case {
        int32_t format;
        int32_t channels;
        int32_t speakers[8];
    };
    const Case cases[] = {
        {AL_FORMAT_MONO16, 1, {FRONT_CENTER}},
        {AL_FORMAT_QUAD16, 4, {FRONT_LEFT, FRONT_RIGHT, BACK_LEFT, BACK_RIGHT}},
        {AL_FORMAT_51CHN32, 6, {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_LEFT, BACK_RIGHT}},
        {AL_FORMAT_71CHN16, 8, {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, SIDE_LEFT, SIDE_RIGHT, BACK_LEFT, BACK_RIGHT}},
    };
    for (const Case& c : cases) {
        Build(c.format);
        ASSERT_EQ(device.NumChan, c.channels) << std::hex << c.format;
        for (int32_t i = 0; i < c.channels; ++i) EXPECT_EQ(device.Speaker2Chan[i], c.speakers[i]) << i;
        // The LFE speaker never takes part in the table.
        for (int32_t row = 0; row < AL_PANNING_ROWS; ++row) ASSERT_EQ(Gain(row, LFE), 0.0F);
    }
    // The loop ends with the device in 7.1, so 5.1 is built again.
    Build(AL_FORMAT_51CHN32);
    EXPECT_FLOAT_EQ(Gain(0, FRONT_CENTER), 1.0F); // the centre speaker sits straight ahead
}

TEST_F(Panning, ALayoutTextMovesBothStereoSpeakers) {
    // The rear sector is 270 degrees wide and hard right (90) lies 45 past its start: a sixth of
    // the sector, so a sixth of the 90-degree fade, 15 degrees.
    Build(AL_FORMAT_STEREO16, "fl = -45, fr=45");
    // Hard right now lies in the rear sector from 45 to 315 degrees, 15 degrees past the right speaker.
    EXPECT_NEAR(Gain(128, FRONT_RIGHT), std::cos(15.0 * M_PI / 180.0), 1e-5);
    EXPECT_NEAR(Gain(128, FRONT_LEFT), std::sin(15.0 * M_PI / 180.0), 1e-5);
}

TEST_F(Panning, BadEntriesPrintTheirLinesAndTheOthersStayInForce) {
    ConsoleCapture consoles;
    // Two entries print a line. The empty one, the one without a name and the one without an angle
    // are passed over silently, and the long name front-left works like fl.
    Build(AL_FORMAT_STEREO16, "bogus=10,, front-left=-45, fr=200, =5, fc");
    EXPECT_EQ(consoles.Output(),
              "Unknown speaker for layout: \"bogus\"\nInvalid angle for speaker \"fr\": 200\n");
    // Left at -45, right still at 90: straight ahead is a third of the way from left to right.
    EXPECT_NEAR(Gain(0, FRONT_LEFT), std::cos(M_PI / 6.0), 1e-5);
    // The sector is 90 + 45 = 135 degrees wide and ahead is 45 into it; a third of the 90-degree
    // fade is 30 degrees, pi / 6.
    EXPECT_NEAR(Gain(0, FRONT_RIGHT), std::sin(M_PI / 6.0), 1e-5);
}

TEST_F(Panning, TheTableIsTheSameOnEveryOpen) {
    Build(AL_FORMAT_51CHN16);
    // Copied, because the second Build writes into the same device's table.
    std::vector<float> first(device.PanningLUT, device.PanningLUT + AL_PANNING_ROWS * AL_MAX_CHANNELS);
    Build(AL_FORMAT_51CHN16);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), device.PanningLUT));
}

} // namespace
