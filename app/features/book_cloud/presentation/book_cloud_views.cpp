/*
 * Turns the state of the book cloud into what QML draws, and turns taps on cards and sheets into
 * downloads, removals and signals. Properties are computed on each read from the BookCloud
 * instance; the views object itself keeps just the busy marks, the titles and a revision number.
 * Changes from the cloud, the language or a local mark end in bump(), which makes QML read again.
 * Actions start as coroutines whose task is dropped; QCoro runs them at once and lets them finish
 * on their own. Since the views object can go away during a wait, they touch it afterwards only
 * through a QPointer.
 */
#include "features/book_cloud/presentation/book_cloud_views.h"

#include "core/config/preference_store.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/state/app_scope.h"
#include "core/storage/cover_storage.h"
#include "core/state/qml_singleton.h"
#include "features/backup/presentation/backup_notifiers.h"
#include "features/backup/presentation/backup_screen_slots.h"
#include "features/book_cloud/data/book_cloud_client.h"
#include "features/book_cloud/data/book_cloud_runs.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/domain/remote_shelf.h"
#include "features/books/seams/book_cloud_links.h"
#include "shared/components/app_notices.h"
#include "l10n/app_localizations_qml.h"
#include "l10n/gen/keys/book.h"
#include "l10n/localizations.h"

#include <QPointer>

#include <cmath>

RemoteCatalogDownloads &RemoteCatalogDownloads::instance()
{
    // Made on first use and apart from the application scope, so the hooks can be filled before
    // any view exists.
    static RemoteCatalogDownloads hooks;
    return hooks;
}

namespace {

// A value means the book can be fetched again from a free catalogue; none means it depends on a
// cloud copy or a file. The hook is read on each call, so one set later counts from the next read.
std::optional<RemoteBookSource> sourceOf(const RemoteBookLocal &row)
{
    return remoteBookSourceOf(row, RemoteCatalogDownloads::instance().librivoxAccepts);
}

} // namespace

// The order of the tests is the priority: a running download hides the other states, and a free
// source wins over a cloud copy. A free book that is also ready in the cloud therefore shows
// "free", matching openTask(), which takes the catalogue path first.
RemoteCardFacts remoteCardFacts(const RemoteBookLocal &row, bool downloading, std::optional<double> fraction, bool readyInCloud)
{
    const AppLocalizations &texts = AppLocalizations::of();
    RemoteCardFacts facts;
    facts.semantics = texts.text(L10n::bookRemoteSemantics, QVariant(row.title));
    if (downloading) {
        facts.state = QStringLiteral("downloading");
        facts.fraction = fraction;
        // The fraction runs from 0 to 1 and is rounded to a whole percentage: 0.426 becomes 42.6
        // and shows as 43. Without a fraction the text carries no number.
        facts.statusText = fraction ? texts.text(L10n::bookRemoteDownloading, qint64(std::llround(*fraction * 100)))
                                    : texts.text(L10n::bookRemoteDownloadingStart);
        facts.semantics = texts.text(L10n::bookRemoteSemanticsDownloading, QVariant(row.title));
    } else if (sourceOf(row)) {
        facts.state = QStringLiteral("free");
        facts.statusText = texts.text(L10n::bookRemoteFree);
    } else if (readyInCloud) {
        facts.state = QStringLiteral("ready");
        facts.statusText = texts.text(L10n::bookRemoteReady);
    } else {
        facts.state = QStringLiteral("waiting");
        facts.statusText = texts.text(L10n::bookRemoteWaiting);
    }
    return facts;
}

// Ends in an empty string in three cases: no stored path, a cover store without a root yet, or a
// path the store refuses by throwing. The exception stops here because remoteBookMap() calls this
// while building a row, and one bad cover must not cost the whole row.
QString remoteCoverFile(const RemoteBookLocal &row)
{
    if (!row.coverPath || row.coverPath->isEmpty() || !RemoteBookCoverStorage::hasRoot())
        return {};
    try {
        return RemoteBookCoverStorage::pathFor(*row.coverPath);
    } catch (const std::exception &) {
        return {};
    }
}

QVariantMap remoteBookMap(const RemoteBookLocal &row)
{
    return {{QStringLiteral("remote"), true},
            {QStringLiteral("key"), row.bookKey},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("author"), row.author},
            {QStringLiteral("format"), row.format},
            {QStringLiteral("fileSize"), row.fileSize},
            {QStringLiteral("origin"), row.origin},
            {QStringLiteral("sourceUrl"), row.sourceUrl},
            {QStringLiteral("coverPath"), remoteCoverFile(row)}};
}

namespace {

// Reverses remoteBookMap() for the four fields the card facts need; the others keep their
// defaults. The map's coverPath is already a resolved file, not the stored value, so it can't be
// copied back. A fact that comes to depend on another column needs that column restored here.
RemoteBookLocal rowFromMap(const QVariantMap &map)
{
    RemoteBookLocal row;
    row.bookKey = map.value(QStringLiteral("key")).toString();
    row.title = map.value(QStringLiteral("title")).toString();
    row.origin = map.value(QStringLiteral("origin")).toString();
    row.sourceUrl = map.value(QStringLiteral("sourceUrl")).toString();
    return row;
}

} // namespace

BookCloudViews &BookCloudViews::instance()
{
    return AppScope::instance().get<BookCloudViews>();
}

std::unique_ptr<BookCloudViews> BookCloudViews::create(AppScope &)
{
    // The constructor is private, which std::make_unique can't reach, hence the plain new.
    return std::unique_ptr<BookCloudViews>(new BookCloudViews());
}

BookCloudViews *BookCloudViews::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<BookCloudViews>();
}

BookCloudViews::BookCloudViews()
{
    BookCloud &cloud = BookCloud::instance();
    connect(&cloud, &BookCloud::listingChanged, this, &BookCloudViews::bump);
    connect(&cloud, &BookCloud::remoteBooksChanged, this, &BookCloudViews::bump);
    connect(&cloud, &BookCloud::progressChanged, this, &BookCloudViews::bump);
    // The section's lines and the cards' status words are made when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &BookCloudViews::bump);
}

BookCloudViews::~BookCloudViews() = default;

// All properties share the one signal, so a single call refreshes them together. card() and
// menuActions() are plain calls without a notification of their own; a binding that uses them has
// to read the revision too in order to run again.
void BookCloudViews::bump()
{
    ++m_revision;
    emit changed();
}

bool BookCloudViews::available() const
{
    return BookCloud::available();
}

bool BookCloudViews::sectionVisible() const
{
    if (!available())
        return false;
    const std::optional<BookCloudListing> &listing = BookCloud::instance().listing();
    // Hidden only when a fetched listing says the cloud is off and holds no files. Without a
    // listing the section stays visible, so loading and failure can be shown, and with the cloud
    // off but two files left it stays so they can still be removed.
    return !(listing && !listing->enabled && listing->files.isEmpty());
}

bool BookCloudViews::showUsage() const
{
    const std::optional<BookCloudListing> &listing = BookCloud::instance().listing();
    // A quota of zero would give a usage line with nothing to measure against, so it hides the
    // line.
    return listing && listing->quotaBytes >= 1;
}

QString BookCloudViews::usageText() const
{
    const std::optional<BookCloudListing> &listing = BookCloud::instance().listing();
    if (!listing)
        return {};
    return AppLocalizations::of().text(L10n::bookCloudUsage, formatBackupBytes(listing->usedBytes), formatBackupBytes(listing->quotaBytes));
}

QString BookCloudViews::uploadingText() const
{
    const BookCloudUploadProgress progress = BookCloud::instance().uploadProgress();
    if (!progress.active || progress.total == 0)
        return {};
    // Names the book being sent, not the number finished: 0 of 5 done reads as 1 of 5. With 5 of 5
    // done the sum would be 6, so it is held at 5. The test for a zero total above also protects
    // std::clamp, whose upper bound must not be below its lower one.
    const int n = std::clamp(progress.done + 1, 1, progress.total);
    return AppLocalizations::of().text(L10n::bookCloudUploading, qint64(n), qint64(progress.total));
}

QString BookCloudViews::listState() const
{
    const BookCloud &cloud = BookCloud::instance();
    // No listing means either a failed fetch or one not finished yet; the failure flag tells them
    // apart. An old listing still present wins over the flag.
    if (!cloud.listing())
        return cloud.listingFailed() ? QStringLiteral("failed") : QStringLiteral("loading");
    return cloud.listing()->files.isEmpty() ? QStringLiteral("empty") : QStringLiteral("files");
}

QString BookCloudViews::titleOf(const QString &bookKey) const
{
    const auto it = m_titles.constFind(bookKey);
    // The fallback covers keys found in neither table as well as the time before loadTitles() has
    // finished.
    return it == m_titles.constEnd() ? AppLocalizations::of().text(L10n::bookCloudUnknownTitle) : *it;
}

QVariantList BookCloudViews::files() const
{
    QVariantList out;
    const std::optional<BookCloudListing> &listing = BookCloud::instance().listing();
    if (!listing)
        return out;
    for (const BookCloudFile &file : listing->files)
        out.append(QVariantMap{{QStringLiteral("key"), file.bookKey},
                               {QStringLiteral("title"), titleOf(file.bookKey)},
                               {QStringLiteral("detail"), file.isReady() ? formatBackupBytes(file.bytes) : AppLocalizations::of().text(L10n::bookCloudPending)},
                               {QStringLiteral("removing"), m_removing.contains(file.bookKey)}});
    return out;
}

void BookCloudViews::refresh()
{
    auto task = BookCloud::instance().refreshListing();
    Q_UNUSED(task);
}

void BookCloudViews::openFiles()
{
    // The listing and the titles load side by side in no fixed order. Each announces its own
    // arrival, so rows may first appear with the fallback title and gain the real one later.
    refresh();
    auto titles = loadTitles();
    Q_UNUSED(titles);
}

QCoro::Task<> BookCloudViews::loadTitles()
{
    QPointer<BookCloudViews> self = this;
    // Captures nothing, so the database job doesn't depend on the views object still existing.
    auto read = [](SqlConnection &conn) {
        const auto text = [](const SqlRow &row, const char16_t *name) {
            const SqlValue value = row.value(name);
            // A NULL column holds no QString in the variant and reads as an empty string.
            const QString *t = std::get_if<QString>(&value);
            return t ? *t : QString();
        };
        QHash<QString, QString> titles;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT book_key, title FROM remote_books")))
            titles.insert(text(row, u"book_key"), text(row, u"title"));
        // Read second on purpose: insert() replaces the entry of an equal key, so a local book's
        // title wins over the remote row's. A local book titled "Dune" with the custom title "Dune
        // (old scan)" is listed under the latter.
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT book_key, title, custom_title FROM user_books"))) {
            const QString custom = text(row, u"custom_title");
            titles.insert(text(row, u"book_key"), custom.isEmpty() ? text(row, u"title") : custom);
        }
        return titles;
    };
    try {
        auto task = DatabaseService::instance().db().run(std::move(read));
        QHash<QString, QString> titles = co_await std::move(task);
        if (!self)
            co_return;
        // Replaced as a whole and only after a successful read; a failure keeps the earlier
        // titles.
        self->m_titles = std::move(titles);
        self->bump();
    } catch (const std::exception &failure) {
        logBookCloud(QStringLiteral("titles failed: ") + QString::fromUtf8(failure.what()));
    }
}

void BookCloudViews::removeCopy(const QString &bookKey)
{
    auto task = removeTask(bookKey);
    Q_UNUSED(task);
}

QCoro::Task<> BookCloudViews::removeTask(QString bookKey)
{
    QPointer<BookCloudViews> self = this;
    m_removing.insert(bookKey);
    bump();
    // Excluded before the deletion, so that an upload run starting during the wait doesn't send
    // the book again. The exclusion stays even when the deletion fails.
    BookCloudSettingsStore::exclude(AppScope::instance().prefs(), bookKey);
    try {
        auto remove = BookCloud::instance().client().remove(bookKey);
        co_await std::move(remove);
        // The removal mark is kept until the new listing is in; cleared earlier, the row would
        // look removable again while the old listing still names it.
        auto refreshing = BookCloud::instance().refreshListing();
        co_await std::move(refreshing);
    } catch (const BookCloudException &failure) {
        logBookCloud(QStringLiteral("remove failed: ") + failure.toString());
        if (self)
            AppNotices::instance().showText(AppLocalizations::of().text(L10n::bookCloudRemoveFailed));
    }
    if (!self)
        co_return;
    self->m_removing.remove(bookKey);
    self->bump();
}

// Returns a copy, because the list in BookCloud can be replaced while a caller waits.
std::optional<RemoteBookLocal> BookCloudViews::remoteRow(const QString &bookKey) const
{
    for (const RemoteBookLocal &row : BookCloud::instance().remoteBooks())
        if (row.bookKey == bookKey)
            return row;
    return std::nullopt;
}

QVariantMap BookCloudViews::card(const QVariantMap &map) const
{
    const RemoteBookLocal row = rowFromMap(map);
    const QMap<QString, std::optional<double>> progress = BookCloud::instance().downloadProgress();
    const std::optional<BookCloudListing> &listing = BookCloud::instance().listing();
    const bool downloading = progress.contains(row.bookKey) || m_catalogBusy.contains(row.bookKey);
    // Catalogue downloads are known only by their busy mark, so a key without an entry in the
    // progress map yields no fraction and the card shows the starting text. QML gets -1 for that.
    const RemoteCardFacts facts = remoteCardFacts(row, downloading, progress.value(row.bookKey), listing && listing->readyKeys().contains(row.bookKey));
    return {{QStringLiteral("state"), facts.state},
            {QStringLiteral("fraction"), facts.fraction ? *facts.fraction : -1.0},
            {QStringLiteral("statusText"), facts.statusText},
            {QStringLiteral("semantics"), facts.semantics}};
}

QStringList BookCloudViews::menuActions(const QString &bookKey) const
{
    const std::optional<RemoteBookLocal> row = remoteRow(bookKey);
    const bool free = row && sourceOf(*row).has_value();
    const std::optional<BookCloudListing> &listing = BookCloud::instance().listing();
    // Importing a file and removing are offered for every book, and downloading comes first when
    // there is a source. A book still waiting for its upload gets just "importFile" and "remove".
    const bool ready = !free && listing && listing->readyKeys().contains(bookKey);
    QStringList actions;
    if (free || ready)
        actions << QStringLiteral("download");
    actions << QStringLiteral("importFile") << QStringLiteral("remove");
    return actions;
}

void BookCloudViews::open(const QString &bookKey)
{
    auto task = openTask(bookKey);
    Q_UNUSED(task);
}

QCoro::Task<> BookCloudViews::openTask(QString bookKey)
{
    QPointer<BookCloudViews> self = this;
    const std::optional<RemoteBookLocal> row = remoteRow(bookKey);
    if (!row)
        co_return;
    if (const std::optional<RemoteBookSource> source = sourceOf(*row)) {
        // This source has no direct download here; its catalogue page is opened instead.
        if (*source == RemoteBookSource::pepperCarrot) {
            emit navigate(QStringLiteral("/catalog/peppercarrot"));
            co_return;
        }
        auto download = downloadFromCatalog(*row, *source);
        co_await std::move(download);
        co_return;
    }
    BookCloud &cloud = BookCloud::instance();
    // A second tap during a running cloud download does nothing.
    if (cloud.downloader().isDownloading(bookKey))
        co_return;
    bool ready = cloud.listing() && cloud.listing()->readyKeys().contains(bookKey);
    // The cached listing may be older than an upload from another device, so a negative answer is
    // checked once against the server. The fresh list serves this tap alone and doesn't replace
    // the cached one.
    if (!ready) {
        try {
            auto fresh = cloud.client().list();
            const BookCloudListing listing = co_await std::move(fresh);
            ready = listing.readyKeys().contains(bookKey);
        } catch (const BookCloudException &) {
            // When the server can't be asked, the cache decides; it is read again since it may
            // have been refreshed during the wait.
            ready = cloud.listing() && cloud.listing()->readyKeys().contains(bookKey);
        }
    }
    if (!self)
        co_return;
    if (!ready) {
        emit self->notReady(bookKey);
        co_return;
    }
    auto download = self->downloadFromCloud(bookKey);
    co_await std::move(download);
}

QCoro::Task<> BookCloudViews::downloadFromCloud(QString bookKey)
{
    QPointer<BookCloudViews> self = this;
    try {
        auto download = BookCloud::instance().downloader().download(bookKey);
        co_await std::move(download);
    } catch (const BookArchiveException &failure) {
        // The book reached this device by another way, which is what the user wanted, so no
        // failure is shown.
        if (failure.kind() == BookArchiveErrorKind::alreadyHere)
            co_return;
        if (self)
            AppNotices::instance().showText(AppLocalizations::of().text(L10n::bookSyncDownloadFailed));
    } catch (const std::exception &) {
        if (self)
            AppNotices::instance().showText(AppLocalizations::of().text(L10n::bookSyncDownloadFailed));
    }
}

QCoro::Task<> BookCloudViews::downloadFromCatalog(RemoteBookLocal row, RemoteBookSource source)
{
    QPointer<BookCloudViews> self = this;
    const QString key = row.bookKey;
    if (m_catalogBusy.contains(key))
        co_return; // a download from the card runs already
    // Marked before the first wait, so a second tap on the card meets the mark and leaves. The
    // mark is cleared below after success and failure alike.
    m_catalogBusy.insert(key);
    bump();
    // A copy held by the coroutine, so the function outlives a change of the hook while it runs.
    const std::function<QCoro::Task<>(RemoteBookSource, RemoteBookLocal)> download = RemoteCatalogDownloads::instance().download;
    // An unset hook counts as a failure, so the tap still gets an answer.
    bool failed = !download;
    if (download) {
        try {
            auto run = download(source, row);
            co_await std::move(run);
        } catch (const DuplicateBookError &) {
            // Already in the library.
        } catch (const std::exception &failure) {
            logBookCloud(QStringLiteral("catalogue download failed: ") + QString::fromUtf8(failure.what()));
            failed = true;
        }
    }
    if (failed)
        AppNotices::instance().showText(AppLocalizations::of().text(L10n::bookSyncDownloadFailed));
    if (!self)
        co_return;
    self->m_catalogBusy.remove(key);
    self->bump();
}

void BookCloudViews::runAction(const QString &bookKey, const QString &action)
{
    // Removing and importing only emit a signal here; nothing is changed until the screen follows
    // up. An unknown action is ignored.
    if (action == u"remove") {
        emit removeRequested(bookKey);
    } else if (action == u"importFile") {
        emit importRequested();
    } else if (action == u"download") {
        const std::optional<RemoteBookLocal> row = remoteRow(bookKey);
        if (row && sourceOf(*row)) {
            // A free book goes through open() to reach its catalogue. A cloud book is downloaded
            // directly, without the readiness check of openTask(), as menuActions() offers the
            // download only for ready copies.
            open(bookKey);
            return;
        }
        auto task = downloadFromCloud(bookKey);
        Q_UNUSED(task);
    }
}

void BookCloudViews::forget(const QString &bookKey)
{
    // The key is a parameter and not a capture: parameters taken by value are copied into the
    // coroutine, while the lambda object, and any captures with it, is gone after this statement.
    // Nothing of the views object is used, so no QPointer is needed.
    [](QString key) -> QCoro::Task<> {
        try {
            auto forget = BookCloudSyncCalls::instance().forgetRemote(key);
            co_await std::move(forget);
            // Reached only when forgetting succeeded; a failure is logged and the shelf is not
            // reported as changed.
            BookCloudSyncCalls::instance().shelfChanged();
        } catch (const std::exception &failure) {
            logBookCloud(QStringLiteral("forget failed: ") + QString::fromUtf8(failure.what()));
        }
    }(bookKey);
}

QString BookCloudViews::sizeLabel(qint64 bytes) const
{
    return remoteBookSizeLabel(bytes);
}

// Defined by the code Qt generates for the QML module. The name is built from the module's URI
// with the dot turned into an underscore, so renaming the module means changing it here.
extern void qml_register_types_Velmora_BookCloud();

void registerBookCloudQml()
{
    qml_register_types_Velmora_BookCloud();
    // The backup screen shows the book cloud's section in the slot it keeps for it.
    BackupScreenSlots::instance().setCloudSection(
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/BookCloud/BookCloudSection.qml")));
}
