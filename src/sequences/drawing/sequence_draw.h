#pragma once

#include <cstdint>

class CLayer;
class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;
struct CLayerSequenceElement;

// Drawing a playing sequence from the nodes its last evaluation left: the element's transform, the
// walk over the tracks in step with their nodes, and the drawer of each track type. Every routine
// leaves the world matrix, the sequence stack, the font, draw colour and alpha and the stencil
// states as it found them. Missing data (instance, sequence, key, sprite, nested sequence, text)
// ends the drawing of the part it belongs to, without a message.

// Where a sequence is being drawn: the rectangle the view culls against, the element's layer
// (null outside a room) and the element.
struct SequenceDrawPlace {
    const float* cull;
    CLayer* layer;
    CLayerSequenceElement* element;
};

// Where in a sequence the walk stands: the head, the previous head and the direction the head
// moves in, as the sequence's own time.
struct SequenceDrawHead {
    float head;
    float previous;
    float direction;
};

// One sequence element of a visible layer: its instance's sequence from the instance's node tree,
// under the element's position, angle and scale.
void Room_DrawSequence(const float cull[4], CLayer* layer, CLayerSequenceElement* element);

// The sequence's tracks under a translation by minus its origin (not for a nested sequence, whose
// origin evaluation has put into the nodes).
void Sequence_DrawAtOrigin(const SequenceDrawPlace& place, TrackEvalNode* node, const SequenceDrawHead& at,
                           CSequence* sequence, bool nested);

// A track list in step with its nodes: parameter tracks and disabled tracks take no node; an
// invisible track takes its node and draws nothing; mask and subject tracks draw only through their
// clip mask. Every other track draws under its node's matrix, then its sub-tracks with the node's
// children; a track without a node draws nothing.
void Sequence_DrawTracks(const SequenceDrawPlace& place, TrackEvalNode* node, const SequenceDrawHead& at,
                         CSequenceBaseTrack* first, CSequence* sequence);

// The drawers of the walk, each called with the world matrix already the node's times the
// enclosing sequence's.
void SequenceDraw_GraphicTrack(const SequenceDrawPlace& place, TrackEvalNode* node, CSequenceBaseTrack* track,
                               const SequenceDrawHead& at, CSequence* sequence);
void SequenceDraw_SequenceTrack(const SequenceDrawPlace& place, TrackEvalNode* node,
                                CSequenceBaseTrack* track, const SequenceDrawHead& at, CSequence* sequence);
void SequenceDraw_InstanceTrack(const SequenceDrawPlace& place, TrackEvalNode* node,
                                CSequenceBaseTrack* track, const SequenceDrawHead& at, CSequence* sequence);
void SequenceDraw_TextTrack(const SequenceDrawPlace& place, TrackEvalNode* node, CSequenceBaseTrack* track,
                            const SequenceDrawHead& at, CSequence* sequence);
// Draws nothing unless the track has both a mask and a subject sub-track.
void SequenceDraw_ClipMaskTrack(const SequenceDrawPlace& place, TrackEvalNode* node,
                                CSequenceBaseTrack* track, const SequenceDrawHead& at, CSequence* sequence);

// The colour (0xBBGGRR) and alpha a node gives an element's colour and alpha: each channel times
// the node's multiply plus add, clamped.
void SequenceDraw_NodeColour(const TrackEvalNode* node, uint32_t elementColour, float elementAlpha,
                             uint32_t* colour, float* alpha);
