/*
 * Drives the circles feature at two levels: view models on their own, and whole QML pages opened
 * in real windows, both talking to a fake circle service. A test seeds `service`, builds a model
 * or page, waits for the asynchronous load, then reads properties, signals or the requests logged
 * in `server`. Setting `service.fault` makes chosen requests fail from that moment on, so its
 * place among the steps decides what loads first. Theme, e-ink mode, accent, language, location
 * and blocked users are process-wide singletons, so a change made in a test reaches every model
 * and page alive at that time. Checks that something does not happen wait a short while first, to
 * give a late request the chance to show itself.
 */
#include "circles_fixture.h"

#include <QClipboard>
#include <cmath>
#include <QGuiApplication>
#include "l10n/localizations.h"

#include <QSignalSpy>
#include "core/theme/accent_notifier.h"
#include "core/theme/active_theme.h"
#include "features/circles/presentation/circle_view_models.h"
#include "features/community/moderation/blocked_users.h"
#include "features/lamps/domain/lamps.h"
#include "features/lamps/globe/lamp_globe.h"
#include "features/lamps/presentation/providers/lamps_providers.h"
#include "features/lamps/glyphs/lamps_night.h"
#include "shared/navigation/navigation_requests.h"
#include "shared/components/app_notices.h"
#include "support/catalogue_case.h"
#include "support/design_system_qml.h"
#include "support/find_named.h"
#include "support/pull_refresh.h"
#include "support/quick_items.h"
#include "support/screen_window.h"
#include "support/shot_directory.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

// These are declared by hand at global scope; inside the unnamed namespace below they would name
// different functions and fail to link.
void qml_register_types_Velmora_Circles();
void qml_register_types_Velmora_Community();
void qml_register_types_Velmora_Lamps();

namespace {
// A row without a name adds an empty string instead of being skipped, so the size of the list is
// also the number of rows.
QStringList rowNames(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &r : rows)
        out.append(r.toMap().value("name").toString());
    return out;
}
} // namespace

// Extends the shared fixture with what the screen tests repeat: opening a page, finding items by
// object name and shaping the fake circles' JSON.
class CircleScreens : public CirclesFixture
{
protected:
    CircleScreens()
    {
        // GoogleTest builds a new fixture object for each test, so the registration hangs on a
        // static local: the lambda runs for the first object only and later ones find it done.
        static const bool registered = [] {
            registerDesignSystemQml();
            qml_register_types_Velmora_Community();
            qml_register_types_Velmora_Lamps();
            qml_register_types_Velmora_Circles();
            return true;
        }();
        Q_UNUSED(registered);
    }
    using Shown = ShownScreen;
    // Turns a bare page name into its resource URL: "CircleScreen" becomes
    // qrc:/qt/qml/Velmora/Circles/CircleScreen.qml. The engine belongs to the caller and is
    // declared before the returned window, so that the window is destroyed first.
    static Shown show(QQmlEngine &engine, const char *screen, const QVariantMap &args, int width)
    {
        return showScreenWindow(engine, QStringLiteral("qrc:/qt/qml/Velmora/Circles/%1.qml").arg(QLatin1String(screen)), args, width);
    }
    // Gives null when nothing below the window's content has that name, and also when the object
    // found is not a visual item. Callers test the pointer or wait for visibility first.
    static QQuickItem *named(QQuickWindow *w, const char *name)
    {
        return qobject_cast<QQuickItem *>(findNamed(w->contentItem(), name));
    }
    // A missing item counts as not visible, so this can be polled before the page has created the
    // item. isVisible also turns false when an ancestor is hidden, which makes it a test of what
    // is really shown.
    static bool visibleNamed(QQuickWindow *w, const char *name)
    {
        QQuickItem *item = named(w, name);
        return item && item->isVisible();
    }
    static bool waitFor(const std::function<bool()> &done) { return waitUntil(done); }
    // The view's model: the one held by the nearest view above `item` that holds one.
    template <typename Model>
    static QObject *modelAbove(QQuickItem *item)
    {
        // Climbs the visual parents but searches the QObject children of each, since a model is
        // not a visual item. Looking at direct children only stops a high ancestor from answering
        // with a model that belongs to some other view.
        for (; item; item = item->parentItem())
            if (auto *model = item->findChild<Model *>(QString(), Qt::FindDirectChildrenOnly))
                return model;
        return nullptr;
    }
    // Sets one field of the circle's member at `index`.
    static void setMember(QJsonObject &circle, int index, const QString &key, const QJsonValue &value)
    {
        // JSON arrays and objects are values: toArray and toObject hand out copies. The changed
        // member therefore goes back into the list and the list back into the circle; without both
        // steps the service would still send the old member. The index must exist in the list.
        QJsonArray list = circle.value("members_list").toArray();
        QJsonObject member = list[index].toObject();
        member.insert(key, value);
        list[index] = member;
        circle.insert("members_list", list);
    }
    // A circle of 14: the user (lit), twelve others of whom some are lit, and one the user blocked.
    void roomyCircle()
    {
        // The reference points at the service's own circle, so the inserts below change what it
        // will send. It starts with 13 members, 6 of them lit, and the blocked reader added next
        // is a lit 14th.
        QJsonObject &c = service.addCircle("big", "Night owls", 13, 6);
        QJsonArray list = c.value("members_list").toArray();
        QJsonObject blocked = FakeCircleService::member("bad", "Troll", true, {{"country", "FR"}, {"line", "spam"}, {"line_id", "L9"}});
        list.append(blocked);
        // Position 2 holds the reader the tests open as "u2". It gets a line, a line id for hiding
        // it, and two kinds of answers of which "warm" is the user's own.
        QJsonObject lined = list[2].toObject();
        lined.insert("line", "Chapter 41 broke me");
        lined.insert("line_id", "L2");
        lined.insert("reactions", QJsonObject{{"warm", 1}, {"keep_going", 3}});
        lined.insert("my_reaction", "warm");
        list[2] = lined;
        c.insert("members_list", list);
        // Keeps the summary's count in step with the list: 14, the blocked reader included. The
        // filter chips are decided by this number, not by the rows that remain.
        c.insert("members", list.size());
        c.insert("requests", 2);
        // The two requests differ in the number of circles and in having a note, so both forms of
        // a request row can be seen.
        service.requests["big"] = QJsonArray{QJsonObject{{"user_id", "r1"}, {"nickname", "Mia"}, {"circles", 0}, {"note", "I read at night"}},
                                             QJsonObject{{"user_id", "r2"}, {"nickname", "Leo"}, {"circles", 2}}};
        // The block is recorded on the client, not in the service, which goes on sending Troll.
        // Leaving the reader out is thus the models' own work.
        BlockedUsers::instance().block("bad", "Troll");
    }
};

TEST(CircleRules, MiniLampsAndMemberOrder)
{
    // At most 14 lamps are drawn and the lit ones are scaled to that number. A circle of 3 stays
    // below the limit, so its 3 lit lamps are shown as they are.
    const QList<bool> big = circleMiniLamps(40, 10);
    EXPECT_EQ(big.size(), 14);
    EXPECT_EQ(big.count(true), 4) << "10 x 14 / 40 = 3.5 rounds away from zero";
    EXPECT_EQ(circleMiniLamps(3, 3).count(true), 3);
    EXPECT_TRUE(circleMiniLamps(0, 0).isEmpty());

    // An empty hour leaves litAt unset, which allows a member who is lit but has no known time.
    const auto member = [](const char *id, bool lit, std::optional<int> hour, bool me = false) {
        CircleMember m;
        m.userId = id;
        m.lit = lit;
        m.me = me;
        if (hour)
            m.litAt = QDateTime(QDate(2026, 1, 15), QTime(*hour, 0));
        return m;
    };
    // The input is out of order on purpose. The user comes first though unlit, then the lit ones
    // from latest to earliest (21 before 8), then the lit one without a time, then the unlit.
    // "blocked", lit at 23, would lead the lit readers if it were not removed.
    const QList<CircleMember> sorted = visibleCircleMembers(
        {member("early", true, 8), member("unlit", false, std::nullopt), member("me", false, std::nullopt, true),
         member("late", true, 21), member("blocked", true, 23), member("timeless", true, std::nullopt)},
        {"blocked"});
    QStringList ids;
    for (const CircleMember &m : sorted)
        ids << m.userId;
    EXPECT_EQ(ids, (QStringList{"me", "late", "early", "timeless", "unlit"}));
}

TEST_F(CircleScreens, HeaderCountsFiltersAndBlockedReaders)
{
    roomyCircle();
    CircleScreenModel model;
    // Setting the id starts the fetch; until `loaded` turns true the rows and labels have no
    // circle behind them.
    model.setCircleId("big");
    ASSERT_TRUE(waitFor([&] { return model.loaded(); }));
    const QStringList names = rowNames(model.rows());
    // 14 members sent, less the blocked one.
    EXPECT_EQ(names.size(), 13);
    EXPECT_FALSE(names.contains("Troll")) << "blocked readers vanish from rows";
    EXPECT_EQ(names.first(), "You");
    EXPECT_EQ(model.header(), "6 of 13 lit tonight") << "and from the counts";
    EXPECT_TRUE(model.showFilters()) << "14 members in the summary";
    // Lit and Not yet split the visible rows without overlap: 6 + 7 = 13. With lines cuts across
    // that split, so it does not enter the sum.
    EXPECT_EQ(model.filterLabels(), (QStringList{"All · 13", "Lit · 6", "With lines · 1", "Not yet · 7"}));
    for (const QVariant &lamp : model.globeLamps())
        EXPECT_NE(lamp.toMap().value("label"), "Troll");
    // Three readers chose "keep_going" and one "warm", so the larger count leads and the user's
    // own answer sits second, where the next check looks for its mark.
    const QVariantMap lined = model.rows().at(2).toMap();
    EXPECT_EQ(lined.value("chips").toList().first().toMap().value("label"), "Keep going · 3") << "most answers first";
    EXPECT_TRUE(lined.value("chips").toList().at(1).toMap().value("mine").toBool());

    // Hiding goes by the id of the line, not of the reader, and through the shared Circles object.
    // The label is read in the very next statement, so the model has to recount without waiting
    // for a fetch.
    Circles::instance().hideLine("L2");
    EXPECT_EQ(model.filterLabels().at(2), "With lines · 0") << "a hidden line does not count";
    model.setFilter(CircleScreenModel::Lines);
    EXPECT_TRUE(model.rows().isEmpty());
    // The same 7 the label promised, now counted as rows, so label and filter must follow one
    // rule.
    model.setFilter(CircleScreenModel::NotYet);
    EXPECT_EQ(model.rows().size(), 7);
    EXPECT_TRUE(model.requestsBanner());
    EXPECT_EQ(model.requestsText(), "2 readers asking to join");
}

TEST_F(CircleScreens, AllLitTwelveMembersAndSparks)
{
    // Three sizes for three borders: two of two lit earns the special sentence, a single reader
    // does not even when lit, and twelve members still get no filter chips.
    service.addCircle("two", "Pair", 2, 2);
    service.addCircle("solo", "Solo", 1, 1);
    service.addCircle("dozen", "Dozen", 12, 3);
    CircleScreenModel two, solo, dozen;
    two.setCircleId("two");
    solo.setCircleId("solo");
    dozen.setCircleId("dozen");
    ASSERT_TRUE(waitFor([&] { return two.loaded() && solo.loaded() && dozen.loaded(); }));
    EXPECT_EQ(two.header(), "Every lamp is lit tonight");
    EXPECT_EQ(solo.header(), "1 of 1 lit tonight");
    EXPECT_FALSE(dozen.showFilters()) << "12 members: no chips";
    EXPECT_EQ(dozen.sparksText(), "Tonight · 3 sparks left");

    // `busy` has to be true as soon as the call returns, because it is what makes the second call
    // a no-op while the first request is on its way.
    dozen.spark("u5");
    EXPECT_TRUE(dozen.busy());
    dozen.spark("u6");
    // Waiting for both parts matters: the text must have gone from 3 sparks to 2 and the action
    // must have ended before the requests are counted.
    ASSERT_TRUE(waitFor([&] { return !dozen.busy() && dozen.sparksText() == "Tonight · 2 sparks left"; }));
    // Counts the requests themselves. The text alone could not tell a second spark that was never
    // sent from one that the service refused.
    int sparks = 0;
    for (const FakeHttpRequest &r : server.requests())
        sparks += r.path.contains("/spark/") ? 1 : 0;
    EXPECT_EQ(sparks, 1) << "a second spark while the first runs does nothing";
    // Rows are handed out as copies, so they are read again after the action. The reader is looked
    // up by id because a row's position depends on who is lit.
    QVariantMap sparked;
    for (const QVariant &r : dozen.rows())
        if (r.toMap().value("userId") == "u5")
            sparked = r.toMap();
    EXPECT_TRUE(sparked.value("sparked").toBool());
}

TEST_F(CircleScreens, MemberSheetOffersWhatTheRoleAllows)
{
    // The reader at position 1 becomes a mod with a line id but no line text, so the offer for
    // removing a line can be told apart from merely having an id.
    QJsonObject &c = service.addCircle("m", "Mods", 4, 2);
    QJsonArray list = c.value("members_list").toArray();
    QJsonObject mod = list[1].toObject();
    mod.insert("role", "mod");
    mod.insert("line_id", "L1");
    list[1] = mod;
    c.insert("members_list", list);
    CircleScreenModel model;
    model.setCircleId("m");
    ASSERT_TRUE(waitFor([&] { return model.loaded(); }));
    const QVariantMap ofMod = model.memberOffer("u1");
    EXPECT_TRUE(ofMod.value("mod").toBool()) << "an owner has power over a mod";
    EXPECT_TRUE(ofMod.value("role").toBool());
    EXPECT_EQ(ofMod.value("roleLabel"), "Remove mod role");
    EXPECT_FALSE(ofMod.value("removeLine").toBool()) << "a line id without a line";
    EXPECT_TRUE(ofMod.value("hide").toBool());
    EXPECT_EQ(ofMod.value("words").toList().size(), 4) << "a lit lamp takes answers";
    // The reader is lit already, so the sheet offers answers in place of a spark.
    EXPECT_FALSE(ofMod.value("spark").toBool());
    EXPECT_TRUE(model.memberOffer("me").isEmpty()) << "never the user's own";

    // The spy is connected before the first action, so no result can slip by. Its first argument
    // says whether the action succeeded.
    QSignalSpy done(&model, &CircleScreenModel::memberActionFinished);
    // The action and its detail travel in one string: what follows the colon is the wire word that
    // must appear in the request's body.
    model.memberAction("u1", "word:same_book");
    ASSERT_TRUE(done.wait(kPatienceMs));
    EXPECT_TRUE(done.last().at(0).toBool());
    EXPECT_EQ(server.requests().last().json().toObject().value("word"), "same_book");
    // "role" is a switch: as the reader is a mod now, the request asks for "member".
    model.memberAction("u1", "role");
    ASSERT_TRUE(done.wait(kPatienceMs));
    EXPECT_EQ(server.requests().last().json().toObject().value("role"), "member");
    // Returning nullopt lets the fake service answer as usual. Only paths that contain "/remove"
    // get the 403, and the ban below runs into it.
    service.fault = [](const FakeHttpRequest &r) -> std::optional<FakeHttpReply> {
        if (r.path.contains("/remove"))
            return FakeHttpReply::json(QJsonObject{{"detail", "nope"}}, 403);
        return std::nullopt;
    };
    model.memberAction("u2", "ban");
    ASSERT_TRUE(done.wait(kPatienceMs));
    EXPECT_FALSE(done.last().at(0).toBool()) << "a refused action ends false";
}

// The member sheet draws the member's lamp with its glow whatever the e-ink switch says.
TEST_F(CircleScreens, TheMemberSheetsLampIgnoresEink)
{
    roomyCircle();
    // Switched on before the page is made, so rows and sheet are both built in e-ink mode and the
    // difference checked below cannot come from the moment of the switch.
    AppEinkModeNotifier::instance().setEnabled(true);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "CircleScreen", {{"circleId", "big"}}, 800);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "circleHeader"); }));
    // QML functions take their untyped parameters as QVariant, so the string has to be wrapped; a
    // plain QString argument would not match the signature.
    QMetaObject::invokeMethod(s.root->property("page").value<QObject *>(), "openMember", Q_ARG(QVariant, QStringLiteral("u2")));
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "memberSheetLamp"); }));
    EXPECT_FALSE(named(s.window, "memberSheetLamp")->property("eink").toBool());
    EXPECT_TRUE(named(s.window, "memberLamp")->property("eink").toBool()) << "the rows follow the switch";
    // The switch is process-wide and would otherwise carry over into the tests that follow.
    AppEinkModeNotifier::instance().setEnabled(false);
}

TEST_F(CircleScreens, FindDebounceJoinAndPreviewByCode)
{
    // The user has joined neither circle. The two modes lead to different ways in: the open one is
    // entered from the list, the other is reached further down through its invite code.
    service.addCircle("open1", "Open owls", 3, 1, false, "open");
    service.addCircle("ask1", "Quiet larks", 3, 1, false, "request");
    auto clock = std::chrono::steady_clock::now();
    CircleFindModel find;
    ASSERT_TRUE(waitFor([&] { return find.loaded(); }));
    EXPECT_EQ(find.results().size(), 2);
    // Forgets the search the model ran when it was made, so that only searches caused by typing
    // are counted.
    server.clearRequests();
    // The second text replaces the first before the pause has run out. One search goes out, with
    // the blanks trimmed: " ow " is asked as "ow".
    find.setSearchText("o");
    find.setSearchText(" ow ");
    EXPECT_TRUE(waitFor([&] { return server.requestCount() >= 1 && find.loaded(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - clock, std::chrono::milliseconds(CircleFindModel::kSearchPauseMs));
    // A wrongly sent second search would come a little later, so the count waits for it.
    QTest::qWait(50);
    int searches = 0;
    for (const FakeHttpRequest &r : server.requests())
        searches += r.path == "/circles/discover" ? 1 : 0;
    EXPECT_EQ(searches, 1) << "two quick keys search once";
    EXPECT_EQ(find.query(), "ow");
    QSignalSpy opened(&find, &CircleFindModel::openCircle);
    QSignalSpy previewed(&find, &CircleFindModel::openPreview);
    find.join("open1");
    // Joining an open circle leads straight into it, and by then the service must already list the
    // user as a member.
    ASSERT_TRUE(opened.wait(kPatienceMs));
    EXPECT_TRUE(service.isMember("open1", "me"));

    CirclePreviewModel preview;
    // The service's codes are "code-" followed by the circle's id. Although this circle takes
    // members by request, the code lets the user join directly, through the invite path instead of
    // the circle's own.
    preview.setCode("code-ask1");
    ASSERT_TRUE(waitFor([&] { return preview.loaded(); }));
    EXPECT_FALSE(preview.view().value("showNote").toBool()) << "by code: no note, whatever the mode";
    EXPECT_EQ(preview.view().value("primaryLabel"), "Join the circle");
    QSignalSpy entered(&preview, &CirclePreviewModel::openCircle);
    preview.join(QString());
    ASSERT_TRUE(entered.wait(kPatienceMs));
    EXPECT_EQ(server.requests().last().path, "/circles/invite/code-ask1/join");
}

TEST_F(CircleScreens, FormDefaultsAndEntryLine)
{
    CircleFormModel form;
    EXPECT_FALSE(form.canSave());
    // A name of blanks only does not count as a name, although a name with text in it keeps its
    // outer blanks when sent.
    form.setName("   ");
    EXPECT_FALSE(form.canSave());
    form.setName(" Owls ");
    EXPECT_EQ(form.saveLabel(), "Create circle");
    QSignalSpy saved(&form, &CircleFormModel::saved);
    form.save();
    ASSERT_TRUE(saved.wait(kPatienceMs));
    const QJsonObject body = server.requests().last().json().toObject();
    // Nothing but the name was set, so mode and size are the form's defaults. They match the ones
    // a circle's JSON falls back to when it leaves them out.
    EXPECT_EQ(body.value("mode"), "request");
    EXPECT_EQ(body.value("max_members").toInt(), 50);
    EXPECT_EQ(body.value("name"), " Owls ") << "sent as typed";

    // Starts again from no circles, in the store as well as in its order, so that the count of two
    // below is exact.
    service.circles.clear();
    service.order.clear();
    service.addCircle("a", "A", 3, 1);
    service.addCircle("b", "B", 4, 2);
    MyCirclesModel mine;
    ASSERT_TRUE(waitFor([&] { return mine.count() == 2; }));
    // The lit readers are added up over all circles: 1 + 2 = 3.
    EXPECT_EQ(mine.entryLine(), "2 circles · 3 lit tonight");
    // Signing out empties the list, and the line goes back to the words for a reader without
    // circles.
    signOut();
    ASSERT_TRUE(waitFor([&] { return mine.count() == 0; }));
    EXPECT_EQ(mine.entryLine(), "Read apart, lit together");

    // The entry's words follow a language chosen while the community page stays in the stack.
    QSignalSpy changed(&mine, &MyCirclesModel::changed);
    // Picks a language that differs from the present one: with "fr" already chosen, setting it
    // again would be no change to signal.
    const QString before = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(before == QStringLiteral("fr") ? QStringLiteral("de")
                                                                                      : QStringLiteral("fr"));
    EXPECT_GE(changed.count(), 1);
    // The chosen language belongs to the whole process, so the earlier one is put back.
    CurrentLocalizations::instance().setChosenLanguage(before);
}

// Every view of the user's circles shows one value: one request however many watch, one again after an
// invalidation, and a fresh one once the last view is gone.
TEST_F(CircleScreens, TheUsersCirclesAreAskedForOnceForAllTheirViews)
{
    service.circles.clear();
    service.order.clear();
    service.addCircle("a", "A", 3, 1);
    // Matches the exact path, so that searches and single circles, whose paths only begin the same
    // way, are not counted.
    const auto asked = [&] {
        int n = 0;
        for (const FakeHttpRequest &r : server.requests())
            n += r.method == "GET" && r.path == "/circles" ? 1 : 0;
        return n;
    };
    // Requests from the setup may already be in the log, so each check below works with the
    // difference from this count.
    const int before = asked();
    {
        // The inner scope ends the life of all three models together, which is what the last part
        // of the test depends on.
        MyCirclesModel first;
        MyCirclesModel second;
        ASSERT_TRUE(waitFor([&] { return first.count() == 1 && second.count() == 1; }));
        // This one is made after the value arrived. Its count is read without any wait, so it must
        // come from the shared value and not from a request of its own.
        MyCirclesModel third;
        EXPECT_EQ(third.count(), 1) << "a view made later shows the value at once";
        QTest::qWait(100);
        EXPECT_EQ(asked() - before, 1);

        // A change in the service does not reach the models by itself; they ask again only once
        // the shared value is declared stale.
        service.addCircle("b", "B", 4, 2);
        Circles::instance().invalidateMyCircles();
        ASSERT_TRUE(waitFor([&] { return first.count() == 2 && third.count() == 2; }));
        QTest::qWait(100);
        EXPECT_EQ(asked() - before, 2) << "one request for the three views";
    }
    MyCirclesModel later;
    // Read before the event loop runs again. Had the old value outlived its views, this model
    // would be loaded from the start, as the third one above was.
    EXPECT_FALSE(later.loaded()) << "the last view took the value with it";
    ASSERT_TRUE(waitFor([&] { return later.count() == 2; }));
    EXPECT_EQ(asked() - before, 3);
}

TEST_F(CircleScreens, Screenshots)
{
    roomyCircle();
    service.addCircle("open1", "Open owls", 5, 2, false, "open");
    const QString shots = shotDirectory("VELMORA_CIRCLES_SHOTS", "circles-shots");
    // One page to photograph: the QML page to open, the word for it in the file name, its
    // arguments, and the object name whose visibility shows that the page has its data.
    struct Page {
        const char *screen;
        const char *name;
        QVariantMap args;
        const char *ready;
    };
    const QList<Page> pages{{"CircleScreen", "circle", {{"circleId", "big"}}, "circleHeader"},
                            {"CircleFindScreen", "find", {}, "findRow_open1"},
                            {"CirclePreviewScreen", "preview", {{"code", "code-open1"}}, "previewName"},
                            {"CircleFindScreen", "form", {{"start", true}}, "circleSave"}};
    for (const int width : {420, 800, 1400}) {
        for (const Page &p : pages) {
            // A new engine and window for each page and width, so that nothing is carried from one
            // picture to the next. Three widths and four pages make twelve windows.
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            Shown s = show(engine, p.screen, p.args, width);
            ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, p.ready); })) << p.name;
            saveThemeShots(*s.window, shots, "circles", QString::fromLatin1(p.name), width);
            // E-ink is not among the theme shots, so it gets a picture of its own, such as
            // circles-find-420-eink.png. The wait gives the page time to draw itself in the new
            // look.
            AppEinkModeNotifier::instance().setEnabled(true);
            QTest::qWait(200);
            saveShot(*s.window, QStringLiteral("%1/circles-%2-%3-eink.png").arg(shots, QLatin1String(p.name)).arg(width));
            AppEinkModeNotifier::instance().setEnabled(false);
        }
    }
    // The lamps screen's circle parts (in its night look) and the community feed's card (in the application's),
    // one above the other as their hosts place them.
    for (const int width : {420, 800}) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // These parts are not pages, so a small host is written here as text. The night background
        // goes behind the two lamp parts only; the entry card stands on the application's own.
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Lamps
import Velmora.Circles
ApplicationWindow {
    color: AppColors.background
    Column {
        width: parent.width
        Rectangle {
            width: parent.width; height: night.height + 40
            color: LampsNight.background
            Column {
                id: night
                x: 20; y: 20; width: parent.width - 40; spacing: 16
                LampLineComposer { width: parent.width }
                CirclesLampSection { width: parent.width }
            }
        }
        CirclesEntryCard { width: parent.width; y: 16 }
    }
}
)", QUrl(QStringLiteral("qrc:/test/CircleParts.qml")));
        // Declared after the engine and the component, so the window is destroyed before both. A
        // null root means the text did not compile, and the component's message says why.
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        window->resize(width, 900);
        window->show();
        // A window that has not been exposed draws nothing, so the pictures have to wait for it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        // Both parts have to be there, since each fetches its own data and either may be the last
        // to show.
        ASSERT_TRUE(waitFor([&] { return visibleNamed(window, "lineLeave") && visibleNamed(window, "sectionCircle_big"); }));
        saveThemeShots(*window, shots, "circles", "lamp-parts", width);
    }
    // The member sheet over the circle screen.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Sheet, menu and requests each get their own window, so none of them lies over another in the
    // pictures.
    Shown s = show(engine, "CircleScreen", {{"circleId", "big"}}, 800);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "circleHeader"); }));
    QMetaObject::invokeMethod(s.root->property("page").value<QObject *>(), "openMember", Q_ARG(QVariant, QStringLiteral("u2")));
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "memberBlock"); }));
    saveThemeShots(*s.window, shots, "circles", "member-sheet", 800, 400);
    Shown m = show(engine, "CircleScreen", {{"circleId", "big"}}, 800);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(m.window, "circleHeader"); }));
    QMetaObject::invokeMethod(m.root->property("page").value<QObject *>(), "openMenu");
    ASSERT_TRUE(waitFor([&] { return visibleNamed(m.window, "menuLeave"); }));
    saveThemeShots(*m.window, shots, "circles", "menu", 800, 400);
    Shown r = show(engine, "CircleScreen", {{"circleId", "big"}}, 800);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(r.window, "circleHeader"); }));
    QMetaObject::invokeMethod(r.root->property("page").value<QObject *>(), "openRequests");
    ASSERT_TRUE(waitFor([&] { return visibleNamed(r.window, "welcome_r1"); }));
    saveThemeShots(*r.window, shots, "circles", "requests", 800, 400);
}

TEST_F(CircleScreens, NightLookWhateverTheApplicationsTheme)
{
    service.addCircle("open1", "Open owls", 5, 2, false, "open");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // Puts a night page and an ordinary card in one window, so a single change of theme can be
    // checked on both at once. The page is exposed as `page` because a Loader creates it.
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Circles
ApplicationWindow {
    width: 800; height: 900
    color: AppColors.background
    property alias page: loader.item
    Loader { id: loader; width: parent.width; height: 700 }
    Component.onCompleted: loader.setSource("qrc:/qt/qml/Velmora/Circles/CircleFindScreen.qml", { args: {} })
    CirclesEntryCard { y: 720; width: parent.width }
}
)", QUrl(QStringLiteral("qrc:/test/NightAndCard.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    ASSERT_TRUE(waitFor([&] { return visibleNamed(window, "findRow_open1") && visibleNamed(window, "circlesEntryCard"); }));
    QObject *page = root->property("page").value<QObject *>();
    QObject *card = named(window, "circlesEntryCard");
    // Reads the colour by property name, which works for the page and the card alike without
    // knowing their C++ types.
    const auto colour = [](QObject *o) { return o->property("color").value<QColor>(); };
    const ActiveTheme &theme = ActiveTheme::instance();
    // The colours on show can trail behind the chosen theme, so nothing is compared until the two
    // agree.
    const auto settle = [&theme] { return waitUntil([&theme] { return theme.shownColors() == theme.theme().colors; }); };

    // The decisive case: with the application in light colours the page must still show the dark
    // palette, while the card beside it turns light.
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    ASSERT_TRUE(settle());
    EXPECT_EQ(colour(page), AppColors::dark().background);
    EXPECT_EQ(page->property("colors").value<QObject *>()->property("text").value<QColor>(), AppColors::dark().text);
    EXPECT_EQ(colour(card), AppColors::light().surface); // the feed's card keeps the application's look

    // A new accent reaches the night screen at once.
    AppAccentNotifier::instance().setAccent(AccentChoice::fromPreset(AppAccent::ocean));
    EXPECT_EQ(page->property("colors").value<QObject *>()->property("accent").value<QColor>(), appAccentColor(AppAccent::ocean));

    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    ASSERT_TRUE(settle());
    EXPECT_EQ(colour(page), theme.shownColors().background);
    EXPECT_EQ(colour(card), theme.shownColors().surface);
    // E-ink overrides the night look too, in light mode as well as in dark. There is no settling
    // step here, so the colours must have changed by the time the setter returns.
    for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        AppEinkModeNotifier::instance().setEnabled(true);
        EXPECT_EQ(colour(page), AppColors::eink().background);
        EXPECT_EQ(colour(card), AppColors::eink().surface);
        AppEinkModeNotifier::instance().setEnabled(false);
    }
    AppAccentNotifier::instance().setAccent(AccentChoice::fromPreset(AppAccent::gold));
}

TEST_F(CircleScreens, LineComposerChoosesCirclesAndMarksTheDay)
{
    service.addCircle("a", "Alpha");
    service.addCircle("b", "Beta");
    service.addCircle("c", "Gamma");
    LampLineComposerModel line;
    ASSERT_TRUE(waitFor([&] { return line.shown(); }));
    // The composer starts with every circle chosen, so sending to all needs no tap and the toggles
    // below take circles away.
    EXPECT_EQ(line.selected(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(line.circles().size(), 3);
    line.setText("   ");
    EXPECT_FALSE(line.canSend()) << "blanks only";
    line.setText("  a warm night 🌙 ");
    // Two blanks, twelve characters of text, a blank, the moon and a final blank make 17. The
    // blanks count, and the moon counts once although a QString stores it in two units.
    EXPECT_EQ(line.counter(), "17/140") << "the moon counts once";
    for (const char *id : {"a", "b", "c"})
        line.toggle(id);
    EXPECT_FALSE(line.canSend()) << "no circle chosen";
    // Chosen anew as "c", then "a". The request must list them in that order, not in the order of
    // the circles.
    line.toggle("c");
    line.toggle("a");
    line.send();
    // The card shows the text without its outer blanks, while the request below carries them as
    // typed.
    ASSERT_TRUE(waitFor([&] { return line.posted() == "a warm night 🌙"; }));
    const QJsonObject body = server.requests().last().json().toObject();
    EXPECT_EQ(body.value("text"), "  a warm night 🌙 ") << "sent as typed";
    EXPECT_EQ(body.value("circle_ids").toArray(), (QJsonArray{"c", "a"}));
    EXPECT_TRUE(line.shown()) << "the posted card stays while this composer lives";
    // A second composer on the same day learns that a line was posted and hides itself, unlike the
    // first, which keeps showing what it sent.
    LampLineComposerModel later;
    QTest::qWait(50);
    // This wait only gives the composer time; the expectation after it decides, and reports, the
    // result.
    settleUntil([&] { return !(later.shown()); });
    EXPECT_FALSE(later.shown()) << "the same day, the composer is gone";
}

// The circle's menu, its join requests and its report are opened from the circle screen itself, outside the
// night look, so they wear the application's colours; the member sheet is opened inside it and stays at night.
TEST_F(CircleScreens, MenuAndRequestsInTheApplicationsColoursMemberSheetAtNight)
{
    roomyCircle();
    const ActiveTheme &theme = ActiveTheme::instance();
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    // The checks below compare with fixed light colours, so the change of theme has to be complete
    // before a page is opened.
    ASSERT_TRUE(waitUntil([&theme] { return theme.shownColors() == theme.theme().colors; }));
    const AppColors light = AppColors::light();
    const LampsNight night;
    // If the two surfaces were equal, the fill checks below would pass in either look and prove
    // nothing.
    ASSERT_NE(light.surface, night.surface());
    // The popup that holds an item, by its fill.
    const auto sheetFill = [](QQuickItem *item) {
        // A popup is not a visual item and so never appears among the visual parents. It is found
        // as the QObject parent of one of them, recognised by its fillColor. Without one the
        // result is an invalid colour, which matches none of the expected fills.
        for (QQuickItem *up = item; up; up = up->parentItem())
            if (QObject *popup = up->parent(); popup && popup->property("fillColor").isValid())
                return popup->property("fillColor").value<QColor>();
        return QColor();
    };
    // Takes the first child of the button's content that has text, which skips icons and spacers.
    const auto textColour = [](QQuickItem *button) {
        for (QQuickItem *child : button->property("contentItem").value<QQuickItem *>()->childItems())
            if (!child->property("text").toString().isEmpty())
                return child->property("color").value<QColor>();
        return QColor();
    };
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // One way of opening something over the circle screen. An invalid `arg` stands for a function
    // without a parameter.
    struct Case {
        const char *open;
        QVariant arg;
        const char *ready;
        QColor fill;
    };
    // The report sheet sits on the page background of the theme it is opened in.
    for (const Case &c : {Case{"openMenu", {}, "menuLeave", light.surface}, Case{"openRequests", {}, "welcome_r1", light.surface},
                          Case{"carryOutMenu", QStringLiteral("report"), "sendReport", light.background},
                          Case{"openMember", QStringLiteral("u2"), "memberBlock", night.surface()}}) {
        // Each case opens a window of its own, so only the popup under test can hold the item that
        // is looked up.
        Shown s = show(engine, "CircleScreen", {{"circleId", "big"}}, 800);
        ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "circleHeader"); }));
        QObject *page = s.root->property("page").value<QObject *>();
        // The call is matched by the number of its arguments, so a function without a parameter
        // needs a call without one.
        if (c.arg.isValid())
            QMetaObject::invokeMethod(page, c.open, Q_ARG(QVariant, c.arg));
        else
            QMetaObject::invokeMethod(page, c.open);
        ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, c.ready); })) << c.open;
        EXPECT_EQ(sheetFill(named(s.window, c.ready)), c.fill) << c.ready;
        // Wrapped in a std::string to compare the letters; two char pointers would be compared by
        // address.
        if (std::string(c.ready) == "menuLeave") {
            EXPECT_EQ(textColour(named(s.window, "menuEdit")), light.text);
        }
    }
    // Leaves the process in the dark theme with its colours settled, so later tests do not start
    // in the middle of a change.
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    ASSERT_TRUE(waitUntil([&theme] { return theme.shownColors() == theme.theme().colors; }));
}

// The circle screen's controls as the night look draws them: its buttons read as the catalogue writes them (the
// control style would put them in capitals), the member sheet's answers sit in cells 3.4 times as wide as high
// with its small buttons centred under them, the requests sheet decides through an outlined close mark and an
// accent-filled check mark that name themselves, and Find a circle searches in a rounded field on the surface.
TEST_F(CircleScreens, ControlsDrawnInTheNightLook)
{
    roomyCircle();
    service.addCircle("open1", "Open owls", 5, 2, false, "open");
    const LampsNight night;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    {
        Shown s = show(engine, "CircleScreen", {{"circleId", "big"}}, 800);
        ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "circleHeader"); }));
        QObject *page = s.root->property("page").value<QObject *>();
        QMetaObject::invokeMethod(page, "carryOutMenu", Q_ARG(QVariant, QStringLiteral("leave")));
        // Searched from the page as a plain object, because a dialog is a popup and not an item
        // that `named` could return.
        QObject *dialog = findNamed(page, "circleLeaveDialog");
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }));
        int buttons = 0;
        for (QObject *child : dialog->findChildren<QObject *>()) {
            // The buttons are recognised by class name, as their C++ class has no public header.
            // Those without text have no wording to check and are passed over.
            if (!child->inherits("QQuickAbstractButton") || child->property("text").toString().isEmpty())
                continue;
            ++buttons;
            EXPECT_TRUE(readsAsWritten(child)) << child->property("text").toString().toStdString();
        }
        EXPECT_EQ(buttons, 2) << "Cancel and Leave";
        // The dialog has to be gone before the member sheet opens, or the two would lie over each
        // other.
        QMetaObject::invokeMethod(dialog, "close");
        ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));

        QMetaObject::invokeMethod(page, "openMember", Q_ARG(QVariant, QStringLiteral("u2")));
        ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "memberBlock"); }));
        QQuickItem *words = named(s.window, "memberWords");
        ASSERT_TRUE(words && words->isVisible());
        QList<QQuickItem *> cells;
        // Children that are not answer cells, such as the repeater that makes them, are kept out
        // by the name.
        for (QQuickItem *cell : words->childItems())
            if (cell->objectName().startsWith("word_"))
                cells << cell;
        ASSERT_EQ(cells.size(), 4);
        // Before the first layout a cell has no height; the result is then 0, which is never taken
        // for 3.4.
        const auto ratio = [](QQuickItem *cell) { return cell->height() > 0 ? cell->width() / cell->height() : 0.0; };
        // The small buttons' row is centred under the answers, as narrow as its buttons.
        const auto quietRow = [&] {
            QRectF row;
            // Joins the rectangles of the visible buttons into one. A hidden button adds nothing,
            // so the width and the centre are those of what the reader sees.
            for (const char *name : {"memberHide", "memberBlock", "memberReport"})
                if (QQuickItem *button = named(s.window, name); button && button->isVisible())
                    row |= button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            return row;
        };
        // Uses scene coordinates like the row above, because the two sit under different parents
        // and their own x values cannot be compared.
        const auto answers = [&] { return words->mapRectToScene(QRectF(0, 0, words->width(), words->height())); };
        // The sheet comes in and lays itself out first.
        settleUntil([&] {
            return std::abs(ratio(cells.first()) - 3.4) < 0.1 && std::abs(quietRow().center().x() - answers().center().x()) < 1;
        });
        for (QQuickItem *cell : cells)
            EXPECT_NEAR(ratio(cell), 3.4, 0.1) << cell->objectName().toStdString();
        // Being centred is not enough: a row stretched over the full width would be centred as
        // well. It has to be at least 20 narrower than the answers.
        EXPECT_LT(quietRow().width(), answers().width() - 20);
        EXPECT_NEAR(quietRow().center().x(), answers().center().x(), 1.0);
    }
    {
        Shown s = show(engine, "CircleScreen", {{"circleId", "big"}}, 800);
        ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "circleHeader"); }));
        QMetaObject::invokeMethod(s.root->property("page").value<QObject *>(), "openRequests");
        ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "welcome_r1"); }));
        // Reads the name of the icon inside a button; an empty result means that the button draws
        // no icon.
        const auto mark = [](QQuickItem *button) {
            for (QQuickItem *child : button->property("contentItem").value<QQuickItem *>()->childItems())
                if (!child->property("name").toString().isEmpty())
                    return child->property("name").toString();
            return QString();
        };
        QQuickItem *decline = named(s.window, "decline_r1");
        QQuickItem *welcome = named(s.window, "welcome_r1");
        ASSERT_TRUE(decline && welcome);
        EXPECT_EQ(mark(decline), "close");
        EXPECT_EQ(mark(welcome), "check");
        EXPECT_EQ(decline->property("text").toString(), QString()) << "a mark, not a text glyph";
        EXPECT_EQ(decline->property("tip").toString(), "Not this time");
        EXPECT_EQ(welcome->property("tip").toString(), "Welcome in");
        QObject *declineBack = decline->property("background").value<QObject *>();
        QObject *welcomeBack = welcome->property("background").value<QObject *>();
        // A fully transparent fill with a border 1 wide makes the outline; the welcome button is
        // told apart by its solid accent.
        EXPECT_EQ(declineBack->property("color").value<QColor>().alpha(), 0) << "outlined";
        EXPECT_EQ(declineBack->property("border").value<QObject *>()->property("width").toReal(), 1.0);
        EXPECT_EQ(welcomeBack->property("color").value<QColor>(), night.accent()) << "filled in the accent";
    }
    {
        Shown s = show(engine, "CircleFindScreen", {}, 800);
        ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "findRow_open1"); }));
        QQuickItem *search = named(s.window, "findSearch");
        ASSERT_TRUE(search);
        QObject *field = search->property("background").value<QObject *>();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->property("color").value<QColor>(), night.surface());
        // A radius of half the height or more turns the short sides into half circles.
        EXPECT_GE(field->property("radius").toReal(), search->height() / 2) << "rounded at its ends";
    }
    // A circle that does not load offers Retry as the catalogue writes it.
    service.fault = [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); };
    Shown s = show(engine, "CircleScreen", {{"circleId", "big"}}, 800);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "circleRetry"); }));
    EXPECT_TRUE(readsAsWritten(named(s.window, "circleRetry")));
}

// Coming back from the edit page the circle screen opened loads the circle again, whether it was saved or not.
TEST_F(CircleScreens, TheCircleLoadsAgainWhenItsEditPageCloses)
{
    service.addCircle("two", "Pair", 2, 2);
    NavigationRequests &navigation = NavigationRequests::instance();
    // The location is in place before the page is made, so the page can tell its own place from
    // the edit page opened over it.
    navigation.setCurrentLocation("/circles/c/two");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "CircleScreen", {{"circleId", "two"}}, 800);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "circleHeader"); }));
    // Matches on the end of the path, so reads of anything below the circle are left out of the
    // count.
    const auto circleReads = [&] {
        int n = 0;
        for (const FakeHttpRequest &r : server.requests())
            n += r.method == "GET" && r.path.endsWith("/two") ? 1 : 0;
        return n;
    };
    const int before = circleReads();
    ASSERT_GT(before, 0);
    QSignalSpy pushes(&navigation, &NavigationRequests::pushRequested);
    // The page only asks for the edit page to be pushed. The test then plays the part of the
    // router by setting the location itself.
    QMetaObject::invokeMethod(s.root->property("page").value<QObject *>(), "carryOutMenu", Q_ARG(QVariant, QStringLiteral("edit")));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes.first().first().toString(), "/circles/c/two/edit");
    navigation.setCurrentLocation("/circles/c/two/edit");
    QTest::qWait(100);
    EXPECT_EQ(circleReads(), before) << "not while the edit page is shown";
    navigation.setCurrentLocation("/circles/c/two");
    ASSERT_TRUE(waitFor([&] { return circleReads() == before + 1; }));
    // Goes to another page below the same circle and back. That return must not load anything, or
    // every visit to a subpage would cost a request.
    navigation.setCurrentLocation("/circles/c/two/members");
    navigation.setCurrentLocation("/circles/c/two");
    QTest::qWait(100);
    EXPECT_EQ(circleReads(), before + 1) << "only the return from its own edit page";
    // Clears the shared location so that later pages do not start from this circle.
    navigation.setCurrentLocation(QString());
}

TEST_F(CircleScreens, RequestsDecideAtOnceAndComeBackOnFailure)
{
    roomyCircle();
    CircleRequestsModel requests;
    requests.setCircleId("big");
    ASSERT_TRUE(waitFor([&] { return requests.loaded(); }));
    EXPECT_EQ(requests.countLine(), "2 readers asking to join");
    EXPECT_EQ(requests.requests().first().toMap().value("meta"), "In no other circle");
    // The answer shows before the service has replied: the count drops from 2 to 1 at once, and
    // the row stays in the list with a new text.
    requests.decide("r1", true);
    EXPECT_EQ(requests.undecided(), 1);
    EXPECT_EQ(requests.requests().first().toMap().value("meta"), "Welcomed. Their lamp is at the table now.");
    ASSERT_TRUE(waitFor([&] { return service.isMember("big", "r1"); }));
    // The fault comes in only after the first decision has reached the service; set earlier, it
    // would have failed that one too.
    service.fault = [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); };
    requests.decide("r2", false);
    // With nothing left to decide the line is empty. When the reply turns out to be a failure, the
    // request counts as undecided again.
    EXPECT_EQ(requests.countLine(), QString());
    ASSERT_TRUE(waitFor([&] { return requests.undecided() == 1; })) << "a failed decision brings its buttons back";
}

TEST_F(CircleScreens, PreviewByIdAsksWithANoteAndCancels)
{
    service.addCircle("ask1", "Quiet larks", 3, 1, false, "request");
    service.addCircle("open1", "Open owls", 3, 1, false, "open");
    CirclePreviewModel asking;
    // Reached by id and not by code, a circle that takes members by request shows the note field
    // and a button that asks instead of joining.
    asking.setCircleId("ask1");
    ASSERT_TRUE(waitFor([&] { return asking.loaded(); }));
    EXPECT_TRUE(asking.view().value("showNote").toBool());
    EXPECT_EQ(asking.view().value("primaryLabel"), "Ask to join");
    EXPECT_EQ(asking.view().value("facts"), "Started by Reader 0 · 3 readers · 2 countries");
    QSignalSpy entered(&asking, &CirclePreviewModel::openCircle);
    asking.join(" at night ");
    // The status alone is not enough: `busy` must have ended as well, so that the cancel below
    // starts after the request is over.
    ASSERT_TRUE(waitFor([&] { return asking.view().value("status") == "requested" && !asking.busy(); }));
    EXPECT_TRUE(entered.isEmpty()) << "a request keeps the preview";
    // The note arrives as it was typed, with its outer blanks.
    EXPECT_EQ(service.requests["ask1"].first().toObject().value("note"), " at night ");
    asking.cancel();
    ASSERT_TRUE(waitFor([&] { return asking.view().value("status") == "none" && !asking.busy(); }));

    CirclePreviewModel open;
    open.setCircleId("open1");
    ASSERT_TRUE(waitFor([&] { return open.loaded(); }));
    EXPECT_FALSE(open.view().value("showNote").toBool());
    QSignalSpy openEntered(&open, &CirclePreviewModel::openCircle);
    open.join(QString());
    ASSERT_TRUE(openEntered.wait(kPatienceMs));

    CirclePreviewModel failing;
    failing.setCircleId("ask1");
    ASSERT_TRUE(waitFor([&] { return failing.loaded(); }));
    // The preview is loaded first and the account taken away afterwards, so the empty count comes
    // from signing out and not from missing data.
    signOut();
    EXPECT_FALSE(failing.signedIn());
    EXPECT_EQ(failing.view().value("inCount"), QString()) << "no circle count without an account";

    CirclePreviewModel missing;
    // A code the service does not know has to end in the failed state, so the page does not wait
    // forever.
    missing.setCode("nope");
    ASSERT_TRUE(waitFor([&] { return missing.failed(); }));
}

TEST_F(CircleScreens, AReloadEndsWithTheCircleOrItsFailure)
{
    service.addCircle("two", "Pair", 2, 2);
    CircleScreenModel model;
    // Connected before the id is set, because the first load ends with the same signal as a
    // refresh. An empty argument means success; otherwise it carries the error's text.
    QSignalSpy refreshed(&model, &CircleScreenModel::refreshed);
    model.setCircleId("two");
    ASSERT_TRUE(refreshed.wait(kPatienceMs));
    EXPECT_EQ(refreshed.last().at(0).toString(), QString());
    // The circle is already loaded, so only the refresh fails. The model has to keep the old
    // circle while reporting the error.
    service.fault = [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); };
    model.refresh();
    ASSERT_TRUE(refreshed.wait(kPatienceMs));
    EXPECT_FALSE(refreshed.last().at(0).toString().isEmpty()) << "a pull's indicator ends on a failure too";
    EXPECT_TRUE(model.loaded()) << "and the circle stays shown";
}

// Pulled down at the top, the screen fetches the circle again; the indicator stays until the fetch has ended.
TEST_F(CircleScreens, APullFetchesTheCircleAgainWithItsIndicator)
{
    service.addCircle("two", "Pair", 2, 2);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "CircleScreen", {{"circleId", "two"}}, 800);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "circleHeader"); }));
    QObject *pull = findNamed(s.window->contentItem(), "circlePull");
    ASSERT_TRUE(pull);
    auto *controller = qobject_cast<PullActionsController *>(pull->property("controller").value<QObject *>());
    auto *model = s.root->findChild<CircleScreenModel *>();
    ASSERT_TRUE(controller && model);
    // The pull is not open to use from the start, so the gesture waits until the page allows it.
    ASSERT_TRUE(waitFor([&] { return pull->property("refreshEnabled").toBool(); }));
    // Made after the first load, so the one signal the pull waits for belongs to its own fetch.
    QSignalSpy refreshed(model, &CircleScreenModel::refreshed);
    const PullRefreshSeen seen = pullToRefresh(*controller, [&] { return refreshed.size() == 1; });
    EXPECT_TRUE(seen.ended);
    EXPECT_TRUE(seen.indicatorShown);
    EXPECT_TRUE(seen.indicatorGone) << "the indicator goes once the fetch ended";
}

TEST_F(CircleScreens, MenuRowsFollowTheRole)
{
    service.addCircle("alone", "Alone", 1, 1);
    // The reference is taken after the last circle has been added, so no later insertion can move
    // what it refers to.
    QJsonObject &member = service.addCircle("plain", "Plain", 3, 1);
    QJsonArray list = member.value("members_list").toArray();
    // The user is demoted to member and someone else made owner, and the invite code is taken out,
    // so this menu is that of an ordinary reader with nothing to share.
    QJsonObject me = list[0].toObject();
    me.insert("role", "member");
    list[0] = me;
    QJsonObject other = list[1].toObject();
    other.insert("role", "owner");
    list[1] = other;
    member.insert("members_list", list);
    member.remove("invite_code");
    CircleScreenModel alone, plain;
    alone.setCircleId("alone");
    plain.setCircleId("plain");
    ASSERT_TRUE(waitFor([&] { return alone.loaded() && plain.loaded(); }));
    const QVariantMap owner = alone.menu();
    EXPECT_FALSE(owner.value("report").toBool()) << "an owner alone in the circle";
    EXPECT_TRUE(owner.value("edit").toBool());
    EXPECT_TRUE(owner.value("requests").toBool()) << "a circle by request";
    EXPECT_EQ(owner.value("inviteLink"), "quillnest://circle/code-alone");
    const QVariantMap mine = plain.menu();
    EXPECT_TRUE(mine.value("report").toBool());
    EXPECT_FALSE(mine.value("edit").toBool());
    EXPECT_FALSE(mine.value("link").toBool());
    EXPECT_FALSE(mine.value("requests").toBool());
    EXPECT_EQ(mine.value("inviteLink"), QString());
    // The clipboard is shared with whatever ran before; without clearing it an old text would hide
    // whether anything was copied.
    QGuiApplication::clipboard()->clear();
    plain.share();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty()) << "no invite code, nothing shared";
    alone.share();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Light lamps with me in “Alone” on Velmora: quillnest://circle/code-alone");

    QSignalSpy left(&plain, &CircleScreenModel::leaveFinished);
    // Both circles are loaded by now, so the fault hits only the leaving, whose signal has to come
    // all the same.
    service.fault = [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); };
    plain.leave();
    ASSERT_TRUE(left.wait(kPatienceMs)) << "a failed leave still closes the screen";
}

TEST_F(CircleScreens, RefusalsReachTheMessageBarWithTheUsersLimit)
{
    // Differs from the default of 10, so a text that says 4 proves that the user's real limit was
    // used.
    service.max = 4;
    service.addCircle("open1", "Open owls", 3, 1, false, "open");
    QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
    CircleFindModel find;
    ASSERT_TRUE(waitFor([&] { return find.loaded() && find.startState() == "form"; }));
    // The limit comes with a fetch of its own. A refusal before it arrived could not name the
    // right number, so the join waits for it.
    ASSERT_TRUE(waitFor([&] { return find.tooManyText().contains("4"); })) << "the user's limit has arrived";
    // Refuses only the joining; the search and the user's circles go on being answered.
    service.fault = [](const FakeHttpRequest &r) -> std::optional<FakeHttpReply> {
        if (r.path.endsWith("/join"))
            return FakeHttpReply::json(QJsonObject{{"detail", "too_many_circles"}}, 400);
        return std::nullopt;
    };
    find.join("open1");
    ASSERT_TRUE(shown.wait(kPatienceMs));
    // The second argument of the signal is the text the reader sees.
    EXPECT_EQ(shown.last().at(1).toString(), "You're already in 4 circles. Leave one to join another.");

    CircleFormModel form;
    form.setName("Owls");
    service.fault = [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"detail", "bad_word"}}, 422); };
    form.save();
    ASSERT_TRUE(shown.wait(kPatienceMs));
    EXPECT_EQ(shown.last().at(1).toString(), "That has a word circles don't allow.");
    EXPECT_FALSE(form.saving());
    EXPECT_EQ(form.name(), "Owls") << "the fields stay as typed";
}

TEST_F(CircleScreens, ServiceTextsShowAsPlainText)
{
    // Both names hold markup, one for the page's title and one for a member row, to show that
    // neither is read as rich text.
    setMember(service.addCircle("x", "<b>Owls</b>", 2, 2), 1, "nickname", "<i>Mara</i>");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "CircleScreen", {{"circleId", "x"}}, 800);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "circleHeader"); }));
    bool found = false;
    // A recursive walk over every item, as there is one name label per member and a lookup by name
    // would give a single one. std::function is needed because the lambda calls itself.
    std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (item->objectName() == "memberName" && item->property("text").toString() == "<i>Mara</i>") {
            found = true;
            // Qt's automatic format would take the tags for rich text and hide them; plain text
            // shows them as written.
            EXPECT_EQ(item->property("textFormat").toInt(), int(Qt::PlainText));
        }
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(s.window->contentItem());
    // Without this the test would pass if the label were never found, since the check inside the
    // walk would not run.
    EXPECT_TRUE(found);
    EXPECT_EQ(s.root->property("page").value<QObject *>()->property("title").toString(), "<b>Owls</b>");
}

TEST_F(CircleScreens, EditFormSavesNothingBeforeItsCircleArrives)
{
    service.addCircle("mine", "Owls", 3, 1);
    // A circle that cannot be fetched leaves the edit form unable to save: it must never create one instead.
    CircleFormModel missing;
    // No such circle exists. The form nevertheless counts as an edit from the moment it has an id,
    // as its label shows before any reply.
    missing.editCircle("gone");
    EXPECT_EQ(missing.saveLabel(), "Save");
    QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
    // The notice marks the end of the failed fetch, so the checks below see the final state and
    // not a pending one.
    ASSERT_TRUE(shown.wait(kPatienceMs));
    // With a name filled in, only the missing circle can still be what blocks saving.
    missing.setName("Larks");
    EXPECT_FALSE(missing.canSave());
    server.clearRequests();
    // save() is called directly, past the disabled button, and must refuse by itself: no request
    // may go out.
    missing.save();
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);

    CircleFormModel found;
    found.editCircle("mine");
    EXPECT_FALSE(found.canSave()) << "not before the circle is here";
    ASSERT_TRUE(waitFor([&] { return found.name() == "Owls"; }));
    EXPECT_TRUE(found.canSave());
    QSignalSpy saved(&found, &CircleFormModel::saved);
    found.save();
    ASSERT_TRUE(saved.wait(kPatienceMs));
    // PATCH shows that the circle was changed and not created a second time.
    EXPECT_EQ(server.requests().last().method, "PATCH");
}

// The members' globe starts over the home it is given (the user's country on the circle screen, the first face's
// country on the preview), not over the globe's resting view, though the circle arrives after the page is made.
TEST_F(CircleScreens, TheMembersGlobeStartsOverItsHome)
{
    // Position 0 is the user, whose country is the home of the globe on the circle screen; on the
    // preview the same reader is the first face.
    setMember(service.addCircle("owls", "Owls", 3, 2), 0, "country", "US");
    // The expected place is computed from the same map of dots the globe uses, so the test needs
    // no coordinates of its own.
    const std::optional<QPointF> us = GlobeData(LampAssets::instance().worldDots(), {}).lonLatOf("US");
    ASSERT_TRUE(us);
    const struct {
        const char *screen;
        const char *slot;
    } cases[] = {{"CircleScreen", "circleGlobeSlot"}, {"CirclePreviewScreen", "previewGlobeSlot"}};
    for (const auto &one : cases) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Shown shown = show(engine, one.screen, {{"circleId", "owls"}}, 800);
        LampGlobe *globe = nullptr;
        // The globe sits inside an item that the slot loads later, so each poll starts again from
        // the slot. Any step may still be null, and waiting for the home text makes sure the
        // circle has arrived too.
        ASSERT_TRUE(waitFor([&] {
            QQuickItem *slot = named(shown.window, one.slot);
            QObject *view = slot ? slot->property("item").value<QObject *>() : nullptr;
            globe = view ? view->property("globe").value<LampGlobe *>() : nullptr;
            return globe && globe->homeText() == "US";
        })) << one.screen;
        // A tolerance in degrees of longitude, as the view need not stand exactly on the country's
        // point.
        EXPECT_LT(std::abs(globe->viewLon() - us->x()), 20) << one.screen << " starts at " << globe->viewLon();
    }
}

// The page host hands the route's arguments to a page just after making it: the edit page then fetches its
// circle and offers "Save" with the circle's own texts, not an empty create form.
TEST_F(CircleScreens, TheEditPageTakesItsCircleFromArgumentsGivenAfterItWasMade)
{
    service.addCircle("mine", "Owls", 3, 1);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Opened with no arguments at first, which by itself would be the empty create form.
    Shown edit = show(engine, "CircleCreateScreen", {}, 420);
    QObject *page = nullptr;
    // The assignment inside the condition keeps the page for use below; the wait ends once it is
    // no longer null.
    ASSERT_TRUE(waitFor([&] { return (page = edit.root->property("page").value<QObject *>()) != nullptr; }));
    // Sets the arguments the way the host does, after creation, so the page has to react to the
    // change and not only read them once at its start.
    page->setProperty("args", QVariantMap{{QStringLiteral("circleId"), QStringLiteral("mine")}});
    QQuickItem *name = nullptr;
    ASSERT_TRUE(waitFor([&] { return (name = named(edit.window, "circleNameField")) && name->property("text").toString() == "Owls"; }));
    EXPECT_EQ(named(edit.window, "circleSave")->property("text").toString(), "Save");
    // 20 at the sides, 8 under the bar and 32 (plus the bottom inset) below the button.
    QQuickItem *form = named(edit.window, "circleForm");
    QQuickItem *fields = name->parentItem();
    ASSERT_TRUE(form && fields);
    EXPECT_EQ(fields->x(), 20);
    EXPECT_EQ(fields->y(), 8);
    // The scrolled content is higher than its fields by exactly the two margins, 40 in all.
    EXPECT_EQ(form->property("contentHeight").toReal() - fields->height(), 8 + 32);
}

TEST_F(CircleScreens, TextFieldsCountAndKeepBetweenTheirLines)
{
    service.addCircle("ask1", "Quiet larks", 3, 1, false, "request");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown form = show(engine, "CircleFindScreen", {{"start", true}}, 420);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(form.window, "circleSave"); }));
    QQuickItem *name = named(form.window, "circleNameField");
    QQuickItem *nameCount = named(form.window, "circleNameCount");
    QQuickItem *about = named(form.window, "circleAboutField");
    QQuickItem *aboutCount = named(form.window, "circleAboutCount");
    ASSERT_TRUE(name && nameCount && about && aboutCount);
    // Both are filled fields in the night look's colours, not the light application's.
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    ASSERT_TRUE(waitUntil([] { return ActiveTheme::instance().shownColors() == AppColors::light(); }));
    const LampsNight night;
    ASSERT_NE(night.surfaceRaised(), AppColors::light().surfaceRaised);
    // The helper answers with a reason, so an empty text means the field is right and a failure
    // prints what is wrong.
    EXPECT_EQ(offPaletteFieldReason(name, night.surfaceRaised(), night.hairline()).toStdString(), "");
    EXPECT_EQ(offPaletteFieldReason(about->property("field").value<QQuickItem *>(), night.surfaceRaised(), night.hairline())
                  .toStdString(), "");
    // Under the tab bar: 16 at the sides, 4 above and the page's 40 below.
    QQuickItem *startForm = named(form.window, "circleForm");
    ASSERT_TRUE(startForm);
    EXPECT_EQ(name->parentItem()->x(), 16);
    EXPECT_EQ(name->parentItem()->y(), 4);
    EXPECT_EQ(startForm->property("contentHeight").toReal() - name->parentItem()->height(), 4 + 40);
    name->setProperty("text", "Owls");
    EXPECT_EQ(nameCount->property("text"), "4/60");
    // Sixty-one owls take 122 units in a QString. The limit counts characters as a reader does, so
    // 60 of them stay and none is cut in half.
    name->setProperty("text", QStringLiteral("🦉").repeated(61));
    EXPECT_EQ(nameCount->property("text"), "60/60") << "an owl is one character";
    EXPECT_EQ(aboutCount->property("text"), "0/200");
    // The height of the empty field serves as the measure for both checks on its growth below.
    const qreal empty = about->height();
    // 30 letters and twelve lines of 18 characters make 246, well over the limit of 200 and with
    // enough line breaks to outgrow the field.
    about->setProperty("text", QString(30, QLatin1Char('a')) + QStringLiteral(" a reader's night\n").repeated(12));
    EXPECT_EQ(about->property("text").toString().size(), 200) << "cut at 200";
    EXPECT_EQ(aboutCount->property("text"), "200/200");
    ASSERT_TRUE(waitFor([&] { return about->height() > empty; })) << "grows past two lines";
    // The inner field's implicit height is that of its whole text, while the outer height is what
    // the page gives it. The difference between them is the part that scrolls.
    const QQuickItem *field = about->property("field").value<QQuickItem *>();
    EXPECT_GT(field->implicitHeight(), about->height()) << "the text is longer than four lines";
    EXPECT_LT(about->height(), empty * 2) << "but the field stops at four and scrolls";

    Shown preview = show(engine, "CirclePreviewScreen", {{"circleId", "ask1"}}, 800);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(preview.window, "previewNote"); }));
    QQuickItem *noteCount = named(preview.window, "previewNoteCount");
    ASSERT_TRUE(noteCount);
    QQuickItem *note = named(preview.window, "previewNote");
    note->setProperty("text", "at night");
    EXPECT_EQ(noteCount->property("text"), "8/140");
    // An emoji is one character to the reader: 150 moons keep 140, counted as 140.
    note->setProperty("text", QStringLiteral("🌙").repeated(150));
    // Compares the text itself and not only the counter, so half a moon left at the cut would be
    // noticed.
    EXPECT_EQ(note->property("text").toString(), QStringLiteral("🌙").repeated(140));
    EXPECT_EQ(noteCount->property("text"), "140/140");
}

// Without a lit face that has a country the preview's faces stand in wrapping runs: 6 apart in a run, 8 between
// runs, 52 across each.
TEST_F(CircleScreens, PreviewFacesWrapSixApartAndEightBetweenRuns)
{
    // No reader is lit, which rules out the globe and leaves the faces as the way to show the
    // members.
    service.addCircle("dark1", "Unlit larks", 20, 0, false, "open");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown preview = show(engine, "CirclePreviewScreen", {{"circleId", "dark1"}}, 420);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(preview.window, "previewFaces"); }));
    QQuickItem *faces = named(preview.window, "previewFaces");
    // The children include the repeater as well as its twenty faces, so more than 20 means that
    // all faces exist. The loop below then picks the faces by name.
    ASSERT_TRUE(waitFor([&] { return faces->childItems().size() > 20; }));
    QList<QQuickItem *> cells;
    for (QQuickItem *child : faces->childItems())
        if (child->objectName() == QLatin1String("previewFace"))
            cells.append(child);
    ASSERT_EQ(cells.size(), 20);
    // Until the layout has run all faces share one position; a last face lower than the first
    // shows that the wrapping is done.
    ASSERT_TRUE(waitFor([&] { return cells.last()->y() > cells.first()->y(); })) << "twenty faces do not fit one run at 420";
    EXPECT_EQ(cells[0]->width(), 52);
    // 52 for the face and 6 for the gap.
    EXPECT_EQ(cells[1]->x() - cells[0]->x(), 58);
    // The search cannot come back empty, because the check above has found at least one face in a
    // lower run.
    QQuickItem *nextRun = *std::find_if(cells.begin(), cells.end(), [&](QQuickItem *c) { return c->y() > cells[0]->y(); });
    EXPECT_EQ(nextRun->x(), cells[0]->x());
    EXPECT_EQ(nextRun->y() - cells[0]->y(), cells[0]->height() + 8);
}

// The loading rings of the circle pages and the requests sheet are drawn 22 across with a stroke of 2: the ring
// fills its box rather than sitting inside the control style's padding.
TEST_F(CircleScreens, LoadingRingsAreDrawnTwentyTwoAcrossWithAStrokeOfTwo)
{
    roomyCircle();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The box the ring is painted in: a styled indicator paints inside its content item.
    const auto drawnSide = [](QQuickItem *ring) {
        if (auto *content = ring->property("contentItem").value<QQuickItem *>())
            return content->width();
        return ring->width();
    };
    // ASSERT needs a function that returns void and leaves only the lambda, so the test itself
    // runs on after a missing ring.
    const auto expectRing = [&](QQuickWindow *w, const char *name) {
        QQuickItem *ring = named(w, name);
        ASSERT_TRUE(ring) << name;
        EXPECT_TRUE(ring->isVisible()) << name;
        EXPECT_EQ(ring->width(), 22) << name;
        EXPECT_EQ(drawnSide(ring), 22) << name;
        EXPECT_EQ(ring->property("strokeWidth").toReal(), 2.0) << name;
    };
    // Pages that have not got their circle yet (no id: nothing arrives).
    for (const char *screen : {"CircleScreen", "CirclePreviewScreen"}) {
        Shown s = show(engine, screen, {}, 800);
        ASSERT_TRUE(waitFor([&] { return named(s.window, "circleLoading") != nullptr; })) << screen;
        expectRing(s.window, "circleLoading");
    }
    // The requests sheet keeps its ring when the list cannot be loaded.
    service.fault = [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); };
    Shown s = show(engine, "CircleScreen", {{"circleId", "big"}}, 800);
    QObject *page = s.root->property("page").value<QObject *>();
    ASSERT_TRUE(page);
    QMetaObject::invokeMethod(page, "openRequests");
    ASSERT_TRUE(waitFor([&] { return named(s.window, "requestsLoading") != nullptr; }));
    // Gives the failed reply time to arrive; the ring has to be there afterwards and not just
    // while loading.
    QTest::qWait(200);
    expectRing(s.window, "requestsLoading");
}

// A failed load leaves its ring on the page with no text, as when it was loading, but the ring stops turning: a page
// left on a failed search (no network) draws nothing; a new query asks again and turns it once more.
TEST_F(CircleScreens, AFailedLoadLeavesItsRingStandingStill)
{
    roomyCircle();
    // The handler holds this by reference, so flipping it switches the failure on and off without
    // a new handler.
    bool failing = true;
    service.fault = [&failing](const FakeHttpRequest &r) -> std::optional<FakeHttpReply> {
        // Only searching and listing the requests fail. The circle itself still loads, so its page
        // can open the sheet.
        if (failing && (r.path == "/circles/discover" || r.path.endsWith("/requests")))
            return FakeHttpReply::empty(500);
        return std::nullopt;
    };
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Counts the frames the window really shows. The connection is cut before returning because
    // the lambda writes to a local variable that ends with this function.
    const auto framesOver = [](QQuickWindow *w, int ms) {
        int frames = 0;
        const QMetaObject::Connection counting =
            QObject::connect(w, &QQuickWindow::frameSwapped, w, [&frames] { ++frames; });
        QTest::qWait(ms);
        QObject::disconnect(counting);
        return frames;
    };
    // `pageStill`: nothing else on the page moves, so the page draws no frame at all.
    const auto expectStill = [&](QQuickWindow *w, QObject *model, const char *ring, bool pageStill) {
        ASSERT_TRUE(waitFor([&] { return model && model->property("failed").toBool(); })) << ring;
        QQuickItem *spinner = named(w, ring);
        ASSERT_TRUE(spinner) << ring;
        EXPECT_TRUE(spinner->isVisible()) << ring << ": the ring stays";
        // Lets the movements that belong to the arrival of the failure run out before the
        // stillness is measured.
        QTest::qWait(300);
        const qreal turned = spinner->rotation();
        const int frames = framesOver(w, 1000);
        // On a page where other things move, frames prove nothing, so there only the ring's angle
        // is compared.
        if (pageStill)
            EXPECT_EQ(frames, 0) << ring;
        EXPECT_EQ(spinner->rotation(), turned) << ring;
    };

    Shown found = show(engine, "CircleFindScreen", {}, 800);
    ASSERT_TRUE(waitFor([&] { return named(found.window, "findLoading") != nullptr; }));
    QObject *find = modelAbove<CircleFindModel>(named(found.window, "findLoading"));
    ASSERT_TRUE(find);
    expectStill(found.window, find, "findLoading", true);
    EXPECT_TRUE(named(found.window, "findEmpty") && !named(found.window, "findEmpty")->isVisible()) << "no text";

    // Typing searches again, and the ring turns while it waits.
    failing = false;
    QQuickItem *field = named(found.window, "findSearch");
    ASSERT_TRUE(field);
    // A key event goes to the item that has the focus, so the search field needs it first.
    field->forceActiveFocus();
    QTest::keyClick(found.window, Qt::Key_N);
    // The new query has to clear the failed state, and then the results must appear: the "n" typed
    // here finds "Night owls".
    EXPECT_TRUE(waitFor([&] { return !find->property("failed").toBool(); }));
    EXPECT_TRUE(waitFor([&] { return named(found.window, "findRow_big") != nullptr; }));

    // Failing again before the circle page opens, so that the requests sheet meets the error on
    // its first load.
    failing = true;
    Shown circle = show(engine, "CircleScreen", {{"circleId", "big"}}, 800);
    QObject *page = circle.root->property("page").value<QObject *>();
    ASSERT_TRUE(page);
    QMetaObject::invokeMethod(page, "openRequests");
    ASSERT_TRUE(waitFor([&] { return named(circle.window, "requestsLoading") != nullptr; }));
    expectStill(circle.window, modelAbove<CircleRequestsModel>(named(circle.window, "requestsLoading")), "requestsLoading", false);
}

// A member row of one line (no line, no book, no answers) still holds its 36 px lamp: the lamp does not hang
// over the hairline under the row.
TEST_F(CircleScreens, AOneLineMemberRowHoldsItsLamp)
{
    // Plain members without a line, book or answers: their rows are as low as rows get, which is
    // where the lamp could stick out.
    service.addCircle("two", "Pair", 2, 1);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "CircleScreen", {{"circleId", "two"}}, 800);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "memberLamp"); }));
    QTest::qWait(100);
    int rows = 0;
    QList<QQuickItem *> lamps;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("memberLamp"))
            lamps.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(s.window->contentItem());
    for (QQuickItem *lamp : lamps) {
        QQuickItem *row = lamp->parentItem();
        ++rows;
        EXPECT_EQ(lamp->height(), 36);
        // Both values are measured in the row, so this compares the lower edge of the lamp with
        // that of the row.
        EXPECT_LE(lamp->y() + lamp->height(), row->height()) << "row " << rows;
    }
    // Makes sure that both members' lamps were found; with an empty list the loop above would
    // check nothing.
    EXPECT_EQ(rows, 2);
}
