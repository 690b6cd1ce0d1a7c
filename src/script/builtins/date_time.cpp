/*
 * Converts between day-count values, seconds since the epoch and calendar fields. A value is first
 * turned into whole seconds, then broken into fields; the way back goes through the C library,
 * which also normalises the fields. One process-wide setting picks local time or UTC for creating,
 * reading and formatting, while incrementing stays in UTC. Conversions report failure through
 * their result, and formatting turns it into a fixed text.
 */
#include "script/builtins/date_time.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <limits>
#include <locale.h>

#include "script/values/number_truncation.h"

namespace {

// Read at each conversion, so changing it alters how existing values break into fields, not the
// values themselves.
bool g_local = true;

constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool FitsInt(int64_t value) { return value >= INT_MIN && value <= INT_MAX; }

// Whole seconds from calendar fields, local or UTC; false for times before the epoch (the C
// library's -1 among them) and fields it cannot convert.
bool FieldsToSeconds(struct tm* fields, bool local, int64_t* seconds) {
    const time_t made = local ? mktime(fields) : timegm(fields);
    // The library's -1 for failure is also the second before the epoch, so the two cannot be told
    // apart and every negative result is refused.
    if (made < 0) return false;
    *seconds = made;
    return true;
}

} // namespace

bool Date_IsLocal() { return g_local; }
void Date_SetLocal(bool local) { g_local = local; }
void Date_ResetTimeZone() { g_local = true; }

bool Date_ToSeconds(double value, int64_t* seconds) {
    // For example, 25569.5 is half a day past the epoch and gives 43200.
    const int64_t whole = TruncateToInt64((value - DATE_EPOCH_DAY) * DATE_SECONDS_PER_DAY);
    if (whole < 0) return false; // before the epoch, or NaN and out of range (the smallest integer)
    *seconds = whole;
    return true;
}

bool Date_BreakSeconds(int64_t seconds, bool local, struct tm* fields) {
    // The upper bound matters where time_t is narrower than 64 bits: the cast below would
    // otherwise change the value.
    if (seconds < 0 || seconds > std::numeric_limits<time_t>::max()) return false;
    const auto at = static_cast<time_t>(seconds);
    return (local ? localtime_r(&at, fields) : gmtime_r(&at, fields)) != nullptr;
}

bool Date_Fields(double value, struct tm* fields) {
    int64_t seconds;
    return Date_ToSeconds(value, &seconds) && Date_BreakSeconds(seconds, g_local, fields);
}

bool Date_CurrentTime(struct tm* fields) { return Date_BreakSeconds(time(nullptr), g_local, fields); }

double Date_CurrentValue() { return Date_FromSeconds(time(nullptr)); }

bool Date_Create(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                 double* value) {
    // Widened before subtracting, because a year near the smallest int32_t would overflow; the
    // range check then refuses what a tm field cannot hold.
    const int64_t sinceNineteenHundred = int64_t{year} - 1900;
    const int64_t monthIndex = int64_t{month} - 1;
    if (!FitsInt(sinceNineteenHundred) || !FitsInt(monthIndex)) return false;
    struct tm fields {};
    // Year 1850 becomes tm_year 0, that is 1900, so the call still fails unless the other fields
    // carry the time forward to the epoch.
    fields.tm_year = sinceNineteenHundred < 0 ? 0 : static_cast<int>(sinceNineteenHundred);
    fields.tm_mon = static_cast<int>(monthIndex);
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1; // the library decides whether daylight saving applies
    int64_t seconds;
    if (!FieldsToSeconds(&fields, g_local, &seconds)) return false;
    *value = Date_FromSeconds(seconds);
    return true;
}

bool Date_IsValid(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(year, month) &&
           hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Adds to a single field and lets timegm carry the excess into the others. The failure result -1
// lies before the epoch as a value, so incrementing it again also gives -1.
double Date_Increment(double value, DateUnit unit, int32_t amount) {
    int64_t seconds;
    struct tm fields;
    if (!Date_ToSeconds(value, &seconds) || !Date_BreakSeconds(seconds, false, &fields)) return -1;
    int* field = nullptr;
    // Held in 64 bits so that neither the multiplication by 7 nor the later addition can overflow;
    // 2 weeks become 14 days.
    int64_t step = amount;
    switch (unit) {
    case DateUnit::Year: field = &fields.tm_year; break;
    case DateUnit::Month: field = &fields.tm_mon; break;
    case DateUnit::Week: field = &fields.tm_mday; step *= 7; break;
    case DateUnit::Day: field = &fields.tm_mday; break;
    case DateUnit::Hour: field = &fields.tm_hour; break;
    case DateUnit::Minute: field = &fields.tm_min; break;
    case DateUnit::Second: field = &fields.tm_sec; break;
    }
    const int64_t moved = *field + step;
    if (!FitsInt(moved)) return -1;
    *field = static_cast<int>(moved);
    if (!FieldsToSeconds(&fields, false, &seconds)) return -1;
    return Date_FromSeconds(seconds);
}

// So 2000 is a leap year and 1900 is not.
bool Date_IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int32_t Date_DaysInMonth(int64_t year, int32_t month) {
    if (month < 1 || month > 12) return 0;
    return month == 2 && Date_IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

int64_t Date_SecondsOfYear(int64_t year, int32_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
    if (year < 0) return 0;
    int64_t daysBefore = 0;
    // Sums the full months before this one: for March 2024 that is 31 + 29 = 60 days. A month
    // above 12 counts the whole year.
    for (int32_t m = 1; m < month && m <= 12; ++m) daysBefore += Date_DaysInMonth(year, m);
    return (day - 1) * 86400 + daysBefore * 86400 + hour * 3600 + minute * 60 + second;
}

int32_t Date_DayOfYear(const struct tm& fields) {
    // The day is passed one too high so that the division counts from 1: 1 January at noon gives
    // 86400 + 43200 seconds, hence day 1.
    const int64_t seconds = Date_SecondsOfYear(int64_t{fields.tm_year} + 1900, fields.tm_mon + 1, int64_t{fields.tm_mday} + 1,
                                               fields.tm_hour, fields.tm_min, fields.tm_sec);
    return static_cast<int32_t>(seconds / 86400);
}

void Date_Format(double value, const char* format, char* text, size_t capacity) {
    if (capacity == 0) return;
    struct tm fields;
    if (!Date_Fields(value, &fields)) {
        std::snprintf(text, capacity, "%s", "invalid time");
        return;
    }
    // A locale object of our own instead of switching the process's locale, which other threads
    // read; a default locale that is not installed falls back to "C".
    locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    size_t length = 0;
    if (locale != static_cast<locale_t>(0)) {
        length = strftime_l(text, capacity, format, &fields, locale);
        freelocale(locale);
    }
    // strftime_l returns 0 when the text does not fit and leaves the buffer unspecified, so this
    // makes the result an empty string; the same happens when no locale could be made.
    text[length] = '\0';
}
