#pragma once

#include "script/builtins/builtin_functions.h"

// The date_* built-ins: thin wrappers over date_time.h, whose conversions they name. Numbers are
// read as reals, fields and amounts as 32-bit integers (truncated toward zero), a missing argument
// as undefined, which the readers report; a value that cannot be made into fields gives the
// built-in's default.
BuiltinRoutine F_DateCurrentDatetime, F_DateCreateDatetime, F_DateValidDatetime, F_DateIncYear,
    F_DateIncMonth, F_DateIncWeek, F_DateIncDay, F_DateIncHour, F_DateIncMinute, F_DateIncSecond,
    F_DateGetYear, F_DateGetMonth, F_DateGetWeek, F_DateGetDay, F_DateGetHour, F_DateGetMinute,
    F_DateGetSecond, F_DateGetWeekday, F_DateGetDayOfYear, F_DateGetHourOfYear, F_DateGetMinuteOfYear,
    F_DateGetSecondOfYear, F_DateYearSpan, F_DateMonthSpan, F_DateWeekSpan, F_DateDaySpan, F_DateHourSpan,
    F_DateMinuteSpan, F_DateSecondSpan, F_DateCompareDatetime, F_DateCompareDate, F_DateCompareTime,
    F_DateDateOf, F_DateTimeOf, F_DateDatetimeString, F_DateDateString, F_DateTimeString, F_DateDaysInMonth,
    F_DateDaysInYear, F_DateLeapYear, F_DateIsToday, F_DateSetTimezone, F_DateGetTimezone;
