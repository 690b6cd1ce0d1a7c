#pragma once

#include "script/builtins/builtin_functions.h"

// The general engine built-ins that every platform's games may call: hashing of texts and files,
// base64, analytics and cloud entry points, the pause event, the device options of phones, and the
// release-mode switch. Their work that tests check on its own lives in text_digests.h,
// pause_event.h and platform_hooks.h.

// Digests as lower-case hexadecimal text; a file in neither the save nor the bundle area gives "".
BuiltinRoutine F_Md5StringUtf8;
BuiltinRoutine F_Md5StringUnicode;
BuiltinRoutine F_Md5File;
BuiltinRoutine F_Sha1StringUtf8;
BuiltinRoutine F_Sha1StringUnicode;
BuiltinRoutine F_Sha1File;
BuiltinRoutine F_Base64Encode;
// The decoded bytes as text: it ends at the first zero byte among them.
BuiltinRoutine F_Base64Decode;

// analytics_event (name) and analytics_event_ext (name, key, value, ...): the name and the
// (string key, real value) pairs go to the platform's analytics hook; any other pair is the
// runtime error "malformed analytics parameter must be string, number pair".
BuiltinRoutine F_AnalyticsEvent;
BuiltinRoutine F_AnalyticsEventExt;

// cloud_file_save (file, description), cloud_string_save (data, description) and
// cloud_synchronise (): the id the next asynchronous request will take, after handing the work to
// the platform's cloud hook (which does nothing here, so no "Cloud" event follows).
BuiltinRoutine F_CloudFileSave;
BuiltinRoutine F_CloudStringSave;
BuiltinRoutine F_CloudSynchronise;

// shop_leave_rating (four texts): handed to the platform hook.
BuiltinRoutine F_ShopLeaveRating;

// os_is_paused: 1 during the one frame after the window lost the focus to another program.
BuiltinRoutine F_OsIsPaused;
// os_powersave_enable (flag), os_lock_orientation (flag) and os_set_orientation_lock (two flags).
BuiltinRoutine F_OsPowersaveEnable;
BuiltinRoutine F_OsLockOrientation;
BuiltinRoutine F_OsSetOrientationLock;

// code_is_compiled: 0, the game's code is always interpreted.
BuiltinRoutine F_CodeIsCompiled;

// vtl_release_mode (enable): true turns the run-time checks off and binds the fast forms of the
// built-ins that have one; false turns them on again with the validating forms.
BuiltinRoutine F_VtlReleaseMode;

// The fallback of extension functions that return text: the empty string.
BuiltinRoutine F_ExtensionStubfuncString;
