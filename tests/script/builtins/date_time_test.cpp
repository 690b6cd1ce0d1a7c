/*
 * Checks the date and time built-ins by calling their native routines directly with numbers.
 * Expected answers come from a Python script, whose tab-separated output is split once and shared,
 * and from worked cases at the calendar's edges. A date is a count of days in which 25569 is 1
 * January 1970, with the time as its fraction. The TZ variable and the local-or-UTC setting belong
 * to the whole process, so tests change them through scope objects that reset them at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/registrars/game_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_date.h"
#include "script/builtins/date_time.h"
#include "script/builtins/runtime_registrars.h"
#include "script/script_fixture.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"

namespace {

// Sets an environment variable (TZ, LC_ALL) for a scope and puts the old state back after; TZ
// changes reach the C library through tzset.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const char* value) : m_name(name) {
        // Copied, because setenv may invalidate the pointer getenv returned. A variable that was
        // unset leaves m_saved without a value, so the destructor removes it again instead of
        // setting it to an empty text.
        if (const char* old = std::getenv(name)) m_saved = old;
        setenv(name, value, 1);
        tzset();
    }
    ~EnvironmentScope() {
        if (m_saved) {
            setenv(m_name, m_saved->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
        tzset();
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the scope; the callers pass literals.
    const char* m_name;
    std::optional<std::string> m_saved;
};

// The time-zone setting for a scope; it starts local.
class SettingScope {
public:
    explicit SettingScope(bool local) { Date_SetLocal(local); }
    // Goes to local whatever was set before, so a test may change the setting midway and still
    // leave it local. For the same reason a nested scope would not bring back an outer UTC
    // setting.
    ~SettingScope() { Date_SetLocal(true); }
    SettingScope(const SettingScope&) = delete;
    SettingScope& operator=(const SettingScope&) = delete;
};

// The result starts undefined, so a routine that writes nothing is caught by the kind check in
// CallDate. The arguments are plain numbers and hold nothing to release.
RValue CallWith(BuiltinFn routine, const std::vector<double>& numbers) {
    std::vector<RValue> arguments;
    for (double number : numbers) arguments.push_back(Number(number));
    RValue result{};
    RValue_InitUndefined(&result);
    routine(&result, nullptr, nullptr, static_cast<int32_t>(arguments.size()), arguments.data());
    return result;
}

// The kind check also demands that yes-or-no answers, such as the leap year's, come as numbers and
// not as bools.
double CallDate(BuiltinFn routine, const std::vector<double>& numbers) {
    RValue result = CallWith(routine, numbers);
    EXPECT_EQ(result.kind, KIND_NUMBER);
    return result.real;
}

std::string CallText(BuiltinFn routine, double value) {
    RValue result = CallWith(routine, {value});
    std::string text = RValue_GetText(&result) != nullptr ? RValue_GetText(&result) : "(not a string)";
    RValue_SetUndefined(&result);
    return text;
}

// Turns seconds since 1970 into a date value. The half second puts it in the middle of its second,
// so rounding in the division cannot tip it into the one before. 0 seconds gives 25569 + 0.5 /
// 86400, the same value the creation routine gives for that midnight.
double ValueOf(int64_t seconds) { return (static_cast<double>(seconds) + 0.5) / 86400 + 25569; }

std::vector<std::vector<std::string>> Split(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream input(text);
    std::string line;
    while (std::getline(input, line)) {
        std::vector<std::string> fields;
        std::istringstream pieces(line);
        std::string piece;
        while (std::getline(pieces, piece, '\t')) fields.push_back(piece);
        lines.push_back(fields);
    }
    return lines;
}

// Python's answers, computed once for the whole suite.
const std::vector<std::vector<std::string>>& Reference() {
    // A local static runs the tool at the first call and not at program start, so tests without
    // reference data do not start Python.
    static const std::vector<std::vector<std::string>> lines =
        Split(RunTool(std::string(kPython) + " " + SourcePath("tests/script/date_reference.py")));
    return lines;
}

// New York lies west of UTC with a summer shift of one hour; Lord Howe Island lies east with a
// shift of half an hour, which code assuming whole hours would get wrong.
const char* const kZones[] = {"UTC", "America/New_York", "Australia/Lord_Howe"};

// Every field built-in and the three texts of one "fields" line, with the setting as it stands.
void CheckFields(const std::vector<std::string>& line, const std::string& zone) {
    // The columns are the kind of line, the zone, the seconds, 13 numbers from column 3 and three
    // texts from column 16. A wrong size ends this call before a column is read.
    ASSERT_EQ(line.size(), 19u);
    const double value = ValueOf(std::stoll(line[2]));
    SCOPED_TRACE("TZ " + zone + ", reference zone " + line[1] + ", seconds " + line[2]);
    // The order must follow the reference columns, since entry i is compared with column 3 + i.
    const BuiltinFn numeric[] = {F_DateGetYear,      F_DateGetMonth,    F_DateGetDay,         F_DateGetHour,
                                 F_DateGetMinute,    F_DateGetSecond,   F_DateGetWeekday,     F_DateGetDayOfYear,
                                 F_DateDaysInMonth,  F_DateLeapYear,    F_DateGetHourOfYear, F_DateGetMinuteOfYear,
                                 F_DateGetSecondOfYear};
    for (size_t i = 0; i < std::size(numeric); ++i)
        EXPECT_EQ(CallDate(numeric[i], {value}), std::stod(line[3 + i])) << "field " << i;
    // Column 10 is the day of the year. The week is that day in whole sevens, so days 1 to 6 are
    // week 0 and day 7 begins week 1.
    EXPECT_EQ(CallDate(F_DateGetWeek, {value}), std::floor(std::stod(line[10]) / 7));
    EXPECT_EQ(CallDate(F_DateDaysInYear, {value}), line[12] == "1" ? 366 : 365);
    EXPECT_EQ(CallText(F_DateDatetimeString, value), line[16]);
    EXPECT_EQ(CallText(F_DateDateString, value), line[17]);
    EXPECT_EQ(CallText(F_DateTimeString, value), line[18]);
}

void CheckCreate(const std::vector<std::string>& line, const std::string& zone) {
    ASSERT_EQ(line.size(), 9u);
    std::vector<double> fields;
    for (size_t i = 2; i < 8; ++i) fields.push_back(std::stod(line[i]));
    SCOPED_TRACE("TZ " + zone + ", reference zone " + line[1] + ", fields " + line[2] + "-" + line[3] + "-" + line[4] +
                 " " + line[5] + ":" + line[6] + ":" + line[7]);
    if (line[8] == "error") {
        EXPECT_EQ(RaisedMessage([&] { CallWith(F_DateCreateDatetime, fields); }),
                  "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    } else {
        // The doubles are compared exactly, so the reference value must include the half second
        // that creation adds.
        EXPECT_EQ(CallDate(F_DateCreateDatetime, fields), std::stod(line[8]));
    }
}

// Under each zone the local setting follows it and the UTC setting ignores it; both are checked
// against zoneinfo's own reading of the zone files. The texts are those of the "C" locale.
TEST(DateBuiltins, FieldsTextsAndCreationMatchPythonInEveryZone) {
    const auto& reference = Reference();
    ASSERT_FALSE(reference.empty());
    EnvironmentScope locale("LC_ALL", "C");
    for (const char* zone : kZones) {
        EnvironmentScope tz("TZ", zone);
        for (bool local : {true, false}) {
            SettingScope setting(local);
            // With the setting on UTC the UTC lines must hold although TZ may name another zone.
            const std::string wanted = local ? zone : "UTC";
            int checked = 0;
            for (const auto& line : reference) {
                // Increment lines drop out here too, since their second column is a unit such as
                // month and not a zone.
                if (line.size() < 2 || line[1] != wanted) continue;
                if (line[0] == "fields") CheckFields(line, zone);
                if (line[0] == "create") CheckCreate(line, zone);
                ++checked;
            }
            // Guards against passing on nothing: a zone missing from the reference would leave the
            // loop without a single check.
            EXPECT_GT(checked, 50) << zone;
        }
    }
}

// Increments work on UTC fields whatever the setting and the zone.
TEST(DateBuiltins, IncrementsUseUtcFieldsAndMatchPython) {
    const BuiltinFn routines[] = {F_DateIncYear, F_DateIncMonth, F_DateIncWeek, F_DateIncDay,
                                  F_DateIncHour, F_DateIncMinute, F_DateIncSecond};
    const char* const units[] = {"year", "month", "week", "day", "hour", "minute", "second"};
    EnvironmentScope tz("TZ", "Australia/Lord_Howe");
    SettingScope setting(true);
    int checked = 0;
    for (const auto& line : Reference()) {
        if (line[0] != "inc") continue;
        ASSERT_EQ(line.size(), 5u);
        // The unit's position also picks the routine, so both arrays must keep the same order. An
        // unknown unit gives 7, the array's size, and the next check stops it before it is used as
        // an index.
        const size_t unit = std::find(std::begin(units), std::end(units), line[1]) - std::begin(units);
        ASSERT_LT(unit, std::size(units));
        SCOPED_TRACE(line[1] + " " + line[2] + " from " + line[3]);
        EXPECT_EQ(CallDate(routines[unit], {ValueOf(std::stoll(line[3])), std::stod(line[2])}), std::stod(line[4]));
        ++checked;
    }
    EXPECT_EQ(checked, 13);
}

TEST(DateBuiltins, EdgeCasesOfTheCalendar) {
    EnvironmentScope tz("TZ", "America/New_York");
    SettingScope setting(false);
    EXPECT_EQ(CallDate(F_DateCreateDatetime, {1970, 1, 1, 0, 0, 0}), 25569 + 0.5 / 86400);

    struct Validity {
        std::vector<double> fields;
        double valid;
    };
    // A century year is a leap year only when 400 divides it, so 29 February is valid in 2000 and
    // not in 2100. Fields out of range are refused and not carried over, as second 60 shows, and 1
    // January 1970 is the earliest date accepted.
    for (const Validity& c : {Validity{{2024, 2, 29, 23, 59, 59}, 1}, Validity{{2023, 2, 29, 0, 0, 0}, 0},
                              Validity{{1969, 12, 31, 0, 0, 0}, 0}, Validity{{2024, 1, 1, -1, 0, 0}, 0},
                              Validity{{1970, 1, 1, 0, 0, 0}, 1}, Validity{{2100, 2, 29, 0, 0, 0}, 0},
                              Validity{{2000, 2, 29, 0, 0, 0}, 1}, Validity{{2024, 4, 31, 0, 0, 0}, 0},
                              Validity{{2024, 13, 1, 0, 0, 0}, 0}, Validity{{2024, 1, 1, 0, 60, 0}, 0},
                              Validity{{2024, 1, 1, 0, 0, 60}, 0}}) {
        EXPECT_EQ(CallDate(F_DateValidDatetime, c.fields), c.valid) << c.fields[0] << "-" << c.fields[1] << "-" << c.fields[2];
    }

    const double newYear = CallDate(F_DateCreateDatetime, {2024, 1, 1, 12, 0, 0});
    EXPECT_EQ(CallDate(F_DateGetDayOfYear, {newYear}), 1);
    EXPECT_EQ(CallDate(F_DateGetWeek, {newYear}), 0);
    EXPECT_EQ(CallDate(F_DateGetWeek, {CallDate(F_DateCreateDatetime, {2024, 1, 7, 0, 0, 0})}), 1);
    EXPECT_EQ(CallDate(F_DateGetDayOfYear, {CallDate(F_DateCreateDatetime, {2024, 12, 31, 23, 0, 0})}), 366);
    EXPECT_EQ(CallDate(F_DateGetHourOfYear, {newYear}), 12);
    EXPECT_EQ(CallDate(F_DateGetWeekday, {newYear}), 1); // a Monday

    // 31 January + 1 month is 3 March in a common year.
    const double march = CallDate(F_DateIncMonth, {CallDate(F_DateCreateDatetime, {2023, 1, 31, 0, 0, 0}), 1});
    // The month step keeps the day number, giving 31 February 2023; the three days past the 28th
    // carry over into March.
    EXPECT_EQ(CallDate(F_DateGetMonth, {march}), 3);
    EXPECT_EQ(CallDate(F_DateGetDay, {march}), 3);
}

TEST(DateBuiltins, SpansComparisonsAndParts) {
    // Months and years have average lengths: 365.25 days make one year or 12 months of 30.4375
    // days. The year check passes the later date first and still gets a positive span.
    EXPECT_DOUBLE_EQ(CallDate(F_DateMonthSpan, {40000, 40365.25}), 12);
    EXPECT_DOUBLE_EQ(CallDate(F_DateYearSpan, {40365.25, 40000}), 1);
    EXPECT_EQ(CallDate(F_DateWeekSpan, {10, 24}), 2);
    EXPECT_EQ(CallDate(F_DateDaySpan, {10.5, 10}), 0.5);
    EXPECT_EQ(CallDate(F_DateHourSpan, {10.5, 10}), 12);
    EXPECT_EQ(CallDate(F_DateMinuteSpan, {10, 10.5}), 720);
    EXPECT_EQ(CallDate(F_DateSecondSpan, {10, 10.5}), 43200);

    // Date comparison takes the whole days and time comparison the fractions, so the same two
    // values are equal in one and ordered in the other.
    EXPECT_EQ(CallDate(F_DateCompareDate, {45000.9, 45000.1}), 0);
    EXPECT_EQ(CallDate(F_DateCompareTime, {45000.9, 45000.1}), 1);
    EXPECT_EQ(CallDate(F_DateCompareDatetime, {45000.1, 45000.9}), -1);
    EXPECT_EQ(CallDate(F_DateCompareDatetime, {45000.9, 45000.9}), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN on either side gives -1, so swapping the arguments does not swap the sign.
    EXPECT_EQ(CallDate(F_DateCompareDatetime, {nan, 1}), -1);
    EXPECT_EQ(CallDate(F_DateCompareDatetime, {1, nan}), -1);
    // The fraction keeps the value's sign.
    EXPECT_EQ(CallDate(F_DateCompareTime, {-1.25, 0.5}), -1);
    // Both parts cut toward zero: -1.25 splits into -1 and -0.25, and -3.7 has the date -3, where
    // rounding down would give -4.
    EXPECT_EQ(CallDate(F_DateTimeOf, {-1.25}), -0.25);
    EXPECT_EQ(CallDate(F_DateDateOf, {45000.9}), 45000);
    EXPECT_EQ(CallDate(F_DateDateOf, {-3.7}), -3);
}

// Values before the epoch, NaN and values past any calendar give the defaults, never a crash.
TEST(DateBuiltins, ValuesWithoutFieldsGiveTheDefaults) {
    SettingScope setting(true);
    EnvironmentScope tz("TZ", "UTC");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double value : {20000.0, 25568.99, nan, 1e300, -1e300, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(value);
        // The defaults differ by routine: year, weekday and week give -1, the day and second of
        // the year give 0, and the year's length stays 365 to agree with a leap-year answer of 0.
        EXPECT_EQ(CallDate(F_DateGetYear, {value}), -1);
        EXPECT_EQ(CallDate(F_DateGetWeekday, {value}), -1);
        EXPECT_EQ(CallDate(F_DateGetWeek, {value}), -1);
        EXPECT_EQ(CallDate(F_DateGetDayOfYear, {value}), 0);
        EXPECT_EQ(CallDate(F_DateGetSecondOfYear, {value}), 0);
        EXPECT_EQ(CallDate(F_DateDaysInMonth, {value}), 0);
        EXPECT_EQ(CallDate(F_DateDaysInYear, {value}), 365);
        EXPECT_EQ(CallDate(F_DateLeapYear, {value}), 0);
        EXPECT_EQ(CallDate(F_DateIsToday, {value}), 0);
        EXPECT_EQ(CallDate(F_DateIncDay, {value, 1}), -1);
        EXPECT_EQ(CallText(F_DateDateString, value), "invalid time");
    }
    // Amounts and fields that would overflow the C library's int fields.
    const double now = CallDate(F_DateCurrentDatetime, {});
    // Adding this amount would take the year past the largest int, and the week amount passes the
    // limit once turned into days. Both answer -1 instead of a wrapped date.
    EXPECT_EQ(CallDate(F_DateIncYear, {now, 2147483647}), -1);
    EXPECT_EQ(CallDate(F_DateIncWeek, {now, -2147483647}), -1);
    EXPECT_EQ(RaisedMessage([] { CallWith(F_DateCreateDatetime, {2147483647, 2147483647, 1, 0, 0, 0}); }),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    EXPECT_EQ(RaisedMessage([] { CallWith(F_DateCreateDatetime, {-2147483648.0, -2147483648.0, 1, 0, 0, 0}); }),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
}

TEST(DateBuiltins, CurrentTimeAndTheSetting) {
    SettingScope setting(true);
    EXPECT_EQ(CallDate(F_DateGetTimezone, {}), 0);
    EXPECT_EQ(CallDate(F_DateSetTimezone, {1}), 0);
    EXPECT_EQ(CallDate(F_DateGetTimezone, {}), 1);
    // The built-in and Date_IsLocal share one state, so a change made from script is seen by
    // native code.
    EXPECT_FALSE(Date_IsLocal());
    CallDate(F_DateSetTimezone, {0});
    EXPECT_EQ(CallDate(F_DateGetTimezone, {}), 0);

    // The current value lies between two readings of the clock and is today in both settings.
    const double before = ValueOf(time(nullptr));
    const double now = CallDate(F_DateCurrentDatetime, {});
    const double after = ValueOf(time(nullptr));
    // The three readings can fall in the same second and be equal, so the bounds are inclusive.
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EnvironmentScope tz("TZ", "Australia/Lord_Howe");
    for (bool local : {true, false}) {
        Date_SetLocal(local);
        struct tm fields;
        ASSERT_TRUE(Date_CurrentTime(&fields));
        // Right at midnight the day may change between the two readings; the current time is read
        // again in that case.
        const double today = CallDate(F_DateIsToday, {now});
        struct tm again;
        ASSERT_TRUE(Date_CurrentTime(&again));
        // A different day of the year means midnight passed between the readings; the answer could
        // then go either way and is left unchecked.
        if (again.tm_yday == fields.tm_yday) {
            EXPECT_EQ(today, 1);
        }
        EXPECT_EQ(CallDate(F_DateIsToday, {now - 1}), 0);
    }
}

// Scripts reach the family through the misc registrar, in its table's places.
TEST(DateBuiltins, RegisteredUnderTheirNames) {
    struct Name {
        const char* name;
        BuiltinFn routine;
    };
    // Starts from an empty table, so a name registered by an earlier test cannot make a lookup
    // succeed.
    Function_FreeTable();
    RegisterMiscFunctions();
    for (const Name& n : {Name{"date_current_datetime", F_DateCurrentDatetime}, Name{"date_inc_week", F_DateIncWeek},
                          Name{"date_compare_time", F_DateCompareTime},
                          Name{"date_get_timezone", F_DateGetTimezone}}) {
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(n.name, &index)) << n.name;
        EXPECT_EQ(Function_GetRecord(index)->routine, n.routine) << n.name;
    }
}

} // namespace
