// The native properties of sequences and of the instances that play them. Range checks that a
// Setter cannot pass print a console line and store nothing; nothing here raises a change stamp.
#include "data/ds/ds_state.h"
#include "foundation/text/console.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/values/ref_array.h"
#include "script/values/value_converters.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/sequence.h"
#include "sequences/sequence_property_rules.h"
#include "sequences/sequence_property_tables.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"
#include "sequences/tracks/track_eval_node.h"
#include "sequences/tracks/track_properties.h"

namespace {

constexpr const char* kSequenceListRange = "trying to access index %d from an array with %d elements";

// Both casts are unchecked, so a handler may be listed only in the property table of the class it
// casts to.
CSequence* AsSequence(CVObjectBase* self) { return static_cast<CSequence*>(self); }
CSequenceInstance* AsInstance(CVObjectBase* self) { return static_cast<CSequenceInstance*>(self); }

// Sequence ---------------------------------------------------------------------------------------

// An integer property stored only within [0, most]; anything else prints its line.
template <int32_t CSequence::* Field, int32_t Most>
void Sequence_SetBounded(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    // Setters receive the value in args[0] and the array index in args[1], while getters receive
    // the index in args[0]. A property that holds a single value turns an indexed access away
    // here, before anything is converted or stored.
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    const int32_t value = Property_ToInt(args[0]);
    if (value >= 0 && value <= Most) {
        // The sequence is stamped as changed only when the number really differs, so storing the
        // current value again leaves the stamp alone. Both bounds are inclusive: with Most at 2, a
        // 2 is stored and a 3 goes to the message below.
        if (AsSequence(self)->*Field != value) AsSequence(self)->SetChanged();
        AsSequence(self)->*Field = value;
        return;
    }
    // The name is picked by comparing the template's field, and every field other than m_loopmode
    // prints as playbackSpeedType. A third property using this setter needs a case of its own
    // here.
    const char* name = Field == &CSequence::m_loopmode ? "loopmode" : "playbackSpeedType";
    OutputConsole->Output("Trying to set %s property of sequence to out-of-bounds value %f\n", name, RValue_ToReal(args[0]));
}

// A real property that keeps no value below 0.
template <float CSequence::* Field>
void Sequence_SetNotNegative(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    // Written as a test for greater than 0, so NaN becomes 0 just as -2.5 does. The comparison
    // below uses the clamped value: writing -3 over a stored 0 raises no stamp.
    const float value = Property_ToReal(args[0]) > 0 ? Property_ToReal(args[0]) : 0;
    if (AsSequence(self)->*Field != value) AsSequence(self)->SetChanged();
    AsSequence(self)->*Field = value;
}

// Reads the whole keyframe list only, since an index is refused. The array is built anew from the
// store on each read, in store order, and a sequence without that store answers -1 instead of an
// empty array.
template <IKeyframeStore* (*Store)(CSequence*)>
void Sequence_GetStore(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[0]))) return;
    IKeyframeStore* store = Store(AsSequence(self));
    if (store == nullptr) return RValue_SetReal(result, -1);
    std::vector<CVObjectBase*> keyframes;
    for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) keyframes.push_back(store->KeyframeAt(i));
    MakeObjectArray(result, keyframes.data(), static_cast<int32_t>(keyframes.size()));
}

// Unlike the getter, this accepts an index and hands it on with the value, so
// KeyframeStore_AssignList deals with both a whole list and a single entry.
template <IKeyframeStore* (*Store)(CSequence*)>
void Sequence_SetStore(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    const int32_t index = PropertyIndex(args[1]);
    IKeyframeStore* store = Store(AsSequence(self));
    if (index == ARRAY_INDEX_NONE && store == nullptr) return ReportRuntimeError("Sequence data is corrupted");
    KeyframeStore_AssignList(store, args[0], index);
}

// These two choose the store for the templates above, so one getter and one setter serve both
// keyframe properties through the shared IKeyframeStore interface.
IKeyframeStore* MessageStore(CSequence* sequence) { return sequence->m_messageEventKeyframes; }
IKeyframeStore* MomentStore(CSequence* sequence) { return sequence->m_momentKeyframes; }

// The tracks form a chain through m_next, and the lambda tells the shared list reader how to step
// along it. The index goes along too, so this property can be read whole or by element.
void Sequence_GetTracks(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    Property_GetLinkedList(result, AsSequence(self)->m_firstTrack, [](CSequenceBaseTrack* t) { return t->m_next; },
                           PropertyIndex(args[0]), kSequenceListRange);
}

void Sequence_SetTracks(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    CSequence* sequence = AsSequence(self);
    std::vector<CSequenceBaseTrack*> tracks;
    // The new tracks are gathered in a local vector first, and the sequence's own chain is touched
    // only once that succeeds. A refused value therefore leaves the old tracks in place. First and
    // last pointers are passed by address because both ends of the chain can change.
    if (!Property_TakeTrackList(args[0], PropertyIndex(args[1]), nullptr, &tracks)) return;
    TrackList_Replace(sequence, &sequence->m_firstTrack, &sequence->m_lastTrack, nullptr, tracks);
}

// Sequence instance ------------------------------------------------------------------------------

void Instance_GetSequence(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[0]))) return;
    const int32_t index = AsInstance(self)->m_sequence;
    // Script gets the sequence struct when the stored index still resolves, and otherwise the bare
    // index, so a reader must be ready for either kind.
    if (CSequence* sequence = g_Sequences.sequences.GetSequence(index))
        RValue_SetObject(result, sequence);
    else
        RValue_SetReal(result, index);
}

// Accepts a sequence struct or an index. Either way m_sequence ends up holding a number, which the
// getter and the collector's Mark look up again. The head, direction and active tracks are not
// touched here.
void Instance_SetSequence(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    CSequenceInstance* instance = AsInstance(self);
    const RValue* value = args[0];
    CSequence* sequence;
    if (RValue_Kind(value) == KIND_OBJECT) {
        if (value->obj == nullptr)
            return OutputConsole->Output("sequence property - invalid sequence specified\n");
        if (value->obj->m_kind != OBJECT_KIND_SEQUENCE)
            return OutputConsole->Output("sequence property - specified object is not a sequence\n");
        sequence = AsSequence(value->obj);
        instance->m_sequence = sequence->m_id;
        // The instance now refers to another collected object, so the collector is told of the new
        // link. This branch returns early and needs its own barrier; the index branch uses the one
        // at the end.
        GC_WriteBarrier(instance, sequence);
        // A struct has no number of its own to print: the index it names stands for it.
        return OutputConsole->Output("setting sequence ID %d!!!\n", sequence->m_id);
    } else {
        const int32_t index = Property_ToInt(value);
        sequence = g_Sequences.sequences.GetSequence(index);
        // An index at or past sequenceCount is refused even if the lookup returned something: with
        // a count of 5, index 5 is turned down.
        if (index >= g_Sequences.sequences.sequenceCount) sequence = nullptr;
        if (sequence == nullptr) return OutputConsole->Output("sequence property - specified sequence does not exist\n");
        instance->m_sequence = index;
    }
    GC_WriteBarrier(instance, sequence);
    OutputConsole->Output("setting sequence ID %d!!!\n", RValue_ToInt32(value));
}

void Instance_SetHead(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    CSequenceInstance* instance = AsInstance(self);
    float head = Property_ToReal(args[0]);
    // The negated test sends NaN to 0 along with negative values.
    if (!(head > 0)) head = 0;
    // The head is clamped, not wrapped, whatever the loop mode: with a length of 60, writing 75
    // gives 60. If the index finds no sequence, there is no upper limit.
    if (const CSequence* sequence = g_Sequences.sequences.GetSequence(instance->m_sequence))
        if (head >= sequence->m_length) head = sequence->m_length;
    // Head and previous head together: the jump crosses no keyframes.
    instance->m_headPosition = head;
    instance->m_previousHeadPosition = head;
}

void Instance_SetDirection(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    // Only the sign counts: 0.25 becomes 1 and -3 becomes -1. Zero and NaN match neither branch
    // and keep the current direction.
    const float direction = Property_ToReal(args[0]);
    if (direction > 0)
        AsInstance(self)->m_headDirection = 1;
    else if (direction < 0)
        AsInstance(self)->m_headDirection = -1;
}

void Instance_SetVolume(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    const float volume = Property_ToReal(args[0]);
    // Negative values and NaN become 0, and there is no upper limit. Unlike the sequence's own
    // volume, this raises no change stamp.
    AsInstance(self)->m_volume = volume > 0 ? volume : 0;
}

void Instance_GetActiveTracks(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    // Follows m_nextSibling from the first active node, so the list holds that node and its
    // siblings, not nodes nested beneath them.
    Property_GetLinkedList(result, AsInstance(self)->m_activeTracks,
                           [](TrackEvalNode* node) { return node->m_nextSibling; }, PropertyIndex(args[0]),
                           kSequenceListRange);
}

// The type must be tested before the cast, as only sequence elements carry m_instanceId. A null
// element answers false, so the result of an element search can be passed in directly.
bool PlaysInstance(const CLayerElementBase* element, const CSequenceInstance* instance) {
    return element != nullptr && element->m_type == LAYER_ELEMENT_SEQUENCE &&
           g_Sequences.sequences.GetInstance(static_cast<const CLayerSequenceElement*>(element)->m_instanceId) ==
               instance;
}

void Instance_GetElementID(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[0]))) return;
    CSequenceInstance* instance = AsInstance(self);
    CRoom* room = Room_Current();
    // The remembered id is used only if its element in the current room still plays this instance.
    // Otherwise the search below replaces it.
    if (room != nullptr && instance->m_elementID != -1) {
        CLayer* layer = nullptr;
        if (PlaysInstance(Layer_FindElement(room, instance->m_elementID, &layer), instance))
            return RValue_SetReal(result, instance->m_elementID);
    }
    // Here -1 also means not found yet. The break leaves only the element loop, and the layer loop
    // then stops because the id is no longer -1. Without a room, or without a match, -1 is stored
    // and returned.
    instance->m_elementID = -1;
    for (CLayer* layer = room != nullptr ? room->m_layersFirst : nullptr; layer != nullptr && instance->m_elementID == -1;
         layer = layer->m_next)
        for (CLayerElementBase* element = layer->m_elements.first; element != nullptr; element = element->m_next)
            if (PlaysInstance(element, instance)) {
                instance->m_elementID = element->m_id;
                break;
            }
    RValue_SetReal(result, instance->m_elementID);
}

// The value comes from the global data structure state and self is ignored, so every sequence
// instance reads the same number at a given moment.
template <int32_t DsState::* Field>
void Instance_GetDsValue(CVObjectBase*, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[0]))) RValue_SetReal(result, g_DsState.*Field);
}

} // namespace

// Each row pairs a script name with its getter and setter. The size is written out, so it must
// change with the rows: an extra row would not compile, and a missing one would leave an empty
// entry at the end.
const NativeClassProperty kSequenceProperties[11] = {
    PROPERTY_FIELD("name", &CSequence::m_name),
    {"loopmode", Property_GetField<&CSequence::m_loopmode>, Sequence_SetBounded<&CSequence::m_loopmode, 2>},
    PROPERTY_STAMPED_FIELD("playbackSpeed", &CSequence::m_playbackSpeed),
    {"playbackSpeedType", Property_GetField<&CSequence::m_playbackSpeedType>,
     Sequence_SetBounded<&CSequence::m_playbackSpeedType, 1>},
    {"length", Property_GetField<&CSequence::m_length>, Sequence_SetNotNegative<&CSequence::m_length>},
    PROPERTY_STAMPED_FIELD("xorigin", &CSequence::m_xorigin),
    PROPERTY_STAMPED_FIELD("yorigin", &CSequence::m_yorigin),
    {"volume", Property_GetField<&CSequence::m_volume>, Sequence_SetNotNegative<&CSequence::m_volume>},
    {"messageEventKeyframes", Sequence_GetStore<MessageStore>, Sequence_SetStore<MessageStore>},
    {"momentKeyframes", Sequence_GetStore<MomentStore>, Sequence_SetStore<MomentStore>},
    {"tracks", Sequence_GetTracks, Sequence_SetTracks},
};

// The rows from paused onward have no setter. The size of 11 must likewise match the number of
// rows.
const NativeClassProperty kSequenceInstanceProperties[11] = {
    {"sequence", Instance_GetSequence, Instance_SetSequence},
    {"headPosition", Property_GetField<&CSequenceInstance::m_headPosition>, Instance_SetHead},
    {"headDirection", Property_GetField<&CSequenceInstance::m_headDirection>, Instance_SetDirection},
    PROPERTY_FIELD("speedScale", &CSequenceInstance::m_speedScale),
    {"volume", Property_GetField<&CSequenceInstance::m_volume>, Instance_SetVolume},
    {"paused", Property_GetField<&CSequenceInstance::m_paused>, nullptr},
    {"finished", Property_GetField<&CSequenceInstance::m_finished>, nullptr},
    {"activeTracks", Instance_GetActiveTracks, nullptr},
    {"elementID", Instance_GetElementID, nullptr},
    {"async_load", Instance_GetDsValue<&DsState::asyncLoadMap>, nullptr},
    {"event_data", Instance_GetDsValue<&DsState::eventDataMap>, nullptr},
};
