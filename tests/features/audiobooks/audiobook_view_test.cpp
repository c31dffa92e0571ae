/*
 * Drives the audiobook player's QML views against the application's own database, book storage and
 * audiobook service, with audio sent to a null output. Tests build a book from generated audio or
 * stream parts, load a screen from a QML string with load() or showScreen(), then act through the
 * model, mouse or keys and wait for asynchronous results. The audiobook service, theme mode, file
 * dialog runner and network probe are process-wide, so whatever a test changes there has to be put
 * back before the next one. QML warnings gathered during a test fail it in TearDown.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/desktop/file_dialogs.h"
#include "core/network/connectivity_guard.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/audiobooks/presentation/audiobook_player_model.h"
#include "features/audiobooks/presentation/audiobook_service.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/seams/book_reader_links.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/localizations.h"
#include "shared/components/now_playing.h"
#include "shared/components/ui_switches.h"
#include "support/books/audio_fixtures.h"
#include "support/books/comic_fixtures.h"
#include "support/database_closer.h"
#include "support/fake_http_server.h"
#include "support/find_named.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/quick_items.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QEasingCurve>

#include <gtest/gtest.h>

// Declared at global scope on purpose: inside the unnamed namespace below, these names would
// declare different functions that are defined nowhere.
void qml_register_types_Velmora_Audiobooks();
void qml_register_types_Velmora_Reader_Comic();

namespace {

// Returns a complete PNG in memory for the book's tag: 300 by 300 with a 140 pixel square (80 to
// 219) in the middle, so a picture shows at a glance whether the cover was cropped or stretched.
QByteArray pngCover()
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor(70, 110, 150));
    for (int y = 80; y < 220; ++y)
        for (int x = 80; x < 220; ++x)
            image.setPixelColor(x, y, QColor(230, 190, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The player's views over the application's audiobook service (the real engine with the null output) and a
// book imported from a generated MP3. Pictures go to $VELMORA_AUDIOBOOK_SHOTS (else "audiobook_shots" beside
// the test program), sepia and dark.
class AudiobookView : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The output variable is set ahead of anything
    // that could create a player, and the type registrations last for the whole process, so
    // repeating them per test would gain nothing.
    static void SetUpTestSuite()
    {
        qputenv("VELMORA_AUDIO_OUTPUT", "null");
        registerThemeQml();
        registerComponentsQml();
        registerL10nQml();
        qml_register_types_Velmora_Audiobooks();
        qml_register_types_Velmora_Reader_Comic();
    }
    void SetUp() override
    {
        // The order matters: each step is awaited, so the database and the book storage are ready
        // before the preferences load and before the service is wired.
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(BookStorage::init());
        // Handed to the scope only once loaded, so no view or test starts from preferences that
        // are still being read.
        auto prefs = std::make_unique<ReaderPrefsNotifier>();
        runTask(prefs->whenLoaded());
        m_scope.scope().set<ReaderPrefsNotifier>(std::move(prefs));
        AudiobookService::instance().wire();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // A broken binding does not stop a view from loading, so warnings are collected here and
        // turned into a failure at the end of the test.
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                m_warnings << e.toString();
        });
    }
    // Views go first, then the shared notifier's book is closed and awaited, so nothing stays
    // loaded for the next test. The warnings are checked last, which also counts those raised
    // while the views were destroyed.
    void TearDown() override
    {
        m_items.clear();
        runTask(AudiobookService::instance().notifier().close());
        AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join("\n").toStdString();
    }

    // An MP3 of `chapters` chapters of about 2 s each, with a cover.
    QString importBook(int chapters, const QString &name = QStringLiteral("The_Lighthouse_Keeper.mp3"))
    {
        AudioTags tags;
        // Only the default file name gets a readable title. Another name is its own title,
        // extension included, so "Second.mp3" is also titled "Second.mp3".
        tags.title = name == QLatin1String("The_Lighthouse_Keeper.mp3") ? QStringLiteral("The Lighthouse Keeper") : name;
        tags.artist = QStringLiteral("Mara Ellison");
        tags.picture = pngCover();
        const int frames = 80;
        // 80 frames of 1152 samples at 44,100 Hz last about 2089.8 ms and the cast drops the
        // fraction, so chapter i runs from i * 2089 to (i + 1) * 2089. Each chapter starts exactly
        // where the one before it ends, leaving no gap in which the current chapter would be
        // undefined.
        const quint32 ms = quint32(mpegFramesMs(frames));
        for (int i = 0; i < chapters; ++i)
            tags.chapters.append({QStringLiteral("Chapter %1: The Tide").arg(i + 1), i * ms, (i + 1) * ms});
        const QString path = m_data.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(id3Tag(tags) + mpegFrames(frames * chapters));
        // Closed before the import because QFile buffers its writes: the importer opens the file
        // by its path and could otherwise read a shortened one.
        f.close();
        return runTask(LocalBookImporter::instance().import(ImportFile::fromPath(path), {}, {})).bookKey;
    }
    // Sets two separate states, the reader's theme and the application's light or dark mode. Only
    // "dark" selects the dark mode, so "sepia" is a sepia reader in a light application.
    void setReaderTheme(const QString &theme)
    {
        runTask(ReaderPrefsNotifier::instance().updatePrefs(
            [theme](const ReaderPrefs &p) { return p.copyWith({.theme = theme}); }));
        AppThemeModeNotifier::instance().setMode(theme == QLatin1String("dark") ? AppThemeModeNotifier::Dark
                                                                                : AppThemeModeNotifier::Light);
    }
    // Compiles the QML text, creates its root and shows it in the test window. The text must have
    // an Item at its root. The returned pointer is borrowed and dies when m_items is cleared.
    QQuickItem *load(const QByteArray &qml, const QVariantMap &props = {})
    {
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
        // Throwing ends the test with the QML error text in the report, instead of letting it go
        // on without a view.
        if (!component.isReady())
            throw std::runtime_error(component.errorString().toStdString());
        std::unique_ptr<QObject> object(component.createWithInitialProperties(props));
        auto *item = qobject_cast<QQuickItem *>(object.get());
        // The parent item decides only where the item is drawn, not who deletes it, so m_items has
        // to keep the object alive.
        item->setParentItem(m_window.contentItem());
        m_items.push_back(std::move(object));
        return item;
    }
    // Replaces whatever is shown with a player screen of the given size. Pointers taken from an
    // earlier screen, its model included, must not be used after this call. The chapter counts
    // from zero, and left out it is an invalid QVariant, which names no chapter.
    QQuickItem *showScreen(const QString &key, int width, int height, QVariant chapter = {})
    {
        m_items.clear();
        m_window.resize(width, height);
        // The screen fills the content item through its anchors, and a window's resize may be
        // applied only in a later event, so the content item is sized by hand to have the layout
        // right from the start.
        m_window.contentItem()->setSize(QSizeF(width, height));
        QQuickItem *screen = load("import QtQuick\nimport Velmora.Audiobooks\nAudiobookPlayerScreen { anchors.fill: parent }");
        // Autoplay is off so the position stands still while a test looks at the screen.
        screen->setProperty("args", QVariantMap{{"bookKey", key}, {"chapter", chapter}, {"autoplay", false}});
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window, kPatienceMs));
        // Keys and focus reach only the active window, on a display server as well as offscreen.
        m_window.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window, kPatienceMs));
        QTest::qWait(400);
        return screen;
    }
    // Gives null if the property holds no AudiobookPlayerModel. Callers ask again after each
    // showScreen, because a new screen has its own model property.
    static AudiobookPlayerModel *modelOf(QQuickItem *screen)
    {
        return qobject_cast<AudiobookPlayerModel *>(screen->property("model").value<QObject *>());
    }
    // The width and theme only name the file and change nothing on screen: ("player", 420,
    // "sepia") ends in audiobook-player-420-sepia.png. The two-argument arg() fills %1 and %2
    // together, which leaves %3 for the width and %4 for the theme.
    void shoot(const QString &name, int width, const QString &theme)
    {
        QTest::qWait(200);
        saveShot(m_window, QStringLiteral("%1/audiobook-%2-%3-%4.png")
                               .arg(shotDirectory("VELMORA_AUDIOBOOK_SHOTS", QStringLiteral("audiobook_shots")),
                                            name)
                                       .arg(width)
                                       .arg(theme));
    }

    // Members are destroyed from the bottom up, so the order is a rule: the items go before the
    // window that shows them and the engine that runs them, and the data directory outlasts
    // everything that may have files in it.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    DatabaseCloser m_closer;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    // Owns the roots made by load(). Clearing it destroys the views at once, without waiting for
    // the event loop, and several tests depend on that.
    std::vector<std::unique_ptr<QObject>> m_items;
    QStringList m_warnings;
};

}  // namespace

// Six chapters opened at index 2 leave one on either side, so the heading, the next button and a
// timer of two chapters all have something to show. The widths cover the narrow layout, a panel
// that scales and a panel at its limit.
TEST_F(AudiobookView, PlayerAtEveryWidthWithItsPopups)
{
    const QString key = importBook(6);
    for (const QString theme : {QStringLiteral("sepia"), QStringLiteral("dark")}) {
        setReaderTheme(theme);
        for (const int width : {420, 800, 1400}) {
            SCOPED_TRACE(width);
            QQuickItem *screen = showScreen(key, width, 900, 2);
            AudiobookPlayerModel *model = modelOf(screen);
            ASSERT_TRUE(waitUntil([&] { return model->status() == AudiobookPlayerModel::Active; }));
            ASSERT_TRUE(waitUntil([&] { return model->chapterIdx() == 2; }));
            auto *heading = findNamed(screen, "audiobookHeading");
            ASSERT_TRUE(heading);
            // Index 2 is the third chapter, as the titles count from one.
            EXPECT_EQ(heading->property("text").toString(), QStringLiteral("Chapter 3: The Tide"));
            auto *panel = findNamed(screen, "audiobookPanel");
            // On a narrow window the panel must not exist at all, hidden or not. At 800 it takes
            // 44 percent of the width, 352; the same share of 1400 would be 616, so there it stops
            // at 440.
            EXPECT_EQ(panel != nullptr, width >= 800);
            if (panel)
                EXPECT_EQ(panel->property("width").toDouble(), width >= 1400 ? 440 : 352);
            EXPECT_TRUE(findNamed(screen, "audiobookNextChapter")->property("enabled").toBool());
            QObject *timerIcon = findNamed(screen, "audiobookTimerIcon");
            ASSERT_TRUE(timerIcon);
            EXPECT_FALSE(timerIcon->property("filled").toBool()) << "outlined while no timer is set";
            shoot(QStringLiteral("player"), width, theme);

            model->setSpeed(1.52);  // to the nearest 0.05
            model->setSleepChapters(2);
            QTest::qWait(100);
            EXPECT_TRUE(timerIcon->property("filled").toBool()) << "filled while a timer is set";
            // 1.52 is 30.4 steps of 0.05, which rounds to 30 steps, or 1.5. The result of this
            // wait is not checked; the comparison after it reports the actual speed if it never
            // settled.
            settleUntil([&] { return qFuzzyCompare(model->speed(), 1.5); });
            EXPECT_DOUBLE_EQ(model->speed(), 1.5);
            EXPECT_EQ(model->sleepLabel(), QStringLiteral("2 chapters"));
            auto *speed = qobject_cast<QQuickItem *>(findNamed(screen, "audiobookSpeedAction"));
            // The mouse functions take window coordinates, so the point is mapped out of the tile:
            // the middle across and 20 below its top edge.
            QTest::mouseClick(&m_window, Qt::LeftButton, {}, speed->mapToScene(QPointF(speed->width() / 2, 20)).toPoint());
            QTest::qWait(300);
            shoot(QStringLiteral("speed-popup"), width, theme);
            // With a popup open, Escape must close the popup and not leave the screen, since the
            // next step still clicks on this same screen.
            QTest::keyClick(&m_window, Qt::Key_Escape);
            QTest::qWait(200);
            // The speed popup closed to its end: while it still closes it takes the next click itself.
            ASSERT_TRUE(waitUntil([&] { return popupsAtRest(&m_window); }));
            auto *sleep = qobject_cast<QQuickItem *>(findNamed(screen, "audiobookSleepAction"));
            QTest::mouseClick(&m_window, Qt::LeftButton, {}, sleep->mapToScene(QPointF(sleep->width() / 2, 20)).toPoint());
            QTest::qWait(300);
            shoot(QStringLiteral("timer-popup"), width, theme);
            QTest::keyClick(&m_window, Qt::Key_Escape);
            QTest::qWait(200);
            // The timer and speed outlive the screen. Left set, the timer would fail the next
            // round's check that its icon starts outlined.
            model->cancelSleep();
            model->setSpeed(1.0);
        }
    }
}

// A screen that goes while one of its popups is open (the route left by a link handed over or a shortcut) takes
// the popup with it: none is left over the next screen, anchored to nothing.
TEST_F(AudiobookView, APopupGoesWithItsScreen)
{
    const QString key = importBook(2);
    // Counts over the whole scene because an open popup is not drawn inside the screen's own item.
    // QQuickPopup is a private class of Qt, so it is matched by name. "opened" turns true only
    // when the enter transition has finished, so waiting for a count of 1 also waits out the
    // animation.
    const auto openPopups = [&] {
        int open = 0;
        for (QObject *o : sceneRootOf(&m_window)->findChildren<QObject *>())
            if (o->inherits("QQuickPopup") && o->property("opened").toBool())
                ++open;
        return open;
    };
    for (const char *action : {"audiobookSpeedAction", "audiobookSleepAction"}) {
        SCOPED_TRACE(action);
        QQuickItem *screen = showScreen(key, 1000, 800);
        ASSERT_TRUE(waitUntil([&] { return modelOf(screen)->status() == AudiobookPlayerModel::Active; }));
        auto *tile = qobject_cast<QQuickItem *>(findNamed(screen, action));
        ASSERT_TRUE(tile);
        QTest::mouseClick(&m_window, Qt::LeftButton, {}, tile->mapToScene(QPointF(tile->width() / 2, 20)).toPoint());
        ASSERT_TRUE(waitUntil([&] { return openPopups() == 1; }));
        // One turn of events is all the popup gets after its screen is destroyed: it has to stop
        // being open with the screen, not some time later.
        m_items.clear();
        QCoreApplication::processEvents();
        EXPECT_EQ(openPopups(), 0);
    }
}

// With one chapter in a tall window, the list makes way for the large cover, and the only chapter
// is also the last, so there is no next one to go to.
TEST_F(AudiobookView, OneChapterOnANarrowWindowAndTheLastChapter)
{
    const QString key = importBook(1);
    setReaderTheme(QStringLiteral("sepia"));
    QQuickItem *screen = showScreen(key, 420, 900);
    AudiobookPlayerModel *model = modelOf(screen);
    ASSERT_TRUE(waitUntil([&] { return model->status() == AudiobookPlayerModel::Active; }));
    // Unlike the panel of the wide layout, the list still exists here and is only hidden, so its
    // visible property is read instead of testing for null.
    EXPECT_FALSE(findNamed(screen, "audiobookChapterList")->property("visible").toBool());
    EXPECT_EQ(findNamed(screen, "audiobookCover")->property("width").toDouble(), 340);
    EXPECT_FALSE(findNamed(screen, "audiobookNextChapter")->property("enabled").toBool());
    shoot(QStringLiteral("one-chapter"), 420, QStringLiteral("sepia"));
    {
        // A language chosen while the player stays in the stack: its labels are worded again.
        QSignalSpy sleepText(model, &AudiobookPlayerModel::sleepTextChanged);
        QSignalSpy chapters(model, &AudiobookPlayerModel::chaptersChanged);
        // The language is shared by the whole process, so it is put back before any check runs.
        // The label is read while French is still chosen. Switching back may signal again, which
        // is why the counts below are lower bounds.
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString french = model->sleepLabel();
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_GE(sleepText.count(), 1);
        EXPECT_GE(chapters.count(), 1);
        EXPECT_EQ(french, QStringLiteral("Minuteur"));
    }
    // Keys: Right seeks 30 s on (to the end of this short book), Escape leaves. The seek lands in a later turn.
    QTest::keyClick(&m_window, Qt::Key_Right);
    // The book lasts about 2.1 s, so a step of 30 s runs past its end and must be cut to exactly
    // durationMs, neither beyond it nor refused.
    AudiobookNotifier &notifier = AudiobookService::instance().notifier();
    EXPECT_TRUE(waitUntil([&] { return notifier.position() == notifier.active()->track.durationMs; }))
        << "at " << notifier.position() << " of " << notifier.active()->track.durationMs;
}

// A saved place is handed to the book sync's own clock (a push some seconds later), never pushed at once: the
// saves every ten seconds of listening and every seek would each be a request otherwise.
TEST_F(AudiobookView, ASavedPlaceLeavesItsPushToTheSyncClock)
{
    // Stands in for the sync scheduler and writes down what it is asked, in order. A "flush" in
    // the list would mean a push at once, while "section" and "scroll" are the urgent and the
    // ordinary notice that progress has changed.
    struct Recording : BookSyncScheduler
    {
        QStringList calls;
        QCoro::Task<> flush() override { calls << QStringLiteral("flush"); co_return; }
        void progressChanged(bool urgent) override { calls << (urgent ? QStringLiteral("section") : QStringLiteral("scroll")); }
    };
    auto owned = std::make_unique<Recording>();
    // The scope takes ownership, so this pointer is borrowed and stays valid only while the scope
    // keeps the recorder.
    Recording *recording = owned.get();
    m_scope.scope().set<BookSyncScheduler>(std::move(owned));
    const QString key = importBook(2);
    AudiobookNotifier &notifier = AudiobookService::instance().notifier();
    runTask(notifier.open(key));
    ASSERT_TRUE(notifier.active());
    // Opening the book may report progress of its own; cleared here, the list holds only what the
    // seek causes.
    recording->calls.clear();
    runTask(notifier.seek(notifier.active()->track.chapters.at(1).startMs));
    // A few more turns of the event loop give a late flush the chance to appear before the list is
    // compared.
    spinEventLoop(5);
    // Compares the whole list, so a second notice or an added flush fails as surely as a missing
    // one.
    EXPECT_EQ(recording->calls, QStringList{QStringLiteral("section")});
}

TEST_F(AudiobookView, ChapterRowsAreWalkedOneStopAtATime)
{
    // A screen reader or Tab moving onto a row below the view scrolls the list to it; Return jumps there.
    const QString key = importBook(30);
    // Thirty rows of 52 come to 1560, more than the window's 900, so some rows must start out of
    // view.
    QQuickItem *screen = showScreen(key, 1400, 900);
    AudiobookPlayerModel *model = modelOf(screen);
    ASSERT_TRUE(waitUntil([&] { return model->status() == AudiobookPlayerModel::Active; }));
    auto *list = qobject_cast<QQuickItem *>(findNamed(screen, "audiobookChapterList"));
    ASSERT_TRUE(list && list->property("visible").toBool());
    const double listHeight = list->height();
    // Finds the first row whose bottom edge lies beyond the list's height, taking rows as 52 high.
    // With a list of 700, row 12 ends at 676 and row 13 at 728, so below would be 13. It stays -1
    // if all rows fit.
    int below = -1;
    for (int i = 0; i < 30 && below < 0; ++i)
        if ((i + 1) * 52 > listHeight)
            below = i;
    ASSERT_GE(below, 0);
    // The row has to exist although it is out of view, otherwise neither Tab nor a screen reader
    // could reach it.
    auto *row = qobject_cast<QQuickItem *>(findNamed(screen, QStringLiteral("audiobookChapterRow_%1").arg(below).toLatin1().constData()));
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 0);
    // Focus is given with the Tab reason to stand for keyboard movement, without pressing Tab once
    // for every row in between.
    row->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitUntil([&] { return list->property("contentY").toDouble() > 0; }));
    const double contentY = list->property("contentY").toDouble();
    // Row positions are in the list's content coordinates, so the visible part ends at contentY
    // plus the height. The whole row must be inside, with half a pixel allowed for rounding.
    EXPECT_LE(row->y() + row->height(), contentY + listHeight + 0.5);
    QTest::keyClick(&m_window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return model->chapterIdx() == below; }));
}

TEST_F(AudiobookView, FailureViewsStreamingLineAndMiniPlayer)
{
    // Unreadable: a row whose audio.json is gone. Missing: the audio file is gone.
    const QString broken = importBook(2);
    // Removed after the import, so the book is still known while the description of its audio is
    // gone.
    QFile::remove(BookStorage::audioInfoPathFor(broken));
    const QString missing = importBook(2, QStringLiteral("Second.mp3"));
    QFile::remove(BookStorage::audioPathFor(missing, QStringLiteral("mp3")));
    for (const QString theme : {QStringLiteral("sepia"), QStringLiteral("dark")}) {
        setReaderTheme(theme);
        for (const int width : {420, 1400}) {
            QQuickItem *screen = showScreen(broken, width, 900);
            ASSERT_TRUE(waitUntil([&] { return modelOf(screen)->status() == AudiobookPlayerModel::Failed; }));
            // Importing again is offered only where the audio file is what is missing; the two
            // failures share a status and are told apart by this button.
            EXPECT_FALSE(findNamed(screen, "audiobookImportAgain")->property("visible").toBool());
            shoot(QStringLiteral("unreadable"), width, theme);
            screen = showScreen(missing, width, 900);
            ASSERT_TRUE(waitUntil([&] { return modelOf(screen)->status() == AudiobookPlayerModel::Failed; }));
            EXPECT_TRUE(findNamed(screen, "audiobookImportAgain")->property("visible").toBool());
            EXPECT_EQ(findNamed(screen, "audiobookFailureTitle")->property("text").toString(),
                      QStringLiteral("The audio isn't on this device"));
            shoot(QStringLiteral("missing-file"), width, theme);
        }
    }

    // Choosing the same file again puts the audio back in place and opens the book; a cancelled dialog changes
    // nothing.
    QQuickItem *screen = showScreen(missing, 800, 900);
    AudiobookPlayerModel *repair = modelOf(screen);
    ASSERT_TRUE(waitUntil([&] { return repair->status() == AudiobookPlayerModel::Failed; }));
    // An empty list of files is how a cancelled dialog answers.
    FileDialogs::setRunnerForTests([](FileDialogRequest) -> QCoro::Task<QList<QUrl>> { co_return QList<QUrl>{}; });
    repair->importAgain();
    // The status is already Failed before the call, so waiting for Failed alone would pass at
    // once. The fixed pause gives a wrong change time to show.
    QTest::qWait(200);
    settleUntil([&] { return repair->status() == AudiobookPlayerModel::Failed; });
    EXPECT_EQ(repair->status(), AudiobookPlayerModel::Failed);
    EXPECT_FALSE(repair->busy());
    // Only the stored copy was removed. The file first imported still lies in the data directory
    // and can be chosen again.
    const QUrl again = QUrl::fromLocalFile(m_data.filePath(QStringLiteral("Second.mp3")));
    FileDialogs::setRunnerForTests([again](FileDialogRequest) -> QCoro::Task<QList<QUrl>> { co_return QList<QUrl>{again}; });
    repair->importAgain();
    ASSERT_TRUE(waitUntil([&] { return repair->status() == AudiobookPlayerModel::Active; }));
    EXPECT_FALSE(repair->busy());
    // The path is built from the old key, so this also shows that the repair restored the same
    // book instead of adding another.
    EXPECT_TRUE(QFile::exists(BookStorage::audioPathFor(missing, QStringLiteral("mp3"))));
    // The runner is shared by the whole process; left in place, it would answer the dialogs of
    // later tests.
    FileDialogs::setRunnerForTests({});

    // A streaming book off Wi-Fi with downloads limited to Wi-Fi: its status line, nothing downloaded.
    FakeHttpServer server;
    int requests = 0;
    server.setFallback([&requests](const FakeHttpRequest &request) {
        // The player streams the part it starts in; only downloads count.
        const QByteArray agent = request.header("User-Agent");
        if (!agent.contains("Lavf") && !agent.contains("mpv"))
            ++requests;
        // 40 frames last about 1.04 s, close to the 1,000,000 microseconds each part below is said
        // to last.
        return FakeHttpReply::text(mpegFrames(40), 200, "audio/mpeg");
    });
    QList<AudioPartSource> parts;
    for (int i = 0; i < 3; ++i)
        parts.append({server.origin() + QStringLiteral("p%1.mp3").arg(i), QStringLiteral("Part %1").arg(i + 1), std::nullopt,
                      std::chrono::microseconds(1000000)});
    // Replaced before the book is added, so no download can be decided by the network this machine
    // happens to be on.
    ConnectivityGuard::mediumProbe() = [] { return ConnectivityGuard::Medium::cellular; };
    const QString streamed = runTask(LocalBookImporter::instance().addStreamingAudiobook(
                                         QStringLiteral("Reader Voice"), {}, parts, QStringLiteral("https://catalogue.example/x"),
                                         QStringLiteral("A Streamed Recording")))
                                 ->bookKey;
    setReaderTheme(QStringLiteral("sepia"));
    screen = showScreen(streamed, 800, 900);
    ASSERT_TRUE(waitUntil([&] { return modelOf(screen)->status() == AudiobookPlayerModel::Active; }));
    ASSERT_TRUE(waitUntil([&] { return modelOf(screen)->fetchLabel().size() > 0; }));
    EXPECT_EQ(modelOf(screen)->fetchLabel(), QStringLiteral("0 of 3 sections downloaded · the rest on an unmetered network"));
    // Checked after the label has appeared, when the player has already worked out how much is
    // downloaded.
    EXPECT_EQ(requests, 0) << "downloaded off Wi-Fi";
    shoot(QStringLiteral("streaming"), 800, QStringLiteral("sepia"));
    // With the real probe back, downloads may be allowed again, so this book's fetching is stopped
    // straight after, before the event loop gets another turn.
    ConnectivityGuard::mediumProbe() = &ConnectivityGuard::platformMedium;
    AudiobookService::instance().fetcher().stop(streamed);

    // A part that cannot be reached: each failure shows the notice once, and playing again reloads first.
    QString closedOrigin;
    {
        // Only the address outlives this block. Once the server is gone nothing listens there,
        // which gives an unreachable part without using an outside host.
        FakeHttpServer gone;
        closedOrigin = gone.origin();
    }
    QList<AudioPartSource> unreachable{{closedOrigin + QStringLiteral("p.mp3"), QStringLiteral("Away"), std::nullopt,
                                        std::chrono::microseconds(5000000)}};
    const QString away = runTask(LocalBookImporter::instance().addStreamingAudiobook(
                                     {}, {}, unreachable, QStringLiteral("https://catalogue.example/away"),
                                     QStringLiteral("Out of Reach")))
                             ->bookKey;
    AudiobookService::instance().fetcher().stop(away);
    screen = showScreen(away, 800, 900);
    AudiobookPlayerModel *awayModel = modelOf(screen);
    // A streamed book becomes active without its audio being reachable; the failure shows only
    // when playing is tried.
    ASSERT_TRUE(waitUntil([&] { return awayModel->status() == AudiobookPlayerModel::Active; }));
    int notices = 0;
    // Connected once the book is active, so the count covers only the attempts made below.
    QObject::connect(awayModel, &AudiobookPlayerModel::streamFailed, [&notices] { ++notices; });
    // The second round proves the reload: without it, playing again would bring no new failure and
    // the count would stay at 1.
    for (int failures = 1; failures <= 2; ++failures) {
        awayModel->togglePlay();
        ASSERT_TRUE(waitUntil([&] { return awayModel->streamFailures() == failures; })) << failures;
        // The pause leaves room for a repeated notice, which the exact comparison would then
        // catch.
        QTest::qWait(100);
        settleUntil([&] { return notices == failures; });
        EXPECT_EQ(notices, failures);
        // Playing must be off after a failure, also because the next round's toggle would
        // otherwise pause instead of starting again.
        EXPECT_FALSE(awayModel->playing());
    }
    AudiobookService::instance().fetcher().stop(streamed);
    // Opened through the notifier with no player screen of its own, because the mini player
    // follows the service and not a screen.
    runTask(AudiobookService::instance().notifier().open(streamed));

    // The mini player follows the loaded book; its close button saves and unloads it.
    m_items.clear();
    m_window.resize(420, 200);
    QQuickItem *mini = load("import QtQuick\nimport Velmora.Audiobooks\nAudiobookMiniPlayer { width: 420 }");
    QTest::qWait(200);
    settleUntil([&] { return mini->isVisible(); });
    EXPECT_TRUE(mini->isVisible());
    EXPECT_EQ(findNamed(mini, "miniPlayerTitle")->property("text").toString(), QStringLiteral("A Streamed Recording"));
    EXPECT_TRUE(NowPlayingHub::instance().audiobookActive());
    shoot(QStringLiteral("mini-player"), 420, QStringLiteral("sepia"));
    auto *close = qobject_cast<QQuickItem *>(findNamed(mini, "miniPlayerClose"));
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, close->mapToScene(QPointF(20, 20)).toPoint());
    // The book is saved and unloaded in later turns, so the mini player disappears some time after
    // the click.
    ASSERT_TRUE(waitUntil([&] { return !mini->isVisible(); }));
    EXPECT_FALSE(NowPlayingHub::instance().audiobookActive());
}

namespace {
// Kept at namespace scope because the hook below is a plain function and has no captures to write
// its answers to. The test clears it before use.
std::vector<bool> g_redownloadAnswers;
// A catalogue download that must come down whole: asks, and downloads nothing whatever the answer.
QCoro::Task<std::optional<QString>> askingRedownload(QVariantMap, AudiobookPlayerModel::Question ask)
{
    // Suspends here until the question is answered, so an answer is recorded only when the player
    // really resumes its asker. The hook's parameters are taken by value and stay alive in the
    // coroutine during the wait.
    QCoro::Task<bool> asking = ask(QStringLiteral("On a metered network"), QStringLiteral("Download it whole?"));
    const bool yes = co_await asking;
    g_redownloadAnswers.push_back(yes);
    co_return std::nullopt;
}
}  // namespace

// "Download again" asks in the player before a whole download over a metered network: dismissing the question
// is a no, Continue a yes.
TEST_F(AudiobookView, DownloadAgainAsksInThePlayer)
{
    const QString missing = importBook(2, QStringLiteral("Second.mp3"));
    QFile::remove(BookStorage::audioPathFor(missing, QStringLiteral("mp3")));
    // Installs a pair of hooks: one that finds the catalogue entry of a book, here the same entry
    // for whichever book is asked about, and one that performs the download.
    AudiobookPlayerModel::setCatalogRedownload(
        {[](const QString &, const QString &, const QString &, const QString &) -> std::optional<QVariantMap> {
             return QVariantMap{{QStringLiteral("identifier"), QStringLiteral("keeper")}};
         },
         &askingRedownload});
    g_redownloadAnswers.clear();
    QQuickItem *screen = showScreen(missing, 800, 900);
    AudiobookPlayerModel *player = modelOf(screen);
    // Waits for both, as the offer to download again may follow the failure in a later turn.
    ASSERT_TRUE(waitUntil([&] { return player->status() == AudiobookPlayerModel::Failed && player->canDownloadAgain(); }));
    QObject *question = findNamed(screen, "audiobookRedownloadQuestion");
    ASSERT_TRUE(question);
    // No comes first and yes second, and the wait below counts on it: one answer after the first
    // round, two after the second.
    for (const bool yes : {false, true}) {
        player->downloadAgain();
        ASSERT_TRUE(waitUntil([&] { return question->property("opened").toBool(); }));
        EXPECT_EQ(question->property("title").toString(), QStringLiteral("On a metered network"));
        EXPECT_EQ(question->property("text").toString(), QStringLiteral("Download it whole?"));
        if (!yes)
            shoot(QStringLiteral("download-again-question"), 800, QStringLiteral("sepia"));
        // Emits the button's clicked signal directly for a yes, and calls close on the dialog for
        // a no, which answers without any button.
        if (yes)
            QMetaObject::invokeMethod(findNamed(screen, "audiobookRedownloadContinue"), "clicked");
        else
            QMetaObject::invokeMethod(question, "close");
        ASSERT_TRUE(waitUntil([&] { return g_redownloadAnswers.size() == (yes ? 2u : 1u) && !player->busy(); }));
        EXPECT_EQ(g_redownloadAnswers.back(), yes);
        // The same dialog serves every round, so it must have finished closing before it is asked
        // to open again.
        ASSERT_TRUE(waitUntil([&] { return !question->property("visible").toBool(); }));
    }
    // A question still open when the player goes is a no.
    player->downloadAgain();
    ASSERT_TRUE(waitUntil([&] { return question->property("opened").toBool(); }));
    // Destroys the player with the question still open. The suspended asker must be resumed with
    // false; if it were simply dropped, the count would stay at 2 and the wait would run out.
    m_items.clear();
    ASSERT_TRUE(waitUntil([&] { return g_redownloadAnswers.size() == 3u; }));
    EXPECT_FALSE(g_redownloadAnswers.back());
    // The hooks are static, so they are emptied for the tests that follow.
    AudiobookPlayerModel::setCatalogRedownload({});
}

// Leaving the comic reader and opening an audiobook at once (the reader's controller goes away while the player
// opens an .m4b of two chapters made by ffmpeg), again and again: the player opens every time and nothing
// faults.
TEST_F(AudiobookView, OpensRightAfterTheComicReaderGoes)
{
    const QString m4b = m_data.filePath(QStringLiteral("Sine_Tales.m4b"));
    {
        // The block closes the file, which writes out its buffer before ffmpeg reads it.
        QFile meta(m_data.filePath(QStringLiteral("chapters.txt")));
        ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
        // A time base of 1/1000 makes the times milliseconds: two chapters of 3 s that together
        // cover the 6 s tone.
        meta.write(";FFMETADATA1\ntitle=Sine Tales\nartist=Test Voice\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\ntitle=Opening\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=6000\ntitle=Closing\n");
    }
    QProcess ffmpeg;
    // Input 0 is the generated tone and input 1 the text file. Both map options name input 1, so
    // the title and chapters come from the text and the sound from the tone.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-i",
                                            m_data.filePath(QStringLiteral("chapters.txt")), "-map_metadata", "1",
                                            "-map_chapters", "1", "-c:a", "aac", "-b:a", "64k", m4b});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without ffmpeg skips this test instead of failing it.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        GTEST_SKIP() << "ffmpeg could not make the audiobook: " << ffmpeg.readAllStandardError().toStdString();
    const QString audio = runTask(LocalBookImporter::instance().import(ImportFile::fromPath(m4b), {}, {})).bookKey;

    QList<ComicEntry> pages;
    for (int i = 0; i < 8; ++i)
        pages.append(pageEntry(QStringLiteral("p%1.png").arg(i), comicPage(900, 1350, "PNG", QColor(40 * i, 90, 150))));
    const QString cbz = m_data.filePath(QStringLiteral("Harbour.cbz"));
    {
        QFile f(cbz);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(buildCbz(pages));
    }
    const QString comic = runTask(LocalBookImporter::instance().import(ImportFile::fromPath(cbz), {}, {})).bookKey;

    m_window.resize(1000, 800);
    m_window.contentItem()->setSize(QSizeF(1000, 800));
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, kPatienceMs));
    // Twenty rounds vary the timing: the comic opens at a different page, the wait before leaving
    // runs from 50 to 130 ms, and every second round starts playing by itself.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        m_items.clear();
        QQuickItem *reader = load("import QtQuick\nimport Velmora.Reader.Comic\nComicReaderScreen { anchors.fill: parent }");
        reader->setProperty("args", QVariantMap{{"bookKey", comic}, {"index", round % 8}});
        // Fetched as a plain QObject and read by property name, so this test needs no header of
        // the comic reader.
        auto *controller = reader->property("controller").value<QObject *>();
        ASSERT_TRUE(waitUntil([&] { return controller->property("ready").toBool(); }));
        QTest::qWait(50 + 20 * (round % 5));  // pages decoding at different stages
        // The route goes back: the reader is destroyed later, as a page popped off the stack is, while the
        // audiobook opens.
        reader->setVisible(false);
        // release() gives up ownership before deleteLater, or the object would be deleted twice.
        // The empty pointer stays in the vector until the next round clears it, and the audiobook
        // screen is added after it.
        m_items.back().release()->deleteLater();
        QQuickItem *screen = load("import QtQuick\nimport Velmora.Audiobooks\nAudiobookPlayerScreen { anchors.fill: parent }");
        screen->setProperty("args", QVariantMap{{"bookKey", audio}, {"autoplay", round % 2 == 1}});
        ASSERT_TRUE(waitUntil([&] { return modelOf(screen)->status() == AudiobookPlayerModel::Active; }));
        // Checks that the chapters from the text file came through the import, not merely that
        // some audio opened.
        EXPECT_EQ(AudiobookService::instance().notifier().active()->track.chapters.size(), 2);
        QTest::qWait(30 * (round % 4));
        // Unloads the book, so the next round has to open it from the start again instead of
        // finding it still loaded.
        runTask(AudiobookService::instance().notifier().close());
    }
}

// A click on the scrubber seeks and leaves the keys with the screen: the next chapter and the 30-second steps
// still answer, as they did before the click.
TEST_F(AudiobookView, KeysStillAnswerAfterAClickOnTheScrubber)
{
    const QString key = importBook(3);
    setReaderTheme(QStringLiteral("sepia"));
    // A click that took the focus away would leave the book playable by mouse but deaf to the
    // keys, so both key checks come after it.
    QQuickItem *screen = showScreen(key, 1000, 800);
    AudiobookPlayerModel *model = modelOf(screen);
    ASSERT_TRUE(waitUntil([&] { return model->status() == AudiobookPlayerModel::Active; }));
    auto *scrubber = qobject_cast<QQuickItem *>(findNamed(screen, "audiobookScrubber"));
    ASSERT_TRUE(scrubber);
    // The middle of the scrubber lies within the first chapter, so a single step to the next
    // chapter must arrive at index 1.
    QTest::mouseClick(&m_window, Qt::LeftButton, {},
                      scrubber->mapToScene(QPointF(scrubber->width() / 2, scrubber->height() / 2)).toPoint());
    QTest::qWait(200);
    QTest::keyClick(&m_window, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return model->chapterIdx() == 1; })) << "at chapter " << model->chapterIdx();
    AudiobookNotifier &notifier = AudiobookService::instance().notifier();
    // Right seeks 30 s on, to the end of this short book.
    QTest::keyClick(&m_window, Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return notifier.position() == notifier.active()->track.durationMs; }))
        << "at " << notifier.position() << " of " << notifier.active()->track.durationMs;
}

// The scrubber's thumb wears an accent halo while it is held, and the quick actions' popup is a raised card that
// fades in on the standard ease-out curve (half its opacity well before half its time, not a cubic's 0.875).
TEST_F(AudiobookView, HeldThumbHaloAndRaisedPopup)
{
    const QString key = importBook(2);
    setReaderTheme(QStringLiteral("sepia"));
    QQuickItem *screen = showScreen(key, 1000, 800);
    AudiobookPlayerModel *model = modelOf(screen);
    ASSERT_TRUE(waitUntil([&] { return model->status() == AudiobookPlayerModel::Active; }));

    auto *scrubber = qobject_cast<QQuickItem *>(findNamed(screen, "audiobookScrubber"));
    ASSERT_TRUE(scrubber);
    auto *halo = qobject_cast<QQuickItem *>(findNamed(screen, "audiobookScrubberHalo"));
    ASSERT_TRUE(halo);
    EXPECT_FALSE(halo->isVisible());
    const QPoint at = scrubber->mapToScene(QPointF(scrubber->width() / 3, scrubber->height() / 2)).toPoint();
    // Pressed and released as two separate calls, because the halo can be seen only in between.
    QTest::mousePress(&m_window, Qt::LeftButton, {}, at);
    QTest::qWait(100);
    EXPECT_TRUE(halo->isVisible());
    EXPECT_EQ(halo->width(), 36);
    EXPECT_EQ(halo->property("radius").toDouble(), 18);
    // The accent is taken from the model at run time, so the check holds for whichever theme is
    // set.
    const QColor accent = model->property("colors").toMap().value(QStringLiteral("accent")).value<QColor>();
    const QColor haloColor = halo->property("color").value<QColor>();
    EXPECT_NEAR(haloColor.alphaF(), 0.14, 0.01);
    // rgb() leaves the alpha out, so the halo's hue is compared here and its transparency
    // separately above.
    EXPECT_EQ(haloColor.rgb(), accent.rgb());
    QTest::mouseRelease(&m_window, Qt::LeftButton, {}, at);
    QTest::qWait(100);
    EXPECT_FALSE(halo->isVisible());

    auto *speed = qobject_cast<QQuickItem *>(findNamed(screen, "audiobookSpeedAction"));
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, speed->mapToScene(QPointF(speed->width() / 2, 20)).toPoint());
    QObject *popup = nullptr;
    // Keeps the popup it finds for the checks below. Because "opened" waits for the enter
    // transition to end, the shadow is examined on a popup at rest.
    ASSERT_TRUE(waitUntil([&] {
        for (QObject *o : sceneRootOf(&m_window)->findChildren<QObject *>())
            if (o->inherits("QQuickPopup") && o->property("opened").toBool())
                popup = o;
        return popup != nullptr;
    }));
    auto *shadow = qobject_cast<QQuickItem *>(findNamed(sceneRootOf(&m_window), "audiobookPopupShadow"));
    ASSERT_TRUE(shadow);
    EXPECT_TRUE(shadow->isVisible());
    auto *enter = popup->property("enter").value<QObject *>();
    ASSERT_TRUE(enter);
    bool found = false;
    // Animations without an easing property give an invalid QVariant and are passed over.
    for (QObject *animation : enter->findChildren<QObject *>()) {
        const QVariant easing = animation->property("easing");
        if (!easing.isValid())
            continue;
        found = true;
        // At half the time the standard ease-out curve has covered about 0.685 of the way. The
        // tolerance of 0.02 also keeps out a quadratic ease-out, which would be at 0.75.
        EXPECT_NEAR(easing.value<QEasingCurve>().valueForProgress(0.5), 0.685, 0.02);
        EXPECT_EQ(animation->property("duration").toInt(), 140);
    }
    // Without this, a transition holding no eased animation would pass with nothing checked.
    EXPECT_TRUE(found);
    // The popup's own slider has its halo too, 20 round.
    auto *popupSlider = qobject_cast<QQuickItem *>(findNamed(sceneRootOf(&m_window), "popupSlider"));
    // Looked up from the scene's root, since the popup's content does not lie under the screen
    // item.
    auto *popupHalo = qobject_cast<QQuickItem *>(findNamed(sceneRootOf(&m_window), "popupSliderHalo"));
    ASSERT_TRUE(popupSlider && popupHalo);
    EXPECT_FALSE(popupHalo->isVisible());
    const QPoint on = popupSlider->mapToScene(QPointF(popupSlider->width() / 2, popupSlider->height() / 2)).toPoint();
    QTest::mousePress(&m_window, Qt::LeftButton, {}, on);
    QTest::qWait(100);
    EXPECT_TRUE(popupHalo->isVisible());
    EXPECT_EQ(popupHalo->property("radius").toDouble(), 20);
    EXPECT_NEAR(popupHalo->property("color").value<QColor>().alphaF(), 0.14, 0.01);
    QTest::mouseRelease(&m_window, Qt::LeftButton, {}, on);
    // Closes the popup while its screen still exists, so TearDown does not have to destroy an open
    // one.
    QTest::keyClick(&m_window, Qt::Key_Escape);
    QTest::qWait(200);
}
