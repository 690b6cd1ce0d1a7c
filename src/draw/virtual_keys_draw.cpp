/*
 * Draws the visible virtual keys as plain white quads in back-buffer pixels. It counts the keys,
 * reserves the vertices for all of them in one triangle list, then walks the key table and writes
 * two triangles for each visible key. Key rectangles are scaled from GUI units to the application
 * surface's area inside the window.
 */
#include "draw/virtual_keys_draw.h"

#include "assets/textures/texture_table.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "system/input/input_state.h"
#include "system/input/virtual_keys.h"
#include "system/window/gui_transform.h"
#include "system/window/view_mappings.h"

namespace {

constexpr int32_t kVerticesPerKey = 6;
constexpr float kOverlayDepth = 0.5f;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// The GUI size the keys' rectangles are given in; an automatic size (0 or less) is the back
// buffer's, which also keeps a GUI size of 0 from dividing by it.
float GuiSide(int32_t set, int32_t backBuffer) { return static_cast<float>(set > 0 ? set : backBuffer); }

} // namespace

void IO_DrawVirtualKeys() {
    const int32_t visible = IO_CountVisibleVirtualKeys();
    if (visible == 0) return;
    const int32_t backW = GR_GetBackbufferWidth();
    const int32_t backH = GR_GetBackbufferHeight();
    const GuiTransformSettings& gui = Gui_Transform().settings;
    const float guiW = GuiSide(gui.width, backW);
    const float guiH = GuiSide(gui.height, backH);
    if (guiW <= 0.0f || guiH <= 0.0f) return;
    // The block is sized from the count above and `v` moves on unchecked, so
    // IO_CountVisibleVirtualKeys and the flag test in the loop must agree on which keys are
    // visible.
    auto* v = static_cast<TexturedVertex*>(GR_AllocVerts(kPrimitiveTriangleList,
                                                         Texture_GetDevice(GR_GetDisplay().whiteTexture),
                                                         kVertexFormatTextured, visible * kVerticesPerKey));
    if (v == nullptr) return;
    int32_t ox = 0, oy = 0, right = 0, bottom = 0;
    Window_GetAppSurfaceRect(&ox, &oy, &right, &bottom);
    // The offset is taken off twice, for a bar on either side. With a back buffer 1920 wide, an
    // offset of 240 and a GUI width of 320, the span is 1440 and a key's left of 80 lands at 80 /
    // 320 * 1440 + 240 = 600.
    const float spanX = static_cast<float>(backW - 2 * ox), spanY = static_cast<float>(backH - 2 * oy);
    const VirtualKeyTable& table = Input().virtualKeys;
    for (int32_t i = 0; i < table.count; ++i) {
        const VirtualKey& key = table.entries[i];
        if ((key.flags & VIRTUAL_KEY_VISIBLE) == 0) continue;
        const float x1 = static_cast<float>(key.left) / guiW * spanX + static_cast<float>(ox);
        const float x2 = static_cast<float>(key.right) / guiW * spanX + static_cast<float>(ox);
        const float y1 = static_cast<float>(key.top) / guiH * spanY + static_cast<float>(oy);
        const float y2 = static_cast<float>(key.bottom) / guiH * spanY + static_cast<float>(oy);
        // Two triangles that share the diagonal from (x1, y1) to (x2, y2).
        const float corners[kVerticesPerKey][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
        for (const auto& corner : corners) *v++ = {0.0f, 0.0f, kOpaqueWhite, corner[0], corner[1], kOverlayDepth};
    }
}
