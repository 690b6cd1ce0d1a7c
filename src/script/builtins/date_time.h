#pragma once

#include <cstdint>
#include <ctime>

// Date-time values as scripts hold them: a double whose whole part counts days since 30 December
// 1899 00:00 UTC and whose fraction is the time of day. Day 25569 is 1 January 1970.
//
// Values are broken into calendar fields (a struct tm) in the local time zone (the TZ of the
// process) or in UTC, as the game chooses; only the re-entrant C library calls are used, so the
// conversions are safe on any thread. Times before the epoch cannot be made into fields: the
// conversions fail for them, as for values past what the C library can represent.

constexpr double DATE_EPOCH_DAY = 25569.0;
constexpr double DATE_SECONDS_PER_DAY = 86400.0;

// The game's time-zone setting: local (the start value) or UTC.
bool Date_IsLocal();
void Date_SetLocal(bool local);
// Back to local: the setting is the game's, and goes with its package.
void Date_ResetTimeZone();

// The value of a count of seconds since the epoch. The added half second makes the truncation on
// the way back give the same second despite the rounding of the division.
inline double Date_FromSeconds(int64_t seconds) {
    return (static_cast<double>(seconds) + 0.5) / DATE_SECONDS_PER_DAY + DATE_EPOCH_DAY;
}
// The whole seconds since the epoch of a value, truncated toward zero; false for NaN, values
// outside the 64-bit range and times before the epoch.
bool Date_ToSeconds(double value, int64_t* seconds);

// Seconds since the epoch broken into fields, local or UTC; false before the epoch or past the
// C library's range.
bool Date_BreakSeconds(int64_t seconds, bool local, struct tm* fields);
// A value broken into fields with the time-zone setting.
bool Date_Fields(double value, struct tm* fields);
// The current time broken into fields with the time-zone setting (what the current_* variables
// read).
bool Date_CurrentTime(struct tm* fields);
// The current time as a value.
double Date_CurrentValue();

// The value of calendar fields in the zone of the setting. Years before 1900 count as 1900; fields
// out of range are normalised (month 13 is January of the next year, day 0 the last day of the
// month before). False for times before the epoch and fields the library cannot convert.
bool Date_Create(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                 double* value);
// Whether the fields name an existing moment from 1970 on without normalising.
bool Date_IsValid(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

enum class DateUnit { Year, Month, Week, Day, Hour, Minute, Second };
// The value moved by an amount of a calendar unit, in UTC fields whatever the setting (adding a
// month to 31 January gives 3 March in a common year); -1 when the fields cannot be made.
double Date_Increment(double value, DateUnit unit, int32_t amount);

bool Date_IsLeapYear(int64_t year);
// Days of month 1 to 12 of the year; 0 for any other month.
int32_t Date_DaysInMonth(int64_t year, int32_t month);
// Seconds from the start of the year to the fields (day counted from 1); 0 for a negative year.
int64_t Date_SecondsOfYear(int64_t year, int32_t month, int64_t day, int64_t hour, int64_t minute, int64_t second);
// The day of the year of fields, 1 January being 1.
int32_t Date_DayOfYear(const struct tm& fields);

// The value formatted by strftime in the user's default locale (the empty locale name), at most
// 1023 bytes; "invalid time" when the value cannot be made into fields.
void Date_Format(double value, const char* format, char* text, size_t capacity);
