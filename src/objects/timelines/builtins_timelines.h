#pragma once

#include "script/builtins/builtin_functions.h"

// The timeline built-ins, which create, inspect and change timelines at run time. A timeline index
// without a timeline does nothing and reports nothing, but for timeline_delete.

// timeline_exists (index): 1 or 0.
BuiltinRoutine F_TimelineExists;
// timeline_get_name (index): the name, or "<undefined>".
BuiltinRoutine F_TimelineGetName;
// timeline_add (): a new empty timeline's index.
BuiltinRoutine F_TimelineAdd;
// timeline_delete (index): 1; the later timelines move down one index. A missing timeline is the
// runtime error "Trying to delete non-existing timeline.".
BuiltinRoutine F_TimelineDelete;
// timeline_moment_clear (index, step): deletes the moment at that step (the count stays).
BuiltinRoutine F_TimelineMomentClear;
// timeline_clear (index): removes every moment.
BuiltinRoutine F_TimelineClear;
// timeline_moment_add (index, step, code): no longer supported; says so on the output console.
BuiltinRoutine F_TimelineMomentAdd;
// timeline_moment_add_script (index, step, script): the moment at that step runs the script (a
// script index or a function value), added in step order when there is none.
BuiltinRoutine F_TimelineMomentAddScript;
// timeline_size (index): the moment count; -1 without a timeline.
BuiltinRoutine F_TimelineSize;
// timeline_max_moment (index): the last moment's step (0 without moments); -1 without a timeline.
BuiltinRoutine F_TimelineMaxMoment;

