/*
 * Carries script reads and writes of the view and legacy background variables to the fields of the
 * current room. A getter picks its record with Background or View, or takes the room itself, and
 * mostly passes it with a member pointer to Read; a setter passes it to the Store helper that fits
 * the field's type. Each accessor asks for the room anew, so a room change takes effect at the
 * next access. A missing room becomes a null record, which getters answer with a fixed value and
 * setters skip while still returning true.
 */
#include "rooms/views/view_background_variables.h"

#include <type_traits>

#include "rooms/room.h"
#include "rooms/tiles/background.h"
#include "rooms/tiles/background_table.h"
#include "script/builtins/builtin_variable_rules.h"

namespace {

// Null without a current room, so callers need just one test. The index is brought into range
// before the array is touched: 9 lands on view 0, not on view 7. The pointer leads into the room's
// own data, so it must not be kept across a room change.
CRoomView* View(int32_t index) {
    return Room_Current() != nullptr ? &Room_Current()->m_views[BuiltinVariable_ClampIndex(index, ROOM_VIEW_COUNT)] : nullptr;
}

// Works as View does, over the background slots: index -1 gives slot 0.
CRoomBackground* Background(int32_t index) {
    return Room_Current() != nullptr
               ? &Room_Current()->m_backgrounds[BuiltinVariable_ClampIndex(index, ROOM_BACKGROUND_COUNT)]
               : nullptr;
}

// One field of a view or a background slot: reads it, or `without` while no room is current.
template <typename Record, typename T>
bool Read(Record* record, T Record::*field, RValue* out, double without = -1.0) {
    // Reached when View, Background or Room_Current gave null. The answer is -1 unless the caller
    // passes another value, as GV_ViewCamera does.
    if (record == nullptr) return BuiltinVariable_SetReal(out, without);
    // A flag reads as exactly 1 or 0, whatever number was assigned. Other fields widen to a
    // double, which holds 32-bit integers and floats exactly.
    if constexpr (std::is_same_v<T, bool>) return BuiltinVariable_SetReal(out, record->*field ? 1.0 : 0.0);
    return BuiltinVariable_SetReal(out, static_cast<double>(record->*field));
}

// The stores, by how each field takes its value: as it is (narrowed to a float), rounded, or by the
// positive rule. Nothing while no room is current.
template <typename Record>
void StoreFloat(Record* record, float Record::*field, RValue* value) {
    // Converted ahead of the null test, so the conversion and anything it reports happen even
    // without a room. The narrowing shows on reading back: an assigned 0.1 reads about
    // 0.1000000015.
    const float number = BuiltinVariable_Float(value);
    if (record != nullptr) record->*field = number;
}
template <typename Record>
void StoreRounded(Record* record, int32_t Record::*field, RValue* value) {
    // The field holds whole numbers, so the fraction is lost: an assigned 2.7 reads back as 3.
    const int32_t number = BuiltinVariable_Round(BuiltinVariable_Number(value));
    if (record != nullptr) record->*field = number;
}
template <typename Record>
void StorePositive(Record* record, bool Record::*field, RValue* value) {
    // The record keeps the outcome of the test, not the number, so assigning 5 and reading back
    // gives 1.
    const bool on = BuiltinVariable_Positive(BuiltinVariable_Number(value));
    if (record != nullptr) record->*field = on;
}

// Colours read back unsigned: an assigned -1 reads 4294967295.
uint32_t RoundedColour(RValue* value) {
    // Rounding goes through 64 bits so that colours above 2147483647 survive, and the cast then
    // keeps the low 32 bits: -1 becomes 4294967295 and 4294967296 becomes 0.
    return static_cast<uint32_t>(BuiltinVariable_Round64(BuiltinVariable_Number(value)));
}

} // namespace

// Backgrounds -----------------------------------------------------------------------------------

bool GV_BackgroundColor(CVObjectBase*, int32_t, RValue* out) {
    // The colour belongs to the room and not to a slot, so the index goes unused. The stored value
    // is widened directly, unlike in GV_BackgroundBlend, which passes through a signed type first.
    return BuiltinVariable_SetReal(out, Room_Current() != nullptr ? static_cast<double>(Room_Current()->m_colour)
                                                               : -1.0);
}
bool SV_BackgroundColor(CVObjectBase*, int32_t, RValue* value) {
    const uint32_t colour = RoundedColour(value);
    // Follows the Store helpers: the value is converted first, and just the write is skipped
    // without a room.
    if (Room_Current() != nullptr) Room_Current()->m_colour = colour;
    return true;
}
bool GV_BackgroundShowColor(CVObjectBase*, int32_t, RValue* out) {
    // The room itself is the record here, so the index is ignored and one flag serves all the
    // slots.
    return Read(Room_Current(), &CRoom::m_showColour, out);
}
bool SV_BackgroundShowColor(CVObjectBase*, int32_t, RValue* value) {
    StorePositive(Room_Current(), &CRoom::m_showColour, value);
    return true;
}

bool GV_BackgroundVisible(CVObjectBase*, int32_t i, RValue* out) { return Read(Background(i), &CRoomBackground::visible, out); }
bool SV_BackgroundVisible(CVObjectBase*, int32_t i, RValue* value) {
    StorePositive(Background(i), &CRoomBackground::visible, value);
    return true;
}
bool GV_BackgroundForeground(CVObjectBase*, int32_t i, RValue* out) {
    return Read(Background(i), &CRoomBackground::foreground, out);
}
bool SV_BackgroundForeground(CVObjectBase*, int32_t i, RValue* value) {
    StorePositive(Background(i), &CRoomBackground::foreground, value);
    return true;
}
bool GV_BackgroundIndex(CVObjectBase*, int32_t i, RValue* out) { return Read(Background(i), &CRoomBackground::index, out); }
bool SV_BackgroundIndex(CVObjectBase*, int32_t i, RValue* value) {
    // A new index also changes what GV_BackgroundWidth and GV_BackgroundHeight answer, since both
    // look the resource up by it on each read. The number is not checked here, so one without a
    // resource is stored and those sizes then read 0.
    StoreRounded(Background(i), &CRoomBackground::index, value);
    return true;
}
bool GV_BackgroundX(CVObjectBase*, int32_t i, RValue* out) { return Read(Background(i), &CRoomBackground::x, out); }
bool SV_BackgroundX(CVObjectBase*, int32_t i, RValue* value) {
    // Positions keep their fraction: 2.5 reads back as 2.5.
    StoreFloat(Background(i), &CRoomBackground::x, value);
    return true;
}
bool GV_BackgroundY(CVObjectBase*, int32_t i, RValue* out) { return Read(Background(i), &CRoomBackground::y, out); }
bool SV_BackgroundY(CVObjectBase*, int32_t i, RValue* value) {
    StoreFloat(Background(i), &CRoomBackground::y, value);
    return true;
}
// The size of the background resource that the slot shows; 0 without a room or such a resource.
bool GV_BackgroundWidth(CVObjectBase*, int32_t i, RValue* out) {
    const CRoomBackground* slot = Background(i);
    // Two things can be missing, the slot and the resource its index names, and both end in a null
    // resource, so one test below covers them. The slot is tested first because its index is read.
    const CBackground* resource = slot != nullptr ? Background_Find(slot->index) : nullptr;
    // This is the resource's own width: the slot's xscale does not enter, so a width of 64 still
    // reads 64 at a scale of 2.
    return BuiltinVariable_SetReal(out, resource != nullptr ? resource->m_width : 0.0);
}
bool GV_BackgroundHeight(CVObjectBase*, int32_t i, RValue* out) {
    const CRoomBackground* slot = Background(i);
    const CBackground* resource = slot != nullptr ? Background_Find(slot->index) : nullptr;
    // Unscaled like the width: yscale leaves the answer as it is.
    return BuiltinVariable_SetReal(out, resource != nullptr ? resource->m_height : 0.0);
}
bool GV_BackgroundHTiled(CVObjectBase*, int32_t i, RValue* out) {
    return Read(Background(i), &CRoomBackground::tileHorizontally, out);
}
bool SV_BackgroundHTiled(CVObjectBase*, int32_t i, RValue* value) {
    StorePositive(Background(i), &CRoomBackground::tileHorizontally, value);
    return true;
}
bool GV_BackgroundVTiled(CVObjectBase*, int32_t i, RValue* out) {
    return Read(Background(i), &CRoomBackground::tileVertically, out);
}
bool SV_BackgroundVTiled(CVObjectBase*, int32_t i, RValue* value) {
    StorePositive(Background(i), &CRoomBackground::tileVertically, value);
    return true;
}
bool GV_BackgroundXScale(CVObjectBase*, int32_t i, RValue* out) { return Read(Background(i), &CRoomBackground::xscale, out); }
bool SV_BackgroundXScale(CVObjectBase*, int32_t i, RValue* value) {
    // No lower limit applies, so 0 and negative scales are kept.
    StoreFloat(Background(i), &CRoomBackground::xscale, value);
    return true;
}
bool GV_BackgroundYScale(CVObjectBase*, int32_t i, RValue* out) { return Read(Background(i), &CRoomBackground::yscale, out); }
bool SV_BackgroundYScale(CVObjectBase*, int32_t i, RValue* value) {
    StoreFloat(Background(i), &CRoomBackground::yscale, value);
    return true;
}
bool GV_BackgroundHSpeed(CVObjectBase*, int32_t i, RValue* out) { return Read(Background(i), &CRoomBackground::hspeed, out); }
bool SV_BackgroundHSpeed(CVObjectBase*, int32_t i, RValue* value) {
    // Kept as a float, where the views' speeds are whole numbers: 0.5 stays 0.5 here.
    StoreFloat(Background(i), &CRoomBackground::hspeed, value);
    return true;
}
bool GV_BackgroundVSpeed(CVObjectBase*, int32_t i, RValue* out) { return Read(Background(i), &CRoomBackground::vspeed, out); }
bool SV_BackgroundVSpeed(CVObjectBase*, int32_t i, RValue* value) {
    StoreFloat(Background(i), &CRoomBackground::vspeed, value);
    return true;
}
// The blend colour reads back signed.
bool GV_BackgroundBlend(CVObjectBase*, int32_t i, RValue* out) {
    const CRoomBackground* slot = Background(i);
    // The cast to int32_t makes the sign: a stored 4294967295 reads -1, while 16777215 reads
    // unchanged. Read would widen the field directly and lose that sign.
    return BuiltinVariable_SetReal(
        out, slot != nullptr ? static_cast<double>(static_cast<int32_t>(slot->blend)) : -1.0);
}
bool SV_BackgroundBlend(CVObjectBase*, int32_t i, RValue* value) {
    const uint32_t blend = RoundedColour(value);
    // The slot keeps the unsigned form; the sign appears on reading, in GV_BackgroundBlend.
    if (CRoomBackground* slot = Background(i)) slot->blend = blend;
    return true;
}
bool GV_BackgroundAlpha(CVObjectBase*, int32_t i, RValue* out) { return Read(Background(i), &CRoomBackground::alpha, out); }
bool SV_BackgroundAlpha(CVObjectBase*, int32_t i, RValue* value) {
    // Nothing clamps to the range 0 to 1: an assigned 1.5 reads back as 1.5.
    StoreFloat(Background(i), &CRoomBackground::alpha, value);
    return true;
}

// Views -----------------------------------------------------------------------------------------

bool GV_ViewEnabled(CVObjectBase*, int32_t, RValue* out) { return Read(Room_Current(), &CRoom::m_viewsEnabled, out); }
bool SV_ViewEnabled(CVObjectBase*, int32_t, RValue* value) {
    // One switch for the whole room; the visible flags of the single views are separate and keep
    // their values when it changes.
    StorePositive(Room_Current(), &CRoom::m_viewsEnabled, value);
    return true;
}
bool GV_ViewVisible(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::visible, out); }
bool SV_ViewVisible(CVObjectBase*, int32_t i, RValue* value) {
    // The same flag that View_SetVisible in views.cpp writes, so each path sees the other's
    // changes.
    StorePositive(View(i), &CRoomView::visible, value);
    return true;
}
bool GV_ViewXView(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::viewX, out); }
bool SV_ViewXView(CVObjectBase*, int32_t i, RValue* value) {
    // The view rectangle keeps fractions, unlike the port rectangle below: 10.5 stays 10.5.
    StoreFloat(View(i), &CRoomView::viewX, value);
    return true;
}
bool GV_ViewYView(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::viewY, out); }
bool SV_ViewYView(CVObjectBase*, int32_t i, RValue* value) {
    StoreFloat(View(i), &CRoomView::viewY, value);
    return true;
}
bool GV_ViewWView(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::viewWidth, out); }
bool SV_ViewWView(CVObjectBase*, int32_t i, RValue* value) {
    StoreFloat(View(i), &CRoomView::viewWidth, value);
    return true;
}
bool GV_ViewHView(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::viewHeight, out); }
bool SV_ViewHView(CVObjectBase*, int32_t i, RValue* value) {
    StoreFloat(View(i), &CRoomView::viewHeight, value);
    return true;
}
bool GV_ViewXPort(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::portX, out); }
bool SV_ViewXPort(CVObjectBase*, int32_t i, RValue* value) {
    // Port fields are whole numbers, so 100.4 is stored as 100. View_SetPort writes the same four
    // fields.
    StoreRounded(View(i), &CRoomView::portX, value);
    return true;
}
bool GV_ViewYPort(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::portY, out); }
bool SV_ViewYPort(CVObjectBase*, int32_t i, RValue* value) {
    StoreRounded(View(i), &CRoomView::portY, value);
    return true;
}
bool GV_ViewWPort(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::portWidth, out); }
bool SV_ViewWPort(CVObjectBase*, int32_t i, RValue* value) {
    StoreRounded(View(i), &CRoomView::portWidth, value);
    return true;
}
bool GV_ViewHPort(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::portHeight, out); }
bool SV_ViewHPort(CVObjectBase*, int32_t i, RValue* value) {
    StoreRounded(View(i), &CRoomView::portHeight, value);
    return true;
}
bool GV_ViewAngle(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::angle, out); }
bool SV_ViewAngle(CVObjectBase*, int32_t i, RValue* value) {
    StoreFloat(View(i), &CRoomView::angle, value);
    return true;
}
bool GV_ViewHBorder(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::borderX, out); }
bool SV_ViewHBorder(CVObjectBase*, int32_t i, RValue* value) {
    // The horizontal border lives in borderX and the vertical one in borderY; neither is checked
    // against the view's size.
    StoreRounded(View(i), &CRoomView::borderX, value);
    return true;
}
bool GV_ViewVBorder(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::borderY, out); }
bool SV_ViewVBorder(CVObjectBase*, int32_t i, RValue* value) {
    StoreRounded(View(i), &CRoomView::borderY, value);
    return true;
}
bool GV_ViewHSpeed(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::speedX, out); }
bool SV_ViewHSpeed(CVObjectBase*, int32_t i, RValue* value) {
    // Rounded, so 0.3 becomes 0: a view cannot keep the fractional speeds that a background slot
    // can.
    StoreRounded(View(i), &CRoomView::speedX, value);
    return true;
}
bool GV_ViewVSpeed(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::speedY, out); }
bool SV_ViewVSpeed(CVObjectBase*, int32_t i, RValue* value) {
    StoreRounded(View(i), &CRoomView::speedY, value);
    return true;
}
bool GV_ViewObject(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::followed, out); }
bool SV_ViewObject(CVObjectBase*, int32_t i, RValue* value) {
    // Stores the number without looking it up, so one that matches nothing is kept as well.
    StoreRounded(View(i), &CRoomView::followed, value);
    return true;
}
// These two also keep to the room test, so that nothing is read or written without a room.
bool GV_ViewSurfaceId(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::surfaceId, out); }
bool SV_ViewSurfaceId(CVObjectBase*, int32_t i, RValue* value) {
    StoreRounded(View(i), &CRoomView::surfaceId, value);
    return true;
}
// Passes 0 in place of Read's usual -1, which agrees with View_GetCamera in views.cpp.
bool GV_ViewCamera(CVObjectBase*, int32_t i, RValue* out) { return Read(View(i), &CRoomView::cameraId, out, 0.0); }
bool SV_ViewCamera(CVObjectBase*, int32_t i, RValue* value) {
    // Changes just the number held by the view; no camera is looked up, created or freed here.
    StoreRounded(View(i), &CRoomView::cameraId, value);
    return true;
}
