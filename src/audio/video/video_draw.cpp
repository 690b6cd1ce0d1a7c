/*
 * Shows the latest video frame on a game surface. Each Video_Draw first checks that a player is
 * live, then makes sure a surface and a buffer of the video's size exist, copies the published
 * frame into the buffer and writes it from there to the surface's texture. The ids and size live
 * in the shared VideoSystem, where -1 stands for none. The decode thread is met only through the
 * player's atomic size and Video_CopyFrame.
 */
#include <cstdint>
#include <vector>

#include "assets/textures/texture_table.h"
#include "audio/video/video_player.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "foundation/text/console.h"
#include "graphics/device/surfaces.h"
#include "graphics/textures/texture_pixels.h"

// video_draw hands the game a surface of the video's size holding the latest frame. The surface
// and the fixed buffer the frame is copied through are remembered from one draw to the next and
// made again only when the video's size changes.

namespace {

// Leaves the ids in `video` as they are, so a caller has to overwrite them straight afterwards or
// a later draw would use freed ones. The surface is looked up first because it may already be
// gone.
void FreeRemembered(VideoSystem& video, bool announce) {
    const auto surface = static_cast<int32_t>(video.surface);
    if (video.surface >= 0 && Surface_Exists(surface)) {
        Surface_Free(surface, false);
        if (announce) OutputConsole->Output("Surface Free\n");
    }
    if (video.buffer >= 0) {
        Buffer_Free(static_cast<int32_t>(video.buffer));
        if (announce) OutputConsole->Output("Buffer delete\n");
    }
}

// The buffer holds the frame's bytes B, G, R, A; the device's textures take R, G, B, A.
bool WriteFrameToSurface(const uint8_t* bytes, int32_t surface, int32_t width, int32_t height) {
    CDeviceTexture* texture = Texture_GetDevice(Surface_GetTexture(surface));
    if (texture == nullptr) return false;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint32_t> pixels(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + i * 4;
        // Red goes to the lowest byte: B, G, R, A of 10, 20, 30, FF (hex) becomes 0xFF102030,
        // which lies in little-endian memory as 30, 20, 10, FF.
        pixels[i] = static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[0]) << 16 |
                    static_cast<uint32_t>(p[3]) << 24;
    }
    GR_Texture_WritePixels(pixels.data(), texture, 0, 0, width, height);
    return true;
}

int32_t MakeSurface(int32_t width, int32_t height) {
    // The video's surface has no depth buffer, whatever the game's setting.
    const bool depth = Surface_GetDepthEnabled();
    // The setting is global, so it is put back right after the surface is made.
    Surface_SetDepthEnabled(false);
    const int32_t surface = Surface_Create(width, height, -1);
    Surface_SetDepthEnabled(depth);
    return surface;
}

} // namespace

void Video_Draw(double result[3]) {
    VideoSystem& video = Video_System();
    const double status = Video_GetDrawStatus();
    result[0] = result[1] = result[2] = -1;
    if (status != 0) {
        FreeRemembered(video, false);
        video.surface = video.buffer = video.width = video.height = -1;
        result[0] = status;
        return;
    }
    if (video.surface < 0 || !Surface_Exists(static_cast<int32_t>(video.surface))) {
        video.width = video.height = 1;
        video.surface = MakeSurface(1, 1);
        OutputConsole->Output("Surface Created!!! %d\n", static_cast<int32_t>(video.surface));
        if (video.buffer >= 0) Buffer_Free(static_cast<int32_t>(video.buffer));
        video.buffer = Buffer_Create(4, BUFFER_FIXED, 1);
        OutputConsole->Output("CreateBuffer!!! %d\n", static_cast<int32_t>(video.buffer));
    }
    const VideoPlayer* player = video.player;
    const int32_t width = player->width.load();
    const int32_t height = player->height.load();
    // A size of 0 means the video's dimensions are not known, and the present surface is kept.
    if (width > 0 && height > 0 && (width != video.width || height != video.height)) {
        video.width = width;
        video.height = height;
        FreeRemembered(video, true);
        video.surface = MakeSurface(width, height);
        const int32_t size = width * height * 4;
        video.buffer = Buffer_Create(size, BUFFER_FIXED, 1);
        OutputConsole->Output("Surface Created!!! %d; W: %d H: %d\n", static_cast<int32_t>(video.surface), width, height);
        OutputConsole->Output("CreateBuffer!!! %d; size: %d\n", static_cast<int32_t>(video.buffer), size);
    }
    IBuffer* buffer = video.buffer >= 0 ? Buffer_Get(static_cast<int32_t>(video.buffer)) : nullptr;
    const auto w = static_cast<int32_t>(video.width);
    const auto h = static_cast<int32_t>(video.height);
    // Leaving here or below keeps all three results at -1, even though the player is live.
    if (buffer == nullptr || video.surface < 0 || buffer->size < w * h * 4) return;
    if (!Video_CopyFrame(buffer->data, w, h)) return;
    if (!WriteFrameToSurface(buffer->data, static_cast<int32_t>(video.surface), w, h)) return;
    result[0] = Video_GetDrawStatus();
    result[1] = video.surface;
}
