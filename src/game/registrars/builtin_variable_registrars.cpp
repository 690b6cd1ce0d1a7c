/*
 * Builds the table of built-in variables, in which a variable's id is its position. The rows pair
 * each script name with a getter and, where the variable can be assigned, a setter; some also name
 * a field for direct access. InitBuiltinVariables empties the table and runs the two registrars
 * below, which add the local rows and call the argument, physics, OS and rollback registrars in
 * between. Since each call appends where the last one stopped, the order of calls and the order of
 * rows together decide every id.
 */
#include "game/registrars/builtin_variable_registrars.h"

#include <iterator>

#include "game/registrars/global_variables.h"
#include "objects/instances/instance_fields.h"
#include "objects/instances/instance_variables.h"
#include "physics/physics_variables.h"
#include "rollback/rollback_variables.h"
#include "rooms/views/view_background_variables.h"
#include "script/builtins/builtin_variables.h"
#include "system/os/os_variables.h"

namespace {

// Ids 0 to 55. The float fields among them are read and written at their place by the interpreter.
constexpr BuiltinVariableRow kInstanceRows[] = {
    {"x", GV_X, SV_X, kFieldX},
    {"y", GV_Y, SV_Y, kFieldY},
    {"xprevious", GV_XPrevious, SV_XPrevious},
    {"yprevious", GV_YPrevious, SV_YPrevious},
    {"xstart", GV_XStart, SV_XStart, kFieldXStart},
    {"ystart", GV_YStart, SV_YStart, kFieldYStart},
    {"hspeed", GV_HSpeed, SV_HSpeed, kFieldHSpeed},
    {"vspeed", GV_VSpeed, SV_VSpeed, kFieldVSpeed},
    {"direction", GV_Direction, SV_Direction, kFieldDirection},
    {"speed", GV_Speed, SV_Speed, kFieldSpeed},
    {"friction", GV_Friction, SV_Friction, kFieldFriction},
    {"gravity", GV_Gravity, SV_Gravity, kFieldGravity},
    {"gravity_direction", GV_GravityDirection, SV_GravityDirection, kFieldGravityDirection},
    {"in_collision_tree", GV_InCollisionTree, nullptr},
    {"object_index", GV_ObjectIndex, nullptr},
    {"id", GV_Id, nullptr},
    {"alarm", GV_Alarm, SV_Alarm},
    {"solid", GV_Solid, SV_Solid},
    {"visible", GV_Visible, SV_Visible},
    {"managed", GV_Managed, nullptr},
    {"persistent", GV_Persistent, SV_Persistent},
    {"depth", GV_Depth, SV_Depth, kFieldDepth},
    {"bbox_left", GV_BBoxLeft, nullptr},
    {"bbox_right", GV_BBoxRight, nullptr},
    {"bbox_top", GV_BBoxTop, nullptr},
    {"bbox_bottom", GV_BBoxBottom, nullptr},
    {"sprite_index", GV_SpriteIndex, SV_SpriteIndex},
    {"image_index", GV_ImageIndex, SV_ImageIndex},
    {"image_single", GV_ImageSingle, SV_ImageSingle},
    {"image_number", GV_ImageNumber, nullptr},
    {"sprite_width", GV_SpriteWidth, nullptr},
    {"sprite_height", GV_SpriteHeight, nullptr},
    {"sprite_xoffset", GV_SpriteXOffset, nullptr},
    {"sprite_yoffset", GV_SpriteYOffset, nullptr},
    {"image_xscale", GV_ImageXScale, SV_ImageXScale, kFieldImageXScale},
    {"image_yscale", GV_ImageYScale, SV_ImageYScale, kFieldImageYScale},
    {"image_angle", GV_ImageAngle, SV_ImageAngle, kFieldImageAngle},
    {"image_alpha", GV_ImageAlpha, SV_ImageAlpha, kFieldImageAlpha},
    {"image_blend", GV_ImageBlend, SV_ImageBlend},
    {"image_speed", GV_ImageSpeed, SV_ImageSpeed},
    {"mask_index", GV_MaskIndex, SV_MaskIndex},
    {"path_index", GV_PathIndex, nullptr},
    {"path_position", GV_PathPosition, SV_PathPosition},
    {"path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious},
    {"path_speed", GV_PathSpeed, SV_PathSpeed},
    {"path_scale", GV_PathScale, SV_PathScale},
    {"path_orientation", GV_PathOrientation, SV_PathOrientation},
    {"path_endaction", GV_PathEndAction, SV_PathEndAction},
    {"timeline_index", GV_TimelineIndex, SV_TimelineIndex},
    {"timeline_position", GV_TimelinePosition, SV_TimelinePosition},
    {"timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed},
    {"timeline_running", GV_TimelineRunning, SV_TimelineRunning},
    {"timeline_loop", GV_TimelineLoop, SV_TimelineLoop},
    {"async_load", GV_AsyncLoad, nullptr},
    {"event_data", GV_EventData, nullptr},
    {"iap_data", GV_IapData, nullptr},
};

// The count fixes where the physics variables start: 56 rows take ids 0 to 55, so the first
// physics variable gets 56. A row added or dropped here would shift every later id, which is why
// the build stops. The check sees only the number of rows: two rows that change places still pass
// it, though their ids are exchanged.
static_assert(std::size(kInstanceRows) == 56);

// Ids 84 to 89, after the 28 physics variables.
constexpr BuiltinVariableRow kInstanceTailRows[] = {
    {"display_aa", GV_DisplayAA, nullptr},       {"delta_time", GV_DeltaTime, nullptr},
    {"webgl_enabled", GV_WebGLEnabled, nullptr}, {"layer", GV_Layer, SV_Layer},
    {"in_sequence", GV_InSequence, nullptr},     {"sequence_instance", GV_SequenceInstance, nullptr},
};

// Six rows after 56 and 28 end the instance variables at 56 + 28 + 6 = 90. By position, display_aa
// is 84, layer is 87 and sequence_instance is 89. One row more or less here would move the first
// global id away from 90.
static_assert(std::size(kInstanceTailRows) == 6);

// The globals after the 19 of the arguments; the two spellings of a colour name share their accessors.
constexpr BuiltinVariableRow kGlobalRows[] = {
    {"debug_mode", GV_DebugMode, nullptr},
    {"pointer_invalid", GV_PointerInvalid, nullptr},
    {"pointer_null", GV_PointerNull, nullptr},
    {"undefined", GV_Undefined, nullptr},
    {"NaN", GV_NaN, nullptr},
    {"infinity", GV_Infinity, nullptr},
    {"room", GV_Room, SV_Room},
    {"room_first", GV_RoomFirst, nullptr},
    {"room_last", GV_RoomLast, nullptr},
    {"transition_kind", GV_TransitionKind, SV_TransitionKind},
    {"transition_steps", GV_TransitionSteps, SV_TransitionSteps},
    {"score", GV_Score, SV_Score},
    {"lives", GV_Lives, SV_Lives},
    {"health", GV_Health, SV_Health},
    {"game_id", GV_GameId, nullptr},
    {"game_display_name", GV_GameDisplayName, nullptr},
    {"game_project_name", GV_GameProjectName, nullptr},
    {"game_save_id", GV_GameSaveId, nullptr},
    {"working_directory", GV_WorkingDirectory, nullptr},
    {"temp_directory", GV_TempDirectory, nullptr},
    {"program_directory", GV_ProgramDirectory, nullptr},
    {"instance_count", GV_InstanceCount, nullptr},
    {"instance_id", GV_InstanceId, nullptr},
    {"room_width", GV_RoomWidth, SV_RoomWidth},
    {"room_height", GV_RoomHeight, SV_RoomHeight},
    {"room_caption", GV_RoomCaption, SV_RoomCaption},
    {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
    {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
    {"background_color", GV_BackgroundColor, SV_BackgroundColor},
    {"background_showcolor", GV_BackgroundShowColor, SV_BackgroundShowColor},
    {"background_colour", GV_BackgroundColor, SV_BackgroundColor},
    {"background_showcolour", GV_BackgroundShowColor, SV_BackgroundShowColor},
    {"background_visible", GV_BackgroundVisible, SV_BackgroundVisible},
    {"background_foreground", GV_BackgroundForeground, SV_BackgroundForeground},
    {"background_index", GV_BackgroundIndex, SV_BackgroundIndex},
    {"background_x", GV_BackgroundX, SV_BackgroundX},
    {"background_y", GV_BackgroundY, SV_BackgroundY},
    {"background_width", GV_BackgroundWidth, nullptr},
    {"background_height", GV_BackgroundHeight, nullptr},
    {"background_htiled", GV_BackgroundHTiled, SV_BackgroundHTiled},
    {"background_vtiled", GV_BackgroundVTiled, SV_BackgroundVTiled},
    {"background_xscale", GV_BackgroundXScale, SV_BackgroundXScale},
    {"background_yscale", GV_BackgroundYScale, SV_BackgroundYScale},
    {"background_hspeed", GV_BackgroundHSpeed, SV_BackgroundHSpeed},
    {"background_vspeed", GV_BackgroundVSpeed, SV_BackgroundVSpeed},
    {"background_blend", GV_BackgroundBlend, SV_BackgroundBlend},
    {"background_alpha", GV_BackgroundAlpha, SV_BackgroundAlpha},
    {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},
    {"view_current", GV_ViewCurrent, nullptr},
    {"view_visible", GV_ViewVisible, SV_ViewVisible},
    {"view_xview", GV_ViewXView, SV_ViewXView},
    {"view_yview", GV_ViewYView, SV_ViewYView},
    {"view_wview", GV_ViewWView, SV_ViewWView},
    {"view_hview", GV_ViewHView, SV_ViewHView},
    {"view_xport", GV_ViewXPort, SV_ViewXPort},
    {"view_yport", GV_ViewYPort, SV_ViewYPort},
    {"view_wport", GV_ViewWPort, SV_ViewWPort},
    {"view_hport", GV_ViewHPort, SV_ViewHPort},
    {"view_angle", GV_ViewAngle, SV_ViewAngle},
    {"view_hborder", GV_ViewHBorder, SV_ViewHBorder},
    {"view_vborder", GV_ViewVBorder, SV_ViewVBorder},
    {"view_hspeed", GV_ViewHSpeed, SV_ViewHSpeed},
    {"view_vspeed", GV_ViewVSpeed, SV_ViewVSpeed},
    {"view_object", GV_ViewObject, SV_ViewObject},
    {"view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId},
    {"view_camera", GV_ViewCamera, SV_ViewCamera},
    {"mouse_x", GV_MouseX, nullptr},
    {"mouse_y", GV_MouseY, nullptr},
    {"mouse_button", GV_MouseButton, SV_MouseButton},
    {"mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton},
    {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
    {"keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey},
    {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar},
    {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
    {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
    {"show_score", GV_ShowScore, SV_ShowScore},
    {"show_lives", GV_ShowLives, SV_ShowLives},
    {"show_health", GV_ShowHealth, SV_ShowHealth},
    {"caption_score", GV_CaptionScore, SV_CaptionScore},
    {"caption_lives", GV_CaptionLives, SV_CaptionLives},
    {"caption_health", GV_CaptionHealth, SV_CaptionHealth},
    {"fps", GV_Fps, nullptr},
    {"fps_real", GV_FpsReal, nullptr},
    {"current_time", GV_CurrentTime, nullptr},
    {"current_year", GV_CurrentYear, nullptr},
    {"current_month", GV_CurrentMonth, nullptr},
    {"current_day", GV_CurrentDay, nullptr},
    {"current_weekday", GV_CurrentWeekday, nullptr},
    {"current_hour", GV_CurrentHour, nullptr},
    {"current_minute", GV_CurrentMinute, nullptr},
    {"current_second", GV_CurrentSecond, nullptr},
    {"event_type", GV_EventType, nullptr},
    {"event_number", GV_EventNumber, nullptr},
    {"event_object", GV_EventObject, nullptr},
    {"event_action", GV_EventAction, nullptr},
    {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
    {"error_last", GV_ErrorLast, SV_ErrorLast},
    {"application_surface", GV_ApplicationSurface, nullptr},
    {"font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize},
};

// With the 19 argument rows this makes 118 globals: debug_mode gets 90 + 19 = 109 and
// font_texture_page_size gets 207, so the OS variables begin at 208. Aliases count as rows of
// their own: background_color is 137 and background_colour is 139, although both reach the same
// accessors.
static_assert(std::size(kGlobalRows) == 99);

} // namespace

// Must run on an empty table, since the ids 0 to 89 come only from the rows being the first ones
// added. The physics rows sit between the two local tables, so the instance variables cannot be
// merged into one array without changing ids.
void RegisterInstanceVariables() {
    // Adds x as id 0 through iap_data as id 55.
    BuiltinVariable_AddTable(kInstanceRows);
    // Has to add exactly 28 rows, ids 56 to 83. No assertion here covers that number, so a change
    // in the physics table shows up as shifted ids from display_aa onwards.
    RegisterPhysicsInstanceVariables();
    // Continues at id 84, directly after the last physics row.
    BuiltinVariable_AddTable(kInstanceTailRows);
}

// Needs the instance variables in place already: both the recorded boundary and the ids of the
// globals follow from the number of rows present on entry.
void RegisterBuiltinVariables() {
    // Read before any global is added, so the count is also the id of the next row. After the 90
    // instance variables it is 90: smaller ids belong to instances, and ids from 90 up are
    // globals. Taken one call later it would be 109 and would count the argument variables as
    // instance ones.
    BuiltinVariable_FirstGlobalId = BuiltinVariable_GetCount();
    // Takes ids 90 to 108: argument_relative is 90, argument is 91, argument0 is 92 and
    // argument_count is 108.
    RegisterArgumentVariables();
    // Takes ids 109 to 207, so room, the seventh row, is 115.
    BuiltinVariable_AddTable(kGlobalRows);
    // The OS and rollback rows come last, so a change in their number leaves the engine's own ids
    // alone. Between them they fill ids 208 to 218.
    RegisterOSVariables();
    Rollback_RegisterVariables();
}

// The only place here that puts the steps in their required order: clear, instance variables,
// globals.
void InitBuiltinVariables() {
    // Without this a second pass would append after the rows of the first: x would become 219
    // instead of 0, and the recorded first global id would be 309 instead of 90.
    BuiltinVariable_ClearTable();
    // Goes before the globals, because the next call takes its starting id from the number of rows
    // this one leaves.
    RegisterInstanceVariables();
    RegisterBuiltinVariables();
}
