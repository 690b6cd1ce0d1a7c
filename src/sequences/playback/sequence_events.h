#pragma once

#include <cstdint>

class CSequence;
class CSequenceInstance;

// The messages and moments of playing sequences. Crossed message keys are collected into the
// pending lists and each of their texts is broadcast as Other event 76 with a map in event_data
// ("event_type", "element_id", "message"), to the sequences' "event_broadcast_message" methods and
// to the instances whose objects handle it; crossed moment keys run their functions with the
// sequence instance as self.

constexpr int32_t OTHER_BROADCAST_MESSAGE = 76;

// The message (moment) keys the instance's last step crossed, appended to the pending messages
// (moments) in the order of travel.
void SequenceInstance_CollectMessages(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
void SequenceInstance_CollectMoments(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
// The message keys of a sprite's own sequence crossed from `previous` to `position`, appended to the
// pending sprite messages under the id.
void Sequence_CollectSpriteMessages(CSequence* sequence, int32_t id, double fps, float speedScale, float direction,
                                    float previous, float position);
// Empties the pending messages and moments, as each update starts.
void Sequence_ClearPendingKeys();
// Every pending sequence message, as "sequence event"; the list stays until the next update.
void Sequence_BroadcastMessages();
// Every pending sprite message, as "sprite event"; the list stays until the step empties it.
void Sprite_BroadcastSequenceMessages();
void Sprite_ClearSequenceMessages();
// Every pending moment, in the order of collection.
void Sequence_RunPendingMoments();
