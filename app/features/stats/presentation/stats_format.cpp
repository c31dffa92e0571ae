/*
 * Words durations, counts, dates and sentences for the statistics. StatsFormat pairs the message
 * catalogue with its language tag: the catalogue supplies the sentences, the tag drives dates,
 * compact numbers and the way sentences are joined. lede() and insight() build on duration(),
 * compact() and sentences(). The free functions at the end, and the static hourRange() and
 * change(), use no catalogue and read the same in every language. A StatsFormat keeps a reference
 * to the catalogue, which must outlive it.
 */
#include "features/stats/presentation/stats_format.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_format.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/time.h"

#include <QHash>
#include <cmath>
#include <memory>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace {

QString fromIcu(const icu::UnicodeString &s)
{
    // Both sides hold UTF-16, so the buffer can be read as QChar; QString copies it, and the ICU
    // string may go afterwards.
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

icu::Locale localeOf(const QString &tag)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::string text = tag.toStdString();
    icu::Locale locale = icu::Locale::forLanguageTag(text, status);
    // A tag ICU cannot parse falls back to English, so a number still gets a text.
    return U_SUCCESS(status) ? locale : icu::Locale::getEnglish();
}

qint64 roundHalfAway(double v)
{
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return qint64(std::llround(v));
}

} // namespace

StatsFormat::StatsFormat(const AppLocalizations &l10n, QString languageTag) : m_l10n(l10n), m_tag(std::move(languageTag)) {}

StatsFormat StatsFormat::of()
{
    const AppLocalizations &l10n = AppLocalizations::of();
    return StatsFormat(l10n, l10n.localeName());
}

QString StatsFormat::duration(qint64 seconds) const
{
    // Seconds are cut off, not rounded: 59 seconds give 0 minutes, and 7,500 seconds are 125
    // minutes, so 2 hours and a rest of 5.
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return m_l10n.text(L10n::timeMinutesShort, minutes);
    const QString hours = m_l10n.text(L10n::timeHoursShort, seconds / 3600);
    const qint64 rest = minutes % 60;
    return rest == 0 ? hours : hours + QLatin1Char(' ') + m_l10n.text(L10n::timeMinutesShort, rest);
}

QString StatsFormat::compact(qint64 value) const
{
    if (value < 1000)
        return QString::number(value);
    // ICU calls do nothing once the status holds a failure, so one check after the chain covers
    // both steps; on failure the plain digits are shown.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(localeOf(m_tag))
                                        .notation(icu::number::Notation::compactShort())
                                        .formatInt(value, status)
                                        .toString(status);
    return U_SUCCESS(status) ? fromIcu(text) : QString::number(value);
}

QString StatsFormat::pattern(const QDate &date, const char *skeleton) const
{
    return l10nDate(m_tag, date, skeleton);
}

QString StatsFormat::monthShort(int month) const
{
    // The year and the day are fillers, since the pattern shows the month alone; the month has to
    // be 1 to 12 for the date to be valid.
    return pattern(QDate(2026, month, 1), "MMM");
}

QString StatsFormat::monthNarrow(int month) const
{
    return pattern(QDate(2026, month, 1), "MMMMM");
}

QString StatsFormat::monthDay(const QDate &date) const
{
    return pattern(date, "MMMd");
}

QString StatsFormat::weekday(const QDate &date) const
{
    return pattern(date, "EEEE");
}

QString StatsFormat::weekdayNarrow(const QDate &date) const
{
    return pattern(date, "EEEEE");
}

QString StatsFormat::hourRange(int start, int end)
{
    const auto hour = [](int h) { return QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')); };
    return hour(start) + QChar(0x2013) + hour(end);
}

QString StatsFormat::sentences(const QStringList &parts) const
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.isEmpty())
            kept << p;
    // The prefix test also covers longer tags such as zh-Hant.
    const bool noSpaces = m_tag.startsWith(u"ja") || m_tag.startsWith(u"zh");
    return kept.join(noSpaces ? QString() : QStringLiteral(" "));
}

std::optional<QString> StatsFormat::change(qint64 current, qint64 previous)
{
    // This also keeps the division below from a zero divisor.
    if (previous <= 0)
        return std::nullopt;
    // 30 after 25 gives 20, and 20 after 30 gives -33.3, rounded to -33. 1,001 after 1,000 rounds
    // to 0 and counts as no change.
    const qint64 p = roundHalfAway(double(current - previous) * 100.0 / double(previous));
    if (p == 0)
        return std::nullopt;
    if (p < 0)
        return QString(QChar(0x2212)) + QString::number(-p) + QLatin1Char('%');
    return QLatin1Char('+') + QString::number(p) + QLatin1Char('%');
}

// Builds up to three sentences: the total, the comparison with the period before, and the share of
// listening. The comparison needs a previous period of at least a minute and a length in days,
// which the all-time window does not have.
QString StatsFormat::lede(const TimeframeStats &stats, std::optional<int> days) const
{
    if (stats.seconds < 60)
        return m_l10n.text(L10n::settingsStatsLedeEmpty);
    QStringList parts{m_l10n.text(L10n::settingsStatsLedeTotal, duration(stats.seconds))};
    if (stats.previous && days && stats.previous->seconds >= 60) {
        const qint64 diff = stats.seconds - stats.previous->seconds;
        // A difference below a tenth counts as the same, tested in whole numbers. After 3,600
        // seconds, 3,300 is the same (3,000 < 3,600), while 3,240 is 6 minutes less (3,600 is not
        // below 3,600).
        if (10 * std::llabs(diff) < stats.previous->seconds)
            parts << m_l10n.text(L10n::settingsStatsLedeSame, qint64(*days));
        else if (diff < 0)
            parts << m_l10n.text(L10n::settingsStatsLedeLess, duration(-diff), qint64(*days));
        else
            parts << m_l10n.text(L10n::settingsStatsLedeMore, duration(diff), qint64(*days));
    }
    if (stats.listenSeconds >= 60) {
        // Listening within 30 seconds of the total counts as all of it: of 600 seconds, 570 is
        // everything and 569 is a part.
        if (stats.listenSeconds < stats.seconds - 30)
            parts << m_l10n.text(L10n::settingsStatsLedeListened, duration(stats.listenSeconds));
        else
            parts << m_l10n.text(L10n::settingsStatsLedeAllListened);
    }
    return sentences(parts);
}

QString StatsFormat::insight(const StatsInsight &insight) const
{
    using Id = StatsInsightId;
    // The arguments are read up front for all ids; one the insight does not carry becomes an empty
    // string or 0, and its sentence does not use it.
    const QString genre = insight.args.value(QStringLiteral("genre")).toString();
    const QString title = insight.args.value(QStringLiteral("title")).toString();
    const qint64 count = insight.args.value(QStringLiteral("count")).toLongLong();
    const QString words = compact(count);
    const AppLocalizations &t = m_l10n;
    // There is no default branch, so a compiler can warn about an id that has no sentence here.
    switch (insight.id) {
    case Id::none: return QString();
    case Id::genre1: return t.text(L10n::settingsStatsInsightGenre1, genre);
    case Id::genre2: return t.text(L10n::settingsStatsInsightGenre2, genre);
    case Id::genre3: return t.text(L10n::settingsStatsInsightGenre3, genre);
    case Id::genre4: return t.text(L10n::settingsStatsInsightGenre4, genre);
    case Id::deep1: return t.text(L10n::settingsStatsInsightDeep1, title);
    case Id::deep2: return t.text(L10n::settingsStatsInsightDeep2, title);
    case Id::deep3: return t.text(L10n::settingsStatsInsightDeep3, title);
    case Id::streak1: return t.text(L10n::settingsStatsInsightStreak1, count);
    case Id::streak2: return t.text(L10n::settingsStatsInsightStreak2, count);
    case Id::longestStreak: return t.text(L10n::settingsStatsInsightLongestStreak, count);
    case Id::hoursHuge: return t.text(L10n::settingsStatsInsightHoursHuge, count);
    case Id::hours1: return t.text(L10n::settingsStatsInsightHours1, count);
    case Id::hours2: return t.text(L10n::settingsStatsInsightHours2, count);
    case Id::wordsHuge1: return t.text(L10n::settingsStatsInsightWordsHuge1, words);
    case Id::wordsHuge2: return t.text(L10n::settingsStatsInsightWordsHuge2, words);
    case Id::words1: return t.text(L10n::settingsStatsInsightWords1, words);
    case Id::words2: return t.text(L10n::settingsStatsInsightWords2, words);
    case Id::chaptersHuge: return t.text(L10n::settingsStatsInsightChaptersHuge, count);
    case Id::chapters1: return t.text(L10n::settingsStatsInsightChapters1, count);
    case Id::chapters2: return t.text(L10n::settingsStatsInsightChapters2, count);
    case Id::finishedMany: return t.text(L10n::settingsStatsInsightFinishedMany, count);
    case Id::finished1: return t.text(L10n::settingsStatsInsightFinished1, count);
    case Id::finished2: return t.text(L10n::settingsStatsInsightFinished2, count);
    case Id::wordsSaved: return t.text(L10n::settingsStatsInsightWordsSaved, count);
    case Id::quiet1: return t.text(L10n::settingsStatsInsightQuiet1);
    case Id::quiet2: return t.text(L10n::settingsStatsInsightQuiet2);
    case Id::quiet3: return t.text(L10n::settingsStatsInsightQuiet3);
    case Id::dip1: return t.text(L10n::settingsStatsInsightDip1);
    case Id::dip2: return t.text(L10n::settingsStatsInsightDip2);
    case Id::fallback1: return t.text(L10n::settingsStatsInsightFallback1);
    case Id::fallback2: return t.text(L10n::settingsStatsInsightFallback2);
    case Id::fallback3: return t.text(L10n::settingsStatsInsightFallback3);
    }
    return QString();
}

std::optional<std::pair<int, double>> peakHours(const std::array<qint64, 24> &hours)
{
    qint64 total = 0;
    for (qint64 h : hours)
        total += h;
    // Without any time there is no peak, and the share below would divide by zero.
    if (total < 1)
        return std::nullopt;
    int best = 0;
    qint64 bestSum = -1;
    for (int s = 0; s < 24; ++s) {
        const qint64 sum = hours[size_t(s)] + hours[size_t((s + 1) % 24)];
        // Strictly greater, so the earliest pair wins a tie. With 10 at hour 8, 20 at hour 9 and
        // 30 at hour 20, the pairs from 8 and from 19 both hold 30, and the result is 8 with a
        // share of 0.5.
        if (sum > bestSum) {
            bestSum = sum;
            best = s;
        }
    }
    return std::pair<int, double>{best, double(bestSum) / double(total)};
}

QString compactCount(qint64 value)
{
    // Below 1,000, negative numbers included, the plain digits.
    if (value < 1000)
        return QString::number(value);
    // Unlike StatsFormat::compact(), the suffixes and the decimal point do not follow the
    // language.
    const qint64 unit = value >= 1'000'000 ? 1'000'000 : 1000;
    const QString suffix = unit == 1000 ? QStringLiteral("k") : QStringLiteral("M");
    if (value < 100 * unit) {
        // Tenths of the unit, rounded half up in whole numbers so 1,050 is 1.1k, not the float's 1.0k.
        const qint64 tenths = (value * 10 + unit / 2) / unit;
        return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10) + suffix;
    }
    // Rounded half up to whole units: 250,499 is 250k and 250,500 is 251k.
    return QString::number((value + unit / 2) / unit) + suffix;
}

QString groupedCount(qint64 value)
{
    // The sign is set aside and put back at the end, so that it does not count as a digit in the
    // grouping.
    const QString digits = QString::number(value < 0 ? -value : value);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 and one before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return value < 0 ? QLatin1Char('-') + out : out;
}
