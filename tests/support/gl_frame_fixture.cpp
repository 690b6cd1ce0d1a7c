/*
 * Sets up and takes down what a drawing test needs. The frame flag, the sprite index and the page
 * indexes record what exists, so the teardown undoes just those parts and also works after a test
 * that stopped halfway. The texels, page, entries and sprite are built in that order, because each
 * refers to the one before it.
 */
#include "support/gl_frame_fixture.h"

#include <utility>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_create.h"

void GlFrameTest::TearDown() {
    // The sprite goes first, while the entries its frame pointers lead to and their page still
    // exist.
    if (m_index >= 0) Sprite_Delete(m_index);
    m_index = -1;
    m_sprite = nullptr;
    if (m_frameBegun) GR_EndFrame(false);
    m_frameBegun = false;
    if (m_page >= 0) Texture_Free(m_page);
    m_page = -1;
    for (int32_t page : m_pages) Texture_Free(page);
    m_pages.clear();
    GlDeviceTest::TearDown();
}

void GlFrameTest::StartFrame(int32_t width, int32_t height) {
    MakeDevice(width, height, kStartShowOnce, false);
    GR_SetView2D(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
    GR_BeginFrame();
    m_frameBegun = true;
}

std::vector<uint32_t> GlFrameTest::Screen() {
    GR_FlushBatch();
    return Pixels(GR_BackbufferTexture());
}

::testing::AssertionResult GlFrameTest::MakeTwoFrameSprite(std::vector<uint32_t> texels, int32_t originX,
                                                            int32_t originY) {
    if (texels.size() != 8 * 4) return ::testing::AssertionFailure() << texels.size() << " texels, not 8 x 4";
    // Kept in a member so that the memory behind the pointer handed to the page call stays valid
    // after this method returns.
    m_texels = std::move(texels);
    m_page = Texture_CreateFromData(8, 4, reinterpret_cast<const uint8_t*>(m_texels.data()),
                                    static_cast<uint32_t>(m_texels.size() * 4));
    if (m_page < 0) return ::testing::AssertionFailure() << "no page made";
    // Frame 0 starts at x 0 and frame 1 at x 4, so the two fill the 8-texel row without overlap.
    for (int32_t f = 0; f < 2; ++f)
        m_entries[f] = TPageEntry{static_cast<int16_t>(4 * f), 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(m_page)};
    m_index = Sprite_AddEmpty();
    m_sprite = Sprite_Data(m_index);
    m_sprite->m_frames = new TPageEntry*[2]{&m_entries[0], &m_entries[1]};
    m_sprite->m_frameCount = 2;
    m_sprite->m_width = m_sprite->m_height = 4;
    m_sprite->m_originX = originX;
    m_sprite->m_originY = originY;
    return ::testing::AssertionSuccess();
}
