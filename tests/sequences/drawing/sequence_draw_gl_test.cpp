/*
 * Draws sequence elements into a 64 x 64 target and checks the pixels that come back. Each test
 * makes sprites from generated texels, builds a sequence of tracks and keys, places it as an
 * element on a layer, puts the playback head where it wants it and draws. The evaluation at the
 * head fills in what the draw uses, so tracks have to be complete before Place or SetHead is
 * called. Derived fixtures add clip masks and text. Several tests also check that drawing leaves
 * the matrices, stencil states, text settings and stacks as it found them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/font.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/embedded_textures.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/room_draw/layer_draw.h"
#include "draw/text/text_paragraphs.h"
#include "draw/text/text_state.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_create.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "sequences/curve_test_support.h"
#include "sequences/drawing/sequence_draw.h"
#include "sequences/drawing/stencil_masks.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_playback.h"
#include "sequences/playback/sequence_stack.h"
#include "sequences/sequence.h"
#include "sequences/sequence_track_support.h"
#include "sequences/sequences_state.h"
#include "support/gl_frame_fixture.h"

namespace {

constexpr int32_t kSide = 64;
constexpr uint32_t kBackground = Rgba(0, 0, 0);
constexpr uint32_t kRed = Rgba(255, 0, 0);
constexpr uint32_t kGreen = Rgba(0, 255, 0);
constexpr uint32_t kBlue = Rgba(0, 0, 255);
constexpr uint32_t kWhite = Rgba(255, 255, 255);
constexpr uint32_t kClear = Rgba(0, 0, 0, 0);
// Covers the whole target, so culling does not remove anything drawn inside it.
constexpr float kCull[4] = {0, 0, kSide, kSide};

// A texel of a sprite frame: frame f's pixel (x, y) as bytes red, green, blue, alpha.
using TexelOf = std::function<uint32_t(int32_t frame, int32_t x, int32_t y)>;

// A sprite over a page of its own (frames side by side), one sequence element on a layer of a
// room of its own, drawn onto a 64 x 64 target of black under its 2-D view.
class SequenceDrawPixels : public GlFrameTest {
  protected:
    // The graphics fixture comes up first because the clear at the end and the textures made later
    // need the device. The frame timer is global, so it is saved before being set to a fixed 60
    // frames per second.
    void SetUp() override {
        GlFrameTest::SetUp();
        TestGameRoots();
        Sequence_FreeAll();
        Layer_ResetState();
        m_timer = GameSpeedTimer;
        FrameTimer_SetFPS(&GameSpeedTimer, 60);
        Draw_ResetColour();
        m_room = new CRoom();
        m_layer = Layer_Create(m_room, 0, "seq");
        StartFrame(kSide, kSide);
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
    }
    // Takes things down in order of dependence: the elements leave the room before it is deleted,
    // and the sprites are deleted while the device is still up. The saved timer goes back last,
    // with the drawing colour.
    void TearDown() override {
        Layer_ReleaseRoomElements(m_room);
        delete m_room;
        Layer_ResetState();
        Sequence_FreeAll();
        for (int32_t index : m_sprites)
            Sprite_Delete(index);
        GlFrameTest::TearDown();
        GameSpeedTimer = m_timer;
        Draw_ResetColour();
    }

    // A sprite of `frames` frames of w x h texels, its origin at (ox, oy).
    int32_t MakeSprite(int32_t frames, int32_t w, int32_t h, const TexelOf& texel, int32_t ox = 0,
                       int32_t oy = 0) {
        // Frames lie side by side on one page, so a row of the page is frames * w texels long.
        // With four 8 x 8 frames, texel (1, 3) of frame 2 is at 3 * 32 + 2 * 8 + 1 = 113.
        std::vector<uint32_t> pixels(static_cast<size_t>(frames * w * h));
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    pixels[static_cast<size_t>(y * w * frames + f * w + x)] = texel(f, x, y);
        const int32_t page =
            Texture_CreateFromData(frames * w, h, reinterpret_cast<const uint8_t*>(pixels.data()),
                                   static_cast<uint32_t>(pixels.size() * 4));
        EXPECT_GE(page, 0);
        m_pages.push_back(page);
        // Each sprite's entries are a heap array of their own. When the outer vector grows it
        // moves only the owning pointers, so the addresses stored in m_frames stay valid. The
        // arrays are freed with the fixture, after TearDown has deleted the sprites.
        auto& entries = m_frameEntries.emplace_back(std::make_unique<TPageEntry[]>(static_cast<size_t>(frames)));
        const int32_t index = Sprite_AddEmpty();
        m_sprites.push_back(index);
        CSprite* sprite = Sprite_Data(index);
        sprite->m_frames = new TPageEntry*[static_cast<size_t>(frames)];
        for (int32_t f = 0; f < frames; ++f) {
            // Page entries hold 16-bit numbers, so a page of frames * w texels has to stay below
            // 32768 across.
            const auto s16 = [](int32_t v) { return static_cast<int16_t>(v); };
            entries[static_cast<size_t>(f)] =
                TPageEntry{s16(f * w), 0, s16(w), s16(h), 0, 0, s16(w), s16(h), s16(w), s16(h), s16(page)};
            sprite->m_frames[f] = &entries[static_cast<size_t>(f)];
        }
        sprite->m_frameCount = frames;
        sprite->m_width = w;
        sprite->m_height = h;
        sprite->m_originX = ox;
        sprite->m_originY = oy;
        sprite->m_boundingRadius = Sprite_BoundingRadius(w, h, ox, oy);
        // One image per game frame; the test of keys and frames overwrites the speed to run images
        // at other rates.
        sprite->m_playbackSpeed = 1;
        sprite->m_playbackSpeedType = 1;
        return index;
    }
    int32_t SolidSprite(int32_t w, int32_t h, uint32_t colour) {
        return MakeSprite(1, w, h, [colour](int32_t, int32_t, int32_t) { return colour; });
    }

    // The speed defaults to 0 so that an update evaluates the tracks without moving the head.
    // Tests that need a running sequence pass a speed.
    CSequence* NewSequence(float length, float speed = 0, int32_t speedType = 1) {
        CSequence* sequence = g_Sequences.sequences.CreateSequence();
        sequence->m_loopmode = SEQUENCE_PLAY_ONCE;
        sequence->m_length = length;
        sequence->m_playbackSpeed = speed;
        sequence->m_playbackSpeedType = speedType;
        return sequence;
    }

  public:
    // A graphic track of the sprite, one key over the frames given, at its place in the list:
    // tracks added later come first.
    static CSequenceGraphicTrack* AddGraphic(CSequenceBaseTrack* parent, CSequence* sequence, int32_t sprite,
                                             float frame = 0, float length = 0, bool stretch = true) {
        auto* track = NewTrack<CSequenceGraphicTrack>();
        // The key names its sprite by index, so the sprite has to be made before the track.
        AddKey(track, frame, length, stretch)->m_spriteIndex = sprite;
        // With a parent the track becomes its child; without one it joins the sequence's top
        // level.
        if (parent != nullptr)
            parent->AddSubTrack(track);
        else
            sequence->AddTrack(track);
        return track;
    }

  protected:
    // The sequence placed as an element, evaluated once at the head (its playback speed is 0, so
    // the head stays where it is put).
    CLayerSequenceElement* Place(CSequence* sequence, float head = 0, float previous = -1) {
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->m_sequenceIndex = sequence->m_id;
        Layer_AddElement(m_room, m_layer, element, true);
        m_element = element;
        // A negative previous head means "the same as the head", so most tests need not give one.
        SetHead(head, previous < 0 ? head : previous);
        return element;
    }
    // The instance is looked up by id on each call and may be missing, which SetHead checks before
    // using it.
    CSequenceInstance* Instance() { return g_Sequences.sequences.GetInstance(m_element->m_instanceId); }
    // The head at `head`, having come from `previous`, and the tracks evaluated there.
    void SetHead(float head, float previous) {
        // A failed ASSERT leaves only this function and not the calling test, which would go on
        // with a head that was never set.
        CSequenceInstance* instance = Instance();
        ASSERT_NE(instance, nullptr);
        instance->m_headPosition = head;
        Sequence_UpdateAll(&g_Sequences.sequences, m_room);
        // The previous position and direction are written after the update, so that the draw sees
        // the values asked for and not those the update left behind. A head equal to the previous
        // one counts as moving forward.
        instance->m_previousHeadPosition = previous;
        instance->m_headDirection = head < previous ? -1.0f : 1.0f;
    }
    std::vector<uint32_t> Draw() {
        // Cleared on each call, so that a picture never holds pixels of the case before it.
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
        Room_DrawSequence(kCull, m_layer, m_element);
        return Screen();
    }
    static uint32_t At(const std::vector<uint32_t>& screen, int32_t x, int32_t y) {
        // The screen is stored row by row, so pixel (x, y) is at y * 64 + x.
        return screen[static_cast<size_t>(y * kSide + x)];
    }

    CFrameTimer m_timer{};
    CRoom* m_room = nullptr;
    CLayer* m_layer = nullptr;
    CLayerSequenceElement* m_element = nullptr;
    std::vector<int32_t> m_sprites;
    std::vector<std::unique_ptr<TPageEntry[]>> m_frameEntries;
};

// A 4 x 2 sprite whose every texel has its own colour.
uint32_t PatternTexel(int32_t, int32_t x, int32_t y) {
    // Red takes the values 20, 80, 140 and 200 across and green 30 and 230 down, so the eight
    // texels all differ and a mirrored or swapped axis shows up.
    return Rgba(60 * x + 20, 200 * y + 30, 90);
}

// The sprite's texel centres carried to the screen by: the track at `position`, minus the
// sequence's origin, scaled, turned counter-clockwise on screen by the angle and placed at the
// element's position, the layer's offset added to the sprite's place.
TEST_F(SequenceDrawPixels, TheElementPlacesScalesAndTurnsTheSequence) {
    const struct {
        const char* what;
        float x, y, angle, xscale, yscale, originX, originY, trackX, trackY, layerX, layerY;
    } cases[] = {
        {"at (0, 0), unturned and unscaled", 0, 0, 0, 1, 1, 0, 0, 4, 6, 0, 0},
        {"turned by 90 degrees about its origin point, which lands on the element", 32, 32, 90, 1, 1, 0, 0, 0,
         0, 0, 0},
        {"an origin of (8, 8) placed at (40, 40)", 40, 40, 0, 1, 1, 8, 8, 8, 8, 0, 0},
        {"scaled across", 10, 10, 0, 3, 2, 0, 0, 0, 0, 0, 0},
        {"the layer's offset moves the sprite", 0, 0, 0, 1, 1, 0, 0, 2, 2, 20, 10},
    };
    const int32_t sprite = MakeSprite(1, 4, 2, PatternTexel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSequence* sequence = NewSequence(10);
        sequence->m_xorigin = c.originX;
        sequence->m_yorigin = c.originY;
        auto* track = AddGraphic(nullptr, sequence, sprite);
        AddParameter(track, TRACK_PARAM_POSITION, {c.trackX, c.trackY});
        CLayerSequenceElement* element = Place(sequence);
        element->m_x = c.x;
        element->m_y = c.y;
        element->m_angle = c.angle;
        element->m_xscale = c.xscale;
        element->m_yscale = c.yscale;
        m_layer->m_x = c.layerX;
        m_layer->m_y = c.layerY;
        // The world matrix is compared before and after the draw, and the sequence stack must be
        // empty again: whatever transform the element sets up has to be undone, or later drawing
        // would be displaced.
        Matrix44 before, after;
        GR_GetMatrix(kMatrixWorld, &before);
        const std::vector<uint32_t> screen = Draw();
        GR_GetMatrix(kMatrixWorld, &after);
        EXPECT_EQ(std::vector<float>(before.m, before.m + 16), std::vector<float>(after.m, after.m + 16));
        EXPECT_EQ(SequenceStack_Count(), 0);
        const double a = c.angle * 3.14159265358979 / 180.0;
        for (int32_t v = 0; v < 2; ++v)
            for (int32_t u = 0; u < 4; ++u) {
                // Works out where the centre of texel (u, v) should land. For the turned case,
                // texel (0, 0) has its centre at (0.5, 0.5); at 90 degrees that becomes 32 + 0.5
                // across and 32 - 0.5 down, so pixel (32, 31). Centres are used so that rounding
                // cannot push a probe over a texel's edge.
                const double lx = (u + 0.5 + c.layerX + c.trackX - c.originX) * c.xscale;
                const double ly = (v + 0.5 + c.layerY + c.trackY - c.originY) * c.yscale;
                const double sx = c.x + lx * std::cos(a) + ly * std::sin(a);
                const double sy = c.y - lx * std::sin(a) + ly * std::cos(a);
                EXPECT_EQ(
                    At(screen, static_cast<int32_t>(std::floor(sx)), static_cast<int32_t>(std::floor(sy))),
                    PatternTexel(0, u, v))
                    << "texel " << u << ", " << v;
            }
        // The layer is shared by all cases, so its offset and elements are cleared before the next
        // one.
        m_layer->m_x = m_layer->m_y = 0;
        Layer_ReleaseRoomElements(m_room);
    }
}

// Frame f of the four-frame sprite is solid in colour f.
const uint32_t kFrameColours[4] = {Rgba(250, 10, 10), Rgba(10, 250, 10), Rgba(10, 10, 250),
                                   Rgba(250, 250, 10)};

// Checks which key is active at a head position and which image of the sprite it shows. The sprite
// has a different colour for each frame, so a single pixel tells the image.
TEST_F(SequenceDrawPixels, KeysAndFramesByHead) {
    const int32_t frames = MakeSprite(4, 8, 8, [](int32_t f, int32_t, int32_t) { return kFrameColours[f]; });
    const int32_t first = SolidSprite(8, 8, kRed), second = SolidSprite(8, 8, kGreen),
                  third = SolidSprite(8, 8, kBlue);
    struct Case {
        const char* what;
        float length, head, previous;
        std::function<void(SequenceDrawPixels*, CSequence*)> build;
        uint32_t expected;
    };
    const auto oneKey = [frames](float frame, float length, float speed, std::vector<float> imageIndex = {}) {
        // Everything is captured by value, because the function returned here runs after oneKey
        // and its parameters are gone.
        return [=](SequenceDrawPixels* test, CSequence* sequence) {
            auto* track = test->AddGraphic(nullptr, sequence, frames, frame, length, false);
            // The speed belongs to the shared sprite, so each case that uses this builder sets it
            // anew.
            Sprite_Data(frames)->m_playbackSpeed = speed;
            if (!imageIndex.empty()) AddParameter(track, TRACK_PARAM_IMAGE_INDEX, {imageIndex[0]});
        };
    };
    const auto stretching = [first, second, third](SequenceDrawPixels* test, CSequence* sequence) {
        // Stretching keys have length 0 and last until the next key begins, the last one to the
        // end of the sequence.
        auto* track = NewTrack<CSequenceGraphicTrack>();
        AddKey(track, 0, 0, true)->m_spriteIndex = first;
        AddKey(track, 10, 0, true)->m_spriteIndex = second;
        AddKey(track, 20, 0, true)->m_spriteIndex = third;
        sequence->AddTrack(track);
        (void)test;
    };
    // Images advanced by speed wrap around: six frames in at speed 1 gives 6 mod 4 = 2, and one
    // frame in at speed -1 gives 3. An image index set by parameter is limited instead, so 10
    // shows frame 3 and -2 shows frame 0, where wrapping would give frame 2 for both.
    const Case cases[] = {
        {"a key over 10 .. 19 at head 25 draws nothing", 30, 25, 25, oneKey(10, 10, 1), kBackground},
        // Ten frames into the key: frame 10 wraps to 2.
        {"the last key still draws at a head equal to the length", 20, 20, 20, oneKey(10, 10, 1),
         kFrameColours[2]},
        {"stretching keys: the first at 5", 30, 5, 5, stretching, kRed},
        {"the second at 15", 30, 15, 15, stretching, kGreen},
        {"the third at 25", 30, 25, 25, stretching, kBlue},
        {"frame 2 six frames into the key at speed 1", 30, 6, 5, oneKey(0, 20, 1), kFrameColours[2]},
        {"frame 3 one frame in at speed -1", 30, 1, 0, oneKey(0, 20, -1), kFrameColours[3]},
        {"an image index of 10 shows the last frame", 30, 1, 1, oneKey(0, 20, 1, {10}), kFrameColours[3]},
        {"an image index of -2 shows the first", 30, 1, 1, oneKey(0, 20, 1, {-2}), kFrameColours[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSequence* sequence = NewSequence(c.length);
        c.build(this, sequence);
        Place(sequence, c.head, c.previous);
        EXPECT_EQ(At(Draw(), 4, 4), c.expected);
        Layer_ReleaseRoomElements(m_room);
    }
}

// Tracks are listed last-added first.
TEST_F(SequenceDrawPixels, AnInvisibleTrackKeepsItsNodeAndADisabledOneHasNone) {
    // Blue is added first and so comes last in the list, after the disabled and the invisible
    // track. If either were counted wrongly among the evaluated nodes, blue would be drawn with
    // another track's position instead of at (40, 40).
    const int32_t red = SolidSprite(4, 4, kRed), green = SolidSprite(4, 4, kGreen),
                  blue = SolidSprite(4, 4, kBlue);
    CSequence* sequence = NewSequence(10);
    AddParameter(AddGraphic(nullptr, sequence, blue), TRACK_PARAM_POSITION, {40, 40});
    auto* invisible = AddGraphic(nullptr, sequence, green);
    AddParameter(invisible, TRACK_PARAM_POSITION, {20, 20});
    invisible->SetVisible(false);
    auto* disabled = AddGraphic(nullptr, sequence, red);
    AddParameter(disabled, TRACK_PARAM_POSITION, {0, 0});
    disabled->SetEnabled(false);
    Place(sequence);
    const std::vector<uint32_t> screen = Draw();
    EXPECT_EQ(At(screen, 41, 41), kBlue) << "the last track on its own node";
    EXPECT_EQ(At(screen, 21, 21), kBackground) << "nothing of the invisible one";
    EXPECT_EQ(At(screen, 1, 1), kBackground) << "nor of the disabled one";
}

// Colours are packed with red in the lowest byte, so 0xFF8080FF multiplies red by 1 and green and
// blue by about a half. In the second case the alpha is (1 + 1) * 0.75 = 1.5, which ends up
// opaque; limiting the sum to 1 first would leave 0.75. In the third, 0.75 of white over black is
// 191.
TEST_F(SequenceDrawPixels, NodeColourAndAlphaTintTheElement) {
    const struct {
        const char* what;
        uint32_t multiply, add;
        float elementAlpha;
        uint32_t expected;
    } cases[] = {
        {"a multiply of (1, 0.5, 0.5, 1) on white", 0xFF8080FFu, 0, 1, Rgba(255, 128, 128)},
        {"an alpha of 1 + 1 at element alpha 0.75 draws opaque", 0xFFFFFFFFu, 0xFF000000u, 0.75f, kWhite},
        {"without the add the element's alpha shows", 0xFFFFFFFFu, 0, 0.75f, Rgba(191, 191, 191)},
    };
    const int32_t white = SolidSprite(8, 8, kWhite);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSequence* sequence = NewSequence(10);
        auto* track = AddGraphic(nullptr, sequence, white);
        auto* multiply = NewTrack<CSequenceColorTrack>();
        multiply->m_subType = TRACK_PARAM_BLEND_MULTIPLY;
        AddKey(multiply, 0, 0, true)->m_colour = c.multiply;
        track->AddSubTrack(multiply);
        auto* add = NewTrack<CSequenceColorTrack>();
        add->m_subType = TRACK_PARAM_BLEND_ADD;
        AddKey(add, 0, 0, true)->m_colour = c.add;
        track->AddSubTrack(add);
        // The element's alpha is set after the tracks were evaluated, which works because it is
        // read when the element is drawn.
        Place(sequence)->m_alpha = c.elementAlpha;
        const uint32_t got = At(Draw(), 3, 3);
        // Only red, green and blue are compared, each with one step of slack for rounding during
        // blending.
        for (int32_t channel = 0; channel < 3; ++channel) {
            const int32_t want = static_cast<int32_t>((c.expected >> (8 * channel)) & 0xFF);
            EXPECT_NEAR(static_cast<int32_t>((got >> (8 * channel)) & 0xFF), want, 1)
                << "channel " << channel;
        }
        Layer_ReleaseRoomElements(m_room);
    }
}

// The room's Draw pass reaches a sequence element through the layer walk, on a visible layer only.
TEST_F(SequenceDrawPixels, TheLayerWalkDrawsSequenceElements) {
    const int32_t red = SolidSprite(4, 4, kRed);
    CSequence* sequence = NewSequence(10);
    AddParameter(AddGraphic(nullptr, sequence, red), TRACK_PARAM_POSITION, {10, 10});
    Place(sequence);
    // The walk goes through the current room, so the test's room takes its place for the time
    // being. It has to be put back afterwards, because TearDown deletes that room.
    CRoom* saved = Room_Current();
    Room_SetCurrent(m_room);
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible layer" : "hidden layer");
        m_layer->m_visible = visible ? 1 : 0;
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
        Room_DrawLayers(kCull);
        EXPECT_EQ(At(Screen(), 11, 11), visible ? kRed : kBackground);
    }
    Room_SetCurrent(saved);
}

// A nested sequence draws at its key's place in time, its tracks at their own positions.
TEST_F(SequenceDrawPixels, ANestedSequenceDrawsItsTracksAtItsOwnHead) {
    // The nesting key covers outer frames 10 to 19 and the inner sequence starts with it. Outer
    // head 12 is inner head 2, inside the red key, and 17 is inner head 7, inside the green one.
    // At 5 and 25 the key is not active and nothing shows.
    const int32_t red = SolidSprite(4, 4, kRed), green = SolidSprite(4, 4, kGreen);
    // The inner sequence has speed 1 so that its time passes with the outer head; the outer one
    // keeps speed 0 and is moved by hand.
    CSequence* inner = NewSequence(10, 1, 1);
    auto* early = NewTrack<CSequenceGraphicTrack>();
    AddKey(early, 0, 5, false)->m_spriteIndex = red;
    AddKey(early, 5, 5, false)->m_spriteIndex = green;
    inner->AddTrack(early);
    CSequence* outer = NewSequence(40);
    auto* nesting = NewTrack<CSequenceSequenceTrack>();
    // The key refers to the nested sequence by its id in the table.
    AddKey(nesting, 10, 10, false)->m_sequence = inner->m_id;
    outer->AddTrack(nesting);
    AddParameter(nesting, TRACK_PARAM_POSITION, {20, 20});
    const struct {
        float head;
        uint32_t expected;
    } cases[] = {{5, kBackground}, {12, kRed}, {17, kGreen}, {25, kBackground}};
    Place(outer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        // Each case moves the head of the one placed element and evaluates again, instead of
        // building a new sequence.
        SetHead(c.head, c.head);
        EXPECT_EQ(At(Draw(), 21, 21), c.expected);
    }
}

// Sprites for the clip masks: L opaque left of x = 8, T opaque above y = 8 (16 x 32 each), the
// rest of each fully transparent.
class ClipMaskPixels : public SequenceDrawPixels {
  protected:
    // The two masks overlap only in the top left 8 x 8 pixels, so a probe elsewhere tells which
    // mask is in force.
    void SetUp() override {
        SequenceDrawPixels::SetUp();
        m_left = MakeSprite(1, 16, 32, [](int32_t, int32_t x, int32_t) { return x < 8 ? kWhite : kClear; });
        m_top = MakeSprite(1, 16, 32, [](int32_t, int32_t, int32_t y) { return y < 8 ? kWhite : kClear; });
        m_red = SolidSprite(16, 16, kRed);
        m_blue = SolidSprite(16, 16, kBlue);
    }
    // A clip mask under `parent` (the sequence when null) of the mask sprite and the subject's
    // tracks, which `subject` adds; the subject track returned.
    CSequenceBaseTrack* AddClipMask(CSequenceBaseTrack* parent, CSequence* sequence, int32_t maskSprite,
                                    const std::function<void(CSequenceBaseTrack*)>& subject) {
        auto* clip = NewTrack<CSequenceClipMaskTrack>();
        auto* mask = NewTrack<CSequenceClipMask_MaskTrack>();
        auto* subjectTrack = NewTrack<CSequenceClipMask_SubjectTrack>();
        // The subject after the mask in the list.
        clip->AddSubTrack(subjectTrack);
        // Sub-tracks go in at the front, so the mask, added second, ends up before the subject and
        // can mark the stencil before the subject is tested against it.
        clip->AddSubTrack(mask);
        AddGraphic(mask, sequence, maskSprite);
        subject(subjectTrack);
        if (parent != nullptr)
            parent->AddSubTrack(clip);
        else
            sequence->AddTrack(clip);
        return subjectTrack;
    }
    static std::vector<uint32_t> StencilStates() {
        std::vector<uint32_t> states;
        // Walks the state ids by number, from depth writing to the stencil write mask, so
        // everything numbered between the two is compared as well.
        for (int32_t id = RS_ZWRITEENABLE; id <= RS_STENCILWRITEMASK; ++id)
            states.push_back(GPUState_GetRenderState(id));
        return states;
    }

    int32_t m_left = -1, m_top = -1, m_red = -1, m_blue = -1;
};

// The mask is opaque for x below 8 and the red sprite is 16 x 16, so red shows in columns 0 to 7
// of rows 0 to 15. Pixel (7, 15) is the last corner of that area and x = 8 the first column cut
// away.
TEST_F(ClipMaskPixels, TheSubjectShowsOnlyWhereTheMaskIsOpaque) {
    CSequence* sequence = NewSequence(10);
    AddClipMask(nullptr, sequence, m_left,
                [&](CSequenceBaseTrack* subject) { AddGraphic(subject, sequence, m_red); });
    Place(sequence);
    // Taken after the element is placed and just before the draw, so a difference afterwards comes
    // from the drawing alone.
    const std::vector<uint32_t> before = StencilStates();
    const std::vector<uint32_t> screen = Draw();
    EXPECT_EQ(At(screen, 2, 2), kRed);
    EXPECT_EQ(At(screen, 7, 15), kRed);
    EXPECT_EQ(At(screen, 8, 2), kBackground) << "the mask is transparent there";
    EXPECT_EQ(At(screen, 2, 20), kBackground) << "outside the mask";
    EXPECT_EQ(StencilStates(), before);
    EXPECT_EQ(StencilMask_Depth(), 0);

    // What the mask marked is gone: a sprite drawn under the states of the subject afterwards
    // shows nowhere.
    Layer_ReleaseRoomElements(m_room);
    // The mask added last comes first in the list, so red under the left mask is drawn before blue
    // under the top mask. Marks left over from the left mask would confine blue to x below 8, and
    // pixel (12, 2) would then stay black.
    CSequence* second = NewSequence(10);
    AddClipMask(nullptr, second, m_top,
                [&](CSequenceBaseTrack* subject) { AddGraphic(subject, second, m_blue); });
    AddClipMask(nullptr, second, m_left,
                [&](CSequenceBaseTrack* subject) { AddGraphic(subject, second, m_red); });
    Place(second);
    const std::vector<uint32_t> both = Draw();
    EXPECT_EQ(At(both, 2, 12), kRed) << "the first clip mask";
    EXPECT_EQ(At(both, 12, 2), kBlue) << "the second, not limited by the first one's marks";
    EXPECT_EQ(At(both, 2, 2), kBlue) << "drawn over the first";
    EXPECT_EQ(At(both, 12, 12), kBackground);
}

// The outer subject holds a clip mask of its own and, after it, a blue sprite: the inner subject
// is clipped by both masks and the blue one, drawn after the inner mask ends, by the outer.
TEST_F(ClipMaskPixels, AClipMaskInsideAnotherSubjectClipsByBoth) {
    CSequence* sequence = NewSequence(10);
    AddClipMask(nullptr, sequence, m_left, [&](CSequenceBaseTrack* outer) {
        // Blue is added before the inner clip mask so that it is listed, and drawn, after it. It
        // lies at rows 16 to 31, clear of the inner subject, and shows whether the outer mask is
        // back in force once the inner one has ended.
        AddParameter(AddGraphic(outer, sequence, m_blue), TRACK_PARAM_POSITION, {0, 16});
        AddClipMask(outer, sequence, m_top,
                    [&](CSequenceBaseTrack* inner) { AddGraphic(inner, sequence, m_red); });
    });
    Place(sequence);
    const std::vector<uint32_t> before = StencilStates();
    const std::vector<uint32_t> screen = Draw();
    // Each probe lies in a different combination of the two masks, so a failure tells which of
    // them was lost.
    const struct {
        int32_t x, y;
        uint32_t expected;
        const char* what;
    } probes[] = {
        {2, 2, kRed, "inside both masks"},
        {2, 12, kBackground, "inside the outer mask only: the inner subject is cut"},
        {12, 2, kBackground, "inside the inner mask only"},
        {2, 20, kBlue, "the outer subject goes on after the inner clip mask"},
        {12, 20, kBackground, "and stays clipped by the outer mask"},
    };
    for (const auto& p : probes)
        EXPECT_EQ(At(screen, p.x, p.y), p.expected) << p.what;
    EXPECT_EQ(StencilStates(), before);
}

// Repeats the simple clip on a surface of the test's own, since the masks need a working stencil
// on whatever target is being drawn to.
TEST_F(ClipMaskPixels, ClipsInASurfaceAsOnTheApplicationSurface) {
    CSequence* sequence = NewSequence(10);
    AddClipMask(nullptr, sequence, m_left,
                [&](CSequenceBaseTrack* subject) { AddGraphic(subject, sequence, m_red); });
    Place(sequence);
    const int32_t surface = Surface_Create(32, 32, -1);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    // A new surface has no defined contents to compare with, so it is cleared while it is the
    // target.
    GR_Clear(kBackground, 1.0f, 0, kClearAll);
    Room_DrawSequence(kCull, m_layer, m_element);
    // Vertices are collected before they are sent. The batch has to go out while the surface is
    // still the target; after the reset its contents would land elsewhere.
    GR_FlushBatch();
    Surface_ResetTarget();
    const std::vector<uint32_t> pixels = Surface_GetPixels(surface, 0, 0, 32, 32);
    ASSERT_EQ(pixels.size(), 32u * 32u);
    // This surface is 32 pixels wide, so pixel (x, y) is at y * 32 + x and the helper for the
    // 64-pixel screen does not apply. The probes are (2, 2), (12, 2) and (2, 20).
    EXPECT_EQ(pixels[2 * 32 + 2], kRed);
    EXPECT_EQ(pixels[2 * 32 + 12], kBackground);
    EXPECT_EQ(pixels[20 * 32 + 2], kBackground);
    Surface_Free(surface, true);
}

// Text in the newer format's built-in font (made again for the test), white on black: where its
// pixels are.
class TextTrackPixels : public SequenceDrawPixels {
  protected:
    // The format is switched before the text state is shut down, so that the built-in font is made
    // afresh under the newer format on its next use.
    void SetUp() override {
        SequenceDrawPixels::SetUp();
        m_newer = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        EmbeddedTextures_InitProgram();
        Text_Shutdown();
    }
    void TearDown() override {
        // The text state goes while the device is still up, and the format flag is restored only
        // after the base fixture has finished.
        Text_Shutdown();
        SequenceDrawPixels::TearDown();
        RunSettings_SetNewPackageFormat(m_newer);
    }

    static constexpr const char* kText = "WW WW";

    // The lines the layout makes for a frame width, and their height.
    static float LaidOutHeight(int32_t width) {
        // Lays out the same text in the current font without drawing it, so the caller has to
        // select the font first. The result is the height the drawn text should need at that wrap
        // width.
        TStringList lines;
        ParagraphLayout layout;
        layout.wrapWidth = width;
        layout.wrap = true;
        float widest = 0, height = 0;
        Text_LayoutParagraphs(kText, lines, layout, Text_GetCurrentFont(), &widest, &height);
        return height;
    }
    // The lowest row holding a lit pixel; -1 for none.
    static int32_t LowestLitRow(const std::vector<uint32_t>& screen) {
        // Searches from the bottom row up and stops at the first hit. The mask leaves out the
        // alpha byte, because an opaque black background has alpha set as well.
        for (int32_t y = kSide - 1; y >= 0; --y)
            for (int32_t x = 0; x < kSide; ++x)
                if ((At(screen, x, y) & 0xFFFFFFu) != 0) return y;
        return -1;
    }
    // Builds and places a new sequence with a single wrapped text key on each call. The caller
    // releases the room's elements between calls, so that only one text element is on the layer.
    std::vector<uint32_t> DrawText(int32_t frameWidth, int32_t frameHeight) {
        CSequence* sequence = NewSequence(10);
        auto* track = NewTrack<CSequenceTextTrack>();
        CTextTrackKey* key = AddKey(track, 0, 0, true);
        key->m_text = kText;
        key->m_wrap = true;
        key->m_fontIndex = -1;
        AddParameter(track, TRACK_PARAM_FRAME_SIZE,
                     {static_cast<float>(frameWidth), static_cast<float>(frameHeight)});
        sequence->AddTrack(track);
        Place(sequence);
        return Draw();
    }

    bool m_newer = false;
};

// Draws the same text in three frames of equal width: one with plenty of height, one 2 pixels too
// short and one clearly too short. The lowest lit row of the first is the measure for the other
// two.
TEST_F(TextTrackPixels, WrappedTextIsCutAtItsFrameOnlyWhenItOverflows) {
    Draw_SetFont(-1);
    const CFontVT& font = Text_GetCurrentFont();
    // A string of 32-bit characters with a closing zero, the form the font measures.
    const uint32_t ww[] = {'W', 'W', 0};
    // One pixel more than "WW" needs: each word fits on a line, but both together do not, so the
    // text wraps at the space.
    const auto width = static_cast<int32_t>(font.TextWidthN(ww, 2, 0)) + 1;
    const auto height = static_cast<int32_t>(LaidOutHeight(width));
    // The later steps rest on there being exactly two lines, so the test stops here if the font or
    // the wrapping gives another number.
    ASSERT_EQ(height, 2 * font.m_maxGlyphHeight) << "two lines";
    // Taken before the first draw, to check at the end that drawing text leaves the caller's
    // colour and alpha alone.
    const uint32_t colourBefore = Draw_GetColour();
    const float alphaBefore = Draw_GetAlpha();

    // At 60 pixels the frame is meant to be taller than both lines, so this is the uncut picture.
    const int32_t whole = LowestLitRow(DrawText(width, 60));
    ASSERT_GT(whole, font.m_maxGlyphHeight) << "the second line shows";
    ASSERT_LT(whole, height) << "the text stands inside its lines";
    Layer_ReleaseRoomElements(m_room);
    EXPECT_EQ(LowestLitRow(DrawText(width, height - 2)), whole)
        << "within 2 pixels of the frame nothing is cut";
    // A frame that ends above the second line's lowest lit row (and so is overflowed by more than
    // 2 pixels) cuts the text at the frame.
    const int32_t frame = std::min(whole - 2, height - 3);
    Layer_ReleaseRoomElements(m_room);
    // If the layout were 40 high and the lowest lit row 35, the frame would be min(33, 37) = 33:
    // an overflow of 7 pixels, with lit rows below the edge to lose.
    const int32_t cut = LowestLitRow(DrawText(width, frame));
    // LowestLitRow answers -1 for an empty screen, which would satisfy the two upper limits below,
    // so the text is first shown to be there at all.
    EXPECT_GE(cut, 0) << "the text inside the frame shows";
    // Row numbers start at 0, so a row equal to the frame height is already one past the edge; the
    // check leaves that one row of slack.
    EXPECT_LE(cut, frame) << "nothing below the frame";
    EXPECT_LT(cut, whole) << "the frame cut the second line";
    EXPECT_EQ(Draw_GetFont(), -1);
    EXPECT_EQ(Draw_GetColour(), colourBefore);
    EXPECT_EQ(Draw_GetAlpha(), alphaBefore);
    // Cutting the text must not leave a mask in force for whatever is drawn next.
    EXPECT_EQ(StencilMask_Depth(), 0);
}

} // namespace
