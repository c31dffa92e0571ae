/*
 * Runs the import flows of one sheet as coroutines: files or a link go into the shared queue, and
 * the sheet follows their tasks until it can land on a book, report a count or show a banner. The
 * pick, link and batch flows meet in settle, which waits for one task and handles locked comics on
 * the way. The busy flow is the gate that keeps a second import from starting. The queue outlives
 * the sheet, so the flows hold a shared flag and check it after their waits before touching
 * members again.
 */
#include "features/book_intake/presentation/import_sheet_controller.h"

#include "core/logging/log.h"
#include "core/router/app_tab.h"
#include "core/platform/signal_wait.h"
#include "core/desktop/file_dialogs.h"
#include "features/book_intake/domain/import_error_copy.h"
#include "features/book_intake/domain/import_sheet_rules.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/book_links/data/book_link_download.h"
#include "features/books/data/book_format_sniffer.h"
#include "features/books/data/book_formats.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "features/books/data/open_after_import.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/book.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

ImportSheetController::ImportSheetController(QObject *parent) : QObject(parent) {}

// Waiting coroutines hold their own copy of the pointer to this flag, so they can still read it
// once the controller is gone and then stop.
ImportSheetController::~ImportSheetController()
{
    *m_alive = false;
}

// Attaches to the application's queue on first use, unless one was set before. Going through the
// setter also connects the progress updates.
LocalImportQueue &ImportSheetController::queue()
{
    if (!m_queue)
        setQueueForTests(&BookIntakeHub::instance().queue());
    return *m_queue;
}

QString ImportSheetController::progressLabel() const
{
    const AppLocalizations &catalogue = AppLocalizations::of();
    std::optional<QString> prefix;
    // The file count appears only from two files on. The index counts from zero: with 3 files and
    // index 0, the label names file 1 of 3.
    if (m_busyFlow == QLatin1String("file") && m_batchTotal >= 2)
        prefix = catalogue.text(L10n::booksImportingFileOf, m_batchIndex + 1, m_batchTotal, m_batchName.value_or(QString()));
    const bool downloading = m_busyFlow == QLatin1String("url");
    const std::optional<QString> label = importProgressLabel(catalogue, m_progress, downloading, prefix);
    // A link import that has no label yet still gets a text, while a file import shows none.
    if (!label && downloading)
        return catalogue.text(L10n::booksPreparingEpub);
    return label.value_or(QString());
}

QString ImportSheetController::bannerAction() const
{
    if (!m_bannerMessage)
        return QString();
    // Order matters: a failed link that turns out to be a book already present has both the key
    // and the link set, and opening the book wins.
    if (m_bannerBookKey)
        return QStringLiteral("open");
    if (m_bannerLink)
        return QStringLiteral("browser");
    return QString();
}

void ImportSheetController::setQueueForTests(LocalImportQueue *queue)
{
    m_queue = queue;
    // The followed task's progress, on every change of the queue.
    connect(queue, &LocalImportQueue::changed, this, [this] {
        // The signal does not say which task changed, so the followed one is looked up each time.
        // A task the queue no longer holds leaves the last progress standing.
        if (!m_trackedTaskId || !m_queue)
            return;
        if (const std::optional<LocalImportTask> task = m_queue->byId(*m_trackedTaskId)) {
            m_progress = task->progress;
            emit changed();
        }
    });
}

void ImportSheetController::setUrlText(const QString &text)
{
    // Stopping at an equal text keeps a two-way binding in the view from signalling in circles.
    if (m_urlText == text)
        return;
    m_urlText = text;
    emit urlTextChanged();
}

QString ImportSheetController::panelEyebrow(bool withBack)
{
    return AppTabs::label(withBack ? AppTab::library : AppTab::books, AppLocalizations::of());
}

void ImportSheetController::showLinkForm()
{
    if (busy())
        return;
    m_mode = QStringLiteral("url");
    emit changed();
}

void ImportSheetController::backToMenu()
{
    if (busy())
        return;
    m_mode = QStringLiteral("menu");
    emit changed();
}

void ImportSheetController::clearBusy()
{
    m_busyFlow = QStringLiteral("none");
    m_progress.reset();
}

void ImportSheetController::setImporterTexts()
{
    // These texts are static on the importer and so shared by every import; they are set again for
    // each pick or link to match the current language. Section index 0 is shown as 1.
    LocalBookImporter::untitledSectionLabel = [](int index) { return L10n::booksPdfUntitledSection(index + 1); };
    LocalBookImporter::notesSectionTitle = AppLocalizations::of().text(L10n::bookNotesSectionTitle);
}

void ImportSheetController::pickFiles()
{
    if (busy())
        return;
    pickTask();
}

QCoro::Task<> ImportSheetController::pickTask()
{
    // Copied before the first wait, because the member itself cannot be read after the controller
    // is destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    m_bannerMessage.reset();
    m_bannerBookKey.reset();
    m_bannerLink.reset();
    emit changed();
    setImporterTexts();
    const QStringList extensions = importableBookExtensions();
    auto picking = FileDialogs::pickFiles(AppLocalizations::of().text(L10n::booksPickFile), extensions, true);
    const QStringList paths = co_await picking;
    // A dismissed dialog gives no paths and leaves the menu as it was, with the old banner gone.
    if (!*alive || paths.isEmpty())
        co_return;
    importPaths(paths);
}

void ImportSheetController::importPaths(const QStringList &paths)
{
    // Checked again here because the sheet does not count as busy while the file dialog is open,
    // so another flow may have started meanwhile.
    if (paths.isEmpty() || busy())
        return;
    m_bannerMessage.reset();
    m_bannerBookKey.reset();
    m_bannerLink.reset();
    // The coroutine runs up to its first wait before this call returns, so busy() is already true
    // for the caller.
    batchTask(paths);
}

// Takes the paths by value: the frame outlives the caller's list. The list must not be empty,
// since the first file's name is read at once.
QCoro::Task<> ImportSheetController::batchTask(QStringList paths)
{
    const std::shared_ptr<bool> alive = m_alive;
    LocalImportQueue &q = queue();
    m_busyFlow = QStringLiteral("file");
    m_progress = 0;
    m_batchTotal = int(paths.size());
    m_batchIndex = 0;
    QList<ImportFile> files;
    for (const QString &path : paths)
        files << ImportFile::fromPath(path);
    m_batchName = files.first().name;
    emit changed();
    // All files are queued before the first is awaited, so closing the sheet midway still imports
    // the rest. ids and files share their indexes.
    QStringList ids;
    for (const ImportFile &file : files)
        ids << q.enqueueFile(file);

    QList<Book> books;
    QList<std::pair<std::exception_ptr, QString>> failures;
    int cancelled = 0;
    for (int i = 0; i < ids.size(); ++i) {
        if (!*alive)
            co_return;
        m_batchName = files.at(i).name;
        m_trackedTaskId = ids.at(i);
        // A later file may have moved on while an earlier one was followed, so its progress starts
        // from what the queue holds now, not from zero.
        const std::optional<LocalImportTask> held = q.byId(ids.at(i));
        m_progress = held ? held->progress : 0.0;
        emit changed();
        auto waiting = settle(ids.at(i));
        const LocalImportTask task = co_await waiting;
        if (!*alive)
            co_return;
        // The returned task may be the unlocked successor of the one queued, so the outcome is
        // read from it and not looked up by the old id. A task that is done but has no book counts
        // as a failure.
        if (task.status == LocalImportStatus::done && task.book)
            books << *task.book;
        else if (task.status == LocalImportStatus::cancelled)
            ++cancelled;
        else
            failures << std::make_pair(task.error ? task.error : std::make_exception_ptr(UnsupportedFormatError()), files.at(i).name);
        ++m_batchIndex;
        emit changed();
    }
    m_trackedTaskId.reset();
    // Cancelled files drop out of the outcome: of 3 files with 1 cancelled and 2 imported, the
    // action is chosen for 2 books, 0 failures and a total of 2. When every file was cancelled,
    // the sheet goes quietly back to idle.
    m_batchTotal -= cancelled;
    if (m_batchTotal <= 0) {
        clearBusy();
        m_batchTotal = 0;
        m_batchIndex = 0;
        m_batchName.reset();
        emit changed();
        co_return;
    }
    // Chosen before the batch fields are reset, as it needs the total.
    const ImportBatchAction action = importBatchAction(int(books.size()), int(failures.size()), m_batchTotal);
    m_batchTotal = 0;
    m_batchIndex = 0;
    m_batchName.reset();
    switch (action) {
    case ImportBatchAction::openReader:
        land(books.first());
        break;
    case ImportBatchAction::confirmCount:
        emit closeRequested();
        emit messageRequested(AppLocalizations::of().text(L10n::booksImportedCount, books.size()), QString(), QString());
        break;
    case ImportBatchAction::singleError:
        showError(failures.first().first, false);
        break;
    case ImportBatchAction::partial:
    case ImportBatchAction::allFailed: {
        QStringList names;
        for (const auto &failure : failures)
            names << failure.second;
        clearBusy();
        m_bannerMessage = batchFailureMessage(AppLocalizations::of(), int(books.size()), names);
        m_bannerBookKey.reset();
        m_bannerLink.reset();
        emit changed();
        break;
    }
    }
}

void ImportSheetController::submitUrl()
{
    const QString link = m_urlText.trimmed();
    if (link.isEmpty() || busy())
        return;
    urlTask(link);
}

QCoro::Task<> ImportSheetController::urlTask(QString link)
{
    const std::shared_ptr<bool> alive = m_alive;
    LocalImportQueue &q = queue();
    setImporterTexts();
    m_busyFlow = QStringLiteral("url");
    m_bannerMessage.reset();
    m_bannerBookKey.reset();
    m_bannerLink.reset();
    m_progress = 0;
    // A link pasted here is the user's own act: it is queued without a further question.
    const QString id = q.enqueueUrl(link, epubDisplayNameForUrl(link));
    m_trackedTaskId = id;
    emit changed();
    // Even a link import can end on a locked comic, so it waits through settle as the files do.
    auto waiting = settle(id);
    const LocalImportTask task = co_await waiting;
    if (!*alive)
        co_return;
    m_trackedTaskId.reset();
    if (task.status == LocalImportStatus::done && task.book) {
        land(*task.book);
    } else if (task.status == LocalImportStatus::cancelled) {
        clearBusy();
        emit changed();
    } else {
        showError(task.error ? task.error : std::make_exception_ptr(UnsupportedFormatError()), true);
    }
}

QCoro::Task<LocalImportTask> ImportSheetController::settle(QString id)
{
    const std::shared_ptr<bool> alive = m_alive;
    LocalImportQueue &q = queue();
    auto waiting = q.waitFor(id);
    LocalImportTask task = co_await waiting;
    for (;;) {
        // Only a failure can lead to a password question; done and cancelled tasks go straight
        // back to the flow.
        if (!*alive || task.status != LocalImportStatus::failed)
            co_return task;
        const ComicEncryptedError *encrypted = task.errorAs<ComicEncryptedError>();
        if (!encrypted || !encrypted->locked)
            co_return task;
        m_passwordAnswer.reset();
        // Set before the signal, so that a view answering at once inside the handler clears it and
        // the loop below is skipped with the answer already stored.
        m_askingPassword = true;
        emit passwordRequested(task.displayName, encrypted->wrongPassword);
        // Bounded, so that a sheet closed while the dialog is up ends this wait too.
        while (m_askingPassword) {
            auto answer = signalWithin(this, &ImportSheetController::passwordAnswered, std::chrono::hours(1));
            co_await answer;
            if (!*alive)
                co_return task;
        }
        // Taking the answer out leaves none behind for the next question. No value means the user
        // cancelled, and the failed task is returned as the result.
        const std::optional<QString> password = std::exchange(m_passwordAnswer, std::nullopt);
        if (!password)
            co_return task;
        const std::optional<QString> next = q.unlock(task.id, *password);
        if (!next)
            co_return task;
        // The unlocked import replaces the failed one: follow it from the start.
        m_trackedTaskId = *next;
        m_progress = 0;
        emit changed();
        auto again = q.waitFor(*next);
        // Back to the top of the loop: a wrong password makes the new task fail on the same lock
        // and asks again.
        task = co_await again;
    }
}

void ImportSheetController::answerPassword(const QVariant &password)
{
    // An answer counts only while a question is open, so a second one from the same dialog is
    // ignored.
    if (!m_askingPassword)
        return;
    m_askingPassword = false;
    // A null or undefined value from the view is a cancel; anything else is taken as text.
    m_passwordAnswer = password.isNull() || !password.isValid() ? std::nullopt : std::optional<QString>(password.toString());
    emit passwordAnswered();
}

void ImportSheetController::showError(std::exception_ptr error, bool urlFlow)
{
    const ImportErrorCopy copy = importErrorCopy(AppLocalizations::of(), error, urlFlow);
    clearBusy();
    // The error's detail serves as the book key here, and its presence is what turns the banner's
    // action into "open".
    m_bannerBookKey = copy.detail;
    // The link is kept only for link errors, trimmed as it was when submitted, so the banner can
    // offer the browser.
    m_bannerLink = copy.urlFlow ? std::optional<QString>(m_urlText.trimmed()) : std::nullopt;
    m_bannerMessage = copy.message;
    emit changed();
}

QCoro::Task<> ImportSheetController::land(Book book)
{
    auto reading = readOpenBookAfterImport();
    const bool openAfter = co_await reading;
    // Encoding keeps the key a single path segment: a key "a/b" gives "/book/a%2Fb".
    const QString location = QStringLiteral("/book/") + QString::fromLatin1(QUrl::toPercentEncoding(book.bookKey));
    // The flow is idle again before the sheet is asked to close. The reader then opens directly or
    // is offered as the message's action, depending on the setting read above.
    clearBusy();
    emit changed();
    emit closeRequested();
    if (openAfter) {
        emit navigateRequested(location);
        co_return;
    }
    emit messageRequested(AppLocalizations::of().text(L10n::booksImportedTitle, book.displayTitle()),
                          AppLocalizations::of().text(L10n::readerOpen), location);
}

void ImportSheetController::pasteFromClipboard()
{
    if (busy())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        setUrlText(text);
}

void ImportSheetController::runBannerAction()
{
    const QString action = bannerAction();
    if (action == QLatin1String("open")) {
        emit closeRequested();
    } else if (action == QLatin1String("browser")) {
        // Opens the folder holding the failed link, or the link itself when no parent can be
        // derived. The link is present here, because "browser" is returned only when it is set.
        const QString address = parentDirUrl(*m_bannerLink).value_or(*m_bannerLink);
        emit closeRequested();
        emit navigateRequested(QStringLiteral("/discover/browser?url=")
                                               + QString::fromLatin1(QUrl::toPercentEncoding(address))
                                               + QStringLiteral("&epubOnly=true"));
    }
}

void ImportSheetController::closeAndOpen(const QString &location)
{
    // Navigation from the menu is refused during an import, so the sheet stays to show its
    // outcome.
    if (busy())
        return;
    emit closeRequested();
    emit navigateRequested(location);
}
