#include "draw/primitives/path_draw.h"

#include <cmath>
#include <cstdint>

#include "assets/textures/texture_table.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "objects/motion/path.h"

namespace {

struct PathVertex {
    float x, y, z;
    uint32_t colour;
};

} // namespace

void Path_Draw(const CPath& path, float x, float y, bool absolute) {
    float steps = std::nearbyint(path.GetLength() * 0.25f);
    if (!(steps >= 1.0f)) return;
    // A path longer than one batch holds is drawn with fewer, longer steps.
    steps = std::fmin(steps, static_cast<float>(kMaxBatchVertices - 1));
    const int32_t segments = static_cast<int32_t>(steps);
    float dx = x, dy = y;
    if (!absolute) {
        const PathPoint start = path.GetPosition(0.0f);
        dx -= start.x, dy -= start.y;
    }
    const uint32_t colour = Draw_GetColour();
    const float z = GR_GetDrawDepth();
    // One point more than steps, so that the strip reaches the end (a closed path's end is its start).
    auto* v = static_cast<PathVertex*>(GR_AllocVerts(kPrimitiveLineStrip,
                                                     Texture_GetDevice(GR_GetDisplay().whiteTexture),
                                                     kVertexFormatColour, segments + 1));
    for (int32_t k = 0; k <= segments; ++k) {
        const PathPoint at = path.GetPosition(static_cast<float>(k) / steps);
        v[k] = {at.x + dx, at.y + dy, z, colour};
    }
}
