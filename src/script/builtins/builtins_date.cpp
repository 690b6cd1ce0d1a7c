/*
 * Implements the date_* script routines as short calls into date_time.h, with a date held as one
 * real: whole days plus a fraction for the time of day. Getters go through FieldResult, which
 * turns the real into a struct tm and applies a small lambda to it; spans and comparisons work on
 * the numbers alone. No state is kept here between calls, but the time-zone setting that
 * F_DateSetTimezone changes lives behind date_time.h and affects how later calls turn dates into
 * fields.
 */
#include "script/builtins/builtins_date.h"

#include <cmath>

#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/builtins/date_time.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"

namespace {

// The date keeps its fraction but the amount is cut to a whole number, so 1.9 weeks adds 1.
// Reading the date in its own statement puts argument 0 first when both are unreadable.
void Increment(RValue* result, const RValue* args, DateUnit unit) {
    const double value = ArgGetReal(args, 0);
    RValue_SetReal(result, Date_Increment(value, unit, ArgGetInt32(args, 1)));
}

// A field of the fields of argument 0 (with the time-zone setting), or the fallback.
template <typename Field>
void FieldResult(RValue* result, const RValue* args, double fallback, Field field) {
    struct tm fields;
    const bool made = Date_Fields(ArgGetReal(args, 0), &fields);
    // `fields` holds usable data only when the conversion succeeded, so the lambda must not run
    // otherwise.
    RValue_SetReal(result, made ? static_cast<double>(field(fields)) : fallback);
}

int64_t SecondsOfYear(const struct tm& fields) {
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024. Widening the
    // year before adding 1900 keeps an extreme tm_year from overflowing an int.
    return Date_SecondsOfYear(int64_t{fields.tm_year} + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                              fields.tm_min, fields.tm_sec);
}

void Span(RValue* result, const RValue* args, double scale) {
    // The difference is in days and loses its sign, so either order works: 10.5 and 12 with a
    // scale of 24 give 1.5 * 24 = 36 hours.
    RValue_SetReal(result, std::fabs(ArgGetReal(args, 0) - ArgGetReal(args, 1)) * scale);
}

// 0 equal, 1 above, -1 below or unordered (NaN).
double Compare(double a, double b) {
    if (a == b) return 0;
    return a > b ? 1 : -1;
}

void Text(RValue* result, const RValue* args, const char* format) {
    char text[1024];
    Date_Format(ArgGetReal(args, 0), format, text, sizeof text);
    RValue_SetString(result, text);
}

} // namespace

BUILTIN(F_DateCurrentDatetime, 0) { RValue_SetReal(result, Date_CurrentValue()); }

BUILTIN(F_DateCreateDatetime, 6) {
    double value = 0;
    const bool made = Date_Create(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2),
                                  ArgGetInt32(args, 3), ArgGetInt32(args, 4), ArgGetInt32(args, 5), &value);
    if (!made)
        return RValue_SetRealAndReport(result, 0,
                                       "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    RValue_SetReal(result, value);
}

BUILTIN(F_DateValidDatetime, 6) {
    const bool valid = Date_IsValid(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2),
                                    ArgGetInt32(args, 3), ArgGetInt32(args, 4), ArgGetInt32(args, 5));
    RValue_SetReal(result, valid ? 1 : 0);
}

BUILTIN(F_DateIncYear, 2) { Increment(result, args, DateUnit::Year); }
BUILTIN(F_DateIncMonth, 2) { Increment(result, args, DateUnit::Month); }
BUILTIN(F_DateIncWeek, 2) { Increment(result, args, DateUnit::Week); }
BUILTIN(F_DateIncDay, 2) { Increment(result, args, DateUnit::Day); }
BUILTIN(F_DateIncHour, 2) { Increment(result, args, DateUnit::Hour); }
BUILTIN(F_DateIncMinute, 2) { Increment(result, args, DateUnit::Minute); }
BUILTIN(F_DateIncSecond, 2) { Increment(result, args, DateUnit::Second); }

BUILTIN(F_DateGetYear, 1) {
    FieldResult(result, args, -1, [](const struct tm& f) { return int64_t{f.tm_year} + 1900; });
}
BUILTIN(F_DateGetMonth, 1) {
    FieldResult(result, args, -1, [](const struct tm& f) { return f.tm_mon + 1; });
}
BUILTIN(F_DateGetWeek, 1) {
    FieldResult(result, args, -1, [](const struct tm& f) { return Date_DayOfYear(f) / 7; });
}
BUILTIN(F_DateGetDay, 1) {
    FieldResult(result, args, -1, [](const struct tm& f) { return f.tm_mday; });
}
BUILTIN(F_DateGetHour, 1) {
    // Midnight makes 0 a real answer here, so a date without fields is told apart by -1.
    FieldResult(result, args, -1, [](const struct tm& f) { return f.tm_hour; });
}
BUILTIN(F_DateGetMinute, 1) {
    FieldResult(result, args, -1, [](const struct tm& f) { return f.tm_min; });
}
BUILTIN(F_DateGetSecond, 1) {
    FieldResult(result, args, -1, [](const struct tm& f) { return f.tm_sec; });
}
BUILTIN(F_DateGetWeekday, 1) {
    // tm_wday runs from 0 for Sunday to 6 for Saturday.
    FieldResult(result, args, -1, [](const struct tm& f) { return f.tm_wday; });
}
BUILTIN(F_DateGetDayOfYear, 1) {
    FieldResult(result, args, 0, [](const struct tm& f) { return Date_DayOfYear(f); });
}
BUILTIN(F_DateGetHourOfYear, 1) {
    // Integer division drops the unfinished hour: 5400 seconds into the year gives 1, not 1.5.
    FieldResult(result, args, 0, [](const struct tm& f) { return SecondsOfYear(f) / 3600; });
}
BUILTIN(F_DateGetMinuteOfYear, 1) {
    FieldResult(result, args, 0, [](const struct tm& f) { return SecondsOfYear(f) / 60; });
}
BUILTIN(F_DateGetSecondOfYear, 1) {
    FieldResult(result, args, 0, [](const struct tm& f) { return SecondsOfYear(f); });
}

BUILTIN(F_DateYearSpan, 2) {
    // Uses an average year whatever the dates are, so 365 days give about 0.9993 rather than 1.
    Span(result, args, 0.0027378507871321013); // 1 / 365.25
}
BUILTIN(F_DateMonthSpan, 2) {
    Span(result, args, 0.03285420944558522); // 12 / 365.25
}
BUILTIN(F_DateWeekSpan, 2) {
    RValue_SetReal(result, std::fabs(ArgGetReal(args, 0) - ArgGetReal(args, 1)) / 7);
}
BUILTIN(F_DateDaySpan, 2) {
    Span(result, args, 1);
}
BUILTIN(F_DateHourSpan, 2) {
    Span(result, args, 24);
}
BUILTIN(F_DateMinuteSpan, 2) {
    Span(result, args, 1440);
}
BUILTIN(F_DateSecondSpan, 2) {
    Span(result, args, 86400);
}

BUILTIN(F_DateCompareDatetime, 2) {
    RValue_SetReal(result, Compare(ArgGetReal(args, 0), ArgGetReal(args, 1)));
}
BUILTIN(F_DateCompareDate, 2) {
    // Reading as integers drops the time of day: 45000.2 and 45000.9 both become 45000 and compare
    // equal.
    RValue_SetReal(result, Compare(ArgGetInt32(args, 0), ArgGetInt32(args, 1)));
}
BUILTIN(F_DateCompareTime, 2) {
    // Only the fractions are compared, so 45000.75 is above 45001.5 because 0.75 is above 0.5.
    RValue_SetReal(result, Compare(std::fmod(ArgGetReal(args, 0), 1.0), std::fmod(ArgGetReal(args, 1), 1.0)));
}
BUILTIN(F_DateDateOf, 1) {
    RValue_SetReal(result, ArgGetInt32(args, 0));
}
BUILTIN(F_DateTimeOf, 1) {
    // fmod keeps the sign of its first operand, so -1.25 gives -0.25.
    RValue_SetReal(result, std::fmod(ArgGetReal(args, 0), 1.0));
}

BUILTIN(F_DateDatetimeString, 1) {
    Text(result, args, "%c");
}
BUILTIN(F_DateDateString, 1) {
    Text(result, args, "%x");
}
BUILTIN(F_DateTimeString, 1) {
    Text(result, args, "%X");
}

BUILTIN(F_DateDaysInMonth, 1) {
    FieldResult(result, args, 0,
                [](const struct tm& f) { return Date_DaysInMonth(int64_t{f.tm_year} + 1900, f.tm_mon + 1); });
}
BUILTIN(F_DateDaysInYear, 1) {
    FieldResult(result, args, 365,
                [](const struct tm& f) { return Date_IsLeapYear(int64_t{f.tm_year} + 1900) ? 366 : 365; });
}
BUILTIN(F_DateLeapYear, 1) {
    FieldResult(result, args, 0,
                [](const struct tm& f) { return Date_IsLeapYear(int64_t{f.tm_year} + 1900) ? 1 : 0; });
}
BUILTIN(F_DateIsToday, 1) {
    struct tm now;
    FieldResult(result, args, 0, [&now](const struct tm& f) {
        // The clock is read only once the argument has fields, and `now` is looked at only if that
        // read succeeded. The year must match too, since month and day of year repeat annually.
        return Date_CurrentTime(&now) && f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday
                   ? 1
                   : 0;
    });
}

BUILTIN(F_DateSetTimezone, 1) {
    // Zero selects local time and any other integer turns it off. The argument is truncated first,
    // so 0.9 also counts as 0.
    Date_SetLocal(ArgGetInt32(args, 0) == 0);
    RValue_SetReal(result, 0);
}
BUILTIN(F_DateGetTimezone, 0) {
    RValue_SetReal(result, Date_IsLocal() ? 0 : 1);
}
