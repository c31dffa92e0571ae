/*
 * Loads chapter text from the body store, then a CDN, then the API, and keeps the chapters table
 * in step with what was stored. getContent() and getContentInto() both run loadContent(), but the
 * second queues its row statements in a batch that reaches the database only through
 * commitWrites(). Text parsed elsewhere enters through persistFromParseBody(), which also records
 * the neighbours' source URLs; getChapterList() later takes such URLs as the sign to build its
 * list from rows. Chapter indexes count from 0 in this code and in the table, but from 1 in CDN
 * and API requests and in list entries. The wanted variant per novel is remembered in m_variants.
 */
#include "features/reader/data/chapter_service.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/logging/log.h"
#include "core/network/chapter_cdn.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/needs_client_html.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/books/seams/book_reader_links.h"
#include "features/onboarding/domain/welcome_novel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <utility>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString kServiceTag = QStringLiteral("ChapterService");

void logService(const QString &message)
{
    logLine(kServiceTag, message);
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The time comes from the scope's clock, so rows and meta files are stamped by whatever clock the
// scope holds, in local time.
QDateTime localNow()
{
    return AppScope::instance().clock().nowUtc().toLocalTime();
}

// The row form of a variant: NULL for web, the token otherwise.
Value<QString> variantColumn(ContentVariant variant)
{
    // Code that reads the column back passes an empty string to contentVariantFromStored() for
    // this NULL.
    if (variant == ContentVariant::web)
        return Value<QString>::null();
    return contentVariantToken(variant);
}

// A custom title wins unless it is blank: one made only of spaces counts as unset and the row's
// own title is used.
QString displayTitleOf(const ChapterLocal &row)
{
    if (row.customTitle && !row.customTitle->trimmed().isEmpty())
        return row.customTitle->trimmed();
    return row.title;
}

// The stored text of a row's path; none for an empty path, a missing file or a path the store refuses.
QCoro::Task<std::optional<QString>> readStored(QString contentPath)
{
    if (contentPath.isEmpty())
        co_return std::nullopt;
    // Only StorageError is turned into "no text". Any other exception passes on to the caller, so
    // loadContent() fails with it while hasLocalContent() catches it and answers false.
    try {
        auto read = ChapterStorage::read(contentPath);
        std::optional<QString> text = co_await read;
        co_return text;
    } catch (const StorageError &e) {
        logLine(kServiceTag, QStringLiteral("refused stored path: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

// Builds the lookup as a job for db().run(). Table, key and index are captured by value because
// the job is run after this function has returned. A chapter without a row gives nullopt, not an
// error.
std::function<std::optional<ChapterLocal>(SqlConnection &)> chapterRowJob(const ChaptersTable &table,
                                                                           const QString &key, int idx)
{
    return [table, key, idx](SqlConnection &conn) -> std::optional<ChapterLocal> {
        const QList<ChapterLocal> rows = conn.selectRows(
            table, QStringLiteral("SELECT * FROM chapters WHERE novel_key = ? AND idx = ?"), {key, qint64(idx)});
        return rows.isEmpty() ? std::nullopt : std::optional<ChapterLocal>(rows.first());
    };
}

// Whether a row's stored path names the body's usual place.
bool isUsualPath(const QString &contentPath, const QString &novelKey, int idx)
{
    // Both sides are brought to full, cleaned paths before they are compared, since the row may
    // hold a relative one. A path the store refuses counts as unusual, which sends loadContent()
    // to readStored(), where the refusal is logged.
    try {
        return ChapterStorage::resolve(contentPath) == QDir::cleanPath(ChapterStorage::pathFor(novelKey, idx));
    } catch (const StorageError &) {
        return false;
    }
}

// The conflict target of the upserts: a second write for the same novel and index changes the
// existing row instead of adding another.
QStringList chapterKey()
{
    return {QStringLiteral("novel_key"), QStringLiteral("idx")};
}

// Turns the 0-based index into the number people see: idx 4 gives "Chapter 5". The result matches
// isGenericChapterTitle(), so a real title that arrives later can replace it.
QString genericTitle(int idx)
{
    return QStringLiteral("Chapter ") + QString::number(idx + 1);
}

} // namespace

// Escapes only the characters that would split or end a path segment, the percent sign and white
// space; the rest, such as a colon, stays as it is. "a b/c" becomes "a%20b%2Fc". A key that
// already holds escapes is escaped again, "%20" turning into "%2520", so pass the raw key.
QString novelKeyPathSegment(const QString &novelKey)
{
    QString out;
    for (QChar c : novelKey) {
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('%')
            || c.isSpace()) {
            // Escaping goes byte by byte over the UTF-8 form, because isSpace() also accepts
            // characters outside ASCII: the ideographic space U+3000 becomes "%E3%80%80".
            for (unsigned char byte : QString(c).toUtf8())
                out += QLatin1Char('%') + QString::number(byte, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

// Tells a title that carries nothing but a number from a real one. "Chapter 12", "Ch. 3 -", "12.5"
// and "第12章" match; "Chapter 12: The Gate" does not, as text follows the number. An empty string
// does not match either, because at least one digit is required, so callers test for emptiness
// separately.
bool isGenericChapterTitle(const QString &text)
{
    static const QRegularExpression generic(
        QStringLiteral("^(?:chapter|chap|ch|chương|chuong|episode|ep|capítulo|capitulo|capítol|kapitel|chapitre|"
                       "глава|bab|บทที่|第)?\\s*\\.?\\s*#?\\s*\\d+(?:[.\\-]\\d+)?\\s*(?:话|話|章|장|화|회)?\\s*"
                       "[:.\\-–—]?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return generic.match(text.trimmed()).hasMatch();
}

// Picks the title to store, by falling rank: a real stored title, any incoming title, a generic
// stored title, a made-up one. Stored "Chapter 5" with incoming "The Gate" gives "The Gate", and
// the reverse gives "The Gate" too, so a number never replaces a name. The result is never empty.
QString mergeChapterTitle(const std::optional<QString> &stored, int idx, const std::optional<QString> &incoming)
{
    const QString s = stored.value_or(QString()).trimmed();
    const QString i = incoming.value_or(QString()).trimmed();
    if (!s.isEmpty() && !isGenericChapterTitle(s))
        return s;
    if (!i.isEmpty())
        return i;
    if (!s.isEmpty())
        return s;
    return genericTitle(idx);
}

ChapterService &ChapterService::instance()
{
    return AppScope::instance().get<ChapterService>();
}

std::unique_ptr<ChapterService> ChapterService::create(AppScope &)
{
    DioClient &dio = DioClient::instance();
    // The shared client has to be initialised before its dio() is handed to the service, and
    // nothing guarantees that another user of it came first.
    if (!dio.isInitialised())
        dio.init();
    return std::make_unique<ChapterService>(dio.dio());
}

ChapterService::ChapterService(HttpClient &api, AppDatabase *db) : ChapterService(api, db, Options{})
{
}

// Body downloads get a client of their own, so their time-outs are set apart from those of the API
// client. One value bounds connecting, sending and receiving alike; with 10 seconds the whole
// transfer may take 20.
ChapterService::ChapterService(HttpClient &api, AppDatabase *db, Options options) : m_api(api), m_db(db)
{
    BaseOptions cdn;
    cdn.connectTimeout = options.cdnTimeout;
    cdn.receiveTimeout = options.cdnTimeout;
    cdn.sendTimeout = options.cdnTimeout;
    // A chapter is a small answer: twice the time-out in all.
    cdn.limits = TransferLimits::smallRequest(2 * options.cdnTimeout);
    m_cdn = std::make_unique<HttpClient>(cdn);
}

ChapterService::~ChapterService() = default;

// A database given to the constructor wins over the shared one. The choice is made at each call,
// so the shared database is not touched before it is needed.
AppDatabase &ChapterService::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

// Downloads through the CDN client and decodes the bytes itself. The status is written only once a
// response has arrived: when the request throws, the caller's value stays unchanged. The pointer
// must stay valid across the await, which holds for callers that keep the variable in their own
// coroutine frame.
QCoro::Task<QString> ChapterService::fetchText(QString url, int *status)
{
    // The body is decoded here, once: a plain-text answer would be decoded by the client as well.
    RequestOptions options;
    options.responseType = ResponseType::Bytes;
    auto get = m_cdn->get(url, options);
    const HttpResponse response = co_await get;
    *status = response.statusCode;
    co_return response.text();
}

// Without a variant the novel's own is looked up. The null batch makes loadContent() flush the
// body and write the row before it returns.
QCoro::Task<ChapterResult> ChapterService::getContent(QString novelKey, int idx, std::optional<ContentVariant> variant,
                                                      bool refetch)
{
    auto load = loadContent(novelKey, idx, variant, refetch, nullptr);
    co_return co_await load;
}

// The body file is written unflushed and the row statement only joins the batch, so the database
// does not know of the fetched chapter until commitWrites() is called with the same batch.
QCoro::Task<ChapterResult> ChapterService::getContentInto(std::shared_ptr<ChapterWriteBatch> batch, QString novelKey,
                                                          int idx, ContentVariant variant, bool refetch)
{
    auto load = loadContent(novelKey, idx, variant, refetch, std::move(batch));
    co_return co_await load;
}

// Writes the queued rows in one transaction, or none of them. False means that requiredNovel has
// no row in novels any more; an empty requiredNovel skips that check, and an empty batch returns
// true without looking.
QCoro::Task<bool> ChapterService::commitWrites(std::shared_ptr<ChapterWriteBatch> batch, QString requiredNovel)
{
    // The rows are taken out before the first await, so statements that other loads append during
    // the flush stay in the batch for the next commit and are not written twice.
    const QList<SqlStatement> rows = std::exchange(batch->rows, {});
    if (rows.isEmpty())
        co_return true;
    // The files first: a row never points at a body that could still be lost.
    auto flush = ChapterStorage::flush();
    co_await flush;
    // The novel is looked up inside the same transaction as the inserts; checked beforehand, it
    // could be deleted in between and leave chapter rows without a novel.
    auto write = db().runInTransaction([rows, requiredNovel](SqlConnection &conn) {
        if (!requiredNovel.isEmpty()
            && conn.select(QStringLiteral("SELECT 1 FROM novels WHERE novel_key = ?"), {requiredNovel}).isEmpty())
            return false;
        for (const SqlStatement &row : rows)
            conn.execute(row);
        return true;
    });
    const bool written = co_await write;
    if (written)
        logService(QStringLiteral("stored %1 chapter rows in one transaction").arg(rows.size()));
    else
        logService(QStringLiteral("novel %1 is no longer in the library — %2 chapter rows dropped").arg(requiredNovel, QString::number(rows.size())));
    co_return written;
}

// Tries the sources from cheapest to dearest: stored body, bundled text for local novels, direct
// CDN, API. Only the last two lead to a write of file and row. The second field of the result is
// true when the text came from this device and false after a fetch.
QCoro::Task<ChapterResult> ChapterService::loadContent(QString novelKey, int idx, std::optional<ContentVariant> variant,
                                                       bool refetch, std::shared_ptr<ChapterWriteBatch> batch)
{
    QElapsedTimer total;
    total.start();
    if (!variant) {
        auto lookup = variantFor(novelKey);
        variant = co_await lookup;
    }
    const ContentVariant wanted = *variant;
    logService(QStringLiteral("▶ getContent() novelKey=%1 idx=%2 variant=%3").arg(novelKey, QString::number(idx), contentVariantToken(wanted)));

    auto rowTask = db().run(chapterRowJob(db().chapters(), novelKey, idx));
    // While the worker looks the row up, the body at its usual place is read here when it is already in memory:
    // the answer is then waiting when this thread turns to it, instead of this thread sleeping until it comes.
    std::optional<QString> usualBody;
    // The text read here is provisional, as nothing has yet shown that it belongs to the wanted
    // variant. It is used only after the row confirms both variant and path. A refetch skips the
    // read because it would throw the text away.
    if (!refetch && ChapterStorage::hasRoot())
        usualBody = ChapterStorage::readIfCached(ChapterStorage::relPathFor(novelKey, idx));
    const std::optional<ChapterLocal> row = co_await rowTask;
    logService(QStringLiteral("DB lookup: %1ms").arg(total.elapsed()));

    // The body's path is made from novel and index alone, so a chapter holds one variant at a
    // time, and this column is the only thing that says which one. A missing row counts as web,
    // which has no effect because the tests below ask for a row first.
    const ContentVariant stored = row ? contentVariantFromStored(row->variant.value_or(QString())) : ContentVariant::web;
    if (row && stored != wanted) {
        logService(QStringLiteral("variant mismatch — cached=%1 want=%2 → re-fetch")
                .arg(contentVariantToken(stored), contentVariantToken(wanted)));
    }
    // Set when the row names a body of the wanted variant that is no longer on disk (the store evicted it).
    bool storedBodyGone = false;
    if (row && !row->contentPath.isEmpty() && stored == wanted && !refetch) {
        std::optional<QString> text;
        // A row may name another place than the usual one; the early read then looked at the wrong
        // file and is ignored.
        if (usualBody && isUsualPath(row->contentPath, novelKey, idx)) {
            text = std::move(usualBody);
        } else {
            // A body already in memory is read on this thread, without a second hop.
            auto reading = readStored(row->contentPath);
            text = co_await reading;
        }
        // An empty file is treated like a missing one, so the chapter is fetched again instead of
        // being shown blank.
        if (text && !text->isEmpty()) {
            logService(QStringLiteral("✓ file cache hit — %1 chars total=%2ms").arg(text->size()).arg(total.elapsed()));
            // The body is there although the row denies it, so the flag is corrected in passing.
            if (!row->isDownloaded) {
                ChaptersCompanion change;
                change.isDownloaded = true;
                const SqlStatement statement = db().chapters().update(
                    change, SqlFilter::equals(db().chapters().id(), SqlValue(row->id)));
                // The repair runs on its own, so the reader does not wait for it. The lambda
                // captures nothing and takes its data as parameters: parameters are kept in the
                // coroutine frame, while captures would die with the temporary lambda at the first
                // suspension. Nobody awaits the task, so a failure has to be caught and logged
                // inside. The database is passed by reference and must outlive the write.
                [](AppDatabase &database, SqlStatement st) -> QCoro::Task<> {
                    try {
                        auto write = database.run([st](SqlConnection &conn) { return conn.execute(st); });
                        co_await write;
                    } catch (const std::exception &e) {
                        logLine(kServiceTag, QStringLiteral("is_downloaded repair failed: ") + QString::fromUtf8(e.what()));
                    }
                }(db(), statement);
            }
            co_return ChapterResult{*text, true, displayTitleOf(*row)};
        }
        logService(QStringLiteral("file missing at %1 — re-fetching").arg(row->contentPath));
        // Remembered for the case that the fetch below brings nothing: the row must then not go on
        // pointing at a file that is gone.
        storedBodyGone = true;
    }

    // Local novels end here, with or without refetch, and never reach the network. A chapter
    // missing from the bundle is a programming error and throws, since no other source could
    // supply it.
    if (isLocalNovel(novelKey)) {
        auto restore = WelcomeNovelSeeder::instance().restoreChapter(novelKey, idx);
        const std::optional<WelcomeNovelSeeder::Chapter> chapter = co_await restore;
        if (!chapter) {
            throw std::logic_error(QStringLiteral("Local novel %1 has no bundled content for chapter %2")
                                       .arg(novelKey, QString::number(idx))
                                       .toStdString());
        }
        co_return ChapterResult{chapter->content, true, chapter->title};
    }

    logService(QStringLiteral("cache miss — fetching"));
    QString body;
    std::optional<QString> incomingTitle;
    {
        QElapsedTimer step;
        step.start();
        // A failed request is swallowed because the API is still to come. Only HttpRequestError is
        // treated this way; other exceptions end the load.
        try {
            int status = 0;
            // The CDN counts chapters from 1: idx 0 asks for chapter 1.
            auto fetch = fetchText(chapterCdnUrl(novelKey, idx + 1, wanted), &status);
            const QString text = co_await fetch;
            // Any status but 200 leaves the body empty, which is the signal for the API step
            // below; an error page is thus never taken for chapter text.
            body = status == 200 ? text : QString();
            logService(QStringLiteral("direct CDN: %1ms status=%2 bytes=%3").arg(step.elapsed()).arg(status).arg(text.size()));
        } catch (const HttpRequestError &e) {
            // There may be no response at all, for instance when the connection failed, so the
            // status is read only after that check.
            const QString status = e.response() ? QString::number(e.statusCode()) : QStringLiteral("null");
            logService(QStringLiteral("direct CDN miss: status=%1 — falling back to API").arg(status));
            body.clear();
        }
    }
    if (body.isEmpty()) {
        QElapsedTimer step;
        step.start();
        RequestOptions options;
        const QMap<QString, QString> query = variantQuery(wanted);
        for (auto it = query.cbegin(); it != query.cend(); ++it)
            options.query.insert(it.key(), it.value());
        auto request = m_api.get(
            QStringLiteral("/chapters/") + novelKeyPathSegment(novelKey) + QLatin1Char('/') + QString::number(idx + 1),
            options);
        const HttpResponse response = co_await request;
        const QJsonObject answer = response.data.toObject();
        const bool cached = answer.value(QStringLiteral("cached")).toBool(false);
        const QJsonValue content = answer.value(QStringLiteral("content"));
        const QJsonValue url = answer.value(QStringLiteral("url"));
        const bool hasContent = content.isString();
        const bool hasUrl = url.isString();
        logService(QStringLiteral("API: %1ms cached=%2 hasContent=%3 hasUrl=%4")
                .arg(step.elapsed())
                .arg(flagText(cached), flagText(hasContent), flagText(hasUrl)));
        // Inline text counts only when the answer is not marked as cached; otherwise the body is
        // fetched from the url. If that is missing too, the body stays empty and the code after
        // this block decides what becomes of the row.
        if (cached || !hasContent) {
            if (!hasUrl) {
                logService(QStringLiteral("WARNING: no content and no url in response"));
            } else {
                QElapsedTimer fetchStep;
                fetchStep.start();
                // This is the last source, so unlike the direct attempt a failure is passed on to
                // the caller. It is thrown before any file or row is written, and what was stored
                // stays as it was.
                try {
                    int status = 0;
                    auto fetch = fetchText(url.toString(), &status);
                    body = co_await fetch;
                    logService(QStringLiteral("CDN fetch: %1ms status=%2 bytes=%3").arg(fetchStep.elapsed()).arg(status).arg(body.size()));
                } catch (const HttpRequestError &e) {
                    const QString status = e.response() ? QString::number(e.statusCode()) : QStringLiteral("null");
                    logService(QStringLiteral("CDN fetch failed: status=%1 message=%2").arg(status, e.message()));
                    throw;
                }
            }
        } else {
            body = content.toString();
            logService(QStringLiteral("inline content: %1 chars").arg(body.size()));
        }
        // Only the API supplies a title. After a direct CDN hit incomingTitle is unset and the
        // merge falls back to the stored title or a generic one.
        const QJsonValue title = answer.value(QStringLiteral("title"));
        if (title.isString())
            incomingTitle = title.toString();
    }

    // Two titles from here on: merged is the one for the row, title is the one for the caller,
    // where a custom title goes first. The custom title is kept out of the title column, so
    // clearing it brings the other back.
    const QString merged = mergeChapterTitle(row ? std::optional<QString>(row->title) : std::nullopt, idx, incomingTitle);
    const QString title = row && row->customTitle && !row->customTitle->trimmed().isEmpty() ? row->customTitle->trimmed()
                                                                                             : merged;
    if (body.isEmpty() && row && !row->contentPath.isEmpty() && !storedBodyGone) {
        // A replace (or a fetch of another variant) that brought no body leaves the stored one where it is: the
        // row keeps pointing at it. A body that is already gone is not kept: the row then says nothing is stored.
        logService(QStringLiteral("no body fetched — the stored one stays at %1").arg(row->contentPath));
        co_return ChapterResult{body, false, title};
    }
    const QDateTime now = localNow();
    QString path;
    {
        QElapsedTimer step;
        step.start();
        // With a batch the flush is left to commitWrites(), which flushes once for all its
        // chapters. An empty body writes no file; the path stays empty and the row below records
        // the chapter as not downloaded.
        if (!body.isEmpty() && batch) {
            auto write = ChapterStorage::writeUnflushed(novelKey, idx, body);
            path = co_await write;
        } else if (!body.isEmpty()) {
            auto write = ChapterStorage::write(novelKey, idx, body);
            path = co_await write;
        }
        logService(QStringLiteral("file write: %1ms path=%2").arg(step.elapsed()).arg(path));
    }

    ChaptersCompanion insert = ChaptersCompanion::insert(novelKey, idx, merged, now);
    insert.contentPath = path;
    insert.isDownloaded = !path.isEmpty();
    insert.variant = variantColumn(wanted);
    // Lists just the columns a repeated write may change. The custom title and the source URL are
    // left out, so an existing row keeps them.
    ChaptersCompanion onConflict;
    // For these keys an existing row keeps its title; merged is used only if the row is new.
    if (!novelKey.startsWith(QLatin1String("novelupdates:")))
        onConflict.title = merged;
    onConflict.contentPath = path;
    onConflict.isDownloaded = !path.isEmpty();
    onConflict.cachedAt = now;
    onConflict.variant = variantColumn(wanted);
    const SqlStatement upsert = db().chapters().upsert(insert, chapterKey(), onConflict);
    if (batch) {
        batch->rows.append(upsert);
    } else {
        auto write = db().run([upsert](SqlConnection &conn) { return conn.execute(upsert); });
        co_await write;
    }

    logService(QStringLiteral("✓ done — total=%1ms content=%2 chars").arg(total.elapsed()).arg(body.size()));
    co_return ChapterResult{body, false, title};
}

// Answers from m_variants when it can. A NULL column or an unknown novel both end up as an empty
// token, and that answer is remembered as well, so a change to the column must go through
// setNovelVariant() to be noticed.
QCoro::Task<ContentVariant> ChapterService::variantFor(QString novelKey)
{
    if (const auto it = m_variants.constFind(novelKey); it != m_variants.constEnd())
        co_return *it;
    if (isLocalNovel(novelKey))
        co_return ContentVariant::web;
    auto read = db().run([key = novelKey](SqlConnection &conn) {
        const SqlValue value =
            conn.selectValue(QStringLiteral("SELECT content_variant FROM novels WHERE novel_key = ?"), {key});
        const QString *token = std::get_if<QString>(&value);
        return token ? *token : QString();
    });
    const QString token = co_await read;
    const ContentVariant variant = contentVariantFromStored(token);
    m_variants.insert(novelKey, variant);
    co_return variant;
}

QCoro::Task<> ChapterService::setNovelVariant(QString novelKey, ContentVariant variant)
{
    // The remembered value changes before the database does, so a load that starts during the
    // write already asks for the new variant. Stored bodies are not touched: their rows no longer
    // match, and loadContent() fetches each chapter again when it is next opened.
    m_variants.insert(novelKey, variant);
    const QString token = contentVariantToken(variant);
    auto write = db().run([novelKey, token](SqlConnection &conn) {
        return conn.execute(QStringLiteral("UPDATE novels SET content_variant = ? WHERE novel_key = ?"), {token, novelKey});
    });
    co_await write;
    logService(QStringLiteral("variant novelKey=%1 → %2").arg(novelKey, token));
}

// Stores an already parsed chapter and links it to its neighbours. The body file is written before
// the row that points at it, and the row is read first so that a real stored title survives the
// merge.
QCoro::Task<ChapterResult> ChapterService::persistFromParseBody(ParsedChapterBody body)
{
    const QDateTime now = localNow();
    QString path;
    if (!body.content.isEmpty()) {
        auto write = ChapterStorage::write(body.novelKey, body.idx, body.content);
        path = co_await write;
    }
    auto rowTask = db().run(chapterRowJob(db().chapters(), body.novelKey, body.idx));
    const std::optional<ChapterLocal> row = co_await rowTask;
    const QString merged = mergeChapterTitle(row ? std::optional<QString>(row->title) : std::nullopt, body.idx, body.title);

    const ChaptersTable table = db().chapters();
    ChaptersCompanion insert = ChaptersCompanion::insert(body.novelKey, body.idx, merged, now);
    insert.contentPath = path;
    insert.isDownloaded = !path.isEmpty();
    insert.sourceChapterUrl = body.chapterUrl;
    insert.variant = variantColumn(body.variant);
    insert.contentSource = body.contentSource;
    ChaptersCompanion onConflict;
    if (!body.novelKey.startsWith(QLatin1String("novelupdates:")))
        onConflict.title = merged;
    onConflict.contentPath = path;
    onConflict.isDownloaded = !path.isEmpty();
    onConflict.cachedAt = now;
    onConflict.sourceChapterUrl = body.chapterUrl;
    onConflict.variant = variantColumn(body.variant);
    onConflict.contentSource = body.contentSource;
    const SqlStatement upsert = table.upsert(insert, chapterKey(), onConflict);

    // Records a neighbour's URL without disturbing what is known of that chapter. No URL: nothing
    // happens. No row: one is made with a generic title and no body. A row with another URL, or
    // none: only the URL changes. For idx 4 the next chapter is idx 5, "Chapter 6" if new, and the
    // previous one idx 3, "Chapter 4".
    auto seed = [table, key = body.novelKey, now](SqlConnection &conn, int n, const std::optional<QString> &url) {
        if (!url || url->isEmpty())
            return;
        const QList<ChapterLocal> rows = conn.selectRows(
            table, QStringLiteral("SELECT * FROM chapters WHERE novel_key = ? AND idx = ?"), {key, qint64(n)});
        if (rows.isEmpty()) {
            ChaptersCompanion neighbour = ChaptersCompanion::insert(key, n, genericTitle(n), now);
            neighbour.sourceChapterUrl = *url;
            conn.execute(table.insert(neighbour));
        } else if (rows.first().sourceChapterUrl != url) {
            ChaptersCompanion change;
            change.sourceChapterUrl = *url;
            conn.execute(table.update(change, SqlFilter::equals(table.id(), SqlValue(rows.first().id))));
        }
    };
    const int idx = body.idx;
    const std::optional<QString> nextUrl = body.nextUrl;
    const std::optional<QString> prevUrl = body.prevUrl;
    // The chapter and its links go into one transaction, so a failure leaves neither half behind.
    auto write = db().runInTransaction([upsert, seed, idx, nextUrl, prevUrl](SqlConnection &conn) {
        conn.execute(upsert);
        seed(conn, idx + 1, nextUrl);
        // The first chapter has no predecessor; without this test a previous URL would create a
        // row with idx -1.
        if (idx > 0)
            seed(conn, idx - 1, prevUrl);
    });
    co_await write;

    // The log says only whether the neighbour URLs exist, not what they are.
    QString line = QStringLiteral("✓ persistFromParseBody novelKey=%1 idx=%2 contentLen=%3 nextUrl=%4 prevUrl=%5")
                       .arg(body.novelKey, QString::number(body.idx), QString::number(body.content.size()),
                            flagText(nextUrl && !nextUrl->isEmpty()), flagText(prevUrl && !prevUrl->isEmpty()));
    if (body.contentSource)
        line += QStringLiteral(" source=") + *body.contentSource;
    logService(line);
    const QString title = row && row->customTitle && !row->customTitle->trimmed().isEmpty() ? row->customTitle->trimmed()
                                                                                             : merged;
    co_return ChapterResult{body.content, false, title};
}

// Answers whether getContent() could serve the chapter without the network, by the same tests: a
// row with a path, the wanted variant, a body that is not empty. Local novels are always true, as
// their text comes from the bundle. Any failure is logged and counts as false.
QCoro::Task<bool> ChapterService::hasLocalContent(QString novelKey, int idx)
{
    if (isLocalNovel(novelKey))
        co_return true;
    try {
        auto rowTask = db().run(chapterRowJob(db().chapters(), novelKey, idx));
        const std::optional<ChapterLocal> row = co_await rowTask;
        if (!row || row->contentPath.isEmpty())
            co_return false;
        auto variantTask = variantFor(novelKey);
        const ContentVariant wanted = co_await variantTask;
        if (contentVariantFromStored(row->variant.value_or(QString())) != wanted)
            co_return false;
        // The path alone is no proof, since the store may have evicted the file, so the body is
        // really read.
        auto read = readStored(row->contentPath);
        const std::optional<QString> text = co_await read;
        co_return text && !text->isEmpty();
    } catch (const std::exception &e) {
        logService(QStringLiteral("hasLocalContent failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

// Removes the body but keeps the row, and with it the titles and the source URL. Returns the
// content source the row had before; nullopt stands both for a missing row and for a row without a
// source.
QCoro::Task<std::optional<QString>> ChapterService::dropLocalBody(QString novelKey, int idx)
{
    auto rowTask = db().run(chapterRowJob(db().chapters(), novelKey, idx));
    const std::optional<ChapterLocal> row = co_await rowTask;
    if (!row)
        co_return std::nullopt;
    if (!row->contentPath.isEmpty()) {
        try {
            auto remove = ChapterStorage::remove(row->contentPath);
            co_await remove;
        } catch (const std::exception &e) {
            // A failed delete does not stop the update below. With the path cleared the row no
            // longer leads to the old file, and the next load fetches the text.
            logService(QStringLiteral("dropLocalBody delete failed: ") + QString::fromUtf8(e.what()));
        }
    }
    ChaptersCompanion change;
    change.contentPath = QString();
    change.isDownloaded = false;
    change.contentSource = Value<QString>::null();
    const SqlStatement statement = db().chapters().update(change, SqlFilter::equals(db().chapters().id(), SqlValue(row->id)));
    auto write = db().run([statement](SqlConnection &conn) { return conn.execute(statement); });
    co_await write;
    logService(QStringLiteral("dropLocalBody novelKey=%1 idx=%2 source=%3")
            .arg(novelKey, QString::number(idx), row->contentSource.value_or(QStringLiteral("(server)"))));
    co_return row->contentSource;
}

// Surrounding space is cut, and a blank or absent title clears the custom one. The chapter may
// have no row yet, so this is an upsert: a new row gets a generic title beside the custom one, an
// existing row changes in that one column.
QCoro::Task<> ChapterService::setCustomTitle(QString novelKey, int idx, std::optional<QString> title)
{
    const QString trimmed = title.value_or(QString()).trimmed();
    const Value<QString> custom = trimmed.isEmpty() ? Value<QString>::null() : Value<QString>(trimmed);
    ChaptersCompanion insert = ChaptersCompanion::insert(novelKey, idx, genericTitle(idx), localNow());
    insert.customTitle = custom;
    ChaptersCompanion onConflict;
    onConflict.customTitle = custom;
    const SqlStatement upsert = db().chapters().upsert(insert, chapterKey(), onConflict);
    auto write = db().runInTransaction([upsert](SqlConnection &conn) { return conn.execute(upsert); });
    co_await write;
}

// Collects facts about a chapter as ordered name and value pairs. The index is given as people
// count, so idx 4 is reported as 5. A chapter without a row or without a content source is put
// down as "server". "loaded" rests on the row's path alone; the file itself is not looked for.
QCoro::Task<QList<QPair<QString, QVariant>>> ChapterService::reportContext(QString novelKey, int idx)
{
    auto rowTask = db().run(chapterRowJob(db().chapters(), novelKey, idx));
    const std::optional<ChapterLocal> row = co_await rowTask;
    QList<QPair<QString, QVariant>> context{
        {QStringLiteral("novel_key"), novelKey},
        {QStringLiteral("chapter_idx"), idx + 1},
        {QStringLiteral("content_source"),
         row && row->contentSource ? *row->contentSource : QStringLiteral("server")},
    };
    if (row && row->sourceChapterUrl)
        context.append({QStringLiteral("chapter_url"), *row->sourceChapterUrl});
    context.append({QStringLiteral("loaded"), row && !row->contentPath.isEmpty()});
    co_return context;
}

namespace {

// The entries of a cached or fetched list: idx - 1, "Chapter" for a null title, not downloaded. Throws for an
// entry whose idx is not an integer.
QList<ChapterInfo> listFromEntries(const QJsonArray &entries)
{
    QList<ChapterInfo> out;
    for (const QJsonValue &entry : entries) {
        const QJsonObject object = entry.toObject();
        const QJsonValue idx = object.value(QStringLiteral("idx"));
        // NaN stands in for anything that is not a number, and comparing with floor() rejects
        // fractions such as 2.5. One bad entry discards the whole list: from the meta file that
        // leads on to the other sources, from the server it reaches the caller before the list is
        // cached. A good entry with idx 3 becomes 2.
        const double number = idx.toDouble(std::nan(""));
        if (!idx.isDouble() || number != std::floor(number))
            throw std::runtime_error("chapter entry without an integer idx");
        const QJsonValue title = object.value(QStringLiteral("title"));
        out << ChapterInfo{int(number) - 1, title.isString() ? title.toString() : QStringLiteral("Chapter"), false};
    }
    return out;
}

} // namespace

QCoro::Task<QList<ChapterInfo>> ChapterService::bookSectionList(AppDatabase &db, QString bookKey)
{
    // Every section the book has, not only the stored ones: a server book's sections arrive one by one, and
    // the list is how the reader gets to those not fetched yet. The stored rows only mark what is downloaded.
    QList<BookSectionPrefetch::SectionEntry> sections;
    // If the listing fails the result is an empty list, not an exception. The stored rows cannot
    // replace it, because they only set the downloaded mark.
    try {
        auto listing = BookSectionPrefetch::instance().sections(bookKey);
        sections = co_await listing;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("readerChapterList"), QStringLiteral("book fetch failed: ") + QString::fromUtf8(e.what()));
    }
    // bookKey is moved into the job, so it must not be used after this point; the listing above
    // has already had its turn.
    auto reading = db.run([key = std::move(bookKey)](SqlConnection &conn) {
        QSet<int> downloaded;
        const QList<SqlRow> rows = conn.select(
            QStringLiteral("SELECT section_idx FROM book_sections WHERE book_key = ? AND is_downloaded = 1"), {key});
        for (const SqlRow &row : rows)
            downloaded.insert(int(std::get<qint64>(row.values().at(0))));
        return downloaded;
    });
    const QSet<int> downloaded = co_await std::move(reading);
    QList<ChapterInfo> out;
    out.reserve(sections.size());
    for (const BookSectionPrefetch::SectionEntry &section : sections)
        out << ChapterInfo{section.idx, section.title, downloaded.contains(section.idx)};
    co_return out;
}

// Goes through the sources in order and stops at the first that applies: book sections, the cached
// meta file, rows for local novels, rows for novels with source URLs, the API, and rows again if
// the API asks for client HTML. A cached list is returned whatever its age, so chapters added on
// the server since do not show up through this call.
QCoro::Task<QList<ChapterInfo>> ChapterService::getChapterList(QString novelKey)
{
    // A book's sections are all on this device: there is nothing to ask a server for.
    if (novelKey.startsWith(QLatin1String("book:"))) {
        // Cuts the five characters of "book:", so "book:abc" asks for the sections of "abc".
        auto sections = bookSectionList(db(), novelKey.mid(5));
        co_return co_await std::move(sections);
    }
    // An unreadable meta file is no reason to fail: the error is logged and the list is built from
    // the next source.
    try {
        auto readMeta = ChapterStorage::readMeta(novelKey);
        const std::optional<QJsonObject> meta = co_await readMeta;
        if (meta) {
            const QList<ChapterInfo> cached = listFromEntries(meta->value(QStringLiteral("chapters")).toArray());
            if (!cached.isEmpty())
                co_return cached;
        }
    } catch (const std::exception &e) {
        logService(QStringLiteral("meta.json parse error: ") + QString::fromUtf8(e.what()));
    }
    if (isLocalNovel(novelKey)) {
        auto rows = rowBuiltChapterList(novelKey);
        QList<ChapterInfo> list = co_await rows;
        co_return list;
    }
    // One chapter with a source URL is enough to mark the whole novel, hence LIMIT 1.
    // persistFromParseBody() writes those URLs. The result is monostate when no row matches.
    auto hostileTask = db().run([key = novelKey](SqlConnection &conn) {
        const SqlValue value = conn.selectValue(
            QStringLiteral("SELECT 1 FROM chapters WHERE novel_key = ? AND source_chapter_url IS NOT NULL LIMIT 1"), {key});
        return !std::holds_alternative<std::monostate>(value);
    });
    const bool hostile = co_await hostileTask;
    if (hostile) {
        logService(QStringLiteral("hostile source %1 — chapter list built from the database").arg(novelKey));
        auto rows = rowBuiltChapterList(novelKey);
        QList<ChapterInfo> list = co_await rows;
        co_return list;
    }
    // The fallback needs a co_await, which C++ does not allow inside a catch handler, so the
    // handler only sets this flag and the work is done after it.
    bool needsClient = false;
    QList<ChapterInfo> list;
    try {
        auto request = m_api.get(QStringLiteral("/novels/") + novelKeyPathSegment(novelKey) + QStringLiteral("/chapters"));
        const HttpResponse response = co_await request;
        const QJsonObject answer = response.data.toObject();
        const QJsonArray chapters = answer.value(QStringLiteral("chapters")).toArray();
        list = listFromEntries(chapters);
        QJsonArray entries;
        // The cached entries keep the server's count from 1, since listFromEntries() takes one off
        // when it reads them back; storing the converted index would shift every chapter by one.
        // Titles that are not strings are saved as null.
        for (const QJsonValue &entry : chapters) {
            const QJsonObject object = entry.toObject();
            entries.append(QJsonObject{{QStringLiteral("idx"), object.value(QStringLiteral("idx"))},
                                       {QStringLiteral("title"), object.value(QStringLiteral("title")).isString()
                                                                     ? object.value(QStringLiteral("title"))
                                                                     : QJsonValue(QJsonValue::Null)}});
        }
        const QJsonValue count = answer.value(QStringLiteral("chapter_count"));
        const QJsonObject meta{
            {QStringLiteral("novel_key"), novelKey},
            {QStringLiteral("total_chapters"), count.isDouble() ? count.toInteger() : qint64(chapters.size())},
            {QStringLiteral("chapters"), entries},
            {QStringLiteral("last_updated"), localNow().toString(Qt::ISODateWithMs)},
        };
        auto writeMeta = ChapterStorage::writeMeta(novelKey, meta);
        co_await writeMeta;
        logService(QStringLiteral("chapter list cached: %1 chapters").arg(list.size()));
    } catch (const HttpRequestError &e) {
        // Only the error that asks for client HTML leads to the rows. Other request errors, such
        // as a lost connection, go to the caller.
        if (!e.errorAs<NeedsClientHtmlException>())
            throw;
        needsClient = true;
    }
    if (needsClient) {
        logService(QStringLiteral("chapter list of %1 answered 422 — falling back to the database").arg(novelKey));
        auto rows = rowBuiltChapterList(novelKey);
        list = co_await rows;
    }
    co_return list;
}

// Builds a list without gaps from the novel's chapter count and uses rows only for titles. With a
// count of 3 and a single row for idx 1 titled "The Gate", it gives "Chapter 1", "The Gate",
// "Chapter 3". An unknown novel or a count of zero or less gives an empty list, even if chapter
// rows exist.
QCoro::Task<QList<ChapterInfo>> ChapterService::rowBuiltChapterList(QString novelKey)
{
    auto read = db().run([key = novelKey, table = db().chapters()](SqlConnection &conn) {
        const SqlValue countValue =
            conn.selectValue(QStringLiteral("SELECT chapter_count FROM novels WHERE novel_key = ?"), {key});
        const qint64 *count = std::get_if<qint64>(&countValue);
        QList<ChapterInfo> out;
        if (!count || *count <= 0)
            return out;
        QHash<int, QString> titles;
        const QList<ChapterLocal> rows =
            conn.selectRows(table, QStringLiteral("SELECT * FROM chapters WHERE novel_key = ?"), {key});
        for (const ChapterLocal &row : rows)
            titles.insert(int(row.idx), displayTitleOf(row));
        // The count sets the length, so a row whose idx lies at or beyond it does not appear. No
        // entry is marked as downloaded.
        for (int i = 0; i < *count; ++i) {
            const QString title = titles.value(i);
            out << ChapterInfo{i, title.isEmpty() ? genericTitle(i) : title, false};
        }
        return out;
    });
    QList<ChapterInfo> list = co_await read;
    co_return list;
}
