// The update status page at three widths in both palettes: the manual novels (the overdue ones chosen), the
// automatic and completed ones, a run's summary; fails on any QML warning. Pictures go to
// $VELMORA_ALTERNATE_SHOTS (else "alternate_shots" beside the test program).
#include "updates_fixture.h"

#include "app/qml_modules.h"
#include "app/root_shell.h"
#include "app/root_view.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "support/shown_root.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode.h"
#include "features/library_updates/bulk_update_checker.h"
#include "features/library_updates/library_update_status_model.h"
#include "features/library_updates/novels_by_staleness.h"
#include "shared/components/ui_switches.h"
#include "support/find_named.h"
#include "support/message_collector.h"
#include "support/quick_items.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"
#include "l10n/localizations.h"

#include <QSignalSpy>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include "core/platform/signal_wait.h"

namespace {

const QByteArray kStatusWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.LibraryUpdates
ApplicationWindow {
    color: AppColors.background
    LibraryUpdateStatusScreen { anchors.fill: parent }
}
)";

// Holds the first novel's check in its reading phase until released, so the run can be pictured mid-way.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

class OutcomeChecker : public NovelUpdateChecker
{
public:
    Gate gate;
    bool held = true;
    QCoro::Task<CheckUpdateOutcome> check(NovelLocal novel, std::function<void()>, CheckUpdateOptions options) override
    {
        if (options.onPhase)
            options.onPhase(CheckUpdatePhase::readingPage);
        if (std::exchange(held, false)) {
            auto opening = nextSignal(&gate, &Gate::opened);
            co_await opening;
        }
        if (novel.novelKey == "m3")
            co_return CheckUpdateFailed{"network down"};
        co_return CheckUpdateNewChapters{1};
    }
};

class UpdateStatusViewTest : public UpdatesFixture
{
protected:
    UpdateStatusViewTest()
    {
        // The program's control style (it capitalises button texts unless told not to); it can be chosen only
        // before the first engine of the process loads controls.
        if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
            QQuickStyle::setStyle(QStringLiteral("Material"));
        // Every module: from 1280 wide a settings page shows the desktop settings pane beside it.
        registerQmlModules();
        UiSwitches::instance().setAnimationsDisabled(true);
        auto checker = std::make_unique<OutcomeChecker>();
        m_checker = checker.get();
        m_scope.scope().set<NovelUpdateChecker>(std::move(checker));
        const qint64 now = clock().now().toMSecsSinceEpoch() / 1000;
        auto add = [&](const char *key, const char *title, const char *extra) {
            exec(QStringLiteral("INSERT INTO novels (novel_key, title, author, source_url, added_at, last_read_at) "
                                "VALUES (?, ?, 'A', 'https://www.site.example/n', 0, 0)"),
                 {QString::fromLatin1(key), QString::fromLatin1(title)});
            exec(QStringLiteral("UPDATE novels SET ") + QString::fromLatin1(extra) + QStringLiteral(" WHERE novel_key = ?"),
                 {QString::fromLatin1(key)});
        };
        add("m1", "The Lantern Keeper of Veyl", "is_byo_html = 1");
        add("m2", "Ashes Over the Salt Road", "is_byo_html = 1, last_checked_at = " + QByteArray::number(now - 3600));
        add("m3", "A Very Long Title That Goes On and On Past the Edge of a Narrow Window", "is_byo_html = 1, last_checked_at = "
                                                                                          + QByteArray::number(now - 9 * 86400));
        add("a1", "Service Novel", "last_checked_at = " + QByteArray::number(now - 600));
        add("c1", "Finished Novel", "status = 'completed'");
        add("local:1", "My Draft", "is_byo_html = 0");
    }
    QString m_dir = shotDirectory("VELMORA_ALTERNATE_SHOTS", "alternate_shots");
    OutcomeChecker *m_checker = nullptr;
};

TEST_F(UpdateStatusViewTest, RowsSelectionAndARunAtEveryWidthInBothPalettes)
{
    MessageCollector messages;
    struct Size {
        int w, h;
    };
    bool ran = false;
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        const QString palette = mode == AppThemeModeNotifier::Dark ? "dark" : "light";
        for (const Size size : {Size{420, 820}, Size{800, 800}, Size{1400, 900}}) {
            SCOPED_TRACE((palette + QString::number(size.w)).toStdString());
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData(kStatusWindow, QUrl(QStringLiteral("qrc:/test/StatusWindow.qml")));
            std::unique_ptr<QObject> root(component.create());
            ASSERT_TRUE(root) << component.errorString().toStdString();
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            window->resize(size.w, size.h);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
            auto *model = qobject_cast<LibraryUpdateStatusModel *>(findNamed(window->contentItem(), "updateStatusModel"));
            ASSERT_TRUE(model);
            ASSERT_TRUE(waitUntil([&] { return !model->loading(); }));
            const QVariantList manual = model->manualRows();
            ASSERT_EQ(manual.size(), 3);
            EXPECT_EQ(manual.at(0).toMap().value("key"), "m1"); // never checked first
            EXPECT_EQ(model->autoRows().size(), 2);              // the local novel is in neither list
            if (!ran) {
                EXPECT_EQ(model->selectedCount(), 2); // the overdue ones
                EXPECT_EQ(manual.at(0).toMap().value("host"), "site.example");
                EXPECT_EQ(manual.at(1).toMap().value("key"), "m3"); // then the longest unchecked
                EXPECT_TRUE(manual.at(1).toMap().value("stale").toBool());
                EXPECT_FALSE(manual.at(2).toMap().value("stale").toBool());
                model->toggleAll();
                EXPECT_EQ(model->selectedCount(), 3);
                EXPECT_TRUE(model->allSelected());
                // The section's action and the summary's button read as the catalogue writes them ("Clear", "Check
                // those now"), not in the control style's capitals.
                for (const char *button : {"selectionAction", "checkThoseNow"}) {
                    QObject *item = findNamed(window->contentItem(), button);
                    ASSERT_TRUE(item) << button;
                    EXPECT_EQ(item->property("font").value<QFont>().capitalization(), QFont::MixedCase) << button;
                }
            }
            QTest::qWait(150);
            const QString base = m_dir + QStringLiteral("/%1-%2").arg(palette).arg(size.w);
            saveShot(*window, base + "-status.png");
            // Every text in one of the interface faces (icon glyphs in theirs), none in the system's fallback.
            EXPECT_EQ(textsOutsideFamilies(sceneRootOf(window), {AppFonts::sans, AppFonts::serif, AppFonts::mono, QStringLiteral("Material Icons")}).join(" | ").toStdString(), "");
            if (!ran) {
                model->start();
                ASSERT_TRUE(waitUntil([&] { return model->running() && model->phaseKey() == "libraryUpdateStatusPhaseReading"; }));
                EXPECT_EQ(model->progressText(), "1 of 3");
                QTest::qWait(150);
                saveShot(*window, base + "-status-running.png");
                emit m_checker->gate.opened();
                ASSERT_TRUE(waitUntil([&] { return !model->running() && model->showsPanel(); }));
                EXPECT_EQ(model->summaryText(), "2 with new chapters · 0 unchanged · 1 failed");
                {
                    // A language chosen while the page stays in the stack: the summary is worded again.
                    QSignalSpy changed(model, &LibraryUpdateStatusModel::changed);
                    const QString was = CurrentLocalizations::instance().chosenLanguage();
                    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
                    const QString french = model->summaryText();
                    CurrentLocalizations::instance().setChosenLanguage(was);
                    EXPECT_GE(changed.count(), 1);
                    EXPECT_TRUE(french.startsWith(QStringLiteral("2 avec de nouveaux chapitres"))) << french.toStdString();
                }
                EXPECT_EQ(model->needsAttentionCount(), 0);
                QTest::qWait(150);
                saveShot(*window, base + "-status-done.png");
                ran = true;
            }
            window->close();
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// Pushed over the shell of a narrow window, the page's foot lies under the floating dock: the start button stays
// clear of it, so a click on its label starts the run.
TEST_F(UpdateStatusViewTest, OverTheShellOfANarrowWindowTheStartButtonTakesTheClick)
{
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    QQuickWindow window;
    window.resize(420, 820);
    // As the start-up registers the page for its route.
    ScreenRegistry::instance().registerScreen(QStringLiteral("LibraryUpdateStatusScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/LibraryUpdates/LibraryUpdateStatusScreen.qml")));
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));
    AppRouter::instance().push(QStringLiteral("/settings/update-status"));
    QQuickItem *button = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        button = findItemByName(window.contentItem(), QStringLiteral("startChecks"));
        return button && button->isVisible() && button->isEnabled() && button->height() > 0;
    }));
    // Clicked once the push has settled: the button stands still.
    const auto centreOf = [&] { return button->mapToScene(QPointF(button->width() / 2, button->height() / 2)); };
    QPointF centre = centreOf();
    ASSERT_TRUE(waitUntil([&] {
        QTest::qWait(150);
        const QPointF now = centreOf();
        return std::exchange(centre, now) == now;
    }));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(waitUntil([&] {
        const BulkCheckState &state = BulkUpdateChecker::instance().state();
        return state.running && state.currentPhase == CheckUpdatePhase::readingPage;
    })) << "the click reached the button";
    emit m_checker->gate.opened();
    EXPECT_TRUE(waitUntil([&] { return !BulkUpdateChecker::instance().state().running; }));
    AppRouter::instance().go(QStringLiteral("/"));
    QTest::qWait(200);
}

} // namespace

#include "update_status_view_test.moc"
