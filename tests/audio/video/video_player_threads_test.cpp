#include "audio/video_fixture.h"

namespace {

// The game thread reads frames, pauses, seeks and changes the volume while the decode thread
// publishes frames and queues sound; then the close is finished over the ticks.
TEST_F(VideoTest, TheGameThreadAndTheDecodeThreadShareThePlayer) {
    const std::string name = Clip("shared.mp4", VideoClipSpec{.width = 64, .height = 48, .frames = 45});
    Video_Open(name.c_str());
    ASSERT_NE(Video_System().player, nullptr);
    int32_t frames = 0;
    for (int32_t round = 0; round < 6; ++round) {
        TickUntil([&] { return !Frame().empty() && ++frames % 5 == 0; }, 2000);
        if (round == 1) Video_Pause();
        if (round == 2) Video_Resume();
        if (round == 3) Video_SeekTo(200);
        Video_SetVolume(0.1 * round);
        Render<int16_t>(480);
    }
    EXPECT_GT(frames, 0);
    Video_Close();
    EXPECT_TRUE(TickUntil([] { return State() == VIDEO_RELEASED; }));
    EXPECT_EQ(Video_System().player->thread, nullptr);
}

} // namespace
