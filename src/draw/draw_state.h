#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "assets/font.h"
#include "assets/textures/tpage_entry.h"

#include "graphics/device/vertex_batch.h"

struct CShader;
struct CDeviceTexture;


// The draw floor's state, one record for the whole run: the offset shapes add to their points, the
// circle precision with its table of cosines and sines, the script's primitive being built, and the
// switches that vector and skeleton drawing read. `Draw_InitDefaults` puts all of it back.

constexpr int32_t kPrimitiveBuilderVertices = 1001;
constexpr int32_t kMinCirclePrecision = 4;
constexpr int32_t kMaxCirclePrecision = 64;
constexpr int32_t kDefaultCirclePrecision = 24;

// The script's current primitive: its vertices as they go into the batch, and the texture they
// sample, either a texture id or a frame's page entry on its page (whose size maps u and v).
struct PrimitiveBuilder {
    TexturedVertex vertices[kPrimitiveBuilderVertices];
    int32_t count = 0;
    int32_t type = 0;
    int32_t texture = -1;
    const TPageEntry* entry = nullptr;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
};

// What skeleton drawing keeps between draws: the shader the last one saw, the index of that
// shader's tint uniform (-1 without one), the tint last written to it, and the world vertices'
// scratch, grown and never shrunk.
struct SkeletonDrawCache {
    const CShader* shader = nullptr;
    int32_t tintUniform = -1;
    bool shaderChanged = false;
    float tint[4] = {};
    std::vector<float> scratch;
};

struct DrawState {
    float offsetX = 1.0f;
    float offsetY = 1.0f;
    int32_t circlePrecision = kDefaultCirclePrecision;
    // Entries 0 .. precision: the angles 2 pi k / precision.
    float circleCos[kMaxCirclePrecision + 1] = {};
    float circleSin[kMaxCirclePrecision + 1] = {};
    PrimitiveBuilder builder;
    bool swfAntiAlias = false;
    float swfAntiAliasLevel = 1.0f;
    bool skeletonBlendModes = false;
    SkeletonDrawCache skeleton;
    // Text: the selected font (a package's font index, -1 for the built-in one) and the alignments
    // (0 left or top, 1 centre or middle, 2 right or bottom).
    int32_t font = -1;
    int32_t hAlign = 0;
    int32_t vAlign = 0;
    // The built-in font, made on first need and kept until shut-down, over the whole of its
    // built-in sheet: the glyph-table font for a package of the newer format, the byte-table one
    // for the older (made again should a package of the other format follow).
    std::unique_ptr<CFontVT> defaultFont;
    TPageEntry defaultSheet = {};
    CDeviceTexture* defaultSheetDevice = nullptr; // the sheet's texture as made, while its slot is ours
    bool defaultFontNewer = false;
    // TrueType fonts made from now on: the side of their square cache texture before it is fitted
    // to the face (font_texture_page_size, unchecked) and whether they are antialiased.
    int32_t fontTexturePageSize = 1024;
    bool fontAddAntialias = true;
};

DrawState& Draw_State();
// Everything back to its start, the circle table filled for 24 segments. The built-in font stays.
void Draw_InitDefaults();

int32_t Draw_GetCirclePrecision();
// At least 4; above 64 it is 64, else rounded down to a multiple of 4. The table is refilled only
// when the precision changes.
void Draw_SetCirclePrecision(int32_t precision);

// The vector-sprite fringe and its level (limited to 0..1), and whether skeleton sprites draw with
// their slots' blend modes.
void Draw_SetSwfAntiAlias(bool on);
bool Draw_GetSwfAntiAlias();
void Draw_SetSwfAntiAliasLevel(float level);
float Draw_GetSwfAntiAliasLevel();
void Draw_SetSkeletonBlendModes(bool on);
bool Draw_GetSkeletonBlendModes();
