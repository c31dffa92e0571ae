/*
 * Feeds a chapter list and a saved reading position to the UI from database watchers. For a novel,
 * each watcher update reaches onRows, which delivers the stored rows or, when there are none, asks
 * the chapter service and delivers its answer unless a newer update came meanwhile. For a "book:"
 * key no watcher is made and the sections are read a single time. Both paths end in deliver or
 * fail, which set the status and data before emitting changed, so a listener sees them together.
 * The progress watch works alone and shares no state with the list.
 */
#include "features/reader/presentation/providers/reader_chapter_list.h"

#include "core/platform/signal_wait.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/logging/log.h"
#include "core/state/keyed_registry.h"

#include <QPointer>
#include <QVariantMap>

namespace {

// A custom title counts if something is left after trimming, and is then returned trimmed: "  Ch 1
// " gives "Ch 1", while three spaces fall back to the row's own title, which is returned as
// stored.
QString rowTitle(const ChapterLocal &row)
{
    if (row.customTitle && !row.customTitle->trimmed().isEmpty())
        return row.customTitle->trimmed();
    return row.title;
}

} // namespace

ReaderChapterList::ReaderChapterList(QString familyKey, AppDatabase *db, ChapterService *service, QObject *parent)
    : QObject(parent), m_familyKey(std::move(familyKey)), m_db(db), m_service(service)
{
    if (m_familyKey.startsWith(QLatin1String("book:"))) {
        (void)loadBook(); // finishes on its own; a destroyed list drops the result
        return;
    }
    const QString key = m_familyKey;
    AppDatabase &database = this->db();
    // The query captures copies of the key and the table, not the list object, so it does not
    // depend on the list while it runs.
    auto watcher = database.watch<QList<ChapterInfo>>(
        {QStringLiteral("chapters")},
        [key, table = database.chapters()](SqlConnection &conn) {
            QList<ChapterInfo> out;
            const QList<ChapterLocal> rows = conn.selectRows(
                table, QStringLiteral("SELECT * FROM chapters WHERE novel_key = ? ORDER BY idx ASC"), {key});
            for (const ChapterLocal &row : rows)
                out << ChapterInfo{int(row.idx), rowTitle(row), row.isDownloaded};
            return out;
        });
    // Taken before the watcher moves into m_watcher, which has the base type; m_rows keeps the
    // typed access. Moving the unique_ptr leaves the watcher at its address, so this pointer and
    // the connections stay valid.
    QueryWatcher<QList<ChapterInfo>> *typed = watcher.get();
    m_rows = [typed] { return typed->value(); };
    connect(typed, &QueryWatcherBase::updated, this, &ReaderChapterList::onRows);
    connect(typed, &QueryWatcherBase::failed, this, &ReaderChapterList::fail);
    m_watcher = std::move(watcher);
}

ReaderChapterList::~ReaderChapterList() = default;

std::shared_ptr<ReaderChapterList> ReaderChapterList::acquire(const QString &familyKey)
{
    static KeyedRegistry<QString, ReaderChapterList> registry(
        [](const QString &key) { return std::make_unique<ReaderChapterList>(key); });
    return registry.acquire(familyKey);
}

QCoro::Task<QList<ChapterInfo>> ReaderChapterList::current(QString familyKey)
{
    // Held for the whole wait: an instance lasts while something holds it, and the caller may hold
    // none.
    const std::shared_ptr<ReaderChapterList> list = acquire(familyKey);
    while (list->status() == Status::loading) {
        auto delivered = nextSignal(list.get(), &ReaderChapterList::changed);
        co_await delivered;
    }
    if (list->status() == Status::error)
        throw std::runtime_error(list->error().toStdString());
    co_return list->chapters();
}

AppDatabase &ReaderChapterList::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

ChapterService &ReaderChapterList::service()
{
    return m_service ? *m_service : ChapterService::instance();
}

QVariantList ReaderChapterList::chaptersList() const
{
    QVariantList out;
    out.reserve(m_chapters.size());
    for (const ChapterInfo &c : m_chapters)
        out.append(QVariantMap{{QStringLiteral("idx"), c.idx},
                               {QStringLiteral("title"), c.title},
                               {QStringLiteral("isDownloaded"), c.isDownloaded}});
    return out;
}

void ReaderChapterList::onRows()
{
    // Every update takes a new number, even one that delivers rows, which outdates a fetch begun
    // for an earlier empty result. An empty update takes 1 and starts a fetch; rows then arrive as
    // 2; the fetch returns, finds 1 is not 2 and drops its list.
    const quint64 serial = ++m_serial;
    QList<ChapterInfo> rows = m_rows();
    if (!rows.isEmpty()) {
        deliver(std::move(rows));
        return;
    }
    (void)fetchFromService(serial);
}

QCoro::Task<> ReaderChapterList::fetchFromService(quint64 serial)
{
    // The list may be destroyed during the fetch. The pointer is null then and is tested before
    // any member is used; the result and the error live in the coroutine until that test.
    QPointer<ReaderChapterList> self(this);
    QList<ChapterInfo> list;
    QString error;
    try {
        auto fetching = service().getChapterList(m_familyKey);
        list = co_await fetching;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Rows stored meanwhile win over the fetched list.
    if (!self || self->m_serial != serial)
        co_return;
    if (!error.isEmpty())
        self->fail(error);
    else
        self->deliver(std::move(list));
}

QCoro::Task<> ReaderChapterList::loadBook()
{
    QPointer<ReaderChapterList> self(this);
    const QString key = m_familyKey.mid(5);
    QList<ChapterInfo> list;
    QString error;
    try {
        auto reading = ChapterService::bookSectionList(db(), key);
        list = co_await reading;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!error.isEmpty())
        self->fail(error); // the database could not be read
    else
        self->deliver(std::move(list));
}

void ReaderChapterList::deliver(QList<ChapterInfo> list)
{
    m_chapters = std::move(list);
    m_status = Status::data;
    m_error.clear();
    emit changed();
}

void ReaderChapterList::fail(const QString &error)
{
    // Chapters delivered earlier are kept, so they can still be read beside the error. The next
    // deliver clears the error.
    m_status = Status::error;
    m_error = error;
    emit changed();
}

ReadingProgressWatch::ReadingProgressWatch(QString novelKey, AppDatabase *db, QObject *parent) : QObject(parent)
{
    AppDatabase &database = db ? *db : DatabaseService::instance().db();
    auto watcher = database.watch<std::optional<int>>(
        {QStringLiteral("reading_progress")}, [key = std::move(novelKey)](SqlConnection &conn) -> std::optional<int> {
            const SqlValue value =
                conn.selectValue(QStringLiteral("SELECT chapter_idx FROM reading_progress WHERE novel_key = ?"), {key});
            // Anything but an integer gives none, which savedChapterIdx reports as -1.
            if (const qint64 *idx = std::get_if<qint64>(&value))
                return int(*idx);
            return std::nullopt;
        });
    QueryWatcher<std::optional<int>> *typed = watcher.get();
    connect(typed, &QueryWatcherBase::updated, this, [this, typed] {
        m_idx = typed->value();
        // Set by the first update whether or not a row exists. It tells "not read yet" from
        // "nothing saved", as savedChapterIdx is -1 in both cases.
        m_ready = true;
        emit changed();
    });
    m_watcher = std::move(watcher);
}

ReadingProgressWatch::~ReadingProgressWatch() = default;
