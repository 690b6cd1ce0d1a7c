/*
 * Declares the script-callable date routines with one common signature, so they can all be held as
 * the same function pointer type. The macro writes that signature once and is undefined at the
 * end, which keeps it out of the files that include this one. Results go out through the first
 * parameter, since the routines return nothing.
 */
#pragma once

#include <cstdint>

#include "script/value.h"

// A forward declaration is enough, as the signature uses the class only through pointers.
class CVObjectBase;

// The date_* built-ins: thin wrappers over date_time.h, whose conversions they name. Numbers are
// read as reals, fields and amounts as 32-bit integers (truncated toward zero); a value that cannot
// be made into fields gives the built-in's default.
#define KESTLE_DATE_BUILTIN(name) \
    void name(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount, RValue* arguments)
KESTLE_DATE_BUILTIN(F_DateCurrentDatetime);
// Create and valid take year, month, day, hour, minute and second, in that order.
KESTLE_DATE_BUILTIN(F_DateCreateDatetime);
KESTLE_DATE_BUILTIN(F_DateValidDatetime);
KESTLE_DATE_BUILTIN(F_DateIncYear);
KESTLE_DATE_BUILTIN(F_DateIncMonth);
KESTLE_DATE_BUILTIN(F_DateIncWeek);
KESTLE_DATE_BUILTIN(F_DateIncDay);
KESTLE_DATE_BUILTIN(F_DateIncHour);
KESTLE_DATE_BUILTIN(F_DateIncMinute);
KESTLE_DATE_BUILTIN(F_DateIncSecond);
KESTLE_DATE_BUILTIN(F_DateGetYear);
KESTLE_DATE_BUILTIN(F_DateGetMonth);
KESTLE_DATE_BUILTIN(F_DateGetWeek);
KESTLE_DATE_BUILTIN(F_DateGetDay);
KESTLE_DATE_BUILTIN(F_DateGetHour);
KESTLE_DATE_BUILTIN(F_DateGetMinute);
KESTLE_DATE_BUILTIN(F_DateGetSecond);
KESTLE_DATE_BUILTIN(F_DateGetWeekday);
KESTLE_DATE_BUILTIN(F_DateGetDayOfYear);
KESTLE_DATE_BUILTIN(F_DateGetHourOfYear);
KESTLE_DATE_BUILTIN(F_DateGetMinuteOfYear);
KESTLE_DATE_BUILTIN(F_DateGetSecondOfYear);
KESTLE_DATE_BUILTIN(F_DateYearSpan);
KESTLE_DATE_BUILTIN(F_DateMonthSpan);
KESTLE_DATE_BUILTIN(F_DateWeekSpan);
KESTLE_DATE_BUILTIN(F_DateDaySpan);
KESTLE_DATE_BUILTIN(F_DateHourSpan);
KESTLE_DATE_BUILTIN(F_DateMinuteSpan);
KESTLE_DATE_BUILTIN(F_DateSecondSpan);
// Comparisons give -1, 0 or 1 as a real number.
KESTLE_DATE_BUILTIN(F_DateCompareDatetime);
KESTLE_DATE_BUILTIN(F_DateCompareDate);
KESTLE_DATE_BUILTIN(F_DateCompareTime);
KESTLE_DATE_BUILTIN(F_DateDateOf);
KESTLE_DATE_BUILTIN(F_DateTimeOf);
KESTLE_DATE_BUILTIN(F_DateDatetimeString);
KESTLE_DATE_BUILTIN(F_DateDateString);
KESTLE_DATE_BUILTIN(F_DateTimeString);
KESTLE_DATE_BUILTIN(F_DateDaysInMonth);
KESTLE_DATE_BUILTIN(F_DateDaysInYear);
KESTLE_DATE_BUILTIN(F_DateLeapYear);
KESTLE_DATE_BUILTIN(F_DateIsToday);
// Affects the results of later calls, so the order of calls matters here.
KESTLE_DATE_BUILTIN(F_DateSetTimezone);
KESTLE_DATE_BUILTIN(F_DateGetTimezone);
#undef KESTLE_DATE_BUILTIN
