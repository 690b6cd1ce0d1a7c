// Collision masks of sprites and the precise tests that instances make once their bounding boxes
// have met.
#include <algorithm>
#include <cmath>

#include "assets/sprites/pixel_range.h"
#include "assets/sprites/sprite.h"
#include "foundation/profiler.h"
#include "script/vm/calls/vm_frame.h"

namespace {

constexpr float kPi = 3.1415927f;
// Below this an angle counts as none in the shape tests.
constexpr float kShapeAngleEpsilon = 0.0001f;

// The remainder keeps the sign of the frame, so negatives are lifted back: frame -1 of 4 gives 3.
// The count must not be zero, which MaskForFrame checks first.
int32_t WrapIndex(int32_t frame, int32_t count) {
    int32_t index = frame % count;
    return index < 0 ? index + count : index;
}

// A zero scale passes here, being finite. The two-mask tests refuse it themselves, while the shape
// tests let the division run and drop the result when it is turned into a pixel.
bool PoseInRange(const SpritePose& pose) {
    return PixelRange_Holds(pose.x) && PixelRange_Holds(pose.y) && std::isfinite(pose.xscale) &&
           std::isfinite(pose.yscale) && std::isfinite(pose.angle);
}

// A coordinate as a whole pixel, or false when it is no number or out of the tests' range (a
// zero or huge scale), which no frame holds.
bool ToPixel(float value, int32_t* pixel) {
    // The range check has to precede the cast, because converting a float that does not fit an
    // int32_t is undefined.
    if (!PixelRange_Holds(value)) return false;
    *pixel = static_cast<int32_t>(value);
    return true;
}

// Plain truncation would pull -0.3 to column 0, inside the frame; the floor gives -1, which the
// frame check rejects.
bool FloorPixel(float value, int32_t* pixel) { return ToPixel(std::floor(value), pixel); }

// The world-to-frame turn of one sprite: θ = −angle in radians, single precision.
struct Turn {
    float s, c;
    // U and V take an offset from the sprite's position, undo the turn and then the scale; callers
    // add the origin. At 90 degrees s is -1 and c is 0, so the offset (0, -10), ten pixels up,
    // becomes u = 10 and v = 0.
    explicit Turn(float angle) {
        const float theta = -angle * kPi / 180.0f;
        s = std::sin(theta);
        c = std::cos(theta);
    }
    float U(float dx, float dy, float xscale) const { return (dy * s + dx * c) / xscale; }
    float V(float dx, float dy, float yscale) const { return (dy * c - dx * s) / yscale; }
};

// The solid test of the two-mask tests: inside the frame, and solid unless the sprite has no
// masks ready (then every inside pixel is).
bool SolidAt(const CSprite& sprite, const uint8_t* mask, int32_t column, int32_t row) {
    if (column < 0 || column >= sprite.m_width || row < 0 || row >= sprite.m_height) return false;
    return mask == nullptr || mask[static_cast<int64_t>(row) * sprite.m_width + column] != 0;
}

// The shape tests take a pixel as solid when its mask byte is 1.
bool MaskPixelIsOne(const CSprite& sprite, const uint8_t* mask, int32_t column, int32_t row) {
    // A null mask is a miss here, whereas SolidAt takes it as a fully solid frame.
    if (mask == nullptr || column < 0 || column >= sprite.m_width || row < 0 || row >= sprite.m_height) return false;
    return mask[static_cast<int64_t>(row) * sprite.m_width + column] == 1;
}

// The angle is not wrapped first, so 360 degrees counts as rotated and takes the slower path.
bool IsRotated(float angle, double epsilon) { return angle < -epsilon || angle > epsilon; }

// Floor and ceiling as the pixel-centre test takes them, over a shifted truncation (of values in
// the tests' range).
float FloorShifted(float v) { return static_cast<float>(static_cast<int32_t>(v + 32768.0f) - 32768); }
// A cast truncates toward zero, which is a floor only for positive numbers, hence the shift: floor
// of -1.25 goes through 32766.75 to 32766 and ends at -2, and ceiling of 1.25 goes through the
// same value and ends at 2.
float CeilShifted(float v) { return static_cast<float>(32768 - static_cast<int32_t>(32768.0f - v)); }

// A sprite's box in frame pixels for the pixel-centre test: right and bottom exclusive, and for a
// precise sprite kept inside its frame.
struct LocalBox {
    float left, top, right, bottom;
};

LocalBox LocalBoxOf(const CSprite& sprite) {
    // The stored right and bottom name the last pixel, so one is added: columns 0 to 15 become the
    // half-open range from 0 to 16.
    LocalBox box{sprite.m_bbox.left, sprite.m_bbox.top, sprite.m_bbox.right + 1.0f, sprite.m_bbox.bottom + 1.0f};
    if (sprite.m_precise) {
        box.left = std::max(box.left, 0.0f);
        box.top = std::max(box.top, 0.0f);
        box.right = std::min(box.right, static_cast<float>(sprite.m_width));
        box.bottom = std::min(box.bottom, static_cast<float>(sprite.m_height));
    }
    return box;
}

// The mask a precise sprite's pixel-centre test reads: only when it is precise and has masks.
const uint8_t* PreciseMask(const CSprite& sprite, int32_t frame) {
    // Null tells the caller that the box alone decides, either because the sprite is not precise
    // or because it has no masks ready.
    return sprite.m_precise ? sprite.MaskForFrame(frame) : nullptr;
}

bool MaskByte(const CSprite& sprite, const uint8_t* mask, float u, float v) {
    int32_t column, row;
    // The cast would turn -0.5 into column 0, so callers compare u and v with edges that are not
    // negative before they come here.
    if (!ToPixel(u, &column) || !ToPixel(v, &row)) return false;
    if (column < 0 || column >= sprite.m_width || row < 0 || row >= sprite.m_height) return false;
    return mask[static_cast<int64_t>(row) * sprite.m_width + column] != 0;
}

} // namespace

// Each test calls this first, and the ready flag makes repeats cheap. Masks already built from
// images also set that flag, so they take precedence over the packed ones. Without packed data the
// flag stays false, and each test has its own answer for that.
void CSprite::UnpackMasks() {
    if (m_masksReady || m_packedMaskCount == 0 || m_packedMasks == nullptr) return;
    // With any other count the frames share masks through the wrap in MaskForFrame; a single mask,
    // for example, serves every frame.
    m_masksPerFrame = m_packedMaskCount == m_frameCount;
    const int64_t size = static_cast<int64_t>(m_width) * m_height;
    // Each row starts on a fresh byte: a width of 10 takes 2 bytes, and column 9 is read from byte
    // 1 with a shift of 6, the leftmost pixel being the highest bit.
    const int32_t rowBytes = (m_width + 7) / 8;
    m_masks = new SpriteMask[m_packedMaskCount];
    const uint8_t* packed = m_packedMasks;
    for (int32_t i = 0; i < m_packedMaskCount; ++i) {
        SpriteMask& mask = m_masks[i];
        mask.size = static_cast<int32_t>(size);
        mask.bytes = new uint8_t[size > 0 ? size : 1]();
        // The packed pointer is never reset between masks, as they lie back to back; skipping a
        // row would shift everything after it.
        for (int32_t y = 0; y < m_height; ++y, packed += rowBytes)
            for (int32_t x = 0; x < m_width; ++x)
                mask.bytes[static_cast<int64_t>(y) * m_width + x] = (packed[x >> 3] >> (7 - (x & 7))) & 1;
    }
    m_maskCount = m_packedMaskCount;
    m_masksReady = true;
}

// The count drives the loop, so it must match the array that was allocated. Resetting all the
// fields makes a second call harmless and lets UnpackMasks build the masks again.
void CSprite::FreeUnpackedMasks() {
    for (int32_t i = 0; i < m_maskCount; ++i) delete[] m_masks[i].bytes;
    delete[] m_masks;
    m_masks = nullptr;
    m_maskCount = 0;
    m_masksReady = false;
}

// The pointer is borrowed: it dangles once FreeUnpackedMasks runs, so it should not be kept beyond
// a test.
const uint8_t* CSprite::MaskForFrame(int32_t frame) const {
    if (!m_masksReady || m_maskCount <= 0) return nullptr;
    return m_masks[WrapIndex(frame, m_maskCount)].bytes;
}

// Maps each whole pixel in the overlap of the two pose boxes back into both frames and stops at
// the first that is solid in both. There are three paths, from cheap to costly: whole-number
// offsets at unit scale, division by the scale, and the full turn. Masks are used here whether or
// not the sprites are precise.
bool CSprite::PreciseCollision(const SpritePose& a, CSprite* b, const SpritePose& pb) {
    KESTLE_PROFILE_SCOPE(PROFILE_PRECISE_COLLISION);
    if (b == nullptr || m_frameCount <= 0 || b->m_frameCount <= 0) return false;
    if (a.xscale == 0.0f || a.yscale == 0.0f || pb.xscale == 0.0f || pb.yscale == 0.0f) return false;
    if (!PoseInRange(a) || !PoseInRange(pb)) return false;
    UnpackMasks();
    b->UnpackMasks();
    const uint8_t* maskA = MaskForFrame(a.frame);
    const uint8_t* maskB = b->MaskForFrame(pb.frame);
    int32_t left, right, top, bottom;
    if (!ToPixel(std::max(a.box.left, pb.box.left), &left) || !ToPixel(std::min(a.box.right, pb.box.right), &right) ||
        !ToPixel(std::max(a.box.top, pb.box.top), &top) || !ToPixel(std::min(a.box.bottom, pb.box.bottom), &bottom))
        return false;
    // An empty vertical overlap needs no check of its own, since the loops over j then never run
    // and the result is false anyway.
    if (left > right || !PixelRange_FewEnough(left, top, right, bottom)) return false;

    const double epsilon = g_VM.MathEpsilon;
    // Scales within the engine's epsilon of 1 count as 1, so a tiny rounding error does not push
    // the pair onto the dividing path.
    const float low = static_cast<float>(1.0 - epsilon), high = static_cast<float>(1.0 + epsilon);
    auto unit = [&](float s) { return s >= low && s <= high; };
    const bool unitScale = unit(a.xscale) && unit(a.yscale) && unit(pb.xscale) && unit(pb.yscale);
    const bool rotated = IsRotated(a.angle, epsilon) || IsRotated(pb.angle, epsilon);

    if (unitScale && !rotated) {
        int32_t xA, yA, xB, yB;
        // In the default rounding mode halves go to the even neighbour, so a position of 2.5
        // becomes 2 and 3.5 becomes 4.
        if (!ToPixel(std::nearbyint(a.x), &xA) || !ToPixel(std::nearbyint(a.y), &yA) ||
            !ToPixel(std::nearbyint(pb.x), &xB) || !ToPixel(std::nearbyint(pb.y), &yB))
            return false;
        // The counters are 64-bit, so the offsets are worked out without overflow. With origin 8
        // and position 100, pixel 95 reads column 3.
        for (int64_t i = left; i <= right; ++i)
            for (int64_t j = top; j <= bottom; ++j) {
                if (!SolidAt(*this, maskA, static_cast<int32_t>(m_originX + i - xA),
                             static_cast<int32_t>(m_originY + j - yA)))
                    continue;
                if (SolidAt(*b, maskB, static_cast<int32_t>(b->m_originX + i - xB),
                            static_cast<int32_t>(b->m_originY + j - yB)))
                    return true;
            }
        return false;
    }

    // A mirrored sprite covers the pixels one to the left (or above) of its position.
    const float xA = a.xscale < 0.0f ? a.x - 1.0f : a.x, yA = a.yscale < 0.0f ? a.y - 1.0f : a.y;
    // For example, at scale -1, position 100 and origin 0 the shifted position is 99: pixel 99
    // reads column 0, pixel 98 reads column 1, and pixel 100 falls outside at -1.
    const float xB = pb.xscale < 0.0f ? pb.x - 1.0f : pb.x, yB = pb.yscale < 0.0f ? pb.y - 1.0f : pb.y;
    if (!rotated) {
        for (int64_t i = left; i <= right; ++i)
            for (int64_t j = top; j <= bottom; ++j) {
                int32_t uA, vA, uB, vB;
                const float fi = static_cast<float>(i), fj = static_cast<float>(j);
                if (!ToPixel((fi - xA) / a.xscale + static_cast<float>(m_originX), &uA) ||
                    !ToPixel((fj - yA) / a.yscale + static_cast<float>(m_originY), &vA) ||
                    !SolidAt(*this, maskA, uA, vA))
                    continue;
                if (ToPixel((fi - xB) / pb.xscale + static_cast<float>(b->m_originX), &uB) &&
                    ToPixel((fj - yB) / pb.yscale + static_cast<float>(b->m_originY), &vB) &&
                    SolidAt(*b, maskB, uB, vB))
                    return true;
            }
        return false;
    }

    const Turn turnA(a.angle), turnB(pb.angle);
    auto solidRotated = [](const CSprite& sprite, const uint8_t* mask, const Turn& turn, const SpritePose& pose,
                           float px, float py, float fi, float fj) {
        const float dx = fi - px, dy = fj - py;
        const float u = turn.U(dx, dy, pose.xscale) + static_cast<float>(sprite.m_originX);
        const float v = turn.V(dx, dy, pose.yscale) + static_cast<float>(sprite.m_originY);
        // The limits are tested on the floats, before MaskByte truncates, so that -0.5 cannot pass
        // as column 0. The negated comparisons also turn away NaN.
        if (!(u >= 0.0f) || u >= static_cast<float>(sprite.m_width) || !(v >= 0.0f) ||
            v >= static_cast<float>(sprite.m_height))
            return false;
        return mask == nullptr || MaskByte(sprite, mask, u, v);
    };
    for (int64_t i = left; i <= right; ++i)
        for (int64_t j = top; j <= bottom; ++j) {
            const float fi = static_cast<float>(i), fj = static_cast<float>(j);
            if (solidRotated(*this, maskA, turnA, a, xA, yA, fi, fj) &&
                solidRotated(*b, maskB, turnB, pb, xB, yB, fi, fj))
                return true;
        }
    return false;
}

// Samples the middle of each pixel in the overlap instead of its corner, and treats right and
// bottom edges as exclusive. A sprite that is not precise takes part with its box only, even when
// it has masks.
bool CSprite::PreciseCollisionPixelCentres(const SpritePose& a, CSprite* b, const SpritePose& pb) {
    KESTLE_PROFILE_SCOPE(PROFILE_PRECISE_COLLISION);
    if (b == nullptr) return false;
    if (a.xscale == 0.0f || a.yscale == 0.0f || pb.xscale == 0.0f || pb.yscale == 0.0f) return false;
    if (!PoseInRange(a) || !PoseInRange(pb)) return false;
    const float left = std::max(a.box.left, pb.box.left), top = std::max(a.box.top, pb.box.top);
    const float right = std::min(a.box.right, pb.box.right), bottom = std::min(a.box.bottom, pb.box.bottom);
    if (!PixelRange_Holds(left) || !PixelRange_Holds(top) || !PixelRange_Holds(right) ||
        !PixelRange_Holds(bottom))
        return false;
    UnpackMasks();
    b->UnpackMasks();
    const uint8_t* maskA = PreciseMask(*this, a.frame);
    const uint8_t* maskB = PreciseMask(*b, pb.frame);
    // An overlap from 10 to 12 samples 10.5 and 11.5. One that starts at 10.7 also begins at 10.5,
    // so the first centre may lie outside it; the checks against each sprite's own box settle such
    // columns.
    const float x0 = FloorShifted(left) + 0.5f;
    const float y0 = FloorShifted(top) + 0.5f;
    const float x1 = CeilShifted(right);
    const float y1 = CeilShifted(bottom);
    if (x1 <= x0) return false;
    if (!PixelRange_FewEnough(static_cast<int64_t>(x0), static_cast<int64_t>(y0), static_cast<int64_t>(x1),
                              static_cast<int64_t>(y1)))
        return false;
    const LocalBox boxA = LocalBoxOf(*this), boxB = LocalBoxOf(*b);
    const double epsilon = g_VM.MathEpsilon;
    const bool rotatedA = IsRotated(a.angle, epsilon), rotatedB = IsRotated(pb.angle, epsilon);
    const float oxA = static_cast<float>(m_originX), oyA = static_cast<float>(m_originY);
    const float oxB = static_cast<float>(b->m_originX), oyB = static_cast<float>(b->m_originY);

    if (!rotatedA && !rotatedB) {
        // Without rotation u depends on x alone, so it is stepped once per column by the inverse
        // of the scale: at scale 2 each screen pixel advances half a frame pixel.
        float uA = (x0 - a.x) / a.xscale + oxA;
        float uB = (x0 - pb.x) / pb.xscale + oxB;
        const float stepA = 1.0f / a.xscale, stepB = 1.0f / pb.xscale;
        for (float x = x0; x < x1; x += 1.0f, uA += stepA, uB += stepB) {
            if (!(boxA.left <= uA && uA < boxA.right && boxB.left <= uB && uB < boxB.right)) continue;
            for (float y = y0; y < y1; y += 1.0f) {
                // A sprite that is not precise gets no vertical check on this path, because the
                // rows already come from the overlap of the two pose boxes.
                if (m_precise) {
                    const float vA = (y - a.y) / a.yscale + oyA;
                    if (!(boxA.top <= vA && vA < boxA.bottom)) continue;
                    if (maskA != nullptr && !MaskByte(*this, maskA, uA, vA)) continue;
                }
                // Sprite A has accepted the pixel by now and B's columns were checked before the
                // row loop, so a B that is not precise needs nothing more.
                if (!b->m_precise) return true;
                const float vB = (y - pb.y) / pb.yscale + oyB;
                if (!(boxB.top <= vB && vB < boxB.bottom)) continue;
                if (maskB == nullptr || MaskByte(*b, maskB, uB, vB)) return true;
            }
        }
        return false;
    }

    const Turn turnA(a.angle), turnB(pb.angle);
    for (float x = x0; x < x1; x += 1.0f) {
        const float uA0 = (x - a.x) / a.xscale + oxA;
        const float uB0 = (x - pb.x) / pb.xscale + oxB;
        // A sprite that is not turned can rule out a whole column here; for a turned one u changes
        // with y too, so its check waits for the inner loop.
        if (!rotatedA && !(boxA.left <= uA0 && uA0 < boxA.right)) continue;
        if (!rotatedB && !(boxB.left <= uB0 && uB0 < boxB.right)) continue;
        for (float y = y0; y < y1; y += 1.0f) {
            float uA = uA0, vA = (y - a.y) / a.yscale + oyA;
            if (rotatedA) {
                const float dx = x - a.x, dy = y - a.y;
                uA = turnA.U(dx, dy, a.xscale) + oxA;
                vA = turnA.V(dx, dy, a.yscale) + oyA;
                if (!(boxA.left <= uA && uA < boxA.right)) continue;
            }
            // This check applies to both sprites whether precise or not, unlike on the path
            // without rotation.
            if (!(boxA.top <= vA && vA < boxA.bottom)) continue;
            if (maskA != nullptr && !MaskByte(*this, maskA, uA, vA)) continue;
            float uB = uB0, vB = (y - pb.y) / pb.yscale + oyB;
            if (rotatedB) {
                const float dx = x - pb.x, dy = y - pb.y;
                uB = turnB.U(dx, dy, pb.xscale) + oxB;
                vB = turnB.V(dx, dy, pb.yscale) + oyB;
                if (!(boxB.left <= uB && uB < boxB.right)) continue;
            }
            if (!(boxB.top <= vB && vB < boxB.bottom)) continue;
            if (maskB == nullptr || MaskByte(*b, maskB, uB, vB)) return true;
        }
    }
    return false;
}

bool CSprite::CollisionPoint(const SpritePose& pose, int32_t px, int32_t py) {
    UnpackMasks();
    // With no masks to consult the answer is yes, which leaves the decision to the bounding boxes
    // that have already met. The other shape tests do the same.
    if (!m_masksReady) return true;
    if (m_frameCount <= 0 || !PoseInRange(pose)) return false;
    const uint8_t* mask = MaskForFrame(pose.frame);
    // Moving the position back by half a pixel samples the pixel's middle: point 100 against
    // position 100 gives 0.5, so the floor lands on column 0. At scale -1 it is point 99 that
    // lands there, so mirrored sprites need no separate shift.
    const float dx = static_cast<float>(px) - (pose.x - 0.5f), dy = static_cast<float>(py) - (pose.y - 0.5f);
    float u, v;
    if (std::fabs(pose.angle) < kShapeAngleEpsilon) {
        // A zero scale makes this infinite, and FloorPixel then refuses it, so the point misses.
        u = dx / pose.xscale;
        v = dy / pose.yscale;
    } else {
        const Turn turn(pose.angle);
        u = turn.U(dx, dy, pose.xscale);
        v = turn.V(dx, dy, pose.yscale);
    }
    int32_t column, row;
    if (!FloorPixel(u + static_cast<float>(m_originX), &column) || !FloorPixel(v + static_cast<float>(m_originY), &row))
        return false;
    return MaskPixelIsOne(*this, mask, column, row);
}

bool CSprite::CollisionRectangle(const SpritePose& pose, const SpriteBox& rect) {
    UnpackMasks();
    if (!m_masksReady) return true;
    if (m_frameCount <= 0 || !PoseInRange(pose)) return false;
    const uint8_t* mask = MaskForFrame(pose.frame);
    int32_t left, top, right, bottom;
    // The cast drops fractions, so an overlap that starts at 10.7 is walked from pixel 10. Both
    // ends are included, and an overlap turned inside out leaves the loops nothing to visit.
    if (!ToPixel(std::max(pose.box.left, rect.left), &left) ||
        !ToPixel(std::max(pose.box.top, rect.top), &top) ||
        !ToPixel(std::min(pose.box.right, rect.right), &right) ||
        !ToPixel(std::min(pose.box.bottom, rect.bottom), &bottom) ||
        !PixelRange_FewEnough(left, top, right, bottom))
        return false;
    const float ox = static_cast<float>(m_originX), oy = static_cast<float>(m_originY);
    const float cornerX = pose.x - 0.5f, cornerY = pose.y - 0.5f;
    const bool plain = pose.xscale == 1.0f && pose.yscale == 1.0f && std::fabs(pose.angle) < kShapeAngleEpsilon;
    const Turn turn(pose.angle);
    for (int64_t i = left; i <= right; ++i)
        for (int64_t j = top; j <= bottom; ++j) {
            const float dx = static_cast<float>(i) - cornerX, dy = static_cast<float>(j) - cornerY;
            int32_t column, row;
            const bool placed = plain ? ToPixel(dx + ox, &column) && ToPixel(dy + oy, &row)
                                      : FloorPixel(turn.U(dx, dy, pose.xscale) + ox, &column) &&
                                            FloorPixel(turn.V(dx, dy, pose.yscale) + oy, &row);
            if (placed && MaskPixelIsOne(*this, mask, column, row)) return true;
        }
    return false;
}

// The rectangle is the ellipse's bounding box. Pixels are taken from its overlap with the pose
// box, filtered by the ellipse equation, and only then looked up in the mask.
bool CSprite::CollisionEllipse(const SpritePose& pose, const SpriteBox& rect) {
    UnpackMasks();
    if (!m_masksReady) return true;
    if (m_frameCount <= 0 || !PoseInRange(pose)) return false;
    const uint8_t* mask = MaskForFrame(pose.frame);
    const float cx = (rect.left + rect.right) * 0.5f, cy = (rect.top + rect.bottom) * 0.5f;
    const float ax = (rect.right - rect.left) * 0.5f, ay = (rect.bottom - rect.top) * 0.5f;
    int32_t left, top, right, bottom;
    if (!ToPixel(std::max(pose.box.left, rect.left), &left) ||
        !ToPixel(std::max(pose.box.top, rect.top), &top) ||
        !ToPixel(std::min(pose.box.right, rect.right), &right) ||
        !ToPixel(std::min(pose.box.bottom, rect.bottom), &bottom) ||
        !PixelRange_FewEnough(left, top, right, bottom))
        return false;
    const bool plain = pose.xscale == 1.0f && pose.yscale == 1.0f && std::fabs(pose.angle) < kShapeAngleEpsilon;
    const int64_t x = static_cast<int64_t>(pose.x), y = static_cast<int64_t>(pose.y);
    const Turn turn(pose.angle);
    for (int64_t i = left; i <= right; ++i)
        for (int64_t j = top; j <= bottom; ++j) {
            const float ex = (static_cast<float>(i) - cx) / ax, ey = (static_cast<float>(j) - cy) / ay;
            // For a rectangle from 0 to 10 the centre and half-width are 5, so column 0 gives ex =
            // -1 and passes only where ey is 0. The negated form also skips the NaN or infinity
            // that a rectangle without width or height produces, so such an ellipse hits nothing.
            if (!(ex * ex + ey * ey <= 1.0f)) continue;
            if (plain) {
                const int64_t column = i - x + m_originX, row = j - y + m_originY;
                // The limits are checked in 64 bits, before the values are narrowed for the mask
                // lookup.
                if (column >= 0 && column < m_width && row >= 0 && row < m_height &&
                    MaskPixelIsOne(*this, mask, static_cast<int32_t>(column), static_cast<int32_t>(row)))
                    return true;
                continue;
            }
            const float dx = static_cast<float>(i) - (pose.x - 0.5f), dy = static_cast<float>(j) - (pose.y - 0.5f);
            int32_t column, row;
            if (FloorPixel(turn.U(dx, dy, pose.xscale) + static_cast<float>(m_originX), &column) &&
                FloorPixel(turn.V(dx, dy, pose.yscale) + static_cast<float>(m_originY), &row) &&
                MaskPixelIsOne(*this, mask, column, row))
                return true;
        }
    return false;
}

bool CSprite::CollisionLine(const SpritePose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    UnpackMasks();
    if (!m_masksReady) return true;
    if (m_frameCount <= 0 || !PoseInRange(pose)) return false;
    // A straight horizontal or vertical line is a rectangle one pixel thick. Taking it out here,
    // single points included, also keeps both slope divisions below from dividing by zero.
    if (x1 == x2 || y1 == y2) {
        const SpriteBox rect{static_cast<float>(std::min(x1, x2)), static_cast<float>(std::min(y1, y2)),
                             static_cast<float>(std::max(x1, x2)), static_cast<float>(std::max(y1, y2))};
        return CollisionRectangle(pose, rect);
    }
    const uint8_t* mask = MaskForFrame(pose.frame);
    const Turn turn(pose.angle);
    auto hits = [&](float px, float py) {
        const float dx = px - (pose.x - 0.5f), dy = py - (pose.y - 0.5f);
        int32_t column, row;
        return FloorPixel(turn.U(dx, dy, pose.xscale) + static_cast<float>(m_originX), &column) &&
               FloorPixel(turn.V(dx, dy, pose.yscale) + static_cast<float>(m_originY), &row) &&
               MaskPixelIsOne(*this, mask, column, row);
    };
    const int64_t spanX = std::llabs(static_cast<int64_t>(x2) - x1), spanY = std::llabs(static_cast<int64_t>(y2) - y1);
    // Stepping along the longer axis keeps the slope within -1 to 1, so neighbouring samples leave
    // no gaps. From (0, 0) to (10, 4) the slope is 0.4, and column 5 samples y = 2.
    if (spanX >= spanY) {
        // The ends are swapped as pairs, so the loop can count upwards while the line keeps its
        // direction.
        const int32_t xs = x1 < x2 ? x1 : x2, ys = x1 < x2 ? y1 : y2, xe = x1 < x2 ? x2 : x1, ye = x1 < x2 ? y2 : y1;
        const float slope = static_cast<float>(ye - ys) / static_cast<float>(xe - xs);
        int32_t from;
        if (!ToPixel(std::max(pose.box.left, static_cast<float>(xs)), &from)) return false;
        const float to = std::min(pose.box.right, static_cast<float>(xe));
        // This bounds the number of steps. When the line lies wholly beside the box, the
        // difference is negative and the loop simply does not run.
        if (!(to - static_cast<float>(from) <= static_cast<float>(kMostPixels))) return false;
        for (int64_t i = from; static_cast<float>(i) <= to; ++i) {
            // The distance is measured from the line's own end, not from the clipped start;
            // otherwise clipping to the box would slide the line up or down.
            const float k = static_cast<float>(i - xs);
            if (hits(static_cast<float>(i), static_cast<float>(ys) + k * slope)) return true;
        }
        return false;
    }
    // Steep lines do the same with the axes exchanged, one sample per row: from (0, 0) to (3, 9)
    // the slope is a third, and row 6 samples x = 2.
    const int32_t ys = y1 < y2 ? y1 : y2, xs = y1 < y2 ? x1 : x2, ye = y1 < y2 ? y2 : y1, xe = y1 < y2 ? x2 : x1;
    const float slope = static_cast<float>(xe - xs) / static_cast<float>(ye - ys);
    int32_t from;
    if (!ToPixel(std::max(pose.box.top, static_cast<float>(ys)), &from)) return false;
    const float to = std::min(pose.box.bottom, static_cast<float>(ye));
    if (!(to - static_cast<float>(from) <= static_cast<float>(kMostPixels))) return false;
    for (int64_t j = from; static_cast<float>(j) <= to; ++j) {
        const float k = static_cast<float>(j - ys);
        if (hits(static_cast<float>(xs) + k * slope, static_cast<float>(j))) return true;
    }
    return false;
}
