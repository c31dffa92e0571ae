/*
 * Turns the reading history into the texts, numbers and lists of the statistics page. The chosen
 * timeframe becomes a range of days, and reload() starts separate coroutines for the figures, the
 * hours and the novel list. Their results land in members: rebuildBody() packs the figures into
 * one map, while activity(), rhythm() and goal() work theirs out when read. m_generation lets
 * compute() and loadHours() drop results that a later reload() has overtaken. Apart from
 * shownChanged, the change signals go through m_notices, which is told whether the page is shown.
 */
#include "features/stats/presentation/stats_screen_model.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/settings/seams/settings_neighbours.h"
#include "features/stats/data/stats_history_source.h"
#include "features/stats/data/stats_queries.h"
#include "features/stats/presentation/stats_format.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/palette.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"
#include "shared/utils/novel_utils.h"

namespace {

QDate localToday()
{
    // Taken from the application's clock, so the windows, the current bar and the goal agree on
    // what today is.
    return AppScope::instance().clock().now().date();
}

QString enDash()
{
    return QStringLiteral(" \u2013 ");
}

} // namespace

// Each window carries its range twice: as day keys for the queries and as dates for the charts. A
// custom choice without a range falls through to all time.
StatsWindow resolveStatsWindow(StatsTimeframeChoice choice, const QDate &today,
                               const std::optional<std::pair<QDate, QDate>> &custom, const StatsFormat &format)
{
    const AppLocalizations &t = format.l10n();
    const auto rolling = [&](int days, QString label) {
        // Today is one of the days, so 7 days on 10 March start on 4 March.
        const QDate start = today.addDays(-(days - 1));
        return StatsWindow{DayKey::of(start), DayKey::of(today), start, today, days, std::move(label)};
    };
    switch (choice) {
    case StatsTimeframeChoice::week: return rolling(7, t.text(L10n::settingsStatsLast7Days));
    case StatsTimeframeChoice::month: return rolling(30, t.text(L10n::settingsStatsLast30Days));
    case StatsTimeframeChoice::year: return rolling(365, t.text(L10n::settingsStatsLast12Months));
    case StatsTimeframeChoice::custom:
        if (custom) {
            const QDate start = custom->first;
            const QDate end = custom->second;
            // Both ends count: 1 to 3 May is daysTo() 2 plus 1, so 3 days.
            return StatsWindow{DayKey::of(start), DayKey::of(end), start, end, int(start.daysTo(end) + 1),
                               format.monthDay(start) + enDash() + format.monthDay(end)};
        }
        [[fallthrough]];
    case StatsTimeframeChoice::all: break;
    }
    // No length here, and that is what makes lede() leave out the comparison with an earlier
    // period.
    return StatsWindow{StatsTimeframe::kFirst, StatsTimeframe::kLast, QDate(2000, 1, 1), today, std::nullopt,
                       t.text(L10n::settingsStatsAllTime)};
}

bool statsTwoColumns(double width)
{
    return width >= 960;
}

// Connects the sources of change first, then restores the saved metric, and loads last, when
// everything reload() and its notices depend on is in place.
StatsScreenModel::StatsScreenModel(QObject *parent) : QObject(parent)
{
    StatsHistorySource &source = StatsHistorySource::instance();
    // goal() reads the history itself, not the figures reload() computes, so it needs a notice of
    // its own.
    connect(&source, &StatsHistorySource::historyChanged, this, [this] {
        reload();
        m_notices.notify(&StatsScreenModel::goalChanged);
    });
    // The notifier may not exist; goal() and goalTargets() then use a goal that is off.
    if (ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
        connect(prefs, &ReaderPrefsNotifier::prefsChanged, this, [this] { m_notices.notify(&StatsScreenModel::goalChanged); });
    connect(&SettingsNeighbours::instance(), &SettingsNeighbours::changed, this,
            [this] { m_notices.notify(&StatsScreenModel::handleChanged); });
    // The page's words are made here; a language chosen while the page stays in the stack makes them again.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, [this] {
        reload();
        m_notices.notify(&StatsScreenModel::choiceChanged);
        m_notices.notify(&StatsScreenModel::novelOptionsChanged);
        m_notices.notify(&StatsScreenModel::goalChanged);
    });
    // Read before the first load, so the bars start with the saved metric. A missing or different
    // value leaves the member's initial metric.
    const QString stored = AppScope::instance().prefs().getString(QString::fromLatin1(kMetricKey)).value_or(QString());
    if (stored == QLatin1String("chapters"))
        m_metric = StatsMetric::chapters;
    else if (stored == QLatin1String("words"))
        m_metric = StatsMetric::words;
    // Kept in a member, so the lease is not given back when the constructor returns.
    m_lease = source.lease();
    // An optional hook, so it is called only when one is installed.
    if (source.mergeDevices)
        source.mergeDevices();
    reload();
}

void StatsScreenModel::setShown(bool shown)
{
    // The signal goes out only when m_notices reports true.
    if (m_notices.setShown(shown))
        emit shownChanged();
}

// The coroutines hold a weak_ptr to m_alive. It expires when the member is destroyed, and that
// tells them the model is gone.
StatsScreenModel::~StatsScreenModel()
{
    *m_alive = false;
}

void StatsScreenModel::setTimeframe(int value)
{
    // The value comes in as a plain int, so it is held to 0 to 4 before it becomes a choice.
    const auto choice = StatsTimeframeChoice(std::clamp(value, 0, 4));
    // Custom cannot be chosen here before setCustomRange() has stored a range. The same choice
    // again costs no reload.
    if (choice == m_choice || (choice == StatsTimeframeChoice::custom && !m_custom))
        return;
    m_choice = choice;
    // The index means another day or month in a new window, so the selection is dropped.
    m_selectedBar = -1;
    m_notices.notify(&StatsScreenModel::choiceChanged);
    reload();
}

void StatsScreenModel::setCustomRange(const QDate &start, const QDate &end)
{
    if (!start.isValid() || !end.isValid())
        return;
    // The ends may come in either order; the stored range runs forward, as the day count in
    // resolveStatsWindow() needs.
    m_custom = start <= end ? std::pair{start, end} : std::pair{end, start};
    m_choice = StatsTimeframeChoice::custom;
    m_selectedBar = -1;
    m_notices.notify(&StatsScreenModel::choiceChanged);
    reload();
}

void StatsScreenModel::setNovelKey(const QString &key)
{
    // An empty key stands for no filter, so clearing the choice and never having made one compare
    // as equal.
    const std::optional<QString> next = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    if (next == m_novelKey)
        return;
    m_novelKey = next;
    m_notices.notify(&StatsScreenModel::choiceChanged);
    // The list stays the same, but chosenNovelTitle() depends on the key as well.
    m_notices.notify(&StatsScreenModel::novelOptionsChanged);
    reload();
}

QDate StatsScreenModel::today() const
{
    return localToday();
}

QString StatsScreenModel::windowLabel() const
{
    return window().label;
}

// Worked out anew on each call and not stored, so a rolling window moves on with the date and its
// label follows the language.
StatsWindow StatsScreenModel::window() const
{
    return resolveStatsWindow(m_choice, localToday(), m_custom, StatsFormat::of());
}

// Empty without a filter, and also while the options are not loaded or do not hold the chosen key.
QString StatsScreenModel::chosenNovelTitle() const
{
    for (const QVariant &v : m_novelOptions) {
        const QVariantMap option = v.toMap();
        if (m_novelKey && option.value(QStringLiteral("key")).toString() == *m_novelKey)
            return option.value(QStringLiteral("title")).toString();
    }
    return QString();
}

QString StatsScreenModel::handle() const
{
    return SettingsNeighbours::instance().profileHandle();
}

// Starts a new round for the current window and novel. The figures on show survive only if the
// frame is the same; otherwise the body goes back to its empty loading state until compute() is
// done.
void StatsScreenModel::reload()
{
    // Raised before any work starts, so a compute() or loadHours() still under way finds itself
    // outdated when it resumes.
    const quint64 generation = ++m_generation;
    const std::optional<StatsHistory> &history = StatsHistorySource::instance().history();
    const QString failure = StatsHistorySource::instance().error();
    const StatsWindow w = window();
    const StatsTimeframe frame{w.from, w.to, m_novelKey};
    // New figures of the window on show (another piece of reading time, a sync) replace the old ones when they
    // are ready: dropping them first blanked the page and threw it back to its top every 30 seconds of reading.
    if (!history || m_shownFrame != frame)
        m_stats.reset();
    // Remembered only after the comparison, which needs the frame of the figures still on show. A
    // new date changes a rolling window's frame too, and so counts as a new window.
    m_shownFrame = frame;
    m_error.clear();
    if (!history) {
        // No history and no failure means it is still loading, so the error stays empty.
        m_error = failure.isEmpty() ? QString() : AppLocalizations::of().text(L10n::commonErrorWithDetail, failure);
        rebuildBody();
        return;
    }
    // QCoro tasks start running at once and go on when their handle is dropped, so none of the
    // three is awaited. The history is passed by value, because the source may replace its own
    // during the wait.
    auto computing = compute(generation, *history, frame);
    Q_UNUSED(computing);
    auto hours = loadHours(generation, w.from, w.to);
    Q_UNUSED(hours);
    auto options = loadOptions(*history);
    Q_UNUSED(options);
    // A compute() that finished without suspending has already built the body, and kept figures
    // still have theirs.
    if (!m_stats)
        rebuildBody(); // the loading state
}

// The parameters are values, not references, since they must last in the coroutine frame after
// reload() has returned.
QCoro::Task<> StatsScreenModel::compute(quint64 generation, StatsHistory history, StatsTimeframe frame)
{
    std::weak_ptr<bool> alive = m_alive;
    std::optional<TimeframeStats> stats;
    QString failure;
    try {
        auto task = readingStats(DatabaseService::instance().db(), std::move(history), frame);
        stats = co_await task;
    } catch (...) {
        // Kept as text and acted on after the check below, because the model may no longer exist
        // at this point.
        failure = describeException(std::current_exception());
    }
    // The order matters: m_generation belongs to the model and may be read only once the model is
    // known to be alive.
    if (alive.expired() || generation != m_generation)
        co_return;
    // After a failure this is empty, so old figures disappear and the error stands in their place.
    m_stats = std::move(stats);
    if (!failure.isEmpty())
        m_error = AppLocalizations::of().text(L10n::commonErrorWithDetail, failure);
    rebuildBody();
}

// Takes the range of days alone, so the novel filter has no effect on the hours.
QCoro::Task<> StatsScreenModel::loadHours(quint64 generation, qint64 from, qint64 to)
{
    std::weak_ptr<bool> alive = m_alive;
    std::optional<std::array<qint64, 24>> hours;
    try {
        auto task = DatabaseService::instance().db().run([from, to](SqlConnection &conn) { return loadStatsHoursOn(conn, from, to); });
        hours = co_await task;
    } catch (...) {
        // The rhythm card shows what it can without the hours.
    }
    if (alive.expired() || generation != m_generation)
        co_return;
    // Until this line the hours of the earlier round stay in use; a failed query replaces them
    // with none.
    m_hours = hours;
    m_notices.notify(&StatsScreenModel::rhythmChanged);
}

QCoro::Task<> StatsScreenModel::loadOptions(StatsHistory history)
{
    std::weak_ptr<bool> alive = m_alive;
    // The totals are captured by value below, so the database job owns its copy.
    const DailyTotals totals = history.totals();
    QList<StatsNovelOption> options;
    try {
        auto task = DatabaseService::instance().db().run(
            [totals](SqlConnection &conn) { return loadStatsNovelOptionsOn(conn, totals); });
        options = co_await task;
    } catch (...) {
        co_return; // the last list stays
    }
    if (alive.expired())
        co_return;
    QVariantList list;
    for (const StatsNovelOption &o : options) {
        // The CDN address wins when it is there and not empty.
        const QString cover = o.cdnCoverUrl && !o.cdnCoverUrl->isEmpty() ? *o.cdnCoverUrl : o.coverUrl;
        // Only keys with the prefix "book:" have a cover file looked up; mid(5) cuts the prefix,
        // so "book:42" asks for "42".
        const std::optional<QString> path = o.key.startsWith(u"book:") ? bookCoverPathOf(o.key.mid(5), o.coverPath)
                                                                       : std::nullopt;
        list.append(QVariantMap{{"key", o.key},
                                {"title", o.title},
                                {"coverUrl", imageSourceForAddress(cover)},
                                {"coverPath", path.value_or(QString())}});
    }
    m_novelOptions = list;
    m_notices.notify(&StatsScreenModel::novelOptionsChanged);
}

// Builds the page's map from scratch and swaps it in whole, so no entry of an earlier window can
// linger. Without figures the map is empty, which covers both loading and failure.
void StatsScreenModel::rebuildBody()
{
    QVariantMap body;
    if (m_stats) {
        const TimeframeStats &s = *m_stats;
        const StatsFormat f = StatsFormat::of();
        const AppLocalizations &t = f.l10n();
        const StatsWindow w = window();
        // The member pointer picks the total to compare, so one lambda serves chapters, words and
        // seconds. It gives an empty text when there is no earlier period or the change rounds to
        // 0.
        const auto delta = [&s](qint64 current, qint64 StatTotals::*field) -> QString {
            if (!s.previous)
                return QString();
            const std::optional<QString> change = StatsFormat::change(current, (*s.previous).*field);
            return change ? AppLocalizations::of().text(L10n::settingsStatsDeltaVsBefore, *change) : QString();
        };
        const auto cell = [](QString label, QString value, QString footer, bool signedFooter) {
            return QVariantMap{{"label", label}, {"value", value}, {"footer", footer},
                               {"positive", signedFooter && footer.startsWith(u'+')}};
        };
        QVariantList cells;
        cells << cell(t.text(L10n::settingsStatsChaptersCell), QString::number(s.chapters), delta(s.chapters, &StatTotals::chapters), true);
        cells << cell(t.text(L10n::settingsStatsWordsReadLabel), f.compact(s.words), delta(s.words, &StatTotals::words), true);
        // From a minute of listening on, the split takes the place of the comparison under the
        // time.
        QVariantMap time = cell(t.text(L10n::settingsStatsTimeLabel), f.duration(s.seconds),
                                s.listenSeconds < 60 ? delta(s.seconds, &StatTotals::seconds) : QString(), true);
        if (s.listenSeconds >= 60) {
            const qint64 reading = s.seconds - s.listenSeconds;
            time.insert("split", true);
            // Weights are thousandths of the total: 2,400 of 3,600 seconds read gives 666 and the
            // 1,200 listened 333. The lower limit of 1 keeps a tiny part present, while no reading
            // at all gives 0.
            time.insert("readWeight", reading > 0 ? std::clamp<qint64>(reading * 1000 / std::max<qint64>(s.seconds, 1), 1, 1000) : 0);
            time.insert("listenWeight", std::clamp<qint64>(s.listenSeconds * 1000 / std::max<qint64>(s.seconds, 1), 1, 1000));
            time.insert("readText", t.text(L10n::settingsStatsReadPart, f.duration(reading)));
            time.insert("listenText", t.text(L10n::settingsStatsListenPart, f.duration(s.listenSeconds)));
        }
        cells << time;
        cells << cell(t.text(L10n::settingsStatsBooksReadLabel), QString::number(s.books.size()),
                      s.books.isEmpty() ? QString() : t.text(L10n::settingsStatsFinishedCount, qint64(s.booksFinished)), false);
        body.insert("cells", cells);
        // The length is empty for all time, so the lede compares nothing there.
        body.insert("lede", f.lede(s, w.length));
        body.insert("label", w.label.toUpper());
        body.insert("streak", s.currentStreak >= 1 ? t.text(L10n::settingsStatsStreakDays, qint64(s.currentStreak)) : QString());
        body.insert("hasDays", !s.days.isEmpty());
        body.insert("long", w.isLong());
        body.insert("hasSeconds", s.seconds > 0);
        body.insert("savedWords", QString::number(s.savedWords));
        body.insert("highlights", QString::number(s.highlights));

        // Heatmap, streak cells and months (long windows).
        QHash<qint64, qint64> secondsByDay;
        for (const DayStat &d : s.days)
            secondsByDay.insert(d.dayKey, d.totals.seconds);
        // A window whose first key is not above 0 has no real beginning. Its grid starts at the
        // first day in the list, or at the window's end when there is none, instead of running
        // from the year 2000.
        const QDate heatStart = w.from > 0 ? w.start : (s.days.isEmpty() ? w.end : DayKey::dateOf(s.days.first().dayKey));
        const HeatmapCounts counts = heatmapCounts(heatStart, w.end, secondsByDay);
        // Map keys must be strings; StatsHeatmapGrid turns them back into day keys when it paints.
        QVariantMap seconds;
        for (auto it = secondsByDay.begin(); it != secondsByDay.end(); ++it)
            seconds.insert(QString::number(it.key()), it.value());
        QStringList monthNames;
        for (int m : heatmapMonthNames(heatmapGrid(heatStart, w.end)))
            monthNames << f.monthShort(m);
        // A screen reader hears the grid as one sentence: the days with reading and the busiest month.
        const QString busiest = counts.busiestMonth > 0 ? f.monthShort(counts.busiestMonth) : QStringLiteral("—");
        body.insert("heatmap", QVariantMap{{"start", heatStart}, {"end", w.end}, {"seconds", seconds},
                                           {"caption", t.text(L10n::settingsStatsActiveDaysOf, qint64(counts.active), qint64(counts.counted))},
                                           {"spoken", t.text(L10n::settingsStatsHeatmapSemantics, qint64(counts.active), busiest)},
                                           {"months", monthNames}});
        QString bestCaption = t.text(L10n::settingsStatsLongestStreak);
        // The dates appear from two days on; for a single day both ends would be the same date.
        if (s.bestStreakStart && s.bestStreakEnd && s.bestStreak >= 2)
            bestCaption += QStringLiteral(" · ") + f.monthDay(*s.bestStreakStart) + enDash() + f.monthDay(*s.bestStreakEnd);
        body.insert("bestStreak", t.text(L10n::settingsStatsStreakDays, qint64(s.bestStreak)));
        body.insert("bestStreakCaption", bestCaption);
        body.insert("currentStreak", t.text(L10n::settingsStatsStreakDays, qint64(s.currentStreak)));
        const QList<MonthColumn> months = monthColumns(w.end, s.days);
        QVariantList read, listen, names, spokenMonths;
        bool anyListening = false;
        for (const MonthColumn &c : months) {
            read << c.readSeconds;
            listen << c.listenSeconds;
            names << f.monthNarrow(c.month);
            // Each column is read out on its own: the month, then its reading and its listening time.
            spokenMonths << f.monthShort(c.month) + QStringLiteral(": ") + t.text(L10n::settingsStatsReadPart, f.duration(c.readSeconds))
                                + QStringLiteral(", ") + t.text(L10n::settingsStatsListenPart, f.duration(c.listenSeconds));
            // One month with listening is enough to set the flag for the whole chart.
            anyListening = anyListening || c.listenSeconds > 0;
        }
        body.insert("months", QVariantMap{{"read", read}, {"listen", listen}, {"names", names}, {"spoken", spokenMonths},
                                          {"listening", anyListening}});

        QVariantList genres;
        // By index, because genreFraction() takes the whole list and the position in it. A genre
        // without time keeps its row with an empty duration.
        for (int i = 0; i < s.genres.size(); ++i)
            genres << QVariantMap{{"name", s.genres[i].name},
                                  {"duration", s.genres[i].seconds > 0 ? f.duration(s.genres[i].seconds) : QString()},
                                  {"fraction", genreFraction(s.genres, i)}};
        body.insert("genres", genres);

        QVariantList books;
        for (const BookReadItem &b : s.books) {
            QString detail;
            // Activity inside the window comes first. Without it the text falls back to progress
            // through the book, and to the chapter reached when the total is unknown.
            if (b.seconds > 0 || b.chapters > 0)
                detail = t.text(L10n::settingsStatsBookPeriod, b.chapters, f.duration(b.seconds));
            else if (b.totalCount >= 1)
                detail = t.text(L10n::settingsStatsChapterProgress, b.readCount, b.totalCount);
            else
                detail = t.text(L10n::settingsStatsChapterReached, b.readCount);
            const QString cover = b.cdnCoverUrl && !b.cdnCoverUrl->isEmpty() ? *b.cdnCoverUrl : b.coverUrl;
            // Finished wins over caught up for the tag. Progress is -1 when the total is unknown,
            // so it can be told from 0; 3 of 12 chapters give 0.25, and the clamp holds a read
            // count above the total at 1.
            books << QVariantMap{{"key", b.key},
                                 {"title", b.title},
                                 {"author", b.author.isEmpty() ? t.text(L10n::booksUnknownAuthor) : b.author},
                                 {"tag", b.finished ? t.text(L10n::commonDone).toUpper()
                                         : b.caughtUp ? t.text(L10n::settingsStatsCaughtUp).toUpper() : QString()},
                                 {"finished", b.finished},
                                 {"detail", detail},
                                 {"progress", b.totalCount >= 1 ? std::clamp(double(b.readCount) / double(b.totalCount), 0.0, 1.0) : -1.0},
                                 {"coverUrl", imageSourceForAddress(cover)},
                                 {"coverPath", b.coverPath.value_or(QString())}};
        }
        body.insert("books", books);
    }
    m_body = body;
    // Three notices, because activity() and rhythm() read m_stats directly and change along with
    // the body.
    m_notices.notify(&StatsScreenModel::statsChanged);
    m_notices.notify(&StatsScreenModel::activityChanged);
    m_notices.notify(&StatsScreenModel::rhythmChanged);
}

// Combines the remote switch, the reader's preferences and the history into one map. The entries
// fraction, reached and spoken exist only when there is progress, so a reader of the map checks
// "set" first.
QVariantMap StatsScreenModel::goal() const
{
    const bool enabled = RemoteConfigManager::instance().getBool(QStringLiteral("stats_goals_enabled"));
    const ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>();
    const QString kind = prefs ? prefs->state().readingGoalKind : QStringLiteral("off");
    const int target = prefs ? prefs->state().readingGoalTarget : 0;
    const std::optional<StatsHistory> &history = StatsHistorySource::instance().history();
    // A history that is not loaded goes in as a null pointer.
    const std::optional<GoalProgress> progress =
        statsGoalProgress(enabled, kind, target, history ? &*history : nullptr, localToday());
    const AppLocalizations &t = AppLocalizations::of();
    QVariantMap out{{"enabled", enabled}, {"kind", kind}, {"target", target}, {"set", progress.has_value()}};
    if (progress) {
        // There are two wordings; a kind other than dailyMinutes gets the weekly one.
        const QString text = progress->kind == QLatin1String("dailyMinutes")
                                 ? t.text(L10n::settingsStatsGoalDailyProgress, progress->done, QVariant(progress->target))
                                 : t.text(L10n::settingsStatsGoalWeeklyProgress, progress->done, QVariant(progress->target));
        out.insert("text", text);
        out.insert("fraction", progress->fraction());
        out.insert("reached", progress->reached());
        out.insert("spoken", t.text(L10n::settingsStatsGoal) + QStringLiteral(": ") + text);
    } else {
        out.insert("text", t.text(L10n::settingsStatsGoalSet));
    }
    return out;
}

QVariantList StatsScreenModel::goalKinds() const
{
    const AppLocalizations &t = AppLocalizations::of();
    // These kind strings are what writeGoal() stores and what goal() and goalTargets() compare
    // with, so a new spelling has to be changed in all of them.
    return {QVariantMap{{"kind", "off"}, {"label", t.text(L10n::settingsStatsGoalNone)}},
            QVariantMap{{"kind", "dailyMinutes"}, {"label", t.text(L10n::settingsStatsGoalDailyMinutes)}},
            QVariantMap{{"kind", "weeklyChapters"}, {"label", t.text(L10n::settingsStatsGoalWeeklyChapters)}}};
}

QVariantList StatsScreenModel::goalTargets() const
{
    const ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>();
    const QString kind = prefs ? prefs->state().readingGoalKind : QStringLiteral("off");
    const AppLocalizations &t = AppLocalizations::of();
    QVariantList out;
    // The choices depend on the kind, since one counts minutes a day and the other chapters a
    // week.
    for (int n : goalTargetChoices(kind))
        out << QVariantMap{{"value", n},
                           {"label", kind == QLatin1String("dailyMinutes") ? t.text(L10n::settingsStatsGoalDailyValue, qint64(n))
                                                                          : t.text(L10n::settingsStatsGoalWeeklyValue, qint64(n))}};
    return out;
}

namespace {
// One write of the settings row with the goal's kind and target.
void writeGoal(const QString &kind, int target)
{
    // The change is made on the preferences handed to the lambda, so the other reader settings
    // keep their values. Kind and target go together, and no reader sees a new kind with the old
    // target.
    auto task = ReaderPrefsNotifier::instance().updatePrefs([kind, target](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.readingGoalKind = kind;
        next.readingGoalTarget = target;
        return next;
    });
    Q_UNUSED(task);
}
} // namespace

void StatsScreenModel::chooseGoalKind(const QString &kind)
{
    // Choosing the same kind again keeps the reader's target. A new kind takes its default,
    // because the old number was in another unit.
    if (ReaderPrefsNotifier::instance().state().readingGoalKind != kind)
        writeGoal(kind, goalDefaultTarget(kind));
}

void StatsScreenModel::chooseGoalTarget(int target)
{
    // Keeps the stored kind and writes it back next to the new target.
    writeGoal(ReaderPrefsNotifier::instance().state().readingGoalKind, target);
}

// Needs no reload, because the day figures in m_stats serve every metric and activity() picks from
// them.
void StatsScreenModel::setMetric(int metric)
{
    m_selectedBar = -1;
    m_metric = StatsMetric(std::clamp(metric, 0, 2));
    // Indexed by the metric, so the order must follow the enum. These are the strings the
    // constructor reads back.
    static const char *names[] = {"chapters", "minutes", "words"};
    AppScope::instance().prefs().setString(QString::fromLatin1(kMetricKey), QString::fromLatin1(names[int(m_metric)]));
    m_notices.notify(&StatsScreenModel::metricChanged);
    m_notices.notify(&StatsScreenModel::activityChanged);
}

// Computed at each read from the figures, the metric and the selected bar; empty while there are
// no figures. The lists for values, heights and labels have one entry per bar, so an index means
// the same bar in all of them.
QVariantMap StatsScreenModel::activity() const
{
    if (!m_stats)
        return {};
    const StatsFormat f = StatsFormat::of();
    const AppLocalizations &t = f.l10n();
    const StatsWindow w = window();
    const QList<ActivityBar> bars = activityBars(w.start, w.end, m_stats->days, m_metric, localToday());
    const int stride = activityLabelStride(int(bars.size()));
    const auto valueLabel = [&](qint64 n) {
        switch (m_metric) {
        case StatsMetric::chapters: return t.text(L10n::settingsStatsChaptersCount, n);
        case StatsMetric::minutes: return t.text(L10n::settingsStatsMinutesValue, n);
        case StatsMetric::words: return t.text(L10n::readerWordCount, QVariant(f.compact(n)));
        }
        return QString();
    };
    constexpr double kActivityBarsHeight = 96; // the bars' row
    QVariantList values, labels, currents, heights;
    qint64 total = 0;
    qint64 maximum = 0;
    // The maximum has to be known before the first height, as every bar is scaled against it.
    for (const ActivityBar &b : bars)
        maximum = std::max(maximum, b.value);
    for (const ActivityBar &b : bars)
        heights << activityBarHeight(b.value, maximum, kActivityBarsHeight);
    int currentIndex = -1;
    for (int i = 0; i < bars.size(); ++i) {
        const ActivityBar &b = bars[i];
        values << b.value;
        total += b.value;
        if (b.current)
            currentIndex = i;
        QString label;
        // Bars off the stride keep an empty label, so labels and bars stay aligned. Monthly bars
        // show the month, up to 14 daily bars the weekday, and more the day of the month.
        if (i % stride == 0)
            label = b.monthly ? f.monthNarrow(b.date.month())
                    : bars.size() <= 14 ? f.weekdayNarrow(b.date) : QString::number(b.date.day());
        labels << label;
    }
    QString selection;
    // The index may lie beyond the last bar when the window has become shorter, so both ends are
    // checked.
    if (m_selectedBar >= 0 && m_selectedBar < bars.size()) {
        const ActivityBar &b = bars[m_selectedBar];
        const QString longLabel = b.monthly ? f.monthShort(b.date.month()) + QLatin1Char(' ') + QString::number(b.date.year())
                                            : f.monthDay(b.date);
        selection = longLabel + QStringLiteral(" · ") + valueLabel(b.value);
    }
    // The line under the bars: active days, and the best day when it has a minute.
    QString line = t.text(L10n::settingsStatsActiveDays, qint64(m_stats->activeDays));
    const DayStat *best = nullptr;
    for (const DayStat &d : m_stats->days)
        if (!best || d.totals.seconds > best->totals.seconds)
            best = &d;
    if (best && best->totals.seconds >= 60)
        line = f.sentences({line, QStringLiteral("·"), t.text(L10n::settingsStatsBestDay, f.monthDay(DayKey::dateOf(best->dayKey)))});
    // The spoken text gives the sum of all bars, while the selection gives the chosen bar's value.
    // An index past the last bar is reported as -1.
    return QVariantMap{{"values", values},
                       {"heights", heights},
                       {"labels", labels},
                       {"current", currentIndex},
                       {"selected", m_selectedBar < bars.size() ? m_selectedBar : -1},
                       {"gap", activityBarGap(int(bars.size()))},
                       {"selection", selection},
                       {"line", line},
                       {"spoken", t.text(L10n::settingsStatsActivity) + QStringLiteral(": ") + valueLabel(total)},
                       {"metricLabels", QStringList{t.text(L10n::settingsStatsChaptersCell), t.text(L10n::settingsStatsMetricMinutes),
                                                    t.text(L10n::settingsStatsMetricWords)}}};
}

void StatsScreenModel::toggleBar(int index)
{
    // The same bar again clears the selection. The index is stored unchecked; activity() ignores
    // one that is out of range.
    m_selectedBar = m_selectedBar == index ? -1 : index;
    m_notices.notify(&StatsScreenModel::activityChanged);
}

// Finds the bar under a pointer without building the bars. The count must agree with the one
// activity() shows, or the position leads to a neighbouring bar.
int StatsScreenModel::barAt(double x, double width) const
{
    const StatsWindow w = window();
    const qint64 days = w.start.daysTo(w.end) + 1;
    // Up to 31 days there is a bar per day, beyond that one per calendar month touched: 15
    // November 2024 to 3 February 2025 gives 12 + 2 - 11 + 1 = 4.
    const int bars = days <= 31 ? int(days) : int((w.end.year() - w.start.year()) * 12 + w.end.month() - w.start.month() + 1);
    return activityBarAt(x, width, bars);
}

// Collects up to three facts, each left out when its figure is missing; with none, or without
// reading time, the map is empty and there is nothing to show.
QVariantMap StatsScreenModel::rhythm() const
{
    if (!m_stats || m_stats->seconds <= 0)
        return {};
    const StatsFormat f = StatsFormat::of();
    const AppLocalizations &t = f.l10n();
    // Missing hours become 24 zeros, for which peakHours() finds no peak; the bars then stay empty
    // and the other facts still appear.
    const std::array<qint64, 24> hours = m_hours.value_or(std::array<qint64, 24>{});
    const auto peak = peakHours(hours);
    QVariantList facts;
    QVariantList bars;
    if (peak) {
        // An end of 24 stays, as the midnight closing the day, and 25 wraps: a peak at 22 reads
        // 22:00 to 24:00, one at 23 reads 23:00 to 01:00.
        const int end = peak->first + 2;
        facts << QVariantMap{{"value", StatsFormat::hourRange(peak->first, end > 24 ? end - 24 : end)},
                             {"caption", t.text(L10n::settingsStatsPeakHours)}};
        qint64 maximum = 0;
        for (qint64 h : hours)
            maximum = std::max(maximum, h);
        for (qint64 h : hours)
            bars << rhythmBarHeight(h, maximum);
    }
    // 1 January 2024 was a Monday, so index 0 is named Monday and 6 Sunday.
    if (const auto day = busiestWeekday(m_stats->weekdaySeconds))
        facts << QVariantMap{{"value", f.weekday(QDate(2024, 1, 1).addDays(*day))}, {"caption", t.text(L10n::settingsStatsBusiestDay)}};
    if (m_stats->wordsPerMinute)
        facts << QVariantMap{{"value", t.text(L10n::settingsStatsPaceValue, qint64(*m_stats->wordsPerMinute))},
                             {"caption", t.text(L10n::settingsStatsPace)}};
    if (facts.isEmpty())
        return {};
    // Reaches the same end hour by another way: 22 gives 0, which is turned into 24 below, and 23
    // gives 1.
    const int spokenEnd = peak ? (peak->first + 2) % 24 : 0;
    return QVariantMap{{"facts", facts},
                       {"bars", bars},
                       {"peak", peak ? peak->first : -1},
                       {"spoken", peak ? t.text(L10n::settingsStatsRhythmSemantics,
                                                StatsFormat::hourRange(peak->first, spokenEnd == 0 ? 24 : spokenEnd))
                                       : QString()},
                       {"footnote", peak ? t.text(L10n::settingsStatsHoursThisDevice) : QString()}};
}
