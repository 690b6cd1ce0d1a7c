#pragma once

// The rollback session's five read-only built-in variables, appended last to the global
// variables: rollback_current_frame, rollback_confirmed_frame, rollback_event_id,
// rollback_event_param and rollback_game_running.
void Rollback_RegisterVariables();
