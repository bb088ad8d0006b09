// Date stamps (local time, days since 1978-01-01), their text forms, and Delay.
#include <cstdio>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

#include "dos_private.h"

namespace {

const char *const kMonths[]
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first because day 0 of a stamp, 1978-01-01, was a Sunday.
const char *const kDays[]
    = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Days from 1970-01-01 of a proleptic Gregorian date.
long daysFromCivil(long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end. 1978-01-01 becomes year 1977 with era 4, yoe 377, doy 306 and
    // doe 138002, which gives 2922.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = (unsigned)(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long)doe - 719468;
}

// The inverse of daysFromCivil: 2922 leads back to era 4, yoe 377 and doy 306, then mp 10, which
// is January, and the last line moves the year from 1977 to 1978.
void civilFromDays(long z, long &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = (unsigned)(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = (long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

const long kEpoch1978 = 2922; // days from 1970-01-01 to 1978-01-01

// A null buffer means the caller does not want that string; others must hold LEN_DATSTRING bytes.
void copyText(STRPTR buffer, const char *text)
{
    if (buffer)
        snprintf(buffer, LEN_DATSTRING, "%s", text);
}

} // namespace

void dosStampFromTime(time_t seconds, long nanoseconds, struct DateStamp *ds)
{
    struct tm local;
    localtime_r(&seconds, &local);
    ds->ds_Days = (LONG)(daysFromCivil(local.tm_year + 1900L, (unsigned)local.tm_mon + 1,
                             (unsigned)local.tm_mday)
        - kEpoch1978);
    ds->ds_Minute = local.tm_hour * 60 + local.tm_min;
    // Ticks count from the start of the minute, and 20000000 ns is one fiftieth of a second. At
    // 13:05:30.5 the minute is 785 and the tick 30 * 50 + 25 = 1525.
    ds->ds_Tick = local.tm_sec * TICKS_PER_SECOND + (LONG)(nanoseconds / 20000000L);
}

struct DateStamp *DateStamp(struct DateStamp *ds)
{
    if (!ds)
        return nullptr;
    struct timeval now;
    gettimeofday(&now, nullptr);
    dosStampFromTime(now.tv_sec, now.tv_usec * 1000L, ds);
    return ds;
}

BOOL DateToStr(struct DateTime *dt)
{
    if (!dt)
        return FALSE;
    const struct DateStamp &ds = dt->dat_Stamp;
    // Rejecting negative days also keeps the weekday index below from going negative.
    if (ds.ds_Days < 0 || ds.ds_Minute < 0 || ds.ds_Minute >= 24 * 60 || ds.ds_Tick < 0
        || ds.ds_Tick >= 60 * TICKS_PER_SECOND)
        return FALSE;
    long y;
    unsigned m, d;
    civilFromDays(ds.ds_Days + kEpoch1978, y, m, d);
    int weekday = (int)((ds.ds_Days + 0) % 7); // 1978-01-01 was a Sunday
    char date[LEN_DATSTRING];
    int yy = (int)(y % 100);
    switch (dt->dat_Format) {
    case FORMAT_INT:
        snprintf(date, sizeof(date), "%02d-%02u-%02u", yy, m, d);
        break;
    case FORMAT_USA:
        snprintf(date, sizeof(date), "%02u-%02u-%02d", m, d, yy);
        break;
    case FORMAT_CDN:
        snprintf(date, sizeof(date), "%02u-%02u-%02d", d, m, yy);
        break;
    default:
        snprintf(date, sizeof(date), "%02u-%s-%02d", d, kMonths[m - 1], yy);
        break;
    }
    if (dt->dat_Flags & DTF_SUBST) {
        struct DateStamp today;
        DateStamp(&today);
        // Whole calendar days in local time, whatever the time of day. Weekday names reach six
        // days at most, since the seventh would repeat today's name; those ahead also need
        // DTF_FUTURE, but "Tomorrow" does not. Other dates keep the numeric or month form made
        // above.
        long diff = (long)ds.ds_Days - today.ds_Days;
        if (diff == 0)
            snprintf(date, sizeof(date), "Today");
        else if (diff == -1)
            snprintf(date, sizeof(date), "Yesterday");
        else if (diff == 1)
            snprintf(date, sizeof(date), "Tomorrow");
        else if ((diff >= -6 && diff < -1)
            || ((dt->dat_Flags & DTF_FUTURE) && diff > 1 && diff < 7))
            snprintf(date, sizeof(date), "%s", kDays[weekday]);
    }
    copyText(dt->dat_StrDay, kDays[weekday]);
    copyText(dt->dat_StrDate, date);
    if (dt->dat_StrTime)
        snprintf(dt->dat_StrTime, LEN_DATSTRING, "%02u:%02u:%02u", (unsigned)ds.ds_Minute / 60 % 24,
            (unsigned)ds.ds_Minute % 60, (unsigned)ds.ds_Tick / TICKS_PER_SECOND % 60);
    return TRUE;
}

void Delay(ULONG ticks)
{
    // At 50 ticks per second a tick is 20000 microseconds, so 25 ticks sleep for half a second.
    if (ticks)
        usleep((useconds_t)ticks * (1000000 / TICKS_PER_SECOND));
}
