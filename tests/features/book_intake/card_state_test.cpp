/*
 * Checks what an import card shows for each stage of a task: its label, progress bar, buttons and
 * tone. A small helper builds a local task, and localImportCardState turns it, together with a
 * flag for a requested cancel, into a card state with English texts. For failed tasks the stored
 * exception picks the wording and the main action. A few checks at the end do the same for server
 * jobs, which have their own status type and function.
 */
#include "features/book_intake/data/import_jobs.h"
#include "features/book_intake/domain/import_card_state.h"
#include "features/books/domain/local_import_queue.h"
#include "l10n/localizations.h"

#include <gtest/gtest.h>

namespace {

// Leaves error and book unset; a case that needs one assigns it afterwards.
LocalImportTask task(LocalImportStatus status, double progress = 0, LocalImportKind kind = LocalImportKind::file)
{
    LocalImportTask t;
    t.id = QStringLiteral("li-1");
    t.status = status;
    t.progress = progress;
    t.kind = kind;
    return t;
}

TEST(ImportCards, LabelsBarsAndActionsFollowTheTask)
{
    const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    const ImportCardState queued = localImportCardState(*en, task(LocalImportStatus::queued), false);
    EXPECT_EQ(queued.label, QStringLiteral("WAITING IN QUEUE"));
    // Nothing can be measured while the task waits, so the bar is shown without a position, yet
    // cancelling is already possible.
    EXPECT_TRUE(queued.showBar && !queued.determinate && queued.canCancel && queued.spinning);

    // At exactly 0 the label says 0%, but the bar stays indeterminate until there is progress to
    // draw. 0.426 then rounds to 43% and makes it determinate.
    const ImportCardState starting = localImportCardState(*en, task(LocalImportStatus::running, 0), false);
    EXPECT_EQ(starting.label, QStringLiteral("IMPORTING · 0%"));
    EXPECT_FALSE(starting.determinate);
    const ImportCardState running = localImportCardState(*en, task(LocalImportStatus::running, 0.426), false);
    EXPECT_EQ(running.label, QStringLiteral("IMPORTING · 43%"));
    EXPECT_TRUE(running.determinate);

    // The cancel flag overrides the running state: the 0.4 already reached is no longer shown, and
    // a second cancel is not offered.
    const ImportCardState cancelling = localImportCardState(*en, task(LocalImportStatus::running, 0.4), true);
    EXPECT_EQ(cancelling.label, QStringLiteral("CANCELLING…"));
    EXPECT_FALSE(cancelling.determinate || cancelling.canCancel);
    EXPECT_TRUE(cancelling.showBar);

    // The flag is still true here, but a finished status wins over it, so the card doesn't stay at
    // "CANCELLING…".
    const ImportCardState cancelled = localImportCardState(*en, task(LocalImportStatus::cancelled), true);
    EXPECT_EQ(cancelled.label, QStringLiteral("CANCELLED"));
    EXPECT_EQ(cancelled.tone, QStringLiteral("muted"));
    EXPECT_EQ(cancelled.primaryLabel, QStringLiteral("Retry"));
    EXPECT_TRUE(cancelled.canDismiss && !cancelled.showBar);

    LocalImportTask failedLink = task(LocalImportStatus::failed, 0, LocalImportKind::url);
    failedLink.error = std::make_exception_ptr(UnsupportedFormatError());
    EXPECT_EQ(localImportCardState(*en, failedLink, false).label, QStringLiteral("That URL didn't return a supported book file."));
    // The same exception reads differently by task kind: a link is told what the URL returned, a
    // file which formats are accepted.
    failedLink.kind = LocalImportKind::file;
    EXPECT_EQ(localImportCardState(*en, failedLink, false).label,
              QStringLiteral("Only EPUB, PDF, TXT, MOBI, DOCX, CBZ/CBR and audiobooks (M4B, MP3) are supported."));
    // A failed task without a stored exception falls back to the general wording.
    EXPECT_EQ(localImportCardState(*en, task(LocalImportStatus::failed), false).label, QStringLiteral("Import failed"));

    // A comic that needs a password offers to unlock its kept copy; without a kept copy only a retry.
    LocalImportTask locked = task(LocalImportStatus::failed);
    // The first argument selects the wrong-password wording; the second describes the kept copy,
    // and having it is what turns the main action into "unlock".
    locked.error = std::make_exception_ptr(ComicEncryptedError(true, LockedComicFile{"/tmp/x", "x.cbz", "file", {}}));
    const ImportCardState unlock = localImportCardState(*en, locked, false);
    EXPECT_EQ(unlock.label, QStringLiteral("Wrong password for this comic."));
    EXPECT_EQ(unlock.primaryAction, QStringLiteral("unlock"));
    EXPECT_EQ(unlock.primaryLabel, QStringLiteral("Unlock"));
    EXPECT_TRUE(unlock.canDismiss);
    locked.error = std::make_exception_ptr(ComicEncryptedError(false));
    EXPECT_EQ(localImportCardState(*en, locked, false).primaryAction, QStringLiteral("retry"));

    LocalImportTask done = task(LocalImportStatus::done, 1);
    // The book must be given a value before its key can be written through the arrow.
    done.book = Book();
    done.book->bookKey = QStringLiteral("local-1");
    const ImportCardState added = localImportCardState(*en, done, false);
    EXPECT_EQ(added.label, QStringLiteral("ADDED TO LIBRARY"));
    EXPECT_EQ(added.primaryAction, QStringLiteral("ok"));
    EXPECT_EQ(added.primaryLabel, QStringLiteral("OK"));

    // A book already in the library is a failure like any other: its wording in red, then "Retry" and the
    // close icon; "OK" belongs to a book this task added, and the card carries no book to open.
    LocalImportTask duplicate = task(LocalImportStatus::failed);
    duplicate.error = std::make_exception_ptr(DuplicateBookError(QStringLiteral("local-9")));
    const ImportCardState there = localImportCardState(*en, duplicate, false);
    EXPECT_EQ(there.label, QStringLiteral("This book is already in your library."));
    EXPECT_EQ(there.tone, QStringLiteral("failed"));
    EXPECT_EQ(there.primaryAction, QStringLiteral("retry"));
    EXPECT_EQ(there.primaryLabel, QStringLiteral("Retry"));
    EXPECT_TRUE(there.canDismiss && !there.spinning && !there.showBar);
    // The exception names the existing book, local-9, but this task didn't add it, so the added
    // key stays empty. Code that opens the new book can rely on that difference.
    EXPECT_EQ(duplicate.addedBookKey(), QString());
    EXPECT_EQ(done.addedBookKey(), QStringLiteral("local-1"));

    EXPECT_EQ(serverImportCardState(*en, ImportJobStatus::failed, QString(), false).label, QStringLiteral("Import failed"));
    // A pending server job has its own label and doesn't share the "WAITING IN QUEUE" of a local
    // task.
    EXPECT_EQ(serverImportCardState(*en, ImportJobStatus::pending, QString(), false).label, QStringLiteral("AWAITING INTAKE"));
    // Even with the last argument true, a job that is done offers "ok".
    EXPECT_EQ(serverImportCardState(*en, ImportJobStatus::done, QString(), true).primaryAction, QStringLiteral("ok"));
}

} // namespace
