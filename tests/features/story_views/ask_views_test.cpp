// The Ask pane as a reader meets it: the empty bubble up to the reader's chapter, suggestions from the quote
// and the recent people, a question answered with its chapter buttons and kept, a failure with its retry, the
// history cleared, and no key sending the reader to the AI settings with the question kept.
#include "story_views_fixture.h"

#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include <QCoro/QCoroTimer>
#include <QPointer>
#include "features/ai/data/ai_keys.h"
#include "features/ai/domain/ai_error.h"
#include "features/story/ask/presentation/ask_ondrel_model.h"
#include "features/story/ask/story_questions_repository.h"
#include "features/story/data/story_ai_provider.h"
#include "shared/navigation/navigation_requests.h"
#include "support/wait_until.h"

namespace {

// These tests put the Ask pane in a real window and drive it through its QML items and through the
// model found inside its view, against a scripted AI. The fixture's shared fields steer that AI:
// reply and failWith set what comes back, holdReplies keeps a question waiting, and prompts
// collects what was asked. A test usually opens the pane, waits until the model is prepared, sends
// a question and then waits for the history or for a retry. Since the work is asynchronous, these
// fields have to be set before the send, press or release they are meant to affect.
class AskViews : public StoryViewsFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because choosing a provider and seeding the novel build on
        // what it prepares.
        StoryViewsFixture::SetUp();
        useProvider(QStringLiteral("ondrel"));
        // The reader is half way through chapter 5; Mara Venn is met in every chapter so far, Ilse in one.
        QList<ChapterDigest> digests;
        // The four passes stand for chapters 1 to 4. Ilse joins at i == 2, so she has one mention,
        // in chapter 3, against Mara Venn's four, and that difference fixes the order of the
        // suggestions.
        for (int i = 0; i <= 3; ++i) {
            QList<DigestEntity> people{entity("Mara Venn")};
            if (i == 2)
                people.append(entity("Ilse"));
            digests.append(digest("Chapter " + QString::number(i + 1) + " happens.", people));
        }
        // Index 4 counts from zero and is the chapter 5 that the empty bubble names. The digests
        // stop at index 3, so the chapter being read has none.
        seedNovel(4, digests);
    }
    // Returns null when the window can't be shown or its input never appears, so callers assert on
    // the result before they use it. A returned pane may still be loading, which is why the tests
    // go on to wait for prepared().
    QQuickWindow *openAsk(int width, const QString &quote = {})
    {
        QQuickWindow *window = showWindow(width);
        if (!window)
            return nullptr;
        // A QML function takes its untyped parameters as QVariant, so the strings are wrapped;
        // invokeMethod finds no match for plain QString arguments.
        QMetaObject::invokeMethod(window, "openAsk", Q_ARG(QVariant, QString::fromLatin1(kNovel)), Q_ARG(QVariant, quote));
        return waitForShownItem(window, "askInput") ? window : nullptr;
    }
    // The model is a QObject child of the view and is looked up by its type. The result is null
    // once the view is gone, and the pointer doesn't outlive the view.
    static AskOndrelModel *modelOf(QQuickWindow *window)
    {
        QQuickItem *view = findItemByName(sceneRootOf(window), "askOndrelView");
        return view ? view->findChild<AskOndrelModel *>() : nullptr;
    }
    static QString shownText(QQuickWindow *window, const QString &name)
    {
        QQuickItem *item = findItemByName(sceneRootOf(window), name);
        if (!item)
            return {};
        // The bubble's text is its first Text child that holds the text.
        for (QQuickItem *t : item->findChildren<QQuickItem *>()) {
            // Other items can have a text property too, so the class is checked as well. It is
            // checked by name because QQuickText is a private Qt class.
            const QString text = t->property("text").toString();
            if (t->inherits("QQuickText") && !text.isEmpty())
                return text;
        }
        return {};
    }
};

} // namespace

// Plain TEST, since askSuggestions works on its arguments alone and needs neither a window nor a
// database.
TEST(AskSuggestions, FromTheQuoteAndTheRecentPeople)
{
    // The quote takes the first place when it is short enough to be a name, and leaves room for
    // one person. With "mara" quoted, the person Mara is the same name in another case and is
    // dropped, and B doesn't move up to fill the gap. A quote of 41 characters is too long and is
    // passed over, so A is offered as if nothing were quoted. The last chapter closes each list,
    // even with no people at all.
    const struct {
        QString quote;
        QStringList people;
        QList<AskSuggestion> expected;
    } cases[] = {
        {"the tower gate", {"A", "B"},
         {{"storyAskWhoIs", "the tower gate"}, {"storyAskWhereIs", "A"}, {"storyAskLastChapter", ""}}},
        {"", {"A", "B"}, {{"storyAskWhereIs", "A"}, {"storyAskWhereIs", "B"}, {"storyAskLastChapter", ""}}},
        {"mara", {"Mara", "B"}, {{"storyAskWhoIs", "mara"}, {"storyAskLastChapter", ""}}},
        {QString(41, QLatin1Char('q')), {"A"}, {{"storyAskWhereIs", "A"}, {"storyAskLastChapter", ""}}},
        {"", {}, {{"storyAskLastChapter", ""}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(askSuggestions(c.quote, c.people), c.expected) << c.quote.toStdString();
}

TEST_F(AskViews, AQuestionIsAnsweredWithItsChaptersAndKept)
{
    QQuickWindow *window = openAsk(800);
    ASSERT_TRUE(window);
    AskOndrelModel *m = modelOf(window);
    ASSERT_TRUE(m);
    // The suggestions and the bubble's chapter are loaded asynchronously, so reading them before
    // this wait would race the load.
    ASSERT_TRUE(waitUntil([&] { return m->prepared(); }));
    EXPECT_EQ(shownText(window, "askEmpty"), "Ask me anything up to chapter 5. I won't give away what comes next.");
    // Recent people by mentions: Mara Venn four times, Ilse once.
    ASSERT_EQ(m->suggestions().size(), 3);
    EXPECT_EQ(m->suggestions()[0].toMap().value("arg"), "Mara Venn");
    EXPECT_EQ(m->suggestions()[1].toMap().value("arg"), "Ilse");

    // Blank text is refused with an empty answer. The single prompt counted further down shows
    // that neither this call nor the one made while a question is pending reached the AI.
    EXPECT_EQ(m->send("   "), "");
    // Held before the press; otherwise the answer could arrive before the pending state has been
    // looked at.
    holdReplies = true;
    QQuickItem *input = findItemByName(sceneRootOf(window), "askInput");
    input->setProperty("text", "Who is Mara?");
    // The question goes through the button, not the model's send(), because emptying and disabling
    // the input is the pane's part of the work.
    click(findItemByName(sceneRootOf(window), "askSend"));
    ASSERT_TRUE(waitUntil([&] { return m->pending(); }));
    EXPECT_EQ(input->property("text").toString(), "");
    EXPECT_FALSE(input->isEnabled());
    EXPECT_EQ(m->send("Another one"), ""); // one question at a time
    ASSERT_TRUE(waitForShownItem(window, "askThinking"));
    holdReplies = false;

    // Both are awaited, so the row is read only when the question has ended and its answer is in
    // the history.
    ASSERT_TRUE(waitUntil([&] { return !m->pending() && m->hasHistory(); }));
    ASSERT_EQ(m->messages().size(), 1);
    const QVariantMap row = m->messages()[0].toMap();
    EXPECT_EQ(row.value("question"), "Who is Mara?");
    EXPECT_EQ(row.value("answer"), "Mara runs the docks and met Ilse.");
    // The cited chapters come as a list of their own beside the answer's text, and the pane makes
    // its chapter buttons from them.
    EXPECT_EQ(row.value("cited").toList(), QVariantList({1, 2, 3}));
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains("QUESTION: Who is Mara?"));
    click(waitForShownItem(window, "askCite_2"));
    // The button for 2 asks for a jump to 2: the number goes out as it was cited, with no shift to
    // a zero-based index.
    EXPECT_EQ(window->property("lastJump").toInt(), 2);

    // Clearing empties the stored history and not only the view, and the empty bubble returns in
    // its place.
    click(waitForShownItem(window, "askClear"));
    ASSERT_TRUE(waitUntil([&] { return !m->hasHistory(); }));
    EXPECT_TRUE(waitForShownItem(window, "askEmpty"));
}

TEST_F(AskViews, AFailureKeepsTheQuestionAndItsQuoteForTheRetry)
{
    // The blanks around the quote are there to be trimmed: "  the tower gate " is held as "the
    // tower gate".
    QQuickWindow *window = openAsk(800, "  the tower gate ");
    ASSERT_TRUE(window);
    AskOndrelModel *m = modelOf(window);
    ASSERT_TRUE(waitUntil([&] { return m->prepared(); }));
    EXPECT_EQ(m->quote(), "the tower gate");
    failWith = AiErrorKind::rateLimited;
    // "sent" says only that the question was taken. The failure comes later and shows in
    // canRetry() and errorText().
    EXPECT_EQ(m->send("Why is it closed?"), "sent");
    // The quote leaves with the question, so a following question wouldn't carry it by accident.
    // The failure puts it back, as checked below.
    EXPECT_EQ(m->quote(), "");
    ASSERT_TRUE(waitUntil([&] { return m->canRetry(); }));
    // The retry can be offered while the text is still the generic one, so the wait goes on until
    // it changes. An empty text would end this wait too, hence the check that follows.
    ASSERT_TRUE(waitUntil([&] { return m->errorText() != "Something went wrong. Please try again."; }));
    EXPECT_FALSE(m->errorText().isEmpty());
    EXPECT_EQ(m->quote(), "the tower gate");
    EXPECT_FALSE(m->hasHistory());
    EXPECT_DOUBLE_EQ(textSizeOf(waitForShownItem(window, "askError")), 12.5);

    // The script is put right before the press, or the retry would meet the same failure.
    failWith.reset();
    click(waitForShownItem(window, "askRetry"));
    ASSERT_TRUE(waitUntil([&] { return m->hasHistory() && !m->pending(); }));
    EXPECT_EQ(m->errorText(), "");
    EXPECT_EQ(m->messages()[0].toMap().value("quote"), "the tower gate");
    // The last prompt is the retry's, whether or not the failed attempt was recorded too.
    EXPECT_TRUE(prompts.last().contains("The reader selected this passage:\n\"the tower gate\""));

    // A reply of citations only is unreadable: the generic text.
    reply = "[ch 1]";
    // Once the citation is taken out of "[ch 1]" no words are left to show, so the reply counts as
    // a failure and not as an empty answer.
    EXPECT_EQ(m->send("And now?"), "sent");
    ASSERT_TRUE(waitUntil([&] { return m->canRetry(); }));
    EXPECT_EQ(m->errorText(), "Something went wrong. Please try again.");
}

// The tab may be gone before its question fails; the log line is the same: the error itself for the AI's own
// failures, the name of the error's type for any other (here the store refusing the answer).
TEST_F(AskViews, AFailureAfterTheTabHasGoneLogsTheErrorsType)
{
    QQuickWindow *window = openAsk(800);
    ASSERT_TRUE(window);
    // A QPointer turns null when its object is destroyed, which is how the test learns that the
    // model went with the view.
    QPointer<AskOndrelModel> m = modelOf(window);
    ASSERT_TRUE(waitUntil([&] { return m->prepared(); }));
    holdReplies = true;
    EXPECT_EQ(m->send("Who is Mara?"), "sent");
    // The request has to be under way before the view goes, so that the failure belongs to a
    // question already asked.
    ASSERT_TRUE(waitUntil([&] { return prompts.size() == 1; }));
    // deleteLater() takes effect once the event loop runs, which the wait on the next line lets it
    // do.
    findItemByName(sceneRootOf(window), "askOndrelView")->deleteLater();
    ASSERT_TRUE(waitUntil([&] { return m.isNull(); }));
    // The reply itself will be good. With the table dropped while it is held back, the failure
    // comes from storing the answer, not from the AI.
    runTask(DatabaseService::instance().db().run([](SqlConnection &c) { c.execute("DROP TABLE story_questions"); }));
    // Capturing starts before the reply is let go, so the line can't be logged unseen.
    LogCapture log;
    holdReplies = false;
    // Waiting on the prefix alone lets a wrong type fail at the next check, with the captured
    // lines printed, instead of running out the wait.
    ASSERT_TRUE(waitUntil([&] { return log.contains("[AskOndrel] failed: "); }));
    EXPECT_TRUE(log.contains("[AskOndrel] failed: DatabaseError")) << log.lines().join("\n").toStdString();
}

TEST_F(AskViews, NoKeyOpensTheAiSettingsAndKeepsTheText)
{
    useProvider(QStringLiteral("gemini"));
    // Readiness follows the provider with a delay. Without this wait the question could still go
    // to the provider chosen in SetUp.
    ASSERT_TRUE(waitUntil([] { return !AiServices::instance().ready(); }));
    QQuickWindow *window = openAsk(800);
    ASSERT_TRUE(window);
    AskOndrelModel *m = modelOf(window);
    ASSERT_TRUE(waitUntil([&] { return m->prepared(); }));
    // The answer "settings" tells the caller where to send the reader. No question is left pending
    // and nothing is asked.
    EXPECT_EQ(m->send("Who is Ilse?"), "settings");
    EXPECT_FALSE(m->pending());
    EXPECT_TRUE(prompts.isEmpty());
}

// In a sheet, a question sent with no AI ready opens the AI settings above the sheet, which steps aside while
// they are up and comes back, question and all, once they are closed.
TEST_F(AskViews, TheAiSettingsOpenAboveTheSheetAndBackLeavesItAsItWas)
{
    useProvider(QStringLiteral("gemini"));
    ASSERT_TRUE(waitUntil([] { return !AiServices::instance().ready(); }));
    NavigationRequests &nav = NavigationRequests::instance();
    nav.setCurrentLocation(QStringLiteral("/novel/n1/reader/4"));
    QStringList pushed;
    // This handler plays the router: it notes the page asked for and makes it the current
    // location, which is what the sheet reacts to. It holds a local by reference while the
    // singleton lives on, so the connection is cut at the end of the test.
    QObject::connect(&nav, &NavigationRequests::pushOnRootRequested, &nav, [&](const QString &location) {
        pushed << location;
        nav.setCurrentLocation(location);
    });
    // The fixture's window shows the pane on its own, so this one builds a real adaptive sheet
    // around an empty item and creates the pane inside the popup. The popup is kept in a property
    // for the checks below.
    auto *window = qobject_cast<QQuickWindow *>(loadObject(
        "import QtQuick\nimport Velmora.Components\nimport Velmora.Reader.Sheets\nimport Velmora.Story.Ask\n"
        "Window { id: w; width: 800; height: 760; visible: true; color: '#808080'\n"
        "  ReaderSettingsSheetModel { id: palette }\n"
        "  property var popup: null\n"
        "  property var sheetColors: palette.colors\n"
        "  Component { id: askSheet; Item { width: 520; height: 560 } }\n"
        "  function openAsk() {\n"
        "    popup = Sheets.showAdaptiveSheet(contentItem, askSheet, { isScrollControlled: true })\n"
        "    askView.createObject(popup.contentItem, { familyKey: '" + QByteArray(kNovel) + "', colors: w.sheetColors })\n"
        "  }\n"
        "  Component { id: askView; AskOndrelView { width: 520; height: 560 } }\n"
        "}"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    QMetaObject::invokeMethod(window, "openAsk");
    QQuickItem *input = waitForShownItem(window, "askInput");
    ASSERT_TRUE(input);
    AskOndrelModel *m = modelOf(window);
    ASSERT_TRUE(m && waitUntil([&] { return m->prepared(); }));
    input->setProperty("text", QStringLiteral("Who is Ilse?"));
    QQuickItem *view = findItemByName(sceneRootOf(window), "askOndrelView");
    // The view's send is called directly while the same words stand in the input, so the text
    // found there afterwards shows that a refused question isn't cleared away.
    QMetaObject::invokeMethod(view, "send", Q_ARG(QVariant, QStringLiteral("Who is Ilse?")));
    // Checked without a wait, because the push is made within the call to send.
    EXPECT_EQ(pushed, QStringList{"/settings/ai"});
    QObject *popup = window->property("popup").value<QObject *>();
    ASSERT_TRUE(popup);
    // The flag turns at once, while the popup may take a moment to disappear, so only its
    // visibility is waited for.
    EXPECT_TRUE(popup->property("steppedAside").toBool());
    EXPECT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); })) << "out of the settings' way";
    EXPECT_EQ(window->property("popup").value<QObject *>(), popup) << "kept, not finished";

    nav.setCurrentLocation(QStringLiteral("/novel/n1/reader/4")); // the settings page closed
    EXPECT_FALSE(popup->property("steppedAside").toBool());
    // The sheet stops stepping aside as soon as the location is the reader's again, but it may
    // need time to be drawn, so the input is waited for on screen.
    EXPECT_TRUE(waitUntil([&] { return shownOnScreen(input); }));
    EXPECT_EQ(input->property("text").toString(), "Who is Ilse?");
    QObject::disconnect(&nav, &NavigationRequests::pushOnRootRequested, &nav, nullptr);
}

TEST_F(AskViews, Screenshots)
{
    if (!qEnvironmentVariableIsSet("VELMORA_STORY_SHOTS_DIR"))
        GTEST_SKIP() << "VELMORA_STORY_SHOTS_DIR not set";
    // One stored question has no quote and the other has one, so the pictures show both forms of a
    // row. Storing them directly needs no AI.
    runTask(StoryQuestionsRepository().add("Mara Venn runs the docks for the Tide Guild, and the dock hands answer to her "
                                           "rather than to the harbour master.",
                                           {1, 2}, kNovel, 4, "en", "Who is Mara?", ""));
    runTask(StoryQuestionsRepository().add("Ilse closed the gate after the fire, and has not said why.", {3}, kNovel, 4,
                                           "en", "Why is the tower gate shut?", "the tower gate"));
    forEachLook([&](const char *look) {
        for (int width : {420, 800, 1400}) {
            QQuickWindow *window = openAsk(width, "the harbour master");
            // Inside a lambda an ASSERT leaves only the lambda, so a window that fails to open
            // ends this look and not the whole test.
            ASSERT_TRUE(window);
            AskOndrelModel *m = modelOf(window);
            EXPECT_TRUE(waitUntil([&] { return m->prepared() && m->hasHistory(); }));
            saveShot(window, "ask", look);
            window->close();
        }
    });
}
