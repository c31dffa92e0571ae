/*
 * Drives the feedback models and QML screens against a scripted repository, from the submission
 * form to the list, the thread and the reader's report action. The FeedbackViews fixture puts
 * FakeFeedback behind a MyFeedbackList and installs both through test hooks, so models built by
 * QML and by the tests reach the same fake. A test scripts the fake's fields before a screen loads
 * or refreshes, waits for the asynchronous result, then reads model roles, notices or items found
 * by object name. Hidden and locally sent ids are checked in the preferences of the current
 * AppScope. Screens that show one thread ask for the id "c", so the scripted record must carry it.
 */
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "features/feedback/data/my_feedback_list.h"
#include "features/feedback/presentation/feedback_sheet_model.h"
#include "features/feedback/presentation/feedback_thread_model.h"
#include "features/feedback/presentation/feedback_wiring.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/feedback/presentation/my_feedback_model.h"
#include "support/catalogue_case.h"
#include "support/design_system_qml.h"
#include "support/find_named.h"
#include "support/pointer_drag.h"
#include "support/pull_refresh.h"
#include "support/sheet_sizes.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"
#include "support/quick_items.h"
#include "support/quick_clicks.h"
#include "shared/components/app_notices.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/localizations.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QPointer>
#include <QQuickWindow>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

// Declared at global scope because the definition lives there; inside the anonymous namespace
// below, the same line would declare a different function and fail to link.
void qml_register_types_Velmora_Feedback();

namespace {
// The service as the feedback views see it: recorded submissions and one scripted page of threads.
class FakeFeedback : public FeedbackRepository
{
public:
    // submit() fills this by position, so the order of the fields matters: four of them are
    // strings, and swapping two would still compile while the tests compared the wrong values.
    struct Sent {
        QString contact, deviceId, message, type;
        QVariantMap context;
    };
    QList<Sent> sent;
    int failWith = 0; // 429: rate limited, else another failure
    bool deduped = false;
    // Handed out whole on each listMine call, whatever limit or cursor is asked for. Changing it
    // has no effect on a screen until that screen loads again.
    QList<FeedbackRecord> page;

    bool slowSubmit = false; // the sheet is seen sending first
    int listed = 0, fetched = 0;

    // The parameters are taken by value since the coroutine may suspend in its sleep; copies live
    // in its frame, where references to the caller's temporaries could dangle.
    QCoro::Task<FeedbackSubmissionResult> submit(QString contact, QVariantMap context, QString deviceId, QString message,
                                                 QString type) override
    {
        // Recorded before the wait and before any throw, so a failed attempt counts as well. The
        // form test relies on this to tell a refusal by the form from a failure of the service.
        sent.append({contact, deviceId, message, type, context});
        if (slowSubmit)
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        if (failWith == 429)
            throw FeedbackRateLimitedException();
        if (failWith)
            throw std::runtime_error("offline");
        // The number counts attempts, failed ones included: the first submission to arrive is
        // answered with "f1", and after one failure the next would get "f2".
        co_return FeedbackSubmissionResult{"f" + QString::number(sent.size()), deduped};
    }
    QCoro::Task<FeedbackPage> listMine(int, std::optional<QDateTime>) override
    {
        // Counts the loads, so that a test can tell a real reload from a view that merely kept its
        // rows. The page returned carries no cursor, which makes it the last one.
        ++listed;
        FeedbackPage p;
        p.items = page;
        co_return p;
    }
    // One thread with its messages; a send answers with the service's copy or fails with `sendFails`.
    FeedbackRecord one;
    QList<FeedbackMessage> messages;
    int sendFails = 0;
    QString statusAfterSend;
    bool fetchFails = false;
    QCoro::Task<FeedbackRecord> getOne(QString id, QString) override
    {
        // Counted before the checks, so failed fetches are included. A scripted connection failure
        // comes ahead of the id check, and an unknown id has its own exception because the thread
        // page shows that case differently from other errors.
        ++fetched;
        if (fetchFails)
            throw std::runtime_error("no connection");
        if (id != one.id)
            throw FeedbackNotFoundException();
        FeedbackRecord copy = one; // a member named in co_return would be moved from
        co_return copy;
    }
    // The same cursor goes out with each page, so paging has no end here; the one test that sets
    // it looks only at where the button for earlier messages stands.
    std::optional<QDateTime> olderBefore; // set: the thread has earlier messages on the service
    QCoro::Task<FeedbackMessagePage> listMessages(QString, QString, std::optional<QDateTime>) override
    {
        FeedbackMessagePage p;
        p.items = messages;
        p.nextBefore = olderBefore;
        co_return p;
    }
    QCoro::Task<FeedbackMessage> sendMessage(QString, QString body, QString) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20)); // the pending row is seen first
        if (sendFails == 429)
            throw FeedbackRateLimitedException();
        FeedbackMessage m;
        // The answer is not added to `messages`, so the number rests on the scripted messages
        // alone: with one scripted a send answers "m2", with thirty "m31". A test that refreshes
        // after a send has to append the service's copy itself.
        m.id = "m" + QString::number(messages.size() + 1);
        m.body = body;
        m.createdAt = QDateTime::currentDateTimeUtc();
        // The new status goes into the stored record and not into the answer, so the sender can
        // learn of it only by fetching the thread again.
        if (!statusAfterSend.isEmpty())
            one.status = statusAfterSend;
        co_return m;
    }
};

// Builds a thread whose only time is its creation. Without a last message that time is also its
// activity, so a smaller `secondsAgo` places it higher in the list. Contact, comment and unread
// flag keep their defaults for the tests to set.
FeedbackRecord thread(const QString &id, const QString &type, const QString &status, qint64 secondsAgo)
{
    FeedbackRecord r;
    r.id = id;
    r.type = type;
    r.status = status;
    r.message = "Message of " + id;
    r.createdAt = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
    return r;
}

// A message from the team, sent `secondsAgo`.
FeedbackMessage teamMessage(const QString &body, qint64 secondsAgo)
{
    // The id is the same on each call, so a test that puts several of these into one thread must
    // give them ids of their own.
    FeedbackMessage m;
    m.id = "m1";
    m.authorRole = "admin";
    m.body = body;
    m.createdAt = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
    return m;
}

// The window that hosts the screens. Each show function replaces the Loader's item and passes
// `args` at creation; showDetail asks for the thread "c". reserveDock writes to the loaded item,
// so it needs a screen to be there and must be called again after another one is loaded. Its dock
// lies above the Loader and takes the clicks that fall on it, which is how covered controls are
// noticed. openSheet returns the popup, so that a test can examine or close it.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Feedback
ApplicationWindow {
    id: win
    color: AppColors.background
    Loader { id: loader; anchors.fill: parent }
    // Stands for the shell's floating dock, which lies over the foot of a settings page on a narrow window; the
    // page host tells the page how much of it the dock covers.
    MouseArea { id: dock; z: 2; anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 0 }
    function reserveDock(h) { dock.height = h; loader.item.chromeInset = h }
    function show(url) { loader.setSource(url, { args: ({}) }) }
    function showDetail() { loader.setSource("qrc:/qt/qml/Velmora/Feedback/FeedbackDetailScreen.qml", { args: { id: "c" } }) }
    function openSheet(options) { return FeedbackSheets.showFeedbackSheet(win.contentItem, options) }
}
)";
} // namespace

class FeedbackViews : public ::testing::Test
{
protected:
    // `scope` is declared before `list`, so the AppScope whose preferences are taken here already
    // exists. Moving `list` further up in the class would break that, and the list would also be
    // given a repository not yet built.
    FeedbackViews() : list(repository, AppScope::instance().prefs())
    {
        // QML types are registered for the whole process while a fixture is built for each test;
        // the function-local static runs the registration once, with the first of them.
        static const bool registered = [] {
            registerDesignSystemQml();
            qml_register_types_Velmora_Feedback();
            return true;
        }();
        Q_UNUSED(registered);
        // Both hooks are given the addresses of members of this fixture, so they are valid only as
        // long as it lives.
        useFeedbackServiceForTests(&repository);
        MyFeedbackModel::useForTests(&list);
    }
    ~FeedbackViews() override
    {
        // A destructor's body runs before the members are destroyed, so the hooks are cleared
        // while the fake and the list still exist, and the next test does not find pointers to
        // dead objects.
        useFeedbackServiceForTests(nullptr);
        MyFeedbackModel::useForTests(nullptr);
    }
    static bool waitFor(const std::function<bool()> &done) { return waitUntil(done); }

    // The window of kWindow, shown at a phone-like size.
    std::unique_ptr<QObject> openWindow(QQmlEngine &engine)
    {
        // The engine has to outlive the returned window, so callers declare it first and the
        // window is destroyed before it. The result is null when the component cannot be created
        // or the window is not exposed in time, hence the assertion after each call.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // With setData the URL serves only as the base for relative paths and as the name in error
        // messages.
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/FeedbackWindow.qml")));
        std::unique_ptr<QObject> root(component.create());
        if (auto *window = qobject_cast<QQuickWindow *>(root.get())) {
            window->resize(420, 860);
            window->show();
            if (!QTest::qWaitForWindowExposed(window, kPatienceMs))
                return nullptr;
        }
        return root;
    }

    // Pulls the list under the shared pull named `pull` past its top; `ended` tells when its refresh has ended.
    static PullRefreshSeen pullDown(QQuickWindow *window, const char *pull, const std::function<bool()> &ended)
    {
        QObject *item = findNamed(window->contentItem(), pull);
        auto *controller = item ? qobject_cast<PullActionsController *>(item->property("controller").value<QObject *>())
                                : nullptr;
        // Covers both a missing item and an item without a controller. The failure is recorded and
        // an empty result returned, since ASSERT macros cannot be used in a function that returns
        // a value.
        if (!controller) {
            ADD_FAILURE() << "no pull named " << pull;
            return {};
        }
        return pullToRefresh(*controller, ended);
    }

    // The order of these members is needed: the directory comes before the scope that is opened
    // after it, and the list comes last because it is built from the repository and the scope's
    // preferences. They are destroyed the other way round.
    TempDataDir data;
    ScopedAppScope scope;
    FakeFeedback repository;
    MyFeedbackList list;
};

// Under the shell's floating dock the thread's reply field stays clear of it (a click on the field gives it the
// keys), and so does the last row of the list of threads.
TEST_F(FeedbackViews, TheReplyFieldAndTheLastThreadStayClearOfTheDock)
{
    // The id must be "c", the one showDetail asks for; any other would end on the not-found view
    // and the bubble would not appear.
    repository.one = thread("c", "general", "new", 600);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = openWindow(engine);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "showDetail");
    ASSERT_TRUE(waitFor([&] { return findNamed(window->contentItem(), "feedbackSubmissionBubble") != nullptr; }));
    // Only now is there a loaded screen to receive the inset. From here on the dock covers the
    // lowest 84 pixels and would swallow a click meant for a field beneath it.
    QMetaObject::invokeMethod(window, "reserveDock", Q_ARG(QVariant, 84));
    auto *field = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "feedbackReplyField"));
    ASSERT_TRUE(field);
    // The position is read after a pause, so that the layout has followed the new inset; an
    // earlier reading could aim the click at the old place.
    QTest::qWait(100);
    const QPointF centre = field->mapToScene(QPointF(field->width() / 2, field->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    // Keys go to the window and from there to whichever item has the focus, so the text "hi" shows
    // that the click reached the field.
    QTest::keyClick(window, Qt::Key_H);
    QTest::keyClick(window, Qt::Key_I);
    EXPECT_EQ(field->property("text").toString(), "hi");

    // The list of threads scrolls its last row clear of the dock too.
    for (int i = 0; i < 12; ++i)
        repository.page.append(thread(QStringLiteral("t%1").arg(i), "general", "new", 60 * (i + 1)));
    QMetaObject::invokeMethod(window, "show", Q_ARG(QVariant, QStringLiteral("qrc:/qt/qml/Velmora/Feedback/MyFeedbackScreen.qml")));
    // The list screen is a new item in the Loader and knows nothing of the inset given to the
    // thread page.
    QMetaObject::invokeMethod(window, "reserveDock", Q_ARG(QVariant, 84));
    // A list view creates rows only near its visible part, so three shown rows are enough to go
    // on; waiting for all twelve could fail.
    ASSERT_TRUE(waitFor([&] { return shownTopToBottom(window->contentItem(), "feedbackRow").size() >= 3; }));
    auto *threads = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "feedbackThreads"));
    ASSERT_TRUE(threads);
    QMetaObject::invokeMethod(threads, "positionViewAtEnd");
    QTest::qWait(100);
    // The rows come ordered from top to bottom, so the last is the lowest one shown. In a window
    // 860 pixels high its lower edge must be at 776 or above.
    QQuickItem *last = shownTopToBottom(window->contentItem(), "feedbackRow").back();
    EXPECT_LE(last->mapToScene(QPointF(0, last->height())).y(), window->height() - 84);
}

TEST_F(FeedbackViews, TheFormChecksTheMessageAndSendsOnlyWhatItHas)
{
    struct Case {
        QString message, contact;
        int failWith;
        QString error; // empty: sent
    };
    // The limits apply to the trimmed message: "  abcd  " leaves 4 characters, one too few, and "
    // abcde " leaves 5 and passes. 2001 characters are one too many. The last two messages are
    // valid, so their errors come from the service: 429 has a text of its own, 500 the general
    // one.
    const std::vector<Case> cases{
        {"  abcd  ", "", 0, "Please write at least 5 characters."},
        {QString(2001, 'x'), "", 0, "Message is too long (max 2000 chars)."},
        {"  abcde ", "   ", 0, ""},
        {"Too fast again", "", 429, "Too many submissions. Please wait a bit before sending more."},
        {"Server is down", "", 500, "Could not send feedback. Please try again."},
    };
    for (const Case &c : cases) {
        repository.failWith = c.failWith;
        // A new form for each case, so no error text or message is left from the one before.
        FeedbackSheetModel form;
        // The form takes the type by its camel-case name and sends it as "chapter_error", which is
        // checked below.
        form.setProperty("type", "chapterError");
        form.setMessage(c.message);
        form.setContact(c.contact);
        // The spy is connected before submit(), since a signal emitted during the call would
        // otherwise be missed.
        QSignalSpy sent(&form, &FeedbackSheetModel::sent);
        const qsizetype before = repository.sent.size();
        form.submit();
        if (c.error.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return sent.count() == 1; }));
            const FakeFeedback::Sent &s = repository.sent.last();
            EXPECT_EQ(s.message, "abcde");
            // The contact was three blanks; it must arrive as empty and not as blanks.
            EXPECT_TRUE(s.contact.isEmpty());
            EXPECT_TRUE(s.context.isEmpty());
            EXPECT_EQ(s.type, "chapter_error");
            EXPECT_FALSE(s.deviceId.isEmpty());
            // Sent from here: listed for a signed-out user.
            EXPECT_TRUE(FeedbackIdsStore::localIds(AppScope::instance().prefs()).load().contains("f" + QString::number(repository.sent.size())));
        } else {
            // For a message the form refuses itself this holds at once; for a failure of the
            // service it marks the end of the attempt, when the error text is set.
            ASSERT_TRUE(waitFor([&] { return !form.submitting(); }));
            EXPECT_EQ(form.errorText(), c.error);
            // Nothing may reach the service when the form refuses the message, and exactly one
            // attempt when the service fails.
            EXPECT_EQ(repository.sent.size(), before + (c.failWith ? 1 : 0));
        }
    }
}

TEST_F(FeedbackViews, ListRowsTellTimeHintAndRemoveWithUndo)
{
    // The function is given its own `now`, so the labels do not depend on the clock of the
    // machine.
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0));
    struct TimeCase {
        qint64 secondsAgo;
        QString label;
    };
    // Times are rounded down: 90 seconds read as one minute, 26 hours as one day. Eight days back
    // from 15 March gives the date, 7 March. A time 30 seconds ahead, as from a clock that
    // differs, reads "just now" and not as a negative age.
    for (const TimeCase &c : {TimeCase{90, "1m ago"}, TimeCase{59 * 60, "59m ago"}, TimeCase{26 * 3600, "1d ago"},
                              TimeCase{8 * 86400, "2026-03-07"}, TimeCase{-30, "just now"}})
        EXPECT_EQ(feedbackListTime(now.addSecs(-c.secondsAgo), now), c.label) << c.secondsAgo;

    // This thread is unread although its last message is the user's own, so it shows that "unread"
    // takes precedence over "awaiting".
    FeedbackRecord unread = thread("a", "general", "triaged", 60);
    unread.userUnread = true;
    unread.lastMessageRole = "user";
    FeedbackRecord waiting = thread("b", "feature_request", "new", 120);
    waiting.lastMessageRole = "user";
    FeedbackRecord blank = thread("c", "chapter_error", "resolved", 180);
    blank.adminComment = "   ";
    EXPECT_EQ(feedbackThreadHint(unread), "unread");
    EXPECT_EQ(feedbackThreadHint(waiting), "awaiting");
    // A comment of blanks counts as no reply, so the hint is empty until the comment gets real
    // text below.
    EXPECT_EQ(feedbackThreadHint(blank), "");
    blank.adminComment = "Fixed";
    EXPECT_EQ(feedbackThreadHint(blank), "reply");

    repository.page = {unread, waiting, blank};
    // The model takes no arguments: it finds the fixture's list through the hook set in the
    // constructor, and the rows come from the page scripted just above.
    MyFeedbackModel model;
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 3; }));
    {
        // A language chosen while the list stays in the stack: its rows ("2 h ago") are worded again.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The chosen language is held by a process-wide object, so the earlier one is put back;
        // otherwise later checks against English texts would fail.
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        CurrentLocalizations::instance().setChosenLanguage(was);
        // Two switches must be noticed at least twice. Resets and data changes are added up, so
        // the model is free to use either to renew its rows.
        EXPECT_GE(reset.count() + changed.count(), 2);
    }
    // Rows run by latest activity, 60, 120 and 180 seconds ago, so row 1 is the thread "b".
    model.remove(1);
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 2; }));
    EXPECT_TRUE(FeedbackIdsStore::hiddenIds(AppScope::instance().prefs()).load().contains("b"));
    // The snack bar's Undo brings it back in activity order.
    AppNotices &notices = AppNotices::instance();
    // Zero stands for no notice on show, and then there would be no action to run.
    ASSERT_NE(notices.current(), 0);
    notices.runAction(notices.current());
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 3; }));
    // Back at index 1, between "a" and "c": the undo restores the place and does not add the row
    // at either end.
    EXPECT_EQ(model.data(model.index(1), MyFeedbackModel::IdRole).toString(), "b");
}

TEST_F(FeedbackViews, AThreadSendsWithAPendingRowAndSaysWhyItFailed)
{
    // The thread starts as resolved, since only then can a message reopen it and bring the notice
    // checked further down.
    repository.one = thread("t1", "general", "resolved", 3600);
    // One scripted message takes row 0, so the first message sent lands in row 1 and the second in
    // row 2.
    repository.messages = {teamMessage("Could you tell us which chapter?", 600)};
    FeedbackThreadModel model;
    // Counts the notices across the whole test: one for the blank message, one for the long one
    // and a third for the reopened report.
    QSignalSpy notices(&model, &FeedbackThreadModel::notice);
    model.setThreadId("t1");
    ASSERT_TRUE(waitFor([&] { return model.status() == "ready"; }));
    EXPECT_EQ(model.rowCount(), 1);

    // A language chosen while the thread stays in the stack: its type is worded again.
    {
        QSignalSpy reworded(&model, &FeedbackThreadModel::stateChanged);
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        // Read between the two switches, because the label follows the language that is chosen at
        // that moment.
        const QString french = model.record().value("typeLabel").toString();
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_GE(reworded.count(), 1);
        EXPECT_EQ(french, QStringLiteral("Retour général"));
    }

    // A refresh ends in its data or its error: a failed one shows the error, not the old thread as if current;
    // the next one that succeeds shows the thread again.
    repository.fetchFails = true;
    model.refresh();
    ASSERT_TRUE(waitFor([&] { return model.status() == "error"; }));
    repository.fetchFails = false;
    model.refresh();
    ASSERT_TRUE(waitFor([&] { return model.status() == "ready"; }));
    // Still one row: a refresh replaces the messages and does not append them to those already
    // there.
    EXPECT_EQ(model.rowCount(), 1);

    // A refused message returns false, leaves a notice and adds no row, which is why the next one
    // sent is found in row 1.
    EXPECT_FALSE(model.send("   "));
    EXPECT_EQ(notices.last().first().toString(), "Please write a message first.");
    EXPECT_FALSE(model.send(QString(2001, 'x')));
    EXPECT_EQ(notices.last().first().toString(), "Message is too long (max 2000 chars).");

    repository.statusAfterSend = "new"; // the message reopens the resolved report
    ASSERT_TRUE(model.send("  hi  "));
    // The row is there as soon as send() returns, with the trimmed text and marked as pending,
    // while the fake is still in its 20 ms sleep.
    EXPECT_EQ(model.data(model.index(1), FeedbackThreadModel::BodyRole).toString(), "hi");
    EXPECT_TRUE(model.data(model.index(1), FeedbackThreadModel::PendingRole).toBool());
    // The pending row turns into the sent one in place: same index, now with the id from the
    // service, "m2" for one scripted message.
    ASSERT_TRUE(waitFor([&] { return model.data(model.index(1), FeedbackThreadModel::IdRole).toString() == "m2"; }));
    // Waited for on its own, because the answer to a send carries no status; the reopening can
    // only show after the record has been fetched again.
    ASSERT_TRUE(waitFor([&] { return notices.count() == 3; })) << notices.last().first().toString().toStdString();
    EXPECT_EQ(notices.last().first().toString(), "This report was reopened — the team will take another look.");

    repository.sendFails = 429;
    ASSERT_TRUE(model.send("again"));
    // A failed send ends as well, so `sending` falls in both cases, and the row's role is what
    // tells success from failure.
    ASSERT_TRUE(waitFor([&] { return !model.sending(); }));
    EXPECT_TRUE(model.data(model.index(2), FeedbackThreadModel::FailedRole).toBool());
    EXPECT_EQ(notices.last().first().toString(), "You are sending messages too quickly. Please try again in a minute.");
    // A retry that fails again leaves the row failed and tells the user nothing new.
    const qsizetype told = notices.count();
    // The argument is the row's index. The retry uses the existing row, so the count stays at 3
    // through both retries, the failing one and the one that succeeds.
    model.retry(2);
    EXPECT_TRUE(model.sending());
    ASSERT_TRUE(waitFor([&] { return !model.sending(); }));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.data(model.index(2), FeedbackThreadModel::FailedRole).toBool());
    EXPECT_EQ(notices.count(), told);
    repository.sendFails = 0;
    model.retry(2);
    ASSERT_TRUE(waitFor([&] { return !model.sending() && model.rowCount() == 3; }));
    // Success has to clear the failed mark, or the row would go on offering a retry for a message
    // already delivered.
    EXPECT_FALSE(model.data(model.index(2), FeedbackThreadModel::FailedRole).toBool());

    FeedbackThreadModel gone;
    // The fake holds only "t1", so this id brings the not-found exception, and the page has a
    // status for it apart from "error".
    gone.setThreadId("missing");
    ASSERT_TRUE(waitFor([&] { return gone.status() == "notFound"; }));
    // Retry on the error view starts over, showing the page loading until the answer.
    QStringList seen;
    QObject::connect(&gone, &FeedbackThreadModel::stateChanged, &gone, [&] { seen.append(gone.status()); });
    gone.refresh();
    ASSERT_TRUE(waitFor([&] { return gone.status() == "notFound"; }));
    // The list is compared as a whole, so a missing "loading" state fails the test and so does a
    // state reported twice.
    EXPECT_EQ(seen, QStringList({"loading", "notFound"}));
}

TEST_F(FeedbackViews, AMessageSentAsThePageClosesStillMovesTheListRow)
{
    repository.one = thread("t1", "general", "triaged", 3600);
    repository.page = {repository.one};
    // waitFor keeps the event loop running until the refresh is done. The list must hold the
    // thread before the message is sent, for this is the row that has to change.
    QCoro::waitFor(list.refresh());
    ASSERT_TRUE(list.state().has_value());
    auto page = std::make_unique<FeedbackThreadModel>();
    page->setThreadId("t1");
    ASSERT_TRUE(waitFor([&] { return page->status() == "ready"; }));
    ASSERT_TRUE(page->send("One more detail"));
    // The model is destroyed while its send is suspended in the fake's 20 ms sleep. The answer
    // therefore arrives without its page, and the list still has to be told of it.
    page.reset(); // the user leaves before the service answers
    // The scripted thread has no last message time, so a value here can only come from the message
    // just sent.
    ASSERT_TRUE(waitFor([&] { return list.state()->items.first().lastMessageAt.has_value(); }));
    EXPECT_EQ(list.state()->items.first().lastMessageRole, "user");
}

TEST(FeedbackDetails, TheContextReadsAsJsonIndentedByTwoSpaces)
{
    // QVariantMap sorts its keys, so "chapter_idx" comes first in the text though it was given
    // second. The nested map goes two spaces deeper, and no line break follows the last brace.
    const QVariantMap context{{"novel_key", "k"}, {"chapter_idx", 5}, {"parse", QVariantMap{{"http_status", 200}}}};
    EXPECT_EQ(feedbackContextText(context).toStdString(),
              "{\n  \"chapter_idx\": 5,\n  \"novel_key\": \"k\",\n  \"parse\": {\n    \"http_status\": 200\n  }\n}");
}

TEST_F(FeedbackViews, PullingTheListOrTheThreadLoadsItAgainWithItsIndicator)
{
    repository.page = {thread("a", "general", "triaged", 60)};
    repository.one = thread("c", "chapter_error", "new", 600);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = openWindow(engine);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);

    QMetaObject::invokeMethod(window, "show", Q_ARG(QVariant, QStringLiteral("qrc:/qt/qml/Velmora/Feedback/MyFeedbackScreen.qml")));
    ASSERT_TRUE(waitFor([&] { return findNamed(window->contentItem(), "feedbackRow") != nullptr; }));
    // Each row ends in a chevron: it opens the thread.
    EXPECT_TRUE(findNamed(window->contentItem(), "feedbackRowChevron"));
    // Taken after the first load, so the pull is measured by the difference and not by how many
    // loads it took to open the screen.
    const int listed = repository.listed;
    // Pulled past its top, the list is loaded again with the pull's indicator shown until the load has ended.
    const PullRefreshSeen listPull = pullDown(window, "feedbackPull", [&] { return repository.listed == listed + 1; });
    EXPECT_TRUE(listPull.ended);
    EXPECT_TRUE(listPull.indicatorShown);
    EXPECT_TRUE(listPull.indicatorGone);
    ASSERT_TRUE(waitFor([&] { return findNamed(window->contentItem(), "feedbackRow") != nullptr; }));

    QMetaObject::invokeMethod(window, "showDetail");
    // The thread's first load shows the thin accent ring, not the toolkit's thick spinner.
    QObject *ring = findNamed(window->contentItem(), "feedbackDetailLoading");
    // Looked up without a wait: the ring must be there as soon as the page has been loaded, before
    // the thread is shown.
    ASSERT_TRUE(ring);
    // The class behind QML's Canvas is private to Qt Quick, so it is recognised by its name
    // through the meta-object and not by a cast.
    EXPECT_TRUE(ring->inherits("QQuickCanvasItem"));
    EXPECT_DOUBLE_EQ(ring->property("strokeWidth").toDouble(), 1.5);
    ASSERT_TRUE(waitFor([&] { return findNamed(window->contentItem(), "feedbackSubmissionBubble") != nullptr; }));
    auto *messages = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "feedbackMessages"));
    // The list of messages exists from the start and is shown only once the thread is ready. The
    // watch below must begin after that, or the first appearance would be mixed up with the
    // reload.
    ASSERT_TRUE(waitFor([&] { return messages->isVisible(); }));
    const int fetched = repository.fetched;
    // The thread too, and the conversation stays on screen while it loads again.
    bool stayed = true;
    // A list hidden for a moment and shown again would pass a check made only at the end. The
    // handler looks at each change of visibility, and once `stayed` is false it remains false.
    const QMetaObject::Connection watch =
        QObject::connect(messages, &QQuickItem::visibleChanged, messages, [&] { stayed = stayed && messages->isVisible(); });
    const PullRefreshSeen threadPull =
        pullDown(window, "feedbackThreadPull", [&] { return repository.fetched == fetched + 1; });
    // The handler writes to a local that is destroyed before the window, so it must be gone before
    // the window's teardown can change the visibility once more.
    QObject::disconnect(watch);
    EXPECT_TRUE(threadPull.ended);
    EXPECT_TRUE(threadPull.indicatorShown);
    EXPECT_TRUE(threadPull.indicatorGone);
    EXPECT_TRUE(stayed && messages->isVisible());
    auto *model = findNamed(window, "feedbackThread");
    EXPECT_FALSE(model->property("refreshing").toBool());
}

// With nothing sent the list says so under its compose rows, and a thread without messages says that no one has
// answered yet; both go once there is something to show.
TEST_F(FeedbackViews, AnEmptyListAndAThreadWithoutMessagesSaySo)
{
    repository.one = thread("c", "chapter_error", "new", 600);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = openWindow(engine);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    // An item that does not exist counts as not shown, so the negative checks hold whether a
    // screen hides its hint or removes it.
    const auto shown = [&](const char *name) {
        auto *item = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name));
        return item && item->isVisible();
    };
    QMetaObject::invokeMethod(window, "show", Q_ARG(QVariant, QStringLiteral("qrc:/qt/qml/Velmora/Feedback/MyFeedbackScreen.qml")));
    ASSERT_TRUE(waitFor([&] { return shown("feedbackThreads"); }));
    EXPECT_TRUE(shown("feedbackEmpty"));
    // The page changes only after the first load, so the row can come from nothing but the pull
    // that follows.
    repository.page = {thread("a", "general", "triaged", 60)};
    EXPECT_TRUE(pullDown(window, "feedbackPull", [&] { return findNamed(window->contentItem(), "feedbackRow") != nullptr; }).ended);
    EXPECT_FALSE(shown("feedbackEmpty"));

    QMetaObject::invokeMethod(window, "showDetail");
    // The submission is shown even though the thread has no messages: it comes from the record and
    // not from the message list, which is empty here.
    ASSERT_TRUE(waitFor([&] { return findNamed(window->contentItem(), "feedbackSubmissionBubble") != nullptr; }));
    auto *messages = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "feedbackMessages"));
    ASSERT_TRUE(waitFor([&] { return messages->isVisible(); }));
    EXPECT_TRUE(shown("feedbackThreadEmpty"));
    auto *reply = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "feedbackReplyField"));
    ASSERT_TRUE(reply);
    // The helper returns the reason as text, empty when all is well; comparing with an empty
    // string puts that reason into the failure output.
    EXPECT_EQ(unfilledFieldReason(reply).toStdString(), "") << "the reply field is a filled field";
    repository.messages = {teamMessage("Which chapter was it?", 60)};
    // The pull counts as ended when the hint has gone, which needs the newly scripted message to
    // be fetched and shown.
    EXPECT_TRUE(pullDown(window, "feedbackThreadPull", [&] { return !shown("feedbackThreadEmpty"); }).ended);
}

TEST_F(FeedbackViews, SendButtonsShowARingWhileTheirMessageIsOnItsWay)
{
    // The fake holds the submission for 300 ms; without that the sending state could be over
    // before the checks below have looked at it.
    repository.slowSubmit = true;
    QQmlEngine engine;
    std::unique_ptr<QObject> root = openWindow(engine);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    QVariant popup;
    const QVariantMap options{{"title", "Send feedback"}, {"type", "general"}};
    QMetaObject::invokeMethod(window, "openSheet", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, options));
    ASSERT_TRUE(waitFor([&] { return findNamed(window, "feedbackSend") != nullptr; }));
    // On the desktop the form is the centred sheet dialog: no drag handle, clear of the window's bottom edge.
    auto *sheetPopup = popup.value<QObject *>();
    EXPECT_EQ(offCentre(sheetPopup), "");
    auto *dragHandle = qobject_cast<QQuickItem *>(findNamed(window, "sheetDragHandle"));
    // Both are accepted: a dialog that has no handle and one that keeps it hidden.
    EXPECT_FALSE(dragHandle && dragHandle->isVisible());
    const qreal top = sheetPopup->property("y").toReal(), high = sheetPopup->property("height").toReal();
    EXPECT_GT(top, 0.0);
    EXPECT_LT(top + high, window->height() - 1.0);
    // In a window 860 pixels high the limit is 756.8; the half pixel leaves room for rounding.
    EXPECT_LE(high, 0.88 * window->height() + 0.5);
    // The phone's sheet opens at 88 % of the room: the dialog is that high, whatever the form needs.
    EXPECT_NEAR(high, std::round(0.88 * sheetPopup->property("roomHeight").toDouble()), 1);
    QObject *send = findNamed(window, "feedbackSend");
    auto *lead = qobject_cast<QQuickItem *>(findNamed(send, "accentButtonLead"));
    auto *ring = qobject_cast<QQuickItem *>(findNamed(send, "accentButtonBusy"));
    ASSERT_TRUE(lead && ring);
    EXPECT_TRUE(lead->isVisible());
    EXPECT_FALSE(ring->isVisible());
    // Both fields of the form get the same check, and the name in the message tells which of them
    // failed.
    for (const char *name : {"feedbackMessage", "feedbackContact"}) {
        auto *field = qobject_cast<QQuickItem *>(findNamed(window, name));
        ASSERT_TRUE(field) << name;
        EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << name << " is a filled field";
    }
    // Set directly and not typed, since the button is the subject here. The text is well over the
    // five characters the form asks for.
    findNamed(window, "feedbackMessage")->setProperty("text", "The night theme is lovely");
    // This emits the button's signal, whose handlers run before the call returns, so the sending
    // state can be checked right away, without a wait.
    QMetaObject::invokeMethod(send, "clicked");
    EXPECT_EQ(send->property("text").toString(), "Sending…");
    // A disabled button keeps a second click from sending the same message again; the count at the
    // end confirms a single submission.
    EXPECT_FALSE(send->property("enabled").toBool());
    EXPECT_TRUE(ring->isVisible());
    // The sheet may be destroyed with its ring once the message is sent. The QPointer turns null
    // then, so the wait ends whether the ring was hidden or deleted, and no dead pointer is read.
    QPointer<QQuickItem> watched(ring);
    ASSERT_TRUE(waitFor([&] { return !watched || !watched->isVisible(); }));
    EXPECT_EQ(repository.sent.size(), 1);
}

TEST_F(FeedbackViews, Screenshots)
{
    // The four threads differ in type, status and age, and three of them also in what their hint
    // rests on: an unread flag, a last message by the user and an admin comment. One picture of
    // the list thus shows these variants side by side.
    FeedbackRecord a = thread("a", "general", "triaged", 300);
    a.userUnread = true;
    FeedbackRecord b = thread("b", "feature_request", "new", 5 * 3600);
    b.lastMessageRole = "user";
    FeedbackRecord c = thread("c", "chapter_error", "resolved", 3 * 86400);
    c.adminComment = "Fixed in the next update, thanks!";
    FeedbackRecord d = thread("d", "source_error", "spam", 20 * 86400);
    repository.page = {a, b, c, d};
    // The thread page gets its own copy of "c", so the longer message below appears there and not
    // in the list.
    repository.one = c;
    repository.one.message = "Chapter 12 repeats the last three paragraphs of chapter 11.";
    FeedbackMessage team;
    team.id = "m1";
    team.authorRole = "admin";
    team.body = "Thanks! We found the cause and fixed the parser.";
    team.createdAt = QDateTime::currentDateTimeUtc().addSecs(-2 * 86400);
    FeedbackMessage mine;
    mine.id = "m2";
    mine.body = "Works now, thank you.";
    mine.createdAt = QDateTime::currentDateTimeUtc().addSecs(-86400);
    repository.messages = {team, mine};
    const QString shots = shotDirectory("VELMORA_SHOTS", "feedback-shots");
    // Each width gets a new engine and window, so nothing loaded or scrolled at one width shows in
    // the pictures of the next.
    for (const int width : {420, 960, 1400}) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/FeedbackWindow.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        window->resize(width, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        QMetaObject::invokeMethod(window, "show", Q_ARG(QVariant, QStringLiteral("qrc:/qt/qml/Velmora/Feedback/MyFeedbackScreen.qml")));
        ASSERT_TRUE(waitFor([&] { return findNamed(window->contentItem(), "feedbackRow") != nullptr; }));
        auto *chip = findNamed(window->contentItem(), "statusChipLabel");
        ASSERT_TRUE(chip);
        // The chip shows a worded status: only the first thread is "triaged", which reads "IN
        // REVIEW".
        EXPECT_EQ(chip->property("text").toString(), "IN REVIEW");
        saveThemeShots(*window, shots, "feedback", "list", width);

        QVariant popup;
        const QVariantMap options{{"title", "Report this chapter"}, {"type", "chapterError"},
                                  {"contextSummary", "k · chapter 5"},
                                  {"prefill", "Chapter 5 loaded, but the text looks wrong."}};
        QMetaObject::invokeMethod(window, "openSheet", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, options));
        ASSERT_TRUE(popup.value<QObject *>());
        // On the page's own background colour, as the application's theme has it.
        EXPECT_EQ(popup.value<QObject *>()->property("fillColor").value<QColor>(), window->color());
        // A pause for the sheet to finish opening, so that the picture does not catch it half way.
        QTest::qWait(400);
        saveThemeShots(*window, shots, "feedback", "sheet", width);
        // Closed and given time to go, or the sheet would still lie over the thread page in the
        // next pictures.
        QMetaObject::invokeMethod(popup.value<QObject *>(), "close");
        QTest::qWait(300);

        QMetaObject::invokeMethod(window, "showDetail");
        ASSERT_TRUE(waitFor([&] { return findNamed(window->contentItem(), "feedbackBubble") != nullptr; }));
        QTest::qWait(200);
        saveThemeShots(*window, shots, "feedback", "thread", width);
    }
    // Removing from the thread page hides the thread on this device.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/FeedbackWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->show();
    QMetaObject::invokeMethod(window, "showDetail");
    ASSERT_TRUE(waitFor([&] { return findNamed(window->contentItem(), "feedbackBubble") != nullptr; }));
    QObject *dialog = nullptr;
    // A popup in Qt Quick Controls is a QObject and not an item in the visual tree, so the dialog
    // is looked for among the window's object children.
    for (QObject *o : window->findChildren<QObject *>())
        if (o->objectName() == QLatin1String("feedbackRemoveDialog"))
            dialog = o;
    ASSERT_TRUE(dialog);
    for (const char *button : {"cancelRemove", "confirmRemove"})
        EXPECT_TRUE(readsAsWritten(findNamed(window, button))) << button;
    // The signal is emitted directly, which tests what follows the answer without the clicks; the
    // thread's id must then be among the hidden ones.
    QMetaObject::invokeMethod(dialog, "confirmed");
    ASSERT_TRUE(waitFor([] { return FeedbackIdsStore::hiddenIds(AppScope::instance().prefs()).load().contains("c"); }));
}

namespace {
// A reader screen's error view as the report reads it: shown, with the context of its report.
class ShownErrorView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap errorView READ errorView CONSTANT)
public:
    QVariantMap errorView() const { return {{QStringLiteral("kind"), QStringLiteral("failed")}}; }
    // Q_INVOKABLE lets the method be called by name through the meta-object, without knowledge of
    // this class. Each call is counted, so a report that asks twice or not at all is noticed.
    Q_INVOKABLE QVariantMap errorReportContext()
    {
        ++asked;
        return {{QStringLiteral("chapter_idx"), 3}, {QStringLiteral("error_detail"), QStringLiteral("boom")}};
    }
    int asked = 0;
};

class ReaderController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *statusViews READ statusViews CONSTANT)
public:
    // The controller does not own the views. The test declares them first, so they outlive the
    // controller that points to them.
    explicit ReaderController(QObject *views) : m_views(views) {}
    QObject *statusViews() const { return m_views; }

private:
    QObject *m_views;
};
} // namespace

// "Report this chapter" on a chapter's error view reports that failure for a book as for a novel.
TEST(FeedbackWiring, TheErrorViewsReportServesABookAsANovel)
{
    // Has to come before the loop, as it sets up the "report" action that runAction looks for.
    installFeedbackSheet();
    // One key is plain and one carries the "book:" prefix; the report must take the same path for
    // both.
    for (const char *key : {"n1", "book:b1"}) {
        ShownErrorView views;
        ReaderController controller(&views);
        ReaderScreenHooks::instance().runAction(
            QStringLiteral("report"), {{QStringLiteral("familyKey"), QString::fromLatin1(key)},
                                       {QStringLiteral("controller"), QVariant::fromValue<QObject *>(&controller)}});
        // Checked without a wait, so the context must be asked for during runAction itself, and
        // exactly once for each key.
        EXPECT_EQ(views.asked, 1) << key;
    }
}

// A shown chapter's report waits for its stored context; the settings panel it was asked from may close meanwhile,
// and then no sheet opens on its own.
TEST_F(FeedbackViews, AChapterReportOpensNoSheetOnceItsPanelHasClosed)
{
    installFeedbackSheet();
    QQmlEngine engine;
    auto root = openWindow(engine);
    ASSERT_TRUE(root);
    // None leaves the opener out of the context, Showing and Closed differ in the panel's
    // `showing` property, and Gone deletes the panel after the report has been asked for. A sheet
    // is expected only in the first two cases.
    enum class Panel { None, Showing, Closed, Gone };
    const struct {
        Panel panel;
        bool opens;
    } cases[] = {{Panel::None, true}, {Panel::Showing, true}, {Panel::Closed, false}, {Panel::Gone, false}};
    for (const auto &c : cases) {
        // The opened sheet leaves a property on its host, so each case needs a new host; a shared
        // one would still carry the mark of the case before.
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem {}", QUrl(QStringLiteral("qrc:/test/ReportHost.qml")));
        std::unique_ptr<QObject> host(component.create());
        ASSERT_TRUE(host) << qPrintable(component.errorString());
        // Held by a raw pointer because the Gone case destroys it half way through; the other
        // cases delete it after their check.
        auto *panel = new QObject;
        panel->setProperty("showing", c.panel == Panel::Showing);
        QVariantMap context{{QStringLiteral("familyKey"), QStringLiteral("n1")},
                            {QStringLiteral("chapterIdx"), 2},
                            {QStringLiteral("controller"), QVariant::fromValue(host.get())}};
        if (c.panel != Panel::None)
            context.insert(QStringLiteral("opener"), QVariant::fromValue(panel));
        ReaderScreenHooks::instance().runAction(QStringLiteral("report"), context);
        // Deleted after runAction has returned, while the report may still be waiting for its
        // stored context. The code that resumes must notice that its opener no longer exists.
        if (c.panel == Panel::Gone)
            delete panel;
        // The property appears on the host when a sheet is opened for it, so it serves as the sign
        // of an opened sheet without a search for the sheet.
        const auto opened = [&] { return host->property("velmoraFeedbackOpener").value<QObject *>() != nullptr; };
        if (c.opens) {
            EXPECT_TRUE(waitFor(opened)) << int(c.panel);
        } else {
            // That nothing happens cannot be waited for, so a fixed pause gives an unwanted sheet
            // the time to open before the check.
            QTest::qWait(200);
            EXPECT_FALSE(opened()) << int(c.panel);
        }
        if (c.panel != Panel::Gone)
            delete panel;
        // Closes the sheet this case may have opened, so that it does not stay in the window for
        // the cases that expect none.
        for (QObject *o : root->findChildren<QObject *>())
            if (o->objectName() == QLatin1String("feedbackSheet"))
                QMetaObject::invokeMethod(o, "close");
    }
}

#include "feedback_views_test.moc"

// A thread with earlier pages shows their button above the submission; removed from the menu, the snack bar's Undo
// brings this very thread back into the list, also when the list had not loaded it (opened from a notification).
TEST_F(FeedbackViews, TheDetailPutsEarlierMessagesFirstAndUndoesItsRemoval)
{
    repository.one = thread("c", "general", "triaged", 600);
    // Only the presence of a cursor matters here: it tells the page that earlier messages exist,
    // and with it the button.
    repository.olderBefore = QDateTime::currentDateTimeUtc().addDays(-2);
    repository.messages = {teamMessage("Thanks, we are on it.", 60)};
    QQmlEngine engine;
    std::unique_ptr<QObject> root = openWindow(engine);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "showDetail");
    QQuickItem *earlier = waitForShownItem(window, "feedbackLoadEarlier");
    QQuickItem *submission = waitForShownItem(window, "feedbackSubmissionBubble");
    ASSERT_TRUE(earlier && submission);
    QTest::qWait(100); // the header column has placed its rows
    // The button's origin is expressed in the coordinates of the submission, where a negative y
    // means above it.
    EXPECT_LT(earlier->mapToItem(submission, {0, 0}).y(), 0);

    // The notices object is shared by the process and may have shown others before; the spy starts
    // here, so it records only what this removal brings.
    QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
    QQuickItem *menu = waitForShownItem(window, "feedbackMenu");
    ASSERT_TRUE(menu);
    // The whole way is taken with real clicks, from the menu over its entry to the confirmation,
    // and each step waits for the item that the one before brings up.
    clickCentre(*window, menu);
    QQuickItem *entry = waitForShownItem(window, "feedbackRemoveEntry");
    ASSERT_TRUE(entry);
    clickCentre(*window, entry);
    QQuickItem *confirm = waitForShownItem(window, "confirmRemove");
    ASSERT_TRUE(confirm);
    clickCentre(*window, confirm);
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    // The signal's second argument is the text and its third the label of the action. Both are
    // compared through the localizations, so the check holds in whatever language is chosen.
    EXPECT_EQ(shown.last().at(1).toString(), L10n::feedbackRemovedSnack());
    EXPECT_EQ(shown.last().at(2).toString(), L10n::feedbackRemoveUndo());
    EXPECT_TRUE(FeedbackIdsStore::hiddenIds(AppScope::instance().prefs()).load().contains("c"));
    AppNotices::instance().runAction(AppNotices::instance().current());
    // The list screen was not opened here and the fake's page is empty, so no row can be looked
    // for; the undo shows in the id leaving the hidden ones.
    ASSERT_TRUE(waitFor([&] { return !FeedbackIdsStore::hiddenIds(AppScope::instance().prefs()).load().contains("c"); }));
}

// A row swiped to its end by a pointer stays open behind the question: Cancel or a click outside the question
// slides it back and keeps the thread, Remove takes the row away and offers the undo.
TEST_F(FeedbackViews, ASwipedRowStaysOpenUntilTheQuestionIsAnswered)
{
    repository.page = {thread("a", "general", "triaged", 60), thread("b", "feature_request", "new", 120)};
    QQmlEngine engine;
    std::unique_ptr<QObject> root = openWindow(engine);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "show", Q_ARG(QVariant, QStringLiteral("qrc:/qt/qml/Velmora/Feedback/MyFeedbackScreen.qml")));
    ASSERT_TRUE(waitFor([&] { return shownTopToBottom(window->contentItem(), "feedbackRow").size() == 2; }));
    // Looked up anew on each call, because the view may create and destroy its rows; a stored list
    // could hold rows that are gone.
    const auto rows = [&] { return shownTopToBottom(window->contentItem(), "feedbackRow"); };
    const auto swipe = [](QQuickItem *row, const char *what) {
        return row->property("swipe").value<QObject *>()->property(what);
    };
    const auto position = [&](QQuickItem *row) { return swipe(row, "position").toDouble(); };
    auto *dialog = findNamed(window, "feedbackRemoveDialog");
    ASSERT_TRUE(dialog);
    const auto hidden = [] { return FeedbackIdsStore::hiddenIds(AppScope::instance().prefs()).load(); };

    enum class Answer { Cancel, Outside, Remove };
    // The order matters: Cancel and Outside leave the row in place for the next round, while
    // Remove takes it away and so must come last.
    for (const Answer answer : {Answer::Cancel, Answer::Outside, Answer::Remove}) {
        SCOPED_TRACE(static_cast<int>(answer));
        QQuickItem *row = rows().front();
        // Eight tenths of the row's width to the left, far enough to open it fully; the fixed -1.0
        // below is the swipe position of a row open to that side.
        dragByPointer(row, QPointF(-row->width() * 0.8, 0));
        ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }));
        QTest::qWait(400); // a slide back would have ended by now
        EXPECT_DOUBLE_EQ(position(row), -1.0) << "the row stays open while the question is asked";
        switch (answer) {
        case Answer::Cancel:
            clickCentre(*window, waitForShownItem(window, "cancelRemove"));
            break;
        case Answer::Outside:
            // A point close to the lower left corner of the window, well away from the question in
            // the middle.
            QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(8, window->height() - 8));
            break;
        case Answer::Remove:
            clickCentre(*window, waitForShownItem(window, "confirmRemove"));
            break;
        }
        // `visible` stays true until the closing has ended, so the clicks that follow are not
        // caught by a dialog still on its way out.
        ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
        if (answer == Answer::Remove) {
            ASSERT_TRUE(waitFor([&] { return rows().size() == 1; }));
            EXPECT_TRUE(hidden().contains("a"));
            EXPECT_NE(AppNotices::instance().current(), 0);
        } else {
            // Presses that come while it slides back are harmless (the toolkit counts the row open until the
            // slide has ended).
            const auto settled = [&] { return position(row) == 0.0 && !swipe(row, "complete").toBool(); };
            // Clicks the row about every 8 ms until it has settled, at most 200 times, so that
            // some presses fall into the slide. None of them may open the thread, stop the slide
            // or remove the row.
            for (int i = 0; i < 200 && !settled(); ++i) {
                QTest::mouseClick(window, Qt::LeftButton, {}, row->mapToScene(QPointF(20, row->height() / 2)).toPoint());
                QTest::qWait(8);
            }
            EXPECT_TRUE(waitFor(settled)) << "the row slides back";
            // Hovered, it hides the removal background that now lies behind it.
            QTest::mouseMove(window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
            EXPECT_TRUE(waitFor([&] { return row->property("hovered").toBool(); }));
            auto *face = qobject_cast<QQuickItem *>(findNamed(row, "feedbackRowFace"));
            ASSERT_TRUE(face);
            // Fully opaque: with any transparency the removal background would shine through the
            // hovered row.
            EXPECT_EQ(face->property("color").value<QColor>().alpha(), 255);
            EXPECT_EQ(rows().size(), 2u);
            EXPECT_FALSE(hidden().contains("a"));
        }
    }
}

// A long thread opens at its end; a message sent from there glides the view to the new end instead of jumping,
// and a reply that a refresh brings while the user reads further up leaves the view where it is.
TEST_F(FeedbackViews, TheConversationGlidesToNewMessagesOnlyFromNearItsEnd)
{
    repository.one = thread("c", "general", "triaged", 6000);
    // Message 0 is 3000 seconds old and message 29 is 1260, so they are in order from oldest to
    // newest and all later than the thread itself.
    for (int i = 0; i < 30; ++i) {
        FeedbackMessage m = teamMessage(QStringLiteral("Message number %1 of a long conversation").arg(i), 3000 - i * 60);
        // The helper gives all its messages the id "m1"; here each row needs its own.
        m.id = QStringLiteral("m%1").arg(i);
        repository.messages.append(m);
    }
    QQmlEngine engine;
    std::unique_ptr<QObject> root = openWindow(engine);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "showDetail");
    auto *messages = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "feedbackMessages"));
    ASSERT_TRUE(messages);
    const auto y = [&] { return messages->property("contentY").toDouble(); };
    const auto atEnd = [&] { return messages->property("atYEnd").toBool(); };
    // The page has to open at the end by itself. The test does not scroll there, and the glide
    // below is measured from this position.
    ASSERT_TRUE(waitFor([&] { return messages->isVisible() && messages->property("count").toInt() == 30 && atEnd(); }));

    QList<double> seen;
    QTimer sampler;
    // Samples the scroll position every 10 ms, starting before the message is typed, so that the
    // first sample is the place from which the glide begins.
    QObject::connect(&sampler, &QTimer::timeout, [&] { seen.append(y()); });
    sampler.start(10);
    auto *field = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "feedbackReplyField"));
    clickCentre(*window, field);
    for (const char c : QByteArray("One more detail"))
        QTest::keyClick(window, c);
    clickCentre(*window, qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "feedbackSendMessage")));
    // 30 scripted messages and the one just sent. The pending row is enough to reach this count,
    // so the glide starts without waiting for the service.
    ASSERT_TRUE(waitFor([&] { return messages->property("count").toInt() == 31 && atEnd(); }));
    QTest::qWait(300);
    sampler.stop();
    const double start = seen.first(), end = y();
    ASSERT_GT(end, start);
    // A jump would leave samples only at the start and at the end. Those within one pixel of
    // either are left out, so what is counted is a view truly on its way.
    const auto between = std::count_if(seen.begin(), seen.end(), [&](double v) { return v > start + 1 && v < end - 1; });
    EXPECT_GE(between, 3) << "the view glides over several frames";

    // Scrolled up by far more than 80 pixels, a reply from a refresh does not move the view.
    messages->setProperty("contentY", end - 600);
    QTest::qWait(50);
    // Read back after the pause and not assumed to be end - 600, as the view may correct the
    // position it was given.
    const double readingAt = y();
    // The fake does not keep what is sent to it, so the copy is added by hand under the id it
    // answered with: 30 scripted messages gave "m31". With that id the refresh can match it to the
    // row already shown.
    repository.messages.append(teamMessage("One more detail", 1));
    repository.messages.last().id = "m31"; // the copy the service answered the send with
    repository.messages.append(teamMessage("A late reply from the team", 0));
    repository.messages.last().id = "late";
    QMetaObject::invokeMethod(findNamed(window, "feedbackThread"), "refresh");
    // 30 messages, the sent one and the late reply make 32; the sent one must be counted once and
    // not again as the service's copy.
    ASSERT_TRUE(waitFor([&] { return messages->property("count").toInt() == 32; }));
    QTest::qWait(300);
    // The pause before this gives an unwanted glide time to show; the view may be off by at most
    // one pixel from where the user was reading.
    EXPECT_NEAR(y(), readingAt, 1);
}
