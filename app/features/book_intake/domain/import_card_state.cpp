/*
 * Turns the state of an import into what its card shows, with one function for local import tasks
 * and one for server jobs. Both start from a default ImportCardState, in which nothing spins and
 * no action is offered, and set just what the status calls for. toMap hands the same fields out
 * under their names. The functions read their arguments and keep nothing, so a card has to be
 * computed again when its task changes.
 */
#include "features/book_intake/domain/import_card_state.h"

#include "features/book_intake/data/import_jobs.h"
#include "features/book_intake/domain/import_error_copy.h"
#include "features/books/domain/local_import_queue.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/common.h"

#include <cmath>

QVariantMap ImportCardState::toMap() const
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("tone"), tone},
            {QStringLiteral("spinning"), spinning},
            {QStringLiteral("showBar"), showBar},
            {QStringLiteral("determinate"), determinate},
            {QStringLiteral("progress"), progress},
            {QStringLiteral("canCancel"), canCancel},
            {QStringLiteral("primaryAction"), primaryAction},
            {QStringLiteral("primaryLabel"), primaryLabel},
            {QStringLiteral("canDismiss"), canDismiss}};
}

ImportCardState localImportCardState(const AppLocalizations &catalogue, const LocalImportTask &task, bool cancelling,
                                     const QString &waitingBehind, int downloadsFull)
{
    ImportCardState state;
    const bool live = task.status == LocalImportStatus::queued || task.status == LocalImportStatus::running;
    // A cancel request counts only while the task is live; once it has ended, its outcome is shown
    // even if the flag is still set.
    const bool isCancelling = cancelling && live;
    state.spinning = live;
    state.showBar = live;
    state.progress = std::clamp(task.progress, 0.0, 1.0);
    // Cancelling outranks waiting, and waiting outranks downloading, so a task that is held back
    // shows no percent even when received is set.
    const bool waiting = live && !isCancelling && (!waitingBehind.isEmpty() || downloadsFull > 0);
    // While it downloads, the bar and the percent are the bytes received.
    const bool downloading = task.status == LocalImportStatus::running && task.received && !waiting;
    if (downloading)
        state.progress = std::clamp(*task.received, 0.0, 1.0);
    // A running task with 0.426 received gets a determinate bar at 0.426 and a label of 43
    // percent, whatever task.progress says. At exactly zero the moving bar stays, as there is no
    // advance to show yet.
    state.determinate = task.status == LocalImportStatus::running && !isCancelling && !waiting
                        && (downloading ? *task.received > 0 : task.progress > 0);
    state.canCancel = live && !isCancelling;
    // The flags have to be tested before the bare status: a cancelling or waiting task is still
    // queued or running, and would otherwise get that status's plain label.
    if (isCancelling) {
        state.label = catalogue.text(L10n::booksImportCancelling);
        state.tone = QStringLiteral("accent");
    } else if (waiting) {
        state.label = waitingBehind.isEmpty() ? catalogue.text(L10n::booksImportQueuedForDownload, qint64(downloadsFull))
                                              : catalogue.text(L10n::booksImportQueuedBehind, waitingBehind);
        state.tone = QStringLiteral("accent");
    } else if (task.status == LocalImportStatus::queued) {
        state.label = catalogue.text(L10n::booksImportQueued);
        state.tone = QStringLiteral("accent");
    } else if (downloading) {
        state.label = catalogue.text(L10n::booksDownloadingProgress, qint64(std::lround(state.progress * 100)));
        state.tone = QStringLiteral("accent");
    } else if (task.status == LocalImportStatus::running) {
        state.label = catalogue.text(L10n::booksImportProgressPct, qint64(std::lround(task.progress * 100)));
        state.tone = QStringLiteral("accent");
    } else if (task.status == LocalImportStatus::done) {
        state.label = catalogue.text(L10n::booksStatusAddedToLibrary);
        state.tone = QStringLiteral("added");
    } else if (task.status == LocalImportStatus::failed) {
        // The wording that names the server comes first, but exists only for a task with a peer
        // and for certain transfer errors. Otherwise the error's own copy is used, and the general
        // text when the task failed without an error.
        const std::optional<QString> server =
            task.peer ? serverTransferFailureText(catalogue, task.error, *task.peer) : std::nullopt;
        state.label = server  ? *server
                      : task.error ? importErrorCopy(catalogue, task.error, task.kind == LocalImportKind::url).message
                                   : catalogue.text(L10n::booksImportFailed);
        state.tone = QStringLiteral("failed");
    } else {
        state.label = catalogue.text(L10n::booksImportCancelled);
        state.tone = QStringLiteral("muted");
    }
    if (!live) {
        state.canDismiss = true;
        const ComicEncryptedError *encrypted =
            task.status == LocalImportStatus::failed ? task.errorAs<ComicEncryptedError>() : nullptr;
        // The key decides here, not the status: a finished task without one is offered unlock or
        // retry, so a cancelled import can be started again from its card.
        if (!task.addedBookKey().isEmpty()) {
            state.primaryAction = QStringLiteral("ok");
            state.primaryLabel = catalogue.text(L10n::commonOk);
        } else if (encrypted && encrypted->locked) {
            // The kept copy is tried again with a password; a plain retry would only fail the same way.
            state.primaryAction = QStringLiteral("unlock");
            state.primaryLabel = catalogue.text(L10n::booksComicPasswordUnlock);
        } else {
            state.primaryAction = QStringLiteral("retry");
            state.primaryLabel = catalogue.text(L10n::commonRetry);
        }
    }
    return state;
}

ImportCardState serverImportCardState(const AppLocalizations &catalogue, ImportJobStatus status, const QString &errorText,
                                      bool hasBook)
{
    ImportCardState state;
    // No case sets determinate, canCancel or canDismiss, so a server card has the moving bar while
    // the job is pending or processing, and offers neither cancel nor dismiss in any status.
    switch (status) {
    case ImportJobStatus::pending:
        state.label = catalogue.text(L10n::booksStatusAwaitingIntake);
        state.tone = QStringLiteral("accent");
        state.spinning = state.showBar = true;
        break;
    case ImportJobStatus::processing:
        state.label = catalogue.text(L10n::booksStatusCataloguing);
        state.tone = QStringLiteral("accent");
        state.spinning = state.showBar = true;
        break;
    case ImportJobStatus::done:
        state.label = catalogue.text(L10n::booksStatusAddedToLibrary);
        state.tone = QStringLiteral("added");
        // A job that is done without a book keeps the empty action, so its card has the label
        // alone.
        if (hasBook) {
            state.primaryAction = QStringLiteral("ok");
            state.primaryLabel = catalogue.text(L10n::commonOk);
        }
        break;
    case ImportJobStatus::failed:
        state.label = errorText.isEmpty() ? catalogue.text(L10n::booksImportFailed) : errorText;
        state.tone = QStringLiteral("failed");
        state.primaryAction = QStringLiteral("retry");
        state.primaryLabel = catalogue.text(L10n::commonRetry);
        break;
    }
    return state;
}
