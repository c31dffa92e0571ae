/*
 * Builds the novels shelf list asynchronously and keeps it current. Option, table and
 * pending-removal signals meet in scheduleBuild(), which queues one build() for the next event
 * loop turn. That build queries the service, filters the rows in memory and publishes them with
 * stateChanged, unless a newer generation has started meanwhile. The new-chapter sweep and marking
 * a novel read pass through to their services, with a log line added.
 */
#include "features/library/presentation/providers/library_notifier.h"

#include "features/library/data/library_service.h"
#include "features/library/domain/reading_status.h"
#include "features/library/presentation/providers/library_view_options.h"
#include "features/library/presentation/providers/pending_novel_removals.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"

#include <QTimer>

namespace {
const QString kNotifierTag = QStringLiteral("LibraryNotifier");

// The shelf lists alive, for a reload of all of them (UI thread only).
QList<LibraryNotifier *> &liveNotifiers()
{
    static QList<LibraryNotifier *> notifiers;
    return notifiers;
}

// The novels table's change line, with the table's row count once the database has answered.
QCoro::Task<> logNovelsChange(AppDatabase &db, int counter)
{
    auto counting = db.run([](SqlConnection &conn) {
        return std::get<qint64>(conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM novels")));
    });
    const qint64 rows = co_await counting;
    logLine(QStringLiteral("_novelsTableSignal"),
            QStringLiteral("novels table changed (rows=%1) counter=%2").arg(rows).arg(counter));
}

QString sortedSetText(const QSet<QString> &set)
{
    // A QSet has no fixed order, so the items are sorted to make equal sets log alike: b and a
    // give "{a, b}".
    QStringList items(set.begin(), set.end());
    items.sort();
    return u'{' + items.join(QStringLiteral(", ")) + u'}';
}
} // namespace

LibraryNotifier::LibraryNotifier(LibraryService &service, LibraryViewOptions &options, PendingNovelRemovals &pending,
                                 NewChapterService *newChapters, QObject *parent)
    : QObject(parent), m_service(service), m_options(options), m_pending(pending), m_newChapters(newChapters)
{
    liveNotifiers().append(this);
    for (auto signal : {&LibraryViewOptions::sortChanged, &LibraryViewOptions::selectedCategoryChanged,
                        &LibraryViewOptions::sourceFilterChanged, &LibraryViewOptions::groupSeriesChanged,
                        &LibraryViewOptions::statusFilterChanged})
        connect(&m_options, signal, this, &LibraryNotifier::scheduleBuild);
    connect(&m_options, &LibraryViewOptions::downloadedOnlyChanged, this, [this] {
        followDownloadedKeys();
        scheduleBuild();
    });
    connect(&m_pending, &PendingNovelRemovals::stateChanged, this, &LibraryNotifier::scheduleBuild);
    logLine(QStringLiteral("_novelsTableSignal"), QStringLiteral("subscribing to novels watch()"));
    connect(&m_service.database(), &AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
        if (tables.contains(QStringLiteral("novels"))) {
            // The counter starts at -1, which build() logs as "loading"; the first change of the
            // table makes it 0.
            ++m_novelsSignal;
            QCoro::Task<> line = logNovelsChange(m_service.database(), m_novelsSignal);
            Q_UNUSED(line);
        }
        if (tables.contains(QStringLiteral("novels")) || tables.contains(QStringLiteral("novel_categories"))
            || tables.contains(QStringLiteral("library_categories")))
            scheduleBuild();
    });
    // The downloaded-only option may already be on, and no signal would tell of it. Without a
    // watch here, build() would return early and the list would stay loading.
    followDownloadedKeys();
    scheduleBuild();
}

LibraryNotifier::~LibraryNotifier()
{
    *m_alive = false;
    liveNotifiers().removeAll(this);
}

const QList<NovelWithProgress> &LibraryNotifier::rows() const
{
    // The function returns a reference, so the case without rows needs an empty list that outlives
    // the call.
    static const QList<NovelWithProgress> none;
    return m_rows ? *m_rows : none;
}

void LibraryNotifier::followDownloadedKeys()
{
    if (!m_options.downloadedOnly()) {
        // Destroying the watch also ends its connections, so changes of the downloaded set no
        // longer cause builds.
        m_downloaded.reset();
        return;
    }
    // An existing watch is kept, together with the value it already holds.
    if (m_downloaded)
        return;
    m_downloaded = m_service.watchDownloadedNovelKeys();
    connect(m_downloaded.get(), &DistinctWatchBase::changed, this, &LibraryNotifier::scheduleBuild);
    connect(m_downloaded.get(), &DistinctWatchBase::failed, this, &LibraryNotifier::scheduleBuild);
}

void LibraryNotifier::invalidate()
{
    scheduleBuild();
}

// Changes arriving together (an option and the table write it causes) make one build on the next turn.
void LibraryNotifier::scheduleBuild()
{
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    // Loading from now on (the last rows stay readable) until the build delivers.
    if (!m_loading) {
        m_loading = true;
        emit stateChanged();
    }
    // With this object as context, the queued call is dropped if the notifier is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the build starts, so a change that arrives while the query is suspended
        // can queue another build.
        m_buildQueued = false;
        // Each build takes the next number. If build 4 is still waiting when build 5 starts, build
        // 4 finds m_generation at 5 on resuming and discards its result.
        QCoro::Task<> running = build(++m_generation);
        Q_UNUSED(running);
    });
}

QCoro::Task<> LibraryNotifier::build(int generation)
{
    // A copy owned by the coroutine, still readable after the notifier is gone.
    std::shared_ptr<bool> alive = m_alive;
    std::optional<QSet<QString>> downloaded;
    if (m_options.downloadedOnly()) {
        // Loading until the downloaded set's first value arrives; its arrival schedules a new build.
        if (!m_downloaded || !m_downloaded->hasValue())
            co_return;
        downloaded = m_downloaded->value();
    }
    // The options are copied before the query suspends, so the log line and the query describe the
    // same choices.
    const QString sort = m_options.sort();
    const std::optional<QString> category = m_options.selectedCategory();
    const QSet<QString> sources = m_options.sourceFilter();
    const bool group = m_options.groupSeries();
    logLine(kNotifierTag, QStringLiteral("build() sort=%1 category=%2 sources=%3 group=%4 signal=%5")
                      .arg(sort, category.value_or(QStringLiteral("null")), sortedSetText(sources),
                           group ? QStringLiteral("true") : QStringLiteral("false"),
                           m_novelsSignal < 0 ? QStringLiteral("loading") : QString::number(m_novelsSignal)));
    ++m_builds;
    QList<NovelWithProgress> rows;
    try {
        auto listing = m_service.getNovels(sort, category, sources, group, downloaded);
        rows = co_await listing;
    } catch (...) {
        // The liveness flag must be tested first, as m_generation belongs to an object that may no
        // longer exist. The failure of a superseded build is dropped like its rows would be.
        if (!*alive || generation != m_generation)
            co_return;
        // m_rows is left alone, so after a failure the last good list stays readable beside the
        // error.
        m_error = describeException(std::current_exception());
        m_loading = false;
        emit stateChanged();
        co_return;
    }
    if (!*alive || generation != m_generation)
        co_return; // a later build supersedes this one
    logLine(kNotifierTag, QStringLiteral("build() done → %1 novels").arg(rows.size()));
    // Hidden statuses and pending removals are read after the query returns, so they are the
    // latest ones. They are not passed to getNovels(), hence the filtering here.
    const QSet<QString> hiddenStatuses = m_options.statusFilter();
    const QSet<QString> &pending = m_pending.state();
    if (!hiddenStatuses.isEmpty() || !pending.isEmpty()) {
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const NovelWithProgress &row) {
                                      // Either reason is enough to drop a row.
                                      return hiddenStatuses.contains(ReadingStatuses::filterKey(row.novel.readingStatus))
                                          || pending.contains(row.novel.novelKey);
                                  }),
                   rows.end());
    }
    m_rows = std::move(rows);
    m_error.clear();
    m_loading = false;
    emit stateChanged();
}

QCoro::Task<QList<NovelGrowth>> LibraryNotifier::checkNewChapters(bool force)
{
    // The service given to the constructor wins; the process-wide one is looked up only when there
    // was none.
    auto check = checkNewChaptersWith(m_newChapters ? *m_newChapters : NewChapterService::instance(), force);
    co_return co_await check;
}

QCoro::Task<QList<NovelGrowth>> LibraryNotifier::checkNewChaptersWith(NewChapterService &service, bool force)
{
    logLine(kNotifierTag, QStringLiteral("checkNewChapters(force=%1)").arg(force ? QStringLiteral("true") : QStringLiteral("false")));
    auto check = service.checkAll(force);
    co_return co_await check;
}

void LibraryNotifier::invalidateAll()
{
    // The loop walks a copy because invalidate() can emit stateChanged, and a slot that creates
    // another notifier would otherwise alter the list during the loop.
    for (LibraryNotifier *notifier : QList<LibraryNotifier *>(liveNotifiers()))
        notifier->invalidate();
}

QString NovelGrowth::toString() const
{
    // A novel with key abc that went from 10 to 12 chapters reads "NovelGrowth(abc 10→12)".
    return QStringLiteral("NovelGrowth(") + novelKey + u' ' + QString::number(previousCount) + QStringLiteral("→") + QString::number(currentCount) + u')';
}

NewChapterService::Factory &NewChapterService::factory()
{
    // A local static is built on first use, so a factory can be installed even during static
    // initialisation.
    static Factory made;
    return made;
}

void NewChapterService::installFactory(Factory make)
{
    factory() = std::move(make);
}

NewChapterService &NewChapterService::instance()
{
    return AppScope::instance().get<NewChapterService>();
}

std::unique_ptr<NewChapterService> NewChapterService::create(AppScope &scope)
{
    // The factory is consulted only at creation; installing one later does not replace a service
    // already made.
    if (factory())
        return factory()(scope);
    return std::make_unique<NewChapterService>();
}

QCoro::Task<QList<NovelGrowth>> NewChapterService::checkAll(bool)
{
    co_return {};
}

QCoro::Task<> LibraryNotifier::markAllRead(QString novelKey)
{
    auto work = markAllReadWith(m_service, novelKey);
    co_await work;
}

// The key is taken by value so that the coroutine owns it; a reference could dangle once the
// caller has moved on during the suspension.
QCoro::Task<> LibraryNotifier::markAllReadWith(LibraryService &service, QString novelKey)
{
    logLine(kNotifierTag, QStringLiteral("markAllRead() novelKey=") + novelKey);
    auto work = service.markAllRead(novelKey);
    co_await work;
}
