/*
 * Connects script calls to the engine's digest, base64, cloud, pause and platform code: arguments
 * are read, brought into the form the engine function takes, and the outcome is written to result.
 * The two cloud saves share one argument check, set 0 as their failure result, and replace it with
 * a request id just before the platform hook is called. Nothing is stored here; the allowed
 * orientations come from the general state, and the run-time checks are switched elsewhere.
 */
#include "system/builtins_general.h"

#include <cstring>
#include <string>
#include <vector>

#include "data/ds/runtime_checks.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/base64.h"
#include "foundation/text/console.h"
#include "objects/events/async_requests.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/builtins/builtins_string.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "system/general_state.h"
#include "system/os/cloud_saves.h"
#include "system/os/text_digests.h"
#include "system/pause_event.h"
#include "system/platform_hooks.h"

namespace {

void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// The text form of any value, kept for the call.
std::string TextOf(const RValue* value) {
    // The text belongs to this function and must go back to the memory manager. It is copied
    // first, so that callers have nothing to free; a null text becomes "".
    char* text = String_TextOfValue(value);
    std::string copy = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return copy;
}

// The two cloud saves take exactly two values, of which at least one is a string; the other is
// read as its text. False (reported) otherwise.
bool CloudArguments(int32_t argc, const RValue* args, std::string* first, std::string* description) {
    if (argc != 2) {
        ReportRuntimeError("Illegal argument count");
        return false;
    }
    if (RValue_Kind(&args[0]) != KIND_STRING && RValue_Kind(&args[1]) != KIND_STRING) {
        ReportRuntimeError("Illegal argument type");
        return false;
    }
    *first = TextOf(&args[0]);
    *description = TextOf(&args[1]);
    return true;
}

} // namespace

BUILTIN(F_Md5StringUtf8, 1) { SetText(result, Digest_TextUtf8(DigestKind::Md5, ArgGetString(args, 0))); }
BUILTIN(F_Md5StringUnicode, 1) { SetText(result, Digest_TextUnicode(DigestKind::Md5, ArgGetString(args, 0))); }
BUILTIN(F_Md5File, 1) { SetText(result, Digest_File(DigestKind::Md5, ArgGetString(args, 0))); }
BUILTIN(F_Sha1StringUtf8, 1) { SetText(result, Digest_TextUtf8(DigestKind::Sha1, ArgGetString(args, 0))); }
BUILTIN(F_Sha1StringUnicode, 1) { SetText(result, Digest_TextUnicode(DigestKind::Sha1, ArgGetString(args, 0))); }
BUILTIN(F_Sha1File, 1) { SetText(result, Digest_File(DigestKind::Sha1, ArgGetString(args, 0))); }

BUILTIN(F_Base64Encode, 1) {
    const char* text = ArgGetString(args, 0);
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    // Base64 makes 4 characters of each 3 bytes begun, plus the closing zero: 5 bytes need 4 * 2 +
    // 1 = 9, and an empty text needs 1.
    std::vector<char> encoded(4 * ((length + 2) / 3) + 1);
    Base64_Encode(text, length, encoded.data());
    RValue_SetString(result, encoded.data());
}

BUILTIN(F_Base64Decode, 1) {
    const char* text = ArgGetString(args, 0);
    if (text == nullptr) text = "";
    // Room for 3 bytes per 4 characters, with 4 to spare: 8 characters hold at most 6 bytes and
    // get 10. The buffer starts zeroed, so the text is closed after the last decoded byte.
    const int64_t size = static_cast<int64_t>(std::strlen(text)) * 3 / 4 + 4;
    std::vector<char> decoded(static_cast<size_t>(size));
    Base64_Decode(text, size, decoded.data(), true);
    RValue_SetString(result, decoded.data());
}

BUILTIN(F_AnalyticsEvent, 1) { PlatformHook_AnalyticsEvent(ArgGetString(args, 0)); }

BUILTIN(F_AnalyticsEventExt, 1) {
    const char* name = ArgGetString(args, 0);
    std::vector<AnalyticsPair> pairs;
    // Pairs start after the name, and a last key without a value is passed over: with 4 arguments
    // only those at 1 and 2 form a pair. Nothing is sent until all pairs have been checked, so a
    // malformed one stops the whole event.
    for (int32_t i = 1; i + 1 < argc; i += 2) {
        if (RValue_Kind(&args[i]) != KIND_STRING || RValue_Kind(&args[i + 1]) != KIND_NUMBER)
            return ReportRuntimeError("malformed analytics parameter must be string, number pair");
        pairs.push_back({ArgGetString(args, i), ArgGetReal(args, i + 1)});
    }
    if (pairs.empty())
        PlatformHook_AnalyticsEvent(name);
    else
        PlatformHook_AnalyticsEventExt(name, static_cast<int32_t>(pairs.size()), pairs.data());
}

BUILTIN(F_CloudFileSave, 0) {
    RValue_SetReal(result, 0);
    std::string file;
    std::string description;
    if (!CloudArguments(argc, args, &file, &description)) return;
    std::string text;
    // An unreadable file ends the call with 0, before an id is asked for or the hook is called.
    if (!Cloud_ReadFile(file.c_str(), &text)) return;
    // The id is read before the hook runs. A request started by the hook would take this id, and
    // reading it afterwards would give the script the following one.
    RValue_SetReal(result, AsyncRequests_NextId());
    PlatformHook_CloudSave(text.c_str(), description.c_str(), Cloud_AsyncResult);
}

BUILTIN(F_CloudStringSave, 0) {
    RValue_SetReal(result, 0);
    std::string data;
    std::string description;
    if (!CloudArguments(argc, args, &data, &description)) return;
    RValue_SetReal(result, AsyncRequests_NextId());
    PlatformHook_CloudSave(data.c_str(), description.c_str(), Cloud_AsyncResult);
}

BUILTIN(F_CloudSynchronise, 0) {
    RValue_SetReal(result, AsyncRequests_NextId());
    PlatformHook_CloudSynchronise(Cloud_AsyncResult);
}

BUILTIN(F_ShopLeaveRating, 4) {
    PlatformHook_LeaveRating(ArgGetString(args, 0), ArgGetString(args, 1), ArgGetString(args, 2),
                             ArgGetString(args, 3));
}

BUILTIN(F_OsIsPaused, 0) { RValue_SetReal(result, PauseEvent_PausedThisFrame() ? 1 : 0); }

BUILTIN(F_OsPowersaveEnable, 1) { PlatformHook_PowerSave(ArgGetBool(args, 0)); }

// A locked orientation is the display's current one, which is always 0 (landscape) here; unlocking
// hands the platform the orientations "options.ini" allows.
BUILTIN(F_OsLockOrientation, 1) {
    RValue_SetReal(result, 0);
    // Zero and negative values both unlock.
    if (ArgGetInt32(args, 0) > 0) {
        constexpr int32_t current = 0;
        PlatformHook_SetOrientations(current == 0, current == 1, current == 2, current == 3);
        return;
    }
    const OrientationOptions& allowed = General().orientations;
    PlatformHook_SetOrientations(allowed.landscape, allowed.portrait, allowed.landscapeFlipped, allowed.portraitFlipped);
}

BUILTIN(F_OsSetOrientationLock, 2) {
    // Both flags are read and dropped; the call changes no orientation and returns 0.
    ArgGetBool(args, 0);
    ArgGetBool(args, 1);
    RValue_SetReal(result, 0);
}

BUILTIN(F_CodeIsCompiled, 0) { RValue_SetReal(result, 0); }

// The flag is turned round: release mode means checks off. The limit is 0.5, so 0.4 keeps the
// checks on and 0.5 turns them off.
BUILTIN(F_VtlReleaseMode, 1) { SetRuntimeChecks(ArgGetReal(args, 0) < 0.5); }

BUILTIN(F_ExtensionStubfuncString, 0) { RValue_SetString(result, ""); }
