// The native properties of curves, channels and points. Setters that change what a channel samples
// empty its cache or raise a stamp, so that the next evaluation (and any track laid over the
// curve) sees the change.
#include "sequences/curves/anim_curve_properties.h"

#include <iterator>

#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/plain_object.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_sampling.h"
#include "sequences/sequence_property_rules.h"
#include "sequences/sequences_state.h"

namespace {

constexpr const char* kEntryRange = "Trying to access entry %d in an array with %d elements";

// Scripts read an unnamed object's name as "", the same as a name that is set but empty.
void SetName(RValue* result, const std::optional<std::string>& name) {
    RValue_SetString(result, name ? name->c_str() : "");
}

// A whole list replaces the owner's entries, with the barrier from the owner to each; false when
// the value was refused (nothing changed).
template <typename Child>
bool AssignList(CVObjectBase* owner, std::vector<Child*>* list, const RValue* value, int32_t index, int32_t kind,
                const char* property, const char* entryFormat) {
    // Lists are replaced whole; an index on the assignment is reported and the old list stays.
    if (index != ARRAY_INDEX_NONE) {
        ReportRuntimeError("Can't currently set an individual element of the %s property", property);
        return false;
    }
    std::string invalid = std::string("Invalid array passed to ") + property + " property";
    std::vector<CVObjectBase*> entries;
    // The entries go to a temporary list first, so a refused value leaves the owner untouched. The
    // kind asked for here is what the static_cast below relies on, so it must match Child.
    if (!Property_TakeObjectList(value, kind, invalid.c_str(), entryFormat, &entries)) return false;
    std::vector<Child*> replaced;
    replaced.reserve(entries.size());
    for (CVObjectBase* entry : entries) {
        replaced.push_back(static_cast<Child*>(entry));
        GC_WriteBarrier(owner, entry);
    }
    // The swap leaves the old pointer array in `replaced`, which frees it on return. The old child
    // objects themselves are not deleted here.
    list->swap(replaced);
    return true;
}

// A vector of Child pointers cannot be passed as one of base pointers, so the pointers are copied
// into a temporary array for the call.
template <typename Child>
void GetList(RValue* result, const std::vector<Child*>& list, int32_t index) {
    std::vector<CVObjectBase*> objects(list.begin(), list.end());
    Property_GetList(result, objects.data(), static_cast<int32_t>(objects.size()), index, kEntryRange);
}

// Curve ------------------------------------------------------------------------------------------

void Curve_GetName(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    // Getters find the array index in args[0]. When Property_RefuseIndex refuses it, the result is
    // not written here.
    if (!Property_RefuseIndex(PropertyIndex(args[0]))) SetName(result, static_cast<CAnimCurve*>(self)->m_name);
}

// Setters get the new value in args[0] and the array index in args[1], one place later than in
// getters.
void Curve_SetName(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    auto* curve = static_cast<CAnimCurve*>(self);
    curve->m_name = Property_ToText(args[0]);
    curve->SetChanged();
}

void Curve_GetChannels(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    GetList(result, static_cast<CAnimCurve*>(self)->m_channels, PropertyIndex(args[0]));
}

// The curve is stamped only when the list was really replaced; a refused value leaves both the
// list and the stamp alone.
void Curve_SetChannels(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    auto* curve = static_cast<CAnimCurve*>(self);
    if (AssignList(curve, &curve->m_channels, args[0], PropertyIndex(args[1]), OBJECT_KIND_ANIM_CURVE_CHANNEL,
                   "channels", "Entry %d in array passed to channels property is not an animation curve channel"))
        curve->SetChanged();
}

// Channel ----------------------------------------------------------------------------------------

void Channel_GetName(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[0]))) SetName(result, static_cast<CAnimCurveChannel*>(self)->m_name);
}

void Channel_SetName(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    auto* channel = static_cast<CAnimCurveChannel*>(self);
    channel->m_name = Property_ToText(args[0]);
    // A pending point change must reach the samples before SetChanged raises the channel's stamp,
    // because staleness is judged by points newer than the channel. With the channel at 5 and a
    // point changed at 7, a rename that takes stamp 8 would make the point look old, and its
    // change would never be sampled.
    if (AnimCurveChannel_IsStale(channel)) AnimCurveChannel_Rebuild(channel);
    channel->SetChanged();
}

// The type and the iteration count both decide the samples: a new one empties the cache.
template <int32_t CAnimCurveChannel::* Field>
void Channel_GetInt(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[0])))
        RValue_SetReal(result, static_cast<CAnimCurveChannel*>(self)->*Field);
}

template <int32_t CAnimCurveChannel::* Field>
void Channel_SetInt(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    auto* channel = static_cast<CAnimCurveChannel*>(self);
    channel->*Field = Property_ToInt(args[0]);
    // Raising the channel's own stamp does not make it stale, as AnimCurveChannel_IsStale looks at
    // the points' stamps. Emptying the samples is what forces the rebuild.
    channel->m_samples.clear();
    channel->SetChanged();
}

void Channel_GetPoints(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    GetList(result, static_cast<CAnimCurveChannel*>(self)->m_points, PropertyIndex(args[0]));
}

void Channel_SetPoints(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    auto* channel = static_cast<CAnimCurveChannel*>(self);
    if (!AssignList(channel, &channel->m_points, args[0], PropertyIndex(args[1]), OBJECT_KIND_CURVE_POINT, "points",
                    "Entry %d in array passed to points property is not a point"))
        return;
    // The new points may carry stamps older than the channel's, for instance points made long
    // before they were assigned, so a stamp comparison could miss the swap. An empty cache is
    // stale whatever the stamps say.
    channel->m_samples.clear();
    channel->SetChanged();
}

// Point ------------------------------------------------------------------------------------------

template <float CCurvePoint::* Field>
void Point_Get(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[0]))) RValue_SetReal(result, static_cast<CCurvePoint*>(self)->*Field);
}

// A point does not know which channels hold it, so the setter stamps just the point. Each channel
// that lists it finds the newer stamp at its next staleness check and rebuilds then.
template <float CCurvePoint::* Field>
void Point_Set(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    auto* point = static_cast<CCurvePoint*>(self);
    point->*Field = Property_ToReal(args[0]);
    point->SetChanged();
}

// Each row is the script name, the getter and the setter. Both functions of a row must work on the
// same member and expect `self` to be of the class the table is set up for.
constexpr NativeClassProperty kCurveProperties[] = {
    {"name", Curve_GetName, Curve_SetName},
    {"channels", Curve_GetChannels, Curve_SetChannels},
};

constexpr NativeClassProperty kChannelProperties[] = {
    {"name", Channel_GetName, Channel_SetName},
    {"type", Channel_GetInt<&CAnimCurveChannel::m_type>, Channel_SetInt<&CAnimCurveChannel::m_type>},
    {"iterations", Channel_GetInt<&CAnimCurveChannel::m_iterations>, Channel_SetInt<&CAnimCurveChannel::m_iterations>},
    {"points", Channel_GetPoints, Channel_SetPoints},
};

// The bezier handles have no row here, so this table gives scripts no access to them.
constexpr NativeClassProperty kPointProperties[] = {
    {"posx", Point_Get<&CCurvePoint::m_posx>, Point_Set<&CCurvePoint::m_posx>},
    {"value", Point_Get<&CCurvePoint::m_value>, Point_Set<&CCurvePoint::m_value>},
};

// Takes the row count from the array's type, so a row added to a table is counted without further
// edits.
constexpr int32_t Count(const auto& table) { return static_cast<int32_t>(std::size(table)); }

} // namespace

// The prototype is kept in g_Sequences and shared by the class's objects, so the pointer passed
// here must be the slot for this class and no other.
void AnimCurve_SetupScriptClass(CAnimCurve* curve) {
    SetupNativeClass(curve, &g_Sequences.curvePrototype, "AnimationCurve", "AnimationCurvePrototype", kCurveProperties,
                     Count(kCurveProperties));
}

void AnimCurveChannel_SetupScriptClass(CAnimCurveChannel* channel) {
    SetupNativeClass(channel, &g_Sequences.channelPrototype, "AnimationCurveChannel", "AnimationCurveChannelPrototype",
                     kChannelProperties, Count(kChannelProperties));
}

void CurvePoint_SetupScriptClass(CCurvePoint* point) {
    SetupNativeClass(point, &g_Sequences.pointPrototype, "CurvePoint", "CurvePointPrototype", kPointProperties,
                     Count(kPointProperties));
}
