/*
 * Draws a sequence element of a room layer by walking its track list side by side with the node
 * tree that evaluation left. The element's placement, the shift by the origin and each node's
 * matrix are multiplied onto the world matrix in turn, so a sub-track inherits what encloses it,
 * and scopes put the previous matrix back. The walk hands a track to the drawer for its type, then
 * recurses into its sub-tracks. Pushes and pops on the shared sequence stack must stay paired,
 * because its depth also limits the recursion. Nodes must match the current enabled tracks, or the
 * two lists fall out of step.
 */
#include "sequences/drawing/sequence_draw.h"

#include <algorithm>
#include <cmath>

#include "foundation/matrix.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "rooms/layers/layer.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_stack.h"
#include "sequences/sequence.h"
#include "sequences/sequence_table.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"
#include "sequences/tracks/track_eval_node.h"

namespace {

// The world becomes `local` times the world in force; the saved world comes back at the end of the
// scope.
class WorldScope {
  public:
    // The matrix in force is read here and not passed in, so scopes nest: an inner one builds on
    // the outer one's result and must end before it.
    explicit WorldScope(const Matrix44& local) {
        GR_GetMatrix(kMatrixWorld, &m_saved);
        Matrix44 world;
        Matrix_Multiply(&world, &local, &m_saved);
        GR_SetMatrixAndInvalidate(kMatrixWorld, &world);
    }
    ~WorldScope() { GR_SetMatrixAndInvalidate(kMatrixWorld, &m_saved); }
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

  private:
    Matrix44 m_saved;
};

Matrix44 NodeMatrix(const TrackEvalNode* node) {
    Matrix44 local;
    std::copy(node->m_matrix, node->m_matrix + 16, local.m);
    return local;
}

// A type without a case draws nothing itself, but the caller still walks its sub-tracks under its
// node's matrix, so it can serve as a plain parent.
void DrawTrack(const SequenceDrawPlace& place, TrackEvalNode* node, CSequenceBaseTrack* track,
               const SequenceDrawHead& at, CSequence* sequence) {
    switch (track->m_type) {
    case TRACK_TYPE_GRAPHIC:
        return SequenceDraw_GraphicTrack(place, node, track, at, sequence);
    case TRACK_TYPE_SEQUENCE:
        return SequenceDraw_SequenceTrack(place, node, track, at, sequence);
    case TRACK_TYPE_CLIP_MASK:
        return SequenceDraw_ClipMaskTrack(place, node, track, at, sequence);
    case TRACK_TYPE_INSTANCE:
        return SequenceDraw_InstanceTrack(place, node, track, at, sequence);
    case TRACK_TYPE_TEXT:
        return SequenceDraw_TextTrack(place, node, track, at, sequence);
    default:
        return;
    }
}

} // namespace

void Room_DrawSequence(const float cull[4], CLayer* layer, CLayerSequenceElement* element) {
    if (element == nullptr) return;
    CSequenceManager& manager = g_Sequences.sequences;
    CSequenceInstance* instance = manager.GetInstance(element->m_instanceId);
    if (instance == nullptr || instance->m_activeTracks == nullptr) return;
    CSequence* sequence = manager.GetSequence(instance->m_sequence);
    if (sequence == nullptr) return;
    const SequenceDrawPlace place{cull, layer, element};
    const SequenceDrawHead at{instance->m_headPosition, instance->m_previousHeadPosition,
                              instance->m_headDirection};
    // Pushed after the last early return, so that the single pop at the end always matches it.
    SequenceStack_Push(sequence);
    // An element at its default placement skips the matrix work; both branches make the same draw
    // call.
    if (element->m_x != 0.0f || element->m_y != 0.0f || element->m_angle != 0.0f ||
        element->m_xscale != 1.0f || element->m_yscale != 1.0f) {
        // Scale, then turn, then place (row vectors: the left factor applies first).
        Matrix44 scale = kMatrixIdentity, turn, placed = kMatrixIdentity, scaledTurn, local;
        // With scale 2, angle 0 and x 100, the point (10, 0) becomes (20, 0) and then (120, 0).
        // Placing before scaling would double the position as well.
        scale.m[0] = element->m_xscale;
        scale.m[5] = element->m_yscale;
        Matrix_RotationZ(&turn, element->m_angle);
        placed.m[12] = element->m_x;
        placed.m[13] = element->m_y;
        Matrix_Multiply(&scaledTurn, &scale, &turn);
        Matrix_Multiply(&local, &scaledTurn, &placed);
        const WorldScope world(local);
        Sequence_DrawAtOrigin(place, instance->m_activeTracks, at, sequence, false);
    } else {
        Sequence_DrawAtOrigin(place, instance->m_activeTracks, at, sequence, false);
    }
    SequenceStack_Pop();
}

void Sequence_DrawAtOrigin(const SequenceDrawPlace& place, TrackEvalNode* node, const SequenceDrawHead& at,
                           CSequence* sequence, bool nested) {
    if (sequence == nullptr) return;
    if (nested || (sequence->m_xorigin == 0.0f && sequence->m_yorigin == 0.0f))
        return Sequence_DrawTracks(place, node, at, sequence->m_firstTrack, sequence);
    Matrix44 origin = kMatrixIdentity;
    // This shift applies to a point before the element's own transform. With origin (16, 8) the
    // point (16, 8) lands on (0, 0), so the element scales and turns about the origin.
    origin.m[12] = -sequence->m_xorigin;
    origin.m[13] = -sequence->m_yorigin;
    const WorldScope world(origin);
    Sequence_DrawTracks(place, node, at, sequence->m_firstTrack, sequence);
}

void Sequence_DrawTracks(const SequenceDrawPlace& place, TrackEvalNode* node, const SequenceDrawHead& at,
                         CSequenceBaseTrack* first, CSequence* sequence) {
    if (sequence == nullptr) return;
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->m_next) {
        // The nodes were laid out by evaluation, which gives none to these.
        if (Track_IsParameterType(track->m_type) || !track->IsEnabled()) continue;
        TrackEvalNode* current = node;
        // The node advances before the visibility test, so an invisible track uses up its own node
        // and the next track gets the right one. Once the nodes run out, the remaining tracks are
        // skipped.
        if (node != nullptr) node = node->m_nextSibling;
        if (!track->IsVisible() || current == nullptr) continue;
        if (track->m_type == TRACK_TYPE_CLIP_MASK_MASK || track->m_type == TRACK_TYPE_CLIP_MASK_SUBJECT)
            continue;
        // A sequence that nests itself is drawn as deep as it was evaluated.
        if (SequenceStack_Count() >= kSequenceStackLimit) return;
        SequenceStack_Push(track);
        {
            // The inner block restores the world before the next sibling, so siblings do not add
            // up their matrices. Sub-tracks are drawn inside it, after their parent, and so build
            // on the parent's matrix.
            const WorldScope world(NodeMatrix(current));
            DrawTrack(place, current, track, at, sequence);
            if (track->m_firstSubTrack != nullptr)
                Sequence_DrawTracks(place, current->m_firstChild, at, track->m_firstSubTrack, sequence);
        }
        SequenceStack_Pop();
    }
}

void SequenceDraw_NodeColour(const TrackEvalNode* node, uint32_t elementColour, float elementAlpha,
                             uint32_t* colour, float* alpha) {
    uint32_t out = 0;
    for (int32_t c = 0; c < 3; ++c) {
        const auto channel = static_cast<float>((elementColour >> (8 * c)) & 0xFFu);
        // Multiply and add are summed before they scale the channel, so the add is a share of the
        // element's colour: 0.5 and 0.25 on a channel of 200 give 150, and a channel of 0 stays 0.
        const float value =
            std::clamp((node->m_colormultiply[c] + node->m_coloradd[c]) * channel, 0.0f, 255.0f);
        // The clamp above keeps the value within eight bits; a larger one would spill into the
        // next channel.
        out |= static_cast<uint32_t>(value) << (8 * c);
    }
    *colour = out;
    *alpha = std::clamp((node->m_colormultiply[3] + node->m_coloradd[3]) * elementAlpha, 0.0f, 1.0f);
}
