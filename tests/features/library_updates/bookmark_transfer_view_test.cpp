// The copy-bookmarks page at three widths in both palettes: sources as chips, guessed rows, moves, the copy,
// and the page before the target's chapters exist; the sheet's sources through the marks seam. Fails on any
// QML warning. Pictures go to $VELMORA_ALTERNATE_SHOTS (else "alternate_shots" beside the test program).
#include "updates_fixture.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_value.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode.h"
#include "features/library_updates/bookmark_transfer_model.h"
#include "features/library_updates/bookmark_transfer_sources.h"
#include "features/marks/presentation/marks_qml.h"
#include "shared/components/notification_count.h"
#include "support/design_system_qml.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/find_named.h"
#include "support/message_collector.h"
#include "support/opens_twice.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Qt's build generates this function for the QML module, and it is declared by hand here. It must
// stay outside the unnamed namespace, or the declaration would name a different function, local to
// this file, and the link would fail.
void qml_register_types_Velmora_LibraryUpdates();

namespace {

// The page fills the window, so resizing the window sets the width that the layout sees. open()
// returns the screen it creates, which lets a test reach it from C++.
const QByteArray kTransferWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.LibraryUpdates
ApplicationWindow {
    id: window
    color: AppColors.background
    Rectangle { id: page; anchors.fill: parent; color: AppColors.surface }
    function open(key, sources) { return BookmarkTransferPages.open(page, key, sources) }
}
)";

// Gives each test a target with a full chapter list and two possible sources: "src", which shares
// the target's title, and "mirror", which doesn't and so has to be named explicitly.
class BookmarkTransferViewTest : public UpdatesFixture
{
protected:
    BookmarkTransferViewTest()
    {
        registerDesignSystemQml();
        // The types have to be registered before an engine loads the window's QML, which imports
        // this module.
        qml_register_types_Velmora_LibraryUpdates();
        // With animations off, pictures and checks don't meet a page halfway through a transition.
        UiSwitches::instance().setAnimationsDisabled(true);
        addNovel("dst", "The Iron Tower");
        addNovel("src", "the iron tower");
        addNovel("mirror", "Iron Tower (mirror)");
        // Index i holds "Chapter i + 1", so the last index is 29, the limit that moves and shifts
        // run into.
        for (int i = 0; i < 30; ++i)
            exec("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES ('dst', ?, ?, 0)",
                 {qint64(i), QStringLiteral("Chapter %1: The Long Road Through the Hills").arg(i + 1)});
        // Only two of the source's three bookmarked chapters have rows. "Chapter 6" at 4 matches
        // index 5, which makes the offset 1. "Side story" then goes from 9 to 10, and the untitled
        // bookmark at 29 would go to 30 but is held at 29.
        exec("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES ('src', 4, 'Chapter 6', 0)");
        exec("INSERT INTO chapters (novel_key, idx, title, cached_at) VALUES ('src', 9, 'Side story', 0)");
        addBookmark("src", 4, 0.25);
        addBookmark("src", 9, 0.5);
        addBookmark("src", 29, 0.9);
        addBookmark("mirror", 2, 0.1);
    }
    void addNovel(const QString &key, const QString &title)
    {
        exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES (?, ?, 'A', 0, 0)", {key, title});
    }
    void addBookmark(const QString &key, int idx, double percent)
    {
        exec("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, created_at) VALUES (?, ?, ?, 0)",
             {key, qint64(idx), percent});
    }

    QString m_dir = shotDirectory("VELMORA_ALTERNATE_SHOTS", "alternate_shots");
};

TEST(BookmarkTransferEdits, MovesStayInsideTheTargetAndShiftOnlyTickedRows)
{
    QList<TransferRow> rows;
    // Ids run from 1 to 3 while positions run from 0 to 2, so a mix-up of the two shows. The last
    // row starts at 9, the highest index allowed below.
    for (int i = 0; i < 3; ++i)
        rows.append(TransferRow{TransferBookmark{i + 1, i, 0.5, {}, {}}, i == 2 ? 9 : i, TransferMatch::number});
    EXPECT_EQ(BookmarkTransferModel::moved(rows, 0, -1, 9).at(0).target, 0);
    EXPECT_EQ(BookmarkTransferModel::moved(rows, 2, 1, 9).at(2).target, 9);
    // The set holds the ids of unticked rows, not their positions: id 2 is the row at position 1,
    // which stays at 1. The row at 0 moves to 1, and the one at 9 is already at the end.
    const QList<TransferRow> shifted = BookmarkTransferModel::shifted(rows, {2}, 1, 9);
    EXPECT_EQ(shifted.at(0).target, 1);
    EXPECT_EQ(shifted.at(1).target, 1); // unticked: stays
    EXPECT_EQ(shifted.at(2).target, 9);
    // Shifting changes the target but leaves how the row was matched.
    EXPECT_EQ(shifted.at(0).match, TransferMatch::number);
}

TEST_F(BookmarkTransferViewTest, TheSheetsSourcesArriveThroughTheSeam)
{
    BookmarkTransferSources::install();
    // The spy is in place before the first read, since that read is what starts the lookup and the
    // signal may follow at once.
    QSignalSpy changed(&BookmarkTransferSeam::instance(), &BookmarkTransferSeam::sourcesChanged);
    EXPECT_TRUE(BookmarkTransferSeam::instance().sources("dst").isEmpty()); // not known yet
    // wait() only sees a signal sent after it starts, so the count is checked first. Otherwise a
    // signal that had already arrived would end in a timeout.
    ASSERT_TRUE(changed.count() > 0 || changed.wait(kPatienceMs));
    const QVariantList sources = BookmarkTransferSeam::instance().sources("dst");
    ASSERT_EQ(sources.size(), 1); // the same title; the mirror's title differs and the service names none
    EXPECT_EQ(sources.first().toMap().value("novelKey"), "src");
    EXPECT_EQ(sources.first().toMap().value("bookmarkCount"), 3);
}

// A source that gains its first bookmarks after the list was known is offered at the next read, within the
// minute the list is otherwise kept: a sheet opened again never offers a list from before a bookmark changed.
TEST_F(BookmarkTransferViewTest, ABookmarkMadeElsewhereRenewsTheSources)
{
    BookmarkTransferSources::install();
    // Each call reads the seam again, so polling with it also gives the seam the chance to renew
    // its list.
    const auto sources = [] { return BookmarkTransferSeam::instance().sources("dst"); };
    settleUntil([&] { return sources().size() == 1; });
    ASSERT_EQ(sources().size(), 1);

    // Created once the list is known and before the inserts, so the fixture's earlier writes
    // aren't counted.
    QSignalSpy committed(&db(), &AppDatabase::tablesChanged);
    addNovel("copy", "The Iron Tower!");
    addBookmark("copy", 1, 0.3);
    // The novel and the bookmark are separate statements, each reported as a change. Waiting for
    // both keeps the next read from seeing the novel without its bookmark.
    settleUntil([&] { return committed.count() >= 2; });
    // The clock stands still: only the change can make the list be asked for again.
    settleUntil([&] { return sources().size() == 2; });
    ASSERT_EQ(sources().size(), 2);
    EXPECT_EQ(sources().last().toMap().value("novelKey"), "copy");
}

// The page a second time in one session: it opened empty.
TEST_F(BookmarkTransferViewTest, ThePageOpensAgain)
{
    // Declared before the component and the root object, so it is destroyed after them. QML
    // objects must not outlive their engine.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kTransferWindow, QUrl(QStringLiteral("qrc:/test/TransferWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->resize(800, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QVariantList sources{QVariantMap{{"novelKey", "src"}, {"label", "src.example"}, {"bookmarkCount", 3}}};
    const auto open = [&] {
        QVariant screen;
        // Functions written in QML take and return their untyped values as QVariant, so the
        // arguments and the result are wrapped in it here.
        QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, screen), Q_ARG(QVariant, "dst"),
                                  Q_ARG(QVariant, sources));
        return screen.value<QObject *>();
    };
    // Invoking the signal by name runs the button's handler without a mouse event, so the button's
    // position doesn't matter.
    const auto back = [](QObject *screen) { QMetaObject::invokeMethod(findNamed(screen, "transferBack"), "clicked"); };
    EXPECT_TRUE(opensTwice(engine, *window, open, back, "transferRows"));
    window->close();
}

TEST_F(BookmarkTransferViewTest, PageAtEveryWidthInBothPalettes)
{
    // Lives through all the rounds and is checked once at the end, so a warning from any palette
    // or width fails the test.
    MessageCollector messages;
    const QVariantList sources{QVariantMap{{"novelKey", "src"}, {"label", "src.example"}, {"bookmarkCount", 3}},
                               QVariantMap{{"novelKey", "mirror"}, {"label", "Mirror"}, {"bookmarkCount", 1}}};
    struct Size {
        int w, h;
    };
    // The six rounds share one database, so bookmarks copied in the first are still there for the
    // others. Light at 420 has to stay first, because the count expected from the copy depends on
    // it.
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        const QString palette = mode == AppThemeModeNotifier::Dark ? "dark" : "light";
        for (const Size size : {Size{420, 820}, Size{800, 800}, Size{1400, 900}}) {
            SCOPED_TRACE((palette + QString::number(size.w)).toStdString());
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData(kTransferWindow, QUrl(QStringLiteral("qrc:/test/TransferWindow.qml")));
            std::unique_ptr<QObject> root(component.create());
            ASSERT_TRUE(root) << component.errorString().toStdString();
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            window->resize(size.w, size.h);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
            QVariant screen;
            QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, screen), Q_ARG(QVariant, "dst"),
                                      Q_ARG(QVariant, sources));
            auto *model = qobject_cast<BookmarkTransferModel *>(findNamed(window->contentItem(), "transferModel"));
            ASSERT_TRUE(model);
            // The plan is worked out asynchronously after the page opens, and the rows can't be
            // relied on until the state says ready.
            ASSERT_TRUE(waitUntil([&] { return model->state() == "ready"; }));
            // Leaves time for the rows to be laid out and drawn before the picture is taken.
            QTest::qWait(150);
            // Palette and width are both in the name, so no round overwrites another's picture.
            const QString base = m_dir + QStringLiteral("/%1-%2").arg(palette).arg(size.w);
            saveShot(*window, base + "-transfer.png");
            // Every text in one of the interface faces (icon glyphs in theirs), none in the system's fallback.
            EXPECT_EQ(textsOutsideFamilies(sceneRootOf(window), {AppFonts::sans, AppFonts::serif, AppFonts::mono, QStringLiteral("Material Icons")}).join(" | ").toStdString(), "");

            const QVariantList rows = model->rows();
            ASSERT_EQ(rows.size(), 3);
            EXPECT_FALSE(rows.at(0).toMap().value("guessed").toBool()); // Chapter 6 → index 5
            EXPECT_EQ(rows.at(0).toMap().value("targetTitle"), "Chapter 6: The Long Road Through the Hills");
            // "Side story" has no number and is placed by the offset of 1, so the page must show
            // it as a guess.
            EXPECT_TRUE(rows.at(1).toMap().value("guessed").toBool());
            EXPECT_EQ(rows.at(0).toMap().value("sourceText"), "Chapter 6 · 25%");
            auto *button = findNamed(window->contentItem(), "copyBookmarks");
            ASSERT_TRUE(button);
            EXPECT_EQ(button->property("text").toString(), "Copy 3 bookmarks");
            for (int i = 0; i < 3; ++i)
                model->toggle(i, false);
            EXPECT_EQ(button->property("text").toString(), "Nothing selected");
            EXPECT_FALSE(button->property("enabled").toBool());
            model->toggle(0, true);
            model->toggle(2, true);
            // Row 0 goes from index 5 to 6, "Chapter 7". Row 2 is already at 29, the last index,
            // so it stays on "Chapter 30".
            model->shiftAll(1);
            EXPECT_EQ(model->rows().at(0).toMap().value("targetTitle"), "Chapter 7: The Long Road Through the Hills");
            EXPECT_EQ(model->rows().at(2).toMap().value("targetTitle"), "Chapter 30: The Long Road Through the Hills");

            // The other source: its own rows, every one ticked.
            model->choose(1);
            // The state was already "ready" for the first source, so the row count is what shows
            // that the new plan has arrived.
            ASSERT_TRUE(waitUntil([&] { return model->state() == "ready" && model->rows().size() == 1; }));
            EXPECT_EQ(model->tickedCount(), 1);
            model->choose(0);
            // Coming back plans the first source afresh. Row 1 was unticked before, and the three
            // bookmarks written in the first round show that it is ticked again.
            ASSERT_TRUE(waitUntil([&] { return model->rows().size() == 3; }));

            QSignalSpy copied(model, &BookmarkTransferModel::copied);
            model->copy();
            ASSERT_TRUE(copied.count() > 0 || copied.wait(kPatienceMs));
            const int written = copied.first().first().toInt();
            EXPECT_EQ(written, palette == "light" && size.w == 420 ? 3 : 0); // later rounds find them there
            // Keeps the window up while the page reacts to the copy, so warnings raised then still
            // reach the collector.
            QTest::qWait(100);
            window->close();
        }
    }
    // Before the target's chapter list exists: the message and no button.
    exec("DELETE FROM chapters WHERE novel_key = 'dst'");
    // Used without a page: the state comes from the model alone once it has its sources and
    // target.
    BookmarkTransferModel empty;
    empty.setSources({QVariantMap{{"novelKey", "src"}, {"label", "src.example"}}});
    empty.setTargetKey("dst");
    ASSERT_TRUE(waitUntil([&] { return empty.state() == "noChapters"; }));
    EXPECT_EQ(empty.tickedCount(), 0);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

} // namespace
