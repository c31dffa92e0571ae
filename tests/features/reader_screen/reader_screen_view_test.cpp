// Renders the reader screen in each state, width and palette and fails on any QML warning. The pictures land
// in $VELMORA_READER_SHOTS when it is set (run under xvfb-run to see them as a user would).
#include "core/database/database_service.h"
#include "core/desktop/desktop_window.h"
#include "core/router/route_table.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/storage/book_storage.h"
#include "features/books/data/local_book_importer.h"
#include "core/storage/app_paths.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_qml.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "features/reader/screen/bars/reader_bar_rules.h"
#include "features/reader/screen/chapter_end_note.h"
#include "features/reader/screen/reader_battery.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/glossary/seams/reader_text_rules.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "features/reader/surfaces/paragraph/search_match_marks.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_settings_sheet_model.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/reader/domain/reader_theme.h"
#include "support/reader_sheet_fill.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "features/library/presentation/library_qml.h"
#include "features/reader/screen/reader_screen_qml.h"
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/paginated/paginated_reader_model.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "features/reader_screen/fake_reader_session.h"
#include "features/reader_screen/reader_screen_view_support.h"
#include "features/reader_screen/reader_screen_window.h"
#include "features/reader_surfaces/reader_fonts.h"
#include "l10n/localizations.h"
#include "shared/components/strip_anchor.h"
#include "shared/components/ui_switches.h"
#include "support/quick_clicks.h"
#include "support/pointer_drag.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/database_closer.h"
#include "support/wait_until.h"

#include <functional>

#include <QAccessible>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QStyleHints>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QCoro::Task<QList<ChapterInfo>> sampleList(QString)
{
    QList<ChapterInfo> out;
    for (int i = 0; i < 250; ++i)
        out.append({i, QStringLiteral("The Ferryman, part %1").arg(i + 1), i < 12});
    co_return out;
}

// A battery at 12 %, discharging (drawn in the low colour).
struct LowBattery final : ReaderBatteryBackend {
    void read() override { emit levelRead(12); }
};

// A machine without a battery: every read fails.
struct NoBattery final : ReaderBatteryBackend {
    void read() override { emit readFailed(); }
};

} // namespace

TEST(ReaderScreenView, RendersEveryStateWithoutWarnings)
{
    TempDataDir data;
    ScopedAppScope scope;
    openPrefs(scope);
    registerScreenQml();
    CurrentLocalizations::instance().setChosenLanguage(QString());
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    ChapterDrawerModel::listSource() = sampleList;
    ReaderBatteryBackend::factory() = [] { return std::make_unique<LowBattery>(); };
    const QString outDir = qEnvironmentVariable("VELMORA_READER_SHOTS");
    if (!outDir.isEmpty())
        QDir().mkpath(outDir);

    g_previous = qInstallMessageHandler(collectWarnings);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderScreen.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ReaderSpeech speech;
    NullWakeLock lock;

    for (const char *theme : {"sepia", "dark"}) {
        for (int width : {420, 800, 1400}) {
            for (const char *state : {"reading", "scroll", "settings", "speed", "sleep", "drawer", "drawerFailed", "error",
                                      "skeleton", "notices", "band", "highlight", "searchMark", "footnote", "curl", "curlBack"}) {
                QQuickWindow window;
                window.resize(width, 820);
                auto session = std::make_shared<FakeReaderSession>();
                auto *controller = new ReaderScreenController;
                controller->setSession(session);
                controller->setSpeech(&speech);
                controller->setWakeLock(&lock);
                ReaderPrefs prefs;
                prefs.theme = QString::fromLatin1(theme);
                const bool scrolling = QLatin1String(state) == QLatin1String("scroll")
                                       || QLatin1String(state) == QLatin1String("speed")
                                       || QLatin1String(state) == QLatin1String("sleep")
                                       || QLatin1String(state) == QLatin1String("searchMark");
                prefs.scrollMode = scrolling ? QStringLiteral("continuous") : QStringLiteral("paginated");
                prefs.chapterMetric = QStringLiteral("time");
                const bool curling = QLatin1String(state).startsWith(QLatin1String("curl"));
                prefs.pageTurnStyle = curling ? QStringLiteral("curl") : QStringLiteral("slide");
                const bool notices = QLatin1String(state) == QLatin1String("notices");
                const bool band = QLatin1String(state) == QLatin1String("band");
                if (notices) {
                    // A background behind the pages, and both speech notices.
                    prefs.bgImage = QLatin1String(theme) == QLatin1String("dark") ? QStringLiteral("preset:dusk")
                                                                                  : QStringLiteral("preset:linen");
                    prefs.bgOpacity = 0.3;
                }
                if (band)
                    prefs.showBatteryPercent = true;
                controller->setPrefs(prefs);
                // The settings sheet reads the stored settings.
                const QString themeName = prefs.theme;
                auto storeTheme = ReaderPrefsNotifier::instance().updatePrefs(
                    [themeName](const ReaderPrefs &p) { return p.copyWith({.theme = themeName}); });
                runTask(storeTheme);
                std::unique_ptr<QObject> root = mountScreen(component, window, controller, width);
                ASSERT_TRUE(root) << component.errorString().toStdString();

                const QString name = QStringLiteral("%1-%2-%3").arg(QLatin1String(state)).arg(width).arg(QLatin1String(theme));
                if (QLatin1String(state) == QLatin1String("error")) {
                    ChapterParseException parse;
                    parse.reason = ChapterParseFailure::serverError;
                    parse.status = 502;
                    parse.chapterUrl = QStringLiteral("https://example.org/veyl/3");
                    parse.cached = true;
                    session->showError(2, QStringLiteral("parse"), parse);
                    // A page the service could not read: the open-in-browser sign, not the offline cloud.
                    QQuickItem *icon = nullptr;
                    EXPECT_TRUE(waitUntil([&] {
                        icon = findItemByName(window.contentItem(), QStringLiteral("chapterErrorIcon"));
                        return icon != nullptr;
                    }));
                    if (icon)
                        EXPECT_EQ(icon->property("name").toString(), QStringLiteral("open_in_browser"));
                    // A short error stands in the middle of the page: past the 80 above and 40 below, the room
                    // left over is shared equally.
                    QQuickItem *column = findItemByName(window.contentItem(), QStringLiteral("chapterErrorColumn"));
                    ASSERT_TRUE(column);
                    QQuickItem *pane = column->parentItem() ? column->parentItem()->parentItem() : nullptr;
                    ASSERT_TRUE(pane);
                    if (column->height() + 120 < pane->height()) {
                        const double above = column->y() - 80;
                        const double below = pane->height() - 40 - (column->y() + column->height());
                        EXPECT_NEAR(above, below, 1.0) << name.toStdString();
                    }
                    // The top bar names the chapter that failed, as the headline does.
                    QStringList captions;
                    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
                        if (!item->isVisible())
                            return;
                        const QString text = item->property("text").toString();
                        if (text.startsWith(QLatin1String("CHAPTER ")))
                            captions << text;
                        for (QQuickItem *child : item->childItems())
                            collect(child);
                    };
                    if (QQuickItem *bar = findItemByName(window.contentItem(), QStringLiteral("readerTopBar")))
                        collect(bar);
                    EXPECT_EQ(captions, QStringList{QStringLiteral("CHAPTER 3")}) << width;
                } else if (QLatin1String(state) != QLatin1String("skeleton")) {
                    session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
                    auto &shown = const_cast<ReaderChapterState &>(*session->state());
                    shown.content = sampleChapter();
                    // A search hit jumped to, near the chapter's start: its range marked.
                    shown.savedScrollPercent = QLatin1String(state) == QLatin1String("searchMark") ? 0.0 : 0.3;
                    if (QLatin1String(state) == QLatin1String("highlight")) {
                        // A highlight made in scroll mode, opened in pages mode: its sheet shows with it painted.
                        HighlightLocal h;
                        h.id = 1;
                        h.startOffset = shown.content.indexOf(QStringLiteral("said the ferryman"));
                        h.endOffset = h.startOffset + 17;
                        h.color = QStringLiteral("#F2C94C");
                        shown.highlights = {h};
                        shown.pendingHighlightOffset = int(h.startOffset);
                    }
                    emit session->changed();
                    controller->surfaces()->setProgress(0.37);
                    if (QLatin1String(state) == QLatin1String("searchMark")) {
                        const int at = int(shown.content.indexOf(QStringLiteral("said the ferryman")));
                        SearchMatchMarks::instance().setMark(SearchMatchMark{2, at + 5, at + 17});
                    }
                }
                if (QLatin1String(state) == QLatin1String("drawer"))
                    controller->sheets()->openChapters();
                if (QLatin1String(state) == QLatin1String("drawerFailed")) {
                    ChapterDrawerModel::listSource() = [](QString) -> QCoro::Task<QList<ChapterInfo>> {
                        throw std::runtime_error("offline");
                        co_return {};
                    };
                    controller->sheets()->openChapters();
                }
                if (notices) {
                    ReaderSpeechState s{ReaderSpeechState::Status::playing, QStringLiteral("n1"), 2, 0};
                    s.heavyVoiceNotice = QStringLiteral("Aria (studio)");
                    s.languageNotice = QStringLiteral("sv");
                    speech.setState(s);
                }
                if (band) {
                    // Full screen with the bars hidden (once the pointer's hover has settled).
                    window.showFullScreen();
                    QTest::qWait(300);
                    QTest::mouseMove(&window, QPoint(width / 2, 400));
                    QTest::qWait(100);
                    if (controller->bars()->visible())
                        controller->bars()->toggle();
                }
                if (QLatin1String(state) == QLatin1String("settings"))
                    controller->sheets()->openDisplaySettings();
                if (QLatin1String(state) == QLatin1String("footnote")) {
                    // A footnote link of the shown chapter, peeked at.
                    const int at = int(session->state()->content.indexOf(QStringLiteral("Far below")));
                    controller->sheets()->openBookLink(QString(), 0, 0, 2, at, true);
                }
                if (QLatin1String(state) == QLatin1String("speed"))
                    QMetaObject::invokeMethod(root.get(), "openAutoScrollSpeed");
                if (QLatin1String(state) == QLatin1String("sleep")) {
                    controller->autoScroll()->startSleepTimer(15);
                    QMetaObject::invokeMethod(root.get(), "openSleepTimer");
                }
                QTest::qWait(700);
                if (curling) {
                    // A finger lifts the leaf halfway (forward from the right edge, backward from the left).
                    const bool back = QLatin1String(state) == QLatin1String("curlBack");
                    if (controller->bars()->visible())
                        controller->bars()->toggle();
                    QTest::qWait(300);
                    const int y = 560;
                    const int from = back ? width / 12 : width - width / 12;
                    const int to = back ? width / 2 + width / 8 : (width > 1000 ? width * 5 / 8 : width / 3);
                    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(from, y));
                    for (int i = 1; i <= 12; ++i)
                        QTest::mouseMove(&window, QPoint(from + (to - from) * i / 12, y + i), 16);
                    QTest::qWait(100);
                }
                if (QLatin1String(state) == QLatin1String("drawerFailed")) {
                    // The list failed: the no-connection mark, the message and Retry.
                    EXPECT_TRUE(waitForShownItem(&window, QStringLiteral("chapterListErrorIcon"))) << name.toStdString();
                    ChapterDrawerModel::listSource() = sampleList;
                }
                if (!outDir.isEmpty())
                    saveShot(window, outDir + QLatin1Char('/') + name + QStringLiteral(".png"));
                if (curling)
                    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(width / 2, 560), 16);
                EXPECT_TRUE(g_warnings.isEmpty()) << name.toStdString() << ": " << g_warnings.join("\n").toStdString();
                g_warnings.clear();
                speech.setState({});
                SearchMatchMarks::instance().clear();
            }
        }
    }
    qInstallMessageHandler(g_previous);
    ChapterDrawerModel::listSource() = {};
    ReaderBatteryBackend::factory() = nullptr;
}

// The end-of-chapter note card, without and with a note, in both palettes.
TEST(ReaderScreenView, EndNoteCardShowsTheNoteOrTheOfferToWriteOne)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerScreenQml();
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    ReaderScreenHooks::instance().chapterNoteFor.install([](QString, int idx) -> QCoro::Task<std::optional<QString>> {
        if (idx == 4)
            co_return QStringLiteral("The ferryman never takes coins from the drowned. Why does he take Ilse's? "
                                     "Check chapter 2 again, the scene at the pier, and the letter from the aunt.");
        co_return std::nullopt;
    });
    const QString outDir = qEnvironmentVariable("VELMORA_READER_SHOTS");
    g_previous = qInstallMessageHandler(collectWarnings);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Velmora.Reader.Screen
        Rectangle {
            property var colors
            width: 420; height: 240
            color: colors.bg
            Column {
                width: parent.width
                y: 16
                spacing: 12
                ChapterEndNote { objectName: "none"; width: parent.width; familyKey: "n1"; chapterIdx: 3; colors: parent.parent.colors }
                ChapterEndNote { objectName: "note"; width: parent.width; familyKey: "n1"; chapterIdx: 4; colors: parent.parent.colors }
            }
        })",
                      QUrl());
    for (const char *theme : {"sepia", "dark"}) {
        ReaderScreenController palette;
        ReaderPrefs prefs;
        prefs.theme = QString::fromLatin1(theme);
        palette.setPrefs(prefs);
        QQuickWindow window;
        window.resize(420, 240);
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{QStringLiteral("colors"), palette.colorsMap()}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        qobject_cast<QQuickItem *>(root.get())->setParentItem(window.contentItem());
        window.show();
        QTest::qWait(300);
        QQuickItem *none = root->findChild<QQuickItem *>(QStringLiteral("none"));
        QQuickItem *note = root->findChild<QQuickItem *>(QStringLiteral("note"));
        EXPECT_FALSE(none->property("hasNote").toBool());
        EXPECT_TRUE(note->property("hasNote").toBool());
        EXPECT_GT(note->implicitHeight(), none->implicitHeight()); // the body's lines
        if (!outDir.isEmpty())
            saveShot(window, outDir + QStringLiteral("/endnote-420-%1.png").arg(QLatin1String(theme)));
    }

    // The card as the continuous reader makes it: from the chooser's slot, in the reader's own context.
    QQmlComponent chooserComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderSurfaceChooser.qml")));
    ASSERT_TRUE(chooserComponent.isReady()) << chooserComponent.errorString().toStdString();
    std::unique_ptr<QObject> chooser(chooserComponent.create());
    auto *slot = qvariant_cast<QQmlComponent *>(chooser->property("endNoteCard"));
    ASSERT_NE(slot, nullptr);
    QQuickWindow window;
    window.resize(420, 200);
    ContinuousReaderColumn column;
    column.setTextColor(QColor(0x3B, 0x2F, 0x25));
    auto *ctx = new QQmlContext(engine.rootContext());
    ctx->setContextProperty(QStringLiteral("column"), &column);
    ctx->setContextProperty(QStringLiteral("familyKey"), QStringLiteral("n1"));
    ctx->setContextProperty(QStringLiteral("chapterIdx"), 4);
    ctx->setContextProperty(QStringLiteral("title"), QStringLiteral("The Pier"));
    std::unique_ptr<QObject> made(slot->create(ctx));
    ctx->setParent(made.get());
    auto *item = qobject_cast<QQuickItem *>(made.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(window.contentItem());
    item->setWidth(420);
    window.show();
    QTest::qWait(200);
    settleUntil([&] { return bool(item->findChild<QQuickItem *>(QStringLiteral("chapterEndNoteCard"))); });
    auto *card = item->findChild<QQuickItem *>(QStringLiteral("chapterEndNoteCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->parentItem()->property("hasNote").toBool());
    EXPECT_EQ(card->parentItem()->property("chapterTitle").toString(), "The Pier");
    EXPECT_GT(item->implicitHeight(), 0);

    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
    g_warnings.clear();
    qInstallMessageHandler(g_previous);
    ReaderScreenHooks::instance().chapterNoteFor.reset();
}

// The finished prompt as the continuous reader makes it: the card sits on the reader's paper, so its filled
// button takes the reader's accent and writes its label in the reader's paper colour, not the application's.
TEST(ReaderScreenView, FinishedPromptButtonIsLabelledInTheReaderPaperColour)
{
    TempDataDir data;
    ScopedAppScope scope;
    // The data folder of this test, not the one an earlier test left behind.
    AppPaths::resetForTests();
    registerScreenQml();
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    runTask(DatabaseService::instance().db().execute(QStringLiteral(
        "INSERT INTO novels (novel_key, title, author, status, added_at, last_read_at) "
        "VALUES ('done', 'The Tide Road', 'Ana', 'completed', 0, 0)")));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent chooserComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderSurfaceChooser.qml")));
    ASSERT_TRUE(chooserComponent.isReady()) << chooserComponent.errorString().toStdString();
    std::unique_ptr<QObject> chooser(chooserComponent.create());
    auto *slot = qvariant_cast<QQmlComponent *>(chooser->property("finishedCardSlot"));
    ASSERT_NE(slot, nullptr);
    for (const char *theme : {"dark", "sepia"}) {
        ContinuousReaderColumn column;
        ReaderPrefs prefs;
        prefs.theme = QString::fromLatin1(theme);
        column.applyPrefs(prefs);
        auto *ctx = new QQmlContext(engine.rootContext());
        ctx->setContextProperty(QStringLiteral("column"), &column);
        ctx->setContextProperty(QStringLiteral("familyKey"), QStringLiteral("done"));
        std::unique_ptr<QObject> made(slot->create(ctx));
        ctx->setParent(made.get());
        auto *item = qobject_cast<QQuickItem *>(made.get());
        ASSERT_NE(item, nullptr);
        QQuickWindow window;
        window.resize(420, 400);
        item->setParentItem(window.contentItem());
        item->setWidth(420);
        window.show();
        QQuickItem *mark = nullptr;
        settleUntil([&] {
            mark = findItemByName(item, QStringLiteral("finishedPromptMark"));
            return mark && mark->isVisible();
        });
        ASSERT_NE(mark, nullptr) << theme;
        auto *label = qvariant_cast<QQuickItem *>(mark->property("contentItem"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("color").value<QColor>(), column.paperColor()) << theme;
        auto *fill = qvariant_cast<QQuickItem *>(mark->property("background"));
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->property("color").value<QColor>(), column.property("accentColor").value<QColor>()) << theme;
    }
}

// The welcome-back slot: the chooser offers the installed card to the continuous reader, which makes it in its
// card context; the slot passes that context on and takes the card's height as the card fills in.
// A chapter picture opened from the reader: one kept on disk gives the viewer its bytes, so a strip taller than
// 4096 pixels opens as tiles; a bundled picture gives none.
TEST(ReaderScreenView, ChapterPicturesOpenTheViewerWithTheirBytes)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerScreenQml();
    const QString strip = data.filePath(QStringLiteral("strip.png"));
    QImage tall(200, 5000, QImage::Format_RGB32);
    tall.fill(Qt::darkGray);
    ASSERT_TRUE(tall.save(strip));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent chooserComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderSurfaceChooser.qml")));
    ASSERT_TRUE(chooserComponent.isReady()) << chooserComponent.errorString().toStdString();
    std::unique_ptr<QObject> made(chooserComponent.create());
    auto *chooser = qobject_cast<QQuickItem *>(made.get());
    ASSERT_NE(chooser, nullptr);
    QQuickWindow window;
    window.resize(420, 700);
    chooser->setParentItem(window.contentItem());
    window.show();
    QSignalSpy opened(chooser, SIGNAL(panelOpened(QVariant)));
    const auto open = [&](const QUrl &source) -> QObject * {
        opened.clear();
        QMetaObject::invokeMethod(chooser, "openImage", Q_ARG(QVariant, QVariant(source)));
        return opened.size() == 1 ? opened.first().at(0).value<QObject *>() : nullptr;
    };
    const auto viewerOf = [](QObject *popup) -> QObject * {
        for (QObject *child : popup->findChildren<QObject *>())
            if (child->property("stripMode").isValid())
                return child;
        return nullptr;
    };

    QObject *popup = open(QUrl::fromLocalFile(strip));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->property("bytesSource").toUrl(), QUrl::fromLocalFile(strip));
    QObject *viewer = viewerOf(popup);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(waitUntil([&] { return viewer->property("stripMode").toBool(); }));
    // A closed viewer destroys itself.
    QPointer<QObject> closing(popup);
    QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(waitUntil([&] { return closing.isNull(); }));

    popup = open(QUrl(QStringLiteral("qrc:/welcome_novel/img/cover.png")));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->property("bytesSource").toUrl().isEmpty());
    QMetaObject::invokeMethod(popup, "close");
}

TEST(ReaderScreenView, LastTimeSlotHandsTheCardItsContext)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerScreenQml();
    QFile cardFile(data.filePath(QStringLiteral("Card.qml")));
    ASSERT_TRUE(cardFile.open(QIODevice::WriteOnly));
    cardFile.write("import QtQuick\nItem { property var cardContext: null\n"
                   "  property bool dismissed: false\n"
                   "  function dismissIfShown() { if (dismissed) return false; dismissed = true; return true }\n"
                   "  implicitHeight: cardContext && cardContext.scrollShare < 0.03 ? 120 : 0 }\n");
    cardFile.close();
    ReaderScreenHooks::instance().setLastTimeCard(QUrl::fromLocalFile(cardFile.fileName()));
    g_previous = qInstallMessageHandler(collectWarnings);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent chooserComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderSurfaceChooser.qml")));
    ASSERT_TRUE(chooserComponent.isReady()) << chooserComponent.errorString().toStdString();
    std::unique_ptr<QObject> chooser(chooserComponent.create());
    ASSERT_TRUE(chooser);
    auto *slot = qvariant_cast<QQmlComponent *>(chooser->property("lastTimeCardSlot"));
    ASSERT_NE(slot, nullptr);
    ContinuousReaderColumn column;
    auto *ctx = new QQmlContext(engine.rootContext());
    ctx->setContextProperty(QStringLiteral("column"), &column);
    ctx->setContextProperty(QStringLiteral("familyKey"), QStringLiteral("n1"));
    ctx->setContextProperty(QStringLiteral("chapterIdx"), 5);
    ctx->setContextProperty(QStringLiteral("title"), QStringLiteral("The Pier"));
    ctx->setContextProperty(QStringLiteral("content"), QStringLiteral("Text."));
    ctx->setContextProperty(QStringLiteral("scrollShare"), 0.01);
    std::unique_ptr<QObject> made(slot->create(ctx));
    ctx->setParent(made.get());
    auto *item = qobject_cast<QQuickItem *>(made.get());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(waitUntil([&] { return item->implicitHeight() == 120; }));
    const QList<QQuickItem *> children = item->findChildren<QQuickItem *>();
    QVariantMap given;
    for (QQuickItem *child : children)
        if (child->property("cardContext").isValid())
            given = child->property("cardContext").toMap();
    EXPECT_EQ(given.value("familyKey").toString(), "n1");
    EXPECT_EQ(given.value("chapterIdx").toInt(), 5);
    EXPECT_EQ(given.value("content").toString(), "Text.");
    // Placed in the reader (under the chooser), the card is Escape's first stop: hidden once, then Escape
    // goes on to leave the reader.
    const auto dismiss = [&] {
        QVariant answer;
        QMetaObject::invokeMethod(chooser.get(), "dismissLastTimeCard", Q_RETURN_ARG(QVariant, answer));
        return answer.toBool();
    };
    EXPECT_FALSE(dismiss()) << "not placed yet";
    item->setParentItem(qobject_cast<QQuickItem *>(chooser.get()));
    EXPECT_TRUE(dismiss());
    EXPECT_FALSE(dismiss());
    item->setParentItem(nullptr);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
    g_warnings.clear();
    qInstallMessageHandler(g_previous);
    ReaderScreenHooks::instance().setLastTimeCard(QUrl());
}

// A change of reading mode builds the new surface on the next turn of the event loop: a chooser that has gone
// by then (its screen closed in the same turn) builds nothing and says nothing.
TEST(ReaderScreenView, AReadingModeChangeLeftByAClosedChooserBuildsNothing)
{
    ScopedAppScope scope;
    registerScreenQml();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    ReaderScreenController controller;
    controller.setSession(std::make_shared<FakeReaderSession>());
    ReaderPrefs prefs;
    prefs.scrollMode = QStringLiteral("paginated");
    controller.setPrefs(prefs);
    QQmlComponent chooserComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderSurfaceChooser.qml")));
    ASSERT_TRUE(chooserComponent.isReady()) << chooserComponent.errorString().toStdString();
    std::unique_ptr<QObject> chooser(
        chooserComponent.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue<QObject *>(&controller)}}));
    ASSERT_TRUE(chooser);
    QCoreApplication::processEvents();
    g_previous = qInstallMessageHandler(collectWarnings);
    prefs.scrollMode = QStringLiteral("continuous");
    controller.setPrefs(prefs);
    chooser.reset();
    QTest::qWait(50);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
    g_warnings.clear();
    qInstallMessageHandler(g_previous);
}

// The comments card after a chapter: the chooser's slot makes the installed card with the chapter of its card
// context and the column's colours, and takes the card's height.
TEST(ReaderScreenView, EndCommentsSlotGivesTheCardItsChapterAndColours)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerScreenQml();
    QFile cardFile(data.filePath(QStringLiteral("EndCard.qml")));
    ASSERT_TRUE(cardFile.open(QIODevice::WriteOnly));
    cardFile.write("import QtQuick\nItem { property string novelKey; property int chapterIndex: -1; property var colors: null\n"
                   "  implicitHeight: novelKey !== '' && colors ? 90 : 0 }\n");
    cardFile.close();
    ReaderScreenHooks::instance().setEndCommentsCard(QUrl::fromLocalFile(cardFile.fileName()));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent chooserComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderSurfaceChooser.qml")));
    ASSERT_TRUE(chooserComponent.isReady()) << chooserComponent.errorString().toStdString();
    std::unique_ptr<QObject> chooser(chooserComponent.create());
    ASSERT_TRUE(chooser);
    auto *slot = qvariant_cast<QQmlComponent *>(chooser->property("endCommentsSlot"));
    ASSERT_NE(slot, nullptr);
    ContinuousReaderColumn column;
    auto *ctx = new QQmlContext(engine.rootContext());
    ctx->setContextProperty(QStringLiteral("column"), &column);
    ctx->setContextProperty(QStringLiteral("familyKey"), QStringLiteral("n1"));
    ctx->setContextProperty(QStringLiteral("chapterIdx"), 6);
    std::unique_ptr<QObject> made(slot->create(ctx));
    ctx->setParent(made.get());
    auto *item = qobject_cast<QQuickItem *>(made.get());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(waitUntil([&] { return item->implicitHeight() == 90; }));
    QObject *card = nullptr;
    for (QQuickItem *child : item->findChildren<QQuickItem *>())
        if (child->property("chapterIndex").isValid())
            card = child;
    ASSERT_TRUE(card);
    EXPECT_EQ(card->property("novelKey").toString(), "n1");
    EXPECT_EQ(card->property("chapterIndex").toInt(), 6);
    ReaderScreenHooks::instance().setEndCommentsCard(QUrl());
}

// The route opens the shown chapter in either surface; the continuous reader appends the next chapter only when
// it is stored, and reports the chapter scrolled into back to the reader state.
TEST(ReaderScreenView, BothModesShowTheChapterAndScrollingAppendsOnlyStoredChapters)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();

    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "paginated");
        QQuickWindow window;
        window.resize(800, 820);
        auto session = std::make_shared<FakeReaderSession>();
        // Long enough that scrolling to the end brings chapter 3 to the top.
        const QString farBank = QStringLiteral("The far bank was quiet.\n\n").repeated(120).trimmed();
        session->stored.insert(3, CachedChapter{farBank, true, {}, QStringLiteral("The Far Bank")});
        auto *controller = new ReaderScreenController;
        controller->setSession(session);
        controller->setSpeech(&speech);
        controller->setWakeLock(&lock);
        ReaderPrefs prefs;
        prefs.scrollMode = continuous ? QStringLiteral("continuous") : QStringLiteral("paginated");
        controller->setPrefs(prefs);
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(controller)}}));
        ASSERT_TRUE(root);
        controller->setParent(root.get());
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(800, 820));
        item->setProperty("args", QVariantMap{{"novelKey", "n1"}, {"index", 2}});
        window.show();
        // A short chapter, so that the column reaches its end at once.
        session->showChapter(2, false, 5, QStringLiteral("The Ferryman"));

        QQuickItem *chooser = chooserOf(root.get());
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(waitUntil([&] { return bool(chooser->property("surface").value<QQuickItem *>() != nullptr); }));
        auto *surface = chooser->property("surface").value<QQuickItem *>();
        if (!continuous) {
            auto *model = surface->property("model").value<PaginatedReaderModel *>();
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->property("content").toString(), QStringLiteral("Text of chapter 2"));
            ASSERT_TRUE(waitUntil([&] { return bool(model->laidOut()); }));
            EXPECT_EQ(model->property("speech").value<SpeechPosition *>(), controller->listening()->speechPosition());
            EXPECT_TRUE(session->peeks.isEmpty());

            // The settings panel opens over the reader, unloads when it closes, and opens again.
            auto *slot = root->findChild<QObject *>(QStringLiteral("settingsSlot"));
            ASSERT_NE(slot, nullptr);
            for (int round = 0; round < 2; ++round) {
                controller->sheets()->openDisplaySettings();
                ASSERT_TRUE(waitUntil([&] { return bool(slot->property("item").value<QObject *>() != nullptr); }));
                auto *panel = slot->property("item").value<QObject *>();
                ASSERT_TRUE(waitUntil([&] { return bool(panel->property("popup").value<QObject *>() != nullptr); }));
                QMetaObject::invokeMethod(panel->property("popup").value<QObject *>(), "close");
                ASSERT_TRUE(waitUntil([&] { return bool(!slot->property("active").toBool()); }));
            }
            continue;
        }
        auto *column = surface->property("column").value<ContinuousReaderColumn *>();
        ASSERT_NE(column, nullptr);
        ASSERT_TRUE(waitUntil([&] { return column->blockCount() == 1; }));
        EXPECT_EQ(column->speech(), controller->listening()->speechPosition());
        column->scrollTo(1);
        ASSERT_TRUE(waitUntil([&] { return column->blockCount() == 2; }));
        EXPECT_EQ(session->peeks.first(), 3);
        EXPECT_EQ(session->prefetches, QList<int>{3});
        // Chapter 4 is not stored: the column asks once and appends nothing.
        // Scrolled to the end until the column has laid out chapter 3 (a scroll that comes before that layout
        // ends at chapter 2's end, short of the append trigger), as a reader keeps scrolling.
        ASSERT_TRUE(waitUntil([&] {
            column->scrollTo(100000);
            return session->peeks.contains(4);
        }));
        QTest::qWait(50);
        settleUntil([&] { return column->blockCount() == 2; });
        EXPECT_EQ(column->blockCount(), 2);
        ASSERT_TRUE(waitUntil([&] { return bool(!session->activeChapters.isEmpty()); }));
        EXPECT_EQ(session->activeChapters.last().first, 3);
        EXPECT_EQ(session->activeChapters.last().second.content, farBank);
    }
}

// Keys go to the window, as a user's do: the surface takes only the chords bound to turning a page (the user's,
// once changed), every other chord reaches the screen, and Escape closes an open panel before anything else.
TEST(ReaderScreenView, ChordsPassTheSurfaceAndEscapeClosesThePanelFirst)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();

    {
        ScreenWindow w;
        ASSERT_TRUE(w.open(component, speech, lock, false));
        PaginatedReaderModel *m = w.model();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(waitUntil([&] { return bool(m->laidOut()); }));
        ASSERT_GE(m->sheetCount(), 4);
        m->setCurrentSheet(2);
        QTest::qWait(300);

        QTest::keyClick(&w.window, Qt::Key_Space, Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([&] { return m->currentSheet() == 1; })); // back, not forward
        QTest::keyClick(&w.window, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return m->currentSheet() == 2; }));
        QTest::keyClick(&w.window, Qt::Key_Right);
        ASSERT_TRUE(waitUntil([&] { return m->currentSheet() == 3; }));
        QTest::keyClick(&w.window, Qt::Key_Left);
        ASSERT_TRUE(waitUntil([&] { return m->currentSheet() == 2; }));
        // The user moved "next page" from Right to J: the page follows the new chord only.
        ShortcutBindingsNotifier &bindings = ShortcutBindingsNotifier::instance();
        bindings.assign(AppShortcut::pageForward, ShortcutChord::plain('j'), ShortcutChord::plain(ShortcutChord::kArrowRight));
        QTest::keyClick(&w.window, Qt::Key_Right);
        QTest::qWait(300);
        EXPECT_EQ(m->currentSheet(), 2);
        QTest::keyClick(&w.window, Qt::Key_J);
        ASSERT_TRUE(waitUntil([&] { return m->currentSheet() == 3; }));
        QTest::keyClick(&w.window, Qt::Key_Left);
        ASSERT_TRUE(waitUntil([&] { return m->currentSheet() == 2; }));
        bindings.resetAll();

        // Ctrl+Right is the screen's "next chapter", not a page turn.
        QTest::keyClick(&w.window, Qt::Key_Right, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return bool(!w.session->moves.isEmpty()); }));
        EXPECT_EQ(w.session->moves.last().idx, 3);
        ASSERT_TRUE(waitUntil([&] { return w.session->state()->chapterIdx == 3; }));
        QTest::keyClick(&w.window, Qt::Key_Left, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return w.session->moves.size() == 2; }));
        EXPECT_EQ(w.session->moves.last().idx, 2);
        EXPECT_EQ(w.session->moves.last().pct, 1.0); // at its end

        // Escape with the settings panel open closes the panel only; the reader and its bars stay. The page
        // below the reader (hidden under it, as the library tab is in the app) binds Escape too.
        QQmlComponent below(&engine);
        below.setData(R"(
            import QtQuick
            Item {
                property int backs: 0
                Shortcut { sequences: [StandardKey.Cancel, "Back"]; onActivated: parent.backs++ }
            })", QUrl());
        std::unique_ptr<QObject> belowPage(below.create());
        ASSERT_TRUE(belowPage) << below.errorString().toStdString();
        qobject_cast<QQuickItem *>(belowPage.get())->setParentItem(w.window.contentItem());
        qobject_cast<QQuickItem *>(belowPage.get())->stackBefore(qobject_cast<QQuickItem *>(w.root.get()));
        QSignalSpy leave(w.controller, &ReaderScreenController::leaveRequested);
        auto *slot = w.root->findChild<QObject *>(QStringLiteral("settingsSlot"));
        ASSERT_NE(slot, nullptr);
        QTest::keyClick(&w.window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([&] { return bool(slot->property("item").value<QObject *>() != nullptr); }));
        auto *panel = slot->property("item").value<QObject *>();
        ASSERT_TRUE(waitUntil([&] { return bool(panel->property("popup").value<QObject *>() != nullptr); }));
        QTest::qWait(300);
        // A change made in the panel rebuilds the reading surface under it (here the scroll mode).
        ReaderPrefs changed;
        changed.scrollMode = QStringLiteral("continuous");
        w.controller->setPrefs(changed);
        QTest::qWait(300);
        // Whatever holds the focus then (the panel, or the screen when something took it back), Escape closes the
        // panel first.
        for (const bool screenFocused : {false, true}) {
            if (screenFocused) {
                w.controller->sheets()->openDisplaySettings();
                ASSERT_TRUE(waitUntil([&] { return bool(slot->property("item").value<QObject *>() != nullptr); }));
                panel = slot->property("item").value<QObject *>();
                ASSERT_TRUE(waitUntil([&] { return bool(panel->property("popup").value<QObject *>() != nullptr); }));
                QTest::qWait(300);
                QMetaObject::invokeMethod(w.root.get(), "forceActiveFocus");
            }
            // The bars shown just before (they hide by themselves after a few seconds): the same Escape must not
            // hide them too.
            if (!w.controller->bars()->visible())
                w.controller->bars()->toggle();
            QTest::keyClick(&w.window, Qt::Key_Escape);
            // Read once the Escape and the calls it queued have run: its own effect, before the bars' own timer
            // may hide them while a loaded machine closes the panel.
            QCoreApplication::sendPostedEvents();
            EXPECT_TRUE(w.controller->bars()->visible()) << screenFocused;
            ASSERT_TRUE(waitUntil([&] { return bool(!slot->property("active").toBool()); }));
            EXPECT_TRUE(leave.isEmpty());
            EXPECT_EQ(belowPage->property("backs").toInt(), 0);
        }

        // A panel left open when the reader leaves the view closes with it.
        w.controller->sheets()->openDisplaySettings();
        ASSERT_TRUE(waitUntil([&] { return bool(slot->property("item").value<QObject *>() != nullptr); }));
        panel = slot->property("item").value<QObject *>();
        ASSERT_TRUE(waitUntil([&] { return bool(panel->property("popup").value<QObject *>() != nullptr); }));
        qobject_cast<QQuickItem *>(w.root.get())->setVisible(false);
        ASSERT_TRUE(waitUntil([&] { return bool(!slot->property("active").toBool()); }));
    }
    {
        ScreenWindow w;
        ASSERT_TRUE(w.open(component, speech, lock, true));
        ContinuousReaderColumn *column = w.column();
        ASSERT_NE(column, nullptr);
        ASSERT_TRUE(waitUntil([&] { return bool(column->restored()); }));
        const double top = column->contentY();
        QTest::keyClick(&w.window, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return bool(column->contentY() > top + 100); }));
        const double down = column->contentY();
        QTest::keyClick(&w.window, Qt::Key_Space, Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([&] { return bool(column->contentY() < down - 100); }));
        QTest::keyClick(&w.window, Qt::Key_BracketRight, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return bool(!w.session->moves.isEmpty()); }));
        EXPECT_EQ(w.session->moves.last().idx, 3);
    }
}

// Opening a saved highlight, a contents entry or a link lands with its words on screen, in both modes.
TEST(ReaderScreenView, JumpsLandOnTheirPlaceInBothModes)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    const QString text = sampleChapter();
    const int far = int(text.indexOf(QStringLiteral("Far below"), text.size() * 3 / 4)) + 10;
    ASSERT_GT(far, 10);

    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "paginated");
        for (const bool sameChapter : {true, false}) {
            SCOPED_TRACE(sameChapter ? "same chapter" : "another chapter");
            ScreenWindow w;
            ASSERT_TRUE(w.open(component, speech, lock, continuous));
            if (continuous)
                ASSERT_TRUE(waitUntil([&] { return bool(w.column()->restored()); }));
            else
                ASSERT_TRUE(waitUntil([&] { return bool(w.model()->laidOut()); }));
            w.controller->navigation()->jumpInBook(sameChapter ? 2 : 4, far);
            ASSERT_TRUE(waitUntil([&] { return w.session->pendingCleared == 1; }));
            EXPECT_EQ(w.controller->surfaces()->pendingHighlightOffset(), -1);
            EXPECT_EQ(w.session->state()->chapterIdx, sameChapter ? 2 : 4);
            EXPECT_FALSE(w.controller->places()->returnChipText().isEmpty()); // Back returns to the place left
            if (continuous) {
                // The paragraph holding the offset is on screen.
                ContinuousReaderColumn *column = w.column();
                QTest::qWait(500); // a jump within the open chapter scrolls there
                bool onScreen = false;
                const QList<ParagraphSlice> slices = sliceParagraphs(text);
                for (int i = 0; i < slices.size(); ++i)
                    if (far >= slices[i].start && far < slices[i].end)
                        if (QQuickItem *p = column->paragraphItem({w.session->state()->chapterIdx, i})) {
                            const double top = p->mapToItem(column, QPointF(0, 0)).y();
                            onScreen = top >= 0 && top < column->height();
                        }
                EXPECT_TRUE(onScreen);
            } else {
                PaginatedReaderModel *m = w.model();
                bool onSheet = false;
                for (const QVariant &page : m->sheetPages(m->currentSheet()))
                    for (const ParagraphSlice &s : m->pages().value(page.toInt()))
                        onSheet = onSheet || (far >= s.start && far < s.end);
                EXPECT_TRUE(onSheet) << "sheet " << m->currentSheet();
            }
        }
    }
}

// What a user does: import a book file, then open it at "/book/<key>"; the reader shows its first section.
// The return chip stands above the search's hit bar, never under it; the hit bar gives way to speech of this
// novel and the chips come down in its place.
TEST(ReaderScreenView, TheReturnChipStandsBeforeTheHitBarWhichGivesWayToSpeech)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    QFile barFile(data.filePath(QStringLiteral("HitBar.qml")));
    ASSERT_TRUE(barFile.open(QIODevice::WriteOnly));
    barFile.write("import QtQuick\nRectangle { objectName: 'stubHitBar'; property var controller: null; height: 56 }\n");
    barFile.close();
    ReaderScreenHooks::instance().setSearchHitBar(QUrl::fromLocalFile(barFile.fileName()));

    ScreenWindow w;
    ASSERT_TRUE(w.open(component, speech, lock, false));
    QQuickItem *bar = waitForShownItem(&w.window, QStringLiteral("stubHitBar"));
    ASSERT_NE(bar, nullptr);
    // The listening bar's layer lies over the bottom bar's (it slides over it as the bars go).
    QQuickItem *speechSlot = findItemByName(w.window.contentItem(), QStringLiteral("speechBarSlot"));
    QQuickItem *bottomBar = findItemByName(w.window.contentItem(), QStringLiteral("readerBottomBar"));
    ASSERT_TRUE(speechSlot && bottomBar && speechSlot->parentItem() == bottomBar->parentItem());
    const QList<QQuickItem *> layers = speechSlot->parentItem()->childItems();
    EXPECT_GT(layers.indexOf(speechSlot), layers.indexOf(bottomBar));
    w.controller->navigation()->jumpInBook(2, 10);
    // The chip goes by itself after a while: held by a guard.
    QPointer<QQuickItem> chip = waitForShownItem(&w.window, QStringLiteral("returnChip"));
    ASSERT_NE(chip, nullptr);
    const auto chipBottom = [&] { return chip ? chip->mapToScene(QPointF(0, chip->height())).y() : qInf(); };
    const auto barTop = [&] { return bar->mapToScene(QPointF(0, 0)).y(); };
    EXPECT_TRUE(waitUntil([&] { return chipBottom() <= barTop(); })) << chipBottom() << " over " << barTop();

    // A match low on the page sends the column to the top of the screen, in the same order: the chip first,
    // the hit bar under it.
    w.controller->navigation()->markSearchHit(2, 10, 14);
    w.controller->navigation()->onSearchMatchShown(QRectF(40, w.window.height() - 60, 80, 20));
    const auto chipTop = [&] { return chip ? chip->mapToScene(QPointF(0, 0)).y() : qInf(); };
    QQuickItem *screenItem = findItemByName(w.window.contentItem(), QStringLiteral("readerScreen"));
    ASSERT_NE(screenItem, nullptr);
    const auto topLimit = [&] { return screenItem->property("chipsTopLimit").toReal(); };
    EXPECT_TRUE(waitUntil([&] { return qAbs(chipTop() - topLimit()) < 1; })) << chipTop() << " for " << topLimit();
    EXPECT_TRUE(waitUntil([&] { return qAbs(barTop() - (chipBottom() + 10)) < 1; })) << barTop() << " under " << chipBottom();
    w.controller->navigation()->clearSearchMark();
    EXPECT_TRUE(waitUntil([&] { return barTop() > w.window.height() / 2; }));

    speech.setState({ReaderSpeechState::Status::playing, QStringLiteral("n1"), 2, 0});
    EXPECT_TRUE(waitUntil([&] { return !shownOnScreen(bar); }));
    EXPECT_TRUE(waitUntil([&] { return chipBottom() > barTop(); }));
    speech.setState({});
    EXPECT_TRUE(waitUntil([&] { return shownOnScreen(bar); }));
    ReaderScreenHooks::instance().setSearchHitBar(QUrl());
}

// The way back after a jump is a pill on the page's panel colour with a faint accent border: its icon and label
// in the accent, the label on one line of at most 220, a compact close button with the "Close" tooltip. Its
// label takes the return, its close button the dismissal.
TEST(ReaderScreenView, TheReturnChipIsAnAccentPillWithACloseButton)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ScreenWindow w;
    ASSERT_TRUE(w.open(component, speech, lock, false));
    const QVariantMap colours = w.controller->colorsMap();
    const QColor accent = colours.value(QStringLiteral("accent")).value<QColor>();
    w.controller->navigation()->jumpInBook(2, 10);
    QPointer<QQuickItem> chip = waitForShownItem(&w.window, QStringLiteral("returnChip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->property("color").value<QColor>(), colours.value(QStringLiteral("surface")).value<QColor>());
    const QColor border = chip->property("border").value<QObject *>()->property("color").value<QColor>();
    EXPECT_EQ(border.rgb(), accent.rgb());
    EXPECT_LT(border.alphaF(), 0.5);
    QQuickItem *label = findItemByName(chip, QStringLiteral("chipLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("color").value<QColor>(), accent);
    EXPECT_EQ(label->property("maximumLineCount").toInt(), 1);
    EXPECT_LE(label->width(), 220);
    QQuickItem *close = findItemByName(chip, QStringLiteral("chipClose"));
    ASSERT_NE(close, nullptr);
    // The attached tooltip is a child of the button it belongs to.
    QObject *tip = nullptr;
    for (QObject *child : close->children())
        if (child->inherits("QQuickToolTipAttached"))
            tip = child;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Close"));

    QMetaObject::invokeMethod(close, "clicked");
    EXPECT_TRUE(waitUntil([&] { return w.controller->places()->returnChipText().isEmpty(); }));

    // A click on the label takes the way back and is no tap of the page below: the shown bars stay (a tap of
    // the page would hide them).
    w.controller->navigation()->jumpInBook(2, 10);
    chip = waitForShownItem(&w.window, QStringLiteral("returnChip"));
    ASSERT_NE(chip, nullptr);
    w.controller->bars()->setVisible(true);
    label = findItemByName(chip, QStringLiteral("chipLabel"));
    ASSERT_NE(label, nullptr);
    QTest::qWait(300);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, label->mapToScene({label->width() / 2, label->height() / 2}).toPoint());
    EXPECT_TRUE(waitUntil([&] { return w.controller->places()->returnChipText().isEmpty(); }));
    QTest::qWait(400);
    EXPECT_TRUE(w.controller->bars()->visible());
}

// A heavy voice's banner names the voice and is put away with the catalogue's "Dismiss", which also clears the
// notice on the speech side; a later notice shows it again.
TEST(ReaderScreenView, TheHeavyVoiceBannerIsDismissedWithTheCataloguesWord)
{
    ReaderScreenStage stage;
    ScreenWindow w;
    ASSERT_TRUE(openOnStage(stage, w, false)) << stage.component.errorString().toStdString();
    ReaderSpeechState s{ReaderSpeechState::Status::playing, QStringLiteral("n1"), 2, 0};
    s.heavyVoiceNotice = QStringLiteral("Aria (studio)");
    stage.speech.setState(s);
    QPointer<QQuickItem> banner = waitForShownItem(&w.window, QStringLiteral("heavyVoiceBanner"));
    ASSERT_NE(banner, nullptr);
    QQuickItem *dismiss = findItemByName(banner, QStringLiteral("heavyVoiceDismiss"));
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->property("text").toString(), QStringLiteral("Dismiss"));
    QTest::mouseClick(&w.window, Qt::LeftButton, {},
                      dismiss->mapToScene({dismiss->width() / 2, dismiss->height() / 2}).toPoint());
    EXPECT_TRUE(waitUntil([&] { return banner.isNull() || !banner->isVisible(); }));
    EXPECT_TRUE(stage.speech.state().heavyVoiceNotice.isEmpty());
}

// The footnote peek and the question before an outside link are drawn in the reader's sheet colours, as its
// other sheets are, never in the page's own: the sheet background, the text colour, muted "Note" and "Cancel",
// the accent for "Go to note". In the sepia theme the page (cream) and the sheets (lighter) differ, in the
// dark one too.
TEST(ReaderScreenView, TheFootnotePeekAndTheOutsideLinkQuestionTakeTheSheetColours)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ScreenWindow w;
    ASSERT_TRUE(w.open(component, speech, lock, false));
    const auto colour = [](const QVariantMap &set, const char *name) {
        return set.value(QString::fromLatin1(name)).value<QColor>();
    };
    for (const QString theme : {QStringLiteral("sepia"), QStringLiteral("dark")}) {
        SCOPED_TRACE(theme.toStdString());
        ReaderPrefs prefs = w.controller->prefs();
        prefs.theme = theme;
        w.controller->setPrefs(prefs);
        const QVariantMap sheet = sheetColorsMap(ReaderTheme::sheetColorsForPrefs(prefs));
        ASSERT_NE(colour(sheet, "bg"), colour(w.controller->colorsMap(), "surface"));

        QVariant popup;
        QMetaObject::invokeMethod(w.root.get(), "openFootnote", Q_RETURN_ARG(QVariant, popup),
                                  Q_ARG(QVariant, QStringLiteral("12 The ferry ran twice a day.")), Q_ARG(QVariant, 2),
                                  Q_ARG(QVariant, 40));
        QObject *peekPopup = popup.value<QObject *>();
        ASSERT_NE(peekPopup, nullptr);
        EXPECT_EQ(peekPopup->property("fillColor").value<QColor>(), colour(sheet, "bg"));
        QQuickItem *peek = waitForShownItem(&w.window, QStringLiteral("footnotePeek"));
        ASSERT_NE(peek, nullptr);
        EXPECT_EQ(findItemByName(peek, QStringLiteral("footnoteTitle"))->property("color").value<QColor>(),
                  colour(sheet, "textTertiary"));
        EXPECT_EQ(findItemByName(peek, QStringLiteral("footnoteText"))->property("color").value<QColor>(),
                  colour(sheet, "text"));
        QQuickItem *goTo = findItemByName(peek, QStringLiteral("footnoteGoTo"));
        EXPECT_EQ(goTo->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>(),
                  colour(sheet, "accent"));
        QMetaObject::invokeMethod(peekPopup, "close");
        EXPECT_TRUE(waitUntil([&] { return !findItemByName(w.window.contentItem(), QStringLiteral("footnotePeek")); }));

        emit w.controller->sheets()->bookLinkConfirmRequested(QStringLiteral("https://example.org/guide"),
                                                              QStringLiteral("example.org"));
        QQuickItem *background = waitForShownItem(&w.window, QStringLiteral("linkConfirmBackground"));
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->property("color").value<QColor>(), colour(sheet, "bg"));
        QQuickItem *body = waitForShownItem(&w.window, QStringLiteral("linkConfirmBody"));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->property("color").value<QColor>(), colour(sheet, "text"));
        QQuickItem *cancel = waitForShownItem(&w.window, QStringLiteral("linkConfirmCancel"));
        ASSERT_NE(cancel, nullptr);
        QQuickItem *label = cancel->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("color").value<QColor>(), colour(sheet, "textTertiary"));
        EXPECT_EQ(body->property("text").toString(), QStringLiteral("It goes to example.org."));
        QTest::keyClick(&w.window, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !shownOnScreen(background); }));

        // An address without a host is shown as it is, not put into the "It goes to" sentence.
        emit w.controller->sheets()->bookLinkConfirmRequested(QStringLiteral("mailto:desk@example.org"), QString());
        body = waitForShownItem(&w.window, QStringLiteral("linkConfirmBody"));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->property("text").toString(), QStringLiteral("mailto:desk@example.org"));
        QTest::keyClick(&w.window, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !shownOnScreen(background); }));
    }
}

// The reader's own sheets (the auto-scroll speed and sleep-timer pickers, the footnote peek, the welcome-back
// card) open in the sheet colours of the reader theme, never the page's, and take a new theme while open.
TEST(ReaderScreenView, TheReadersOwnSheetsOpenInTheSheetColoursAndFollowANewTheme)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ScreenWindow w;
    ASSERT_TRUE(w.open(component, speech, lock, false));
    const auto useTheme = [&](const char *theme) {
        ReaderPrefs prefs = w.controller->prefs();
        prefs.theme = QString::fromLatin1(theme);
        w.controller->setPrefs(prefs);
        return ReaderTheme::sheetColorsForPrefs(prefs);
    };
    const struct {
        const char *open;
        const char *item;
        QColor ReaderSheetColors::*ink; // the colour the item is drawn in
    } sheets[] = {
        {"openAutoScrollSpeed", "speedLabel", &ReaderSheetColors::textSecondary},
        {"openSleepTimer", nullptr, nullptr},
        {"openFootnote", "footnoteText", &ReaderSheetColors::text},
    };
    for (const auto &sheet : sheets) {
        SCOPED_TRACE(sheet.open);
        const ReaderSheetColors &sepia = useTheme("sepia");
        ASSERT_NE(sepia.bg, ReaderTheme::colorsForPrefs(w.controller->prefs()).surface);
        QVariant popup;
        if (QLatin1String(sheet.open) == QLatin1String("openFootnote"))
            QMetaObject::invokeMethod(w.root.get(), sheet.open, Q_RETURN_ARG(QVariant, popup),
                                      Q_ARG(QVariant, QStringLiteral("12 The ferry ran twice a day.")),
                                      Q_ARG(QVariant, 2), Q_ARG(QVariant, 40));
        else
            QMetaObject::invokeMethod(w.root.get(), sheet.open, Q_RETURN_ARG(QVariant, popup));
        QObject *sheetPopup = popup.value<QObject *>();
        ASSERT_NE(sheetPopup, nullptr);
        EXPECT_EQ(sheetPopup->property("fillColor").value<QColor>(), sepia.bg);
        const ReaderSheetColors &dark = useTheme("dark");
        EXPECT_TRUE(waitUntil([&] { return sheetPopup->property("fillColor").value<QColor>() == dark.bg; }))
            << sheetPopup->property("fillColor").value<QColor>().name().toStdString();
        if (sheet.item) {
            QQuickItem *text = waitForShownItem(&w.window, QString::fromLatin1(sheet.item));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->property("color").value<QColor>().name(QColor::HexArgb), (dark.*sheet.ink).name(QColor::HexArgb));
        }
        QPointer<QObject> held(sheetPopup);
        QMetaObject::invokeMethod(sheetPopup, "close");
        ASSERT_TRUE(waitUntil([&] { return !held || !held->property("visible").toBool(); }));
    }
}

// The pronunciation rule editor a spoken word opens is filled with the reader's sheet colour and takes a new
// reader theme while open.
TEST(ReaderScreenView, TheSpeechRuleEditorTakesANewReaderThemeWhileOpen)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ScreenWindow w;
    ASSERT_TRUE(w.open(component, speech, lock, false));
    const QColor light = useReaderTheme("light");
    emit w.controller->listening()->speechRuleRequested(QStringLiteral("Mr."));
    QObject *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QObject *o : w.root->findChildren<QObject *>())
            if (o->inherits("QQuickPopup") && o->property("fillColor").isValid() && o->property("visible").toBool())
                editor = o;
        return editor != nullptr;
    }));
    EXPECT_TRUE(fillFollowsTheReaderTheme(editor, light));
}

namespace {

class ChipView final : public ReaderTranslationView
{
public:
    std::optional<ReaderTranslationChip> chipFor(int, const QString &) const override { return chip; }
    void viewOriginal() override { ++originals; }
    std::optional<ReaderTranslationChip> chip;
    int originals = 0;
};

} // namespace

// The translation chip below the top bar: its words and "View original", which a click runs; while the first
// text is awaited it shows no "View original"; with the bars hidden it stays only while a translation arrives.
TEST(ReaderScreenView, TheTranslationChipSaysWhatThePageShows)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    auto view = std::make_shared<ChipView>();
    view->chip = ReaderTranslationChip{QStringLiteral("AI \u00B7 French"), false, false, false, false, 0, 0};
    ReaderScreenHooks::instance().translationViewFor.install([&](const QString &) { return view; });
    ScreenWindow w;
    ASSERT_TRUE(w.open(component, speech, lock, false));
    QQuickItem *chip = waitForShownItem(&w.window, QStringLiteral("translationChip"));
    ASSERT_NE(chip, nullptr);
    QQuickItem *label = findItemByName(chip, QStringLiteral("translationChipLabel"));
    QQuickItem *original = findItemByName(chip, QStringLiteral("translationChipOriginal"));
    ASSERT_TRUE(label && original);
    EXPECT_EQ(label->property("text").toString(), QString::fromUtf8("AI \u00B7 French"));
    EXPECT_TRUE(original->isVisible());
    saveShot(w.window, QDir(shotDirectory("VELMORA_READER_SHOTS", QStringLiteral("reader_shots"))).filePath("translation-chip.png"));
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, chip->mapToScene({chip->width() / 2, chip->height() / 2}).toPoint());
    EXPECT_TRUE(waitUntil([&] { return view->originals == 1; }));

    // Bars hidden: a finished translation's chip slides up out of the way, an arriving one stays.
    w.controller->bars()->setVisible(false);
    EXPECT_TRUE(waitUntil([&] { return chip->mapToScene({0, chip->height()}).y() <= 0; }));
    view->chip = ReaderTranslationChip{QStringLiteral("AI \u00B7 French \u00B7 translating 1/4"), false, true, true, true, 1, 4};
    emit ReaderScreenHooks::instance().textViewsChanged();
    EXPECT_TRUE(waitUntil([&] { return chip->y() > 0 && shownOnScreen(chip); }));
    EXPECT_FALSE(original->isVisible());
    // The progress mark is a thin ring of 10 px with a 1.5 px accent stroke, not a thick spinner.
    QQuickItem *ring = findItemByName(chip, QStringLiteral("translationChipProgress"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->width(), 10);
    EXPECT_EQ(ring->height(), 10);
    EXPECT_DOUBLE_EQ(ring->property("strokeWidth").toDouble(), 1.5);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, chip->mapToScene({chip->width() / 2, chip->height() / 2}).toPoint());
    QTest::qWait(100);
    EXPECT_EQ(view->originals, 1) << "no tap while the first text is awaited";
    ReaderScreenHooks::instance().translationViewFor.reset();
}

namespace {
// The chapter swipe's overlay of `width` × `height` in fixed reader colours (none when it cannot be made).
std::unique_ptr<QObject> swipeOverlay(ReaderScreenStage &stage, int width, int height)
{
    QQmlComponent made(&stage.engine);
    made.setData("import QtQuick\nimport Velmora.Reader.Screen\nSwipeHintOverlay { width: " + QByteArray::number(width)
                     + "; height: " + QByteArray::number(height) + " }\n",
                 QUrl());
    std::unique_ptr<QObject> overlay(made.create());
    if (!overlay) {
        ADD_FAILURE() << made.errorString().toStdString();
        return nullptr;
    }
    overlay->setProperty("colors", QVariantMap{{"surface", QColor("#f3ead8")}, {"accent", QColor("#a0522d")},
                                               {"bg", QColor("#f7f0e1")}, {"text", QColor("#2b2118")},
                                               {"textSecondary", QColor("#7a6a58")}});
    return overlay;
}
} // namespace

// The pill of a chapter swipe says where letting go leads: the next or previous chapter and its number, "Release"
// once it would change the chapter, "At first" / "At last" at the ends; it slides in as the drag grows.
TEST(ReaderScreenView, TheSwipePillSaysWhereLettingGoLeads)
{
    ReaderScreenStage stage;
    std::unique_ptr<QObject> overlay = swipeOverlay(stage, 800, 600);
    ASSERT_TRUE(overlay);
    auto *root = qobject_cast<QQuickItem *>(overlay.get());
    QQuickItem *pill = findItemByName(root, QStringLiteral("swipeHintPill"));
    QQuickItem *line = findItemByName(root, QStringLiteral("swipeHintLine"));
    QQuickItem *chapter = findItemByName(root, QStringLiteral("swipeHintChapter"));
    ASSERT_TRUE(pill && line && chapter);
    struct Case {
        int direction;
        double progress;
        bool canGo, armed;
        const char *line;
        const char *chapter; // "" when the chapter line is hidden
    };
    const QList<Case> cases{
        {-1, 0.5, true, false, "Next", "Chapter 6"},
        {-1, 1.0, true, true, "Release", "Chapter 6"},
        {1, 0.5, true, false, "Prev chapter", "Chapter 6"},
        {1, 0.8, false, false, "At first", ""},
        {-1, 1.4, false, false, "At last", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        overlay->setProperty("hint", QVariantMap{{"direction", c.direction}, {"progress", c.progress}, {"canGo", c.canGo},
                                                 {"armed", c.armed}, {"targetChapter", 5}});
        EXPECT_TRUE(pill->isVisible());
        EXPECT_EQ(pill->width(), 118); // whatever the words: a long one is cut, the pill stays
        EXPECT_EQ(line->property("text").toString(), QString::fromUtf8(c.line));
        EXPECT_EQ(chapter->isVisible(), *c.chapter != 0);
        if (*c.chapter)
            EXPECT_EQ(chapter->property("text").toString(), QString::fromUtf8(c.chapter));
    }
    // Half the commit distance towards the next chapter: 0.875 opaque, 14.75 px short of its place at the right
    // edge; past the commit distance it stands up to 8 px further in.
    overlay->setProperty("hint", QVariantMap{{"direction", -1}, {"progress", 0.5}, {"canGo", true}, {"armed", false},
                                             {"targetChapter", 5}});
    EXPECT_NEAR(pill->opacity(), 0.875, 1e-9);
    EXPECT_NEAR(pill->x(), 800 - pill->width() - 8 + 14.75, 1e-6);
    overlay->setProperty("hint", QVariantMap{{"direction", -1}, {"progress", 1.4}, {"canGo", true}, {"armed", true},
                                             {"targetChapter", 5}});
    EXPECT_NEAR(pill->x(), 800 - pill->width() - 8 - 8, 1e-6);
    overlay->setProperty("hint", QVariantMap{});
    EXPECT_FALSE(pill->isVisible());
}

// The pill is one see-through shape: its small outer corners and round inner ones must not double its colour
// where they meet, so the page shows through it evenly from edge to edge (over black, the panel colour at 85 %
// reads the same at both ends and in the middle).
TEST(ReaderScreenView, TheSwipePillIsEvenlySeeThrough)
{
    ReaderScreenStage stage;
    std::unique_ptr<QObject> overlay = swipeOverlay(stage, 400, 200);
    ASSERT_TRUE(overlay);
    auto *root = qobject_cast<QQuickItem *>(overlay.get());
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(400, 200);
    root->setParentItem(window.contentItem());
    // Fully slid in, at the last chapter: the panel colour at 85 %.
    overlay->setProperty("hint", QVariantMap{{"direction", -1}, {"progress", 1.0}, {"canGo", false}, {"armed", false},
                                             {"targetChapter", 5}});
    window.show();
    QQuickItem *pill = findItemByName(root, QStringLiteral("swipeHintPill"));
    ASSERT_NE(pill, nullptr);
    // Without its drop shadow, whose effect needs OpenGL: the test programs draw with the software scene graph.
    auto *shadowLayer = pill->property("layer").value<QObject *>();
    ASSERT_NE(shadowLayer, nullptr);
    shadowLayer->setProperty("enabled", false);
    const QColor expected("#f3ead8");
    const auto near85 = [&](const QColor &c) {
        return std::abs(c.red() - expected.red() * 0.85) <= 4 && std::abs(c.blue() - expected.blue() * 0.85) <= 4;
    };
    // A row inside the top padding (no text), sampled near each end and in the middle of the pill.
    QImage shot;
    const auto sample = [&](qreal x) {
        const QPointF p = pill->mapToScene({x, 6}) * shot.devicePixelRatio();
        return shot.pixelColor(int(p.x()), int(p.y()));
    };
    // Once the colour change has run its course, both ends show the panel colour at 85 %.
    EXPECT_TRUE(waitUntil([&] {
        shot = window.grabWindow();
        return !shot.isNull() && near85(sample(20)) && near85(sample(pill->width() - 20));
    }));
    const QColor middle = sample(pill->width() / 2);
    EXPECT_TRUE(near85(middle)) << middle.name().toStdString();
}

// The reading starts below the band the top bar covers, so that showing the bars at the top of a chapter hides
// none of its first lines. Bars pinned for a screen reader: the column keeps every chapter's start below the top
// bar, not only the first.
TEST(ReaderScreenView, BarsPinnedForAScreenReaderCoverTheColumnsChapterStarts)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ScreenWindow w;
    ASSERT_TRUE(w.open(component, speech, lock, true));
    ContinuousReaderColumn *column = w.column();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->property("screenReaderObstruction").toDouble(), 0);
    QQuickItem *topBar = findItemByName(qobject_cast<QQuickItem *>(w.root.get()), QStringLiteral("readerTopBar"));
    ASSERT_NE(topBar, nullptr);
    EXPECT_GT(topBar->height(), 0);
    EXPECT_EQ(column->property("topPadding").toDouble(), topBar->height()) << "the first chapter starts below the bar";
    w.controller->setScreenReader(true);
    EXPECT_TRUE(waitUntil([&] {
        const double covered = column->property("screenReaderObstruction").toDouble();
        return covered > 0 && covered == topBar->height();
    }));
}

TEST(ReaderScreenView, AnImportedBookOpensAtItsFirstSectionThroughTheRoute)
{
    TempDataDir data;
    ScopedAppScope scope;
    openPrefs(scope);
    registerScreenQml();
    runTask(BookStorage::init());
    const QString file = QStringLiteral(VELMORA_SOURCE_DIR "/tests/data/books/crosscheck.epub");
    auto import = LocalBookImporter::instance().import(ImportFile::fromPath(file), {}, {});
    const Book book = runTask(import);
    ASSERT_FALSE(book.bookKey.isEmpty());
    // The database ends after the screens, as at the program's exit, so the work they left on it finishes
    // before the scope goes (on a loaded machine a reply could reach its reader while the scope was going).
    DatabaseCloser closer;
    struct ClearRoot {
        ~ClearRoot() { BookStorage::setRootForTests(QString()); }
    } clearRoot;

    const std::optional<RouteMatch> route = RouteTable::match(QStringLiteral("/book/") + book.bookKey);
    ASSERT_TRUE(route);
    const QVariantMap args = RouteTable::screenArguments(*route);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderScreen.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "paginated");
        ReaderSpeech speech;
        NullWakeLock lock;
        QQuickWindow window;
        window.resize(800, 820);
        auto *controller = new ReaderScreenController;
        controller->setSpeech(&speech);
        controller->setWakeLock(&lock);
        ReaderPrefs prefs;
        prefs.scrollMode = continuous ? QStringLiteral("continuous") : QStringLiteral("paginated");
        controller->setPrefs(prefs);
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(controller)}}));
        ASSERT_TRUE(root);
        controller->setParent(root.get());
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(800, 820));
        item->setProperty("args", args);
        window.show();

        ASSERT_TRUE(waitUntil([&] { return controller->statusText() == QStringLiteral("data"); }));
        EXPECT_EQ(controller->chapterIdx(), 0);
        EXPECT_TRUE(controller->isBook());
        EXPECT_TRUE(controller->content().contains(QStringLiteral("The Lantern Keeper"))) << controller->content().toStdString();
        QQuickItem *chooser = chooserOf(root.get());
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(waitUntil([&] { return bool(chooser->property("surface").value<QQuickItem *>() != nullptr); }));
        auto *surface = chooser->property("surface").value<QQuickItem *>();
        if (continuous) {
            auto *column = surface->property("column").value<ContinuousReaderColumn *>();
            ASSERT_NE(column, nullptr);
            ASSERT_TRUE(waitUntil([&] { return bool(column->blockCount() >= 1); }));
            EXPECT_EQ(column->activeChapterIdx(), 0);
        } else {
            auto *model = surface->property("model").value<PaginatedReaderModel *>();
            ASSERT_NE(model, nullptr);
            ASSERT_TRUE(waitUntil([&] { return bool(model->laidOut()); }));
            EXPECT_EQ(model->property("content").toString(), controller->content());
        }
        root.reset();
        QTest::qWait(50);
    }

    // The route itself: the page host hands the shown page the keys after its loader gave them to the reader
    // inside, and the reader must still have them (Page Down turned nothing when the route kept them).
    QQmlComponent routeComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Comic/qml/BookReaderRoute.qml")));
    ASSERT_TRUE(routeComponent.isReady()) << routeComponent.errorString().toStdString();
    QQuickWindow window;
    window.resize(800, 820);
    std::unique_ptr<QObject> routeRoot(routeComponent.create());
    ASSERT_TRUE(routeRoot);
    auto *routeItem = qobject_cast<QQuickItem *>(routeRoot.get());
    routeItem->setParentItem(window.contentItem());
    routeItem->setSize(QSizeF(800, 820));
    routeItem->setProperty("args", args);
    window.show();
    QQuickItem *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = routeItem->findChild<QQuickItem *>(QStringLiteral("readerScreen"))) != nullptr; }));
    routeItem->forceActiveFocus();
    EXPECT_TRUE(screen->hasActiveFocus());
    routeRoot.reset();
    QTest::qWait(50);
}

// The bars with the user's buttons, edited where they sit: a hold opens a button's menu, whose choices write
// the stored list through the reader settings (the bar follows), a hold slid sideways moves the button, and
// the toolbar-buttons sheet lists every action. Pictures of each at 420, 800 and 1400 px in both palettes.
TEST(ReaderScreenView, BarsEditTheirButtonsInPlace)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    installReaderScreenActions(); // into this scope's hooks
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    ChapterDrawerModel::listSource() = sampleList;
    const QString outDir = qEnvironmentVariable("VELMORA_READER_SHOTS");
    if (!outDir.isEmpty())
        QDir().mkpath(outDir);
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    const auto stored = [&] { return prefs.state().visibleReaderActions; };
    g_previous = qInstallMessageHandler(collectWarnings);

    for (const char *theme : {"sepia", "dark"}) {
        for (int width : {420, 800, 1400}) {
            const QString themeName = QString::fromLatin1(theme);
            runTask(prefs.updatePrefs([themeName](const ReaderPrefs &p) {
                return p.copyWith({.theme = themeName, .scrollMode = QStringLiteral("continuous"),
                                   .visibleReaderActions = defaultReaderActions()});
            }));
            QQuickWindow window;
            window.resize(width, 820);
            auto session = std::make_shared<FakeReaderSession>();
            auto *controller = new ReaderScreenController;
            controller->setSession(session);
            controller->setSpeech(&speech);
            controller->setWakeLock(&lock);
            std::unique_ptr<QObject> root = mountScreen(component, window, controller, width);
            ASSERT_TRUE(root) << component.errorString().toStdString();
            auto *item = qobject_cast<QQuickItem *>(root.get());
            session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
            const_cast<ReaderChapterState &>(*session->state()).content = sampleChapter();
            emit session->changed();
            QTest::qWait(500);
            controller->surfaces()->setProgress(0.125);
            QTest::qWait(50);
            const QString suffix = QStringLiteral("-%1-%2.png").arg(width).arg(themeName);
            const auto shot = [&](const char *name) {
                if (!outDir.isEmpty())
                    saveShot(window, outDir + QLatin1Char('/') + QLatin1String(name) + suffix);
            };

            auto *bar = findItemByName(item, QStringLiteral("readerBottomBar"));
            ASSERT_NE(bar, nullptr);
            auto *position = findItemByName(bar, QStringLiteral("readerPositionText"));
            ASSERT_NE(position, nullptr);
            EXPECT_TRUE(position->property("text").toString().startsWith(QStringLiteral("13%")));
            // A screen reader hears the scrubber as one slider: its label, the place as the bar words it, and the
            // range it reads the value against.
            QAccessibleInterface *scrubber =
                QAccessible::queryAccessibleInterface(findItemByName(bar, QStringLiteral("readerProgressScrubber")));
            ASSERT_NE(scrubber, nullptr);
            EXPECT_EQ(scrubber->role(), QAccessible::Slider);
            EXPECT_EQ(scrubber->text(QAccessible::Name), QStringLiteral("Position in chapter"));
            EXPECT_EQ(scrubber->text(QAccessible::Description), QStringLiteral("13%"));
            ASSERT_NE(scrubber->valueInterface(), nullptr);
            EXPECT_EQ(scrubber->valueInterface()->currentValue().toDouble(), 0.125);
            EXPECT_EQ(scrubber->valueInterface()->minimumValue().toDouble(), 0);
            EXPECT_EQ(scrubber->valueInterface()->maximumValue().toDouble(), 1);
            // One layout at every width: the length label stays beside the place, narrow windows too.
            if (!controller->readingClock()->chapterMetricLabel().isEmpty())
                EXPECT_TRUE(position->property("text").toString().contains(QString::fromUtf8("  \u00B7  ")))
                    << width;
            // Chapter 3 of 250: both chapter buttons, and the bars capped to the text column when wide.
            EXPECT_EQ(findItemByName(bar, QStringLiteral("previousChapterButton"))->opacity(), 1);
            if (width == 1400)
                EXPECT_GT(findItemByName(bar, QStringLiteral("editableActionRow"))->mapToScene({0, 0}).x(), 100);
            shot("bars");

            // A hold on the listen button opens its menu while the finger is down.
            auto *tts = findItemByName(bar, QStringLiteral("readerAction-tts"));
            ASSERT_NE(tts, nullptr);
            // Every toolbar button tells a screen reader that a hold opens its menu, after its own hint.
            for (const char *name : {"readerAction-tts", "readerAction-toc"}) {
                QAccessibleInterface *button = QAccessible::queryAccessibleInterface(findItemByName(bar, QLatin1String(name)));
                ASSERT_NE(button, nullptr) << name;
                EXPECT_TRUE(button->text(QAccessible::Description).endsWith(QStringLiteral("Hold to move or change"))) << name;
            }
            const QPoint ttsAt = tts->mapToScene(QPointF(tts->width() / 2, tts->height() / 2)).toPoint();
            QTest::mousePress(&window, Qt::LeftButton, {}, ttsAt);
            QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 450);
            QQuickItem *menu = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                menu = findItemByName(window.contentItem(), QStringLiteral("menuMoveRight"));
                return menu && shownOnScreen(menu);
            })) << suffix.toStdString();
            QTest::mouseRelease(&window, Qt::LeftButton, {}, ttsAt);
            EXPECT_TRUE(controller->bars()->visible());
            QTest::qWait(250);
            shot("actionmenu");
            // One slot right: toc and listen swap in the stored list, and the bar follows.
            QTest::mouseClick(&window, Qt::LeftButton, {}, menu->mapToScene({menu->width() / 2, menu->height() / 2}).toPoint());
            ASSERT_TRUE(waitUntil([&] {
                return stored() == QList<ReaderAction>{ReaderAction::bookmark, ReaderAction::comments, ReaderAction::toc,
                                                       ReaderAction::tts, ReaderAction::display};
            }));
            QTest::qWait(200);
            settleUntil([&] { return controller->actions()->visibleReaderActions().indexOf("tts") == 3; });
            EXPECT_EQ(controller->actions()->visibleReaderActions().indexOf("tts"), 3);

            if (width == 800 && themeName == QLatin1String("sepia")) {
                // Held and slid right past two buttons: bookmark lands third.
                // The menu must be gone and the bars up: on a slow machine the bars' three-second hide can fall
                // between the last step and this press, which then lands on the page.
                ASSERT_TRUE(waitUntil([&] {
                    auto *open = findItemByName(window.contentItem(), QStringLiteral("menuMoveRight"));
                    return !open || !shownOnScreen(open);
                }));
                controller->bars()->show();
                ASSERT_TRUE(controller->bars()->visible());
                QTest::qWait(400); // the bars' slide back in, if they had gone
                auto *bookmark = findItemByName(bar, QStringLiteral("readerAction-bookmark"));
                QPoint at = bookmark->mapToScene(QPointF(bookmark->width() / 2, bookmark->height() / 2)).toPoint();
                QTest::mousePress(&window, Qt::LeftButton, {}, at);
                // The slide is a move once the hold is taken and before its menu opens: wait for the hold itself
                // rather than a fixed time (on a loaded machine the hold comes late).
                QObject *rowModel = findItemByName(bar, QStringLiteral("editableActionRow"))->property("model").value<QObject *>();
                ASSERT_TRUE(waitUntil([&] { return rowModel->property("held").toString() == QLatin1String("bookmark"); }));
                for (int i = 1; i <= 8; ++i)
                    QTest::mouseMove(&window, at + QPoint(i * 9, 0), 16);
                QTest::mouseRelease(&window, Qt::LeftButton, {}, at + QPoint(72, 0));
                ASSERT_TRUE(waitUntil([&] {
                    return stored() == QList<ReaderAction>{ReaderAction::comments, ReaderAction::toc, ReaderAction::bookmark,
                                                           ReaderAction::tts, ReaderAction::display};
                })) << readerActionKeysOf(stored()).join(",").toStdString();
                EXPECT_EQ(findItemByName(window.contentItem(), QStringLiteral("menuMoveRight")) != nullptr
                              && shownOnScreen(findItemByName(window.contentItem(), QStringLiteral("menuMoveRight"))),
                          false);
            }

            if (width == 800) {
                // A vertical fold 300 px in: the top bar lays back and titles left of it, the buttons at the end;
                // one 150 px from the edge leaves the normal layout.
                auto *top = findItemByName(item, QStringLiteral("readerTopBar"));
                top->setProperty("crease", QRectF(300, 0, 24, 820));
                EXPECT_TRUE(top->property("split").toBool());
                controller->bars()->show();
                QTest::qWait(250);
                shot("crease");
                top->setProperty("crease", QRectF(150, 0, 24, 820));
                EXPECT_FALSE(top->property("split").toBool());
                top->setProperty("crease", QRectF());
            }

            if (width == 800 && themeName == QLatin1String("sepia")) {
                // Edit-all from a right-clicked button's menu: the edit lasts while its sheet is open, so the bars
                // behind stay up and show each change; it ends when the sheet closes.
                controller->bars()->show();
                QTest::qWait(400);
                QObject *rowModel = findItemByName(bar, QStringLiteral("editableActionRow"))->property("model").value<QObject *>();
                QSignalSpy editing(rowModel, SIGNAL(editing(bool)));
                auto *toc = findItemByName(bar, QStringLiteral("readerAction-toc"));
                ASSERT_NE(toc, nullptr);
                QTest::mouseClick(&window, Qt::RightButton, {}, toc->mapToScene(QPointF(toc->width() / 2, toc->height() / 2)).toPoint());
                QQuickItem *editAll = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    editAll = findItemByName(window.contentItem(), QStringLiteral("menuEditAll"));
                    return editAll && shownOnScreen(editAll);
                }));
                QTest::qWait(250);
                QTest::mouseClick(&window, Qt::LeftButton, {}, editAll->mapToScene({editAll->width() / 2, editAll->height() / 2}).toPoint());
                ASSERT_TRUE(waitUntil([&] { return bool(findItemByName(window.contentItem(), QStringLiteral("readerActionsSheet"))); }));
                QTest::qWait(200);
                ASSERT_EQ(editing.size(), 1);
                EXPECT_TRUE(editing.at(0).at(0).toBool());
                EXPECT_TRUE(rowModel->property("menuOpen").toBool());
                QMetaObject::invokeMethod(root.get(), "closeAllPanels");
                ASSERT_TRUE(waitUntil([&] { return editing.size() == 2; }));
                EXPECT_FALSE(editing.at(1).at(0).toBool());
                EXPECT_FALSE(rowModel->property("menuOpen").toBool());
            }

            // The sheet from the reader settings' link.
            EXPECT_TRUE(controller->actions()->runAction(QStringLiteral("readerActions")));
            QTest::qWait(500);
            settleUntil([&] { return bool(findItemByName(window.contentItem(), QStringLiteral("readerActionsSheet"))); });
            auto *sheet = findItemByName(window.contentItem(), QStringLiteral("readerActionsSheet"));
            ASSERT_NE(sheet, nullptr);
            EXPECT_NE(findItemByName(sheet, QStringLiteral("actionRow-story")), nullptr);
            shot("actionsheet");
            // A shown row dragged by its grip rises onto a shadowed card, and settles back when let go.
            {
                QQuickItem *shownRows = findItemByName(sheet, QStringLiteral("shownRows"));
                ASSERT_NE(shownRows, nullptr);
                QQuickItem *first = nullptr;
                for (QQuickItem *child : shownRows->childItems())
                    if (child->objectName().startsWith(QLatin1String("actionRow-")) && (!first || child->y() < first->y()))
                        first = child;
                ASSERT_NE(first, nullptr);
                QQuickItem *shadow = findItemByName(first, QStringLiteral("actionRowShadow"));
                ASSERT_NE(shadow, nullptr);
                EXPECT_FALSE(shadow->isVisible());
                const QPoint grip = first->mapToScene(QPointF(13, first->height() / 2)).toPoint();
                QTest::mousePress(&window, Qt::LeftButton, {}, grip);
                for (int i = 1; i <= 6; ++i)
                    QTest::mouseMove(&window, grip + QPoint(0, 4 * i), 16);
                EXPECT_TRUE(waitUntil([&] { return first->property("lift").toDouble() == 1.0; }));
                EXPECT_TRUE(shadow->isVisible());
                QTest::mouseRelease(&window, Qt::LeftButton, {}, grip + QPoint(0, 24), 16);
                EXPECT_TRUE(waitUntil([&] { return !shadow->isVisible(); }));

                // Carried by its grip past the next row's middle, the first shown row lands two rows down, in the
                // sheet and in the stored list.
                const auto shownOrder = [&] {
                    std::vector<QQuickItem *> rows;
                    for (QQuickItem *child : shownRows->childItems())
                        if (child->objectName().startsWith(QLatin1String("actionRow-")))
                            rows.push_back(child);
                    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
                    QStringList keys;
                    for (QQuickItem *row : rows)
                        keys << row->objectName().mid(10);
                    return keys;
                };
                QStringList expected = shownOrder();
                ASSERT_GE(expected.size(), 3);
                expected.move(0, 2);
                const QString carried = expected.at(2);
                const double rowHeight = first->height();
                // The rows are made again for each new order: the grip is looked up afresh for each drag.
                const auto gripOf = [&] { return findItemByName(shownRows, QStringLiteral("actionGrip-") + carried); };
                ASSERT_NE(gripOf(), nullptr);
                dragByPointer(gripOf(), QPointF(0, 1.75 * rowHeight));
                EXPECT_TRUE(waitUntil([&] {
                    QStringList kept;
                    for (const QString &key : readerActionKeysOf(stored()))
                        if (expected.contains(key))
                            kept << key;
                    return kept == expected;
                })) << readerActionKeysOf(stored()).join(", ").toStdString();
                EXPECT_TRUE(waitUntil([&] { return shownOrder() == expected; }));
                // A quick drag back up, where the sheet could scroll: few pointer moves, each longer than its
                // drag threshold.
                QTest::qWait(50);
                expected.move(2, 0);
                ASSERT_NE(gripOf(), nullptr);
                dragByPointer(gripOf(), QPointF(0, -1.75 * rowHeight), 3);
                EXPECT_TRUE(waitUntil([&] { return shownOrder() == expected; }))
                    << shownOrder().join(", ").toStdString();
            }
            QMetaObject::invokeMethod(root.get(), "closeAllPanels");
            QTest::qWait(200);

            EXPECT_TRUE(g_warnings.isEmpty()) << suffix.toStdString() << ": " << g_warnings.join("\n").toStdString();
            g_warnings.clear();
        }
    }
    qInstallMessageHandler(g_previous);
    ChapterDrawerModel::listSource() = {};
}

// Inside the side strip the buttons stand in a column: the utilities fold into one more button when the strip
// is too short, listen sits at the bottom, and a press records its button as the strip anchor.
TEST(ReaderScreenView, TheSideStripCarriesTheButtons)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    for (const char *action : {"search", "ai", "download"})
        ReaderScreenHooks::instance().setActionHandler(QString::fromLatin1(action), [](const QVariantMap &) {});
    const QString outDir = qEnvironmentVariable("VELMORA_READER_SHOTS");
    g_previous = qInstallMessageHandler(collectWarnings);
    QQmlComponent host(&engine);
    host.setData(kScreenInStripQml, QUrl());
    ASSERT_TRUE(host.isReady()) << host.errorString().toStdString();

    for (const auto &[theme, height] : QList<std::pair<QString, int>>{{"sepia", 820}, {"dark", 420}}) {
        runTask(ReaderPrefsNotifier::instance().updatePrefs([theme](const ReaderPrefs &p) {
            return p.copyWith({.theme = theme, .visibleReaderActions = QList<ReaderAction>{
                                   ReaderAction::tts, ReaderAction::bookmark, ReaderAction::toc, ReaderAction::display}});
        }));
        QQuickWindow window;
        window.resize(420, height);
        auto session = std::make_shared<FakeReaderSession>();
        auto *controller = new ReaderScreenController;
        controller->setSession(session);
        controller->setSpeech(&speech);
        controller->setWakeLock(&lock);
        std::unique_ptr<QObject> root(host.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller)}}));
        ASSERT_TRUE(root);
        controller->setParent(root.get());
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(420, height));
        item->setProperty("args", QVariantMap{{"novelKey", "n1"}, {"index", 2}});
        window.show();
        session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
        const_cast<ReaderChapterState &>(*session->state()).content = sampleChapter();
        emit session->changed();
        QTest::qWait(500);

        auto *strip = findItemByName(item, QStringLiteral("readerStripControls"));
        ASSERT_NE(strip, nullptr);
        // The top bar gives its buttons up to the strip.
        EXPECT_EQ(findItemByName(item, QStringLiteral("readerBackButton"))->isVisible(), false);
        // Three utilities and four actions need 464 px: 820 holds them, 420 folds them into one.
        const bool folded = height < 464;
        EXPECT_EQ(strip->property("folded").toBool(), folded) << height;
        auto *more = findItemByName(strip, QStringLiteral("stripMore"));
        EXPECT_EQ(more->isVisible(), folded);
        EXPECT_EQ(findItemByName(strip, QStringLiteral("strip-search")) != nullptr, !folded);
        if (QQuickItem *search = findItemByName(strip, QStringLiteral("strip-search"))) {
            // A button bound to a key: its tooltip names the key and waits half a second.
            // The attached tooltip is a child of the button it belongs to.
            QObject *tip = nullptr;
            for (QObject *child : search->children())
                if (child->inherits("QQuickToolTipAttached"))
                    tip = child;
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(tip->property("delay").toInt(), 500);
            EXPECT_EQ(search->property("tooltipText").toString(), QStringLiteral("Search in this book  Ctrl+F"));
        }
        // Listen is the bottom button whatever its place on the bar.
        auto *tts = findItemByName(strip, QStringLiteral("strip-tts"));
        auto *display = findItemByName(strip, QStringLiteral("strip-display"));
        ASSERT_TRUE(tts && display);
        EXPECT_GT(tts->mapToScene({0, 0}).y(), display->mapToScene({0, 0}).y());

        // A press on a button records it; a press on the gap between the groups records nothing.
        StripAnchor::instance().take();
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(420 - 32, height / 2 - 40));
        EXPECT_FALSE(StripAnchor::instance().take().has_value());
        // The column stands against the right edge, over a fade 24 px wider than the strip.
        EXPECT_EQ(strip->mapToScene({0, 0}).x(), 420 - 64);
        auto *fade = findItemByName(item, QStringLiteral("readerStripFade"));
        ASSERT_NE(fade, nullptr);
        EXPECT_TRUE(fade->isVisible());
        EXPECT_EQ(fade->width(), 64 + 24);
        EXPECT_EQ(fade->mapToScene({0, 0}).x(), 420 - 88);
        const QRectF box(tts->mapToScene({0, 0}), tts->size());
        QTest::mouseClick(&window, Qt::LeftButton, {}, box.center().toPoint());
        EXPECT_EQ(StripAnchor::instance().take(), std::optional<QRectF>(box));
        if (!outDir.isEmpty())
            saveShot(window, outDir + QStringLiteral("/strip-420x%1-%2.png").arg(height).arg(theme));
        if (!folded) {
            // With the bars away the fade and the buttons fade out too, and a press there records nothing.
            controller->bars()->setVisible(false);
            auto *slot = findItemByName(item, QStringLiteral("readerStripControlsSlot"));
            ASSERT_NE(slot, nullptr);
            EXPECT_TRUE(waitUntil([&] { return slot->opacity() == 0 && fade->opacity() == 0; }));
            EXPECT_FALSE(slot->isEnabled());
            StripAnchor::instance().take();
            QTest::mouseClick(&window, Qt::LeftButton, {}, box.center().toPoint());
            EXPECT_FALSE(StripAnchor::instance().take().has_value());
            controller->bars()->setVisible(true);
            EXPECT_TRUE(waitUntil([&] { return slot->opacity() == 1; }));
        }
        if (folded) {
            // The more button's panel lists the folded utilities.
            QTest::mouseClick(&window, Qt::LeftButton, {}, more->mapToScene({23, 23}).toPoint());
            QTest::qWait(1000);
            settleUntil([&] { return findItemByName(window.contentItem(), QStringLiteral("stripMoreRow-ai")) != nullptr; });
            QQuickItem *aiRow = findItemByName(window.contentItem(), QStringLiteral("stripMoreRow-ai"));
            ASSERT_NE(aiRow, nullptr);
            // Each row shows its button's own 21 px icon: the AI sparkles outlined, no translation being shown.
            QQuickItem *aiGlyph = findItemByName(aiRow, QStringLiteral("stripMoreGlyph"));
            ASSERT_NE(aiGlyph, nullptr);
            EXPECT_EQ(aiGlyph->property("size").toDouble(), 21.0);
            EXPECT_TRUE(aiGlyph->property("drawnOutlined").toBool());
            if (!outDir.isEmpty())
                saveShot(window, outDir + QStringLiteral("/strip-more-420x%1-%2.png").arg(height).arg(theme));
            // The panel's fill takes a new reader theme while it is open, as its rows do.
            QObject *panel = sheetShowing(aiRow);
            ASSERT_NE(panel, nullptr);
            const QColor opened = sheetFillOf(panel);
            useReaderTheme("sepia");
            EXPECT_TRUE(waitUntil([&] { return sheetFillOf(panel) != opened; })) << "kept " << opened.name().toStdString();
        }
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
        g_warnings.clear();
    }
    qInstallMessageHandler(g_previous);
}

// Real touches over the reader: two fingers spread take the pair from the page (no turn) and store the size
// they ended at; while they pinch the pill shows the size. One finger still reaches the page.
TEST(ReaderScreenView, TwoFingersPinchTheTextOverThePage)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    const QString outDir = qEnvironmentVariable("VELMORA_READER_SHOTS");
    g_previous = qInstallMessageHandler(collectWarnings);
    // One touch device for the whole program, as Qt Test suggests, instead of one left behind per run.
    static QPointingDevice *const touch = QTest::createTouchDevice();
    for (const char *mode : {"paginated", "continuous"}) {
        QQuickWindow window;
        window.resize(800, 820);
        auto session = std::make_shared<FakeReaderSession>();
        auto *controller = new ReaderScreenController;
        controller->setSession(session);
        controller->setSpeech(&speech);
        controller->setWakeLock(&lock);
        ReaderPrefs prefs;
        prefs.scrollMode = QString::fromLatin1(mode);
        prefs.pinchFontSize = true;
        prefs.fontSize = 18;
        prefs.pageTurnStyle = QStringLiteral("slide");
        prefs.theme = QStringLiteral("sepia"); // its own colours differ from the sheets' over it
        controller->setPrefs(prefs);
        QList<double> written;
        controller->fontSizeWriter = [&](double size) { written << size; };
        std::unique_ptr<QObject> root = mountScreen(component, window, controller, 800);
        ASSERT_TRUE(root);
        session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
        const_cast<ReaderChapterState &>(*session->state()).content = sampleChapter();
        emit session->changed();
        QTest::qWait(600);
        if (controller->bars()->visible())
            controller->bars()->toggle();
        QTest::qWait(300);
        const double progress = controller->chapterProgress();
        // A first touch on a fresh window (the same without the layer) toggles nothing; later ones do.
        QTest::touchEvent(&window, touch).press(0, QPoint(400, 400));
        QTest::qWait(30);
        QTest::touchEvent(&window, touch).release(0, QPoint(400, 400));
        QTest::qWait(400);
        if (controller->bars()->visible())
            controller->bars()->toggle();
        QTest::qWait(300);

        QTest::touchEvent(&window, touch).press(0, QPoint(300, 400)).press(1, QPoint(420, 400));
        QTest::qWait(20);
        for (int i = 1; i <= 10; ++i) {
            QTest::touchEvent(&window, touch).move(0, QPoint(300 - i * 6, 400)).move(1, QPoint(420 + i * 6, 400));
            QTest::qWait(16);
        }
        auto *pill = findItemByName(qobject_cast<QQuickItem *>(root.get()), QStringLiteral("reader-pinch-size-pill"));
        ASSERT_NE(pill, nullptr);
        EXPECT_TRUE(shownOnScreen(pill)) << mode;
        // The pill is drawn in the colours of the sheets over the reader, with a hairline in their border colour.
        const ReaderSheetColors &sheet = ReaderTheme::sheetColorsForPrefs(prefs);
        EXPECT_EQ(pill->property("color").value<QColor>(), sheet.bg) << mode;
        EXPECT_EQ(pill->property("border").value<QObject *>()->property("color").value<QColor>(), sheet.border) << mode;
        EXPECT_EQ(pill->property("border").value<QObject *>()->property("width").toDouble(), 1.0) << mode;
        // A brightness swipe shows the sun in its outline, 18 px.
        QQuickItem *sun = findItemByName(pill, QStringLiteral("hudSun"));
        ASSERT_NE(sun, nullptr);
        EXPECT_TRUE(sun->property("drawnOutlined").toBool());
        EXPECT_EQ(sun->width(), 18);
        // Its number in the monospaced face, so that the figures keep their width as they change.
        QQuickItem *number = findItemByName(pill, QStringLiteral("hudText"));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->property("font").value<QFont>().family(), QStringLiteral("JetBrains Mono"));
        if (!outDir.isEmpty())
            saveShot(window, outDir + QStringLiteral("/pinch-800-%1.png").arg(QLatin1String(mode)));
        QTest::touchEvent(&window, touch).release(0, QPoint(240, 400)).release(1, QPoint(480, 400));
        QTest::qWait(100);
        settleUntil([&] { return written == QList<double>{36}; });
        // 120 px apart spread to 240: twice the size, within 15..60.
        EXPECT_EQ(written, QList<double>{36}) << mode;
        // The page did not turn under the fingers.
        if (QLatin1String(mode) == QLatin1String("paginated"))
            EXPECT_EQ(controller->chapterProgress(), progress);

        // One finger taps the middle of the page: the bars come back.
        QTest::qWait(400);
        QTest::touchEvent(&window, touch).press(0, QPoint(400, 400));
        QTest::qWait(30);
        QTest::touchEvent(&window, touch).release(0, QPoint(400, 400));
        EXPECT_TRUE(waitUntil([&] { return controller->bars()->visible(); })) << mode;
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
        g_warnings.clear();
    }
    qInstallMessageHandler(g_previous);
}


// The scroll mode switched back and forth in the open side panel, as a user clicks it: each click rebuilds the
// reading surface under the panel, which stays open and keeps working; the reader never goes down.
TEST(ReaderScreenView, SwitchingTheModeInTheOpenSidePanelRebuildsTheSurface)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    const int rounds = qEnvironmentVariableIntValue("VELMORA_MODE_SWITCHES") > 0
                           ? qEnvironmentVariableIntValue("VELMORA_MODE_SWITCHES") : 6;
    ScreenWindow w;
    w.storedPrefs = true;
    ASSERT_TRUE(w.open(component, speech, lock, false));
    ASSERT_TRUE(waitUntil([&] { return bool(w.model()->laidOut()); }));
    QTest::keyClick(&w.window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    auto *slot = w.root->findChild<QObject *>(QStringLiteral("settingsSlot"));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bool(slot->property("item").value<QObject *>() != nullptr); }));
    QQuickItem *scene = sceneRootOf(&w.window);
    QQuickItem *tab = nullptr;
    // Once the panel has slid in.
    ASSERT_TRUE(waitUntil([&] {
        tab = shownWithText(scene, QStringLiteral("Reading"));
        return tab && tab->mapToScene(QPointF(tab->width(), 0)).x() <= w.window.width();
    }));
    clickCentre(w.window, tab);
    QTest::qWait(500);
    QQuickItem *chooser = chooserOf(w.root.get());
    for (int i = 0; i < rounds; ++i) {
        SCOPED_TRACE(i);
        const bool toScroll = i % 2 == 0;
        QQuickItem *pill = shownWithText(scene, toScroll ? QStringLiteral("Scroll") : QStringLiteral("Pages"));
        ASSERT_NE(pill, nullptr);
        clickCentre(w.window, pill);
        ASSERT_TRUE(waitUntil([&] { return w.controller->scrollMode() == (toScroll ? "continuous" : "paginated"); }));
        ASSERT_TRUE(waitUntil([&] {
            auto *s = chooser->property("surface").value<QQuickItem *>();
            return s && (s->property("column").value<QObject *>() != nullptr) == toScroll;
        }));
        QTest::qWait(100);
        settleUntil([&] { return slot->property("active").toBool(); });
        // The panel is still open over the new surface.
        EXPECT_TRUE(slot->property("active").toBool());
    }
}

// A surface that finishes loading as its screen closes: the focus it hands back later finds the screen gone and
// leaves it alone, without an error.
TEST(ReaderScreenView, ASurfaceLoadedAsTheScreenClosesHandsTheFocusToNoOne)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ScreenWindow w;
    ASSERT_TRUE(w.open(component, speech, lock, true));
    g_warnings.clear();
    g_previous = qInstallMessageHandler(collectWarnings);
    QMetaObject::invokeMethod(chooserOf(w.root.get()), "loaded");
    w.root.reset();
    QTest::qWait(50);
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(g_warnings.filter(QStringLiteral("hasOpenPanel")).isEmpty()) << g_warnings.join('\n').toStdString();
}

// The chapter buttons and keys move the text in scroll mode too, also to a chapter the column already holds
// below the one read: "CH 4 >" shows chapter 4's first paragraph at the top, "< CH 3" goes back.
TEST(ReaderScreenView, ChapterButtonsMoveTheTextInScrollMode)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    ScreenWindow w;
    const QString next = QStringLiteral("The far bank was quiet, and the ferry rested on its rope.\n\n").repeated(60).trimmed();
    w.session->stored.insert(3, CachedChapter{next, true, {}, QStringLiteral("The Far Bank")});
    ASSERT_TRUE(w.open(component, speech, lock, true));
    ContinuousReaderColumn *column = w.column();
    ASSERT_NE(column, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bool(column->restored()); }));
    // Scrolled near the chapter's end, until the next stored chapter is appended below it.
    ASSERT_TRUE(waitUntil([&] {
        column->scrollTo(column->contentY() + 200);
        return column->blockCount() == 2;
    }));
    column->scrollTo(0);
    QTest::qWait(200);
    settleUntil([&] { return column->activeChapterIdx() == 2; });
    ASSERT_EQ(column->activeChapterIdx(), 2);
    ReaderParagraphItem *top = topParagraphOnScreen(column);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->property("chapterIdx").toInt(), 2);

    // What the session shows for chapter 3: the stored text.
    w.session->content = next;
    if (!w.controller->bars()->visible())
        w.controller->bars()->toggle();
    QQuickItem *button = waitForShownItem(&w.window, QStringLiteral("nextChapterButton"));
    ASSERT_NE(button, nullptr);
    clickCentre(w.window, button);
    ASSERT_TRUE(waitUntil([&] { return w.session->state()->chapterIdx == 3; }));
    ASSERT_TRUE(waitUntil([&] {
        ReaderParagraphItem *p = topParagraphOnScreen(column);
        return p && p->property("chapterIdx").toInt() == 3;
    }));
    top = topParagraphOnScreen(column);
    EXPECT_TRUE(top->property("text").toString().startsWith(QStringLiteral("The far bank was quiet")))
        << top->property("text").toString().toStdString();
    EXPECT_EQ(column->activeChapterIdx(), 3);

    // The previous-chapter key goes back to chapter 2, at its top.
    w.session->content = sampleChapter();
    QTest::keyClick(&w.window, Qt::Key_Left, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return w.session->state()->chapterIdx == 2; }));
    ASSERT_TRUE(waitUntil([&] {
        ReaderParagraphItem *p = topParagraphOnScreen(column);
        return p && p->property("chapterIdx").toInt() == 2;
    }));
}

// Full screen without a window manager: the desktop window fills the screen itself, the window's own state
// stays normal, and still the clock band shows over the page while the bars are hidden, and the bottom bar's
// clock while they show.
TEST(ReaderScreenView, TheClockBandFollowsTheDesktopWindowsFullScreen)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    ScreenWindow w;
    ASSERT_TRUE(w.open(component, speech, lock, true));
    ASSERT_EQ(w.controller->prefs().statusOverlay, QStringLiteral("top"));
    DesktopWindow &desktop = DesktopWindow::instance();
    desktop.setWindowManagerCheck([] { return false; });
    runTask(desktop.init(&w.window));
    QTest::mouseMove(&w.window, QPoint(400, 400));
    if (w.controller->bars()->visible())
        w.controller->bars()->toggle();
    QQuickItem *bottomBar = findItemByName(w.window.contentItem(), QStringLiteral("readerBottomBar"));
    ASSERT_NE(bottomBar, nullptr);
    // The clocks shown: the band's over the page, and the bottom bar's.
    std::function<void(QQuickItem *, int &, int &)> count = [&](QQuickItem *item, int &band, int &bar) {
        if (item->objectName() == QLatin1String("readerClock") && shownOnScreen(item))
            ++(bottomBar->isAncestorOf(item) ? bar : band);
        for (QQuickItem *child : item->childItems())
            count(child, band, bar);
    };
    const auto clocks = [&] {
        int band = 0, bar = 0;
        count(w.window.contentItem(), band, bar);
        return std::pair{band, bar};
    };
    QTest::qWait(300);
    EXPECT_EQ(clocks(), (std::pair{0, 0})) << "not full screen: no clock";
    desktop.toggleFullScreen();
    ASSERT_TRUE(desktop.fullScreen());
    ASSERT_FALSE(w.window.windowStates().testFlag(Qt::WindowFullScreen));
    EXPECT_TRUE(waitUntil([&] { return clocks().first == 1; })) << clocks().first;
    w.controller->bars()->toggle();
    EXPECT_TRUE(waitUntil([&] { return clocks().second == 1; })) << clocks().second;
    desktop.toggleFullScreen();
    desktop.setWindowManagerCheck({});
}

// The clock band's group ends 18 px from the window's end. With the percentage asked for and no battery to read,
// the group is the clock alone: nothing unseen beside it pushes the time further in.
TEST(ReaderScreenView, TheBandsClockEndsEighteenFromTheEdgeWithoutABattery)
{
    ReaderBatteryBackend::factory() = [] { return std::make_unique<NoBattery>(); };
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    ScreenWindow w;
    ASSERT_TRUE(w.open(component, speech, lock, true));
    ReaderPrefs prefs = w.controller->prefs();
    prefs.statusOverlay = QStringLiteral("top");
    prefs.showBatteryPercent = true;
    w.controller->setPrefs(prefs);
    DesktopWindow &desktop = DesktopWindow::instance();
    desktop.setWindowManagerCheck([] { return false; });
    runTask(desktop.init(&w.window));
    QTest::mouseMove(&w.window, QPoint(400, 400));
    if (w.controller->bars()->visible())
        w.controller->bars()->toggle();
    QQuickItem *bottomBar = findItemByName(w.window.contentItem(), QStringLiteral("readerBottomBar"));
    ASSERT_NE(bottomBar, nullptr);
    desktop.toggleFullScreen();
    QQuickItem *clock = nullptr;
    std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("readerClock") && shownOnScreen(item) && !bottomBar->isAncestorOf(item))
            clock = item;
        for (QQuickItem *child : item->childItems())
            find(child);
    };
    EXPECT_TRUE(waitUntil([&] {
        clock = nullptr;
        find(w.window.contentItem());
        return clock != nullptr;
    }));
    ASSERT_NE(clock, nullptr);
    QTest::qWait(200);
    const QPointF end = clock->mapToScene(QPointF(clock->width(), 0));
    EXPECT_NEAR(w.window.width() - end.x(), 18.0, 0.5);
    desktop.toggleFullScreen();
    desktop.setWindowManagerCheck({});
    ReaderBatteryBackend::factory() = nullptr;
}

// Quick turns across a chapter's end: twenty page turns 30 ms apart, from four sheets before the end, while the
// next chapter takes a while to load and then to lay out. The turns that came before its pages were in wait
// for it: the reader lands in the next chapter, never past it.
TEST(ReaderScreenView, QuickTurnsAcrossAChaptersEndLandInTheNextChapter)
{
    ReaderScreenStage stage;
    ScreenWindow w;
    PaginatedReaderModel *m = openLaidOutPages(stage, w);
    ASSERT_NE(m, nullptr) << stage.component.errorString().toStdString();
    ASSERT_GE(m->sheetCount(), 6);
    // The next chapter is long, so that laying it out takes several turns of the event loop.
    w.session->content = QStringList(20, sampleChapter()).join(QLatin1Char('\n'));
    m->setCurrentSheet(m->sheetCount() - 4);
    QTest::qWait(300);
    w.session->loadMs = 200;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(&w.window, Qt::Key_Right);
        QTest::qWait(30);
    }
    ASSERT_TRUE(waitUntil([&] { return w.session->state()->chapterIdx >= 3 && m->laidOut(); }));
    QTest::qWait(500);
    settleUntil([&] { return !(w.session->moves.isEmpty()); });
    ASSERT_FALSE(w.session->moves.isEmpty());
    EXPECT_EQ(w.session->moves.last().idx, 3);
    for (const FakeReaderSession::Move &move : std::as_const(w.session->moves))
        EXPECT_EQ(move.idx, 3) << "a turn went past the next chapter";
    EXPECT_EQ(w.session->state()->chapterIdx, 3);
    EXPECT_EQ(m->property("chapterIdx").toInt(), 3);
}


// The title sheet a curl turns onto past the last sheet names the next chapter by its stored title (it was
// always empty: a plain sheet beneath the leaf and a blank page while the next chapter loaded); a chapter with
// no stored title gives an empty sheet, never the previous chapter's title.
TEST(ReaderScreenView, ThePagesKnowTheNextChaptersStoredTitle)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ScreenWindow w;
    w.session->titles.insert(3, QStringLiteral("The Lighthouse"));
    ASSERT_TRUE(w.open(component, speech, lock, false));
    PaginatedReaderModel *m = w.model();
    EXPECT_TRUE(waitUntil([&] { return m->nextTitle() == QLatin1String("The Lighthouse"); }));
    w.session->showChapter(3, false, 5, QStringLiteral("The Lighthouse"));
    ASSERT_TRUE(waitUntil([&] { return m->property("chapterIdx").toInt() == 3; }));
    QTest::qWait(100);
    EXPECT_EQ(m->nextTitle(), QString());
}

// While speech is on (this work's or another's), each page ends above the listening bar: the pages keep 66
// px free at their bottom, and give the room back when speech stops.
TEST(ReaderScreenView, PagesKeepRoomForTheListeningBarWhileSpeechIsOn)
{
    ReaderScreenStage stage;
    ScreenWindow w;
    ASSERT_TRUE(openOnStage(stage, w, false)) << stage.component.errorString().toStdString();
    ReaderSpeech &speech = stage.speech;
    PaginatedReaderModel *m = w.model();
    ASSERT_TRUE(waitUntil([&] { return m->laidOut(); }));
    const double quiet = m->padBottom();
    EXPECT_LT(quiet, 66 + 8);
    for (const QString &work : {QStringLiteral("n1"), QStringLiteral("other")}) {
        SCOPED_TRACE(work.toStdString());
        ReaderSpeechState playing;
        playing.status = ReaderSpeechState::Status::playing;
        playing.novelKey = work;
        playing.chapterIdx = 2;
        speech.setState(playing);
        EXPECT_TRUE(waitUntil([&] { return m->padBottom() == 66 + 8; })) << m->padBottom();
        speech.setState({});
        EXPECT_TRUE(waitUntil([&] { return m->padBottom() == quiet; })) << m->padBottom();
    }
}

// A rebuilt chapter (a reload from the server drops the open chapter and builds it again at its saved place)
// shows that place on the bottom bar at once, in both modes: the text stands there, so the slider must too.
TEST(ReaderScreenView, ARebuiltChapterShowsItsPlaceOnTheProgressBar)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "paginated");
        ScreenWindow w;
        ASSERT_TRUE(w.open(component, speech, lock, continuous));
        if (continuous)
            ASSERT_TRUE(waitUntil([&] { return bool(w.column()->restored()); }));
        else
            ASSERT_TRUE(waitUntil([&] { return bool(w.model()->laidOut()); }));
        for (const double place : {0.6, 0.0}) {
            SCOPED_TRACE(place);
            // The reader's own move there, as a scroll or a turn makes it.
            if (continuous)
                w.column()->jumpWithinChapter(2, place);
            else
                w.model()->jumpToPercent(place);
            QTest::qWait(400);
            const double before = w.controller->chapterProgress();
            EXPECT_NEAR(before, place, 0.15);
            w.session->dropState();
            QTest::qWait(50);
            w.session->showChapter(2, false, 5, QStringLiteral("The Ferryman"), before);
            QTest::qWait(800);
            EXPECT_NEAR(w.controller->chapterProgress(), before, 0.05);
        }
    }
}

// Over a background picture the sheets let the background through. The next chapter's title sheet, kept built
// behind them for its capture, must not show through the page being read.
TEST(ReaderScreenView, OverABackgroundTheNextChaptersTitleStaysOffThePage)
{
    ReaderScreenStage stage;
    ScreenWindow w;
    ASSERT_TRUE(openOnStage(stage, w, false));
    ReaderPrefs prefs;
    prefs.scrollMode = QStringLiteral("paginated");
    prefs.pageTurnStyle = QStringLiteral("slide");
    prefs.bgImage = QStringLiteral("preset:dusk");
    w.controller->setPrefs(prefs);
    PaginatedReaderModel *m = w.model();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bool(m->laidOut()); }));
    ASSERT_GE(m->sheetCount(), 2);
    m->setCurrentSheet(1);
    m->setNextTitle(QString());
    QImage without;
    ASSERT_TRUE(waitUntil([&] {
        const QImage a = w.window.grabWindow();
        QTest::qWait(50);
        without = w.window.grabWindow();
        return !without.isNull() && a == without;
    }));
    m->setNextTitle(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    // Something that must not happen: a short watch, after which the page is compared as it stands.
    QImage with;
    settleUntil([&] { return (with = w.window.grabWindow()) != without; }, 1500);
    EXPECT_TRUE(with == without);
}

// A term rule added, switched off and on, or taken away while the pages show a sheet deep in the chapter: the
// reader stays on that sheet, as across a font change, also when the rule shortens the text above it.
TEST(ReaderScreenView, TermRuleEditsKeepTheSheetTheReaderIsOn)
{
    ReaderScreenStage stage;
    ScreenWindow w;
    PaginatedReaderModel *m = openLaidOutPages(stage, w);
    ASSERT_NE(m, nullptr) << stage.component.errorString().toStdString();
    ASSERT_GE(m->sheetCount(), 6);
    for (int turn = 1; turn <= 3; ++turn) {
        QTest::keyClick(&w.window, Qt::Key_Right);
        ASSERT_TRUE(waitUntil([&] { return m->currentSheet() == turn; }));
    }
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    struct Rule {
        int revision = 0;
        bool enabled = true;
    } rule;
    hooks.textRulesFor.install([&rule](const QString &) {
        ReaderTextRules rules;
        rules.revision = rule.revision;
        if (rule.revision > 0 && rule.enabled)
            rules.apply = [](const QString &text) {
                return QString(text).replace(QStringLiteral("Far below, the water"), QStringLiteral("Below, water"));
            };
        return rules;
    });
    struct HookBack {
        ~HookBack() { ReaderScreenHooks::instance().textRulesFor.reset(); }
    } hookBack;
    const QList<std::pair<const char *, Rule>> edits{
        {"added", {1, true}}, {"switched off", {2, false}}, {"switched on", {3, true}}, {"removed", {0, true}}};
    for (const auto &[edit, next] : edits) {
        SCOPED_TRACE(edit);
        rule = next;
        emit hooks.textViewsChanged();
        QTest::qWait(600);
        EXPECT_TRUE(m->laidOut());
        EXPECT_EQ(m->currentSheet(), 3);
    }
}

// A stored highlight is drawn over the words it holds, in the pages and in the column: a term rule that shortens
// words above it moves the mark along with its words, and a rule that changes its own words leaves it undrawn
// rather than over other words. The stored row keeps its offsets either way.
TEST(ReaderScreenView, AHighlightIsDrawnOverItsOwnWordsWhateverTheTermRules)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    const QString text = sampleChapter();
    const QString words = QStringLiteral("said the ferryman");
    HighlightLocal row;
    row.id = 7;
    row.novelKey = QStringLiteral("n1");
    row.chapterIdx = 2;
    row.startOffset = text.indexOf(words);
    row.endOffset = row.startOffset + words.size();
    row.color = QStringLiteral("yellow");
    row.snippet = words;
    ASSERT_GT(row.startOffset, 0);

    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    std::pair<QString, QString> rule; // pattern, replacement; none for an empty pattern
    int revision = 0;
    hooks.textRulesFor.install([&](const QString &) {
        ReaderTextRules rules;
        rules.revision = revision;
        if (!rule.first.isEmpty())
            rules.apply = [rule](const QString &t) { return QString(t).replace(rule.first, rule.second); };
        return rules;
    });
    struct HookBack {
        ~HookBack() { ReaderScreenHooks::instance().textRulesFor.reset(); }
    } hookBack;
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "paginated");
        rule = {};
        ++revision;
        ScreenWindow w;
        w.session->highlights = {row};
        ASSERT_TRUE(w.open(component, speech, lock, continuous));
        if (continuous)
            ASSERT_TRUE(waitUntil([&] { return bool(w.column()->restored()); }));
        else
            ASSERT_TRUE(waitUntil([&] { return bool(w.model()->laidOut()); }));
        // What the pages or the column's paragraphs are given to paint, and over which text.
        const auto drawn = [&] {
            return continuous ? w.column()->highlightsFor(2) : w.model()->property("highlights").toList();
        };
        const auto drawnWords = [&] {
            const QVariantList marks = drawn();
            if (marks.size() != 1)
                return QStringLiteral("<%1 marks>").arg(marks.size());
            const QVariantMap m = marks.first().toMap();
            const QString shown = w.controller->content();
            return shown.mid(m.value("start").toInt(), m.value("end").toInt() - m.value("start").toInt());
        };
        EXPECT_EQ(drawnWords().toStdString(), words.toStdString());

        rule = {QStringLiteral("The lanterns of Veyl"), QStringLiteral("Veyl's")};
        ++revision;
        emit hooks.textViewsChanged();
        ASSERT_TRUE(waitUntil([&] { return w.controller->content().startsWith(QStringLiteral("Veyl's")); }));
        QTest::qWait(200);
        EXPECT_EQ(drawnWords().toStdString(), words.toStdString()) << "the mark moved with its words";

        rule = {QStringLiteral("ferryman"), QStringLiteral("boatman")};
        ++revision;
        emit hooks.textViewsChanged();
        ASSERT_TRUE(waitUntil([&] { return w.controller->content().contains(QStringLiteral("boatman")); }));
        QTest::qWait(200);
        EXPECT_TRUE(drawn().isEmpty()) << "never over words it does not hold";

        ASSERT_EQ(w.session->state()->highlights.size(), 1);
        EXPECT_EQ(w.session->state()->highlights.first().startOffset, row.startOffset);
        EXPECT_EQ(w.session->state()->highlights.first().endOffset, row.endOffset);
    }
}

namespace {

// The scene rectangles of the bottom bar's shown controls, each by its name.
QList<std::pair<QString, QRectF>> bottomBarControls(QQuickItem *bar)
{
    QList<std::pair<QString, QRectF>> out;
    for (const char *name : {"editableActionRow", "previousChapterButton", "readerProgressScrubber",
                             "readerPositionText", "nextChapterButton", "autoScrollToggle", "autoScrollSpeedChip",
                             "sleepTimerChip", "speedReadChip"}) {
        QQuickItem *item = findItemByName(bar, QString::fromLatin1(name));
        if (!item || !item->isVisible() || item->width() <= 0)
            continue;
        bool shown = true;
        for (QQuickItem *i = item; i && i != bar; i = i->parentItem())
            shown = shown && i->isVisible();
        if (shown)
            out.append({QString::fromLatin1(name), item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))});
    }
    return out;
}

} // namespace

// Narrow or wide, paged or scrolled, with auto-scroll resting or running: every control of the bottom bar stands
// inside the window and apart from the others, and the bar sits wholly on the screen.
TEST(ReaderScreenView, TheBottomBarsControlsNeverRunIntoEachOther)
{
    for (const int width : {420, 599, 1200}) {
        for (const bool continuous : {false, true}) {
            SCOPED_TRACE(QStringLiteral("width %1, %2").arg(width).arg(continuous ? "scrolled" : "paged").toStdString());
            ReaderScreenStage stage;
            CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
            // Speed reading offered, as in the program: its chip joins the cluster.
            ReaderScreenHooks::instance().setActionHandler(QStringLiteral("rsvp"), [](const QVariantMap &) {});
            const auto unhook = qScopeGuard([] { ReaderScreenHooks::instance().setActionHandler(QStringLiteral("rsvp"), {}); });
            ScreenWindow w;
            w.width = width;
            ASSERT_TRUE(openOnStage(stage, w, continuous)) << stage.component.errorString().toStdString();
            if (!w.controller->bars()->visible())
                w.controller->bars()->toggle();
            QQuickItem *bar = waitForShownItem(&w.window, QStringLiteral("readerBottomBar"));
            ASSERT_NE(bar, nullptr);
            const auto check = [&](const char *when) {
                SCOPED_TRACE(when);
                QTest::qWait(300);
                const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
                EXPECT_LE(barRect.bottom(), 820.5);
                const auto controls = bottomBarControls(bar);
                EXPECT_GE(controls.size(), 4);
                for (qsizetype i = 0; i < controls.size(); ++i) {
                    const auto &[name, r] = controls[i];
                    EXPECT_GE(r.left(), -0.5) << name.toStdString();
                    EXPECT_LE(r.right(), width + 0.5) << name.toStdString();
                    EXPECT_GE(r.top(), barRect.top() - 0.5) << name.toStdString();
                    for (qsizetype j = i + 1; j < controls.size(); ++j)
                        EXPECT_FALSE(r.intersected(controls[j].second).width() > 0.5
                                     && r.intersected(controls[j].second).height() > 0.5)
                            << name.toStdString() << " runs into " << controls[j].first.toStdString();
                }
            };
            EXPECT_TRUE(findItemByName(bar, QStringLiteral("speedReadChip"))->isVisible());
            check("at rest");
            if (!continuous)
                continue;
            // Auto-scroll running brings its speed and sleep chips: the longest cluster.
            QQuickItem *toggle = waitForShownItem(&w.window, QStringLiteral("autoScrollToggle"));
            ASSERT_NE(toggle, nullptr);
            clickCentre(w.window, toggle);
            ASSERT_TRUE(waitUntil([&] { return findItemByName(bar, QStringLiteral("sleepTimerChip"))->isVisible(); }));
            check("auto-scrolling");
        }
    }
}

// The reader's notices take a click on their words for themselves: it neither hides the bars nor turns the page
// beneath (the heavy-voice banner under the top bar, the voice-language snack over the bottom bar).
TEST(ReaderScreenView, AClickOnANoticeOverThePageReachesOnlyTheNotice)
{
    for (const bool banner : {true, false}) {
        SCOPED_TRACE(banner ? "heavy-voice banner" : "language snack");
        ReaderScreenStage stage;
        CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
        ScreenWindow w;
        ASSERT_NE(openLaidOutPages(stage, w), nullptr);
        // With the bars shown: the banner lies over the page under the top bar, the snack just above the bottom bar.
        const bool barsShown = true;
        QQuickItem *words = nullptr;
        if (banner) {
            ReaderSpeechState s{ReaderSpeechState::Status::playing, QStringLiteral("n1"), 2, 0};
            s.heavyVoiceNotice = QStringLiteral("Aria (studio)");
            stage.speech.setState(s);
            words = waitForShownItem(&w.window, QStringLiteral("heavyVoiceBanner"));
        } else {
            QMetaObject::invokeMethod(w.controller->listening(), "languageNoticeShown",
                                      Q_ARG(QString, QStringLiteral("No voice speaks Welsh yet.")),
                                      Q_ARG(QString, QStringLiteral("Get voices")), Q_ARG(QString, QStringLiteral("cy")));
            words = waitForShownItem(&w.window, QStringLiteral("readerSnackText"));
        }
        ASSERT_NE(words, nullptr);
        if (w.controller->bars()->visible() != barsShown)
            w.controller->bars()->toggle();
        QTest::qWait(300);
        ASSERT_EQ(w.controller->bars()->visible(), barsShown);
        const double place = w.controller->property("chapterProgress").toDouble();
        // On the words, away from the notice's own buttons.
        QTest::mouseClick(&w.window, Qt::LeftButton, {},
                          words->mapToScene(QPointF(std::min(40.0, words->width() / 2), words->height() / 2)).toPoint());
        QTest::qWait(600);
        EXPECT_EQ(w.controller->bars()->visible(), barsShown);
        EXPECT_EQ(w.controller->property("chapterProgress").toDouble(), place);
        EXPECT_TRUE(words->isVisible());
    }
}
