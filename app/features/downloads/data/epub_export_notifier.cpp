/*
 * Exports a novel's downloaded chapters as an EPUB and reports the run through a phase, counters
 * and an error key. A run reads the novel and its chapter rows in one database job, loads the term
 * rules, reads the bodies, looks for a cover if asked, writes a temporary file on a worker thread,
 * hands it to the platform and removes it. The phase "running" is what keeps a second export out.
 * The export can outlive the notifier, so it holds a QPointer and checks it after a suspension
 * before it touches members again. The cancel flag is shared with the worker, which reads it
 * between chapters.
 */
#include "features/downloads/data/epub_export_notifier.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/cover_storage.h"
#include "features/downloads/data/download_seams.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "shared/utils/cover_url_fetcher.h"
#include "shared/utils/novel_utils.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {

void logExport(const QString &message)
{
    logLine(QStringLiteral("EpubExport"), message);
}

QString textOrEmpty(const SqlValue &value)
{
    // NULL and values that are not text both come back as an empty string, so a column without a
    // value needs no branch in the callers.
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    return {};
}

// What the database job gathers for one export. Entry n of paths belongs to entry n of
// book.chapters until exportNovel replaces that list with the chapters that have text; after that
// the indexes no longer match.
struct Source {
    EpubBook book;
    QList<QString> paths;
    QString customCover; // a file name inside the cover store
    QString cdnCoverUrl;
    QString coverUrl;
    // The title column without the custom title over it. bookLanguage() looks the guide's language
    // up by it, so a renamed guide still finds its language.
    QString sourceTitle;
};

// 20,971,520 bytes; a file of exactly this size still passes.
constexpr qint64 kMaxLocalCover = 20 * 1024 * 1024;

// A local picture (a file of the cover store, or a bundled asset) when it exists and is not too large.
std::optional<QByteArray> readLocalCover(const QString &path)
{
    QFile file(path);
    // The size is asked before opening, so an oversized file is turned down without reading it. A
    // missing file has size 0 and is caught by open().
    if (file.size() > kMaxLocalCover || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The bytes decide, not the file extension: content that is not JPEG, PNG, GIF or WebP counts
    // as no cover, and the caller moves on to its next source.
    return sniffImageMediaType(bytes) ? std::optional<QByteArray>(bytes) : std::nullopt;
}

// The book's cover from the novel's cover sources in order: the custom cover in the cover store, the CDN copy,
// then the source's cover (a bundled asset, or an address). The stored name is only ever a name inside the
// store; a source that fails or is no picture gives way to the next.
QCoro::Task<std::optional<QByteArray>> exportCover(Source source)
{
    if (!source.customCover.isEmpty() && NovelCoverStorage::hasRoot()) {
        try {
            const QString path = NovelCoverStorage::pathFor(source.customCover);
            if (std::optional<QByteArray> bytes = readLocalCover(path))
                co_return bytes;
        } catch (const std::exception &) {
            logExport(QStringLiteral("custom cover name is not a file of the cover store — skipped"));
        }
    }
    for (const QString &address : {source.cdnCoverUrl, source.coverUrl}) {
        if (address.isEmpty())
            continue;
        // A bundled asset is read from Qt's resource system, whose paths begin with ":/". When it
        // cannot be read, the loop goes on to the next address and does not try to download this
        // one.
        if (const std::optional<QString> asset = assetCoverPath(address)) {
            if (std::optional<QByteArray> bytes = readLocalCover(QStringLiteral(":/") + *asset))
                co_return bytes;
            continue;
        }
        try {
            CoverUrlFetcher fetcher;
            auto fetch = fetcher.fetch(address);
            const CoverUrlResult result = co_await fetch;
            // Downloads pass the same signature check as local files, so an error page sent in
            // place of a picture does not end up in the book.
            if (sniffImageMediaType(result.bytes))
                co_return result.bytes;
        } catch (const std::exception &e) {
            logExport(QStringLiteral("cover download failed: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return std::nullopt;
}

// A novel row stores no language. The guide written into the library at first run is in the language it was
// seeded in, told by its title; a web novel keeps the language a source has when it names none, English.
QString bookLanguage(const Source &source)
{
    // A title that the seeder cannot place, or a lookup that throws, falls through to the default
    // below.
    if (source.book.novelKey == WelcomeNovelSeeder::novelKey()) {
        try {
            if (std::optional<QString> lang = WelcomeNovelSeeder::instance().languageOfTitle(source.sourceTitle))
                return *lang;
        } catch (const std::exception &e) {
            logExport(QStringLiteral("the guide's language is unknown: ") + QString::fromUtf8(e.what()));
        }
    }
    return QStringLiteral("en");
}

} // namespace

EpubExportNotifier &EpubExportNotifier::instance()
{
    return AppScope::instance().get<EpubExportNotifier>();
}

std::unique_ptr<EpubExportNotifier> EpubExportNotifier::create(AppScope &)
{
    return std::make_unique<EpubExportNotifier>();
}

EpubExportNotifier::EpubExportNotifier(AppDatabase *db, QObject *parent) : QObject(parent), m_db(db), m_writer(&writeEpub) {}

AppDatabase &EpubExportNotifier::db()
{
    // The service's database is looked up at each call and not stored, so constructing a notifier
    // does not touch the service.
    return m_db ? *m_db : DatabaseService::instance().db();
}

bool EpubExportNotifier::noticeAccepted() const
{
    // A preference that was never stored counts as not accepted.
    return AppScope::instance().prefs().getBool(QLatin1String(kNoticeKey)).value_or(false);
}

void EpubExportNotifier::acceptNotice()
{
    AppScope::instance().prefs().setBool(QLatin1String(kNoticeKey), true);
    // noticeAccepted lives in the preferences and not in a member; this signal makes bound views
    // read it again.
    emit changed();
}

void EpubExportNotifier::reset()
{
    // Refused during a run: the counters belong to that export, and a new flag would leave
    // cancel() setting one that the worker does not hold.
    if (m_phase == QLatin1String("running"))
        return;
    m_phase = QStringLiteral("idle");
    m_done = m_total = m_saved = m_skipped = 0;
    m_errorKey.clear();
    // A new flag instead of a cleared one: a copy held from an earlier run keeps its value, while
    // the next run starts uncancelled.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    emit changed();
}

void EpubExportNotifier::setPhase(const QString &phase, const QString &errorKey)
{
    // Both fields are set before either signal, so a slot sees the phase together with its error.
    // The empty default for errorKey wipes an earlier error.
    m_phase = phase;
    m_errorKey = errorKey;
    emit changed();
    // "done", "failed" and "cancelled" end a run and are announced here. reset() writes "idle"
    // itself, so going idle does not emit finished().
    if (phase != QLatin1String("running"))
        emit finished(phase);
}

void EpubExportNotifier::start(const QString &novelKey, int from, int to, bool includeCover)
{
    // The lambda captures nothing: a coroutine copies its parameters into its frame, while
    // captures would live in a closure that is gone after this statement. The returned task is
    // dropped, and QCoro lets the coroutine run on without an owner.
    [](QPointer<EpubExportNotifier> self, QString key, int from, int to, bool cover) -> QCoro::Task<> {
        // A negative bound means no bound. start(key, 4, -1, true) takes idx 4 and up, which
        // readers know as chapter 5 onwards.
        auto run = self->exportNovel(key, from < 0 ? std::nullopt : std::optional<int>(from),
                                     to < 0 ? std::nullopt : std::optional<int>(to), cover);
        co_await run;
    }(this, novelKey, from, to, includeCover);
}

QCoro::Task<QVariantList> EpubExportNotifier::downloadedChapterNumbers(AppDatabase &db, QString novelKey)
{
    // sheetArgs() takes the first and last entries as the bounds, so the order matters.
    const QString sql = QStringLiteral("SELECT idx FROM chapters WHERE novel_key = ? AND is_downloaded = 1 ORDER BY idx");
    auto read = db.select(sql, {SqlValue(novelKey)});
    const QList<SqlRow> rows = co_await read;
    QVariantList numbers;
    numbers.reserve(rows.size());
    for (const SqlRow &row : rows) {
        const SqlValue idx = row.value(u"idx");
        // idx counts from zero, the sheet from one: idx 0 becomes 1. A row whose idx is not an
        // integer is passed over.
        if (const qint64 *n = std::get_if<qint64>(&idx))
            numbers << int(*n) + 1;
    }
    co_return numbers;
}

EpubExportNotifier::TermRulesLookup &EpubExportNotifier::termRules()
{
    // One lookup for the whole process, made at first use, so it can be set before a notifier
    // exists. Callers install it by assigning to the returned reference.
    static TermRulesLookup lookup;
    return lookup;
}

QCoro::Task<QVariantMap> EpubExportNotifier::sheetArgs(AppDatabase &db, QVariantMap novel)
{
    auto read = downloadedChapterNumbers(db, novel.value(QStringLiteral("novelKey")).toString());
    const QVariantList numbers = co_await read;
    novel[QStringLiteral("downloadedCount")] = int(numbers.size());
    // With nothing downloaded both bounds are 1, so only the count tells that there is nothing to
    // export. Rows with idx 2, 3 and 7 give count 3, first 3 and last 8.
    novel[QStringLiteral("firstDownloaded")] = numbers.isEmpty() ? 1 : numbers.first().toInt();
    novel[QStringLiteral("lastDownloaded")] = numbers.isEmpty() ? 1 : numbers.last().toInt();
    novel[QStringLiteral("downloadedChapters")] = numbers;
    co_return novel;
}

void EpubExportNotifier::prepareSheet(const QVariantMap &novel)
{
    [](QPointer<EpubExportNotifier> self, QVariantMap novel) -> QCoro::Task<> {
        QVariantMap args;
        try {
            // The coroutine starts running at the call, so self is still valid here; it has to be
            // checked once the await is over.
            args = co_await sheetArgs(self->db(), novel);
        } catch (...) {
            // Nothing awaits this coroutine, so an exception that left it would reach no caller.
            logLine(QStringLiteral("EpubExport"), QStringLiteral("could not read the downloaded chapters — ")
                                                      + describeException(std::current_exception()));
            co_return;
        }
        if (self)
            emit self->sheetReady(args);
    }(this, novel);
}

QCoro::Task<> EpubExportNotifier::exportNovel(QString novelKey, std::optional<int> from, std::optional<int> to,
                                              bool includeCover)
{
    // No suspension lies between this check and the phase change below, so two calls on the
    // notifier's thread cannot both get through.
    if (m_phase == QLatin1String("running"))
        co_return;
    // Must come before the phase changes, because reset() does nothing while running.
    reset();
    setPhase(QStringLiteral("running"));
    const QPointer<EpubExportNotifier> self(this);
    const int first = from.value_or(0);
    // BETWEEN includes both ends, so a missing bound becomes the lowest or highest index an int
    // can hold.
    const int last = to.value_or(std::numeric_limits<int>::max());

    Source source;
    try {
        // The job captures copies and not this, so it does not depend on the notifier staying
        // alive.
        auto read = db().run([novelKey, first, last](SqlConnection &conn) {
            Source found;
            const QList<SqlRow> novel = conn.select(
                QStringLiteral("SELECT COALESCE(custom_title, title) AS t, COALESCE(custom_author, author) AS a, "
                               "custom_cover_path AS c, cdn_cover_url AS d, cover_url AS u, title AS o FROM novels WHERE novel_key = ?"),
                {novelKey});
            found.book.novelKey = novelKey;
            // An unknown key is no error here: title and author stay empty, and writeEpub() then
            // uses the key as the title.
            if (!novel.isEmpty()) {
                found.book.title = textOrEmpty(novel.first().value(u"t"));
                found.book.author = textOrEmpty(novel.first().value(u"a"));
                found.customCover = textOrEmpty(novel.first().value(u"c"));
                found.cdnCoverUrl = textOrEmpty(novel.first().value(u"d"));
                found.coverUrl = textOrEmpty(novel.first().value(u"u"));
                found.sourceTitle = textOrEmpty(novel.first().value(u"o"));
            }
            const QList<SqlRow> rows = conn.select(
                QStringLiteral("SELECT idx AS i, COALESCE(custom_title, title) AS t, content_path AS p FROM chapters "
                               "WHERE novel_key = ? AND is_downloaded = 1 AND idx BETWEEN ? AND ? ORDER BY idx"),
                {novelKey, qint64(first), qint64(last)});
            for (const SqlRow &row : rows) {
                EpubChapter chapter;
                chapter.idx = int(std::get<qint64>(row.value(u"i")));
                chapter.title = textOrEmpty(row.value(u"t"));
                // A title of spaces only counts as missing; idx 0 then reads "Chapter 1".
                if (chapter.title.trimmed().isEmpty())
                    chapter.title = QStringLiteral("Chapter %1").arg(chapter.idx + 1);
                found.book.chapters << chapter;
                found.paths << textOrEmpty(row.value(u"p"));
            }
            return found;
        });
        source = co_await read;
    } catch (const std::exception &e) {
        logExport(QStringLiteral("reading the novel failed: ") + QString::fromUtf8(e.what()));
        if (self)
            setPhase(QStringLiteral("failed"), QStringLiteral("epubExportErrorIo"));
        co_return;
    }
    if (!self)
        co_return;

    // The book reads as the reader does: the novel's term rules go over every chapter (the stored text stays).
    QList<TermRule> rules;
    if (const TermRulesLookup &lookup = termRules()) {
        try {
            auto loading = lookup(novelKey);
            rules = co_await loading;
        } catch (const std::exception &e) {
            logExport(QStringLiteral("term rules unavailable, exporting the text as stored: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
    }

    // Bodies: a chapter whose file is gone is left out and counted.
    QList<EpubChapter> present;
    int skipped = 0;
    for (int n = 0; n < source.book.chapters.size(); ++n) {
        auto read = ChapterStorage::read(source.paths.at(n));
        const std::optional<QString> text = co_await read;
        if (!self)
            co_return;
        // A file with only whitespace is treated like a missing one. Five rows with one file gone
        // and one blank give skipped 2 and total 3.
        if (!text || text->trimmed().isEmpty()) {
            ++skipped;
            continue;
        }
        EpubChapter chapter = source.book.chapters.at(n);
        chapter.text = applyTermRulesTo(*text, rules);
        present << chapter;
    }
    source.book.chapters = present;
    m_skipped = skipped;
    m_total = int(present.size());
    emit changed();
    if (present.isEmpty()) {
        // A chosen range with nothing saved in it says so; the whole novel with nothing saved asks for downloads first.
        const bool ranged = from.has_value() || to.has_value();
        setPhase(QStringLiteral("failed"),
                 ranged ? QStringLiteral("epubExportRangeNoneDownloaded") : QStringLiteral("epubExportEmpty"));
        co_return;
    }
    if (includeCover) {
        // No usable cover is not a failure: the result is then empty and the book is written
        // without one.
        auto cover = exportCover(source);
        source.book.cover = co_await cover;
        if (!self)
            co_return;
    }
    source.book.language = bookLanguage(source);
    source.book.modified = AppScope::instance().clock().nowUtc();

    const QString dir = m_tempDir.isEmpty() ? QDir::tempPath() : m_tempDir;
    // The random part, 32 hex digits, keeps exports from writing to each other's file.
    const QString temp = QDir(dir).filePath(QStringLiteral("export-%1.epub").arg(QUuid::createUuid().toString(QUuid::Id128)));
    // The worker gets copies and does not read members. The flag is shared by pointer, so a
    // cancel() made during the reads above is already set in it and stops the writer after its
    // first chapter.
    const std::shared_ptr<std::atomic_bool> cancelled = m_cancel;
    Writer writer = m_writer;
    ExportPlatform &platform = ExportPlatform::instance();
    platform.acquireWakeLock();
    const EpubBook book = source.book;
    // The outcome comes back as a string: empty for success, "cancelled", or the error key to
    // show.
    auto work = QtConcurrent::run([book, temp, cancelled, writer, self]() -> QString {
        try {
            writer(book, temp, [cancelled, self](int done, int) {
                // The callback runs on the worker, so the counter is changed by a queued call on
                // the notifier's thread. Only a higher count is taken: progress that arrives after
                // m_done was set to the total changes nothing.
                QMetaObject::invokeMethod(self.data(), [self, done] {
                    if (self && self->m_done < done) {
                        self->m_done = done;
                        emit self->changed();
                    }
                }, Qt::QueuedConnection);
                // False makes writeEpub() throw its cancelled error. The flag is read after each
                // chapter, so a cancel that comes after the last one no longer stops the write.
                return !cancelled->load();
            });
            return {};
        } catch (const EpubWriteError &e) {
            // writeEpub() cleans up after itself, but setWriter() can put another writer in its
            // place, so a partial file is removed here too.
            QFile::remove(temp);
            switch (e.kind()) {
            case EpubWriteErrorKind::diskFull:
                return QStringLiteral("epubExportErrorDiskFull");
            case EpubWriteErrorKind::cancelled:
                return QStringLiteral("cancelled");
            case EpubWriteErrorKind::io:
                break;
            }
            return QStringLiteral("epubExportErrorIo");
        } catch (const std::exception &) {
            QFile::remove(temp);
            return QStringLiteral("epubExportErrorIo");
        }
    });
    const QString failure = co_await work;
    // Released before the check of self, so the lock is let go even when the notifier is gone.
    platform.releaseWakeLock();
    if (!self) {
        QFile::remove(temp);
        co_return;
    }
    if (failure == QLatin1String("cancelled")) {
        setPhase(QStringLiteral("cancelled"));
        co_return;
    }
    if (!failure.isEmpty()) {
        logExport(QStringLiteral("writing failed: ") + failure);
        setPhase(QStringLiteral("failed"), failure);
        co_return;
    }
    // Queued progress calls may still be on their way, so the count is brought to its end here.
    m_done = m_total;
    bool delivered = false;
    bool deliveryFailed = false;
    try {
        auto deliver = platform.deliverExportedFile(temp, QStringLiteral("application/epub+zip"), epubFileNameFor(book.title));
        // No value means that nothing was delivered and ends the run as cancelled; an exception
        // ends it as failed.
        delivered = (co_await deliver).has_value();
    } catch (const std::exception &e) {
        logExport(QStringLiteral("delivery failed: ") + QString::fromUtf8(e.what()));
        deliveryFailed = true;
    }
    // Comes after the delivery has ended and before the check of self, so the file goes in either
    // case.
    QFile::remove(temp);
    if (!self)
        co_return;
    if (deliveryFailed) {
        // The book was written; the chosen place could not take it: a failure, not a cancel.
        setPhase(QStringLiteral("failed"), QStringLiteral("epubExportErrorIo"));
        co_return;
    }
    if (!delivered) {
        setPhase(QStringLiteral("cancelled"));
        co_return;
    }
    // Set only after delivery: a failed or cancelled run keeps saved at 0 even when done has
    // reached the total.
    m_saved = m_total;
    logExport(QStringLiteral("exported novelKey=%1 chapters=%2 skipped=%3").arg(novelKey, QString::number(m_saved), QString::number(m_skipped)));
    setPhase(QStringLiteral("done"));
}
