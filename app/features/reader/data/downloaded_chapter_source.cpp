/*
 * Looks up stored chapter text by building SQL over one of two table layouts, picked from the key,
 * and by handing the stored paths to the store that belongs to that layout. shapeOf makes the
 * choice for each lookup, so novels and books run through the same queries. The two coroutines at
 * the end work on a ChapterService instead: reloadChapterFromServer drops a body and what was
 * derived from it, and reloadChapterNow awaits that before it fetches, because the fetch must not
 * find the old body.
 */
#include "features/reader/data/downloaded_chapter_source.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/logging/log.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/byo/domain/client_fetch.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/domain/chapter_parse.h"

namespace {

struct Shape {
    bool book;
    QString bare;
    QString table;
    QString keyColumn;
    QString indexColumn;
};

// The key "book:abc" gives the bare key "abc" and the book_sections columns, while "abc" passes
// unchanged to chapters. mid(5) matches the length of the "book:" prefix, so the two have to
// change together.
Shape shapeOf(const QString &key)
{
    if (key.startsWith(QLatin1String("book:")))
        return {true, key.mid(5), QStringLiteral("book_sections"), QStringLiteral("book_key"), QStringLiteral("section_idx")};
    return {false, key, QStringLiteral("chapters"), QStringLiteral("novel_key"), QStringLiteral("idx")};
}

// A NULL or non-text column reads as an empty string, so callers need a single emptiness test.
QString text(const SqlValue &value)
{
    const QString *t = std::get_if<QString>(&value);
    return t ? *t : QString();
}

} // namespace

AppDatabase &DownloadedChapterSource::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

QCoro::Task<QList<int>> DownloadedChapterSource::downloadedIndexes(QString key)
{
    const Shape s = shapeOf(key);
    // Identifiers come from the two fixed shapes above, never from the key.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND is_downloaded = 1 AND content_path <> '' ORDER BY %1")
                            .arg(s.indexColumn, s.table, s.keyColumn);
    auto read = db().select(sql, {s.bare});
    const QList<SqlRow> rows = co_await read;
    QList<int> out;
    for (const SqlRow &row : rows)
        out << int(std::get<qint64>(row.values().at(0)));
    co_return out;
}

// Fetches the titles of the whole key and filters them in memory, so the statement stays the same
// however many indexes are asked for. A chapter with a blank title has no entry in the map; other
// titles are stored untrimmed.
QCoro::Task<QMap<int, QString>> DownloadedChapterSource::chapterTitles(QString key, QList<int> indexes)
{
    QMap<int, QString> out;
    if (indexes.isEmpty())
        co_return out;
    const Shape s = shapeOf(key);
    const QString sql = QStringLiteral("SELECT %1, title FROM %2 WHERE %3 = ?").arg(s.indexColumn, s.table, s.keyColumn);
    auto read = db().select(sql, {s.bare});
    const QList<SqlRow> rows = co_await read;
    for (const SqlRow &row : rows) {
        const int idx = int(std::get<qint64>(row.values().at(0)));
        const QString title = text(row.values().at(1));
        if (indexes.contains(idx) && !title.trimmed().isEmpty())
            out.insert(idx, title);
    }
    co_return out;
}

// Decides by content_path alone, whereas downloadedIndexes also asks for is_downloaded = 1.
QCoro::Task<std::optional<QString>> DownloadedChapterSource::readChapter(QString key, int idx)
{
    const Shape s = shapeOf(key);
    const QString sql = QStringLiteral("SELECT content_path FROM %1 WHERE %2 = ? AND %3 = ?").arg(s.table, s.keyColumn, s.indexColumn);
    auto read = db().select(sql, {s.bare, qint64(idx)});
    const QList<SqlRow> rows = co_await read;
    // No row, a NULL path and an empty path all mean that there is no stored text.
    if (rows.isEmpty() || text(rows.first().values().at(0)).isEmpty())
        co_return std::nullopt;
    const QString path = text(rows.first().values().at(0));
    // The call and the await are both inside the try, so a std::exception from either one ends as
    // nullopt.
    try {
        auto body = s.book ? BookStorage::read(path) : ChapterStorage::read(path);
        std::optional<QString> content = co_await body;
        co_return content;
    } catch (const std::exception &) {
        co_return std::nullopt; // a path outside the store is never read
    }
}

QCoro::Task<QList<DownloadedChapterSource::StoredFile>> DownloadedChapterSource::searchableFiles(QString key,
                                                                                                 std::optional<ContentVariant> variant)
{
    const Shape s = shapeOf(key);
    // Books select a literal NULL here so that both layouts return three columns and the loop can
    // read them by the same positions.
    const QString variantColumn = s.book ? QStringLiteral("NULL") : QStringLiteral("variant");
    const QString sql = QStringLiteral("SELECT %1, content_path, %4 FROM %2 WHERE %3 = ? AND content_path <> '' ORDER BY %1")
                            .arg(s.indexColumn, s.table, s.keyColumn, variantColumn);
    auto read = db().select(sql, {s.bare});
    const QList<SqlRow> rows = co_await read;
    QList<StoredFile> out;
    for (const SqlRow &row : rows) {
        // The variant filter applies to novels only; for a book key the argument has no effect.
        if (!s.book && variant) {
            // A missing or unknown stored variant counts as web: such a row stays when web is
            // asked for and is skipped for another variant.
            const ContentVariant stored = tryParseContentVariant(text(row.values().at(2))).value_or(ContentVariant::web);
            if (stored != *variant)
                continue;
        }
        QString path;
        // A path that fails to resolve costs only its own row, and the rest are still returned.
        try {
            path = s.book ? BookStorage::resolve(text(row.values().at(1))) : ChapterStorage::resolve(text(row.values().at(1)));
        } catch (const std::exception &) {
            continue;
        }
        out << StoredFile{int(std::get<qint64>(row.values().at(0))), path};
    }
    co_return out;
}

bool chapterLooksFlat(const QString &body)
{
    // Trimming comes first so that line feeds at the ends do not count: 2,500 characters followed
    // by "\n" are still flat, and exactly 2,000 are not.
    const QString trimmed = body.trimmed();
    return trimmed.size() > 2000 && !trimmed.contains(QLatin1Char('\n'));
}

QCoro::Task<> reloadChapterFromServer(QString novelKey, int idx, ChapterService &service)
{
    auto drop = service.dropLocalBody(novelKey, idx);
    // The source tag of the dropped body comes back from the drop itself and chooses the resolver
    // branch below.
    const std::optional<QString> source = co_await drop;
    auto artefacts = AiCacheService::instance().deleteChapterTextArtifacts(novelKey, idx);
    co_await artefacts;
    ChapterParseFailureCache::instance().clearNovel(novelKey);
    RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
    // A recipe body is tagged "recipe:<host>:<version>".
    const QStringList parts = source.value_or(QString()).split(QLatin1Char(':'));
    // The size test keeps parts.at(2) in range. "recipe:host:7" reports version 7 and
    // "recipe:host:x" falls back to version 1, while "recipe:host", or no source at all, goes to
    // markFallback.
    if (source && source->startsWith(QLatin1String("recipe:")) && parts.size() >= 3) {
        bool ok = false;
        const int version = parts.at(2).toInt(&ok);
        resolver.forceFailure(novelKey, idx, ok ? version : 1);
    } else {
        resolver.markFallback(novelKey, idx);
    }
}

QCoro::Task<bool> reloadChapterNow(QString novelKey, int idx, ChapterService &service)
{
    auto drop = reloadChapterFromServer(novelKey, idx, service);
    co_await drop;
    // The try begins after the drop, so only exceptions from the fetch turn into false.
    try {
        auto fetch = service.getContent(novelKey, idx);
        const ChapterResult result = co_await fetch;
        co_return !result.content.isEmpty();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("chapterReload"),
                QStringLiteral("refetch %1#%2 failed: %3").arg(novelKey, QString::number(idx), QString::fromUtf8(e.what())));
        co_return false;
    }
}
