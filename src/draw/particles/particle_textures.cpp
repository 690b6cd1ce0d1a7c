/*
 * Creates and frees the textures used to draw particles and looks up the images for the built-in
 * shapes. Textures and images sit in the shared ParticlesState, indexed by shape number. Textures
 * are released only here, while the image pointers are also dropped by Particles_PackageGone.
 */
#include <array>

#include "assets/textures/device_texture.h"
#include "assets/textures/embedded_images.h"
#include "assets/textures/embedded_textures.h"
#include "assets/textures/page_image.h"
#include "draw/particles/particles.h"

namespace {

constexpr int32_t kWhiteSide = 64;
// 16 header bytes and 64 x 64 x 4 pixel bytes make 16400.
constexpr size_t kWhitePageBytes = 16 + kWhiteSide * kWhiteSide * 4;

// A "RAW " page of 64 x 64 white pixels: the header (tag, width, height, format 0), then the pixels.
constexpr std::array<uint8_t, kWhitePageBytes> kWhitePage = [] {
    std::array<uint8_t, kWhitePageBytes> page{};
    const uint32_t header[4] = {PAGE_IMAGE_RAW, kWhiteSide, kWhiteSide, 0};
    // Writes each header word with its lowest byte first, whatever the machine's own byte order:
    // the width 64 becomes 64, 0, 0, 0.
    for (size_t i = 0; i < 16; ++i) page[i] = static_cast<uint8_t>(header[i / 4] >> (8 * (i % 4)));
    for (size_t i = 16; i < kWhitePageBytes; ++i) page[i] = 0xFF;
    return page;
}();

// The position in the list is the shape number, so the order must not change.
constexpr const char* kShapeImageNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

void FreeTextures() {
    ParticlesState& state = Particles_State();
    for (CDeviceTexture*& texture : state.shapeTextures) {
        GR_Texture_Free(texture);
        // Cleared so that a second call does not free the same texture again.
        texture = nullptr;
    }
    GR_Texture_Free(state.markerTexture);
    state.markerTexture = nullptr;
}

} // namespace

void Particles_CreateTextures() {
    // Lets this be called again, for instance to rebuild the textures, without leaking the earlier
    // ones.
    FreeTextures();
    ParticlesState& state = Particles_State();
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape)
        state.shapeTextures[shape] = EmbeddedTexture_Create(kEmbeddedFirstParticleShape + shape);
    state.markerTexture = EmbeddedTexture_Create(kEmbeddedPointMarker);
    PageImageInfo info{};
    // The white page takes the slot after the last shape, so the array needs one entry more than
    // there are shapes.
    state.shapeTextures[kParticleShapeCount] =
        GR_Texture_CreateFromImage(kWhitePage.data(), static_cast<uint32_t>(kWhitePage.size()), &info, false);
}

void Particles_FindShapeImages() {
    ParticlesState& state = Particles_State();
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape)
        state.shapeImages[shape] = EmbeddedImage_Find(kShapeImageNames[shape], true);
}

// Particles_PackageGone leaves the textures alone, so they have to be freed separately.
void Particles_Shutdown() {
    Particles_PackageGone();
    FreeTextures();
}
