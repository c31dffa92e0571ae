/*
 * Measures what the app keeps on disk, clears it on request and shapes both for the storage page.
 * A scan reads the library's rows, walks the directories on the thread pool and publishes a list
 * with a status; the screen model passes that change on and builds tiles and totals when they are
 * read. Clearing a novel or a fetched book resets the rows before the files go, and a completed
 * clear ends in a new scan. Status decides whether another scan may start, so it has to be set
 * before scan() runs.
 */
#include "features/settings/storage/storage_notifier.h"
#include "l10n/localizations.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "core/platform/pool_run.h"
#include "core/state/app_scope.h"
#include "core/state/close_work.h"
#include "core/state/owner_guard.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/storage_io.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/domain/target_language.h"
#include "features/books/data/book_repository.h"
#include "features/books/domain/book.h"
#include "features/books/domain/book_view_rules.h"
#include "features/reader/surfaces/images/chapter_image_item.h"
#include "features/settings/seams/settings_neighbours.h"
#include "shared/utils/novel_utils.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/backup.h"
#include "l10n/gen/keys/settings.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmapCache>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>

namespace {

QString textOf(const SqlRow &row, QStringView name)
{
    const SqlValue value = row.value(name);
    // NULL and values that are not text become an empty string, so the scan's rows can hold plain
    // strings.
    if (const QString *text = std::get_if<QString>(&value))
        return *text;
    return {};
}

QString describe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Deletes a directory that must lie directly inside `root`, never through a link.
void removeDirInside(const QString &root, const QString &dir)
{
    const QFileInfo info(dir);
    // exists() follows links and is false for a broken one, so the second test keeps a dangling
    // link from being left behind.
    if (!info.exists() && !info.isSymLink())
        return;
    // Checked before the removal, which takes the whole tree. The root itself is not strictly
    // inside the root and is refused too.
    if (!AppPaths::isStrictlyInside(root, dir))
        throw StorageError(StorageErrorKind::OutsideRoot, QStringLiteral("%1 is outside %2").arg(dir, root));
    // removeTree removes a link itself, never what it points to.
    AppPaths::removeTree(dir);
}

// Whether the stored row of this book says it was imported on this device (its text exists nowhere else).
bool isLocalBookRow(SqlConnection &conn, const QString &bookKey)
{
    const SqlValue source = conn.selectValue(QStringLiteral("SELECT source FROM user_books WHERE book_key = ?"),
                                             {sqlText(bookKey)});
    const QString *text = std::get_if<QString>(&source);
    // Anything but the exact text "local" counts as not local, NULL included.
    return text && *text == QLatin1String("local");
}

} // namespace

QStringList storageTileCovers(const StorageItem &item, const QString &dataRoot)
{
    QStringList out;
    if (item.kind == StorageItem::Kind::novel) {
        // The CDN address comes first, so it is the preferred cover. Addresses without a usable
        // source are skipped, and two addresses with the same source are listed once.
        for (const QString &address : {item.cdnCoverUrl, item.coverUrl}) {
            const QString source = imageSourceForAddress(address);
            if (!source.isEmpty() && !out.contains(source))
                out << source;
        }
    } else if (item.kind == StorageItem::Kind::book) {
        // The cover rules take a missing value as nullopt, while the scanned rows carry it as an
        // empty string.
        const auto optional = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
        const QList<BookViewRules::CoverSource> covers = BookViewRules::coverSources(
            optional(item.coverUrl), item.isLocalBook() ? std::optional<QString>(item.key) : std::nullopt,
            optional(item.customCoverPath), dataRoot);
        for (const BookViewRules::CoverSource &cover : covers) {
            // A file path becomes a file URL, which escapes characters such as spaces and "#"; a
            // remote address goes through the same conversion as a novel's cover.
            out << (cover.kind == BookViewRules::CoverSource::File ? QUrl::fromLocalFile(cover.location).toString()
                                                                   : imageSourceForAddress(cover.location));
        }
    }
    return out;
}

QString storageFreedMessage(qint64 bytes)
{
    // Below one byte there is no amount worth naming, so the message just says that the cache was
    // cleared.
    return bytes < 1 ? L10n::settingsStorageCacheCleared() : L10n::settingsStorageFreed(formatStorageBytes(bytes));
}

qint64 storageClearAllAmount(const QList<StorageItem> &items)
{
    qint64 sum = 0;
    for (const StorageItem &item : items) {
        // Leaves out what clearAllFiles() keeps, so that the amount announced fits what is
        // cleared: a novel of 300 bytes, a local book of 500 and an image cache of 200 give 500.
        if (item.isLocalBook() || (item.kind == StorageItem::Kind::novel && isKeptLocalNovel(item.key)))
            continue;
        sum += item.bytes;
    }
    return sum;
}

int storageSegmentWeight(qint64 bytes, qint64 total)
{
    if (total <= 0)
        return 1;
    // The share in thousandths, held between 1 and 1000: 250 of 1000 bytes weighs 250, while 1 of
    // 5000 divides down to 0 and is raised to 1, so a small segment stays visible.
    return int(std::clamp<qint64>(bytes * 1000 / total, 1, 1000));
}

StorageNotifier &StorageNotifier::instance()
{
    return AppScope::instance().get<StorageNotifier>();
}

std::unique_ptr<StorageNotifier> StorageNotifier::create(AppScope &)
{
    return std::unique_ptr<StorageNotifier>(new StorageNotifier());
}

qint64 StorageNotifier::totalBytes() const
{
    // Other states have no list to vouch for, so they count as nothing. While refreshing, the
    // previous list still counts.
    if (m_status != Status::data && m_status != Status::refreshing)
        return 0;
    qint64 sum = 0;
    for (const StorageItem &item : m_items)
        sum += item.bytes;
    return sum;
}

bool StorageNotifier::hasLocalBooks() const
{
    if (m_status != Status::data && m_status != Status::refreshing)
        return false;
    return std::any_of(m_items.begin(), m_items.end(), [](const StorageItem &i) { return i.isLocalBook(); });
}

void StorageNotifier::setStatus(Status status, const QString &error)
{
    // The error text is replaced together with the status, so a message does not outlive the state
    // it belongs to. The signal goes out even when the status is the same.
    m_status = status;
    m_error = error;
    emit changed();
}

QString StorageNotifier::imageCacheDir()
{
    // Asks the chapter image item for its directory, so scanning and clearing work on the same
    // one.
    return ChapterImageItem::webCacheDir();
}

// Collects all the scan needs into one plain value: the directories and the novel and book rows.
// The walk on the pool thread then works from its own copy and needs neither the database nor this
// object.
QCoro::Task<StorageScanInput> StorageNotifier::scanInput()
{
    auto basing = AppPaths::documents();
    const QString base = co_await basing;
    StorageScanInput input;
    input.chaptersRoot = base + QStringLiteral("/chapters");
    input.booksRoot = base + QStringLiteral("/books");
    input.imageCacheDir = imageCacheDir();
    input.tempDir = QDir::tempPath();
    input.supportDir = base;
    AppDatabase &db = DatabaseService::instance().db();
    auto novelsQuery = db.select(QStringLiteral("SELECT novel_key, title, cover_url, cdn_cover_url FROM novels"));
    const QList<SqlRow> novels = co_await novelsQuery;
    for (const SqlRow &row : novels) {
        input.novels << StorageNovelRow{textOf(row, u"novel_key"), textOf(row, u"title"), textOf(row, u"cover_url"),
                                        textOf(row, u"cdn_cover_url")};
    }
    auto booksQuery = db.select(QStringLiteral(
        "SELECT book_key, title, custom_title, format, source, cover_url, custom_cover_path FROM user_books"));
    // The columns are read by name, so their order in the query is free; the order of the fields
    // in the braces below has to follow StorageBookRow.
    const QList<SqlRow> books = co_await booksQuery;
    for (const SqlRow &row : books) {
        input.books << StorageBookRow{textOf(row, u"book_key"),  textOf(row, u"title"),     textOf(row, u"custom_title"),
                                      textOf(row, u"format"),    textOf(row, u"source"),    textOf(row, u"cover_url"),
                                      textOf(row, u"custom_cover_path")};
    }
    co_return input;
}

// Leaves setting the busy status to its callers, since that status is what keeps rescan() from
// starting a second scan. Exceptions are caught here and become the error status, so the task can
// be started without being awaited. After a failure m_items keeps the list of the last good scan.
QCoro::Task<> StorageNotifier::scan()
{
    const OwnerGuard owner(this);
    try {
        auto reading = scanInput();
        const StorageScanInput input = co_await reading;
        // The walk can take seconds on a large library: it runs off the UI thread.
        auto walking = runOnPool(QThreadPool::globalInstance(), [input] { return scanStorage(input); });
        const QList<StorageItem> items = co_await walking;
        // The notifier may have gone during the wait; no member is touched before this test.
        if (!owner)
            co_return;
        m_items = items;
        // From now on refresh() can keep a list on screen instead of showing the loading state.
        m_scanned = true;
        setStatus(Status::data);
    } catch (const std::exception &e) {
        if (!owner)
            co_return;
        logLine(QStringLiteral("Storage"), QStringLiteral("scan failed: ") + describe(e));
        setStatus(Status::error, describe(e));
    }
    // The flag is cleared before the scan it asks for, so any number of requests made during one
    // scan lead to one more, not to an endless chain. The status is data or error by now, which
    // lets rescan() go ahead.
    if (std::exchange(m_rescanAfter, false))
        rescan();
}

void StorageNotifier::ensureLoaded()
{
    // Acts from idle alone, so repeated calls are cheap. After an error it does nothing; rescan()
    // or refresh() tries again.
    if (m_status != Status::idle)
        return;
    setStatus(Status::loading);
    // A QCoro task starts when called, so the scan runs without being awaited.
    scan();
}

void StorageNotifier::rescan()
{
    // Before the first scan, or after invalidate(), there is no current list, so the page gets the
    // loading state rather than the refreshing one.
    if (m_status == Status::idle) {
        ensureLoaded();
        return;
    }
    // One scan at a time; a request while one runs (or a clear, which scans when done) is one more scan after.
    if (m_status == Status::loading || m_status == Status::refreshing) {
        m_rescanAfter = true;
        return;
    }
    setStatus(Status::refreshing);
    scan();
}

void StorageNotifier::invalidate()
{
    // A running scan or clear sets the status itself when it ends; going idle in between would let
    // a second scan start beside it.
    if (m_status == Status::loading || m_status == Status::refreshing)
        return;
    // Only marks the list as stale. The next ensureLoaded() or rescan() does the scanning.
    m_status = Status::idle;
    emit changed();
}

// The form of scanning that a caller can wait for. After one good scan the list stays visible as
// refreshing; before that the page shows loading.
QCoro::Task<> StorageNotifier::refresh()
{
    setStatus(m_scanned ? Status::refreshing : Status::loading);
    auto scanning = scan();
    co_await scanning;
}

// Clears one item without touching the status or scanning, which runClear() does around it. For
// novels and fetched books the rows are reset first: if the files then fail to go, no row points
// at a half-deleted text, and the leftovers show in the next scan.
QCoro::Task<> StorageNotifier::clearItemFiles(StorageItem item)
{
    AppDatabase &db = DatabaseService::instance().db();
    switch (item.kind) {
    case StorageItem::Kind::novel: {
        // Only a copy that can be fetched again is cleared.
        if (isKeptLocalNovel(item.key))
            co_return;
        const QString key = item.key;
        // Both statements share a transaction, so the chapters cannot lose their text while the AI
        // results made for the novel stay behind, or the other way round.
        auto rows = db.runInTransaction([key](SqlConnection &conn) {
            conn.execute(QStringLiteral("UPDATE chapters SET content_path = '', is_downloaded = 0 WHERE novel_key = ?"),
                         {sqlText(key)});
            conn.execute(QStringLiteral("DELETE FROM ai_chapter_artifacts WHERE novel_key = ?"), {sqlText(key)});
        });
        co_await rows;
        auto files = ChapterStorage::deleteNovel(key);
        co_await files;
        break;
    }
    case StorageItem::Kind::book: {
        if (item.isLocalBook()) {
            // No server copy exists: the book leaves the library (rows first, then its files).
            auto removing = BookRepository::instance().deleteBook(item.key);
            co_await removing;
            break;
        }
        // The book as stored now, not as the last scan saw it: a book imported since under this key holds
        // its only copy here and is left alone.
        const QString key = item.key;
        auto rows = db.runInTransaction([key](SqlConnection &conn) {
            // The test and the update share one transaction, so no import can slip in between
            // them. Returning false means nothing was changed.
            if (isLocalBookRow(conn, key))
                return false;
            conn.execute(QStringLiteral("UPDATE book_sections SET content_path = '', is_downloaded = 0 WHERE book_key = ?"),
                         {sqlText(key)});
            return true;
        });
        // False means the key now belongs to a local book, so its files must stay.
        if (!co_await rows)
            break;
        auto files = BookStorage::deleteAll(key);
        co_await files;
        break;
    }
    case StorageItem::Kind::imageCache: {
        const QString dir = imageCacheDir();
        auto removing = StorageIo::run([dir] {
            try {
                // The cache's own parent serves as the root, so the cache directory counts as
                // strictly inside it.
                removeDirInside(QFileInfo(dir).absolutePath(), dir);
            } catch (const std::exception &) {
                // What could not be deleted shows in the next scan.
            }
        });
        co_await removing;
        // Pixmaps already decoded live in memory and would otherwise go on being shown after their
        // files are gone.
        QPixmapCache::clear();
        break;
    }
    case StorageItem::Kind::tempFiles: {
        auto basing = AppPaths::documents();
        const QString base = co_await basing;
        const QString temp = QDir::tempPath();
        auto removing = StorageIo::run([base, temp] {
            // The targets are listed now, on the worker, not taken from the scanned item, so files
            // that appeared since the scan are removed as well.
            for (const QString &path : storageTempTargets(temp, base, base + QStringLiteral("/books"))) {
                // A file that cannot be deleted is skipped; links were never listed.
                QFile::remove(path);
            }
        });
        co_await removing;
        break;
    }
    }
}

QCoro::Task<> StorageNotifier::clearItem(StorageItem item)
{
    // The item is captured by value and copied again into the clearItemFiles() task, so a list
    // replaced by a scan meanwhile does not matter.
    auto clearing = runClear([this, item] { return clearItemFiles(item); });
    co_await clearing;
}

QCoro::Task<> StorageNotifier::clearAll()
{
    auto clearing = runClear([this] { return clearAllFiles(); });
    co_await clearing;
}

// The frame shared by both clears: loading status, the work, then a scan. The status stays busy
// from the first step until the scan ends, so a rescan() requested in between is remembered
// instead of running alongside. The work is a parameter held by value, which keeps its captures
// alive across the waits.
QCoro::Task<> StorageNotifier::runClear(std::function<QCoro::Task<>()> work)
{
    const OwnerGuard owner(this);
    setStatus(Status::loading);
    try {
        auto working = work();
        co_await working;
    } catch (const std::exception &e) {
        if (!owner)
            co_return;
        logLine(QStringLiteral("Storage"), QStringLiteral("clear failed: ") + describe(e));
        // Failed work ends here with the error on the page and no scan; the exception does not
        // reach the caller.
        setStatus(Status::error, describe(e));
        co_return;
    }
    if (!owner)
        co_return;
    auto scanning = scan();
    co_await scanning;
}

QCoro::Task<> StorageNotifier::clearAllFiles()
{
    // Carries the cleared keys out of the transaction, so that the file stage deletes for the rows
    // that were reset and no others.
    struct Cleared {
        QStringList novels;
        QStringList books;
    };
    // The rows first, in one transaction that also reads what it clears: every novel and book as stored now
    // (not a list from an earlier scan, which misses what came since). Every chapter that can be fetched again
    // forgets its stored text, and every section of a book that is not a locally imported one.
    auto rows = DatabaseService::instance().db().runInTransaction([](SqlConnection &conn) {
        Cleared cleared;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key FROM novels"))) {
            const QString key = textOf(row, u"novel_key");
            // Kept novels are left out of the list, so neither their AI results nor their files
            // are touched below.
            if (!isKeptLocalNovel(key))
                cleared.novels << key;
        }
        // NULL needs its own test: in SQL, NULL <> 'local' is not true, and a book without a
        // source would be passed over.
        for (const SqlRow &row : conn.select(QStringLiteral(
                 "SELECT book_key FROM user_books WHERE source IS NULL OR source <> 'local'")))
            cleared.books << textOf(row, u"book_key");
        // Has to choose the same novels as isKeptLocalNovel() above, or rows and files would
        // disagree. "local:" is six characters long: "local:abc" is kept, while "local:welcome"
        // and keys with another prefix are reset.
        conn.execute(QStringLiteral("UPDATE chapters SET content_path = '', is_downloaded = 0 "
                                    "WHERE substr(novel_key, 1, 6) <> 'local:' OR novel_key = 'local:welcome'"));
        for (const QString &key : std::as_const(cleared.novels))
            conn.execute(QStringLiteral("DELETE FROM ai_chapter_artifacts WHERE novel_key = ?"), {sqlText(key)});
        // Worded as "not among the local books", so sections whose book has no row are reset too.
        conn.execute(QStringLiteral("UPDATE book_sections SET content_path = '', is_downloaded = 0 WHERE book_key NOT IN "
                                    "(SELECT book_key FROM user_books WHERE source = 'local')"));
        return cleared;
    });
    // No file is deleted until the transaction has completed.
    const Cleared cleared = co_await rows;
    // Then the files of exactly those; a failure here leaves files the next scan shows.
    for (const QString &key : cleared.novels) {
        auto files = ChapterStorage::deleteNovel(key);
        co_await files;
    }
    for (const QString &key : cleared.books) {
        auto files = BookStorage::deleteAll(key);
        co_await files;
    }
    // These two have no rows, and their branches read nothing of the item but its kind, so a blank
    // item will do. Calling clearItemFiles() instead of clearItem() avoids a nested runClear()
    // with its own status and scan.
    for (const StorageItem::Kind kind : {StorageItem::Kind::imageCache, StorageItem::Kind::tempFiles}) {
        StorageItem item;
        item.kind = kind;
        auto clearing = clearItemFiles(item);
        co_await clearing;
    }
}

QCoro::Task<> StorageNotifier::deleteTranslations(StorageItem item, QString language)
{
    // Translations are stored per family; an item without a family key has none to delete.
    const QString family = storageFamilyKey(item);
    if (family.isEmpty())
        co_return;
    const OwnerGuard owner(this);
    auto deleting = AiCacheService::instance().deleteTranslations(family, language);
    // An exception from the deletion goes on to the caller, unlike in runClear(); runDelete() of
    // the screen model logs it.
    co_await deleting;
    if (!owner)
        co_return;
    auto scanning = scan();
    co_await scanning;
}

// ---------------------------------------------------------------------------------------------------------------

StorageScreenModel::StorageScreenModel(QObject *parent) : QObject(parent)
{
    StorageNotifier &storage = StorageNotifier::instance();
    // Connected before the rescan below, which changes the status at once.
    connect(&storage, &StorageNotifier::changed, this, &StorageScreenModel::changed);
    // The words are made when read; a language chosen meanwhile only has to say so.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &StorageScreenModel::changed);
    // Shown: what is on disk now (the last list stays shown while the scan runs).
    storage.rescan();
    // While shown, an import, a download or a removal (the rows of what is measured) scans again, once the
    // burst of writes has settled.
    m_rescan.setSingleShot(true);
    // Each write restarts the timer, so the delay counts from the last one: a download that stores
    // many chapters in a row leads to one scan.
    m_rescan.setInterval(kRescanDelay);
    // The page is the context object, so a timer or table signal cannot reach it once it is
    // destroyed.
    connect(&m_rescan, &QTimer::timeout, this, [] { StorageNotifier::instance().rescan(); });
    // Without an open database there are no table changes to follow, and the page relies on the
    // scan made on opening.
    if (DatabaseService::instance().isOpen()) {
        connect(&DatabaseService::instance().db(), &AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
            // The tables behind the scan. A clear writes to them as well; a rescan that falls due
            // while it runs is held back by the notifier until its scan ends.
            static const QSet<QString> measured{QStringLiteral("novels"), QStringLiteral("chapters"),
                                                QStringLiteral("user_books"), QStringLiteral("book_sections"),
                                                QStringLiteral("ai_chapter_artifacts")};
            if (tables.intersects(measured))
                m_rescan.start();
        });
    }
    // Started without waiting, so it catches its own exceptions.
    measureAmbience();
}

// The ambience downloads are no item of the scan; the page measures them itself, once on opening,
// on the pool thread. The result reaches the page through its own signal, apart from the list's.
QCoro::Task<> StorageScreenModel::measureAmbience()
{
    const OwnerGuard owner(this);
    try {
        auto basing = AppPaths::documents();
        const QString base = co_await basing;
        const QString dir = base + QLatin1Char('/') + AmbienceSettingsSource::downloadsDirName();
        auto measuring = runOnPool(QThreadPool::globalInstance(), [dir] { return storageTreeBytes(dir); });
        const qint64 bytes = co_await measuring;
        // The page can be closed while the directory is walked.
        if (!owner)
            co_return;
        m_ambienceBytes = bytes;
        emit ambienceChanged();
    } catch (const std::exception &e) {
        // The tile stays hidden.
        logLine(QStringLiteral("Storage"), QStringLiteral("measuring ambience downloads failed: ") + describe(e));
    }
}

void StorageScreenModel::deleteAmbienceDownloads()
{
    if (m_ambienceBytes < 1)
        return;
    // The amount is passed by value, because m_ambienceBytes is zero again by the time the message
    // is made.
    runDeleteAmbience(m_ambienceBytes);
}

QCoro::Task<> StorageScreenModel::runDeleteAmbience(qint64 amount)
{
    const OwnerGuard owner(this);
    // The beds are switched off first, so nothing is asked to play from files that are about to
    // go.
    AmbienceSettingsSource::instance().fadeOutAll();
    try {
        auto basing = AppPaths::documents();
        const QString base = co_await basing;
        const QString dir = base + QLatin1Char('/') + AmbienceSettingsSource::downloadsDirName();
        // An error is not swallowed on the worker here: it comes out of the wait below, is logged,
        // and the tile keeps its size.
        auto removing = StorageIo::run([base, dir] { removeDirInside(base, dir); });
        co_await removing;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Storage"), QStringLiteral("deleting ambience downloads failed: ") + describe(e));
        co_return;
    }
    // Sent before the owner test: the source outlives the page and must learn that the files are
    // gone even when the page was closed meanwhile.
    AmbienceSettingsSource::instance().downloadsCleared();
    if (!owner)
        co_return;
    m_ambienceBytes = 0;
    emit ambienceChanged();
    emit freed(storageFreedMessage(amount));
}

bool StorageScreenModel::deviceLanguagesShown() const
{
    return DeviceTranslationSource::instance().available();
}

void StorageScreenModel::showDeviceLanguages()
{
    DeviceTranslationSource::instance().showLanguages();
}

QString StorageScreenModel::status() const
{
    // Five states become three for the page. Idle reads as loading, since a scan is about to
    // start, and refreshing reads as data, so the list stays on screen while a new scan runs.
    switch (StorageNotifier::instance().status()) {
    case StorageNotifier::Status::idle:
    case StorageNotifier::Status::loading: return QStringLiteral("loading");
    case StorageNotifier::Status::error: return QStringLiteral("error");
    case StorageNotifier::Status::refreshing:
    case StorageNotifier::Status::data: break;
    }
    return QStringLiteral("data");
}

QString StorageScreenModel::errorText() const
{
    return StorageNotifier::instance().errorText();
}

bool StorageScreenModel::hasLocalBooks() const
{
    return StorageNotifier::instance().hasLocalBooks();
}

QString StorageScreenModel::formatBytes(double bytes)
{
    // QML numbers are doubles, which hold whole byte counts exactly up to 2^53.
    return formatStorageBytes(qint64(bytes));
}

namespace {

QString bookIcon(const QString &format)
{
    // Formats are compared as written in lower case; the specific ones are tested before the comic
    // check and the general book icon.
    if (format == QLatin1String("pdf"))
        return QStringLiteral("picture_as_pdf");
    if (format == QLatin1String("txt") || format == QLatin1String("docx"))
        return QStringLiteral("description");
    if (isComicFormat(format))
        return QStringLiteral("collections_bookmark");
    return QStringLiteral("book");
}

// Builds all that the page shows for one item, dialog texts included, so the page needs no rules
// of its own. The words are made in the current language on each read, and the byte count goes
// along as a number beside the formatted size.
QVariantMap tileOf(const StorageItem &item, const QString &dataRoot)
{
    const QString size = formatStorageBytes(item.bytes);
    QVariantMap t{{"title", item.title}, {"family", storageFamilyKey(item)}, {"bytes", double(item.bytes)}, {"destructive", false}, {"badge", QString()},
                  {"clearable", true}};
    QString count;
    switch (item.kind) {
    case StorageItem::Kind::novel:
        t["icon"] = QStringLiteral("menu_book");
        t["framed"] = true;
        count = L10n::settingsStatsChaptersCount(item.count);
        t["action"] = L10n::settingsStorageClear();
        t["dialogTitle"] = L10n::settingsStorageClearItemDialogTitle(item.title);
        t["dialogBody"] = L10n::settingsStorageClearNovelBody(item.count, size);
        // Matches clearItemFiles(), which leaves such a novel alone, so the page offers no clear
        // that would do nothing.
        t["clearable"] = !isKeptLocalNovel(item.key);
        break;
    case StorageItem::Kind::book:
        t["icon"] = bookIcon(item.format);
        // A book without a cover of its own gets the painted cover with its title, as on the shelf.
        t["generatedCover"] = true;
        t["framed"] = true;
        // Without stored sections the format stands in for the count, so a "pdf" with none reads
        // "PDF" rather than "0 sections".
        count = item.count < 1 ? item.format.toUpper() : L10n::settingsStorageSectionCount(item.count);
        // Clearing a local book removes it from the library for good, so its tile is marked
        // destructive and has its own wording.
        if (item.isLocalBook()) {
            t["destructive"] = true;
            t["badge"] = L10n::settingsStorageOnDeviceBadge();
            t["action"] = L10n::commonRemove();
            t["dialogTitle"] = L10n::settingsStorageRemoveItemDialogTitle(item.title);
            t["dialogBody"] = L10n::settingsStorageRemoveLocalBookBody(size);
        } else {
            t["badge"] = item.format.toUpper();
            t["action"] = L10n::settingsStorageClear();
            t["dialogTitle"] = L10n::settingsStorageClearItemDialogTitle(item.title);
            t["dialogBody"] = L10n::settingsStorageClearBookBody(size);
        }
        break;
    case StorageItem::Kind::imageCache:
        t["icon"] = QStringLiteral("image");
        count = L10n::settingsStorageImageCount(item.count);
        t["badge"] = L10n::settingsStorageCacheBadge().toUpper();
        t["action"] = L10n::settingsStorageClear();
        t["dialogTitle"] = L10n::settingsStorageClearImagesDialogTitle();
        t["dialogBody"] = L10n::settingsStorageClearImagesBody(size);
        break;
    case StorageItem::Kind::tempFiles:
        t["icon"] = QStringLiteral("cleaning_services");
        count = L10n::settingsStorageFileCount(item.count);
        t["badge"] = L10n::settingsStorageSegmentTemp().toUpper();
        t["action"] = L10n::settingsStorageClear();
        t["dialogTitle"] = L10n::settingsStorageClearTempDialogTitle();
        t["dialogBody"] = L10n::settingsStorageClearTempBody(size);
        break;
    }
    t["covers"] = storageTileCovers(item, dataRoot);
    // Gives "count · size", with the AI share as a third part when there is one.
    QStringList parts{count, size};
    if (item.aiBytes() > 0)
        parts << L10n::settingsStorageAiSize(formatStorageBytes(item.aiBytes()));
    t["subtitle"] = parts.join(QStringLiteral(" · "));
    QVariantList languages;
    // The map is ordered by language code, but the largest translation should come first, so the
    // entries are copied into a list that can be sorted by size.
    QList<QPair<QString, StorageAiTotals>> sorted;
    for (auto it = item.aiByLang.begin(); it != item.aiByLang.end(); ++it)
        sorted << qMakePair(it.key(), it.value());
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second.bytes > b.second.bytes; });
    for (const auto &[code, totals] : sorted) {
        // The code is what the page hands back to deleteTranslations(); flag and label are for
        // display.
        languages << QVariantMap{{"code", code},
                                 {"title", translationFlagForCode(code) + QStringLiteral("  ") + translationLabelForCode(code)},
                                 {"subtitle", L10n::settingsStatsChaptersCount(totals.chapters) + QStringLiteral(" · ")
                                                  + formatStorageBytes(totals.bytes)},
                                 {"bytes", double(totals.bytes)},
                                 {"deleteTitle", L10n::settingsStorageAiDeleteTitle(translationLabelForCode(code))},
                                 {"deleteBody", L10n::settingsStorageAiDeleteBody(totals.chapters)}};
    }
    t["languages"] = languages;
    return t;
}

} // namespace

// Keeps every item in the notifier's order, because the page calls clearItem() with a row number
// that is looked up in that same list. Filtering or sorting here would clear the wrong item.
QVariantList StorageScreenModel::items() const
{
    QString dataRoot;
    try {
        dataRoot = AppPaths::documentsPath();
    } catch (const std::exception &) {
        // Before the storage root is known no stored cover can be named; the addresses still serve.
    }
    QVariantList list;
    for (const StorageItem &item : StorageNotifier::instance().items())
        list << tileOf(item, dataRoot);
    return list;
}

QVariantMap StorageScreenModel::summary() const
{
    const QList<StorageItem> &items = StorageNotifier::instance().items();
    // Summed over the whole list before any segment is made, since each weight is a share of the
    // finished total.
    qint64 total = 0, novels = 0, books = 0, images = 0, temp = 0;
    int novelCount = 0, bookCount = 0;
    for (const StorageItem &item : items) {
        total += item.bytes;
        switch (item.kind) {
        case StorageItem::Kind::novel: novels += item.bytes; ++novelCount; break;
        case StorageItem::Kind::book: books += item.bytes; ++bookCount; break;
        case StorageItem::Kind::imageCache: images += item.bytes; break;
        case StorageItem::Kind::tempFiles: temp += item.bytes; break;
        }
    }
    QStringList parts;
    if (novelCount > 0)
        parts << L10n::settingsStorageNovelCount(novelCount);
    if (bookCount > 0)
        parts << L10n::settingsStorageBookCount(bookCount);
    QVariantList segments;
    // Empty kinds get no segment. With 600 bytes of novels, 390 of books and 10 of temporary files
    // the weights are 600, 390 and 10.
    const auto segment = [&](qint64 bytes, const QString &label, const QString &color) {
        if (bytes > 0) {
            segments << QVariantMap{{"label", label}, {"color", color}, {"weight", storageSegmentWeight(bytes, total)},
                                    {"size", formatStorageBytes(bytes)}};
        }
    };
    segment(novels, L10n::backupTabNovels(), QStringLiteral("accent"));
    segment(books, L10n::backupTabBooks(), QStringLiteral("#8B7BD8"));
    segment(images, L10n::settingsStorageSegmentImages(), QStringLiteral("#4F9D7E"));
    segment(temp, L10n::settingsStorageSegmentTemp(), QStringLiteral("#B0853F"));
    // A bar with one segment would show no division, so it is left out.
    if (segments.size() < 2)
        segments.clear();
    return {{"total", formatStorageBytes(total)},
            {"line", parts.isEmpty() ? L10n::settingsStorageNothingCached()
                                     : L10n::settingsStorageCachedSummary(parts.join(QStringLiteral(" · ")))},
            {"segments", segments},
            {"empty", items.isEmpty()}};
}

void StorageScreenModel::refresh()
{
    // The page is a parameter, not a capture: parameters are copied into the coroutine, while the
    // captures would die with this temporary lambda at the first suspension. The QPointer turns
    // null if the page closes during the scan, and then no signal is sent.
    [](QPointer<StorageScreenModel> self) -> QCoro::Task<> {
        // A failed scan shows its error on the page; the pull ends either way.
        try {
            co_await StorageNotifier::instance().refresh();
        } catch (...) {
        }
        if (self)
            emit self->refreshed();
    }(this);
}

void StorageScreenModel::clearItem(int index)
{
    const QList<StorageItem> &items = StorageNotifier::instance().items();
    // The row number may come from a list that has since been replaced by a shorter one.
    if (index < 0 || index >= items.size())
        return;
    // Confirmed by the user: the window's close waits for it.
    CloseWork::hold(QStringLiteral("storage clear"), runClear(items.at(index), items.at(index).bytes));
}

void StorageScreenModel::clearAll()
{
    // The amount is worked out now, from the list the user saw, before the clear empties it.
    CloseWork::hold(QStringLiteral("storage clear"),
                    runClear(std::nullopt, storageClearAllAmount(StorageNotifier::instance().items())));
}

// No item means everything. The item is held by value, so it survives the scan that replaces the
// list. The amount is the size from the last scan, not a measurement of what was removed.
QCoro::Task<> StorageScreenModel::runClear(std::optional<StorageItem> item, qint64 amount)
{
    const OwnerGuard owner(this);
    if (item) {
        auto clearing = StorageNotifier::instance().clearItem(*item);
        co_await clearing;
    } else {
        auto clearing = StorageNotifier::instance().clearAll();
        co_await clearing;
    }
    // The clear itself goes on without the page; just the message needs it.
    if (owner)
        emit freed(storageFreedMessage(amount));
}

void StorageScreenModel::deleteTranslations(const QString &family, const QString &language)
{
    for (const StorageItem &item : StorageNotifier::instance().items()) {
        // The first item of the family is enough, since the deletion works on the family key. An
        // empty family matches nothing.
        if (!family.isEmpty() && storageFamilyKey(item) == family) {
            CloseWork::hold(QStringLiteral("storage clear"), runDelete(item, language, item.aiByLang.value(language).bytes));
            // Leaves the loop at once, because the deletion ends in a scan that replaces the list
            // being walked.
            return;
        }
    }
}

QCoro::Task<> StorageScreenModel::runDelete(StorageItem item, QString language, qint64 amount)
{
    const OwnerGuard owner(this);
    try {
        auto deleting = StorageNotifier::instance().deleteTranslations(item, language);
        co_await deleting;
    } catch (const std::exception &e) {
        // A failure is logged and ends here, so no freed amount is announced for it.
        logLine(QStringLiteral("Storage"), QStringLiteral("deleting translations failed: ") + describe(e));
        co_return;
    }
    if (owner)
        emit freed(storageFreedMessage(amount));
}
