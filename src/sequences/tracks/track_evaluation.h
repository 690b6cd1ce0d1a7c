#pragma once

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class CVObjectBase;
class IKeyframeStore;
class TrackEvalNode;
struct CLayerSequenceElement;
struct CSequenceManager;
struct Matrix44;

// One step's evaluation of a playing sequence: every enabled track that is not a parameter track
// keeps one node, in list order, holding its local matrix, its animated parameters and the values
// of its type; audio tracks start and stop their voices, instance tracks place and show their
// instances, sequence tracks evaluate their nested sequences. Parameters are evaluated again only
// when the head moved or the parent was evaluated again (`force`).
void Sequence_EvaluateTracks(CSequenceManager* manager, CLayerSequenceElement* element, CSequence* sequence,
                             CSequenceInstance* instance, TrackEvalNode** slot, CVObjectBase* parentObject,
                             Matrix44* world, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack,
                             float head, float previousHead, float direction, bool force);

// Frames of a sprite's own sequence per head frame of the sequence that shows it (0 when that one
// does not move).
double Sequence_SpriteSequenceRate(const CSequence* own, const CSequence* showing);
// The image of a sprite's own sequence at its frame position: the image of the sprite-frames key
// active there; -1 when none is, or the first track is no sprite-frames track.
float Sequence_SpriteSequenceImage(CSequence* own, float position);
// The span of a nested sequence's key: to the next key's frame (the sequence's end for the last)
// when it stretches, else its length.
float Sequence_KeySpan(const IKeyframeStore* store, int32_t index, float length);
