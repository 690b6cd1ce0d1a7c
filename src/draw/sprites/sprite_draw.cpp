/*
 * Turns a request to draw a sprite's frame into a call on the drawer for the sprite's kind:
 * page-entry quads for bitmaps, nine slices where those are enabled, or the vector and skeleton
 * drawers. A routine first turns away sprites with nothing to draw, culls by bounding circle where
 * it does so at all, and wraps the frame index before the frame array is read. The two instance
 * routines take place and image index from the instance and make it the current one while its
 * skeleton draws, because the skeleton drawer looks there for the animation state. No state is
 * kept here between calls; culling bounds, camera, game speed and current instance come from
 * globals.
 */
#include "draw/sprites/sprite_draw.h"

#include <algorithm>
#include <cmath>

#include "assets/skeleton/animation.h"
#include "assets/skeleton/skeleton_data.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/textures/tpage_entry.h"
#include "draw/sprites/nine_slice_draw.h"
#include "draw/sprites/skeleton_draw.h"
#include "draw/sprites/vector_draw.h"
#include "foundation/profiler.h"
#include "foundation/run/frame_timer.h"
#include "foundation/text/console.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "graphics/textures/tpage_entry_draw.h"
#include "objects/instances/draw_instance.h"
#include "objects/instances/instance.h"
#include "objects/skeleton/skeleton_instance.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/errors/runtime_error.h"
#include "script/package/game_header.h"

namespace {

// The page-entry quads take radians, while the vector, nine-slice and skeleton drawers are handed
// degrees, so only bitmap calls multiply by this.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// Counts a null sprite as having no frames, so a routine that returns on this may dereference the
// sprite afterwards.
bool HasFrames(const CSprite* sprite) { return sprite != nullptr && sprite->m_frameCount > 0; }

// No frame at all, or a negative one of a sprite its own sequence animates.
bool SkipsFrame(const CSprite* sprite, float frame) {
    // The null test has to come first, as m_sequence is read after it. Without a sequence a
    // negative frame passes and is wrapped later: -1 of 4 frames becomes 3.
    return !HasFrames(sprite) || (sprite->m_sequence != nullptr && frame < 0.0f);
}

bool NineSliced(const CSprite* sprite) { return sprite->m_nineSlice != nullptr && sprite->m_nineSlice->m_enabled; }

// Wider than the SPRITE_KIND_BITMAP test in Sprite_DrawPart and Sprite_DrawGeneral: it lets
// through any kind that is neither vector nor skeleton.
bool DrawsBitmaps(const CSprite* sprite) {
    return sprite->m_kind != SPRITE_KIND_VECTOR && sprite->m_kind != SPRITE_KIND_SKELETON;
}

bool IsVector(const CSprite* sprite) { return sprite->m_kind == SPRITE_KIND_VECTOR; }

// The index is not range-checked, so it must already have gone through Sprite_WrapFrame for this
// sprite's frame count.
TPageEntry* FrameEntry(const CSprite* sprite, int32_t frame) {
    return sprite->m_frames != nullptr ? sprite->m_frames[frame] : nullptr;
}

// The code is printed directly after the word "sprite", which is why callers pass it with a
// leading space: " (7)" gives "sprite (7) name". The number tells which routine failed.
void ReportFailure(const CSprite* sprite, const char* code) {
    OutputConsole->Output("Error attempting to draw sprite%s %s\n", code, sprite->m_name != nullptr ? sprite->m_name : "");
}

// Returns void so that the void routines can refuse and leave in one return statement.
void RefuseNineSlice() {
    ReportRuntimeError("This function can't be used to draw sprites that have nine-slice drawing enabled");
}

// The bitmap frame about its origin, the angle in degrees.
bool DrawFrameQuad(const CSprite* sprite, int32_t frame, float originX, float originY, float x, float y, float xScale,
                   float yScale, float angle, uint32_t colour, float alpha) {
    return TPageEntry_Draw(FrameEntry(sprite, frame), originX, originY, x, y, xScale, yScale, angle * kDegreesToRadians,
                           colour, alpha);
}

float Origin(int32_t value) { return static_cast<float>(value); }

float Size(int32_t value) { return static_cast<float>(value); }

// The nine slices over the frame's box at that scale, about the origin.
void DrawNineSliceScaled(CSprite* sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                         uint32_t colour, float alpha) {
    // A negative scale gives a negative size: width 32 at scale -2 asks for -64. The final false
    // goes with a position that places the origin; Sprite_DrawStretched, whose position is a
    // corner, passes true.
    NineSlice_Draw(sprite->m_nineSlice, x, y, Size(sprite->m_width) * xScale, Size(sprite->m_height) * yScale, angle,
                   colour, alpha, frame, sprite, false);
}

// A vector frame as drawn without a transform: white, opaque whatever the draw alpha.
void DrawVectorUnscaled(CSprite* sprite, int32_t frame, float x, float y) {
    Sprite_DrawVectorFrame(sprite, frame, Origin(sprite->m_originX), Origin(sprite->m_originY), x, y, 1.0f, 1.0f, 0.0f,
                           0xFFFFFFFFu, 1.0f);
}

bool IsSkeleton(const CSprite* sprite) { return sprite->m_kind == SPRITE_KIND_SKELETON; }

// Two fmodf steps into [0, modulus); kept as it is for a modulus of 0 or less.
float WrapSkeletonFrame(float value, float modulus) {
    // Written as a negated comparison so that a NaN modulus also returns the value untouched.
    if (!(modulus > 0.0f)) return value;
    // Adding the modulus lifts a negative remainder, and the outer step brings a sum that reached
    // the modulus back to 0. With modulus 4, -1 goes to -1, 3, 3, and 8 goes to 0, 4, 0.
    return std::fmod(std::fmod(value, modulus) + modulus, modulus);
}

float GameFps() { return static_cast<float>(FrameTimer_GetFPS(&GameSpeedTimer)); }

// The frame value a sprite draw hands a skeleton: wrapped by the animation of the instance being
// drawn when it has a skeleton state; else wrapped into the first animation at the sprite's speed
// and counted at the game's frame rate.
float SkeletonFrameValue(const CSprite* sprite, float frame) {
    // A current instance without a skeleton state falls through to the count by the sprite's own
    // speed.
    if (CInstance* drawn = Draw_CurrentInstance()) {
        if (const CSkeletonInstance* state = drawn->GetSkeletonInstance())
            return WrapSkeletonFrame(frame, state->GetAnimationFrames(sprite, 0));
    }
    const SkSkeletonData* data = sprite->m_skeleton->Data();
    // Without data or animations the duration is 0, so the wrap below leaves the frame as it came
    // and only the multiplication by the game's rate applies.
    const float duration = data != nullptr && !data->animations.empty() ? data->animations[0]->duration : 0.0f;
    const float speed = sprite->m_playbackSpeedType == 1 ? GameFps() : sprite->m_playbackSpeed;
    // Speed times duration is the animation's length in sprite frames. At speed 15 and 2 seconds
    // that is 30, so frame 32 wraps to 2, and at 60 game frames a second the result is 120.
    return WrapSkeletonFrame(frame, speed * duration) * GameFps();
}

// An instance's image index as the frame value of its skeleton.
float InstanceSkeletonFrame(const CSprite* sprite, CInstance* instance) {
    // An instance without a skeleton state counts 0 frames, which makes WrapSkeletonFrame hand
    // back the image index unwrapped. The instance must not be null.
    const CSkeletonInstance* state = instance->GetSkeletonInstance();
    const float frames = state != nullptr ? state->GetAnimationFrames(sprite, 0) : 0.0f;
    return WrapSkeletonFrame(instance->GetImageIndex(), frames);
}

// The skeleton of an instance's sprite drawn with the instance as the one being drawn, and none
// afterwards, however the draw is left.
void DrawInstanceSkeleton(CSprite* sprite, CInstance* instance, float xScale, float yScale, float angle,
                          uint32_t colour, float alpha) {
    const float frame = InstanceSkeletonFrame(sprite, instance);
    // Has to be a named object: its lifetime spans the draw below, whereas a temporary would end
    // before SkeletonSprite_Draw looked for the current instance.
    const DrawInstanceScope drawing(instance, nullptr);
    SkeletonSprite_Draw(*sprite->m_skeleton, frame, instance->i_x, instance->i_y, xScale, yScale, angle, colour, alpha);
}

} // namespace

// The slow path behind Sprite_WrapFrame, for frames outside the range. With 4 frames, 5.7 floors
// to 5 and gives 1, while -0.5 floors to -1, keeps that remainder and gives 3.
int32_t Sprite_WrapFrameOutside(float frame, int32_t count) {
    // Keeps a count of 0 away from fmod, whose NaN could not be converted to an integer. The 0
    // returned is then no valid frame, so callers rule out empty sprites themselves.
    if (count <= 0) return 0;
    const double whole = std::floor(static_cast<double>(frame));
    // NaN and infinite frames draw frame 0.
    if (!std::isfinite(whole)) return 0;
    // The remainder is taken in double before the conversion, because a large float such as 1e20
    // does not fit an int32_t.
    const double wrapped = std::fmod(whole, static_cast<double>(count));
    return static_cast<int32_t>(wrapped < 0 ? wrapped + count : wrapped);
}

// The bounds are minimum x, minimum y, maximum x, maximum y, and a circle that just touches them
// counts as visible. Each side is tested on its own, so a circle beyond a corner can pass without
// meeting the box: with maxima of 100, one at (108, 108) of radius 10 passes though the corner is
// about 11.3 away. The test may therefore draw too much near corners.
bool Sprite_CircleVisible(float cx, float cy, float radius) {
    const float* world = GR_SpriteCullWorld();
    if (world == nullptr) return true;
    if (radius >= world[0] - cx && radius >= cx - world[2] && radius >= world[1] - cy && radius >= cy - world[3])
        return true;
    // Reached only when the test above failed; a 3-D camera overrules that result.
    const CCamera* camera = g_Rooms.cameras.GetActiveCamera();
    return g_GameHeader.newerFormat && camera != nullptr && !camera->Is2D();
}

void Sprite_Draw(CSprite* sprite, float frame, float x, float y, float xScale, float yScale, float angle,
                 uint32_t colour, float alpha) {
    KESTLE_PROFILE_SCOPE(PROFILE_SPRITE_DRAW);
    // Must stay first, since everything after it dereferences the sprite and relies on at least
    // one frame.
    if (SkipsFrame(sprite, frame)) return;
    // Used by the vector and bitmap paths only. A skeleton gets the unwrapped frame, which
    // SkeletonFrameValue wraps by animation length instead.
    const int32_t i = Sprite_WrapFrame(frame, sprite->m_frameCount);
    const float radius = static_cast<float>(sprite->m_boundingRadius);
    // The circle is centred on the origin's position, so the angle plays no part. Taking the
    // larger absolute scale covers both axes and mirrored sprites: radius 20 at scales -3 and 1
    // tests 60.
    if (sprite->m_kind != SPRITE_KIND_SKELETON &&
        !Sprite_CircleVisible(x, y, std::max(std::fabs(radius * xScale), std::fabs(radius * yScale))))
        return;
    if (IsVector(sprite))
        return Sprite_DrawVectorFrame(sprite, i, Origin(sprite->m_originX), Origin(sprite->m_originY), x, y, xScale,
                                      yScale, angle, colour, alpha);
    if (IsSkeleton(sprite)) {
        // A skeleton sprite without skeleton data draws nothing and prints no error; the return
        // below keeps it off the bitmap path either way.
        if (sprite->m_skeleton != nullptr)
            SkeletonSprite_Draw(*sprite->m_skeleton, SkeletonFrameValue(sprite, frame), x, y, xScale, yScale, angle,
                                colour, alpha);
        return;
    }
    if (!DrawsBitmaps(sprite)) return;
    if (NineSliced(sprite)) return DrawNineSliceScaled(sprite, i, x, y, xScale, yScale, angle, colour, alpha);
    if (!DrawFrameQuad(sprite, i, Origin(sprite->m_originX), Origin(sprite->m_originY), x, y, xScale, yScale, angle,
                       colour, alpha))
        ReportFailure(sprite, "");
}

void Sprite_DrawSimple(CSprite* sprite, int32_t frame, float x, float y) {
    KESTLE_PROFILE_SCOPE(PROFILE_SPRITE_DRAW_SIMPLE);
    if (SkipsFrame(sprite, static_cast<float>(frame))) return;
    if (sprite->m_kind != SPRITE_KIND_SKELETON &&
        !Sprite_CircleVisible(x, y, static_cast<float>(sprite->m_boundingRadius)))
        return;
    const int32_t i = Sprite_WrapFrame(static_cast<float>(frame), sprite->m_frameCount);
    if (IsVector(sprite)) return DrawVectorUnscaled(sprite, i, x, y);
    if (IsSkeleton(sprite)) {
        // Unlike Sprite_Draw, this passes the index wrapped by the sprite's frame count, not a
        // value counted along the animation.
        if (sprite->m_skeleton != nullptr)
            SkeletonSprite_Draw(*sprite->m_skeleton, static_cast<float>(i), x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
        return;
    }
    if (!DrawsBitmaps(sprite)) return;
    if (NineSliced(sprite)) return DrawNineSliceScaled(sprite, i, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
    // With no scale or rotation the origin reduces to a shift of the top left corner: x 100 with
    // origin 16 draws at 84.
    if (!TPageEntry_DrawSimple(FrameEntry(sprite, i), x - Origin(sprite->m_originX), y - Origin(sprite->m_originY)))
        ReportFailure(sprite, " (7)");
}

// Tests only for frames, so a negative image index is drawn even when the sprite has a sequence.
// Truncation also differs from the floor in Sprite_Draw: index -0.5 shows frame 0 here, where the
// floor would give the last frame.
void Sprite_DrawInstance(CSprite* sprite, CInstance* instance) {
    KESTLE_PROFILE_SCOPE(PROFILE_SPRITE_DRAW);
    if (!HasFrames(sprite) || instance == nullptr) return;
    const float xScale = instance->i_imagescalex, yScale = instance->i_imagescaley;
    const float radius = static_cast<float>(sprite->m_boundingRadius);
    if (sprite->m_kind != SPRITE_KIND_SKELETON &&
        !Sprite_CircleVisible(instance->i_x, instance->i_y,
                              std::max(std::fabs(radius * xScale), std::fabs(radius * yScale))))
        return;
    // The image index truncated toward zero, then wrapped.
    const int32_t i = Sprite_WrapFrame(std::trunc(instance->GetImageIndex()), sprite->m_frameCount);
    if (IsVector(sprite))
        return Sprite_DrawVectorFrame(sprite, i, Origin(sprite->m_originX), Origin(sprite->m_originY), instance->i_x,
                                      instance->i_y, xScale, yScale, instance->i_imageangle, instance->i_imageblend,
                                      instance->i_imagealpha);
    if (IsSkeleton(sprite)) {
        if (sprite->m_skeleton != nullptr)
            DrawInstanceSkeleton(sprite, instance, xScale, yScale, instance->i_imageangle, instance->i_imageblend,
                                 instance->i_imagealpha);
        return;
    }
    if (!DrawsBitmaps(sprite)) return;
    if (NineSliced(sprite))
        return DrawNineSliceScaled(sprite, i, instance->i_x, instance->i_y, xScale, yScale, instance->i_imageangle,
                                   instance->i_imageblend, instance->i_imagealpha);
    if (!DrawFrameQuad(sprite, i, Origin(sprite->m_originX), Origin(sprite->m_originY), instance->i_x, instance->i_y,
                       xScale, yScale, instance->i_imageangle, instance->i_imageblend, instance->i_imagealpha))
        ReportFailure(sprite, " (3)");
}

// Takes only position and image index from the instance; its scale, angle, blend and alpha are
// ignored.
void Sprite_DrawInstanceSimple(CSprite* sprite, CInstance* instance) {
    KESTLE_PROFILE_SCOPE(PROFILE_SPRITE_DRAW_SIMPLE);
    // A separate null test is needed because the culling below reads the sprite before HasFrames
    // is asked.
    if (sprite == nullptr || instance == nullptr) return;
    if (sprite->m_kind != SPRITE_KIND_SKELETON &&
        !Sprite_CircleVisible(instance->i_x, instance->i_y, static_cast<float>(sprite->m_boundingRadius)))
        return;
    // Must precede the wrap, which returns 0 for an empty sprite and would send FrameEntry to an
    // element that does not exist.
    if (!HasFrames(sprite)) return;
    const int32_t i = Sprite_WrapFrame(std::trunc(instance->GetImageIndex()), sprite->m_frameCount);
    if (IsVector(sprite)) return DrawVectorUnscaled(sprite, i, instance->i_x, instance->i_y);
    if (IsSkeleton(sprite)) {
        // Drawn at unit scale, but still through the instance, so its own animation state supplies
        // the pose.
        if (sprite->m_skeleton != nullptr) DrawInstanceSkeleton(sprite, instance, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
        return;
    }
    if (!DrawsBitmaps(sprite)) return;
    if (NineSliced(sprite))
        return DrawNineSliceScaled(sprite, i, instance->i_x, instance->i_y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
    if (!TPageEntry_DrawSimple(FrameEntry(sprite, i), instance->i_x - Origin(sprite->m_originX),
                               instance->i_y - Origin(sprite->m_originY)))
        ReportFailure(sprite, " (9)");
}

void Sprite_DrawStretched(CSprite* sprite, int32_t frame, float x, float y, float width, float height,
                          uint32_t colour, float alpha) {
    // The negated comparisons turn away a NaN size as well as one of 0 or less.
    if (SkipsFrame(sprite, static_cast<float>(frame)) || !(width > 0.0f) || !(height > 0.0f)) return;
    // The sprite's size is the divisor below, so 0 has to be stopped here. Skeletons are not
    // stretched at all.
    if (sprite->m_width <= 0 || sprite->m_height <= 0 || sprite->m_kind == SPRITE_KIND_SKELETON) return;
    const int32_t i = Sprite_WrapFrame(static_cast<float>(frame), sprite->m_frameCount);
    // Stretching a sprite 50 wide to 200 gives scale 4. The origin is passed as 0 in the calls
    // below, which makes x and y the top left corner of the result.
    const float xScale = width / static_cast<float>(sprite->m_width);
    const float yScale = height / static_cast<float>(sprite->m_height);
    if (IsVector(sprite))
        return Sprite_DrawVectorFrame(sprite, i, 0.0f, 0.0f, x, y, xScale, yScale, 0.0f, colour, alpha);
    // Nine slices take the target size itself rather than a scale.
    if (NineSliced(sprite))
        return NineSlice_Draw(sprite->m_nineSlice, x, y, width, height, 0.0f, colour, alpha, i, sprite, true);
    if (!DrawFrameQuad(sprite, i, 0.0f, 0.0f, x, y, xScale, yScale, 0.0f, colour, alpha)) ReportFailure(sprite, " (10)");
}

void Sprite_DrawPart(CSprite* sprite, int32_t frame, float left, float top, float width, float height, float x,
                     float y, float xScale, float yScale, uint32_t colour, float alpha) {
    // The kind is tested before the nine-slice refusal, so a sprite of another kind returns
    // silently instead of raising the runtime error.
    if (SkipsFrame(sprite, static_cast<float>(frame)) || sprite->m_kind != SPRITE_KIND_BITMAP) return;
    if (NineSliced(sprite)) return RefuseNineSlice();
    const int32_t i = Sprite_WrapFrame(static_cast<float>(frame), sprite->m_frameCount);
    if (!TPageEntry_DrawPart(FrameEntry(sprite, i), left, top, width, height, x, y, xScale, yScale, 0.0f, colour,
                             alpha))
        ReportFailure(sprite, " (12)");
}

void Sprite_DrawGeneral(CSprite* sprite, int32_t frame, float left, float top, float width, float height, float x,
                        float y, float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                        uint32_t colour3, uint32_t colour4, float alpha) {
    if (SkipsFrame(sprite, static_cast<float>(frame)) || sprite->m_kind != SPRITE_KIND_BITMAP) return;
    const float radians = angle * kDegreesToRadians;
    // One scale, the larger, serves both axes of the culling circle. For positive scales the box
    // it gives contains the real one, so the circle does too.
    const float scale = std::max(xScale, yScale);
    const float c = std::cos(radians), s = std::sin(radians);
    // Centre of the part after turning about its top left corner (x, y), with y pointing down and
    // positive angles counter-clockwise. At 90 degrees, a 40 by 20 part at scale 1 has its centre
    // at x + 10, y - 20.
    const float cx = x + (c * width / 2.0f + s * height / 2.0f) * scale;
    const float cy = y - (s * width / 2.0f - c * height / 2.0f) * scale;
    // The radius is half the scaled diagonal: 30 by 40 at scale 2 gives 50. A nine-sliced sprite
    // culled here never reaches the refusal below.
    if (!Sprite_CircleVisible(cx, cy, std::sqrt(width * width + height * height) * scale / 2.0f)) return;
    if (NineSliced(sprite)) return RefuseNineSlice();
    const int32_t i = Sprite_WrapFrame(static_cast<float>(frame), sprite->m_frameCount);
    if (!TPageEntry_DrawGeneral(FrameEntry(sprite, i), left, top, width, height, x, y, xScale, yScale, radians, colour1,
                                colour2, colour3, colour4, alpha))
        ReportFailure(sprite, " (14)");
}

void Sprite_DrawPos(CSprite* sprite, int32_t frame, const float cornerX[4], const float cornerY[4], uint32_t colour,
                    float alpha) {
    if (SkipsFrame(sprite, static_cast<float>(frame))) return;
    if (NineSliced(sprite)) return RefuseNineSlice();
    // There is no test of the kind here; a sprite without a frame array leaves quietly instead of
    // handing the quad a null entry and perhaps printing an error.
    if (sprite->m_frames == nullptr) return;
    const int32_t i = Sprite_WrapFrame(static_cast<float>(frame), sprite->m_frameCount);
    if (!TPageEntry_DrawPos(FrameEntry(sprite, i), cornerX, cornerY, colour, alpha)) ReportFailure(sprite, " (5)");
}

void Sprite_DrawTiled(CSprite* sprite, int32_t frame, float x, float y, float xScale, float yScale,
                      bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                      float areaHeight, uint32_t colour, float alpha) {
    if (SkipsFrame(sprite, static_cast<float>(frame))) return;
    // The vector path comes before the nine-slice refusal and passes the frame on unwrapped, along
    // with the area, which the bitmap path does not use.
    if (IsVector(sprite))
        return Sprite_DrawVectorTiled(sprite, frame, x, y, xScale, yScale, tileHorizontally, tileVertically, areaLeft,
                                      areaTop, areaWidth, areaHeight, colour, alpha);
    if (NineSliced(sprite)) return RefuseNineSlice();
    const int32_t i = Sprite_WrapFrame(static_cast<float>(frame), sprite->m_frameCount);
    // The page quads tile over what can be seen, which lies inside the area.
    if (!TPageEntry_DrawTiled(FrameEntry(sprite, i), Origin(sprite->m_originX), Origin(sprite->m_originY), x, y,
                              xScale, yScale, tileHorizontally, tileVertically, colour, alpha))
        ReportFailure(sprite, " (16)");
}
