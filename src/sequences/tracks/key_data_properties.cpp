// The native properties of keys, one table per key class, each starting with "channel". A key's
// colour is packed 0xAABBGGRR and shown to scripts as [alpha, red, green, blue] in 0..1; setting
// a value or a colour drops the key's curve, which would otherwise override it. Every write takes
// a new stamp, which the keyframes holding the key pass on to what evaluates them (those of real
// keys excepted: they ask the curves their keys name instead).
#include <cmath>

#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/sequence.h"
#include "sequences/sequence_property_rules.h"
#include "sequences/sequence_property_tables.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/track_keys.h"

namespace {

// The three fields go together: were only the flag cleared, Curve() would turn to whatever index
// m_curve still held. No stamp is taken here, so each caller takes it once its own change is made.
template <int32_t Class>
void DropCurve(CCurveTrackKey<Class>* key) {
    key->m_curveEmbedded = 0;
    key->m_embeddedCurve = nullptr;
    key->m_curve = -1;
}

// Colour keys ------------------------------------------------------------------------------------

// Alpha, red, green, blue: the packed byte of each in that order.
constexpr int32_t kColourShift[4] = {24, 0, 8, 16};

float ColourComponent(uint32_t colour, int32_t place) {
    return static_cast<float>(static_cast<double>((colour >> kColourShift[place]) & 0xFFu) / 255.0);
}

void ColourKey_Get(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    const uint32_t colour = static_cast<CColorTrackKey*>(self)->m_colour;
    const int32_t index = PropertyIndex(args[0]);
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index > 3) return ReportRuntimeError("trying to access index %d from an array with 4 elements", index);
        return RValue_SetReal(result, ColourComponent(colour, index));
    }
    // The array is a copy made for this read. Changing one of its items leaves the key as it was
    // until the array is assigned back.
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(result, array);
    if (!RefDynamicArray_Resize(array, 4)) return;
    for (int32_t i = 0; i < 4; ++i) RValue_SetReal(&array->m_items[i], ColourComponent(colour, i));
}

void ColourKey_Set(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    // A single component can be read but not written: the colour is replaced as a whole.
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    auto* key = static_cast<CColorTrackKey*>(self);
    uint32_t colour;
    if (RValue_Kind(args[0]) == KIND_ARRAY) {
        const RValue* items = Property_FixedArray(args[0], 4, "Invalid array passed to color property");
        // Returning here leaves the colour, the curve and the stamp untouched.
        if (items == nullptr) return;
        colour = 0;
        for (int32_t i = 0; i < 4; ++i) {
            // Cut off, not rounded: 0.5 becomes 127.5 and then 127, and 1.0 becomes 255.
            const double scaled = std::trunc(static_cast<double>(Property_ToReal(&items[i])) * 255.0);
            // Only the low 8 bits are kept; a value with none to speak of gives 0.
            const double low = std::isfinite(scaled) ? std::fmod(scaled, 256.0) : 0.0;
            // Values outside 0..1 wrap and are not clamped: 1.5 gives 382, then 126; -0.1 gives
            // -25, then 231. The remainder keeps the number within int32_t, and a negative one
            // goes through the signed type first, because converting a negative double straight to
            // unsigned is undefined.
            const uint32_t byte = static_cast<uint32_t>(static_cast<int32_t>(low)) & 0xFFu;
            colour |= byte << kColourShift[i];
        }
    } else {
        colour = Property_ToColour(args[0]);
    }
    key->m_colour = colour;
    DropCurve(key);
    key->SetChanged();
}

// Curves of real and colour keys -----------------------------------------------------------------

template <typename Key>
void CurveKey_GetCurve(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    // Asks the key which curve is in force, so a script need not know whether it is embedded or
    // from the table.
    if (!Property_RefuseIndex(PropertyIndex(args[0]))) Property_SetObjectOrNone(result, static_cast<Key*>(self)->Curve());
}

template <typename Key>
void CurveKey_SetCurve(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    auto* key = static_cast<Key*>(self);
    const RValue* value = args[0];
    // Only a curve object takes this path. An object of another kind goes on to be read as a
    // number below.
    if (RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_ANIM_CURVE) {
        auto* curve = static_cast<CAnimCurve*>(value->obj);
        DropCurve(key);
        // A curve with id -1 has no table index to be found by, so the key must hold the object
        // itself. For any other curve the key keeps just the id, and Curve() looks it up when
        // asked.
        if (curve->m_id == -1) {
            key->m_curveEmbedded = 1;
            key->m_embeddedCurve = curve;
        } else {
            key->m_curve = curve->m_id;
        }
        // Tells the collector that the key now refers to this curve; without it, a collection
        // could miss a curve that nothing else holds.
        GC_WriteBarrier(key, curve);
        key->SetChanged();
        return;
    }
    const int32_t index = Property_ToInt(value);
    // Tested before the old curve is dropped, so a bad index leaves the key following the curve it
    // had.
    if (g_Sequences.curves.GetCurve(index) == nullptr)
        return ReportRuntimeError("Invalid curve passed to curve property of keyframe channel");
    DropCurve(key);
    key->m_curve = index;
    key->SetChanged();
}

void RealKey_SetValue(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    auto* key = static_cast<CRealTrackKey*>(self);
    // The curve goes and a stamp is taken on every write, even when the number is the one already
    // held.
    key->m_value = Property_ToReal(args[0]);
    DropCurve(key);
    key->SetChanged();
}

// Sequence keys ----------------------------------------------------------------------------------

void SequenceKey_Get(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    // The key keeps a number, so the object is looked up at each read, and a number the table does
    // not know reads as none.
    if (!Property_RefuseIndex(PropertyIndex(args[0])))
        Property_SetObjectOrNone(result, g_Sequences.sequences.GetSequence(static_cast<CSequenceTrackKey*>(self)->m_sequence));
}

void SequenceKey_Set(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    const RValue* value = args[0];
    int32_t index;
    if (RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_SEQUENCE) {
        // A sequence object supplies its own id. A plain number must first name a sequence in the
        // table, or the key stays unchanged.
        index = static_cast<CSequence*>(value->obj)->m_id;
    } else {
        index = Property_ToInt(value);
        if (g_Sequences.sequences.GetSequence(index) == nullptr)
            return ReportRuntimeError("Invalid sequence passed to sequence property of keyframe channel");
    }
    auto* key = static_cast<CSequenceTrackKey*>(self);
    key->m_sequence = index;
    key->SetChanged();
}

// Message keys -----------------------------------------------------------------------------------

void MessageKey_Get(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    const std::vector<std::string>& events = static_cast<CMessageEventKey*>(self)->m_events;
    const int32_t count = static_cast<int32_t>(events.size());
    const int32_t index = PropertyIndex(args[0]);
    if (index != ARRAY_INDEX_NONE) {
        // With no events, every index is refused, 0 included.
        if (index < 0 || index >= count)
            return ReportRuntimeError("Trying to access entry %d in an array with %d elements", index, count);
        return RValue_SetString(result, events[static_cast<size_t>(index)].c_str());
    }
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(result, array);
    // An empty list gives the array as it was created, with nothing to resize or fill.
    if (count == 0 || !RefDynamicArray_Resize(array, count)) return;
    for (int32_t i = 0; i < count; ++i) RValue_SetString(&array->m_items[i], events[static_cast<size_t>(i)].c_str());
}

void MessageKey_Set(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    // Single events can be read by index, but a write replaces the whole list.
    if (PropertyIndex(args[1]) != ARRAY_INDEX_NONE)
        return ReportRuntimeError("Can't currently set an individual element of the events property");
    const RValue* value = args[0];
    const RefDynamicArrayOfRValue* array = RValue_Kind(value) == KIND_ARRAY ? value->arr : nullptr;
    // A value that is not an array changes nothing and takes no stamp.
    if (array == nullptr) return;
    if (array->m_length > 0 && array->m_items == nullptr)
        return ReportRuntimeError("Invalid array passed to events property");
    // The names are gathered aside, so a third entry that is not a string leaves the key with its
    // old events, not with two new ones.
    std::vector<std::string> events;
    for (int32_t i = 0; i < array->m_length; ++i) {
        const char* text = RValue_Kind(&array->m_items[i]) == KIND_STRING ? RValue_GetText(&array->m_items[i]) : nullptr;
        if (text == nullptr) return ReportRuntimeError("Entry %d in array passed to events property is not a string", i);
        events.emplace_back(text);
    }
    auto* key = static_cast<CMessageEventKey*>(self);
    // After the swap the local list holds the old names, which are freed as it goes out of scope.
    key->m_events.swap(events);
    key->SetChanged();
}

// Text keys --------------------------------------------------------------------------------------

template <int32_t Shift>
void TextKey_GetAlignment(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[0]))) return;
    const auto* key = static_cast<CTextTrackKey*>(self);
    // Shift is the place of the byte in m_alignment: 0 for the horizontal alignment, 8 for the
    // vertical.
    RValue_SetInt32(result, Shift == 0 ? key->AlignmentH() : key->AlignmentV());
}

template <int32_t Shift>
void TextKey_SetAlignment(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    auto* key = static_cast<CTextTrackKey*>(self);
    // Cut to one byte so that a large number cannot spill into the other alignment: 258 is stored
    // as 2.
    const int32_t byte = Property_ToInt(args[0]) & 0xFF;
    // Clears this byte, then puts in the new one. Setting the vertical alignment of 0x0201 to 1
    // leaves 0x0001, then gives 0x0101. The other alignment and the bits above both are kept. The
    // work is done unsigned, so that no sign bit is involved in the shift.
    key->m_alignment = static_cast<int32_t>((static_cast<uint32_t>(key->m_alignment) & ~(0xFFu << Shift)) |
                                            (static_cast<uint32_t>(byte) << Shift));
    key->SetChanged();
}

} // namespace

// Names the field through the base class of the keys, so one entry serves every table below.
#define KEY_CHANNEL PROPERTY_STAMPED_FIELD("channel", &CTrackKeyBase::m_channel)

const NativeClassProperty kKeyDataProperties[1] = {KEY_CHANNEL};

const NativeClassProperty kGraphicKeyProperties[2] = {KEY_CHANNEL,
                                                      PROPERTY_STAMPED_FIELD("spriteIndex", &CGraphicTrackKey::m_spriteIndex)};

const NativeClassProperty kAudioKeyProperties[4] = {
    KEY_CHANNEL,
    PROPERTY_STAMPED_FIELD("soundIndex", &CAudioTrackKey::m_soundIndex),
    PROPERTY_STAMPED_FIELD("emitterIndex", &CAudioTrackKey::m_emitterIndex),
    PROPERTY_STAMPED_FIELD("playbackMode", &CAudioTrackKey::m_playbackMode),
};

// The value and the curve have setters of their own because each write touches both: a plain
// stamped field would store the number and leave the curve in force.
const NativeClassProperty kRealKeyProperties[3] = {
    KEY_CHANNEL,
    {"value", Property_GetField<&CRealTrackKey::m_value>, RealKey_SetValue},
    {"curve", CurveKey_GetCurve<CRealTrackKey>, CurveKey_SetCurve<CRealTrackKey>},
};

// Both spellings share one getter and one setter, so a change to either function covers both.
const NativeClassProperty kColourKeyProperties[4] = {
    KEY_CHANNEL,
    {"color", ColourKey_Get, ColourKey_Set},
    {"colour", ColourKey_Get, ColourKey_Set},
    {"curve", CurveKey_GetCurve<CColorTrackKey>, CurveKey_SetCurve<CColorTrackKey>},
};

const NativeClassProperty kBoolKeyProperties[2] = {KEY_CHANNEL, PROPERTY_STAMPED_FIELD("value", &CBoolTrackKey::m_value)};

const NativeClassProperty kStringKeyProperties[2] = {KEY_CHANNEL, PROPERTY_STAMPED_FIELD("value", &CStringTrackKey::m_value)};

// The field is a number but scripts see a sequence object, so a plain stamped field would not do.
const NativeClassProperty kSequenceKeyProperties[2] = {KEY_CHANNEL, {"sequence", SequenceKey_Get, SequenceKey_Set}};

const NativeClassProperty kSpriteFramesKeyProperties[2] = {
    KEY_CHANNEL, PROPERTY_STAMPED_FIELD("imageIndex", &CSpriteFramesTrackKey::m_imageIndex)};

const NativeClassProperty kInstanceKeyProperties[2] = {KEY_CHANNEL,
                                                       PROPERTY_STAMPED_FIELD("objectIndex", &CInstanceTrackKey::m_objectIndex)};

// The two alignments are bytes of one field, which is why they go through the shift templates
// while the rest are plain stamped fields.
const NativeClassProperty kTextKeyProperties[6] = {
    KEY_CHANNEL,
    PROPERTY_STAMPED_FIELD("text", &CTextTrackKey::m_text),
    PROPERTY_STAMPED_FIELD("wrap", &CTextTrackKey::m_wrap),
    {"alignmentV", TextKey_GetAlignment<8>, TextKey_SetAlignment<8>},
    {"alignmentH", TextKey_GetAlignment<0>, TextKey_SetAlignment<0>},
    PROPERTY_STAMPED_FIELD("fontIndex", &CTextTrackKey::m_fontIndex),
};

// The events are a list of strings that has to be turned into a script array and back, hence the
// pair of functions.
const NativeClassProperty kMessageEventKeyProperties[2] = {KEY_CHANNEL, {"events", MessageKey_Get, MessageKey_Set}};

#undef KEY_CHANNEL
