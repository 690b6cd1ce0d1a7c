/*
 * Implements the script date routines on a date held as a real number of days, whose whole part is
 * the day and whose fraction is the time of day. Arguments are read one at a time through Real and
 * Int, which cope with a short argument list, and the work then goes to small shared helpers for
 * steps, fields, spans and text. Calendar fields arrive as a struct tm, and a value that cannot be
 * broken down yields the fallback the routine chose. The time-zone setting is shared state: set it
 * before the calls it should affect.
 */
#include "script/builtins_date.h"

#include <cmath>

#include "script/argument_readers.h"
#include "script/date_time.h"
#include "script/errors/runtime_error.h"
#include "script/ref_string.h"

namespace {

// Arguments past the ones given read as undefined, which the readers report as a wrong type.
const RValue* Arguments(int32_t argumentCount, const RValue* arguments, int32_t needed) {
    // Six entries cover the highest index read here, 5, in the create and valid routines. A
    // routine that reads a seventh argument needs a longer table, or the reader would run past its
    // end.
    static RValue missing[6] = {{{0}, 0, KIND_UNDEFINED}, {{0}, 0, KIND_UNDEFINED}, {{0}, 0, KIND_UNDEFINED},
                                {{0}, 0, KIND_UNDEFINED}, {{0}, 0, KIND_UNDEFINED}, {{0}, 0, KIND_UNDEFINED}};
    // The check is made per argument, not per call: with two arguments given, indexes 0 and 1
    // still come from the caller and index 2 comes from this table.
    return argumentCount >= needed ? arguments : missing;
}

// Asks for i + 1 arguments, the fewest that make index i valid, and keeps the index unchanged so
// that an error names the right argument.
double Real(int32_t count, const RValue* arguments, int32_t i) { return ArgGetReal(Arguments(count, arguments, i + 1), i); }
int32_t Int(int32_t count, const RValue* arguments, int32_t i) { return ArgGetInt32(Arguments(count, arguments, i + 1), i); }

// The fields of argument 0 with the time-zone setting.
bool FieldsOf(int32_t count, const RValue* arguments, struct tm* fields) {
    // The struct may be read only after this returns true; FieldResult relies on that.
    return Date_Fields(Real(count, arguments, 0), fields);
}

// Steps by a whole amount, which may be negative, since it is read as a signed integer.
void Increment(RValue* result, int32_t count, const RValue* arguments, DateUnit unit) {
    // Read in a statement of its own, so a wrong type in the date is reported before one in the
    // amount.
    const double value = Real(count, arguments, 0);
    RValue_SetReal(result, Date_Increment(value, unit, Int(count, arguments, 1)));
}

// A field of the value's fields, or the fallback.
template <typename Field>
void FieldResult(RValue* result, int32_t count, const RValue* arguments, double fallback, Field field) {
    // Left uninitialised on purpose: the conditional below runs the callback only once the fields
    // have been filled.
    struct tm fields;
    RValue_SetReal(result, FieldsOf(count, arguments, &fields) ? static_cast<double>(field(fields)) : fallback);
}

// Widens the year before adding 1900, so the sum cannot overflow an int, and shifts tm_mon from
// 0-11 to 1-12.
int64_t SecondsOfYear(const struct tm& fields) {
    return Date_SecondsOfYear(int64_t{fields.tm_year} + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                              fields.tm_min, fields.tm_sec);
}

// Gives the distance between two dates in the unit whose count per day is scale. The absolute
// value makes the argument order irrelevant: 10.5 and 12 are 1.5 days apart, and a scale of 24
// gives 36 hours.
void Span(RValue* result, int32_t count, const RValue* arguments, double scale) {
    RValue_SetReal(result, std::fabs(Real(count, arguments, 0) - Real(count, arguments, 1)) * scale);
}

// 0 equal, 1 above, -1 below or unordered (NaN).
double Compare(double a, double b) {
    // Exact equality with no tolerance, so two times that differ by a rounding error count as
    // different.
    if (a == b) return 0;
    return a > b ? 1 : -1;
}

void Text(RValue* result, int32_t count, const RValue* arguments, const char* format) {
    // Fixed storage on the stack; its size goes along with it so that the formatter knows the
    // limit.
    char text[1024];
    Date_Format(Real(count, arguments, 0), format, text, sizeof text);
    RValue_SetString(result, text);
}

} // namespace

void F_DateCurrentDatetime(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Date_CurrentValue());
}

// Builds the date in a local and publishes it last, so a failed conversion cannot leave a
// half-made number in the result.
void F_DateCreateDatetime(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    double value = 0;
    const bool made = Date_Create(Int(count, arguments, 0), Int(count, arguments, 1), Int(count, arguments, 2),
                                  Int(count, arguments, 3), Int(count, arguments, 4), Int(count, arguments, 5), &value);
    // Makes the result a real 0 before the check: failure then leaves 0 behind the error, and
    // success has only the payload to fill in at the end.
    RValue_SetReal(result, 0);
    if (!made) {
        ReportRuntimeError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    result->real = value;
}

// Takes the same six integers as F_DateCreateDatetime, but answers 1 or 0 and raises no conversion
// error of its own for an impossible date.
void F_DateValidDatetime(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    const bool valid = Date_IsValid(Int(count, arguments, 0), Int(count, arguments, 1), Int(count, arguments, 2),
                                    Int(count, arguments, 3), Int(count, arguments, 4), Int(count, arguments, 5));
    RValue_SetReal(result, valid ? 1 : 0);
}

// Stamps out routines that differ in nothing but the unit, so a change to the argument handling
// belongs in Increment.
#define DATE_INCREMENT(routine, unit)                                                                     \
    void routine(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {          \
        Increment(result, count, arguments, unit);                                                          \
    }
DATE_INCREMENT(F_DateIncYear, DateUnit::Year)
DATE_INCREMENT(F_DateIncMonth, DateUnit::Month)
DATE_INCREMENT(F_DateIncWeek, DateUnit::Week)
DATE_INCREMENT(F_DateIncDay, DateUnit::Day)
DATE_INCREMENT(F_DateIncHour, DateUnit::Hour)
DATE_INCREMENT(F_DateIncMinute, DateUnit::Minute)
DATE_INCREMENT(F_DateIncSecond, DateUnit::Second)
#undef DATE_INCREMENT

void F_DateGetYear(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // tm_year counts from 1900, so 124 becomes 2024. The fallback of -1 can be told apart from an
    // ordinary field such as hour 0.
    FieldResult(result, count, arguments, -1, [](const struct tm& f) { return int64_t{f.tm_year} + 1900; });
}
void F_DateGetMonth(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // tm_mon runs from 0 to 11, while scripts see 1 to 12.
    FieldResult(result, count, arguments, -1, [](const struct tm& f) { return f.tm_mon + 1; });
}
void F_DateGetWeek(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // Weeks are blocks of seven days measured from the start of the year, whatever weekday that
    // was, and so are not calendar weeks.
    FieldResult(result, count, arguments, -1, [](const struct tm& f) { return Date_DayOfYear(f) / 7; });
}
void F_DateGetDay(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    FieldResult(result, count, arguments, -1, [](const struct tm& f) { return f.tm_mday; });
}
void F_DateGetHour(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    FieldResult(result, count, arguments, -1, [](const struct tm& f) { return f.tm_hour; });
}
void F_DateGetMinute(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    FieldResult(result, count, arguments, -1, [](const struct tm& f) { return f.tm_min; });
}
void F_DateGetSecond(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    FieldResult(result, count, arguments, -1, [](const struct tm& f) { return f.tm_sec; });
}
void F_DateGetWeekday(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // tm_wday counts from Sunday as 0 to Saturday as 6.
    FieldResult(result, count, arguments, -1, [](const struct tm& f) { return f.tm_wday; });
}
// The year-based routines fall back to 0, unlike the plain fields above, which use -1.
void F_DateGetDayOfYear(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    FieldResult(result, count, arguments, 0, [](const struct tm& f) { return Date_DayOfYear(f); });
}
void F_DateGetHourOfYear(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // Integer division drops the unfinished hour: 7199 seconds into the year gives 1, and 7200
    // gives 2.
    FieldResult(result, count, arguments, 0, [](const struct tm& f) { return SecondsOfYear(f) / 3600; });
}
void F_DateGetMinuteOfYear(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // Drops the unfinished minute in the same way: 119 seconds give 1.
    FieldResult(result, count, arguments, 0, [](const struct tm& f) { return SecondsOfYear(f) / 60; });
}
void F_DateGetSecondOfYear(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    FieldResult(result, count, arguments, 0, [](const struct tm& f) { return SecondsOfYear(f); });
}

void F_DateYearSpan(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // Uses an average year, so 365 days come out slightly below 1 and the answer does not depend
    // on which years are crossed.
    Span(result, count, arguments, 0.0027378507871321013); // 1 / 365.25
}
void F_DateMonthSpan(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // Uses an average month of 30.4375 days, so a real month rarely gives exactly 1.
    Span(result, count, arguments, 0.03285420944558522); // 12 / 365.25
}
void F_DateWeekSpan(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // Divides rather than going through Span, because 1/7 has no exact double; 14 days give
    // exactly 2.
    RValue_SetReal(result, std::fabs(Real(count, arguments, 0) - Real(count, arguments, 1)) / 7);
}
void F_DateDaySpan(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    Span(result, count, arguments, 1);
}
void F_DateHourSpan(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    Span(result, count, arguments, 24);
}
void F_DateMinuteSpan(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    Span(result, count, arguments, 1440);
}
void F_DateSecondSpan(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    Span(result, count, arguments, 86400);
}

void F_DateCompareDatetime(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    RValue_SetReal(result, Compare(Real(count, arguments, 0), Real(count, arguments, 1)));
}
void F_DateCompareDate(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // Reading both values as integers strips the time of day, so 100.25 and 100.75 compare equal.
    RValue_SetReal(result, Compare(Int(count, arguments, 0), Int(count, arguments, 1)));
}
void F_DateCompareTime(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // Compares the fractions alone: 100.25 and 205.25 are the same time on different days and give
    // 0.
    RValue_SetReal(result, Compare(std::fmod(Real(count, arguments, 0), 1.0), std::fmod(Real(count, arguments, 1), 1.0)));
}
void F_DateDateOf(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // The integer read is the whole operation: 100.75 gives 100.
    RValue_SetReal(result, Int(count, arguments, 0));
}
void F_DateTimeOf(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // fmod keeps the sign of its input, so a date below zero gives a fraction at or below zero:
    // -1.25 gives -0.25.
    RValue_SetReal(result, std::fmod(Real(count, arguments, 0), 1.0));
}

void F_DateDatetimeString(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // In strftime terms %c is the locale's date and time, %x its date and %X its time, so the text
    // is meant for display and not for parsing back.
    Text(result, count, arguments, "%c");
}
void F_DateDateString(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    Text(result, count, arguments, "%x");
}
void F_DateTimeString(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    Text(result, count, arguments, "%X");
}

// Needs the year as well as the month, because the length of February depends on it.
void F_DateDaysInMonth(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    FieldResult(result, count, arguments, 0,
                [](const struct tm& f) { return Date_DaysInMonth(int64_t{f.tm_year} + 1900, f.tm_mon + 1); });
}
void F_DateDaysInYear(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // An unusable value is treated as an ordinary year, hence 365 rather than the 0 used by the
    // neighbouring routines.
    FieldResult(result, count, arguments, 365,
                [](const struct tm& f) { return Date_IsLeapYear(int64_t{f.tm_year} + 1900) ? 366 : 365; });
}
void F_DateLeapYear(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    FieldResult(result, count, arguments, 0,
                [](const struct tm& f) { return Date_IsLeapYear(int64_t{f.tm_year} + 1900) ? 1 : 0; });
}
void F_DateIsToday(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // Filled inside the callback, so the clock is read only when the argument has converted.
    // Date_CurrentTime has to stay first in the chain: the comparisons after it read what it
    // writes.
    struct tm now;
    FieldResult(result, count, arguments, 0, [&now](const struct tm& f) {
        return Date_CurrentTime(&now) && f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday
                   ? 1
                   : 0;
    });
}

void F_DateSetTimezone(RValue* result, CVObjectBase*, CVObjectBase*, int32_t count, RValue* arguments) {
    // Inverts the sense: argument 0 selects local time, and any other integer selects the other
    // setting. It lasts beyond this call and changes how later values turn into fields.
    Date_SetLocal(Int(count, arguments, 0) == 0);
    RValue_SetReal(result, 0);
}
void F_DateGetTimezone(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    // Mirrors the setter, so the number returned can be handed back to it to restore the setting.
    RValue_SetReal(result, Date_IsLocal() ? 0 : 1);
}
