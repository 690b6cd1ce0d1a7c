// The global variables of the game's identity and folders, input, time, the running event, the
// last error and the graphics values.
#include "game/registrars/global_variables.h"

#include <cstring>
#include <ctime>
#include <string>

#include "draw/text/truetype_font.h"
#include "foundation/files/file_names.h"
#include "foundation/files/temp_directory.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/timing.h"
#include "foundation/text/utf8.h"
#include "game/engine_state.h"
#include "game/frame/frame_tick.h"
#include "game/start/program_entry.h"
#include "graphics/device/frame_pacer.h"
#include "objects/events/event_context.h"
#include "script/builtins/builtin_variable_rules.h"
#include "script/builtins/date_time.h"
#include "script/errors/show_error.h"
#include "script/package/game_header.h"
#include "script/values/conversions.h"
#include "script/values/ref_string.h"
#include "system/input/key_state.h"
#include "system/window/app_surface.h"

namespace {

bool Text(RValue* out, const char* text) {
    RValue_SetString(out, text != nullptr ? text : "");
    return true;
}

// One field of the local date and time; 0 when the clock cannot be read.
template <typename Field>
bool DateField(RValue* out, Field field) {
    struct tm now {};
    if (!Date_CurrentTime(&now)) return BuiltinVariable_SetReal(out, 0.0);
    return BuiltinVariable_SetReal(out, field(now));
}

} // namespace

void RValue_SetDirectory(RValue* out, const char* folder) {
    std::string text = folder != nullptr ? folder : "";
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) text += '\\';
    RValue_SetString(out, text.c_str());
}

// Identity and folders --------------------------------------------------------------------------

bool GV_GameId(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, g_GameHeader.gameId[0]);
}
bool GV_GameDisplayName(CVObjectBase*, int32_t, RValue* out) { return Text(out, g_GameHeader.displayName.c_str()); }
bool GV_GameProjectName(CVObjectBase*, int32_t, RValue* out) { return Text(out, g_GameHeader.gameName.c_str()); }
bool GV_GameSaveId(CVObjectBase*, int32_t, RValue* out) {
    RValue_SetDirectory(out, GameSettings_SaveFolder());
    return true;
}
bool GV_WorkingDirectory(CVObjectBase*, int32_t, RValue* out) {
    const char* folder = GameSettings_Get().gameFileFolder;
    RValue_SetDirectory(out, folder != nullptr ? folder : "");
    return true;
}
bool GV_TempDirectory(CVObjectBase*, int32_t, RValue* out) {
    char* folder = GetTempDirectory();
    RValue_SetDirectory(out, folder);
    MemoryManager_Free(folder);
    return true;
}
// The program's folder, without its final separator before the directory rule adds one.
bool GV_ProgramDirectory(CVObjectBase*, int32_t, RValue* out) {
    char* folder = ExtractFileDir(GetExePath(), false);
    RValue_SetDirectory(out, folder);
    MemoryManager_Free(folder);
    return true;
}

// Input (device 0 is the mouse) -----------------------------------------------------------------

bool GV_MouseX(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, IO_GetMouseRoomX(0));
}
bool GV_MouseY(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, IO_GetMouseRoomY(0));
}
bool GV_MouseButton(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, IO_GetCurrentButton(0));
}
bool SV_MouseButton(CVObjectBase*, int32_t, RValue* value) {
    IO_SetCurrentButton(BuiltinVariable_Round(BuiltinVariable_Number(value)), 0);
    return true;
}
bool GV_MouseLastButton(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, IO_GetLastButton(0));
}
bool SV_MouseLastButton(CVObjectBase*, int32_t, RValue* value) {
    IO_SetLastButton(BuiltinVariable_Round(BuiltinVariable_Number(value)), 0);
    return true;
}
bool GV_KeyboardKey(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, IO_GetCurrentKey());
}
bool SV_KeyboardKey(CVObjectBase*, int32_t, RValue* value) {
    IO_SetCurrentKey(BuiltinVariable_Round(BuiltinVariable_Number(value)));
    return true;
}
bool GV_KeyboardLastKey(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, IO_GetLastKey());
}
bool SV_KeyboardLastKey(CVObjectBase*, int32_t, RValue* value) {
    IO_SetLastKey(BuiltinVariable_Round(BuiltinVariable_Number(value)));
    return true;
}

// The last character as a one-character string; it is kept as a byte.
bool GV_KeyboardLastChar(CVObjectBase*, int32_t, RValue* out) {
    char text[8] = {};
    char* cursor = text;
    Utf8_PutChar(&cursor, static_cast<uint8_t>(IO_GetLastChar()));
    *cursor = '\0';
    return Text(out, text);
}
// A string's first byte becomes the last character; other kinds are ignored.
bool SV_KeyboardLastChar(CVObjectBase*, int32_t, RValue* value) {
    if (const char* text = RValue_GetText(value)) IO_SetLastChar(static_cast<int8_t>(text[0]));
    return true;
}
bool GV_KeyboardString(CVObjectBase*, int32_t, RValue* out) { return Text(out, IO_GetKeyboardString()); }
// Any value that is not a string empties it.
bool SV_KeyboardString(CVObjectBase*, int32_t, RValue* value) {
    IO_SetKeyboardString(RValue_GetText(value));
    return true;
}

// Time ------------------------------------------------------------------------------------------

bool GV_Fps(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, GR_GetFramePacer().frameCounter.fps);
}
// What the frames could run at: a second over the last measured frame's length. Until the
// profiler measures the drawn scene, that is the time between the last two frame bodies.
bool GV_FpsReal(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(
        out, Pacing.FrameDelta > 0 ? 1000000.0 / static_cast<double>(Pacing.FrameDelta) : 0.0);
}
bool GV_CurrentTime(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, static_cast<double>(Timing_Time() / 1000));
}
bool GV_CurrentYear(CVObjectBase*, int32_t, RValue* out) {
    return DateField(out, [](const tm& now) { return now.tm_year + 1900; });
}
bool GV_CurrentMonth(CVObjectBase*, int32_t, RValue* out) {
    return DateField(out, [](const tm& now) { return now.tm_mon + 1; });
}
bool GV_CurrentDay(CVObjectBase*, int32_t, RValue* out) {
    return DateField(out, [](const tm& now) { return now.tm_mday; });
}
bool GV_CurrentWeekday(CVObjectBase*, int32_t, RValue* out) {
    return DateField(out, [](const tm& now) { return now.tm_wday; });
}
bool GV_CurrentHour(CVObjectBase*, int32_t, RValue* out) {
    return DateField(out, [](const tm& now) { return now.tm_hour; });
}
bool GV_CurrentMinute(CVObjectBase*, int32_t, RValue* out) {
    return DateField(out, [](const tm& now) { return now.tm_min; });
}
bool GV_CurrentSecond(CVObjectBase*, int32_t, RValue* out) {
    return DateField(out, [](const tm& now) { return now.tm_sec; });
}

// The running event, errors and graphics values -------------------------------------------------

bool GV_EventType(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, CurrentEvent.type);
}
bool GV_EventNumber(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, CurrentEvent.number);
}
bool GV_EventObject(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, CurrentEvent.object);
}
bool GV_EventAction(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, 0.0);
}

bool GV_ErrorOccurred(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, ErrorOccurred ? 1.0 : 0.0);
}
bool SV_ErrorOccurred(CVObjectBase*, int32_t, RValue* value) {
    ErrorOccurred = BuiltinVariable_Number(value) >= 0.5;
    return true;
}

// The last error's text, shared with error reporting; the empty string before any.
bool GV_ErrorLast(CVObjectBase*, int32_t, RValue* out) {
    RefString* text = ShowError_LastString();
    if (text == nullptr || text->text == nullptr) return Text(out, "");
    RValue shared;
    shared.str = text;
    shared.flags = 0;
    shared.kind = KIND_STRING;
    RValue_Assign(out, &shared);
    return true;
}
// A string is kept by reference; another value by its text.
bool SV_ErrorLast(CVObjectBase*, int32_t, RValue* value) {
    if (RValue_Kind(value) == KIND_STRING) {
        ShowError_SetLastString(value->str);
        return true;
    }
    RValue text;
    RValue_InitUndefined(&text);
    if (JS_ToString(&text, value) == 0 && RValue_Kind(&text) == KIND_STRING) ShowError_SetLastString(text.str);
    RValue_SetUndefined(&text);
    return true;
}

bool GV_ApplicationSurface(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, AppSurface_State().id);
}

bool GV_FontTexturePageSize(CVObjectBase*, int32_t, RValue* out) {
    return BuiltinVariable_SetReal(out, Font_GetTexturePageSize());
}
// The low 32 bits of the value truncated in 64 bits, as integer arguments are read.
bool SV_FontTexturePageSize(CVObjectBase*, int32_t, RValue* value) {
    Font_SetTexturePageSize(static_cast<int32_t>(static_cast<uint32_t>(TruncateToInt64(BuiltinVariable_Number(value)))));
    return true;
}
