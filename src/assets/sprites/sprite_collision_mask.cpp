/*
 * Rebuilds a sprite's byte masks from its own frame images. BuildCollisionMask frees the old
 * masks, settles the collision box by mode, and then has FillMask write one mask per frame, either
 * from the image's alpha or from a shape drawn in that box. The box therefore has to be final
 * before the first mask is filled. In mode 0 the same pass over the pixels also trims the page
 * entries the sprite owns.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "assets/bitmap32.h"
#include "assets/sprites/sprite.h"
#include "assets/textures/tpage_entry.h"

namespace {

// The comparison is strict and the tolerance sits in the top byte: 0x80000000 passes alpha 0x81
// and up, and 0 passes whatever is not fully transparent.
bool Passes(uint32_t pixel, uint32_t tolerance) { return tolerance < (pixel & 0xFF000000u); }

// One mask from a frame's image in the chosen shape; with `previous`, what it holds is kept too.
void FillMask(uint8_t* mask, const uint8_t* previous, const CBitmap32* image, int32_t width, int32_t height,
              const SpriteBox& box, int32_t shape, uint32_t tolerance) {
    const int64_t size = static_cast<int64_t>(width) * height;
    std::fill(mask, mask + size, uint8_t{0});
    if (shape == 0) {
        // A missing image gives an empty mask, and one smaller than the frame leaves the rest
        // clear. Shapes 1 to 3 never read the image.
        const int32_t w = image != nullptr ? std::min(width, image->GetWidth()) : 0;
        const int32_t h = image != nullptr ? std::min(height, image->GetHeight()) : 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) mask[static_cast<int64_t>(y) * width + x] = Passes(image->Pixel(x, y), tolerance);
    } else if (shape >= 1 && shape <= 3) {
        const float cx = (box.left + box.right) * 0.5f, cy = (box.top + box.bottom) * 0.5f;
        // Box edges are inclusive, so the radius gains half a pixel: a box from 0 to 7 has centre
        // 3.5 and radius 4, which puts column 0 at u = -0.875, still inside.
        const double rx = static_cast<double>(cx - box.left) + 0.5, ry = static_cast<double>(cy - box.top) + 0.5;
        const int32_t top = std::max(0, static_cast<int32_t>(box.top)), left = std::max(0, static_cast<int32_t>(box.left));
        for (int32_t y = top; y <= box.bottom && y < height; ++y)
            for (int32_t x = left; x <= box.right && x < width; ++x) {
                bool inside = shape == 1;
                if (shape != 1 && rx > 0.0 && ry > 0.0) {
                    const double u = (x - cx) / rx, v = (y - cy) / ry;
                    inside = shape == 2 ? u * u + v * v < 1.0 : std::fabs(u) + std::fabs(v) < 1.0;
                }
                mask[static_cast<int64_t>(y) * width + x] = inside;
            }
    }
    if (previous != nullptr)
        for (int64_t i = 0; i < size; ++i) mask[i] |= previous[i];
}

} // namespace

void CSprite::BuildCollisionMask(bool separate, int32_t mode, const SpriteBox& rectangle, int32_t shape,
                                 uint32_t tolerance) {
    // This comes before the early returns, so a sprite that is turned away still loses its
    // unpacked masks; packed ones, if present, are unpacked again by the next test.
    FreeUnpackedMasks();
    if (m_kind != SPRITE_KIND_BITMAP || SharesPageEntries()) return;
    const int64_t size = static_cast<int64_t>(m_width) * m_height;
    const int32_t count = m_frameCount;
    if (size <= 0 || count <= 0) return;
    m_bboxMode = mode;
    SpriteBox box = m_bbox;
    const float right = static_cast<float>(m_width - 1), bottom = static_cast<float>(m_height - 1);
    if (mode == 1) {
        box = SpriteBox{0.0f, 0.0f, right, bottom};
    } else if (mode == 2) {
        auto side = [](float value, float most) { return value < 0.0f ? 0.0f : std::min(value, most); };
        box = SpriteBox{side(rectangle.left, right), side(rectangle.top, bottom), side(rectangle.right, right),
                        side(rectangle.bottom, bottom)};
    } else if (mode == 0) {
        // The inverted box lets the first passing pixel set all four sides; a left side still at
        // FLT_MAX afterwards means that no pixel passed.
        box = SpriteBox{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (int32_t i = 0; i < count; ++i) {
            const CBitmap32* image = static_cast<size_t>(i) < m_bitmaps.size() ? m_bitmaps[i] : nullptr;
            if (image == nullptr || !image->IsValid()) continue;
            int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
            for (int32_t y = 0; y < image->GetHeight(); ++y)
                for (int32_t x = 0; x < image->GetWidth(); ++x) {
                    const uint32_t pixel = image->Pixel(x, y);
                    if (Passes(pixel, tolerance)) {
                        box.left = std::min(box.left, static_cast<float>(x));
                        box.top = std::min(box.top, static_cast<float>(y));
                        box.right = std::max(box.right, static_cast<float>(x));
                        box.bottom = std::max(box.bottom, static_cast<float>(y));
                    }
                    // The trim counts every pixel with some alpha, whatever the tolerance, so
                    // faint pixels outside the collision box stay in the drawn region.
                    if ((pixel & 0xFF000000u) == 0) continue;
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
            if (m_ownedEntries == nullptr || m_frames == nullptr || m_frames[i] == nullptr) continue;
            // The frame's texture is its whole image from (0, 0): the region is set from that, so
            // that building the masks again trims the same way.
            TPageEntry& entry = *m_frames[i];
            if (maxX < 0) {
                entry.targetX = entry.targetY = 0;
                entry.targetWidth = entry.targetHeight = 1;
                continue;
            }
            // Source and target move together, so the picture stays in place: visible columns 3 to
            // 10 give an offset of 3 and a width of 8 in both.
            entry.sourceX = static_cast<int16_t>(minX);
            entry.sourceY = static_cast<int16_t>(minY);
            entry.sourceWidth = entry.targetWidth = static_cast<int16_t>(maxX - minX + 1);
            entry.sourceHeight = entry.targetHeight = static_cast<int16_t>(maxY - minY + 1);
            entry.targetX = static_cast<int16_t>(minX);
            entry.targetY = static_cast<int16_t>(minY);
        }
        if (box.left == FLT_MAX) box = SpriteBox{};
    }
    m_bbox = box;
    m_masks = new SpriteMask[count];
    for (int32_t i = 0; i < count; ++i) {
        m_masks[i].size = static_cast<int32_t>(size);
        m_masks[i].bytes = new uint8_t[size];
        const CBitmap32* image = static_cast<size_t>(i) < m_bitmaps.size() ? m_bitmaps[i] : nullptr;
        // Frame 0 has to be filled first because the later frames merge it in. They take nothing
        // else: frame 2 holds the pixels of 0 and 2, not those of 1.
        FillMask(m_masks[i].bytes, separate || i == 0 ? nullptr : m_masks[0].bytes, image, m_width, m_height, box,
                 shape, tolerance);
    }
    m_maskCount = count;
    m_masksPerFrame = true;
    m_masksReady = true;
}
