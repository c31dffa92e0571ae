/*
 * Writes per-chapter read marks to chapter_reads and follows them back out as a live map. Marks
 * from the views, the toggle and the reader all end in setRange, which upserts one row per index.
 * No write notifies a view directly: ChapterReadOverrides watches the table, so the commit itself
 * brings the new marks to it. The variant functions carry that map to QML and back.
 */
#include "features/novel/chapters/data/chapter_reads_controller.h"
#include "features/novel/seams/reader_chapter_marks.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/library/domain/shelf_facts.h"

ChapterReadsController &ChapterReadsController::instance()
{
    return AppScope::instance().get<ChapterReadsController>();
}

std::unique_ptr<ChapterReadsController> ChapterReadsController::create(AppScope &)
{
    return std::make_unique<ChapterReadsController>();
}

ChapterReadsController::ChapterReadsController(AppDatabase *db, QObject *parent) : QObject(parent), m_db(db) {}

AppDatabase &ChapterReadsController::db()
{
    // Looked up at each call when no database was passed in, so constructing the controller does
    // not touch DatabaseService.
    return m_db ? *m_db : DatabaseService::instance().db();
}

QCoro::Task<> ChapterReadsController::setRange(QString novelKey, int from, int to, bool read)
{
    if (from > to)
        co_return;
    // Whole seconds since the epoch, read once so that the entire range shares one updated_at.
    const qint64 now = AppScope::instance().clock().now().toMSecsSinceEpoch() / 1000;
    auto write = db().runInTransaction([novelKey, from, to, read, now](SqlConnection &conn) {
        // A repeated mark overwrites the earlier one. Marking 3 to 5 read and then 4 unread leaves
        // three rows, of which only index 4 is unread.
        const QString sql = QStringLiteral(
            "INSERT INTO chapter_reads (novel_key, idx, is_read, updated_at) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (novel_key, idx) DO UPDATE SET is_read = excluded.is_read, updated_at = excluded.updated_at");
        for (int idx = from; idx <= to; ++idx)
            conn.execute(sql, {novelKey, qint64(idx), sqlBool(read), now});
    });
    co_await write;
}

QCoro::Task<> ChapterReadsController::toggle(QString novelKey, int idx, std::optional<int> readingIndex,
                                             QMap<int, bool> overrides)
{
    // The opposite of the shown state is stored as an explicit mark, so a chapter that is read
    // only through the reading index gets an unread row. The overrides come from the caller and
    // are not read from the table, so stale ones would flip the wrong way.
    const bool read = isChapterRead(readingIndex, idx, overrides);
    auto task = setRange(novelKey, idx, idx, !read);
    co_await task;
}

QCoro::Task<> ChapterReadsController::markReadFromReader(QString novelKey, int idx)
{
    auto task = setRange(novelKey, idx, idx, true);
    co_await task;
}

void ChapterReadsController::runLogged(QCoro::Task<> task)
{
    // The task moves into the inner coroutine's frame, which outlives this call; a captured task
    // would be lost with the closure.
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ChapterReadsController"), QStringLiteral("write failed: ") + QString::fromUtf8(e.what()));
        }
    }(std::move(task));
}

void ChapterReadsController::markRange(const QString &novelKey, int from, int to, bool read)
{
    runLogged(setRange(novelKey, from, to, read));
}

void ChapterReadsController::installReaderMarks()
{
    class FromReader : public ReaderChapterMarks
    {
    public:
        void markReadFromReader(int idx, const QString &familyKey) override
        {
            // The interface passes the index first, the controller takes the key first. The write
            // is not awaited, so a failure is logged and does not reach the reader.
            ChapterReadsController &marks = ChapterReadsController::instance();
            marks.runLogged(marks.markReadFromReader(familyKey, idx));
        }
        std::unique_ptr<QObject> watchMarks(const QString &familyKey,
                                            std::function<void(const QMap<int, bool> &)> changed) override
        {
            auto watch = std::make_unique<ChapterReadOverrides>(familyKey);
            ChapterReadOverrides *raw = watch.get();
            // The watch is both sender and context, so destroying the returned object ends the
            // callbacks. Nothing is delivered at subscription; the first map comes with the first
            // query result or failure.
            QObject::connect(raw, &ChapterReadOverrides::changed, raw,
                             [raw, changed = std::move(changed)] { changed(raw->value()); });
            return watch;
        }
    };
    AppScope::instance().set<ReaderChapterMarks>(std::make_unique<FromReader>());
}

ChapterReadOverrides::ChapterReadOverrides(QString novelKey, AppDatabase *db, QObject *parent) : QObject(parent)
{
    AppDatabase &database = db ? *db : DatabaseService::instance().db();
    auto watcher = database.watch<QMap<int, bool>>({QStringLiteral("chapter_reads")}, [novelKey](SqlConnection &conn) {
        QMap<int, bool> out;
        const QList<SqlRow> rows =
            conn.select(QStringLiteral("SELECT idx, is_read FROM chapter_reads WHERE novel_key = ?"), {novelKey});
        for (const SqlRow &row : rows) {
            // A row whose index or flag is not stored as an integer is left out, and any flag
            // other than 0 counts as read.
            const auto *idx = std::get_if<qint64>(&row.values().at(0));
            const auto *read = std::get_if<qint64>(&row.values().at(1));
            if (idx && read)
                out.insert(int(*idx), *read != 0);
        }
        return out;
    });
    // m_watcher keeps only the base type, so the typed pointer is captured to reach the value.
    // Moving the unique_ptr at the end does not change the address it points to.
    QueryWatcher<QMap<int, bool>> *typed = watcher.get();
    connect(typed, &QueryWatcherBase::updated, this, [this, typed] {
        // The first result is announced even when it is empty, so a view can tell "no marks" from
        // "not loaded". Later equal results are dropped, since the watched table also holds other
        // novels' marks.
        const bool first = !m_loaded;
        m_loaded = true;
        if (!first && typed->value() == m_value)
            return;
        m_value = typed->value();
        emit changed();
    });
    // A failure clears the marks and is announced once; repeats stay silent while the map is
    // empty. A later good result with marks differs from the empty map and is announced again.
    connect(typed, &QueryWatcherBase::failed, this, [this] {
        const bool first = !m_loaded;
        m_loaded = true;
        if (!first && m_value.isEmpty())
            return;
        m_value.clear();
        emit changed();
    });
    m_watcher = std::move(watcher);
}

// Defined here because the header only forward-declares QueryWatcherBase, and the unique_ptr needs
// the complete type to delete it.
ChapterReadOverrides::~ChapterReadOverrides() = default;

QVariantMap overridesToVariant(const QMap<int, bool> &overrides)
{
    // Keys become text, so this map sorts "10" before "2"; numeric order returns with
    // overridesFromVariant.
    QVariantMap out;
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        out.insert(QString::number(it.key()), it.value());
    return out;
}

QMap<int, bool> overridesFromVariant(const QVariantMap &overrides)
{
    QMap<int, bool> out;
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        bool ok = false;
        // A key such as "abc" is skipped. Without the flag, toInt's 0 would turn it into a mark on
        // the first chapter.
        const int idx = it.key().toInt(&ok);
        if (ok)
            out.insert(idx, it.value().toBool());
    }
    return out;
}
