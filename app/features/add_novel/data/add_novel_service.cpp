/*
 * Stores a novel that has already been resolved in the local database and, for a signed-in
 * account, reports it to the server. addNovel() builds the novels row first, then runs one
 * transaction that checks for the key and writes the novel with its headings; the server call
 * starts only after that commit and nobody waits for it. saveChapters() later refreshes the
 * headings of a stored novel through the same helpers. Both hand their helpers the connection of
 * the running transaction, so the presence check and the writes see the same state.
 */
#include "features/add_novel/data/add_novel_service.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QUrl>

namespace {

const QString kServiceTag = QStringLiteral("AddNovelService");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The time comes from the clock of AppScope, so replacing that clock also changes the stamps
// written here.
QDateTime localNow()
{
    return AppScope::instance().clock().nowUtc().toLocalTime();
}

// Chapter rows: a new title and time stamp on conflict; body, variant and custom title are never touched.
void upsertHeadings(SqlConnection &conn, const ChaptersTable &table, const QString &novelKey,
                    const QList<ChapterHeading> &chapters, const QDateTime &now)
{
    // A row is identified by novel and position together: the same idx in another novel is no
    // conflict, while a repeated idx in the list updates the row written just before, so the last
    // title wins.
    const QStringList target{QStringLiteral("novel_key"), QStringLiteral("idx")};
    for (const ChapterHeading &heading : chapters) {
        // Headings count from 1 and rows from 0, so heading 1 is stored at idx 0 and heading 12 at
        // idx 11. saveChapters() relies on this when it compares idx with the chapter count.
        ChaptersCompanion insert = ChaptersCompanion::insert(novelKey, qint64(heading.idx) - 1, heading.title, now);
        insert.contentPath = QString();
        insert.isDownloaded = false;
        ChaptersCompanion onConflict;
        onConflict.title = heading.title;
        onConflict.cachedAt = now;
        conn.execute(table.upsert(insert, target, onConflict));
    }
}

// Runs on the caller's connection, so inside a transaction the answer still holds when the
// following statements execute.
bool novelExists(SqlConnection &conn, const QString &novelKey)
{
    return !conn.select(QStringLiteral("SELECT 1 FROM novels WHERE novel_key = ? LIMIT 1"), {novelKey}).isEmpty();
}

} // namespace

AddNovelService &AddNovelService::instance()
{
    return AppScope::instance().get<AddNovelService>();
}

std::unique_ptr<AddNovelService> AddNovelService::create(AppScope &)
{
    return std::make_unique<AddNovelService>();
}

AddNovelService::AddNovelService(HttpClient *api) : m_api(api) {}

// The shared client is looked up on each call, not kept, so m_api stays null unless a client was
// passed in. A client that was passed in is not owned and has to outlive the service.
HttpClient &AddNovelService::api()
{
    return m_api ? *m_api : DioClient::instance().dio();
}

QCoro::Task<> AddNovelService::addNovel(NovelPreview preview, bool isAuthed, QList<ChapterHeading> chapters, bool isByoHtml)
{
    const QString key = preview.novelKey();
    // The multi-argument arg() fills the markers in one pass, so a key that itself contains
    // something like "%2" is logged as it is.
    logLine(kServiceTag, QStringLiteral("addNovel() → novelKey=%1 isAuthed=%2 chapters=%3 isByoHtml=%4")
                      .arg(key, boolText(isAuthed), QString::number(chapters.size()), boolText(isByoHtml)));
    // Declared outside the try block because the result decides below whether the server is told.
    bool inserted = false;
    try {
        AppDatabase &db = DatabaseService::instance().db();
        NovelsCompanion row = NovelsCompanion::insert(key, preview.title(), preview.author(), localNow(),
                                                      QDateTime::fromMSecsSinceEpoch(0));
        row.coverUrl = preview.coverUrl();
        // Optional fields the preview lacks are written as an explicit null, which keeps "not
        // known" apart from a real value such as false or 0. The synopsis differs: without one, an
        // empty string is used.
        row.cdnCoverUrl = preview.cdnCoverUrl() ? Value<QString>(*preview.cdnCoverUrl()) : Value<QString>::null();
        row.sourceUrl = preview.sourceUrl();
        row.chapterCount = preview.chapterCount();
        row.newChapterCount = qint64(0);
        row.status = preview.status();
        row.tags = preview.tags();
        row.synopsis = preview.synopsis().value_or(QString());
        row.isByoHtml = isByoHtml;
        row.sourceVariants = preview.variants() ? Value<QStringList>(*preview.variants()) : Value<QStringList>::null();
        row.aiEnabled = preview.aiEnabled() ? Value<bool>(*preview.aiEnabled()) : Value<bool>::null();
        row.unlockCount = preview.unlockCount() ? Value<qint64>(*preview.unlockCount()) : Value<qint64>::null();
        const SqlStatement insertNovel = db.novels().insert(row);
        // The job captures copies, so it doesn't depend on the locals of this coroutine. Its
        // result tells whether a row was written: false leaves the stored novel and its headings
        // as they are.
        auto job = [insertNovel, key, chapters, table = db.chapters()](SqlConnection &conn) {
            if (novelExists(conn, key))
                return false;
            logLine(kServiceTag, QStringLiteral("inserting novel + %1 chapter titles into local DB...").arg(chapters.size()));
            conn.execute(insertNovel);
            upsertHeadings(conn, table, key, chapters, localNow());
            return true;
        };
        auto write = db.runInTransaction(std::move(job));
        inserted = co_await write;
    } catch (const std::exception &e) {
        // Logged here with its trace and then rethrown unchanged, so the caller still gets the
        // original exception and the server call below is never reached.
        logLine(kServiceTag, QStringLiteral("error: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n')
                                  + thrownStackTrace(std::current_exception()));
        throw;
    }
    // A novel that was already stored ends here, so a repeated add sends no second POST, not even
    // for a signed-in account.
    if (!inserted) {
        logLine(kServiceTag, QStringLiteral("already in library, skipping insert"));
        co_return;
    }
    logLine(kServiceTag, QStringLiteral("DB transaction OK"));

    if (!isAuthed) {
        logLine(kServiceTag, QStringLiteral("guest mode — skipping server sync"));
        co_return;
    }
    // Encoding keeps the key a single path segment: "a/b" becomes "a%2Fb" instead of adding a
    // level to the path.
    const QString path = QStringLiteral("/library/") + QString::fromLatin1(QUrl::toPercentEncoding(key));
    logLine(kServiceTag, QStringLiteral("firing POST /library/%1 (fire-and-forget)").arg(key));
    // The strings are parameters, not captures, because the closure is gone at the end of this
    // statement while the coroutine frame keeps its own copies until the answer arrives. The
    // client is passed by reference and must live that long. Errors are caught inside, since no
    // caller awaits the task; a failed POST is only logged and the local novel stays.
    [](HttpClient &client, QString path, QString key) -> QCoro::Task<> {
        try {
            auto call = client.post(path);
            co_await call;
            logLine(kServiceTag, QStringLiteral("POST /library/%1 succeeded").arg(key));
        } catch (const std::exception &e) {
            logLine(kServiceTag, QStringLiteral("POST /library/%1 failed: %2").arg(key, QString::fromUtf8(e.what())));
        }
    }(api(), path, key);
}

QCoro::Task<> AddNovelService::saveChapters(QList<ChapterHeading> chapters, int count, QString novelKey)
{
    logLine(kServiceTag, QStringLiteral("saveChapters() → novelKey=%1 count=%2 chapters=%3")
                             .arg(novelKey, QString::number(count), QString::number(chapters.size())));
    AppDatabase &db = DatabaseService::instance().db();
    // The result has two layers: nullopt means the novel is not stored and nothing was written,
    // while 0 means it was updated and no row had to go.
    auto job = [chapters, count, novelKey, table = db.chapters()](SqlConnection &conn) -> std::optional<int> {
        if (!novelExists(conn, novelKey))
            return std::nullopt;
        // The stored count is the caller's number, not the length of the list, so a list shorter
        // than count doesn't lower it.
        conn.execute(QStringLiteral("UPDATE novels SET chapter_count = ? WHERE novel_key = ?"), {qint64(count), novelKey});
        upsertHeadings(conn, table, novelKey, chapters, localNow());
        // A row past the end that holds a body is kept.
        return conn.execute(QStringLiteral("DELETE FROM chapters WHERE novel_key = ? AND idx >= ? AND is_downloaded = 0"),
                            {novelKey, qint64(count)});
    };
    // Nothing is caught here: a database failure reaches whoever awaits saveChapters().
    auto write = db.runInTransaction(std::move(job));
    const std::optional<int> dropped = co_await write;
    if (!dropped) {
        logLine(kServiceTag, QStringLiteral("saveChapters() — novel not in library yet, skipping"));
        co_return;
    }
    if (*dropped > 0)
        logLine(kServiceTag, QStringLiteral("saveChapters() — dropped %1 ghost rows at idx >= %2 for novelKey=%3")
                                 .arg(QString::number(*dropped), QString::number(count), novelKey));
    logLine(kServiceTag, QStringLiteral("saveChapters() — DB updated OK"));
}
