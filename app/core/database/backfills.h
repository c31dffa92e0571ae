#pragma once

class PreferenceStore;
class SqlConnection;

// One-time data conversions that some upgrade steps run after creating the tables or columns they fill. None
// of them catches an error: the step runner logs it and the walk goes on. Each logs what it wrote.

// Gives every highlight and bookmark without a sync identity (empty uuid) a new random uuid and a
// client_updated_at equal to its created_at, in one transaction. Rows that have a uuid are left alone.
// Answers the number of rows changed.
int backfillAnnotationSyncFields(SqlConnection &conn);

// Turns the per-day chapter counters of the preference store ("stats_ch_" + year + "_" + month + "_" + day,
// an integer) into daily_stats rows of this device and no novel, in one transaction. Keys with a malformed
// date or a value below 1 are skipped; a value stored as something other than an integer fails the whole
// backfill. The keys stay in the store. Answers the number of days written.
int backfillDailyStatsFromPrefs(SqlConnection &conn, const PreferenceStore &prefs);

// Estimates past reading days for the progression system from daily_stats: words per day (1500 per
// finished chapter where a row has no word count), one point per 100 words, at most 2000 per day. Days that
// already have a cultivation_days row keep it. Answers the number of days considered (ignored ones included).
int backfillCultivationFromDailyStats(SqlConnection &conn);

// The calendar arithmetic of the counters' keys: a month or day out of range rolls over (month 13 is
// January of the next year, day 0 the last day of the month before). yyyymmdd of the resulting date.
long long normalisedDayKey(long long year, long long month, long long day);
