#pragma once

#include <cstdint>

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// How many instance records hold each alarm set (at 0 or above), so that the alarm pass leaves
// out the walk of an alarm no instance has set: it would change nothing. The count follows live
// records rather than a package (an instance may be freed on the collector's thread), so no reset
// touches it; it never falls below the true number, and a walk reads it as it begins, after the
// events of the walks before it may have set alarms.
int32_t Instance_AlarmsSet(int32_t alarm);
// Every write of an instance's alarm goes through here (`CInstance::SetAlarm` and the writers that
// replace the alarms whole): the count follows the value from `before` to `after`.
void Instance_CountAlarmChange(int32_t alarm, int32_t before, int32_t after);
