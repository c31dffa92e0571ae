/*
 * Drives the local import queue through its whole life: enqueueing, progress, cancel, retry,
 * dismiss, keeping files across runs and ending waits at exit. The queue runs over an importer
 * whose link downloads are faked, while file imports and the database are the real ones from the
 * fixture. Tests hold a work function on a gate, turn the event loop so that the queue can move
 * on, inspect the task by its id, then open the gate and await the result. Tests of a restart
 * build further queues over the same importer, so that what one queue wrote to the kept-imports
 * file is what the next one reads.
 */
#include "import_fixture.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/import_jobs_table.h"
#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "features/books/domain/local_import_queue.h"

#include "core/platform/signal_wait.h"
#include "support/wait_until.h"
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <tuple>
#include <sys/stat.h>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Lets a test decide when a work function goes on.
class Gate : public QObject
{
    Q_OBJECT
public:
    // The signal is not remembered: an open() that comes before the work function waits on the
    // gate is lost and the work never ends. Turn the loop until the task is running before calling
    // this.
    void open() { emit opened(); }
signals:
    void opened();
};

// A link import that "downloads" fixed bytes, or fails like an HTTP client until the link is cancelled.
class LinkImporter : public LocalBookImporter
{
public:
    using LocalBookImporter::LocalBookImporter;
    // What a successful link import hands to the real byte import. Set it before enqueueing a link
    // that is meant to succeed.
    QByteArray linkBytes;
    bool linkFails = false;
    // Checked before linkFails, so it wins when both are set.
    bool hangUntilCancelled = false;

    // Replaces the network part alone. The bytes still go through the base class's import, so
    // keys, duplicate checks and database rows are real for links too.
    QCoro::Task<Book> importFromUrl(QString url, CancelToken *token, ImportIsCancelled isCancelled,
                                    ImportOnProgress onProgress, QString origin, std::optional<QString> sourceUrl,
                                    ImportDownloadHooks hooks) override
    {
        if (hangUntilCancelled) {
            // A token cancelled before this point will not emit again, so waiting on it without
            // this check could hang the import.
            if (!token->isCancelled()) {
                auto cancelled = nextSignal(token, &CancelToken::cancelled);
                co_await cancelled;
            }
            // The interrupted download's own error, not a cancellation.
            throw HttpRequestError(HttpErrorKind::ConnectionError, RequestOptions{}, std::nullopt, "reset");
        }
        if (linkFails)
            throw HttpRequestError(HttpErrorKind::BadResponse, RequestOptions{}, std::nullopt, "403 for " + url);
        // The hook is optional. When the queue gives one, the bytes count as downloaded here, but
        // the import proper waits for its turn.
        if (hooks.awaitTurn) {
            auto turn = hooks.awaitTurn();
            co_await turn;
        }
        auto task = importFromBytes(linkBytes, isCancelled, onProgress, origin, sourceUrl);
        Book book = co_await task;
        co_return book;
    }
};

// A book with nothing but its key, enough to tell which work produced a result. It is not stored
// in the database.
Book bookNamed(const QString &key)
{
    Book b;
    b.bookKey = key;
    return b;
}

// The key is taken by value because the coroutine outlives the lambda call that starts it. The
// gate is a bare pointer and has to live until the work has ended or will no longer be resumed.
QCoro::Task<Book> waitThenBook(Gate *gate, QString key)
{
    auto opened = nextSignal(gate, &Gate::opened);
    co_await opened;
    co_return bookNamed(key);
}

// One pass may post events that need another pass, so the loop is turned five times. This gives
// queued steps a chance to run but waits for nothing: for work on other threads or on disk, use
// runTask or waitUntil.
void spin()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class ImportQueueTest : public ImportFixture
{
protected:
    ImportQueueTest() : m_links(db()), m_queue(m_links) {}
    // Declared before the queue, which is built on it: members are destroyed in reverse order, so
    // the importer is still there while the queue goes away.
    LinkImporter m_links;
    LocalImportQueue m_queue;
};

} // namespace

// Follows three works through one queue: A runs and finishes, B waits and then runs, C is
// cancelled before its turn. It then checks what the queue answers for ids it no longer holds or
// never held.
TEST_F(ImportQueueTest, RunsInOrderAndCancelsQueuedTasksAtOnce)
{
    Gate first, second;
    const QString a = m_queue.enqueueWork("A", LocalImportKind::file,
                                          [&](ImportOnProgress, ImportIsCancelled, CancelToken *) {
                                              return waitThenBook(&first, "a");
                                          });
    const QString b = m_queue.enqueueWork("B", LocalImportKind::file,
                                          [&](ImportOnProgress, ImportIsCancelled, CancelToken *) {
                                              return waitThenBook(&second, "b");
                                          });
    // C shares B's gate, but it is cancelled below before it can start, so opening that gate
    // settles B alone.
    const QString c = m_queue.enqueueWork("C", LocalImportKind::file,
                                          [&](ImportOnProgress, ImportIsCancelled, CancelToken *) {
                                              return waitThenBook(&second, "c");
                                          });
    EXPECT_TRUE(a.startsWith("li-"));
    EXPECT_NE(a, b);
    spin();
    EXPECT_EQ(m_queue.byId(a)->status, LocalImportStatus::running);
    EXPECT_EQ(m_queue.byId(b)->status, LocalImportStatus::queued);
    EXPECT_EQ(m_queue.byId(b)->progress, 0);

    // Nothing is running for C yet, so the cancel settles it within the call: the status is final
    // without a turn of the loop, and there is no "cancelling" stage in between.
    m_queue.cancel(c);
    EXPECT_EQ(m_queue.byId(c)->status, LocalImportStatus::cancelled);
    EXPECT_FALSE(m_queue.isCancelling(c));
    EXPECT_EQ(runTask(m_queue.waitFor(c)).status, LocalImportStatus::cancelled);

    // Both waits begin before A settles. They must each get the finished task, so one waiter does
    // not use up the result.
    auto w1 = m_queue.waitFor(a);
    auto w2 = m_queue.waitFor(a);
    first.open();
    const LocalImportTask done1 = runTask(w1);
    const LocalImportTask done2 = runTask(w2);
    EXPECT_EQ(done1.status, LocalImportStatus::done);
    EXPECT_EQ(done1.progress, 1.0);
    EXPECT_EQ(done1.book->bookKey, "a");
    EXPECT_EQ(done2.book, done1.book);
    // B starts after A has settled, and it must be waiting on its gate before second.open(), or
    // the signal would be missed.
    spin();
    EXPECT_EQ(m_queue.byId(b)->status, LocalImportStatus::running);
    second.open();
    EXPECT_EQ(runTask(m_queue.waitFor(b)).status, LocalImportStatus::done);
    EXPECT_EQ(m_queue.byId(c)->status, LocalImportStatus::cancelled);  // never started

    // Dismissing forgets the task. A wait on its id still ends, with a cancelled placeholder that
    // has an empty name, so a late caller does not hang.
    m_queue.dismiss(a);
    EXPECT_FALSE(m_queue.byId(a).has_value());
    const LocalImportTask gone = runTask(m_queue.waitFor(a));
    EXPECT_EQ(gone.status, LocalImportStatus::cancelled);
    EXPECT_EQ(gone.displayName, "");
    // An id the queue never gave out gets the same kind of placeholder, carrying the id that was
    // asked for, while a retry of it yields no new id.
    EXPECT_EQ(runTask(m_queue.waitFor("never")).id, "never");
    EXPECT_FALSE(m_queue.retry("never").has_value());
}

TEST_F(ImportQueueTest, ARetriedFileIsReadAgainFromTheStart)
{
    const QString id = m_queue.enqueueFile(ImportFile::fromPath(picked("a.epub", smallEpub())));
    const LocalImportTask done = runTask(m_queue.waitFor(id));
    ASSERT_EQ(done.status, LocalImportStatus::done) << done.errorText().toStdString();
    EXPECT_EQ(done.displayName, "a.epub");
    // A finished task can be retried as well. retry() returns the id of a new task, and that is
    // the one to wait for.
    const LocalImportTask again = runTask(m_queue.waitFor(*m_queue.retry(id)));
    // The whole file again, so the same key: a duplicate, not a broken partial copy.
    ASSERT_NE(again.errorAs<DuplicateBookError>(), nullptr) << again.errorText().toStdString();
}

// Separates storing progress from announcing it: each report updates the task, but small moves
// within a step do not emit changed.
TEST_F(ImportQueueTest, ProgressNotifiesOnlyOnSteps)
{
    Gate gate;
    ImportOnProgress report;
    const QString id = m_queue.enqueueWork("P", LocalImportKind::file,
                                           [&](ImportOnProgress onProgress, ImportIsCancelled, CancelToken *) {
                                               // Keeps the queue's callback so that the test can
                                               // report from outside the work function. It is empty
                                               // until the work has started, hence the spin()
                                               // before its first use.
                                               report = onProgress;
                                               return waitThenBook(&gate, "p");
                                           });
    spin();
    // Created after the start, so the notifications for queueing and starting are not counted.
    QSignalSpy changes(&m_queue, &LocalImportQueue::changed);
    report(0.50);
    report(0.505);
    report(0.509);
    // 0.50 is announced. 0.505 and 0.509 lie less than 0.01 above it, so they stay silent, yet the
    // stored value has moved on to 0.509.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_DOUBLE_EQ(m_queue.byId(id)->progress, 0.509);
    report(0.9999);
    report(1.0);
    // 0.9999 makes the second notification and 1.0 the third, although they are just 0.0001 apart:
    // reaching the end is announced however small the last move is.
    EXPECT_EQ(changes.count(), 3);
    report(7);  // clamped
    EXPECT_EQ(m_queue.byId(id)->progress, 1.0);
    // Lets the work finish while the local gate and the captured variables still exist, since the
    // queue outlives them.
    gate.open();
    runTask(m_queue.waitFor(id));
}

// The fake download answers a cancel with a connection error, as an interrupted request would. The
// queue has to settle the task by the fact that a cancel was asked for, not by the type of the
// error.
TEST_F(ImportQueueTest, ACancelledRunningDownloadIsCancelledNotFailed)
{
    m_links.hangUntilCancelled = true;
    const QString id = m_queue.enqueueUrl("https://example.org/a.epub", "a.epub");
    spin();
    ASSERT_EQ(m_queue.byId(id)->status, LocalImportStatus::running);
    EXPECT_EQ(m_queue.byId(id)->kind, LocalImportKind::url);
    QSignalSpy changes(&m_queue, &LocalImportQueue::changed);
    m_queue.cancel(id);
    // Either state is right here: the download may still be unwinding, or it may have ended within
    // the cancel() call.
    EXPECT_TRUE(m_queue.isCancelling(id) || m_queue.byId(id)->isTerminal());
    const LocalImportTask task = runTask(m_queue.waitFor(id));
    EXPECT_EQ(task.status, LocalImportStatus::cancelled);
    // The connection error is dropped, so a cancelled task shows no failure text.
    EXPECT_FALSE(task.error);
    EXPECT_GE(changes.count(), 2);  // the request, then the settling
}

// The first run stores the book, so the second finds the same bytes and therefore the same key.
// The retry itself is accepted, and the refusal comes from the import.
TEST_F(ImportQueueTest, RetryingADoneLinkFailsAsADuplicate)
{
    m_links.linkBytes = smallEpub();
    const QString id = m_queue.enqueueUrl("https://example.org/a.epub", "a.epub");
    const LocalImportTask done = runTask(m_queue.waitFor(id));
    ASSERT_EQ(done.status, LocalImportStatus::done) << done.errorText().toStdString();

    // Capturing starts after the first import, so the log line looked for below comes from the
    // retry.
    LogCapture log;
    const std::optional<QString> again = m_queue.retry(id);
    ASSERT_TRUE(again.has_value());
    // A retry replaces the task: the old id is gone at once and the new one carries the same link.
    EXPECT_FALSE(m_queue.byId(id).has_value());
    const LocalImportTask failed = runTask(m_queue.waitFor(*again));
    EXPECT_EQ(failed.status, LocalImportStatus::failed);
    ASSERT_NE(failed.errorAs<DuplicateBookError>(), nullptr);
    EXPECT_EQ(failed.errorAs<DuplicateBookError>()->bookKey, done.book->bookKey);
    EXPECT_EQ(failed.url, QString("https://example.org/a.epub"));
    EXPECT_TRUE(log.contains("[LocalImportQueue] import " + *again + " failed: DuplicateBookError("));
}

TEST_F(ImportQueueTest, AFailedLinkFallsBackToTheWebViewOnlyWhenOneIsGiven)
{
    m_links.linkFails = true;
    // Without a fallback the HTTP error is the task's final result.
    const QString plain = m_queue.enqueueUrl("https://example.org/a.epub", "a.epub");
    const LocalImportTask failed = runTask(m_queue.waitFor(plain));
    EXPECT_EQ(failed.status, LocalImportStatus::failed);
    EXPECT_NE(failed.errorAs<HttpRequestError>(), nullptr);

    QString asked;
    const QByteArray bytes = smallEpub();
    WebViewFallback fallback = [&](const QString &url) -> std::optional<QCoro::Task<QByteArray>> {
        asked = url;
        // The bytes go in as a parameter, not a capture. This inner lambda is a temporary that is
        // gone once the task is returned, while a parameter is copied into the coroutine and lasts
        // as long as it does.
        return [](QByteArray b) -> QCoro::Task<QByteArray> { co_return b; }(bytes);
    };
    LogCapture log;
    // linkFails is still set, so the direct download fails again and the book can come from the
    // fallback alone. The origin given here must reach the stored row by that route too.
    const QString viaView = m_queue.enqueueUrl("https://example.org/a.epub", "a.epub", "catalog", std::nullopt, fallback);
    const LocalImportTask done = runTask(m_queue.waitFor(viaView));
    ASSERT_EQ(done.status, LocalImportStatus::done) << done.errorText().toStdString();
    EXPECT_EQ(asked, "https://example.org/a.epub");
    EXPECT_EQ(bookRows().value(0).origin, "catalog");
    EXPECT_TRUE(log.contains("— retry via WebView"));
}

// Works queued as they are run one after another whatever their kind: each starts only when the one before it
// has settled, in the order they were queued.
TEST_F(ImportQueueTest, WorksRunOneAfterAnotherWhateverTheirKind)
{
    Gate link, file;
    const QString slow = m_queue.enqueueWork("slow.epub", LocalImportKind::url,
                                             [&](ImportOnProgress, ImportIsCancelled, CancelToken *) {
                                                 return waitThenBook(&link, "slow");
                                             });
    const QString first = m_queue.enqueueWork("one.epub", LocalImportKind::file,
                                              [&](ImportOnProgress, ImportIsCancelled, CancelToken *) {
                                                  return waitThenBook(&file, "one");
                                              });
    // This work needs no gate and would finish as soon as it started, so finding it still queued
    // below shows that it has not been started.
    const QString second = m_queue.enqueueWork("two.epub", LocalImportKind::url,
                                               [](ImportOnProgress, ImportIsCancelled, CancelToken *) -> QCoro::Task<Book> {
                                                   co_return bookNamed("two");
                                               });
    spin();
    EXPECT_EQ(m_queue.byId(slow)->status, LocalImportStatus::running);
    EXPECT_EQ(m_queue.byId(first)->status, LocalImportStatus::queued);
    EXPECT_EQ(m_queue.byId(first)->progress, 0.0);
    EXPECT_EQ(m_queue.byId(second)->status, LocalImportStatus::queued);
    link.open();
    EXPECT_EQ(runTask(m_queue.waitFor(slow)).status, LocalImportStatus::done);
    // Gives the next work time to start and to wait on its gate before file.open() is called.
    spin();
    EXPECT_EQ(m_queue.byId(first)->status, LocalImportStatus::running);
    EXPECT_EQ(m_queue.byId(second)->status, LocalImportStatus::queued);
    file.open();
    EXPECT_EQ(runTask(m_queue.waitFor(first)).status, LocalImportStatus::done);
    EXPECT_EQ(runTask(m_queue.waitFor(second)).status, LocalImportStatus::done);
}

namespace {

// The names in the kept-imports file, in order.
QStringList keptNames(const LocalImportQueue &queue)
{
    QFile file(queue.keptFilePath());
    QStringList names;
    // A file that is missing or cannot be opened reads as an empty list, so an empty result does
    // not prove that the file exists.
    if (!file.open(QIODevice::ReadOnly))
        return names;
    // The expected shape is an object whose "files" array holds objects with a "name". Anything
    // missing on the way turns into an empty value instead of an error.
    for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).object().value("files").toArray())
        names << entry.toObject().value("name").toString();
    return names;
}

// Gives each row as name=status in insertion order, such as "server.epub=processing". A row
// without a source name starts with the equals sign.
QStringList importJobRows(AppDatabase &db)
{
    return runTask(db.run([](SqlConnection &conn) {
        QStringList rows;
        for (const ImportJobLocal &row : conn.selectRows(ImportJobsTable(), QStringLiteral("SELECT * FROM import_jobs ORDER BY rowid")))
            rows << row.sourceName.value_or(QString()) + u'=' + row.status;
        return rows;
    }));
}

} // namespace

// Files kept until imported survive a quit before their turn: the next run queues them again, in their order and
// ahead of what it is given itself; a kept file that is gone by then is dropped. Each row goes once its task
// settles, so nothing comes back twice.
TEST_F(ImportQueueTest, KeptFilesSurviveAQuitAndComeBackInOrder)
{
    QStringList paths;
    // Each file is built from its own name, so the contents differ and the later imports do not
    // refuse one another as duplicates.
    for (const QString &name : {QStringLiteral("a.epub"), QStringLiteral("b.epub"), QStringLiteral("c.epub"), QStringLiteral("d.epub")})
        paths << picked(name, smallEpub(name));
    {
        // A queue of its own in an inner scope: its destruction plays the part of the quit.
        LocalImportQueue first(m_links);
        Gate never;
        // Holds the turn for the whole scope, so the files after it are still queued when the
        // queue is destroyed.
        first.enqueueWork("busy", LocalImportKind::file, [&](ImportOnProgress, ImportIsCancelled, CancelToken *) {
            return waitThenBook(&never, "busy");
        });
        QStringList ids;
        for (const QString &path : paths)
            ids << first.enqueueFile(ImportFile::fromPath(path), ImportKeep::untilImported);
        const QString notKept = first.enqueueFile(ImportFile::fromPath(picked("e.epub", smallEpub("e"))));
        first.cancel(ids[2]); // c: cancelled, not to come back
        // whenKept() ends once the writes are decided and names the paths that could not be kept.
        // The file that was not asked to be kept is passed too and is not reported as a failure.
        EXPECT_EQ(runTask(first.whenKept(ids + QStringList{notKept})), QStringList());
        EXPECT_EQ(keptNames(first), (QStringList{"a.epub", "b.epub", "d.epub"}));
        EXPECT_EQ(importJobRows(db()), QStringList()) << "the server jobs' table holds none of them";
    } // the quit, with "busy" still running and the rest waiting
    // b.epub vanishes between the two runs, after it was listed as kept.
    QFile::remove(paths[1]);

    LogCapture log;
    LocalImportQueue next(m_links);
    // Resuming is started but not awaited before the new file is handed over. The kept files must
    // still come ahead of it, even if reading them back takes longer than this call.
    auto resuming = next.resumeKept();
    const QString given = next.enqueueFile(ImportFile::fromPath(picked("f.epub", smallEpub("f"))), ImportKeep::untilImported);
    // Four files were to be kept: c was cancelled and b is gone, which leaves a and d.
    EXPECT_EQ(runTask(resuming), 2);
    QStringList order;
    for (const LocalImportTask &task : next.tasks())
        order << task.displayName;
    EXPECT_EQ(order, (QStringList{"a.epub", "d.epub", "f.epub"}));
    EXPECT_TRUE(log.contains("[LocalImportQueue] a kept import is gone: " + paths[1]));
    // f.epub is last in the queue, so once it has settled the two resumed files have settled as
    // well.
    EXPECT_EQ(runTask(next.waitFor(given)).status, LocalImportStatus::done);
    for (const LocalImportTask &task : next.tasks())
        EXPECT_EQ(task.status, LocalImportStatus::done) << task.displayName.toStdString();
    // The kept list is polled because its last entry may be taken out after the wait on the task
    // has ended.
    EXPECT_TRUE(waitUntil([&] { return keptNames(next).isEmpty(); })) << keptNames(next).join(", ").toStdString();
}

// A kept file that fails for good at once (a pipe is never opened) leaves the kept list as it settles: the next
// start finds nothing of it.
TEST_F(ImportQueueTest, AKeptFileThatFailsAtOnceLeavesTheKeptList)
{
    // A real file is made first just to learn the fixture's directory. The pipe is then placed
    // beside it.
    const QString pipe = QFileInfo(picked("x.epub", "x")).absolutePath() + "/pipe.epub";
    // Nothing ever writes to this pipe, so an ordinary open for reading would block. The import
    // has to tell from the file's type that it must not open it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString id = m_queue.enqueueFile(ImportFile::fromPath(pipe), ImportKeep::untilImported);
    const LocalImportTask task = runTask(m_queue.waitFor(id));
    EXPECT_EQ(task.status, LocalImportStatus::failed);
    EXPECT_TRUE(task.errorAs<NotRegularFileError>());
    EXPECT_EQ(keptNames(m_queue), QStringList());
}

// A database from an older version holds the kept files as "queued" rows of the server jobs' table: the first
// start moves them, once, into the kept-imports file after what it already lists and ahead of this run's files,
// and deletes those rows; the server's own rows stay.
TEST_F(ImportQueueTest, OlderKeptRowsMoveOnceIntoTheKeptFile)
{
    const QString listed = picked("listed.epub", smallEpub("Listed"));
    const QString old1 = picked("old 1.epub", smallEpub("Old1"));
    const QString old2 = picked("old2.epub", smallEpub("Old2"));
    {
        // The earlier run: it puts listed.epub into the kept-imports file and goes away with the
        // file still waiting behind "busy".
        LocalImportQueue before(m_links);
        Gate never;
        before.enqueueWork("busy", LocalImportKind::file, [&](ImportOnProgress, ImportIsCancelled, CancelToken *) {
            return waitThenBook(&never, "busy");
        });
        before.enqueueFile(ImportFile::fromPath(listed), ImportKeep::untilImported);
    }
    runTask(db().run([&](SqlConnection &conn) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The server's row sits between the two old ones, so the move has to pick rows out instead
        // of taking a block. Of the values given here, the id alone is made from the file's path,
        // as the source name holds just the file name.
        for (const auto &[id, status, name] : {std::tuple{LocalImportQueue::keptJobId(old1), "queued", "old 1.epub"},
                                               std::tuple{QString("srv-1"), "processing", "server.epub"},
                                               std::tuple{LocalImportQueue::keptJobId(old2), "queued", "old2.epub"}})
            conn.execute(ImportJobsTable().insertOrIgnore(
                ImportJobsCompanion::insert(id, QString::fromLatin1(status), now, now).withSourceName(QString::fromLatin1(name))));
        return 0;
    }));

    LocalImportQueue next(m_links);
    Gate never;
    // Keeps the resumed files from being imported, which would take them off the kept list before
    // it is compared.
    next.enqueueWork("busy", LocalImportKind::file, [&](ImportOnProgress, ImportIsCancelled, CancelToken *) {
        return waitThenBook(&never, "busy");
    });
    auto resuming = next.resumeKept();
    next.enqueueFile(ImportFile::fromPath(picked("new.epub", smallEpub("New"))), ImportKeep::untilImported);
    // One file already listed plus two moved rows. The file enqueued by this run is not counted.
    EXPECT_EQ(runTask(resuming), 3);
    EXPECT_EQ(keptNames(next), (QStringList{"listed.epub", "old 1.epub", "old2.epub", "new.epub"}));
    EXPECT_EQ(importJobRows(db()), QStringList{"server.epub=processing"});
    QStringList order;
    for (const LocalImportTask &task : next.tasks())
        order << task.displayName;
    // "busy" was queued before the resume and stays first. The resumed files go ahead of new.epub,
    // not ahead of everything.
    EXPECT_EQ(order, (QStringList{"busy", "listed.epub", "old 1.epub", "old2.epub", "new.epub"}));
}

// A file whose row the database refuses (it is closing as the run ends) is not said to be safe: its path is
// named, so that the later start that handed it over hands it to the next copy. Handed over again, a file still
// queued is the same task, and its row is tried again.
TEST_F(ImportQueueTest, AKeptFileWhoseRowIsRefusedIsNamedAndQueuedOnce)
{
    Gate never;
    // Keeps both files queued throughout, since handing a path over again returns the same task
    // while that task is still waiting.
    m_queue.enqueueWork("busy", LocalImportKind::file, [&](ImportOnProgress, ImportIsCancelled, CancelToken *) {
        return waitThenBook(&never, "busy");
    });
    const QString safe = picked("safe.epub", smallEpub("Safe"));
    const QString late = picked("late.epub", smallEpub("Late"));
    const QString safeId = m_queue.enqueueFile(ImportFile::fromPath(safe), ImportKeep::untilImported);
    // Waits until safe.epub has been written, so that the sabotage below affects the later file
    // alone.
    EXPECT_EQ(runTask(m_queue.whenKept({safeId})), QStringList());

    // The kept-imports file can no longer be replaced.
    ASSERT_TRUE(QFile::remove(m_queue.keptFilePath()));
    // A directory now stands where the file was, so a write that puts a file at that path fails.
    ASSERT_TRUE(QDir().mkpath(m_queue.keptFilePath()));
    LogCapture log;
    const QString lateId = m_queue.enqueueFile(ImportFile::fromPath(late), ImportKeep::untilImported);
    // safe.epub is not named, because its own write had succeeded earlier. The answer is given per
    // file, by the path and not by the task's id.
    EXPECT_EQ(runTask(m_queue.whenKept({safeId, lateId})), QStringList{late});
    EXPECT_TRUE(log.contains("[LocalImportQueue] could not keep late.epub for a later start: "))
        << log.lines().join("\n").toStdString();
    EXPECT_EQ(m_queue.enqueueFile(ImportFile::fromPath(late), ImportKeep::untilImported), lateId);
    EXPECT_EQ(m_queue.enqueueFile(ImportFile::fromPath(safe), ImportKeep::untilImported), safeId);
    // "busy", safe.epub and late.epub: handing the two files over again added no task.
    EXPECT_EQ(m_queue.tasks().size(), 3);
    EXPECT_EQ(runTask(m_queue.whenKept({lateId})), QStringList{late}) << "written again, refused again";
}

// Each refusal of a book already in the library is a task of its own that stays, failed, until it is dismissed
// or retried: a later refusal of the same book leaves the earlier cards where they are.
TEST_F(ImportQueueTest, EveryRefusalOfTheSameBookStaysUntilDismissed)
{
    const QString path = picked("same.epub", smallEpub("Same"));
    const QString added = m_queue.enqueueFile(ImportFile::fromPath(path));
    ASSERT_EQ(runTask(m_queue.waitFor(added)).status, LocalImportStatus::done);
    QStringList ids{added};
    // Each round waits for its refusal before the next one, so every task here is settled, and
    // none is merged with an earlier one as a file still queued would be.
    for (int i = 0; i < 3; ++i) {
        ids << m_queue.enqueueFile(ImportFile::fromPath(path));
        ASSERT_NE(runTask(m_queue.waitFor(ids.last())).errorAs<DuplicateBookError>(), nullptr);
    }
    const auto taskIds = [this] {
        QStringList now;
        for (const LocalImportTask &task : m_queue.tasks())
            now << task.id;
        return now;
    };
    EXPECT_EQ(taskIds(), ids);
    m_queue.dismiss(ids[1]);
    // ids[1] is the first refusal. Removing it leaves the original import and the two later
    // refusals in their old order.
    EXPECT_EQ(taskIds(), (QStringList{ids[0], ids[2], ids[3]}));
}

#include "import_queue_test.moc"

// At the end of the run every wait still on ends with the cancelled placeholder while the loop turns (a file
// handed over just before the quit was waited for past the last turn); a settled task still answers as itself.
TEST_F(ImportQueueTest, TheEndOfTheRunEndsTheWaitsStillOn)
{
    // Never opened, so the pending work cannot finish by itself and its wait can end only through
    // endWaitsForExit().
    Gate never;
    const QString done = m_queue.enqueueWork("Done", LocalImportKind::file,
                                             [](ImportOnProgress, ImportIsCancelled, CancelToken *) -> QCoro::Task<Book> {
                                                 co_return bookNamed("done");
                                             });
    // The first task has to be settled before the exit, as it is the one that must still answer
    // with its real result.
    ASSERT_TRUE(waitUntil([&] { return m_queue.byId(done)->isTerminal(); }));
    const QString pending = m_queue.enqueueWork("Pending", LocalImportKind::file,
                                                [&](ImportOnProgress, ImportIsCancelled, CancelToken *) {
                                                    return waitThenBook(&never, "pending");
                                                });
    auto waiting = m_queue.waitFor(pending);
    spin();
    ASSERT_FALSE(waiting.isReady());

    m_queue.endWaitsForExit();
    // Delivers the queued calls already posted in this thread and nothing else, so the wait must
    // end by those alone, without a full turn of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // Has to stop the test on failure: running a task that is not ready would wait on a gate
    // nobody opens.
    ASSERT_TRUE(waiting.isReady());
    EXPECT_EQ(runTask(waiting).status, LocalImportQueue::placeholder(pending).status);
    EXPECT_EQ(runTask(m_queue.waitFor(done)).status, LocalImportStatus::done);
    // A wait begun after the end is ready at once, since no later turn of the loop can be counted
    // on to finish it.
    auto later = m_queue.waitFor(pending);
    EXPECT_TRUE(later.isReady());
}
