// The drawers that clip through the stencil: clip-mask tracks, and text tracks whose wrapped text
// overflows its frame.

#include <cmath>

#include "assets/textures/texture_table.h"
#include "draw/text/text_paragraphs.h"
#include "draw/text/text_state.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "rooms/layers/layer.h"
#include "sequences/drawing/sequence_draw.h"
#include "sequences/drawing/stencil_masks.h"
#include "sequences/playback/sequence_stack.h"
#include "sequences/sequence.h"
#include "sequences/tracks/track_eval_node.h"
#include "sequences/tracks/typed_store.h"

namespace {

// Wrapped text may pass its frame by this much before it is cut.
constexpr float kFrameSlack = 2.0f;

// Vertices are written straight into the memory of the batch through this struct, so its order and
// size must match the vertex format. The assertion below stops the build when a new member or
// padding changes the size.
struct FrameVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(FrameVertex) == kVertexFormatColour);

// The text frame as the mask: (0, 0) to (width + 1, height + 1), white and opaque.
void DrawFrameRectangle(int32_t width, int32_t height) {
    CDeviceTexture* white = Texture_GetDevice(GR_GetDisplay().whiteTexture);
    auto* v =
        static_cast<FrameVertex*>(GR_AllocVerts(kPrimitiveTriangleStrip, white, kVertexFormatColour, 4));
    // Without room in the batch the rectangle is left out, and the passes around it still run to
    // their end.
    if (v == nullptr) return;
    const float z = GR_GetDrawDepth();
    const auto right = static_cast<float>(width + 1), bottom = static_cast<float>(height + 1);
    // Strip order is top left, top right, bottom left, bottom right, which gives two triangles
    // sharing the diagonal. A frame of 100 by 40 reaches to (101, 41).
    v[0] = {0.0f, 0.0f, z, 0xFFFFFFFFu};
    v[1] = {right, 0.0f, z, 0xFFFFFFFFu};
    v[2] = {0.0f, bottom, z, 0xFFFFFFFFu};
    v[3] = {right, bottom, z, 0xFFFFFFFFu};
}

// The font, draw colour and alpha in force, put back at the end of the scope.
class TextStateScope {
  public:
    // The state is read when the object is made, so it must exist before the first change of font,
    // colour or alpha.
    TextStateScope() : m_font(Draw_GetFont()), m_colour(Draw_GetColour()), m_alpha(Draw_GetAlpha()) {}
    ~TextStateScope() {
        Draw_SetFont(m_font);
        Draw_SetColour(m_colour);
        Draw_SetAlpha(m_alpha);
    }
    TextStateScope(const TextStateScope&) = delete;
    TextStateScope& operator=(const TextStateScope&) = delete;

  private:
    int32_t m_font;
    uint32_t m_colour;
    float m_alpha;
};

// A part of a clip mask: its track and node.
struct MaskPart {
    // A null track marks a part that has not been found; the node is set together with it.
    CSequenceBaseTrack* track = nullptr;
    TrackEvalNode* node = nullptr;
};

// The general walk skips mask and subject tracks, so this goes straight to the part's sub-tracks
// and their nodes. It pushes the part itself, which the walk would otherwise have done, to keep
// the stack path complete.
void DrawPart(const SequenceDrawPlace& place, const MaskPart& part, const SequenceDrawHead& at,
              CSequence* sequence) {
    SequenceStack_Push(part.track);
    Sequence_DrawTracks(place, part.node->m_firstChild, at, part.track->m_firstSubTrack, sequence);
    SequenceStack_Pop();
}

} // namespace

void SequenceDraw_TextTrack(const SequenceDrawPlace& place, TrackEvalNode* node, CSequenceBaseTrack* track,
                            const SequenceDrawHead& at, CSequence* sequence) {
    CKeyFrameStore<CTextTrackKey>* store = Track_GetTypedStore<CTextTrackKey>(track);
    if (store == nullptr) return;
    // A negative index means that no key is active at the head, and it must be ruled out before it
    // is used as a subscript.
    const int32_t active = store->FindActiveKey(at.head, sequence->m_length);
    const CTextTrackKey* key =
        active >= 0 ? Keyframe_FirstKeyOf(store->m_keyframes[static_cast<size_t>(active)]) : nullptr;
    if (key == nullptr || !key->m_text.has_value()) return;
    // Must be a named local: a temporary would restore the state at once. It covers both the plain
    // return and the masked path below.
    const TextStateScope kept;
    Draw_SetFont(key->m_fontIndex);
    uint32_t colour = 0xFFFFFF;
    float alpha = 1.0f;
    // Without an element the base is opaque white, so the node's colour and alpha stand alone.
    SequenceDraw_NodeColour(node, place.element != nullptr ? place.element->m_colour : 0xFFFFFFu,
                            place.element != nullptr ? place.element->m_alpha : 1.0f, &colour, &alpha);
    Draw_SetColour(colour);
    Draw_SetAlpha(alpha);
    // These bits tell which parameters the node really carries. A spacing whose bit is clear keeps
    // the layout's default instead of taking the node's field.
    const int32_t set = node->m_setParams;
    const bool framed = (set & TrackParameter_Bit(TRACK_PARAM_FRAME_SIZE)) != 0;
    ParagraphLayout layout;
    layout.wrapWidth = framed ? static_cast<int32_t>(node->m_frameSizeX) : -1;
    layout.boxHeight = framed ? static_cast<int32_t>(node->m_frameSizeY) : -1;
    layout.alignment = key->m_alignment;
    layout.wrap = key->m_wrap;
    if ((set & TrackParameter_Bit(TRACK_PARAM_CHARACTER_SPACING)) != 0)
        layout.characterSpacing = node->m_characterSpacing;
    if ((set & TrackParameter_Bit(TRACK_PARAM_LINE_SPACING)) != 0) layout.lineSpacing = node->m_lineSpacing;
    if ((set & TrackParameter_Bit(TRACK_PARAM_PARAGRAPH_SPACING)) != 0)
        layout.paragraphSpacing = node->m_paragraphSpacing;
    TStringList lines;
    float width = 0.0f, height = 0.0f;
    // Layout fills the lines and their measured size before anything is drawn, because the size
    // decides whether the stencil is needed.
    Text_LayoutParagraphs(key->m_text->c_str(), lines, layout, Text_GetCurrentFont(), &width, &height);
    // In a frame 100 wide, text measuring 102 is drawn whole and text measuring 103 is cut. Height
    // is judged the same way, and either one is enough.
    const bool overflows = width > static_cast<float>(layout.wrapWidth) + kFrameSlack ||
                           height > static_cast<float>(layout.boxHeight) + kFrameSlack;
    // Text that does not wrap may run past its frame, so it takes this plain path however large it
    // is.
    if (!layout.wrap || !overflows) return GR_Text_DrawLines(0.0f, 0.0f, lines, layout.characterSpacing);
    // The order is fixed: the frame goes into the mask, the text is drawn against it, then the
    // same frame is drawn again to erase it. Both rectangles must have the same size and world
    // matrix, or part of the mask would remain.
    StencilMask_Push();
    StencilMask_BeginMaskPass();
    DrawFrameRectangle(layout.wrapWidth, layout.boxHeight);
    StencilMask_BeginSubjectPass();
    GR_Text_DrawLines(0.0f, 0.0f, lines, layout.characterSpacing);
    StencilMask_BeginErasePass();
    DrawFrameRectangle(layout.wrapWidth, layout.boxHeight);
    StencilMask_Pop();
}

void SequenceDraw_ClipMaskTrack(const SequenceDrawPlace& place, TrackEvalNode* node,
                                CSequenceBaseTrack* track, const SequenceDrawHead& at, CSequence* sequence) {
    // The parts are found among the sub-tracks in step with the nodes, which evaluation gave every
    // enabled sub-track that is no parameter track.
    MaskPart mask, subject;
    TrackEvalNode* child = node->m_firstChild;
    for (CSequenceBaseTrack* sub = track->m_firstSubTrack; sub != nullptr && child != nullptr;
         sub = sub->m_next) {
        // A skipped sub-track must not advance the node. With mask, disabled track and subject in
        // a row, the mask takes the first node and the subject the second.
        if (Track_IsParameterType(sub->m_type) || !sub->IsEnabled()) continue;
        // Until both parts are known a later one replaces an earlier one: with two masks before
        // the subject, the second mask is used.
        if (sub->m_type == TRACK_TYPE_CLIP_MASK_MASK) mask = {sub, child};
        if (sub->m_type == TRACK_TYPE_CLIP_MASK_SUBJECT) subject = {sub, child};
        if (mask.track != nullptr && subject.track != nullptr) break;
        child = child->m_nextSibling;
    }
    // Leaves before the push, so an incomplete clip mask does not touch the stencil.
    if (mask.track == nullptr || subject.track == nullptr) return;
    StencilMask_Push();
    StencilMask_BeginMaskPass();
    DrawPart(place, mask, at, sequence);
    StencilMask_BeginSubjectPass();
    DrawPart(place, subject, at, sequence);
    StencilMask_BeginErasePass();
    // The mask's tracks are drawn a second time with the same nodes and head, so that the erase
    // pass covers exactly what the mask pass marked.
    DrawPart(place, mask, at, sequence);
    StencilMask_Pop();
}
