#pragma once

// The reader screen in a window of its own over a fake reader state, as the view tests open it.
#include "features/reader/screen/reader_screen_controller.h"
#include "support/wait_until.h"
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/paginated/paginated_reader_model.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "features/reader_screen/fake_reader_session.h"
#include "features/reader_screen/reader_screen_view_support.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>

inline QString sampleChapter()
{
    QStringList p;
    p << QStringLiteral("The lanterns of Veyl were lit one by one as the river fog came in, and Mara counted them the "
                        "way her mother had taught her, under her breath, so that the night would not notice.");
    p << QStringLiteral("\u201CYou are late,\u201D said the ferryman, without turning. \u201CThe tide does not wait "
                        "for apprentices.\u201D");
    for (int i = 0; i < 30; ++i)
        p << QStringLiteral("Far below, the water moved like a slow thought, carrying leaves and the reflections of "
                            "windows where other people were still awake, still arguing, still writing letters "
                            "they would never send.");
    return p.join(QLatin1Char('\n'));
}

inline QQuickItem *chooserOf(QObject *root)
{
    return root->findChild<QQuickItem *>(QStringLiteral("surfaceChooser"));
}

// A data folder with the reader settings open, the screen's QML registered and its component loaded, and the
// speech and wake lock a screen is given.
struct ReaderScreenStage {
    TempDataDir data;
    ScopedAppScope scope;
    QQmlEngine engine;
    QQmlComponent component{&engine};
    ReaderSpeech speech;
    NullWakeLock lock;

    ReaderScreenStage()
    {
        openPrefs(scope);
        registerScreenQml();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        component.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderScreen.qml")));
    }
};

// The screen over `controller`, shown in `window` at a width and 820 px high, on the route to chapter 3 of "n1".
inline std::unique_ptr<QObject> mountScreen(QQmlComponent &component, QQuickWindow &window, ReaderScreenController *controller,
                                     int width)
{
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(controller)}}));
    if (!root)
        return root;
    controller->setParent(root.get());
    auto *item = qobject_cast<QQuickItem *>(root.get());
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(width, 820));
    item->setProperty("args", QVariantMap{{"novelKey", "n1"}, {"index", 2}});
    window.show();
    return root;
}

// The screen in a window of its own, showing chapter 2 of 5 with the sample text.
struct ScreenWindow {
    QQuickWindow window;
    std::shared_ptr<FakeReaderSession> session = std::make_shared<FakeReaderSession>();
    ReaderScreenController *controller = new ReaderScreenController;
    std::unique_ptr<QObject> root;
    QQuickItem *surface = nullptr;
    bool storedPrefs = false;
    QString turnStyle = QStringLiteral("slide");
    int width = 800; // 1200: pages stand in spreads of two

    bool open(QQmlComponent &component, ReaderSpeech &speech, ReaderWakeLock &lock, bool continuous)
    {
        window.resize(width, 820);
        session->content = sampleChapter();
        controller->setSession(session);
        controller->setSpeech(&speech);
        controller->setWakeLock(&lock);
        if (storedPrefs) {
            // The reader follows the stored settings, as in the app: the settings panel writes there.
            runTask(ReaderPrefsNotifier::instance().updatePrefs([continuous](const ReaderPrefs &p) {
                return p.copyWith({.scrollMode = continuous ? QStringLiteral("continuous") : QStringLiteral("paginated"),
                                   .pageTurnStyle = QStringLiteral("slide")});
            }));
        } else {
            ReaderPrefs prefs;
            prefs.scrollMode = continuous ? QStringLiteral("continuous") : QStringLiteral("paginated");
            prefs.pageTurnStyle = turnStyle;
            controller->setPrefs(prefs);
        }
        root = mountScreen(component, window, controller, width);
        if (!root)
            return false;
        window.requestActivate();
        if (!QTest::qWaitForWindowExposed(&window, kPatienceMs))
            return false;
        session->followMoves = true;
        session->showChapter(2, false, 5, QStringLiteral("The Ferryman"));
        QQuickItem *chooser = chooserOf(root.get());
        if (!chooser || !waitUntil([&] { return chooser->property("surface").value<QQuickItem *>() != nullptr; }))
            return false;
        surface = chooser->property("surface").value<QQuickItem *>();
        QTest::qWait(200);
        return true;
    }
    PaginatedReaderModel *model() const { return surface->property("model").value<PaginatedReaderModel *>(); }
    ContinuousReaderColumn *column() const { return surface->property("column").value<ContinuousReaderColumn *>(); }
};

// The stage's reader screen opened in the window, in pages or in the column.
inline bool openOnStage(ReaderScreenStage &stage, ScreenWindow &w, bool continuous)
{
    return stage.component.isReady() && w.open(stage.component, stage.speech, stage.lock, continuous);
}

// The stage's reader screen opened in pages and laid out: its page model, or null when it did not come.
inline PaginatedReaderModel *openLaidOutPages(ReaderScreenStage &stage, ScreenWindow &w)
{
    if (!openOnStage(stage, w, false))
        return nullptr;
    PaginatedReaderModel *m = w.model();
    return m && waitUntil([&] { return bool(m->laidOut()); }) ? m : nullptr;
}

// The paragraph at the top of the column's view: the first one whose bottom lies below the view's top.
inline ReaderParagraphItem *topParagraphOnScreen(ContinuousReaderColumn *column)
{
    ReaderParagraphItem *best = nullptr;
    double bestTop = 0;
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (auto *p = qobject_cast<ReaderParagraphItem *>(child); p && p->isVisible()) {
                const double top = p->mapToItem(column, QPointF(0, 0)).y();
                if (top + p->height() > 1 && top < column->height() && (!best || top < bestTop)) {
                    best = p;
                    bestTop = top;
                }
            }
            visit(child);
        }
    };
    visit(column);
    return best;
}
