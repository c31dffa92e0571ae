/*
 * Turns the daily reading history and the library's titles into the figures of one timeframe, and
 * chooses the insight that goes with them. buildTimeframeStats sums the history slice in one pass
 * into overall, per-day and per-title totals, lays the per-title ones over the library items and
 * ranks genres from the same titles. Last it hands the finished figures to `pick`, whose default
 * draws at random from a candidate list built by thresholds. No function here keeps figures
 * between calls.
 */
#include "features/stats/domain/timeframe_stats.h"

#include "core/database/day_key.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

// The result is never empty: without chapters it holds the quiet ids, and the other path ends by
// adding the fallbacks. pickStatsInsight relies on this. Where a figure has two thresholds the
// higher is tested first and shuts out the lower, so 60 hours adds hoursHuge but neither hours1
// nor hours2.
QList<StatsInsight> statsInsightCandidates(const InsightInputs &in)
{
    using Id = StatsInsightId;
    QList<StatsInsight> out;
    const auto add = [&out](std::initializer_list<Id> ids, const QVariantMap &args = {}) {
        for (Id id : ids)
            out.append(StatsInsight{id, args});
    };
    const auto count = [](qint64 n) { return QVariantMap{{QStringLiteral("count"), n}}; };
    // Streaks come from the whole history, so without this return a timeframe with no chapters
    // could still be given a streak line.
    if (in.chapters == 0) {
        add({Id::quiet1, Id::quiet2, Id::quiet3});
        return out;
    }
    if (in.topGenre)
        add({Id::genre1, Id::genre2, Id::genre3, Id::genre4}, {{QStringLiteral("genre"), *in.topGenre}});
    if (in.topTitle)
        add({Id::deep1, Id::deep2, Id::deep3}, {{QStringLiteral("title"), *in.topTitle}});
    if (in.currentStreak >= 3)
        add({Id::streak1, Id::streak2}, count(in.currentStreak));
    if (in.bestStreak >= 7)
        add({Id::longestStreak}, count(in.bestStreak));
    if (in.hours >= 50)
        add({Id::hoursHuge}, count(in.hours));
    else if (in.hours >= 10)
        add({Id::hours1, Id::hours2}, count(in.hours));
    if (in.words >= 1'000'000)
        add({Id::wordsHuge1, Id::wordsHuge2}, count(in.words));
    else if (in.words >= 100'000)
        add({Id::words1, Id::words2}, count(in.words));
    if (in.chapters >= 200)
        add({Id::chaptersHuge}, count(in.chapters));
    else if (in.chapters >= 50)
        add({Id::chapters1, Id::chapters2}, count(in.chapters));
    if (in.booksFinished >= 5)
        add({Id::finishedMany}, count(in.booksFinished));
    else if (in.booksFinished >= 1)
        add({Id::finished1, Id::finished2}, count(in.booksFinished));
    if (in.savedWords >= 10)
        add({Id::wordsSaved}, count(in.savedWords));
    // Has to run before the fallbacks fill the list. Nine chapters with a top genre give no dip,
    // because the genre row is already in.
    if (in.chapters < 10 && out.isEmpty())
        add({Id::dip1, Id::dip2});
    add({Id::fallback1, Id::fallback2, Id::fallback3});
    return out;
}

StatsInsight pickStatsInsight(const InsightInputs &in)
{
    const QList<StatsInsight> candidates = statsInsightCandidates(in);
    // bounded() excludes its argument, so the index runs from 0 to size - 1. Each id is a
    // candidate of its own: a row with four ids is drawn four times as often as a row with one.
    return candidates.at(qsizetype(QRandomGenerator::global()->bounded(quint32(candidates.size()))));
}

std::pair<QDateTime, QDateTime> statsDateBounds(const StatsTimeframe &frame)
{
    const QDateTime lower = frame.from <= StatsTimeframe::kFirst ? QDateTime::fromSecsSinceEpoch(0)
                                                                 : DayKey::dateTimeOf(frame.from);
    // The end is found by calendar day rather than by adding 24 hours, so a day that a clock
    // change makes 23 or 25 hours long is still covered whole.
    const QDateTime upper = frame.to >= StatsTimeframe::kLast
                                ? QDateTime(QDate(9999, 1, 1), QTime(0, 0), Qt::LocalTime)
                                : QDateTime(DayKey::dateOf(frame.to).addDays(1), QTime(0, 0), Qt::LocalTime);
    return {lower, upper};
}

std::pair<QSet<QString>, QSet<QString>> statsTitleKeys(const DailyTotals &slice)
{
    static const QString kBook = QStringLiteral("book:");
    QSet<QString> novels;
    QSet<QString> books;
    // The slice is keyed by day and title, so a title read on several days comes up repeatedly and
    // the sets keep it once. "book:42" lands in books as "42".
    for (auto it = slice.begin(); it != slice.end(); ++it) {
        const QString &key = it.key().novelKey;
        if (key.isEmpty())
            continue;
        if (key.startsWith(kBook))
            books.insert(key.mid(kBook.size()));
        else
            novels.insert(key);
    }
    return {novels, books};
}

std::optional<StatTotals> previousPeriod(const StatsHistory &history, const StatsTimeframe &frame)
{
    if (frame.from < 1 || frame.to > StatsTimeframe::kLast - 1)
        return std::nullopt;
    const QDate first = DayKey::dateOf(frame.from);
    // Both ends count, hence the + 1. For 8 to 14 March `days` is 7 and `before` is 7 March, so
    // the earlier period runs from 1 to 7 March.
    const qint64 days = first.daysTo(DayKey::dateOf(frame.to)) + 1;
    const QDate before = first.addDays(-1);
    return history.total(DayKey::of(before.addDays(-(days - 1))), DayKey::of(before), frame.novelKey);
}

std::optional<int> wordsPerMinuteOf(qint64 seconds, qint64 listenSeconds, qint64 words)
{
    // 1,500 seconds with 300 of listening leave 1,200, so 4,000 words give 200 a minute. The
    // minimum of 600 also keeps the divisor above zero.
    const qint64 reading = seconds - listenSeconds;
    if (reading < 600 || words < 1)
        return std::nullopt;
    return int(std::round(double(words) * 60.0 / double(reading)));
}

TimeframeStats buildTimeframeStats(const StatsHistory &history, const StatsTimeframe &frame, const StatsLibrary &library,
                                   const std::function<StatsInsight(const InsightInputs &)> &pick)
{
    TimeframeStats out;
    StatTotals total;
    // Sorted by key, which is what puts out.days in ascending order; days without an entry are
    // left out, not filled with zeros.
    QMap<qint64, StatTotals> byDay;
    QHash<QString, StatTotals> byTitle;
    const DailyTotals slice = history.slice(frame.from, frame.to, frame.novelKey);
    for (auto it = slice.begin(); it != slice.end(); ++it) {
        total += it.value();
        byDay[it.key().dayKey] += it.value();
        // Entries without a title key count towards the totals and the days but reach no book or
        // genre.
        if (!it.key().novelKey.isEmpty())
            byTitle[it.key().novelKey] += it.value();
    }
    out.chapters = total.chapters;
    out.seconds = total.seconds;
    out.minutes = total.seconds / 60;
    out.listenSeconds = total.listenSeconds;
    out.words = total.words;
    out.days.reserve(byDay.size());
    for (auto it = byDay.begin(); it != byDay.end(); ++it) {
        out.days.append(DayStat{it.key(), it.value()});
        if (it.value().readingDay())
            ++out.activeDays;
        // Qt numbers Monday 1 to Sunday 7, so index 0 is Monday.
        out.weekdaySeconds[size_t(DayKey::dateOf(it.key()).dayOfWeek() - 1)] += it.value().seconds;
    }
    out.previous = previousPeriod(history, frame);
    // Streaks are those of the whole history; the frame does not narrow them.
    const StreakSummary &streaks = history.streaks();
    out.currentStreak = streaks.current;
    out.bestStreak = streaks.best;
    out.bestStreakStart = streaks.bestStart;
    out.bestStreakEnd = streaks.bestEnd;

    struct Genre {
        qint64 seconds = 0;
        qint64 count = 0;
        // Position at which the tag was first met. It settles ties, since QHash iterates in no
        // fixed order.
        int order = 0;
    };
    QHash<QString, Genre> genres;
    for (const LibraryTitle &title : library.titles) {
        BookReadItem item = title.item;
        // A title without entries in the slice gets zero totals and stays in the list.
        const StatTotals own = byTitle.value(item.key);
        item.chapters = own.chapters;
        item.seconds = own.seconds;
        out.books.append(item);
        for (const QString &raw : title.tags) {
            const QString tag = raw.trimmed();
            if (tag.isEmpty())
                continue;
            auto found = genres.find(tag);
            if (found == genres.end())
                found = genres.insert(tag, Genre{0, 0, int(genres.size())});
            // The title's full time goes to each of its tags, so an hour on a title with three
            // tags adds an hour to three genres and the genre times can exceed out.seconds.
            found->seconds += own.seconds;
            found->count += 1;
        }
    }
    std::stable_sort(out.books.begin(), out.books.end(), [](const BookReadItem &a, const BookReadItem &b) {
        if (a.seconds != b.seconds)
            return a.seconds > b.seconds;
        return a.lastReadAt > b.lastReadAt;
    });
    out.booksFinished = int(std::count_if(out.books.begin(), out.books.end(), [](const BookReadItem &b) { return b.finished; }));

    // As soon as one genre has time, ranking is by time and genres without any drop out. With no
    // time at all, the number of titles decides and the reported seconds stay 0.
    const bool bySeconds = std::any_of(genres.begin(), genres.end(), [](const Genre &g) { return g.seconds > 0; });
    QList<std::pair<QString, Genre>> ranked;
    for (auto it = genres.begin(); it != genres.end(); ++it)
        if ((bySeconds ? it->seconds : it->count) > 0)
            ranked.append({it.key(), it.value()});
    std::sort(ranked.begin(), ranked.end(), [bySeconds](const auto &a, const auto &b) {
        const qint64 va = bySeconds ? a.second.seconds : a.second.count;
        const qint64 vb = bySeconds ? b.second.seconds : b.second.count;
        return va != vb ? va > vb : a.second.order < b.second.order;
    });
    for (qsizetype i = 0; i < ranked.size() && i < 5; ++i)
        out.genres.append(GenreSeconds{ranked[i].first, bySeconds ? ranked[i].second.seconds : 0});

    out.savedWords = library.savedWords;
    out.highlights = library.highlights;

    std::optional<QString> topTitle;
    qint64 topRead = 0;
    for (const BookReadItem &b : out.books) {
        // The top title goes by readCount, not time. A tie keeps the earlier book, which has at
        // least as much time, and a count of 0 never qualifies.
        if (b.readCount > topRead) {
            topRead = b.readCount;
            topTitle = b.title;
        }
    }
    InsightInputs inputs;
    inputs.chapters = out.chapters;
    inputs.currentStreak = out.currentStreak;
    inputs.topTitle = topTitle;
    // Whole hours, rounded down: 35,999 seconds count as 9 and miss the threshold of 10.
    inputs.hours = out.seconds / 3600;
    inputs.bestStreak = out.bestStreak;
    inputs.booksFinished = out.booksFinished;
    inputs.topGenre = ranked.isEmpty() ? std::nullopt : std::optional<QString>(ranked.first().first);
    inputs.words = out.words;
    inputs.savedWords = out.savedWords;
    out.insight = pick(inputs);
    out.wordsPerMinute = wordsPerMinuteOf(out.seconds, out.listenSeconds, out.words);
    return out;
}
