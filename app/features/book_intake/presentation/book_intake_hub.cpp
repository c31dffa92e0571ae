/*
 * Joins the import queue, the server import jobs and the files or links handed over from outside,
 * and presents them to the QML views. Queue, job rows, tracker and share handler are made at first
 * use; their changes end in cardsChanged, which rebuilds both card models once per event loop turn
 * after a view has asked for one. Shared content goes through the ShareImportHandler, which is
 * given the hub as its environment and so reaches navigation, dialogs and texts through it. Launch
 * files are taken once per run, either imported or kept for the next start.
 */
#include "features/book_intake/presentation/book_intake_hub.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/import_jobs_table.h"
#include "features/book_intake/data/import_jobs_realtime.h"
#include "core/network/dio_client.h"
#include "core/logging/log.h"
#include "core/deep_links/deep_link_service.h"
#include "core/desktop/desktop_open_files.h"
#include "features/book_intake/domain/dropped_files.h"
#include "core/platform/signal_wait.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "features/book_intake/domain/import_card_state.h"
#include "features/book_intake/presentation/free_sources.h"
#include "features/books/data/book_repository.h"
#include "features/books/domain/local_import_queue.h"
#include "features/books/presentation/books_shelf_state.h"
#include "shared/components/shelf_cards_model.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/discover/catalogs/gutenberg_catalog.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/discover.h"
#include "l10n/gen/keys/share.h"
#include "l10n/localizations.h"
#include "shared/navigation/navigation_requests.h"

#include <algorithm>
#include <QTimer>


BookIntakeHub &BookIntakeHub::instance()
{
    return AppScope::instance().get<BookIntakeHub>();
}

BookIntakeHub *BookIntakeHub::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<BookIntakeHub>();
}

// The scope passed in is not used: the queue, database and network client are fetched when first
// needed, so the hub can be built before they are ready.
std::unique_ptr<BookIntakeHub> BookIntakeHub::create(AppScope &)
{
    return std::unique_ptr<BookIntakeHub>(new BookIntakeHub());
}

BookIntakeHub::BookIntakeHub()
    : m_cardsModel(new ShelfCardsModel(QStringLiteral("id"), this)),
      m_jobCardsModel(new ShelfCardsModel(QStringLiteral("id"), this))
{
    connect(this, &BookIntakeHub::cardsChanged, this, [this] {
        // Until a model has been asked for there is nobody to refresh, and a refresh already
        // queued covers this change too: three changes in one turn give one rebuild.
        if (!m_cardsFollowed || m_cardsRefreshQueued)
            return;
        // The files of one hand-over are queued together: their cards come in one step.
        m_cardsRefreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the rebuild, so that a change raised while the cards are being made
            // queues another pass instead of being dropped.
            m_cardsRefreshQueued = false;
            refreshCardModels();
        });
    });
    // The cards' words are made here, not in the view: a language chosen later makes them again.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this,
            &BookIntakeHub::cardsChanged);
}

void BookIntakeHub::followCards()
{
    if (m_cardsFollowed)
        return;
    // Set before the first fill: making the cards can itself raise cardsChanged, and the
    // constructor's handler ignores that signal while the flag is false.
    m_cardsFollowed = true;
    refreshCardModels();
}

void BookIntakeHub::refreshCardModels()
{
    m_cardsModel->setCards(cards());
    m_jobCardsModel->setCards(jobCards());
}

ShelfCardsModel *BookIntakeHub::cardsModel()
{
    followCards();
    return m_cardsModel;
}

ShelfCardsModel *BookIntakeHub::jobCardsModel()
{
    followCards();
    return m_jobCardsModel;
}

// Called at each look at the job cards; m_jobRows marks the work as done. While the database is
// closed nothing is made, so a later look tries again. It is const because the cards are read
// through const methods, so the members it fills have to be mutable.
void BookIntakeHub::ensureJobs() const
{
    if (m_jobRows || !DatabaseService::instance().isOpen())
        return;
    AppDatabase &db = DatabaseService::instance().db();
    m_jobRows = std::make_unique<ActiveImportJobs>(db);
    connect(m_jobRows.get(), &ActiveImportJobs::changed, this, &BookIntakeHub::cardsChanged);
    // Without an initialised network client there is no tracker, and the cards show the status
    // stored in the rows.
    if (DioClient::instance().isInitialised()) {
        m_jobService = std::make_unique<BookImportService>(DioClient::instance().dio(), AppScope::instance().clock());
        // A finished job's book is loaded (its row and meta file), then its sections download in the background.
        auto onJobDone = [](QString bookKey) -> QCoro::Task<> {
            auto finishing = finishServerImport(BookRepository::instance(), bookKey);
            co_await finishing;
        };
        m_jobRealtime = std::make_unique<RealtimeImportJobs>();
        // The tracker is handed the service, the database and the realtime source, so these have
        // to exist first and must stay alive as long as it does.
        m_tracker = std::make_unique<ImportJobTracker>(*m_jobService, AppScope::instance().clock(), &db, onJobDone,
                                                       m_jobRealtime.get());
    }
}

// Builds the cards in two passes: first the rows still active, with the tracker's latest state
// laid over them, then the ended jobs whose card is kept until dismissed. A job appears in one
// pass only, so no id comes twice. Without a usable database the list is empty.
QVariantList BookIntakeHub::jobCards() const
{
    QVariantList list;
    try {
        ensureJobs();
    } catch (const std::exception &) {
        return list;
    }
    if (!m_jobRows)
        return list;
    const AppLocalizations &catalogue = AppLocalizations::of();
    const auto endedJob = [this](const QString &jobId) -> const EndedJob * {
        const auto it = std::find_if(m_endedJobs.cbegin(), m_endedJobs.cend(),
                                     [&](const EndedJob &e) { return e.jobId == jobId; });
        return it == m_endedJobs.cend() ? nullptr : &*it;
    };
    for (const ActiveImportJob &row : m_jobRows->value()) {
        const EndedJob *ended = endedJob(row.jobId);
        if (ended && ended->keepsCard)
            continue; // its end arrived before its row changed; its kept card follows
        const QString title = row.sourceName && !row.sourceName->isEmpty() ? *row.sourceName
                                                                         : catalogue.text(L10n::discoverImportingEpubTitle);
        // The row's status is the starting point; the tracker's latest state, when there is one,
        // replaces it below and also brings the error text and book key.
        ImportJobStatus status = row.status;
        QString error;
        QString bookKey;
        std::optional<ImportJob> latest;
        if (ended) {
            // The tracker let this job go at its last state; the card keeps showing that state until the row
            // itself reads done or failed. Following it again here would poll it again at once, and again at
            // every redraw that update causes.
            latest = ended->job;
        } else if (m_tracker) {
            ImportJobFeed *feed = m_tracker->track(row.jobId, row.sourceName);
            // This runs at each redraw, so the property on the feed marks it as connected. Without
            // it each redraw would add another connection, and one update would then raise
            // cardsChanged several times.
            if (feed && !feed->property("velmoraConnected").toBool()) {
                feed->setProperty("velmoraConnected", true);
                const QString jobId = row.jobId;
                auto *self = const_cast<BookIntakeHub *>(this); // the cards are made in a const look
                // The id and title are captured by value, since the row is gone by the time an
                // update arrives. The hub is the receiver, so the connection ends with it.
                connect(feed, &ImportJobFeed::updated, self, [self, jobId, title](const ImportJob &job) {
                    // A terminal state reported twice must not add a second entry, which would
                    // show as a second card with the same id.
                    if (isTerminal(job.status)
                        && std::none_of(self->m_endedJobs.cbegin(), self->m_endedJobs.cend(),
                                        [&](const EndedJob &e) { return e.jobId == jobId; })) {
                        // A failure's text, or a finished book's OK, would otherwise go with the row at once.
                        const bool keepsCard = job.status == ImportJobStatus::failed
                                            || (job.status == ImportJobStatus::done && job.bookKey
                                                && !job.bookKey->isEmpty());
                        self->m_endedJobs << EndedJob{jobId, title, job, keepsCard};
                    }
                    emit self->cardsChanged();
                });
            }
            if (feed)
                latest = feed->latest();
        }
        if (latest) {
            status = latest->status;
            error = latest->errorMsg.value_or(QString());
            bookKey = latest->bookKey.value_or(QString());
        }
        QVariantMap card = serverImportCardState(catalogue, status, error, !bookKey.isEmpty()).toMap();
        card.insert(QStringLiteral("id"), row.jobId);
        card.insert(QStringLiteral("name"), title);
        card.insert(QStringLiteral("bookKey"), bookKey);
        list << card;
    }
    for (const EndedJob &e : m_endedJobs) {
        // Entries without a kept card were already shown through their row, if it is still there.
        if (!e.keepsCard)
            continue;
        const QString bookKey = e.job.bookKey.value_or(QString());
        QVariantMap card = serverImportCardState(catalogue, e.job.status, e.job.errorMsg.value_or(QString()),
                                                 !bookKey.isEmpty()).toMap();
        card.insert(QStringLiteral("id"), e.jobId);
        card.insert(QStringLiteral("name"), e.title);
        card.insert(QStringLiteral("bookKey"), bookKey);
        // Set after the shared card state is built, so it holds whatever that state said. Its
        // counterpart is dismissJob, which removes just such kept entries.
        card.insert(QStringLiteral("canDismiss"), true);
        list << card;
    }
    return list;
}

void BookIntakeHub::dismissJob(const QString &jobId)
{
    const auto before = m_endedJobs.size();
    m_endedJobs.removeIf([&](const EndedJob &e) { return e.keepsCard && e.jobId == jobId; });
    // An unknown id, or an entry whose card is not kept, removes nothing and so causes no redraw.
    if (m_endedJobs.size() != before)
        emit cardsChanged();
}

// Can throw when the scope has no importer. The pointer is then still null, so the next call tries
// again; callers that must not fail catch it themselves.
LocalImportQueue &BookIntakeHub::queue()
{
    if (!m_queue) {
        // The application's queue lives in the scope; the connection ends with it.
        m_queue = &LocalImportQueue::instance();
        connect(m_queue, &LocalImportQueue::changed, this, &BookIntakeHub::cardsChanged);
    }
    return *m_queue;
}

ShareImportHandler &BookIntakeHub::shares()
{
    if (!m_shares) {
        ShareImportEnvironment &environment = *this;
        // queue() is called first and may throw, in which case no handler is stored and a later
        // call starts over.
        m_shares = std::make_unique<ShareImportHandler>(queue(), AppScope::instance().clock(), environment, m_pending);
        // What was shared before the onboarding finished is parked; it runs once the onboarding is done, after
        // the frame that change draws.
        connect(&OnboardingStatus::instance(), &OnboardingStatus::changed, this, [this] {
            if (onboardingCompleted())
                QTimer::singleShot(0, this, [this] {
                    // Checked again because the handler may have been reset between the signal and
                    // this later turn.
                    if (m_shares)
                        m_shares->releasePending();
                });
        });
    }
    return *m_shares;
}

BookIntakeHub::~BookIntakeHub()
{
    // Jobs are let go first, then the handler is destroyed by hand while the hub it was given as
    // environment still has its members.
    stopFollowingJobs();
    m_shares.reset();
}

void BookIntakeHub::stopFollowingJobs()
{
    if (!m_tracker)
        return;
    // Stopping needs no answer from anywhere: it ends here, within the call.
    auto stopping = m_tracker->stopAll();
    Q_UNUSED(stopping);
}

bool BookIntakeHub::followsJob(const QString &jobId) const
{
    // Without a tracker no job is followed, so the answer is false.
    return m_tracker && m_tracker->isFollowing(jobId);
}

QVariantList BookIntakeHub::cards() const
{
    const AppLocalizations &catalogue = AppLocalizations::of();
    QVariantList list;
    // The queue is followed from the first look on, whoever started the imports (the import sheet, a drop).
    if (!m_queue) {
        try {
            // The cast is needed because reading the cards may create the queue and connect to it;
            // that connection is what makes later changes reach the models.
            const_cast<BookIntakeHub *>(this)->queue();
        } catch (const std::exception &) {
            return list; // no importer in this scope
        }
    }
    // One card per task, in queue order: each book added has its own OK, each file waiting its own Cancel.
    for (const LocalImportTask &task : m_queue->tasks()) {
        const std::optional<LocalImportQueue::Wait> wait = m_queue->waitOf(task.id);
        // A task that is not waiting passes an empty name and 0 for the full downloads.
        QVariantMap card = localImportCardState(catalogue, task, m_queue->isCancelling(task.id),
                                                wait ? wait->behind : QString(), wait ? wait->downloadsFull : 0)
                               .toMap();
        card.insert(QStringLiteral("id"), task.id);
        card.insert(QStringLiteral("name"), task.displayName);
        card.insert(QStringLiteral("bookKey"), task.addedBookKey());
        const ComicEncryptedError *encrypted = task.errorAs<ComicEncryptedError>();
        // False both for a task without an encryption error and for one whose error does not
        // report a wrong password.
        card.insert(QStringLiteral("wrongPassword"), encrypted && encrypted->wrongPassword);
        list << card;
    }
    return list;
}

// Does nothing for an id no longer in the queue or a task that has added no book. The card itself
// stays: removing it is the work of dismiss.
void BookIntakeHub::confirm(const QString &cardId)
{
    if (const auto task = queue().byId(cardId)) {
        const QString bookKey = task->addedBookKey();
        if (!bookKey.isEmpty())
            openBook(bookKey);
    }
}

// While this is false, confirmDownload refuses at once instead of asking.
void BookIntakeHub::setPresenterReady(bool ready)
{
    if (m_presenterReady == ready)
        return;
    m_presenterReady = ready;
    emit presenterReadyChanged();
}

void BookIntakeHub::cancel(const QString &taskId) { queue().cancel(taskId); }
void BookIntakeHub::retry(const QString &taskId) { queue().retry(taskId); }
void BookIntakeHub::dismiss(const QString &taskId) { queue().dismiss(taskId); }
QString BookIntakeHub::unlock(const QString &taskId, const QString &password)
{
    // The queue's optional text is flattened for the view: no text becomes an empty string.
    return queue().unlock(taskId, password).value_or(QString());
}

void BookIntakeHub::openBook(const QString &bookKey)
{
    // The key is percent-encoded so that it stays a single path segment: "a/b" becomes
    // "/book/a%2Fb" and does not split the route.
    if (!bookKey.isEmpty())
        NavigationRequests::instance().push(QStringLiteral("/book/") + QString::fromLatin1(QUrl::toPercentEncoding(bookKey)));
}

void BookIntakeHub::dropUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    // Local files become plain paths; other urls are passed on as their text, leaving it to the
    // handler to sort them.
    for (const QUrl &url : urls)
        paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    try {
        shares().importDesktopBookFiles(paths);
    } catch (const std::exception &error) {
        logLine(QStringLiteral("BookIntake"), QStringLiteral("dropped files not imported: ") + QString::fromUtf8(error.what()));
    }
}

void BookIntakeHub::importLaunchFiles()
{
    // The flag is shared with keepUnusedLaunchFiles: whichever of the two runs first takes the
    // files, and a second call does nothing.
    if (m_launchFilesUsed)
        return;
    m_launchFilesUsed = true;
    // The queue is made now whatever this start was given: what an earlier run left queued goes on first.
    try {
        // Has its own try block, so a failure here is logged separately and the launch files are
        // still attempted below.
        queue();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("BookIntake"), QStringLiteral("import queue not ready: ") + QString::fromUtf8(error.what()));
    }
    if (bookFilesAmongArguments(DesktopOpenFiles::launchArguments()).isEmpty()) {
        // Arguments without a book file are emptied here, so a later reader does not find them
        // again.
        DesktopOpenFiles::launchArguments() = QStringList();
        return;
    }
    try {
        shares().importLaunchArguments(DesktopOpenFiles::launchArguments());
    } catch (const std::exception &error) {
        logLine(QStringLiteral("BookIntake"), QStringLiteral("launch files not imported: ") + QString::fromUtf8(error.what()));
    }
}

void BookIntakeHub::keepUnusedLaunchFiles()
{
    // Sets the flag and reads its old value in one step, so files already taken by
    // importLaunchFiles are not queued a second time.
    if (std::exchange(m_launchFilesUsed, true))
        return;
    // The split has to be made before the arguments are emptied on the next statement. Paths are
    // judged by isExistingRegularFile, and only the accepted ones are kept.
    const DroppedPaths split = splitDroppedPaths(bookFilesAmongArguments(DesktopOpenFiles::launchArguments()),
                                                 isExistingRegularFile);
    DesktopOpenFiles::launchArguments() = QStringList();
    if (split.accepted.isEmpty())
        return;
    QList<ImportFile> files;
    for (const QString &path : split.accepted)
        files << ImportFile::fromPath(path);
    try {
        // The files are handed to the queue for the next start rather than imported, since this
        // run is ending. A failure is logged and not passed on to the caller.
        queue().keepForNextStart(files);
        logLine(QStringLiteral("BookIntake"),
                QStringLiteral("%1 launch file(s) kept for the next start: the run ended before it took them in")
                    .arg(files.size()));
    } catch (const std::exception &error) {
        logLine(QStringLiteral("BookIntake"), QStringLiteral("launch files not kept: ") + QString::fromUtf8(error.what()));
    }
}

void BookIntakeHub::answerDownload(bool accepted) { emit downloadAnswered(accepted); }

QVariantList BookIntakeHub::sources(int variant) const
{
    PreferenceStore *store = nullptr;
    try {
        // Preferences are optional here: without them the store stays null and the list is still
        // built.
        store = &AppScope::instance().prefs();
    } catch (const std::exception &) {
    }
    QVariantList list;
    // The number comes from outside the enum, so it is clamped before the cast: -1 becomes 0 and 7
    // becomes 2.
    for (const FreeSource &source : freeSources(FreeSourceVariant(std::clamp(variant, 0, 2)), store))
        list << QVariantMap{{QStringLiteral("name"), source.name},
                            {QStringLiteral("subtitle"), source.subtitle()},
                            {QStringLiteral("badge"), source.badge},
                            {QStringLiteral("location"), source.location()}};
    return list;
}

void BookIntakeHub::openLocation(const QString &location) { NavigationRequests::instance().push(location); }

bool BookIntakeHub::onboardingCompleted() const
{
    const OnboardingStatus &status = OnboardingStatus::instance();
    // A status still loading, or one without a value, counts as not completed, so shared content
    // stays parked until the answer is known.
    return !status.isLoading() && status.completed().value_or(false);
}

void BookIntakeHub::push(const QString &location) { AppRouter::instance().push(location); }
void BookIntakeHub::go(const QString &location) { AppRouter::instance().go(location); }
void BookIntakeHub::openBooksShelf()
{
    // Already shown: going there again would build the page anew, once for every hand-over of files.
    const QString books = QStringLiteral("/tab/books");
    AppRouter &router = AppRouter::instance();
    if (router.location() != books)
        router.go(books);
}
void BookIntakeHub::openAddNovel(const QString &url)
{
    // The novel about to be added must be visible: a shelf of books only shows everything first.
    LibraryShelfKindNotifier::instance().reveal(LibraryShelfKind::novels);
    emit addNovelRequested(url, true);
}

void BookIntakeHub::openGutenbergBook(int ebookId, const QString &title, const std::optional<QString> &author)
{
    // The signal carries a plain string, so a missing author arrives as an empty one.
    emit catalogBookRequested(ebookId, title, author.value_or(QString()));
}

QCoro::Task<std::optional<std::pair<QString, std::optional<QString>>>> BookIntakeHub::gutenbergDetails(int ebookId)
{
    QCoro::Task<CatalogBookDetails> fetch = GutenbergCatalog::instance().details(ebookId);
    const CatalogBookDetails details = co_await fetch;
    // The title is required: without it the result is empty even when an author is known. A
    // missing author is passed on as it is.
    if (!details.title)
        co_return std::nullopt;
    co_return std::pair<QString, std::optional<QString>>(*details.title, details.author);
}

void BookIntakeHub::followOwnLink(const QUrl &uri) { DeepLinkService::instance().handleUri(uri.toString()); }

// Asks the view by signal and suspends until answerDownload raises downloadAnswered. The view has
// to answer after the request's emit has returned, because the wait begins only then.
QCoro::Task<bool> BookIntakeHub::confirmDownload(const QString &name, const QString &host)
{
    // With no view ready nobody would answer and the coroutine would stay suspended, so the
    // download counts as refused.
    if (!m_presenterReady)
        co_return false;
    emit downloadConfirmationRequested(name, host);
    // Not confirmed when the hub goes (the quit) before an answer.
    auto answered = nextSignalValueOrGone<bool>(this, &BookIntakeHub::downloadAnswered);
    const std::optional<bool> accepted = co_await answered;
    co_return accepted.value_or(false);
}

QString BookIntakeHub::nothingToImportText() const { return AppLocalizations::of().text(L10n::shareImportNothing); }
QString BookIntakeHub::queuedText(const QString &name) const { return AppLocalizations::of().text(L10n::discoverEpubQueued, name); }
QString BookIntakeHub::dropNotice(const DroppedPaths &split) const { return dropNoticeText(AppLocalizations::of(), split); }

// Pairs a screen's name with the QML file that shows it; the path must match the module's resource
// path, or the screen cannot be loaded.
QList<QPair<QString, QUrl>> bookIntakeScreens()
{
    return {{QStringLiteral("LinkedFoldersScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/BookIntake/LinkedFoldersScreen.qml"))}};
}
