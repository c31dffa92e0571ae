// The reader as a user reaches it: a fresh start skips onboarding into the library with the welcome novel, whose
// page and reader are pushed on the root navigator over the shell, and keys go to the window. Escape belongs to
// the topmost layer: an open panel closes (whatever rebuilt the page under it), else the reader hides its bars,
// then leaves; the shelf hidden under the reader never takes it. Run under xvfb-run.
#include "app/root_view.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/desktop/desktop_window.h"
#include "core/database/tables/generated/highlights_table.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/theme_mode.h"
#include "features/marks/data/marks_store.h"
#include "features/marks/presentation/marks_qml.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "features/onboarding/presentation/onboarding_flow.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "features/reader/screen/reader_auto_scroll.h"
#include "features/reader/surfaces/paragraph/reader_selection_registry.h"
#include "features/reader/surfaces/selection/reader_selection_scope.h"
#include "features/stats/wiring/stats_wiring.h"
#include "features/wallet/presentation/wallet_wiring.h"
#include "l10n/gen/keys/time.h"
#include "app/root_shell.h"
#include "support/database_closer.h"
#include "support/quick_clicks.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/shown_root.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QJSValue>
#include <algorithm>
#include <functional>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QDate>
#include <QTime>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Where the Read button goes, and the router's paths once there (the key decoded).
const QString kNovelPageLocation = QStringLiteral("/novel/local%3Awelcome");
const QString kReaderLocation = QStringLiteral("/novel/local%3Awelcome/reader/0");
const QString kNovelPage = QStringLiteral("/novel/local:welcome");
const QString kReader = QStringLiteral("/novel/local:welcome/reader/0");

// The reader screen on top of the root navigator, once its surface shows the chapter.
struct ShownReader {
    QQuickItem *chooser = nullptr;
    ReaderScreenController *controller = nullptr;
    QQuickItem *settingsSlot = nullptr;
};

bool openReader(RootView &view, ShownReader &shown)
{
    AppRouter::instance().push(kReaderLocation);
    if (!waitUntil([] { return AppRouter::instance().path() == kReader; }))
        return false;
    // Once the reader left before is gone, the only chooser is the new reader's.
    if (!waitUntil([&] {
            shown.chooser = findItemByName(view.rootItem(), QStringLiteral("surfaceChooser"));
            return shown.chooser && shown.chooser->property("surface").value<QQuickItem *>()
                   && shown.chooser->isVisible();
        }))
        return false;
    QTest::qWait(600); // the push transition; the shell under it is hidden at its end
    shown.chooser = findItemByName(view.rootItem(), QStringLiteral("surfaceChooser"));
    if (!shown.chooser)
        return false;
    shown.controller = shown.chooser->property("controller").value<ReaderScreenController *>();
    QQuickItem *screen = shown.chooser;
    while (screen && screen->objectName() != QLatin1String("readerScreen"))
        screen = screen->parentItem();
    shown.settingsSlot = screen ? findItemByName(screen, QStringLiteral("settingsSlot")) : nullptr;
    return shown.controller && shown.settingsSlot;
}

// A fresh data folder and database, the router following onboarding from "/".
struct FreshStart {
    TempDataDir dataDir;
    ScopedAppScope scope;
    // Declared after the scope: closes the database before the scope goes, once the test's views are gone.
    DatabaseCloser closer;
    FreshStart()
    {
        AppPaths::resetForTests();
        ChapterStorage::setRootForTests(dataDir.filePath("chapters"));
        runTask(DatabaseService::instance().init());
        OnboardingStatus::instance().watchDatabase();
        AppRouter::instance().followOnboarding();
        AppRouter::instance().go(QStringLiteral("/"));
    }
};

// A fresh start skips onboarding: the guide is seeded and the library shows.
bool skipOnboarding(RootView &view)
{
    WelcomeNovelSeeder::instance().setLocaleForTests(QStringLiteral("en"));
    if (!waitUntil([] { return AppRouter::instance().path() == QStringLiteral("/onboarding"); }))
        return false;
    QQuickItem *onboarding = nullptr;
    if (!waitUntil([&] { return (onboarding = findItemByName(view.rootItem(), QStringLiteral("onboardingScreen"))); }))
        return false;
    auto *flow = onboarding->findChild<OnboardingFlow *>();
    if (!flow)
        return false;
    runTask(flow->runComplete(true));
    if (!waitUntil([] { return AppRouter::instance().path() == QStringLiteral("/"); })
        || !waitUntil([&] { return findItemByName(view.rootItem(), QStringLiteral("libraryScreen")) != nullptr; }))
        return false;
    QTest::qWait(500);
    return true;
}

// Reading mode `mode` ("paginated" or "continuous") for the readers opened from now on.
void setScrollMode(const QString &mode)
{
    runTask(ReaderPrefsNotifier::instance().updatePrefs(
        [mode](const ReaderPrefs &p) { return p.copyWith({.scrollMode = mode}); }));
}

// The root view shown in a 1200x820 window and the onboarding skipped: the library shows.
bool showShell(QQuickWindow &window, RootView &view)
{
    window.resize(1200, 820);
    if (!showRootView(window, view, 500))
        return false;
    window.requestActivate();
    return skipOnboarding(view);
}

// The same, and the welcome novel's reader opened over the library.
bool showReaderOverShell(QQuickWindow &window, RootView &view, ShownReader &r)
{
    return showShell(window, view) && openReader(view, r);
}

QObject *settingsPopup(const ShownReader &r)
{
    auto *panel = r.settingsSlot->property("item").value<QObject *>();
    return panel ? panel->property("popup").value<QObject *>() : nullptr;
}

// A fresh start with the reading mode set, the welcome novel's reader shown over the shell.
struct ReaderInMode {
    FreshStart fresh;
    QQuickWindow window;
    RootView view{&window};
    ShownReader r;
    explicit ReaderInMode(const QString &mode) { setScrollMode(mode); }
    bool shown() { return showReaderOverShell(window, view, r); }
};

// The settings panel opened by its keys and its Reading tab clicked, once the panel has slid in.
bool openReadingTab(QQuickWindow &window, const ShownReader &r)
{
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    if (!waitUntil([&] { return settingsPopup(r) != nullptr; }))
        return false;
    QQuickItem *tab = nullptr;
    if (!waitUntil([&] {
            tab = shownWithText(sceneRootOf(&window), QStringLiteral("Reading"));
            return tab && tab->mapToScene(QPointF(tab->width(), 0)).x() <= window.width();
        }))
        return false;
    QTest::qWait(300); // the panel's slide
    clickCentre(window, tab);
    return true;
}

} // namespace

TEST(ReaderOverShell, EscapeBelongsToTheTopmostLayer)
{
    FreshStart fresh;
    QQuickWindow window;
    RootView view(&window);
    ASSERT_TRUE(showShell(window, view));

    // The novel's page, then its reader, as the Read button pushes them.
    AppRouter::instance().push(kNovelPageLocation);
    ASSERT_TRUE(waitUntil([] { return AppRouter::instance().path() == kNovelPage; }))
        << AppRouter::instance().path().toStdString();
    QTest::qWait(500);
    ShownReader r;
    ASSERT_TRUE(openReader(view, r));

    // No panel: the first Escape hides the bars, the next leaves the reader.
    if (!r.controller->bars()->visible())
        r.controller->bars()->toggle();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !r.controller->bars()->visible(); })) << "Escape never reached the reader";
    EXPECT_EQ(AppRouter::instance().path(), kReader);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([] { return AppRouter::instance().path() == kNovelPage; }));

    // The settings panel, opened by its chord; a change made in it rebuilds the surface under it (pages mode).
    // Escape then closes the panel only, and the reader has the keys again afterwards.
    ASSERT_TRUE(openReader(view, r));
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return settingsPopup(r) != nullptr; }));
    QTest::qWait(400);
    QQuickItem *before = r.chooser->property("surface").value<QQuickItem *>();
    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.scrollMode = next.scrollMode == QLatin1String("paginated") ? QStringLiteral("continuous")
                                                                        : QStringLiteral("paginated");
        return next;
    }));
    ASSERT_TRUE(waitUntil([&] { return r.chooser->property("surface").value<QQuickItem *>() != before; }));
    QTest::qWait(500);
    settleUntil([&] { return settingsPopup(r) != nullptr; });
    ASSERT_TRUE(settingsPopup(r) != nullptr);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !r.settingsSlot->property("active").toBool(); }));
    QTest::qWait(300);
    settleUntil([&] { return AppRouter::instance().path() == kReader; });
    EXPECT_EQ(AppRouter::instance().path(), kReader) << "Escape with the settings panel open left the reader";

    // The chapter drawer the same way.
    r.controller->sheets()->openChapters();
    QObject *drawer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("readerScreen"));
        drawer = screen ? screen->findChild<QObject *>(QStringLiteral("chapterDrawer")) : nullptr;
        return drawer && drawer->property("opened").toBool();
    }));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !drawer->property("visible").toBool(); }));
    QTest::qWait(300);
    settleUntil([&] { return AppRouter::instance().path() == kReader; });
    EXPECT_EQ(AppRouter::instance().path(), kReader) << "Escape with the chapter drawer open left the reader";

    // With every panel closed the reader has Escape again: bars, then leave.
    if (!r.controller->bars()->visible())
        r.controller->bars()->toggle();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !r.controller->bars()->visible(); }));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([] { return AppRouter::instance().path() == kNovelPage; }));
}

// The welcome novel in pages mode, its side panel open on the Reading tab: Scroll and Pages clicked in turn
// (VELMORA_MODE_SWITCHES times, 10 by default) rebuild the surface under the panel each time, and the reader
// goes on; the panel then closes with Escape and the reader keeps its route.
TEST(ReaderOverShell, TheModeSwitchesInTheOpenSidePanel)
{
    ReaderInMode reader(QStringLiteral("paginated"));
    ASSERT_TRUE(reader.shown());
    QQuickWindow &window = reader.window;
    ShownReader &r = reader.r;
    ASSERT_TRUE(openReadingTab(window, r));
    QQuickItem *scene = sceneRootOf(&window);
    QTest::qWait(400);
    const int rounds = qEnvironmentVariableIntValue("VELMORA_MODE_SWITCHES") > 0
                           ? qEnvironmentVariableIntValue("VELMORA_MODE_SWITCHES") : 10;
    for (int i = 0; i < rounds; ++i) {
        SCOPED_TRACE(i);
        const bool toScroll = i % 2 == 0;
        QQuickItem *before = r.chooser->property("surface").value<QQuickItem *>();
        QQuickItem *pill = shownWithText(scene, toScroll ? QStringLiteral("Scroll") : QStringLiteral("Pages"));
        ASSERT_NE(pill, nullptr);
        clickCentre(window, pill);
        ASSERT_TRUE(waitUntil([&] {
            auto *now = r.chooser->property("surface").value<QQuickItem *>();
            return now && now != before && (now->property("column").value<QObject *>() != nullptr) == toScroll;
        }));
        QTest::qWait(150 + 100 * (i % 3));
        ASSERT_NE(settingsPopup(r), nullptr);
        // The scroll reader's paper covers the screen: the screen's own fill under it is not drawn at each frame.
        QQuickItem *fill = findItemByName(scene, QStringLiteral("readerScreenFill"));
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->isVisible(), !toScroll);
    }
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !r.settingsSlot->property("active").toBool(); }));
    EXPECT_EQ(AppRouter::instance().path(), kReader);
}

// A number of minutes reads the same wherever the reader offers one: the keep-awake choices of the settings
// panel and the auto-scroll sleep timer's chips, each opened by the pointer.
TEST(ReaderOverShell, MinuteChoicesReadAlikeInTheSettingsAndTheSleepTimer)
{
    ReaderInMode reader(QStringLiteral("continuous"));
    ASSERT_TRUE(reader.shown());
    QQuickWindow &window = reader.window;
    ShownReader &r = reader.r;
    QQuickItem *scene = sceneRootOf(&window);
    const QStringList minutes{L10n::timeMinutesShort(5), L10n::timeMinutesShort(15)};

    ASSERT_TRUE(openReadingTab(window, r));
    for (const QString &label : minutes)
        EXPECT_TRUE(waitUntil([&] { return shownWithText(scene, label) != nullptr; })) << label.toStdString();
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !r.settingsSlot->property("active").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return popupsAtRest(&window); }));

    // The bars by a click on the page, auto-scroll by its chip, then the sleep timer by the moon beside it.
    QTest::mouseClick(&window, Qt::LeftButton, {}, r.chooser->mapToScene(QPointF(r.chooser->width() / 2, 220)).toPoint());
    QQuickItem *autoScroll = waitForShownItem(&window, QStringLiteral("autoScrollToggle"));
    ASSERT_NE(autoScroll, nullptr);
    clickCentre(window, autoScroll);
    QQuickItem *sleep = waitForShownItem(&window, QStringLiteral("sleepTimerChip"));
    ASSERT_NE(sleep, nullptr);
    clickCentre(window, sleep);
    ASSERT_TRUE(waitUntil([&] { return shownWithText(scene, QStringLiteral("Stop auto-scroll after")) != nullptr; }));
    for (const QString &label : minutes)
        EXPECT_TRUE(waitUntil([&] { return shownWithText(scene, label) != nullptr; })) << label.toStdString();
    QTest::keyClick(&window, Qt::Key_Escape);
    r.controller->autoScroll()->cancelSleepTimer();
}

// A web novel whose stored title and synopsis are right-to-left text: the settings panel's first alignment pill
// reads "Right" (the start of such a line) and still stores "left".
TEST(ReaderOverShell, ARightToLeftNovelsAlignPillReadsRight)
{
    FreshStart fresh;
    QQuickWindow window;
    RootView view(&window);
    ASSERT_TRUE(showShell(window, view));
    runTask(DatabaseService::instance().db().execute(
        QStringLiteral("UPDATE novels SET title = ?, synopsis = ? WHERE novel_key = 'local:welcome'"),
        {QStringLiteral("\u0645\u0643\u062A\u0628\u0629 \u0627\u0644\u0644\u064A\u0644"),
         QStringLiteral("\u0642\u0635\u0629 \u0628\u0648\u0645\u0629 \u062A\u062D\u0631\u0633 \u0627\u0644\u0643\u062A\u0628")}));
    runTask(ReaderPrefsNotifier::instance().updatePrefs(
        [](const ReaderPrefs &p) { return p.copyWith({.textAlign = QStringLiteral("justify")}); }));
    ShownReader r;
    ASSERT_TRUE(openReader(view, r));
    ASSERT_TRUE(waitUntil([&] { return r.controller->textRightToLeft(); })) << "the novel's direction was not read";
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return settingsPopup(r) != nullptr; }));
    QQuickItem *scene = sceneRootOf(&window);
    // The panel opens on the tab it was left on in this process: the Text tab is chosen first.
    QQuickItem *tab = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tab = shownWithText(scene, QStringLiteral("Text"));
        return tab && tab->mapToScene(QPointF(tab->width(), 0)).x() <= window.width();
    }));
    QTest::qWait(300); // the panel's slide
    clickCentre(window, tab);
    QTest::qWait(400);
    QQuickItem *right = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (right = shownWithText(scene, QStringLiteral("Right"))) != nullptr; }))
        << "the first alignment pill of a right-to-left novel does not read Right";
    if (!right)
        return;
    clickCentre(window, right);
    EXPECT_TRUE(waitUntil([] { return ReaderPrefsNotifier::instance().state().textAlign == QLatin1String("left"); }));
}

// The window's own caption buttons stay in view over the reader: its side panel and its sheets lie below the
// caption strip. Ctrl+Q then quits through the close button's sequence.
TEST(ReaderOverShell, PanelsLeaveTheCaptionInViewAndCtrlQQuits)
{
    FreshStart fresh;
    QQuickWindow window;
    RootView view(&window);
    ShownReader r;
    ASSERT_TRUE(showReaderOverShell(window, view, r));
    QQuickItem *caption = findItemByName(sceneRootOf(&window), QStringLiteral("captionButtons"));
    ASSERT_NE(caption, nullptr);
    const QRectF buttons = caption->mapRectToScene(caption->boundingRect());
    ASSERT_GT(buttons.height(), 0);
    ASSERT_GT(buttons.right(), window.width() - 8);

    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return settingsPopup(r) != nullptr; }));
    QTest::qWait(400);
    const auto popupBox = [](QObject *popup) {
        return QRectF(popup->property("x").toReal(), popup->property("y").toReal(),
                      popup->property("width").toReal(), popup->property("height").toReal());
    };
    const QRectF panel = popupBox(settingsPopup(r));
    EXPECT_GE(panel.top(), buttons.bottom()) << "the side panel covers the caption buttons";
    EXPECT_NEAR(panel.bottom(), window.height(), 1);
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !r.settingsSlot->property("active").toBool(); }));

    // A sheet of the reader (the sleep timer's), in the window's middle below the strip.
    QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("readerScreen"));
    ASSERT_NE(screen, nullptr);
    QVariant sheet;
    ASSERT_TRUE(QMetaObject::invokeMethod(screen, "openSleepTimer", Q_RETURN_ARG(QVariant, sheet)));
    QObject *sheetPopup = sheet.value<QObject *>();
    ASSERT_NE(sheetPopup, nullptr);
    QTest::qWait(300);
    settleUntil([&] { return popupBox(sheetPopup).top() >= buttons.bottom(); });
    EXPECT_GE(popupBox(sheetPopup).top(), buttons.bottom()) << "the sheet covers the caption buttons";
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::qWait(300);

    // Pictures of the reader with its side panel open at each width, light and dark ($VELMORA_READER_SHOTS).
    const QString shots = qEnvironmentVariable("VELMORA_READER_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        for (const int width : {420, 800, 1400}) {
            window.resize(width, 820);
            QTest::qWait(400);
            for (const bool dark : {false, true}) {
                AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
                runTask(ReaderPrefsNotifier::instance().updatePrefs([dark](const ReaderPrefs &p) {
                    return p.copyWith({.theme = dark ? QStringLiteral("dark") : QStringLiteral("light")});
                }));
                QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
                ASSERT_TRUE(waitUntil([&] { return settingsPopup(r) != nullptr; }));
                QTest::qWait(700);
                settleUntil([&] { return popupBox(settingsPopup(r)).top() >= caption->mapRectToScene(caption->boundingRect()).bottom(); });
                EXPECT_GE(popupBox(settingsPopup(r)).top(), caption->mapRectToScene(caption->boundingRect()).bottom());
                saveShot(window, QStringLiteral("%1/reader-side-panel-%2-%3.png")
                                     .arg(shots).arg(width).arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
                QTest::keyClick(&window, Qt::Key_Escape);
                ASSERT_TRUE(waitUntil([&] { return !r.settingsSlot->property("active").toBool(); }));
            }
        }
    }

    runTask(DesktopWindow::instance().init(&window));
    QSignalSpy closed(&DesktopWindow::instance(), &DesktopWindow::closed);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return closed.count() == 1; })) << "Ctrl+Q did not run the close sequence";
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
}

namespace {

// A real mouse drag over the first line of the first paragraph fully on screen; that paragraph, or null.
ReaderParagraphItem *dragAcrossALine(QQuickWindow &window, ContinuousReaderColumn *column)
{
    ReaderParagraphItem *paragraph = nullptr;
    for (ReaderParagraphItem *p : column->findChildren<ReaderParagraphItem *>()) {
        const QRectF box = p->mapRectToScene(p->boundingRect());
        if (p->isVisible() && p->text().size() > 40 && box.top() > 120 && box.bottom() < 700 && box.width() > 300) {
            paragraph = p;
            break;
        }
    }
    if (!paragraph)
        return nullptr;
    const QRectF box = paragraph->mapRectToScene(paragraph->boundingRect());
    const QPoint from(int(box.left()) + 4, int(box.top()) + 8);
    const QPoint to(int(box.left()) + 240, int(box.top()) + 10);
    QTest::mousePress(&window, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(&window, from + (to - from) * step / 6, 20);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, to, 20);
    return paragraph;
}

// The welcome novel of a fresh start open in the reader's continuous column, with the column's selection scope.
struct ColumnReader {
    FreshStart fresh;
    QQuickWindow window;
    RootView view{&window};
    ShownReader shown;
    ContinuousReaderColumn *column = nullptr;
    ReaderSelectionScope *selection = nullptr;

    bool open()
    {
        window.resize(1200, 820);
        if (!showRootView(window, view, 500) || !skipOnboarding(view) || !openReader(view, shown))
            return false;
        QQuickItem *surface = shown.chooser->property("surface").value<QQuickItem *>();
        if (!surface)
            return false;
        column = surface->property("column").value<ContinuousReaderColumn *>();
        selection = surface->property("selectionScope").value<ReaderSelectionScope *>();
        return column && selection;
    }
};

QList<HighlightLocal> liveHighlights()
{
    AppDatabase &db = DatabaseService::instance().db();
    auto read = db.run([table = db.highlights()](SqlConnection &c) {
        return c.selectRows(table, QStringLiteral("SELECT * FROM highlights WHERE deleted_at IS NULL"));
    });
    return runTask(read);
}


// "Pronounce" on the selection (one paragraph) opens the speech filter rule editor on the selected words;
// saving it adds the rule to the reader's rules. The selection stays.
void pronounceSelection(QQuickWindow &window, ReaderSelectionScope *selection)
{
    const std::optional<ReaderSelection> selected = selection->registry()->resolve();
    ASSERT_TRUE(selected);
    const QString words = selected->text.trimmed();
    const auto offered = [&] {
        const QVariantMap menu = selection->menu();
        for (const QVariant &pill : menu.value(QStringLiteral("main")).toList() + menu.value(QStringLiteral("more")).toList())
            if (pill.toMap().value(QStringLiteral("key")) == QStringLiteral("ttsRule"))
                return true;
        return false;
    };
    EXPECT_TRUE(offered()) << "one paragraph offers Pronounce";
    const int before = int(ReaderPrefsNotifier::instance().state().ttsFilterRules.size());
    selection->runPill(QStringLiteral("ttsRule"));
    QQuickItem *editor = nullptr;
    const std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("TtsFilterRuleSheet")))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return (editor = find(window.contentItem())) != nullptr; }))
        << "no rule editor";
    QObject *model = editor->property("model").value<QObject *>();
    ASSERT_TRUE(model);
    EXPECT_FALSE(words.isEmpty());
    EXPECT_EQ(model->property("pattern").toString(), words);
    model->setProperty("replacement", QStringLiteral("Ondrell"));
    QMetaObject::invokeMethod(editor, "submit");
    EXPECT_TRUE(waitUntil([&] {
        return int(ReaderPrefsNotifier::instance().state().ttsFilterRules.size()) == before + 1;
    })) << "the saved rule was not added";
    const TtsFilterRule &added = ReaderPrefsNotifier::instance().state().ttsFilterRules.first();
    EXPECT_EQ(added.replacement, QStringLiteral("Ondrell"));
}

} // namespace

// Escape closes the topmost thing first: a selection with its toolbar goes before the bars, and the bars before
// the reader; the reader stays through the first two.
TEST(ReaderOverShell, EscapeClearsASelectionFirst)
{
    ColumnReader reader;
    ASSERT_TRUE(reader.open()) << "the welcome novel opens in the continuous column";
    QQuickWindow &window = reader.window;
    ReaderSelectionScope *selection = reader.selection;
    ASSERT_TRUE(dragAcrossALine(window, reader.column)) << "no paragraph on screen";
    ASSERT_TRUE(waitUntil([&] { return selection->hasSelection() && selection->menuVisible(); }));
    // The toolbar's "more" opens its second row in place: the click takes the keys from the text, and the
    // selection stays.
    QQuickItem *more = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        more = findItemByName(window.contentItem(), QStringLiteral("moreToggle"));
        return more && shownOnScreen(more);
    }));
    QTest::mouseClick(&window, Qt::LeftButton, {}, more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !qobject_cast<ReaderParagraphItem *>(window.activeFocusItem()); }));
    ASSERT_TRUE(selection->hasSelection());

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !selection->hasSelection(); })) << "the selection stayed";
    EXPECT_FALSE(selection->menuVisible());
    QTest::qWait(300);
    EXPECT_EQ(AppRouter::instance().path(), kReader) << "Escape with a selection left the reader";
    // Then the bars (when they show) and the reader, as without a selection.
    for (int i = 0; i < 2 && AppRouter::instance().path() == kReader; ++i) {
        QTest::keyClick(&window, Qt::Key_Escape);
        (void)waitUntil([] { return AppRouter::instance().path() != kReader; }, 1500);
    }
    EXPECT_NE(AppRouter::instance().path(), kReader);
}

// The surfaces are attached while the reader screen is built, before it makes its reader state: a highlight
// picked on a selection still reaches the database and is drawn. The same selection is pronounced first.
TEST(ReaderOverShell, APickedColourHighlightsTheSelectionInTheColumn)
{
    ColumnReader reader;
    ASSERT_TRUE(reader.open()) << "the welcome novel opens in the continuous column";
    QQuickWindow &window = reader.window;
    ShownReader &r = reader.shown;
    ContinuousReaderColumn *column = reader.column;
    ReaderSelectionScope *selection = reader.selection;

    // A mouse drag across the first line of a visible paragraph, then a colour from the toolbar card.
    ReaderParagraphItem *paragraph = dragAcrossALine(window, column);
    ASSERT_TRUE(paragraph) << "no paragraph on screen";
    ASSERT_TRUE(waitUntil([&] { return selection->menuVisible(); })) << "no toolbar for the selection";
    pronounceSelection(window, selection);
    selection->pickColor(QStringLiteral("green")); // what the toolbar's green dot does

    QList<HighlightLocal> rows;
    EXPECT_TRUE(waitUntil([&] {
        rows = liveHighlights();
        return rows.size() == 1;
    })) << "the picked colour stored no highlight";
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().color, QStringLiteral("green"));
    EXPECT_EQ(rows.first().novelKey, QStringLiteral("local:welcome"));
    EXPECT_LT(rows.first().startOffset, rows.first().endOffset);
    EXPECT_TRUE(waitUntil([&] { return !paragraph->property("highlights").toList().isEmpty(); }))
        << "the stored highlight is not drawn in the column";

    // Screens for a look (VELMORA_READER_SHOTS): the highlight in the sepia column, then on a dark page.
    const QString shots = qEnvironmentVariable("VELMORA_READER_SHOTS");
    if (shots.isEmpty())
        return;
    QDir().mkpath(shots);
    selection->clearSelection();
    bool pages = false;
    const auto shoot = [&](const QString &name, int width) {
        window.resize(width, width < 600 ? 860 : 820);
        QTest::qWait(900);
        if (pages) { // a new size lays the pages out again from the chapter's opening page
            QMetaObject::invokeMethod(r.chooser, "navCommand", Q_ARG(QVariant, QStringLiteral("forward")));
            QTest::qWait(900);
        }
        saveShot(window, shots + QLatin1Char('/') + name + QStringLiteral("_%1.png").arg(width));
    };
    for (int width : {420, 800, 1400})
        shoot(QStringLiteral("highlight_column_sepia"), width);
    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.theme = QStringLiteral("dark");
        next.scrollMode = QStringLiteral("paginated");
        return next;
    }));
    pages = true;
    for (int width : {420, 800, 1400})
        shoot(QStringLiteral("highlight_page_dark"), width);
}

// A highlight made in the reader: the management toolbar's share opens its card, and the marks tab lists it
// with its passage; its detail opens from the row.
TEST(ReaderOverShell, AReaderHighlightIsSharedAsACardAndListedInTheMarksTab)
{
    ColumnReader reader;
    // The areas' QML is registered once a process, and with it their reader actions, into the first test's
    // scope: this scope gets the marks area's own.
    installMarksIntoReader();
    ASSERT_TRUE(reader.open()) << "the welcome novel opens in the continuous column";
    QQuickWindow &window = reader.window;
    ShownReader &r = reader.shown;
    ContinuousReaderColumn *column = reader.column;
    ReaderSelectionScope *selection = reader.selection;
    ReaderParagraphItem *paragraph = dragAcrossALine(window, column);
    ASSERT_TRUE(paragraph);
    ASSERT_TRUE(waitUntil([&] { return selection->menuVisible(); }));
    selection->pickColor(QStringLiteral("gold"));
    QList<HighlightLocal> rows;
    ASSERT_TRUE(waitUntil([&] { return (rows = liveHighlights()).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !paragraph->property("highlights").toList().isEmpty(); }));
    const HighlightLocal stored = rows.first();
    ASSERT_FALSE(stored.snippet.trimmed().isEmpty());

    const QString shots = qEnvironmentVariable("VELMORA_READER_SHOTS");
    const auto shoot = [&](const QString &name) {
        if (shots.isEmpty())
            return;
        QDir().mkpath(shots);
        for (int width : {420, 800, 1400}) {
            window.resize(width, width < 600 ? 860 : 820);
            QTest::qWait(700);
            saveShot(window, shots + QLatin1Char('/') + name + QStringLiteral("_%1.png").arg(width));
        }
        window.resize(1200, 820);
        QTest::qWait(500);
    };

    // For a look: the chapter drawer with the note mark of a chapter that has a note.
    if (!shots.isEmpty()) {
        runTask(ChapterNoteActions(DatabaseService::instance().db()).save(QStringLiteral("Ondrel knows."), 1, stored.novelKey));
        emit ReaderScreenHooks::instance().chapterNotesChanged(stored.novelKey);
        r.controller->sheets()->openChapters();
        QTest::qWait(900);
        saveShot(window, shots + QStringLiteral("/drawer_note_mark_1200.png"));
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::qWait(500);
    }

    // For a look: a selection over three paragraphs with its toolbar.
    if (!shots.isEmpty()) {
        selection->clearSelection();
        QList<ReaderParagraphItem *> shown;
        for (ReaderParagraphItem *p : column->findChildren<ReaderParagraphItem *>()) {
            const QRectF box = p->mapRectToScene(p->boundingRect());
            if (p->isVisible() && box.top() > 100 && box.bottom() < 760 && box.width() > 300)
                shown << p;
        }
        std::sort(shown.begin(), shown.end(), [](ReaderParagraphItem *a, ReaderParagraphItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        if (shown.size() >= 3) {
            const QRectF first = shown.at(0)->mapRectToScene(shown.at(0)->boundingRect());
            const QRectF third = shown.at(2)->mapRectToScene(shown.at(2)->boundingRect());
            const QPoint from(int(first.left()) + 4, int(first.top()) + 8);
            const QPoint to(int(third.left()) + 120, int(third.bottom()) - 8);
            QTest::mousePress(&window, Qt::LeftButton, {}, from);
            for (int step = 1; step <= 8; ++step)
                QTest::mouseMove(&window, from + (to - from) * step / 8, 20);
            QTest::mouseRelease(&window, Qt::LeftButton, {}, to, 20);
            if (waitUntil([&] { return selection->menuVisible(); })) {
                QTest::qWait(400);
                saveShot(window, shots + QStringLiteral("/three_paragraphs_1200.png"));
            }
        }
    }

    // The same words again fall on the stored highlight: its share opens the card of that passage.
    selection->clearSelection();
    ASSERT_TRUE(dragAcrossALine(window, column));
    ASSERT_TRUE(waitUntil([&] {
        return selection->menuVisible() && selection->menu().value(QStringLiteral("managed")).toBool();
    })) << "no management toolbar over the stored highlight";
    ASSERT_TRUE(selection->canShare());
    shoot(QStringLiteral("management_toolbar"));
    selection->shareHighlight();
    QQuickItem *card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        card = findItemByName(window.contentItem(), QStringLiteral("highlightShareCard"));
        return card && shownOnScreen(card);
    })) << "the share opened no card";
    const QVariantMap data = card->property("cardData").toMap();
    EXPECT_EQ(data.value(QStringLiteral("quote")).toString(), stored.snippet.trimmed());
    EXPECT_TRUE(data.value(QStringLiteral("chapterLabel")).toString().startsWith(QStringLiteral("Ch. 1")));
    shoot(QStringLiteral("share_from_reader"));
    QObject *screen = nullptr;
    for (QObject *o = card; o && !screen; o = o->parent())
        if (o->objectName() == QLatin1String("highlightShareScreen"))
            screen = o;
    ASSERT_TRUE(screen);
    QMetaObject::invokeMethod(screen, "close");
    QTest::qWait(300);

    // The marks tab lists it, its passage from the snippet on one line; the row opens its detail.
    selection->clearSelection();
    AppRouter::instance().go(QStringLiteral("/tab/marks"));
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        row = findItemByName(window.contentItem(), QStringLiteral("hl-%1").arg(stored.id));
        return row && shownOnScreen(row);
    })) << "the marks tab does not list the highlight";
    QQuickItem *passage = findItemByName(row, QStringLiteral("highlightTilePassage"));
    ASSERT_TRUE(passage);
    EXPECT_EQ(passage->property("text").toString(), stored.snippet.simplified());
    shoot(QStringLiteral("marks_tab"));
    // The resizes may have made the list's rows again.
    ASSERT_TRUE(waitUntil([&] {
        row = findItemByName(window.contentItem(), QStringLiteral("hl-%1").arg(stored.id));
        return row && shownOnScreen(row);
    }));
    const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(&window, Qt::RightButton, {}, at.toPoint());
    QQuickItem *detail = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        detail = findItemByName(window.contentItem(), QStringLiteral("highlightDetailSheet"));
        return detail && shownOnScreen(detail);
    })) << "no detail sheet from the row";
    // At this size only: a new size lays the shell out again, which closes its sheets.
    if (!shots.isEmpty()) {
        QTest::qWait(400);
        saveShot(window, shots + QStringLiteral("/highlight_detail_1200.png"));
    }
}

namespace {

// Ten minutes read today already (on another device), so that every two of the recorder's writes of the reading
// time (one each half minute) turn the day's minutes, as the screens under the reader show them.
void seedTodaysReading()
{
    runTask(DatabaseService::instance().db().execute(
        QStringLiteral("INSERT INTO daily_stats (device_id, day_key, novel_key, seconds_read, words_read) "
                       "VALUES ('another', ?, 'n', 600, 3000)"),
        {QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLongLong()}));
}

// After the reader's entrance, the bars' first showing and the release of what the screens left held: the frames
// the window draws over a minute of rest, each at its time.
QStringList framesOverAMinuteAtRest(QQuickWindow &window)
{
    QTest::qWait(8000);
    QStringList drawn;
    const QMetaObject::Connection counting = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] {
        drawn << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    });
    QTest::qWait(60000);
    QObject::disconnect(counting);
    return drawn;
}

// A page's property as plain values: a QML object read from C++ compares by its identity, not by what it holds.
QVariant plainProperty(const QObject *item, const char *name)
{
    const QVariant value = item->property(name);
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

} // namespace

// A minute-long test: a minute of rest in each reading mode. The welcome novel opened over the library (a fresh
// start, the reader pushed on the root navigator as the Read button pushes it) and then left alone: nothing on
// screen changes, so over a whole minute the window draws at most the one frame of the reader's clock turning
// its minute. Its reading time is counted every half minute meanwhile, which changes what the library under it
// would show.
TEST(ReaderOverShell, AMinuteAtRestDrawsOnlyTheClocksFrame)
{
    for (const QString mode : {QStringLiteral("paginated"), QStringLiteral("continuous")}) {
        SCOPED_TRACE(mode.toStdString());
        FreshStart fresh;
        // The reading time goes into the day's statistics, as in the application, and from there to the
        // library's lamp card under the reader.
        installStats();
        seedTodaysReading();
        setScrollMode(mode);
        QQuickWindow window;
        RootView view(&window);
        ShownReader r;
        ASSERT_TRUE(showReaderOverShell(window, view, r));
        const QStringList drawn = framesOverAMinuteAtRest(window);
        EXPECT_LE(drawn.size(), 1) << "frames drawn at rest: " << drawn.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(AppRouter::instance().path(), kReader);
    }
}

// The same minute with the reader opened over each page that follows today's reading: the statistics tab (its
// figures, its year recap card) and the wallet pushed over the library (the day's reading minutes toward its
// rewards, the countdown to the next daily reward). Each stays under the reader, hidden, while the reading time
// counted every half minute changes what it would show; back from the reader, it shows the new figures at once.
struct RestUnder {
    const char *name;
    const char *path;   // where the reader is opened from
    bool pushed;        // pushed on the root navigator, else gone to in the shell
    const char *screen; // the page's item, shown before the reader opens
    const char *shows;  // an item of the page and what it shows of the day's reading
    const char *figures;
};

class ReaderOverAPage : public ::testing::TestWithParam<RestUnder> {};

TEST_P(ReaderOverAPage, AMinuteAtRestDrawsOnlyTheClocksFrame)
{
    const RestUnder &under = GetParam();
    FreshStart fresh;
    installStats();
    installWallet();
    ScreenRegistry::instance().registerScreen(QStringLiteral("StatsScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Stats/StatsScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("WalletScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Wallet/WalletScreen.qml")));
    seedTodaysReading();
    setScrollMode(QStringLiteral("paginated"));
    QQuickWindow window;
    RootView view(&window);
    ASSERT_TRUE(showShell(window, view));
    const QString path = QString::fromLatin1(under.path);
    if (under.pushed)
        AppRouter::instance().push(path);
    else
        AppRouter::instance().go(path);
    QQuickItem *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = findItemByName(view.rootItem(), QString::fromLatin1(under.screen));
        return AppRouter::instance().path() == path && page && page->isVisible();
    })) << "the page never showed: " << AppRouter::instance().path().toStdString();
    QTest::qWait(1500);
    ShownReader r;
    ASSERT_TRUE(openReader(view, r));
    ASSERT_FALSE(page->isVisible()) << "the page is not hidden under the reader";
    QQuickItem *shows = findItemByName(view.rootItem(), QString::fromLatin1(under.shows));
    ASSERT_NE(shows, nullptr);
    const QVariant before = plainProperty(shows, under.figures);
    const QStringList drawn = framesOverAMinuteAtRest(window);
    EXPECT_LE(drawn.size(), 1) << "frames drawn at rest: " << drawn.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(AppRouter::instance().path(), kReader);

    // Back on the page: by the time it shows it shows the minute's reading.
    AppRouter::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    EXPECT_NE(plainProperty(shows, under.figures), before) << "the page shows the figures it had before the minute";
}

INSTANTIATE_TEST_SUITE_P(Pages, ReaderOverAPage,
                         ::testing::Values(RestUnder{"stats", "/tab/stats", false, "timeframeChip0", "statsBody", "b"},
                                           RestUnder{"wallet", "/wallet", true, "walletScreen", "walletScreen", "milestones"}),
                         [](const ::testing::TestParamInfo<RestUnder> &info) { return std::string(info.param.name); });
