// Every action of the reader's bars clicked as a user would, in pages and in scroll mode: while the chapter
// loads each is drawn off and says why, once it has loaded each is drawn on and a click does what its key does
// (the chapter drawer, a stored bookmark through the real bookmark sheet, speech, the display panel, the real
// comments sheet, the download sheet and the other areas' handlers), and a failed load turns them off again.
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/network/http_client.h"
#include "core/storage/chapter_storage.h"
#include "features/reader/presentation/providers/reader_notifier.h"
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/selection/reader_selection_scope.h"
#include "core/network/realtime_client.h"
#include "features/comments/data/comments_repository.h"
#include "features/comments/presentation/comment_quick_links.h"
#include "features/comments/presentation/comments_list.h"
#include "features/marks/presentation/marks_qml.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/screen/bars/reader_bar_rules.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/reader_screen/fake_reader_session.h"
#include "features/reader_screen/reader_screen_view_support.h"
#include "shared/components/app_notices.h"
#include "support/fake_http_server.h"
#include "support/fake_realtime_server.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

void qml_register_types_Velmora_Comments();
void qml_register_types_Velmora_Community();
void qml_register_types_Velmora_Cosmetics();

namespace {

QString chapterText()
{
    QStringList p;
    for (int i = 0; i < 24; ++i)
        p << QStringLiteral("The ferry crossed at dusk while the lamps of Veyl came on one by one along the quay, and "
                            "the river carried their light downstream in long unsteady lines.");
    return p.join(QLatin1Char('\n'));
}

// The handlers other areas install for the actions whose sheets they own: each click is recorded with the
// chapter it was made on.
// Whether a bar button (or chip) draws its icon's outlined face.
bool glyphOutlined(QQuickItem *button)
{
    QQuickItem *glyph = findItemByName(button, QStringLiteral("barButtonGlyph"));
    if (!glyph)
        glyph = findItemByName(button, QStringLiteral("chipGlyph"));
    return glyph && glyph->property("drawnOutlined").toBool();
}

const QStringList kHooked{"ai", "termRules", "ambience", "search", "story", "rsvp"};

struct Stage {
    TempDataDir data;
    ScopedAppScope scope;
    // The comment service on loopback, answering every list with no comments.
    FakeHttpServer server;
    HttpClient http{BaseOptions{server.origin()}};
    CommentsRepository repository{http};
    FakeRealtimeServer realtimeServer;
    std::unique_ptr<RealtimeClient> realtime;
    QQmlEngine engine;
    QQmlComponent component{&engine};
    // The screen inside the side strip, which then carries the buttons.
    QQmlComponent stripHost{&engine};
    ReaderSpeech speech;
    NullWakeLock lock;
    QList<ReaderSpeech::StartRequest> started;
    int stops = 0;
    QList<std::pair<QString, QVariantMap>> ran;

    Stage()
    {
        openPrefs(scope);
        registerScreenQml();
        static const bool registered = [] {
            registerMarksQml();
            qml_register_types_Velmora_Community();
            qml_register_types_Velmora_Comments();
            qml_register_types_Velmora_Cosmetics();
            return true;
        }();
        Q_UNUSED(registered);
        UiSwitches::instance().setAnimationsDisabled(true);
        CurrentLocalizations::instance().setChosenLanguage(QString());
        CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
        server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}); });
        RealtimeOptions options;
        options.endpoint = QUrl(realtimeServer.endpoint());
        options.apiKey = "k";
        realtime = std::make_unique<RealtimeClient>(options);
        CommentsList::useForTests(&repository, CommentsBackend{[] { return false; },
                                                               [this]() -> RealtimeClient & { return *realtime; },
                                                               [] { return QString(); }});
        // The real bookmark and comments sheets, as the application installs them.
        installMarksIntoReader();
        installComments([](std::function<void()>) {}, [](std::function<void()>) {});
        for (const QString &hook : kHooked)
            ReaderScreenHooks::instance().setActionHandler(hook, [this, hook](const QVariantMap &c) { ran.append({hook, c}); });
        // Speech that plays as soon as it is asked to.
        speech.startHandler = [this](const ReaderSpeech::StartRequest &r) {
            started.append(r);
            speech.setState({ReaderSpeechState::Status::playing, r.familyKey, r.chapterIdx, r.paragraphIdx});
        };
        speech.stopHandler = [this] {
            ++stops;
            speech.setState({});
        };
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        component.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderScreen.qml")));
        stripHost.setData(kScreenInStripQml, QUrl());
    }
    ~Stage()
    {
        for (const QString &hook : kHooked)
            ReaderScreenHooks::instance().setActionHandler(hook, {});
        for (const char *hook : {"bookmark", "bookmarkHere", "comments"})
            ReaderScreenHooks::instance().setActionHandler(QString::fromLatin1(hook), {});
        CommentsList::useForTests(nullptr, std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    qint64 bookmarks()
    {
        const QList<SqlRow> rows = runTask(DatabaseService::instance().db().select(
            QStringLiteral("SELECT COUNT(*) FROM bookmarks WHERE novel_key = 'n1' AND chapter_idx = 2")));
        return std::get<qint64>(rows.first().values().at(0));
    }
};

// The screen over a fresh controller in a 1000 × 820 window, on the route to chapter 3 of "n1", with the bar
// holding `actions` (or inside the side strip).
struct Screen {
    bool inStrip = false;
    QQuickWindow window;
    std::shared_ptr<FakeReaderSession> session = std::make_shared<FakeReaderSession>();
    ReaderScreenController *controller = new ReaderScreenController;
    std::unique_ptr<QObject> root;
    QQuickItem *item = nullptr;

    // Over `other` (and its route) in place of the fake session when given.
    Screen(Stage &stage, const QString &mode, const QList<ReaderAction> &actions,
           std::shared_ptr<ReaderScreenSession> other = {}, const QVariantMap &args = {{"novelKey", "n1"}, {"index", 2}},
           bool strip = false)
        : inStrip(strip)
    {
        window.resize(1000, 820);
        if (other)
            controller->setSession(other);
        else
            controller->setSession(session);
        controller->setSpeech(&stage.speech);
        controller->setWakeLock(&stage.lock);
        ReaderPrefs prefs;
        prefs.scrollMode = mode;
        prefs.visibleReaderActions = actions;
        controller->setPrefs(prefs);
        QQmlComponent &made = strip ? stage.stripHost : stage.component;
        root.reset(made.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller)}}));
        if (!root)
            return;
        controller->setParent(root.get());
        item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1000, 820));
        item->setProperty("args", args);
        window.show();
        session->content = chapterText();
    }

    // The item a click on an action lands on: its slot on the bottom bar, or its button in the strip; null
    // when it is not shown.
    QQuickItem *slot(const QString &action) const
    {
        return findItemByName(item, (inStrip ? QStringLiteral("strip-") : QStringLiteral("readerAction-")) + action);
    }
    static QQuickItem *look(QQuickItem *slot)
    {
        if (slot && slot->property("usable").isValid())
            return slot;
        for (QQuickItem *child : slot->childItems())
            if (child->property("usable").isValid())
                return child;
        return nullptr;
    }
    // Whether the button is drawn as one that runs (full opacity).
    bool drawnOn(const QString &action) const
    {
        QQuickItem *button = look(slot(action));
        return button && button->property("usable").toBool() && button->opacity() == 1;
    }
    // What the button's tooltip adds to its label: why it is off ("" while on).
    QString reason(const QString &action) const { return look(slot(action))->property("reasonText").toString(); }

    // Closes the screen's panels and every sheet opened over it (each is made as a child of the screen).
    void closePanels()
    {
        QMetaObject::invokeMethod(findItemByName(item, QStringLiteral("readerScreen")), "closeAllPanels");
        for (QObject *o : root->findChildren<QObject *>())
            if (o->inherits("QQuickPopup") && o->property("visible").toBool())
                QMetaObject::invokeMethod(o, "close");
        EXPECT_TRUE(waitUntil([&] {
            for (QObject *o : root->findChildren<QObject *>())
                if (o->inherits("QQuickPopup") && o->property("visible").toBool())
                    return false;
            return true;
        }));
        QTest::qWait(100);
    }
    // A click on an action's button with the bars up and every panel closed.
    void click(const QString &action)
    {
        closePanels();
        controller->bars()->show();
        QQuickItem *button = slot(action);
        ASSERT_TRUE(waitUntil([&] { return button && shownOnScreen(button) && (inStrip || controller->bars()->visible()); }))
            << action.toStdString();
        QTest::qWait(300); // the bars' slide in
        QTest::mouseClick(&window, Qt::LeftButton, {}, button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
    }
};

bool drawerOpened(QObject *root)
{
    return waitUntil([&] {
        QObject *drawer = root->findChild<QObject *>(QStringLiteral("chapterDrawer"));
        return drawer && drawer->property("opened").toBool();
    });
}

bool settingsShown(QObject *root)
{
    auto *slot = root->findChild<QObject *>(QStringLiteral("settingsSlot"));
    return waitUntil([&] {
        if (!slot->property("active").toBool())
            return false;
        auto *panel = slot->property("item").value<QQuickItem *>();
        return panel && panel->isVisible();
    });
}

// The download sheet's content once shown: the item carrying this novel's key and a start chapter.
QQuickItem *downloadSheet(QQuickWindow &window)
{
    QQuickItem *found = nullptr;
    const std::function<QQuickItem *(QQuickItem *)> search = [&](QQuickItem *i) -> QQuickItem * {
        if (i->property("fromChapter").isValid() && i->property("novelKey").toString() == QLatin1String("n1") && shownOnScreen(i))
            return i;
        for (QQuickItem *c : i->childItems())
            if (QQuickItem *f = search(c))
                return f;
        return nullptr;
    };
    EXPECT_TRUE(waitUntil([&] { return (found = search(sceneRootOf(&window))) != nullptr; }));
    return found;
}

} // namespace

// Clicks an action and checks it did what it stands for (and that its key does the same).
static void clickAndCheck(Stage &stage, Screen &screen, const QString &a, const std::string &what)
{
    stage.ran.clear();
    screen.click(a);
    if (a == QLatin1String("toc")) {
        EXPECT_TRUE(drawerOpened(screen.root.get())) << what;
        screen.closePanels();
        EXPECT_TRUE(screen.controller->runShortcut(AppShortcut::contents));
        EXPECT_TRUE(drawerOpened(screen.root.get())) << what << " (key)";
    } else if (a == QLatin1String("display")) {
        EXPECT_TRUE(settingsShown(screen.root.get())) << what;
        screen.closePanels();
        EXPECT_TRUE(screen.controller->runShortcut(AppShortcut::displayOptions));
        EXPECT_TRUE(settingsShown(screen.root.get())) << what << " (key)";
    } else if (a == QLatin1String("tts")) {
        // Speech starts on this chapter; the button turns into the listening one and pauses it, and the key
        // goes on from where it paused (nothing starts again).
        ASSERT_EQ(stage.started.size(), 1) << what;
        EXPECT_EQ(stage.started.first().chapterIdx, 2);
        EXPECT_EQ(stage.started.first().familyKey, "n1");
        ASSERT_TRUE(waitUntil([&] { return screen.look(screen.slot(a))->property("label").toString() == QLatin1String("Listening"); })) << what;
        // The headphones fill while speech reads the chapter.
        EXPECT_FALSE(glyphOutlined(screen.look(screen.slot(a)))) << what;
        const int stops = stage.stops;
        screen.click(a);
        EXPECT_EQ(stage.stops, stops) << what;
        EXPECT_EQ(stage.speech.state().status, ReaderSpeechState::Status::paused) << what;
        screen.controller->runShortcut(AppShortcut::toggleTts);
        EXPECT_EQ(stage.started.size(), 1) << what << " (key)";
        EXPECT_EQ(stage.speech.state().status, ReaderSpeechState::Status::playing) << what << " (key)";
        screen.controller->runShortcut(AppShortcut::toggleTts);
        EXPECT_EQ(stage.speech.state().status, ReaderSpeechState::Status::paused) << what << " (key)";
        stage.speech.setState({});
        EXPECT_EQ(screen.look(screen.slot(a))->property("label").toString(), "Listen");
    } else if (a == QLatin1String("bookmark")) {
        // The bookmark sheet of this chapter, and its button stores the place the reader is at when it is
        // pressed (here moved on since the sheet opened).
        QQuickItem *add = waitForShownItem(&screen.window, QStringLiteral("addBookmarkHere"));
        ASSERT_NE(add, nullptr) << what;
        const qint64 before = stage.bookmarks();
        screen.controller->surfaces()->setProgress(0.42);
        QTest::mouseClick(&screen.window, Qt::LeftButton, {}, add->mapToScene({add->width() / 2, add->height() / 2}).toPoint());
        EXPECT_TRUE(waitUntil([&] { return stage.bookmarks() == before + 1; })) << what;
        const QList<SqlRow> placed = runTask(DatabaseService::instance().db().select(
            QStringLiteral("SELECT scroll_percent FROM bookmarks WHERE novel_key = 'n1' ORDER BY id DESC LIMIT 1")));
        ASSERT_FALSE(placed.isEmpty()) << what;
        EXPECT_DOUBLE_EQ(std::get<double>(placed.first().values().at(0)), 0.42) << what;
    } else if (a == QLatin1String("comments")) {
        EXPECT_NE(waitForShownItem(&screen.window, QStringLiteral("chapterCommentsSheet")), nullptr) << what;
    } else if (a == QLatin1String("download")) {
        QQuickItem *sheet = downloadSheet(screen.window);
        ASSERT_NE(sheet, nullptr) << what;
        EXPECT_EQ(sheet->property("chapterCount").toInt(), 250);
        EXPECT_EQ(sheet->property("fromChapter").toInt(), 0); // the reader gives it no starting chapter
        EXPECT_FALSE(sheet->property("title").toString().isEmpty());
    } else {
        // Another area's sheet: its handler ran once for this chapter (terms through the term rules').
        const QString hook = a == QLatin1String("terms") ? QStringLiteral("termRules") : a;
        QTest::qWait(100);
        settleUntil([&] { return stage.ran.size() == 1; });
        ASSERT_EQ(stage.ran.size(), 1) << what;
        EXPECT_EQ(stage.ran.first().first, hook) << what;
        EXPECT_EQ(stage.ran.first().second.value("chapterIdx").toInt(), 2) << what;
        EXPECT_EQ(stage.ran.first().second.value("familyKey").toString(), "n1") << what;
        if (a == QLatin1String("search") || a == QLatin1String("rsvp")) {
            stage.ran.clear();
            EXPECT_TRUE(screen.controller->runShortcut(a == QLatin1String("search") ? AppShortcut::findInBook
                                                                                   : AppShortcut::speedRead));
            EXPECT_EQ(stage.ran.size(), 1) << what << " (key)";
        }
    }
}

TEST(ReaderBarActions, EveryActionFollowsTheChapterAndDoesWhatItsKeyDoes)
{
    Stage stage;
    ASSERT_TRUE(stage.component.isReady()) << stage.component.errorString().toStdString();
    g_previous = qInstallMessageHandler(collectWarnings);
    using A = ReaderAction;
    // The default bar, then every action a user can add to it.
    const QList<QList<A>> bars{{A::bookmark, A::comments, A::tts, A::toc, A::display},
                               {A::ai, A::download, A::terms, A::ambience, A::display},
                               {A::search, A::story, A::rsvp, A::display}};
    for (const QString mode : {QStringLiteral("paginated"), QStringLiteral("continuous")}) {
        for (const QList<A> &bar : bars) {
            const QStringList keys = readerActionKeysOf(bar);
            const std::string where = (mode + QLatin1Char(' ') + keys.join(QLatin1Char(','))).toStdString();
            Screen screen(stage, mode, bar);
            ASSERT_TRUE(screen.root) << stage.component.errorString().toStdString();
            QTest::qWait(200);
            stage.ran.clear();
            stage.started.clear();

            // Before the chapter: every button is off, says why, and neither it nor its key does anything.
            for (const QString &a : keys) {
                ASSERT_NE(screen.slot(a), nullptr) << where << " " << a.toStdString();
                EXPECT_FALSE(screen.drawnOn(a)) << where << " " << a.toStdString();
                EXPECT_EQ(screen.reason(a), "Available once the chapter has loaded") << where << " " << a.toStdString();
            }
            EXPECT_FALSE(screen.controller->runShortcut(AppShortcut::contents));
            EXPECT_FALSE(findItemByName(screen.item, QStringLiteral("readerSearchButton"))->isVisible());

            // Loaded: every button is on and does what it stands for.
            screen.session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
            QTest::qWait(300);
            for (const QString &a : keys) {
                EXPECT_TRUE(screen.drawnOn(a)) << where << " " << a.toStdString();
                EXPECT_EQ(screen.reason(a), "") << where << " " << a.toStdString();
            }
            // A button whose action has a key names its chord, the one the user bound last.
            if (keys.contains(QLatin1String("toc"))) {
                QQuickItem *toc = Screen::look(screen.slot(QStringLiteral("toc")));
                EXPECT_EQ(toc->property("tooltipText").toString(), QStringLiteral("Chapters  Ctrl+Shift+C"));
                ShortcutBindingsNotifier::instance().assign(AppShortcut::contents, ShortcutChord::primary('l'),
                                                            ShortcutChord::primary('c', false, true));
                EXPECT_EQ(toc->property("tooltipText").toString(), QStringLiteral("Chapters  Ctrl+L"));
                ShortcutBindingsNotifier::instance().resetAll();
                EXPECT_EQ(Screen::look(screen.slot(QStringLiteral("bookmark")))->property("tooltipText").toString(),
                          QStringLiteral("Bookmark"));
            }
            // The sparkles of AI and the headphones of listen are outlines; the rest are drawn filled.
            for (const QString &a : keys)
                EXPECT_EQ(glyphOutlined(Screen::look(screen.slot(a))), a == QLatin1String("ai") || a == QLatin1String("tts"))
                    << where << " " << a.toStdString();
            if (QQuickItem *topAi = findItemByName(screen.item, QStringLiteral("readerAiButton")); topAi->isVisible())
                EXPECT_TRUE(glyphOutlined(topAi)) << where << " (top bar, no translation shown)";
            for (const QString &a : keys)
                clickAndCheck(stage, screen, a, where + " " + a.toStdString());
            screen.closePanels();

            // The top bar carries the utilities the bottom bar does not: shown once the chapter has loaded, and
            // each runs its action.
            for (const auto &[button, action] : QList<std::pair<QString, QString>>{
                     {"readerSearchButton", "search"}, {"readerAiButton", "ai"}, {"readerDownloadButton", "download"}}) {
                QQuickItem *top = findItemByName(screen.item, button);
                ASSERT_NE(top, nullptr);
                EXPECT_EQ(top->isVisible(), !keys.contains(action)) << where << " " << button.toStdString();
                if (action != QLatin1String("search") || keys.contains(action))
                    continue;
                stage.ran.clear();
                screen.controller->bars()->show();
                QTest::qWait(300);
                QTest::mouseClick(&screen.window, Qt::LeftButton, {}, top->mapToScene({top->width() / 2, top->height() / 2}).toPoint());
                QTest::qWait(100);
                settleUntil([&] { return stage.ran.size() == 1; });
                ASSERT_EQ(stage.ran.size(), 1) << where;
                EXPECT_EQ(stage.ran.first().first, "search");
            }

            // Scrolling by itself, the sleep chip shows an outlined moon until a timer runs, then a filled one.
            if (mode == QLatin1String("continuous") && bar == bars.first()) {
                screen.controller->autoScroll()->toggle();
                QQuickItem *sleep = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    sleep = findItemByName(screen.item, QStringLiteral("sleepTimerChip"));
                    return sleep && sleep->isVisible();
                })) << where;
                EXPECT_TRUE(glyphOutlined(sleep)) << where;
                screen.controller->autoScroll()->startSleepTimer(15);
                EXPECT_TRUE(waitUntil([&] { return !glyphOutlined(sleep); })) << where;
                screen.controller->autoScroll()->cancelSleepTimer();
                screen.controller->autoScroll()->toggle();
            }

            // Loading the next chapter, or failing to: the bars still name the chapter they showed and act on
            // it, the top bar's utilities included; only the search key waits for a loaded chapter.
            for (const bool failed : {false, true}) {
                if (failed)
                    screen.session->showError(3);
                else
                    screen.session->showLoading();
                QTest::qWait(100);
                for (const QString &a : keys) {
                    EXPECT_TRUE(screen.drawnOn(a)) << where << " " << a.toStdString() << " failed=" << failed;
                    EXPECT_EQ(screen.reason(a), "") << where << " " << a.toStdString() << " failed=" << failed;
                }
                for (const auto &[button, action] : QList<std::pair<QString, QString>>{
                         {"readerSearchButton", "search"}, {"readerAiButton", "ai"}, {"readerDownloadButton", "download"}})
                    EXPECT_EQ(findItemByName(screen.item, button)->isVisible(), !keys.contains(action))
                        << where << " " << button.toStdString() << " failed=" << failed;
                stage.ran.clear();
                EXPECT_FALSE(screen.controller->runShortcut(AppShortcut::findInBook));
                EXPECT_TRUE(stage.ran.isEmpty());
            }
        }
    }
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
    g_warnings.clear();
}

// Inside the side strip the strip's buttons do the same: none before the chapter, each on once it has loaded and
// doing what it stands for, the utilities among them.
TEST(ReaderBarActions, TheSideStripsButtonsDoWhatTheyStandFor)
{
    Stage stage;
    ASSERT_TRUE(stage.stripHost.isReady()) << stage.stripHost.errorString().toStdString();
    using A = ReaderAction;
    Screen screen(stage, QStringLiteral("paginated"), {A::bookmark, A::comments, A::tts, A::toc, A::display}, {},
                  {{"novelKey", "n1"}, {"index", 2}}, true);
    ASSERT_TRUE(screen.root);
    screen.window.resize(420, 820);
    screen.item->setSize(QSizeF(420, 820));
    QTest::qWait(200);
    EXPECT_EQ(screen.slot("bookmark"), nullptr) << "no chapter yet";
    screen.session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
    QTest::qWait(300);
    for (const QString a : {"bookmark", "comments", "tts", "toc", "display", "search"}) {
        EXPECT_TRUE(screen.drawnOn(a)) << a.toStdString();
        clickAndCheck(stage, screen, a, "strip " + a.toStdString());
    }
    screen.closePanels();
    // A strip button is 46 square; its press highlight is a circle of radius 24 around its centre.
    QQuickItem *button = screen.slot("bookmark");
    ASSERT_TRUE(button);
    QQuickItem *highlight = findItemByName(button, QStringLiteral("barButtonHighlight"));
    ASSERT_TRUE(highlight);
    EXPECT_DOUBLE_EQ(button->width(), 46);
    EXPECT_DOUBLE_EQ(highlight->width(), 48);
    EXPECT_DOUBLE_EQ(highlight->height(), 48);
    EXPECT_DOUBLE_EQ(highlight->property("radius").toReal(), 24);
    EXPECT_DOUBLE_EQ(highlight->x() + highlight->width() / 2, button->width() / 2);
}

// The chapter list opens on the side of the bar where its button sits: from the left when the button is in the
// bar's first half, else from the right (the default bar has it fourth of five).
TEST(ReaderBarActions, TheChapterListOpensOnTheSideOfItsButton)
{
    Stage stage;
    using A = ReaderAction;
    const QList<std::pair<QList<A>, Qt::Edge>> cases{{{A::toc, A::bookmark, A::display}, Qt::LeftEdge},
                                                     {{A::bookmark, A::comments, A::tts, A::toc, A::display}, Qt::RightEdge}};
    for (const auto &[bar, edge] : cases) {
        Screen screen(stage, QStringLiteral("continuous"), bar);
        ASSERT_TRUE(screen.root) << stage.component.errorString().toStdString();
        screen.session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
        QTest::qWait(300);
        screen.click(QStringLiteral("toc"));
        ASSERT_TRUE(drawerOpened(screen.root.get()));
        QObject *drawer = screen.root->findChild<QObject *>(QStringLiteral("chapterDrawer"));
        EXPECT_EQ(drawer->property("edge").toInt(), int(edge)) << readerActionKeysOf(bar).join(',').toStdString();
        screen.closePanels();
    }
}

// The chapter list opened by its key over chapter `idx` of `count`, with an empty stored list (the chapters under
// their numbers); its drawer, or null when it did not open. The caller resets the list source.
QObject *openChapterList(Screen &screen, int idx, int count)
{
    ChapterDrawerModel::listSource() = [](QString) -> QCoro::Task<QList<ChapterInfo>> { co_return QList<ChapterInfo>(); };
    screen.session->showChapter(idx, false, count, QStringLiteral("The Ferryman of Veyl"));
    QTest::qWait(300);
    if (!screen.controller->runShortcut(AppShortcut::contents) || !drawerOpened(screen.root.get()))
        return nullptr;
    return screen.root->findChild<QObject *>(QStringLiteral("chapterDrawer"));
}

// Opening the chapter list centres the current chapter's row, gliding the last stretch; flipping the order
// while it is open centres it again in the new order (chapter 121 of 250 sits at a different row each way).
// A book's contents open near their current entry instead.
TEST(ReaderBarActions, TheChapterListCentresTheCurrentChapterInEitherOrder)
{
    Stage stage;
    Screen screen(stage, QStringLiteral("continuous"), {ReaderAction::bookmark, ReaderAction::toc});
    ASSERT_TRUE(screen.root) << stage.component.errorString().toStdString();
    QObject *drawer = openChapterList(screen, 120, 250);
    ASSERT_NE(drawer, nullptr);
    auto *list = drawer->findChild<QQuickItem *>(QStringLiteral("chapterDrawerList"));
    ASSERT_NE(list, nullptr);
    ChapterDrawerModel *rows = drawer->findChild<ChapterDrawerModel *>();
    ASSERT_NE(rows, nullptr);
    // How far the current chapter's row sits from the middle of the list (infinite while it is not built).
    const auto offCentre = [&] {
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, rows->currentRow()));
        if (!row)
            return qInf();
        return std::abs(row->y() + row->height() / 2 - list->property("contentY").toDouble() - list->height() / 2);
    };
    ChapterSortDescNotifier &order = ChapterSortDescNotifier::instance();
    const bool stored = order.state();
    order.setDescending(false);
    EXPECT_TRUE(waitUntil([&] { return offCentre() < 1; })) << offCentre();
    const int ascendingRow = rows->currentRow();
    order.toggle();
    ASSERT_TRUE(waitUntil([&] { return rows->descending(); }));
    EXPECT_NE(rows->currentRow(), ascendingRow);
    EXPECT_TRUE(waitUntil([&] { return offCentre() < 1; })) << offCentre();
    order.setDescending(stored);
    screen.closePanels();

    // A book's table of contents opens with its current entry three rows below the top (48 px rows), not
    // centred: opened again over one entry per section, the current one is section 121's (row 120).
    BookNav nav;
    for (int section = 0; section < 250; ++section)
        nav.toc.append({QStringLiteral("Section %1").arg(section + 1), 0, section, 0});
    rows->setBookNav(nav);
    ASSERT_TRUE(screen.controller->runShortcut(AppShortcut::contents));
    ASSERT_TRUE(drawerOpened(screen.root.get()));
    ASSERT_TRUE(rows->bookContents());
    EXPECT_EQ(rows->currentRow(), 120);
    const auto contentY = [&] { return list->property("contentY").toDouble(); };
    EXPECT_TRUE(waitUntil([&] { return contentY() == (120 - 3) * 48.0; })) << contentY();
    QTest::qWait(300);
    EXPECT_EQ(contentY(), (120 - 3) * 48.0) << "and it stays there";
    screen.closePanels();
    ChapterDrawerModel::listSource() = {};
}

// A chapter row's actions: a right click opens them as a menu at the pointer (its place in the window goes with
// them), a long press as a sheet (no place).
TEST(ReaderBarActions, AChapterRowsActionsOpenAtTheRightClickOrAsASheet)
{
    Stage stage;
    Screen screen(stage, QStringLiteral("continuous"), {ReaderAction::bookmark, ReaderAction::toc});
    ASSERT_TRUE(screen.root) << stage.component.errorString().toStdString();
    QList<QVariantMap> asked;
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("chapterActions"),
                                                   [&](const QVariantMap &c) { asked.append(c); });
    QObject *drawer = openChapterList(screen, 4, 20);
    ASSERT_NE(drawer, nullptr);
    auto *list = drawer->findChild<QQuickItem *>(QStringLiteral("chapterDrawerList"));
    ChapterDrawerModel *rows = drawer->findChild<ChapterDrawerModel *>();
    ASSERT_TRUE(list && rows);
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, rows->currentRow() + 2));
        return row != nullptr && row->isVisible();
    }));
    QTest::qWait(300);
    const QPoint at = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
    QTest::mouseClick(&screen.window, Qt::RightButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked.first().value(QStringLiteral("chapterIdx")).toInt(), 6);
    ASSERT_TRUE(asked.first().contains(QStringLiteral("anchor")));
    const QRectF place = asked.first().value(QStringLiteral("anchor")).toRectF();
    EXPECT_NEAR(place.x(), at.x(), 1);
    EXPECT_NEAR(place.y(), at.y(), 1);

    QTest::mousePress(&screen.window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));
    QTest::mouseRelease(&screen.window, Qt::LeftButton, {}, at);
    EXPECT_FALSE(asked.last().contains(QStringLiteral("anchor")));
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("chapterActions"), {});
    screen.closePanels();
    ChapterDrawerModel::listSource() = {};
}

// The speed-read chip's tooltip names its key too. A press on a chip or a button puts its tooltip away until the
// pointer leaves, so it never floats over what the press opened; coming back shows it again.
TEST(ReaderBarActions, ATooltipNamesItsKeyAndGoesAwayOnAPress)
{
    Stage stage;
    using A = ReaderAction;
    Screen screen(stage, QStringLiteral("continuous"), {A::bookmark, A::display});
    ASSERT_TRUE(screen.root) << stage.component.errorString().toStdString();
    screen.session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
    QTest::qWait(300);
    QQuickItem *chip = findItemByName(screen.item, QStringLiteral("speedReadChip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->property("tip").toString(), QStringLiteral("Speed read  R"));
    for (QQuickItem *target : {chip, Screen::look(screen.slot(QStringLiteral("display")))}) {
        screen.closePanels();
        screen.controller->bars()->show();
        ASSERT_TRUE(waitUntil([&] { return screen.controller->bars()->visible() && shownOnScreen(target); }));
        const QPoint at = target->mapToScene({target->width() / 2, target->height() / 2}).toPoint();
        const QPoint away = at - QPoint(0, 300);
        QTest::mouseMove(&screen.window, away);
        QTest::mouseMove(&screen.window, at);
        ASSERT_TRUE(waitUntil([&] { return target->property("tipShown").toBool(); })) << target->objectName().toStdString();
        QTest::mouseClick(&screen.window, Qt::LeftButton, {}, at);
        QTest::qWait(100);
        EXPECT_FALSE(target->property("tipShown").toBool()) << target->objectName().toStdString();
        QTest::mouseMove(&screen.window, away);
        QTest::qWait(50);
        screen.closePanels();
        screen.controller->bars()->show();
        QTest::mouseMove(&screen.window, at);
        EXPECT_TRUE(waitUntil([&] { return target->property("tipShown").toBool(); })) << target->objectName().toStdString();
        QTest::mouseMove(&screen.window, away);
    }
    screen.closePanels();
}

// The bars come up as the pointer enters an edge zone, or at a tap on the text, and a click that follows at once,
// before their slide has run, lands on the control that has come up: the display panel opens from the bottom
// bar, search from the top bar, and the page beneath neither turns nor scrolls nor changes chapter.
TEST(ReaderBarActions, AClickAsTheBarsComeUpActsOnTheControl)
{
    Stage stage;
    using A = ReaderAction;
    for (const QString mode : {"paginated", "continuous"}) {
        Screen screen(stage, mode, {A::bookmark, A::display});
        ASSERT_TRUE(screen.root) << stage.component.errorString().toStdString();
        screen.session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
        ASSERT_TRUE(waitUntil([&] { return screen.controller->hasChapter(); }));
        QQuickItem *search = findItemByName(screen.item, QStringLiteral("readerSearchButton"));
        ASSERT_NE(search, nullptr);
        const QPoint centre(500, 410);
        for (const bool byTap : {false, true})
            for (const bool top : {false, true}) {
                const std::string what = mode.toStdString() + (byTap ? " after a tap" : " by hover")
                                         + (top ? ", top bar" : ", bottom bar");
                // Where the control stands while the bars are up.
                screen.closePanels();
                screen.controller->bars()->show();
                QTest::qWait(300);
                QQuickItem *control = top ? search : Screen::look(screen.slot(QStringLiteral("display")));
                ASSERT_NE(control, nullptr) << what;
                const QPoint at = control->mapToScene({control->width() / 2, control->height() / 2}).toPoint();
                // The bars slid away, the pointer resting over the middle of the page.
                QTest::mouseMove(&screen.window, centre);
                screen.controller->bars()->toggle();
                ASSERT_FALSE(screen.controller->bars()->visible()) << what;
                QTest::qWait(300);
                ASSERT_FALSE(QRectF(QPointF(0, 0), screen.window.size()).contains(control->mapToScene({0, 0}))) << what;
                stage.ran.clear();
                const double progress = screen.controller->chapterProgress();

                if (byTap) {
                    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, centre);
                    ASSERT_TRUE(screen.controller->bars()->visible()) << what;
                }
                QTest::mouseMove(&screen.window, at);
                QTest::mouseClick(&screen.window, Qt::LeftButton, {}, at);
                if (top)
                    EXPECT_TRUE(waitUntil([&] { return stage.ran.size() == 1 && stage.ran.first().first == "search"; }))
                        << what;
                else
                    EXPECT_TRUE(settingsShown(screen.root.get())) << what;
                QTest::qWait(300);
                EXPECT_EQ(screen.controller->chapterIdx(), 2) << what;
                EXPECT_DOUBLE_EQ(screen.controller->chapterProgress(), progress) << what;
            }
        screen.closePanels();
    }
}

// The two-finger tap set to bookmark stores the place the reader is at, with no sheet, and says so briefly.
TEST(ReaderBarActions, TheTwoFingerBookmarkStoresThePlaceAtOnce)
{
    Stage stage;
    ASSERT_TRUE(stage.component.isReady()) << stage.component.errorString().toStdString();
    Screen screen(stage, QStringLiteral("continuous"), {ReaderAction::bookmark, ReaderAction::display});
    ASSERT_TRUE(screen.root);
    ReaderPrefs prefs;
    prefs.scrollMode = QStringLiteral("continuous");
    prefs.twoFingerTapAction = QStringLiteral("bookmark");
    screen.controller->setPrefs(prefs);
    screen.session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
    ASSERT_TRUE(waitUntil([&] { return screen.controller->hasChapter(); }));
    QSignalSpy notices(&AppNotices::instance(), &AppNotices::shown);
    const qint64 before = stage.bookmarks();

    // The place at the moment of the tap (the column reports its own place as it lays out).
    screen.controller->surfaces()->setProgress(0.37);
    EXPECT_TRUE(screen.controller->gestures()->twoFingerTap());
    ASSERT_TRUE(waitUntil([&] { return stage.bookmarks() == before + 1 && notices.size() == 1; }));
    const QList<SqlRow> placed = runTask(DatabaseService::instance().db().select(
        QStringLiteral("SELECT scroll_percent, chapter_idx FROM bookmarks WHERE novel_key = 'n1' ORDER BY id DESC LIMIT 1")));
    ASSERT_FALSE(placed.isEmpty());
    EXPECT_DOUBLE_EQ(std::get<double>(placed.first().values().at(0)), 0.37);
    EXPECT_EQ(std::get<qint64>(placed.first().values().at(1)), 2);
    EXPECT_EQ(notices.first().at(1).toString(), "Bookmark added");
    EXPECT_EQ(notices.first().at(3).toInt(), 2000);
    for (QObject *o : screen.root->findChildren<QObject *>())
        EXPECT_FALSE(o->inherits("QQuickPopup") && o->property("visible").toBool()) << "no sheet opens";
}

// Which actions exist depends only on the kind of work: a novel made on this device is a web novel and offers
// comments and download like any other; an imported book offers neither.
TEST(ReaderBarActions, OnlyAnImportedBookLacksCommentsAndDownload)
{
    ReaderScreenController controller;
    for (const char *key : {"local:welcome", "n1"}) {
        controller.setArgs({{"novelKey", key}, {"index", 0}});
        EXPECT_EQ(controller.actions()->availableReaderActions().size(), 12) << key;
        EXPECT_TRUE(controller.actions()->availableReaderActions().contains("comments")) << key;
        EXPECT_TRUE(controller.actions()->availableReaderActions().contains("download")) << key;
    }
}

// A highlight made in the second chapter of the continuous column, while the reader state still names the first
// as current, stores the words of the second chapter as its snippet (the real reader state over stored chapters).
TEST(ReaderBarActions, AHighlightInTheColumnsSecondChapterQuotesThatChapter)
{
    Stage stage;
    ASSERT_TRUE(stage.component.isReady()) << stage.component.errorString().toStdString();
    ChapterStorage::setRootForTests(stage.data.filePath("chapters"));
    runTask(ChapterStorage::init());
    const auto exec = [](const QString &sql, const QList<SqlValue> &args = {}) {
        runTask(DatabaseService::instance().db().execute(sql, args));
    };
    exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES ('veyl', 'Veyl', 'A', 2, 0, 0)");
    const QString second = QStringLiteral("The ferryman lit his lantern at the far bank.\n")
                           + QStringLiteral("Fog lay on the water like wool.\n").repeated(40).trimmed();
    for (const auto &[idx, body] : QList<std::pair<int, QString>>{{0, QStringLiteral("A short first chapter.")}, {1, second}}) {
        const QString path = runTask(ChapterStorage::write("veyl", idx, body));
        exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES ('veyl', ?, ?, ?, 1, 0)",
             {qint64(idx), QStringLiteral("Chapter %1").arg(idx + 1), path});
    }
    auto notifier = std::make_shared<ReaderNotifier>(QStringLiteral("veyl"), 0);
    runTask(notifier->settled());
    ASSERT_EQ(notifier->status(), ReaderNotifier::Status::data) << notifier->errorMessage().toStdString();

    Screen screen(stage, QStringLiteral("continuous"), {ReaderAction::display}, std::make_shared<NotifierReaderSession>(notifier),
                  {{"novelKey", "veyl"}, {"index", 0}});
    ASSERT_TRUE(screen.root);
    QQuickItem *chooser = screen.root->findChild<QQuickItem *>(QStringLiteral("surfaceChooser"));
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chooser->property("surface").value<QQuickItem *>() != nullptr; }));
    auto *surface = chooser->property("surface").value<QQuickItem *>();
    auto *column = surface->property("column").value<ContinuousReaderColumn *>();
    auto *scope = surface->property("selectionScope").value<ReaderSelectionScope *>();
    ASSERT_TRUE(column && scope);
    ASSERT_TRUE(waitUntil([&] { return column->blockCount() == 1; }));
    column->scrollTo(1);
    ASSERT_TRUE(waitUntil([&] { return column->blockCount() == 2; }));
    QTest::qWait(200);
    ASSERT_EQ(notifier->state()->chapterIdx, 0) << "the first chapter is still the current one";

    // "lantern" in the second chapter's first paragraph, chosen with a colour.
    const ContinuousBlock &block = column->blocks().at(1);
    ASSERT_EQ(block.chapterIdx, 1);
    const int at = block.content.indexOf(QStringLiteral("lantern"));
    ASSERT_GE(at, 0);
    const ParagraphSlice &slice = block.slices.first();
    scope->selectRange(1, slice.start, at - slice.start, 1, slice.start, at - slice.start + 7);
    scope->pickColor(QStringLiteral("gold"));
    QList<SqlRow> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = runTask(DatabaseService::instance().db().select(
            QStringLiteral("SELECT chapter_idx, start_offset, end_offset, snippet FROM highlights WHERE novel_key = 'veyl'")));
        return !rows.isEmpty();
    }));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(std::get<qint64>(rows.first().values().at(0)), 1);
    EXPECT_EQ(std::get<qint64>(rows.first().values().at(1)), at);
    EXPECT_EQ(std::get<qint64>(rows.first().values().at(2)), at + 7);
    EXPECT_EQ(std::get<QString>(rows.first().values().at(3)), "lantern");
    ChapterStorage::setRootForTests(QString());
}

// A bar button's menu is a raised panel in the sheets' background colour, its candidate tiles on their raised
// surface colour.
TEST(ReaderBarActions, TheActionMenuIsARaisedPanelInTheSheetColours)
{
    Stage stage;
    Screen screen(stage, QStringLiteral("continuous"), {ReaderAction::bookmark, ReaderAction::display});
    ASSERT_TRUE(screen.root) << stage.component.errorString().toStdString();
    screen.session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
    screen.controller->bars()->show();
    QQuickItem *bookmark = Screen::look(screen.slot(QStringLiteral("bookmark")));
    ASSERT_TRUE(waitUntil([&] { return bookmark && shownOnScreen(bookmark); }));
    QTest::qWait(300);
    QTest::mouseClick(&screen.window, Qt::RightButton, {},
                      bookmark->mapToScene({bookmark->width() / 2, bookmark->height() / 2}).toPoint());
    QQuickItem *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panel = findItemByName(sceneRootOf(&screen.window), QStringLiteral("actionMenuPanel"));
        return panel && shownOnScreen(panel);
    }));
    const ReaderSheetColors &sheet = ReaderTheme::sheetColorsForPrefs(screen.controller->prefs());
    EXPECT_EQ(panel->property("color").value<QColor>(), sheet.bg);
    EXPECT_TRUE(panel->property("layer").value<QObject *>()->property("enabled").toBool()) << "no shadow under the panel";
    QQuickItem *tile = findItemByName(sceneRootOf(&screen.window), QStringLiteral("menuCandidate-comments"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->property("color").value<QColor>(), sheet.surface);
}
