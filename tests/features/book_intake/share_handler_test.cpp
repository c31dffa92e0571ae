/*
 * Checks what the share handler does with text, links and files that reach the app from outside.
 * The handler works on a real import queue, while its surroundings are a fake that writes each
 * navigation, message and question into one list of strings, so a single comparison covers content
 * and order. Duplicate windows, polling and time limits run on a fake clock that moves when a test
 * advances it. Coroutines and imports still need the real event loop, which settle(),
 * settleUntil() and runTask() drive. A test that hands over the same thing again must first move
 * the clock past ten seconds, or the repeat is dropped.
 */
#include "core/logging/log.h"
#include "core/router/route_table.h"
#include "features/book_intake/data/share_import_handler.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/domain/local_import_queue.h"
#include "features/books/import/import_fixture.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/discover.h"
#include "l10n/localizations.h"
#include "support/fake_clock.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Stands in for the app's windows and routes. By default onboarding is done, the navigator is
// ready and a download question is answered with no; tests flip the public fields to change that,
// even while the handler is waiting.
class FakeEnvironment : public ShareImportEnvironment
{
public:
    bool onboardingCompleted() const override { return onboarded; }
    bool navigatorReady() const override { return ready; }
    void closePopups() override { events << QStringLiteral("close popups"); }
    void showMessage(const QString &message) override { events << QStringLiteral("message ") + message; }
    void push(const QString &location) override { events << QStringLiteral("push ") + location; }
    void go(const QString &location) override { events << QStringLiteral("go ") + location; }
    void openBooksShelf() override { events << QStringLiteral("books"); }
    void openAddNovel(const QString &url) override { events << QStringLiteral("add novel ") + url; }
    // The third argument is not written down, so these events prove the id and the title but
    // nothing about the author.
    void openGutenbergBook(int id, const QString &title, const std::optional<QString> &) override
    {
        events << QStringLiteral("gutenberg %1 %2").arg(id).arg(title);
    }
    // Without a clock the lookup fails with "offline". As this is a coroutine, the exception is
    // kept in the task and reaches the handler when it awaits the answer.
    QCoro::Task<std::optional<std::pair<QString, std::optional<QString>>>> gutenbergDetails(int) override
    {
        if (!detailsClock)
            throw std::runtime_error("offline");
        auto answering = detailsClock->delay(detailsDelay);
        co_await answering;
        co_return std::pair<QString, std::optional<QString>>(QStringLiteral("Frankenstein"), QStringLiteral("Mary Shelley"));
    }
    void followOwnLink(const QUrl &uri) override { events << QStringLiteral("own ") + uri.toString(); }
    QCoro::Task<bool> confirmDownload(const QString &name, const QString &host) override
    {
        // The question is noted before it is answered, so a test can see that it was asked even
        // when the answer is no.
        events << QStringLiteral("confirm ") + name + QStringLiteral(" from ") + host;
        co_return accept;
    }
    QString nothingToImportText() const override { return QStringLiteral("nothing"); }
    // Real English texts are used here and for the drop notice, so the expected messages in the
    // tests follow the translation; the text for nothing to import is a fixed word.
    QString queuedText(const QString &name) const override { return en->text(L10n::discoverEpubQueued, name); }
    QString dropNotice(const DroppedPaths &split) const override { return dropNoticeText(*en, split); }

    bool onboarded = true;
    bool ready = true;
    bool accept = false;
    // When set, the catalogue answers with the details after `detailsDelay` on this clock.
    Clock *detailsClock = nullptr;
    std::chrono::milliseconds detailsDelay{0};
    QStringList events;
    std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
};

// The handler takes the queue, the clock, the environment and the pending store, so it is declared
// after them: it is built last and destroyed first.
class ShareHandler : public ImportFixture
{
protected:
    // Several passes, because a resumed coroutine may post further events. It does not wait for
    // work that has posted nothing yet; for that the tests use settleUntil or runTask.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Each file gets the same text whatever its name, even a picture's. A test that needs a
    // further new book in the library writes its own text through picked().
    QString file(const QString &name)
    {
        return picked(name, "Chapter One\n\nA short story that was handed over by another program.\n");
    }

    LogCapture m_log;
    FakeClock m_clock;
    // A real queue on the fixture's importer, so tasks that a test waits for go through a full
    // import.
    LocalImportQueue m_queue{importer()};
    FakeEnvironment m_env;
    PendingShareStore m_pending;
    ShareImportHandler m_handler{m_queue, m_clock, m_env, m_pending};
};

TEST_F(ShareHandler, TheSameShareWithinTenSecondsIsActedOnOnce)
{
    const SharedContent title{std::nullopt, QStringLiteral("The Name of the Wind"), std::nullopt, std::nullopt};
    m_handler.handle(title);
    // Exactly ten seconds still counts as a repeat. The third share comes 11 seconds after the
    // first but one second after the dropped one and is acted on, so a dropped share does not
    // restart the window.
    m_clock.advance(std::chrono::seconds(10));
    m_handler.handle(title);
    m_clock.advance(std::chrono::seconds(1));
    m_handler.handle(title);
    EXPECT_EQ(m_env.events.count(QStringLiteral("push /discover/search?q=The%20Name%20of%20the%20Wind")), 2);
    // The search screen gets the phrase as it was shared, blanks and all.
    const std::optional<RouteMatch> search = RouteTable::match(QStringLiteral("/discover/search?q=The%20Name%20of%20the%20Wind"));
    // Stops before the next line reads a match that is not there. The route then turns each "%20"
    // back into a blank.
    ASSERT_TRUE(search);
    EXPECT_EQ(search->queryValue(QStringLiteral("q")), QStringLiteral("The Name of the Wind"));
    EXPECT_TRUE(m_log.contains(QStringLiteral("[ShareImport] duplicate dropped")));

    m_env.events.clear();
    m_handler.handle(SharedContent{std::nullopt, QStringLiteral("Dune"), std::nullopt, QStringLiteral("s1")});
    // Same id, different text: the id decides that this is the same share, so "Other text" never
    // reaches the search.
    m_handler.handle(SharedContent{std::nullopt, QStringLiteral("Other text"), std::nullopt, QStringLiteral("s1")});
    EXPECT_EQ(m_env.events, (QStringList{"close popups", "push /discover/search?q=Dune"}));
    // The log line gives the length of the shared text, 4 for "Dune", and not the text itself.
    EXPECT_TRUE(m_log.contains(QStringLiteral("[ShareImport] SharedContent(url: null, text: 4 chars, file: null, id: s1) → ShareSearch")));
}

TEST_F(ShareHandler, OnboardingParksTheLatestShare)
{
    m_env.onboarded = false;
    m_handler.handle(SharedContent{std::nullopt, QStringLiteral("First"), std::nullopt, std::nullopt});
    // One share is kept at a time, so this one takes the place of "First".
    m_handler.handle(SharedContent{std::nullopt, QStringLiteral("Second"), std::nullopt, std::nullopt});
    EXPECT_TRUE(m_env.events.isEmpty());
    m_env.onboarded = true;
    m_handler.releasePending();
    // The first release has emptied the store, so the second one does nothing; the list below
    // holds one search.
    m_handler.releasePending();
    EXPECT_EQ(m_env.events, (QStringList{"close popups", "push /discover/search?q=Second"}));
}

TEST_F(ShareHandler, WaitsFiftyTimesAHundredMillisecondsForTheNavigator)
{
    m_env.ready = false;
    m_handler.handle(SharedContent{std::nullopt, QStringLiteral("one two"), std::nullopt, std::nullopt});
    // The navigator is still missing at the polls up to 300 ms. It becomes ready after them, and
    // the share goes through at the poll at 400 ms.
    m_clock.advance(std::chrono::milliseconds(300));
    m_env.ready = true;
    m_clock.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_env.events.contains(QStringLiteral("push /discover/search?q=one%20two")));

    m_env.ready = false;
    m_handler.handle(SharedContent{std::nullopt, QStringLiteral("three four"), std::nullopt, std::nullopt});
    // 49 polls make 4.9 seconds without giving up; the 50th, at 5 seconds, drops the share and
    // writes the log line.
    for (int i = 0; i < 49; ++i)
        m_clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(m_log.contains(QStringLiteral("no navigator")));
    m_clock.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_log.contains(QStringLiteral("[ShareImport] no navigator, share dropped")));
    // Nothing is left on the clock, so the polling has ended along with the share.
    EXPECT_EQ(m_clock.pendingDelays(), 0);
}

TEST_F(ShareHandler, ABookLinkFromOutsideIsDownloadedOnlyAfterTheUserAgrees)
{
    const SharedContent link{QStringLiteral("https://books.example.org/get/My%20Book.epub"), std::nullopt, std::nullopt, std::nullopt};
    m_handler.handle(link);
    settle();
    settleUntil([&] { return m_env.events.contains(QStringLiteral("confirm My Book.epub from books.example.org")); });
    EXPECT_TRUE(m_env.events.contains(QStringLiteral("confirm My Book.epub from books.example.org")));
    // The question was answered with no, so nothing has been queued.
    EXPECT_TRUE(m_queue.tasks().isEmpty());

    m_env.accept = true;
    // Moves past the ten-second window; otherwise the same link would be dropped as a repeat and
    // the question not asked again.
    m_clock.advance(std::chrono::seconds(11));
    m_handler.handle(link);
    settle();
    settleUntil([&] { return m_queue.tasks().size() == 1; });
    ASSERT_EQ(m_queue.tasks().size(), 1);
    EXPECT_EQ(m_queue.tasks().first().displayName, QStringLiteral("My Book.epub"));
    EXPECT_TRUE(m_env.events.contains(QStringLiteral("books")));
    EXPECT_TRUE(m_env.events.contains(QStringLiteral("message Importing “My Book.epub” — it will appear in your Books tab.")));
    // Ends the download, whose outcome this test does not need.
    m_queue.cancel(m_queue.tasks().first().id);
}

// One share for each remaining kind: a catalogue page, a link in the app's own scheme, a share
// link in that scheme with an unusable address, and a picture.
TEST_F(ShareHandler, OtherActions)
{
    m_handler.handle(SharedContent{QStringLiteral("https://www.gutenberg.org/ebooks/84"), std::nullopt, std::nullopt, std::nullopt});
    m_handler.handle(SharedContent{QStringLiteral("quillnest://novel/abc"), std::nullopt, std::nullopt, std::nullopt});
    m_handler.handle(SharedContent{QStringLiteral("quillnest://share?u=x"), std::nullopt, std::nullopt, std::nullopt});
    m_handler.handle(SharedContent{std::nullopt, std::nullopt, QStringLiteral("/x/cover.png"), std::nullopt});
    settle();
    settleUntil([&] { return m_env.events.contains(QStringLiteral("gutenberg 84 Project Gutenberg #84")); });
    // The lookup fails as offline, so the book opens under a title made from its number instead of
    // not opening at all.
    EXPECT_TRUE(m_env.events.contains(QStringLiteral("gutenberg 84 Project Gutenberg #84")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("[ShareImport] gutenberg 84 details failed: offline")));
    EXPECT_EQ(m_env.events.count(QStringLiteral("own quillnest://novel/abc")), 1);
    // Two shares used the app's own scheme, but only the novel link is followed as such; the share
    // link is read for the address it carries.
    EXPECT_EQ(m_env.events.filter(QStringLiteral("own ")).size(), 1);
    EXPECT_TRUE(m_env.events.contains(QStringLiteral("message nothing")));
}

// The lookup runs against a limit of eight seconds. An answer after one second gives the real
// title; one due after twenty comes too late, and the title made from the number is used.
TEST_F(ShareHandler, ACatalogueLinkWaitsEightSecondsAtMostForTheDetails)
{
    m_env.detailsClock = &m_clock;
    const struct {
        int answerMs;
        const char *opened;
        bool timedOut;
    } cases[] = {
        {1000, "gutenberg 84 Frankenstein", false},
        {20000, "gutenberg 84 Project Gutenberg #84", true},
    };
    for (const auto &c : cases) {
        m_env.events.clear();
        m_log.clear();
        m_env.detailsDelay = std::chrono::milliseconds(c.answerMs);
        m_clock.advance(std::chrono::seconds(11));  // past the duplicate window of the previous case
        m_handler.handle(SharedContent{QStringLiteral("https://www.gutenberg.org/ebooks/84"), std::nullopt, std::nullopt, std::nullopt});
        settle();
        // Just short of the limit: the quick answer has opened its book by now, while the slow
        // case must still be waiting. The next 100 ms bring the clock to exactly 8 seconds.
        m_clock.advance(std::chrono::milliseconds(7900));
        settle();
        EXPECT_EQ(m_env.events.filter(QStringLiteral("gutenberg ")).size(), c.timedOut ? 0 : 1) << c.answerMs;
        m_clock.advance(std::chrono::milliseconds(100));
        settleUntil([&] { return m_env.events.contains(QString::fromLatin1(c.opened)); });
        EXPECT_TRUE(m_env.events.contains(QString::fromLatin1(c.opened))) << c.answerMs;
        EXPECT_EQ(m_log.contains(QStringLiteral("[ShareImport] gutenberg 84 details failed: no answer within 8 s")), c.timedOut);
        // Takes the clock to 28 seconds, past the slow answer at 20, to show that it does not open
        // the book a second time.
        m_clock.advance(std::chrono::seconds(20));
        settle();
        EXPECT_EQ(m_env.events.filter(QStringLiteral("gutenberg ")).size(), 1) << "a late answer opens nothing more";
    }
}

TEST_F(ShareHandler, HandedOverFiles)
{
    const QString path = file(QStringLiteral("Story.txt"));
    m_handler.importSharedBookFile(path);
    // The same path at the same moment is a repeat, and the picture after it is no book, so one
    // task remains.
    m_handler.importSharedBookFile(path);
    m_handler.importSharedBookFile(file(QStringLiteral("photo.png")));
    ASSERT_EQ(m_queue.tasks().size(), 1);
    EXPECT_TRUE(m_env.events.contains(QStringLiteral("message Importing “Story.txt” — it will appear in your Books tab.")));
    runTask(m_queue.waitFor(m_queue.tasks().first().id));
    EXPECT_TRUE(QFile::exists(path)); // the user's own file is never deleted

    // A path that does not exist is noted in the log.
    m_handler.importSharedBookFile(QStringLiteral("/nowhere/gone.epub"));
    EXPECT_TRUE(m_log.contains(QStringLiteral("[App] shared file missing: /nowhere/gone.epub")));
}

TEST_F(ShareHandler, DroppedFilesAndLaunchArguments)
{
    const QString docx = file(QStringLiteral("Notes.docx"));
    const QString png = file(QStringLiteral("cover.png"));
    // A folder named like a book: the check goes by what is on disk, not by the ending alone.
    QDir(booksRoot()).mkpath(QStringLiteral("../picked/folder.epub"));
    const QStringList ids = m_handler.importDesktopBookFiles({docx, png, booksRoot() + QStringLiteral("/../picked/folder.epub")});
    EXPECT_EQ(ids.size(), 1);
    // One notice covers the whole drop, with the count of books and the bare names of what was
    // skipped, even for the path that contains "..".
    EXPECT_EQ(m_env.events, (QStringList{"books", "message Importing 1 book · skipped cover.png, folder.epub"}));

    m_env.events.clear();
    EXPECT_TRUE(m_handler.importDesktopBookFiles({png}).isEmpty());
    // With no book in the drop the shelf is not opened, and the wording changes from skipped to
    // not a book file.
    EXPECT_EQ(m_env.events, (QStringList{"message Not a book file: cover.png"}));

    for (const LocalImportTask &task : m_queue.tasks())
        runTask(m_queue.waitFor(task.id));
    settle();
    EXPECT_TRUE(m_env.events.filter(QStringLiteral("push ")).isEmpty()) << "a dropped book stays on the shelf";

    // One book named at start: queued, the Books tab, the notice; it stays on the shelf once imported.
    m_env.events.clear();
    const QString tale = picked(QStringLiteral("Tale.txt"), "Chapter One\n\nA tale named on the command line, unlike any other.\n");
    // The option is passed over without a word, while the missing file is named as skipped.
    QStringList arguments{QStringLiteral("-verbose"), tale, QStringLiteral("/missing/Lost.epub")};
    m_handler.importLaunchArguments(arguments);
    // The handler empties the caller's list, so the second call below finds nothing and adds
    // neither a task nor an event.
    EXPECT_TRUE(arguments.isEmpty());
    EXPECT_EQ(m_env.events, (QStringList{"books", "message Importing 1 book · skipped Lost.epub"}));
    m_handler.importLaunchArguments(arguments);
    EXPECT_EQ(m_env.events.size(), 2);
    const LocalImportTask imported = runTask(m_queue.waitFor(m_queue.tasks().last().id));
    ASSERT_TRUE(imported.book);
    settle();
    EXPECT_EQ(m_env.events.size(), 2) << "the imported book does not open by itself";

    // Named at start while the window has no navigator yet: the import starts at once, its notice waits for the
    // navigator instead of being lost.
    m_env.events.clear();
    m_env.ready = false;
    const QString early = picked(QStringLiteral("Early.txt"), "Chapter One\n\nA book queued before the views were made.\n");
    QStringList beforeViews{early};
    // Tasks from the earlier parts stay in the queue's list, so the check is for one more and not
    // for a fixed number.
    const qsizetype queuedBefore = m_queue.tasks().size();
    m_handler.importLaunchArguments(beforeViews);
    EXPECT_EQ(m_queue.tasks().size(), queuedBefore + 1);
    // The shelf is asked for at once; only the message needs the navigator.
    EXPECT_EQ(m_env.events, QStringList{"books"});
    // One poll passes with the navigator still missing, and the notice stays pending instead of
    // being dropped.
    m_clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(m_env.events, QStringList{"books"});
    m_env.ready = true;
    m_clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(m_env.events, (QStringList{"books", "message Importing 1 book"}));
    runTask(m_queue.waitFor(m_queue.tasks().last().id));
}

// Files named on the command line or dropped, several at once: queued, the Books tab, one notice for
// all of them, and none opens once imported, one file alone or one the library holds already.
TEST_F(ShareHandler, FilesOpenedWithTheProgramStayOnTheShelf)
{
    // The three files hold the same text, so the loop below waits for each task to end without
    // asking how it ended.
    const QStringList several{file(QStringLiteral("One.txt")), file(QStringLiteral("Two.txt")), file(QStringLiteral("Three.txt"))};
    const QStringList ids = m_handler.importDesktopBookFiles(several);
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(m_env.events, (QStringList{"books", "message Importing 3 books"}));
    for (const QString &id : ids)
        runTask(m_queue.waitFor(id));

    m_env.events.clear();
    // Past the ten-second window, so what stops the repeat is the library, after the file was
    // queued, and not the handler.
    m_clock.advance(std::chrono::seconds(11));
    const QStringList again = m_handler.importDesktopBookFiles({several[1]});
    ASSERT_EQ(again.size(), 1);
    const LocalImportTask duplicate = runTask(m_queue.waitFor(again.first()));
    ASSERT_TRUE(duplicate.errorAs<DuplicateBookError>()) << "the library holds it already";

    const QStringList single = m_handler.importDesktopBookFiles(
        {picked(QStringLiteral("Four.txt"), "Chapter One\n\nA fourth story, handed over alone.\n"), file(QStringLiteral("cover.png"))});
    ASSERT_EQ(single.size(), 1);
    ASSERT_TRUE(runTask(m_queue.waitFor(single.first())).book);
    // Real time, not the fake clock: a book that opened by itself a little late would still add an
    // event before the list is compared.
    QTest::qWait(200);
    settle();
    // The exact list leaves no room for a push. The repeated book still gets its notice, since the
    // handler cannot yet know that the library holds it.
    EXPECT_EQ(m_env.events, (QStringList{"books", "message Importing 1 book", "books",
                                         "message Importing 1 book · skipped cover.png"}));
}

// Files a later start hands over arrive as file links and are taken as files the system handed over: the same
// file again within ten seconds is dropped, each gets its own "Importing “…”" notice, and a file that is no book
// is named in a notice. They are kept until imported.
TEST_F(ShareHandler, FilesALaterStartHandsOverAreTakenAsSharedFiles)
{
    const QString one = file(QStringLiteral("One.txt"));
    const QString png = file(QStringLiteral("cover.png"));
    const QStringList ids = m_handler.importHandedOverFiles({one, png});
    ASSERT_EQ(ids.size(), 1);
    // The book gets a notice of its own, and the skipped picture follows in the summary form that
    // drops use.
    EXPECT_EQ(m_env.events, (QStringList{"books", "message Importing “One.txt” — it will appear in your Books tab.",
                                         "message Importing 1 book · skipped cover.png"}));

    m_env.events.clear();
    m_clock.advance(std::chrono::seconds(5));
    int repeated = 0;
    // The second argument would collect refused paths and is left out here; the third counts files
    // dropped as repeats, so a sender can tell them from files that are no book.
    EXPECT_TRUE(m_handler.importHandedOverFiles({one}, nullptr, &repeated).isEmpty()) << "the same file again within ten seconds";
    EXPECT_EQ(repeated, 1) << "counted as queued already, not as a file that is no book";
    EXPECT_TRUE(m_env.events.isEmpty());
    EXPECT_EQ(m_queue.tasks().size(), 1);
    runTask(m_queue.waitFor(ids.first()));

    // Five seconds and six make eleven since the first hand-over. The file is queued again, and it
    // is the library that then reports the duplicate.
    m_clock.advance(std::chrono::seconds(6));
    const QStringList again = m_handler.importHandedOverFiles({one});
    ASSERT_EQ(again.size(), 1) << "eleven seconds later it is taken again";
    EXPECT_TRUE(runTask(m_queue.waitFor(again.first())).errorAs<DuplicateBookError>());
}

// Only a regular file it can read is queued: a pipe, a folder, a device and a path that is gone, named like a book
// or not, are refused before anything opens them, the sender learns each with what it is, and so does the window.
TEST_F(ShareHandler, AHandedOverPathThatIsNoRegularFileIsRefusedWithWhatItIs)
{
    // The helper file serves to find the folder that picked files are written to; the pipe and the
    // folder are placed beside it.
    const QString pipe = QFileInfo(file(QStringLiteral("x"))).absolutePath() + QStringLiteral("/pipe.epub");
    // Opening a pipe for reading blocks while nobody writes to it, so an attempt to open this path
    // could hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = QFileInfo(pipe).absolutePath() + QStringLiteral("/folder.epub");
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList refused;
    // Reading the zero device never comes to an end, so it too must be recognised by its type. Its
    // name has no book ending, and it is still reported for what it is.
    const QStringList ids = m_handler.importHandedOverFiles(
        {pipe, folder, QStringLiteral("/dev/zero"), QStringLiteral("/nowhere/gone.epub")}, &refused);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_TRUE(m_queue.tasks().isEmpty());
    // The list keeps the order of the paths handed over and gives the bare name with the kind in
    // brackets.
    EXPECT_EQ(refused, (QStringList{"pipe.epub (a pipe)", "folder.epub (a folder)", "zero (a device)", "gone.epub (not found)"}));
    // The window gets a single notice for all four, and the shelf is not opened since nothing was
    // queued.
    EXPECT_EQ(m_env.events,
              QStringList{"message Not imported: pipe.epub (a pipe), folder.epub (a folder), zero (a device), gone.epub (not found)"});
}

} // namespace
