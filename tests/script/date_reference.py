"""Expected results of the date built-ins, from Python's datetime and zoneinfo (which reads the
time-zone files itself, apart from the C library the engine uses). Run by date_time_test.cpp;
prints one tab-separated line per case:

  fields TZ SECONDS year month day hour minute second weekday day_of_year days_in_month leap
         hour_of_year minute_of_year second_of_year datetime_text date_text time_text
  create TZ year month day hour minute second VALUE|error
  inc UNIT AMOUNT SECONDS VALUE|-1
TZ "UTC" lines are also what the UTC setting must give under every zone.
"""
import calendar
import datetime
import random
import sys
from zoneinfo import ZoneInfo

ZONES = ["UTC", "America/New_York", "Australia/Lord_Howe"]
UTC = datetime.timezone.utc


def utc_seconds(text):
    return int(datetime.datetime.fromisoformat(text).replace(tzinfo=UTC).timestamp())


def value_of(seconds):
    return (seconds + 0.5) / 86400 + 25569


def normalised(year, month, day, hour, minute, second):
    """Fields out of range carried over as the C library's conversions do."""
    year += (month - 1) // 12
    month = (month - 1) % 12 + 1
    start = datetime.datetime(year, month, 1)
    return start + datetime.timedelta(days=day - 1, hours=hour, minutes=minute, seconds=second)


def seconds_of_year(moment):
    start = datetime.datetime(moment.year, 1, 1)
    return int((moment.replace(tzinfo=None) - start).total_seconds())


# Moments given in UTC: the epoch, leap days, year ends, both daylight-saving changes of New York
# (a whole hour) and of Lord Howe (half an hour), and far ahead.
MOMENTS = [0, 1, 59, 86399, 86400]
for text in ["2000-02-29T12:00:00", "2023-12-31T23:59:59", "2024-01-01T00:00:00", "2024-02-29T23:59:59",
             "2024-03-10T06:59:59", "2024-03-10T07:00:00", "2024-11-03T05:59:59", "2024-11-03T06:00:00",
             "2024-04-06T14:59:59", "2024-04-06T15:00:00", "2024-10-05T15:29:59", "2024-10-05T15:30:00",
             "2024-12-31T13:00:00", "2038-01-19T03:14:08", "2099-12-31T23:59:59", "2999-12-31T23:59:59"]:
    MOMENTS.append(utc_seconds(text))
generator = random.Random(1899)
MOMENTS += [generator.randrange(0, 4102444800) for _ in range(40)]

# Calendar fields to build values from: ordinary ones, the last second of leap days and years, and
# fields the conversion carries over; the first zone hours of 1970 lie before the epoch east of
# Greenwich, and years before 1970 never convert.
CREATED = [(1970, 1, 1, 0, 0, 0), (1970, 1, 1, 12, 0, 0), (2024, 2, 29, 23, 59, 59), (2023, 12, 31, 23, 59, 59),
           (2024, 7, 4, 12, 30, 15), (2024, 1, 15, 8, 5, 9), (2023, 13, 1, 0, 0, 0), (2024, 3, 0, 10, 0, 0),
           (2023, 1, 32, 0, 0, 0), (2024, 6, 30, 25, 0, 0), (2024, 6, 30, 23, 59, 60), (2024, 6, 1, 0, -1, 0),
           (1969, 12, 31, 23, 59, 59), (1850, 6, 1, 0, 0, 0), (2100, 2, 28, 6, 0, 0)]

INCREMENTS = [("year", 1, "2024-02-29T10:00:00"), ("year", -1, "2023-06-15T00:00:00"),
              ("month", 1, "2023-01-31T00:00:00"), ("month", 13, "2024-01-31T08:00:00"),
              ("month", -2, "2024-03-31T00:00:00"), ("week", 2, "2023-12-25T00:00:00"),
              ("day", 1, "2024-02-28T23:00:00"), ("day", -365, "2025-01-01T00:00:00"),
              ("hour", 25, "2024-03-09T23:00:00"), ("minute", -61, "2024-01-01T00:30:00"),
              ("second", 86400, "2024-12-31T00:00:00"), ("year", -60, "2024-01-01T00:00:00"),
              ("day", -1, "1970-01-01T12:00:00")]


def increment(unit, amount, seconds):
    moment = datetime.datetime.fromtimestamp(seconds, UTC)
    fields = [moment.year, moment.month, moment.day, moment.hour, moment.minute, moment.second]
    index = {"year": 0, "month": 1, "week": 2, "day": 2, "hour": 3, "minute": 4, "second": 5}[unit]
    fields[index] += amount * 7 if unit == "week" else amount
    result = calendar.timegm(normalised(*fields).timetuple())
    return repr(value_of(result)) if result >= 0 else "-1"


def main():
    out = []
    for zone in ZONES:
        tz = ZoneInfo(zone)
        for seconds in MOMENTS:
            m = datetime.datetime.fromtimestamp(seconds, tz)
            day_of_year = m.timetuple().tm_yday
            soy = seconds_of_year(m)
            out.append(["fields", zone, seconds, m.year, m.month, m.day, m.hour, m.minute, m.second,
                        m.isoweekday() % 7, day_of_year, calendar.monthrange(m.year, m.month)[1],
                        int(calendar.isleap(m.year)), soy // 3600, soy // 60, soy,
                        m.strftime("%c"), m.strftime("%x"), m.strftime("%X")])
        for fields in CREATED:
            year = max(fields[0], 1900)
            moment = normalised(year, *fields[1:]).replace(tzinfo=tz)
            seconds = int(moment.timestamp())
            out.append(["create", zone, *fields, repr(value_of(seconds)) if seconds >= 0 else "error"])
    for unit, amount, text in INCREMENTS:
        seconds = utc_seconds(text)
        out.append(["inc", unit, amount, seconds, increment(unit, amount, seconds)])
    sys.stdout.write("".join("\t".join(str(item) for item in line) + "\n" for line in out))


main()
