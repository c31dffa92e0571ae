// The alternate sources sheet over a page at three widths in both palettes: stale, broken and in-library rows,
// the refresh, the question before adding a source and the switch; fails on any QML warning. Pictures go to
// $VELMORA_ALTERNATE_SHOTS (else "alternate_shots" beside the test program).
#include "updates_fixture.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_value.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode.h"
#include "features/library_updates/alternate_sources_model.h"
#include "features/library_updates/alternates_service.h"
#include "shared/components/notification_count.h"
#include "support/design_system_qml.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/find_named.h"
#include "support/message_collector.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/quick_items.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <cmath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Declared outside the anonymous namespace on purpose: inside it, this would name a different
// function with internal linkage, and the call in the fixture's constructor would not link.
void qml_register_types_Velmora_LibraryUpdates();

namespace {

// An ApplicationWindow starts hidden and this one sets no size, so each test resizes it before
// showing it. open() returns the sheet so that the C++ side can read its properties. Its
// chapterCount of 100 is what the rows' surplus is measured against.
const QByteArray kAlternatesWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.LibraryUpdates
ApplicationWindow {
    id: window
    color: AppColors.background
    Rectangle { id: page; objectName: "page"; anchors.fill: parent; color: AppColors.surface }
    function open() {
        return AlternateSourcesSheets.show(page, { novelKey: "n", title: "The Iron Tower", fromHost: "here.example",
                                                   chapterCount: 100, lastIndex: 41 })
    }
}
)";

QJsonObject alternate(const QString &key, const QString &host, int count, QJsonObject extra = {})
{
    QJsonObject a{{"novel_key", key}, {"host", host}, {"chapter_count", count}, {"title", "The Iron Tower"}};
    // insert() replaces the value of a key already present, so extra can override the defaults:
    // the row "other" ends up titled "Tower of Iron" instead of "The Iron Tower".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

class AlternateSourcesViewTest : public UpdatesFixture
{
protected:
    AlternateSourcesViewTest()
    {
        // The program's control style (it capitalises button texts unless told not to); it can be chosen only
        // before the first engine of the process loads controls.
        if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
            QQuickStyle::setStyle(QStringLiteral("Material"));
        registerDesignSystemQml();
        qml_register_types_Velmora_LibraryUpdates();
        // The switch belongs to a process-wide singleton, so it holds for each engine created
        // after this.
        UiSwitches::instance().setAnimationsDisabled(true);
        // The tests read the rows by index, so the order of these four matters: 0 is stale, 1 is
        // broken, 2 is in the library and 3 has a title of its own.
        m_api.on("GET", "/novels/n/alternates", [](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{
                {"work_id", "w"},
                {"alternates",
                 QJsonArray{alternate("more", "more.example", 120, {{"stale", true}, {"language", "en"},
                                                                   {"last_checked", "2026-01-13T12:00:00Z"}}),
                            alternate("broken", "broken.example", 140, {{"source_status", "broken"}}),
                            alternate("kept", "kept.example", 90, {{"display_name", "Kept Site"}, {"title", "  the iron tower "}}),
                            alternate("other", "other.example", 100, {{"title", "Tower of Iron"}})}}});
        });
        // Answers for "more" alone, the one row marked stale, and raises its count from 120 to
        // 125.
        m_api.on("POST", "/novels/check-updates", [](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{{"results", QJsonArray{QJsonObject{{"novel_key", "more"}, {"chapter_count", 125}}}}});
        });
        // This row is what puts the source "kept" in the library. "other" has none, so choosing it
        // brings up the question first.
        runTask(DatabaseService::instance().db().execute(
            "INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES ('kept', 'T', 'A', 90, 0, 0)"));
    }

    // Waits until the sheet's model exists and holds its answer. The lookup is repeated on each
    // poll because the model may not be there at first. ASSERT macros need a void function, so a
    // timeout is only recorded here and the result may be null: callers check it before use.
    AlternateSourcesModel *modelIn(QQuickWindow *window)
    {
        AlternateSourcesModel *found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            found = qobject_cast<AlternateSourcesModel *>(findNamed(window->contentItem(), "alternatesModel"));
            return found && found->hasAnswer();
        }));
        return found;
    }

    QString m_dir = shotDirectory("VELMORA_ALTERNATE_SHOTS", "alternate_shots");
};

// The sheet's fill follows a change of theme while it is open, as its content does (over the reader, the window
// takes the reader's theme, which may change under the sheet).
TEST_F(AlternateSourcesViewTest, TheSheetFollowsANewThemeWhileOpen)
{
    // The mode lives in a singleton and may be left over from another test. If this one began in
    // Dark, the later change to Dark would alter nothing and the wait for a new colour would fail.
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kAlternatesWindow, QUrl(QStringLiteral("qrc:/test/AlternatesWindow.qml")));
    // Declared after the engine and the component, so the window is destroyed before them.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->resize(800, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    QVariant opened;
    // An untyped QML function returns a QVariant, hence the type of the return argument. If the
    // call fails, opened stays invalid, the pointer taken from it is null and the next check stops
    // the test.
    QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, opened));
    QObject *sheet = opened.value<QObject *>();
    ASSERT_TRUE(sheet);
    const auto fill = [&] { return sheet->property("fillColor").value<QColor>(); };
    const auto page = [&] { return window->property("color").value<QColor>(); };
    // Sheet and window must agree in Light first, so that the colour stored next is a settled one
    // to compare with.
    ASSERT_TRUE(waitUntil([&] { return fill() == page(); })) << fill().name().toStdString();
    const QColor light = page();
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    // The comparison with the old colour is needed: right after the change both may still show the
    // light colour, and being equal alone would then pass without any theme having been followed.
    EXPECT_TRUE(waitUntil([&] { return page() != light && fill() == page(); })) << fill().name().toStdString();
    // Puts the shared mode back for later tests. No ASSERT stands between the change to Dark and
    // this line, so it is reached even when the check above fails.
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
}

// The phone's sheet starts at 60 % of the height (dragged between 35 % and 92 %): here the centred dialog is
// that high, whatever its rows, and nothing drags.
TEST_F(AlternateSourcesViewTest, TheDialogIsSixtyPercentOfTheWindowHigh)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kAlternatesWindow, QUrl(QStringLiteral("qrc:/test/AlternatesWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->resize(1200, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    QVariant opened;
    QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, opened));
    QObject *popup = opened.value<QObject *>();
    ASSERT_TRUE(popup);
    const qreal room = popup->property("roomHeight").toReal();
    // With a room of 0 an empty popup would satisfy the 60 % check, so that case is ruled out
    // first.
    ASSERT_GT(room, 0);
    // Only gives the layout time to settle; the check after it decides and prints the real height.
    // For a room of 900 the target is 540, and 538.5 to 541.5 would pass.
    settleUntil([&] { return std::abs(popup->property("height").toReal() - std::round(room * 0.6)) <= 1.5; });
    EXPECT_NEAR(popup->property("height").toReal(), std::round(room * 0.6), 1.5);
    QMetaObject::invokeMethod(popup, "close");
}

// A refresh whose answer cannot be read ends like any other: the indicator goes, the counts shown stay and the
// refresh is offered again.
TEST_F(AlternateSourcesViewTest, AFailedRefreshEndsItsIndicatorAndKeepsTheCounts)
{
    // Takes the place of the constructor's route. The reply is valid JSON with a success status,
    // but its novel_key is a number where a string belongs.
    m_api.replace("POST", "/novels/check-updates", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"results", QJsonArray{QJsonObject{{"novel_key", 5}}}}});
    });
    // The model is used here without a window or a sheet, so the count that the sheet would get
    // from open() is set by hand.
    AlternateSourcesModel model;
    model.setProperty("chapterCount", 100);
    model.setNovelKey("n");
    ASSERT_TRUE(waitUntil([&] { return model.hasAnswer(); }));
    model.refresh();
    // refreshing() has to be true as soon as refresh() returns. Otherwise the wait on the next
    // line could end before the refresh had even begun.
    EXPECT_TRUE(model.refreshing());
    EXPECT_TRUE(waitUntil([&] { return !model.refreshing(); }));
    ASSERT_FALSE(model.rows().isEmpty());
    // The tilde marks the count of a row that is still stale; after a refresh that succeeds the
    // same row reads "125 chapters".
    EXPECT_EQ(model.rows().at(0).toMap().value("countText").toString(), "~120 chapters");
    EXPECT_TRUE(model.canRefresh());
}

// Goes through six passes, two palettes by three widths, each with its own engine and window. The
// steps within a pass build on each other: the rows are checked as first loaded, then refreshed,
// then a source is cancelled, and last comes the switch, which closes the sheet.
TEST_F(AlternateSourcesViewTest, RowsRefreshAndSwitchAtEveryWidthInBothPalettes)
{
    // Declared before the loops so that it outlives each engine and also collects what is printed
    // while they are torn down.
    MessageCollector messages;
    struct Size {
        int w, h;
    };
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        const QString palette = mode == AppThemeModeNotifier::Dark ? "dark" : "light";
        for (const Size size : {Size{420, 820}, Size{800, 800}, Size{1400, 900}}) {
            SCOPED_TRACE((palette + QString::number(size.w)).toStdString());
            // The service is shared by all passes and keeps a refreshed answer. Without this, the
            // second pass would open with "125 chapters" and nothing stale, and the checks on
            // "~120 chapters" would fail.
            AlternatesService::instance().clearCache();
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData(kAlternatesWindow, QUrl(QStringLiteral("qrc:/test/AlternatesWindow.qml")));
            std::unique_ptr<QObject> root(component.create());
            ASSERT_TRUE(root) << component.errorString().toStdString();
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            window->resize(size.w, size.h);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
            QVariant popup;
            QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, popup));
            AlternateSourcesModel *model = modelIn(window);
            ASSERT_TRUE(model);
            QTest::qWait(200);
            const QString base = m_dir + QStringLiteral("/%1-%2").arg(palette).arg(size.w);
            saveShot(*window, base + "-sheet.png");
            // Every text in one of the interface faces (icon glyphs in theirs), none in the system's fallback.
            EXPECT_EQ(textsOutsideFamilies(sceneRootOf(window), {AppFonts::sans, AppFonts::serif, AppFonts::mono, QStringLiteral("Material Icons")}).join(" | ").toStdString(), "");

            const QVariantList rows = model->rows();
            ASSERT_EQ(rows.size(), 4);
            const QVariantMap more = rows.at(0).toMap(), broken = rows.at(1).toMap(), kept = rows.at(2).toMap(),
                              other = rows.at(3).toMap();
            EXPECT_EQ(more.value("countText"), "~120 chapters");
            // 120 chapters against the 100 of the current source.
            EXPECT_EQ(more.value("surplusText"), "+20 more");
            EXPECT_TRUE(more.value("metaText").toString().startsWith("EN  ·  Updated"));
            // The broken source has 140 chapters, 40 more than the current one, yet it shows no
            // surplus and cannot be chosen.
            EXPECT_EQ(broken.value("surplusText"), "");
            EXPECT_FALSE(broken.value("tappable").toBool());
            EXPECT_TRUE(kept.value("inLibrary").toBool());
            EXPECT_EQ(kept.value("label"), "Kept Site");
            // "  the iron tower " differs from "The Iron Tower" only in case and outer spaces,
            // which does not count as another title.
            EXPECT_EQ(kept.value("differingTitle"), "");
            EXPECT_EQ(other.value("differingTitle"), "Tower of Iron");
            EXPECT_TRUE(model->canRefresh());

            model->refresh();
            ASSERT_TRUE(waitUntil([&] { return !model->refreshing(); }));
            EXPECT_EQ(model->rows().at(0).toMap().value("countText"), "125 chapters");
            EXPECT_EQ(model->rows().at(0).toMap().value("metaText"), "EN");
            // The only stale row is now fresh, so there is nothing left to refresh.
            EXPECT_FALSE(model->canRefresh());

            // A source not in the library asks first; Cancel changes nothing.
            QObject *row = findNamed(window->contentItem(), "alternate_other");
            ASSERT_TRUE(row);
            // Emits the row's signal by name, which needs no pointer position and so works alike
            // at each width.
            QMetaObject::invokeMethod(row, "clicked");
            QTest::qWait(250);
            saveShot(*window, base + "-confirm.png");
            // Every text in one of the interface faces (icon glyphs in theirs), none in the system's fallback.
            EXPECT_EQ(textsOutsideFamilies(sceneRootOf(window), {AppFonts::sans, AppFonts::serif, AppFonts::mono, QStringLiteral("Material Icons")}).join(" | ").toStdString(), "");
            QObject *dialog = findNamed(window->contentItem(), "switchConfirm");
            // The dialog may not be found among the items under contentItem, so a second search
            // starts from the window itself.
            if (!dialog)
                dialog = findNamed(window, "switchConfirm");
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->property("visible").toBool());
            // Its Cancel reads as the catalogue writes it, not in the control style's capitals.
            QObject *cancel = findNamed(dialog, "switchCancel");
            ASSERT_TRUE(cancel);
            EXPECT_EQ(cancel->property("font").value<QFont>().capitalization(), QFont::MixedCase);
            // The note on chapter numbers reads in the secondary text colour, at full opacity.
            QObject *offset = findNamed(dialog, "switchOffset");
            ASSERT_TRUE(offset);
            // A QML singleton instance belongs to an engine, so the colours are asked of the
            // engine that made this dialog.
            auto *colors = engine.singletonInstance<QObject *>(qmlTypeId("Velmora.Theme", 1, 0, "AppColors"));
            ASSERT_TRUE(colors);
            EXPECT_EQ(offset->property("color").value<QColor>(), colors->property("textSecondary").value<QColor>());
            // Text dimmed through its opacity would still pass the colour check, so both are
            // looked at.
            EXPECT_DOUBLE_EQ(offset->property("opacity").toDouble(), 1.0);
            QMetaObject::invokeMethod(dialog, "reject");
            QTest::qWait(100);
            settleUntil([&] { return model->switchingKey() == ""; });
            EXPECT_EQ(model->switchingKey(), "");
            // Shows that the cancelled source was not added to the library. COUNT(*) gives one row
            // even when nothing matches, so taking the first is valid.
            EXPECT_EQ(sqlValueText(runTask(DatabaseService::instance().db().select(
                          "SELECT COUNT(*) FROM novels WHERE novel_key = 'other'")).first().values().at(0)),
                      "0");

            // A source in the library switches at once and seeds its place.
            QSignalSpy switched(model, &AlternateSourcesModel::switched);
            model->switchTo("kept");
            // The signal may already have come while switchTo() ran. wait() only notices a further
            // one, so the count is looked at first.
            ASSERT_TRUE(switched.count() > 0 || switched.wait(kPatienceMs));
            EXPECT_EQ(switched.first().first().toString(), "kept");
            // The switch stored a place for "kept", and an existing place is not overwritten.
            // Removing it lets the next pass start without one.
            runTask(DatabaseService::instance().db().execute("DELETE FROM reading_progress"));
            // Done only in the last of the six passes: it adds "other" to the library, and an
            // earlier pass would spoil the later checks that "other" is absent.
            if (palette == "dark" && size.w == 1400) {
                // A source being added: its row shows the switch under way and the others ignore taps.
                FakeHttpReply preview = FakeHttpReply::json(QJsonObject{{"novel_key", "other"}, {"title", "Tower of Iron"},
                                                                        {"author", "A"}, {"chapter_count", 100}});
                // Long enough for the checks on the rows and the picture taken after 150 ms to
                // happen while the reply is still on its way.
                preview.delayMs = 600; // within the shared client's 1.5 s receive limit
                m_api.on("GET", "/novels/other", [preview](const FakeHttpRequest &) { return preview; });
                // The switch above closed the sheet (and its model): open it again.
                QTest::qWait(100);
                QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, popup));
                // The earlier model pointer went with the closed sheet and must not be used any
                // more, so the new sheet's model is looked up afresh.
                AlternateSourcesModel *again = modelIn(window);
                ASSERT_TRUE(again);
                QSignalSpy added(again, &AlternateSourcesModel::switched);
                again->switchTo("other");
                ASSERT_TRUE(waitUntil([&] { return again->switchingKey() == "other"; }));
                EXPECT_FALSE(again->rows().at(0).toMap().value("tappable").toBool());
                EXPECT_TRUE(again->rows().at(3).toMap().value("switching").toBool());
                QTest::qWait(150);
                saveShot(*window, base + "-switching.png");
                // Lets the switch finish before the window closes, so that no request is left
                // running into the teardown.
                ASSERT_TRUE(added.count() > 0 || added.wait(kPatienceMs));
            }
            window->close();
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

} // namespace
