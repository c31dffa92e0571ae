#include "core/state/app_scope.h"
#include "features/reader/domain/reader_actions.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/screen/actions/reader_screen_actions.h"
#include "features/reader_screen/fake_reader_session.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct ActionsFixture {
    ScopedAppScope scope;
    std::shared_ptr<FakeReaderSession> session = std::make_shared<FakeReaderSession>();
    QObject screen;
    QString familyKey = QStringLiteral("src:n1");
    bool book = false;
    ReaderPrefs prefs;
    QStringList opened; // what the screen was asked to open
    ReaderScreenActions actions{
        {.familyKey = [this] { return familyKey; },
         .isBook = [this] { return book; },
         .prefs = [this]() -> const ReaderPrefs & { return prefs; },
         .state = [this]() -> const ReaderChapterState * { return session->state() ? &*session->state() : nullptr; },
         .status = [this] { return session->status(); },
         .progress = [] { return 0.4; },
         .showingTranslation = [] { return false; },
         .screen = [this] { return &screen; },
         .openChapters = [this] { opened << "chapters"; },
         .openDisplaySettings = [this] { opened << "display"; },
         .speak = [this] { opened << "speech"; },
         .openDownloadSheet = [this](const ReaderChapterState &s) { opened << QStringLiteral("download %1").arg(s.chapterIdx); }}};

    QString reason(const QString &action) const
    {
        return actions.readerActionStates().value(action).toMap().value("reason").toString();
    }
};

} // namespace

// Built alone, without a screen: why an action waits or fails, the screen's own four opening what the screen
// lends, and the others running the handler other areas install, with the screen's context.
TEST(ReaderScreenActionsTest, StatesAndRunningWithoutAScreen)
{
    ActionsFixture f;
    f.prefs.visibleReaderActions = {ReaderAction::display, ReaderAction::download, ReaderAction::bookmark};
    EXPECT_EQ(f.actions.visibleReaderActions(), (QStringList{"display", "download", "bookmark"}));
    EXPECT_EQ(f.reason("toc"), "readerActionWaitsForChapter");
    f.session->showError(3);
    EXPECT_EQ(f.reason("toc"), "readerActionChapterFailed");
    EXPECT_EQ(f.reason("bookmark"), "readerActionChapterFailed");
    EXPECT_FALSE(f.actions.runReaderAction("display"));

    f.session->showChapter(3);
    for (const char *action : {"toc", "display", "tts", "download"})
        EXPECT_TRUE(f.actions.runReaderAction(action)) << action;
    EXPECT_EQ(f.opened, (QStringList{"chapters", "display", "speech", "download 3"}));
    EXPECT_EQ(f.reason("bookmark"), "readerActionUnavailable"); // no handler yet

    QSignalSpy states(&f.actions, &ReaderScreenActions::readerActionsChanged);
    QList<QVariantMap> ran;
    ReaderScreenHooks::instance().setActionHandler("bookmark", [&](const QVariantMap &c) { ran << c; });
    ReaderScreenHooks::instance().setActionHandler("termRules", [&](const QVariantMap &c) { ran << c; });
    EXPECT_GE(states.size(), 1);
    EXPECT_TRUE(f.actions.readerActionEnabled("bookmark"));
    EXPECT_TRUE(f.actions.runReaderAction("bookmark"));
    EXPECT_TRUE(f.actions.runReaderAction("terms")); // its handler goes by another name
    ASSERT_EQ(ran.size(), 2);
    EXPECT_EQ(ran[0].value("familyKey").toString(), "src:n1");
    EXPECT_EQ(ran[0].value("chapterIdx").toInt(), 3);
    EXPECT_EQ(ran[0].value("chapterTitle").toString(), "Title 3");
    EXPECT_DOUBLE_EQ(ran[0].value("progress").toDouble(), 0.4);
    EXPECT_EQ(ran[0].value("controller").value<QObject *>(), &f.screen);

    // The chapter the bars still name while the next one loads or fails keeps its actions (the bars act on it).
    f.opened.clear();
    f.session->showLoading();
    EXPECT_TRUE(f.actions.readerActionEnabled("bookmark"));
    f.session->showError(4);
    for (const char *action : {"bookmark", "download", "toc", "tts"}) {
        EXPECT_EQ(f.reason(action), "") << action;
        EXPECT_TRUE(f.actions.runReaderAction(action)) << action;
    }
    EXPECT_EQ(f.opened, (QStringList{"download 3", "chapters", "speech"}));
    EXPECT_EQ(ran.size(), 3);
    f.session->showChapter(3);
    ran.clear();

    // A book offers no download: it is neither shown nor run.
    f.book = true;
    EXPECT_EQ(f.actions.visibleReaderActions(), (QStringList{"display", "bookmark"}));
    EXPECT_FALSE(f.actions.runReaderAction("download"));
    EXPECT_FALSE(f.actions.readerActionStates().contains("download"));
}
