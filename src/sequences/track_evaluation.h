#pragma once

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class CVObjectBase;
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
