// The shared views' own behaviour in QML: presentation markers, button order, badges and disabled rows.
#include "core/state/app_scope.h"
#include "core/theme/accent.h"
#include "core/theme/active_theme.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ambient_ticker.h"
#include "shared/components/app_notices.h"
#include "shared/components/notification_count.h"
#include "shared/components/qml_opener.h"
#include "shared/components/rounded_picture.h"
#include "shared/components/ui_switches.h"
#include "shared/navigation/navigation_requests.h"
#include "support/design_system_qml.h"
#include "support/fake_desktop_opener.h"
#include "support/plain_picture.h"
#include "support/qml_fixture.h"
#include "support/wait_until.h"

#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QAccessible>
#include <gtest/gtest.h>
#include <memory>

namespace {
class ViewsFixture : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerDesignSystemQml();
    }
    QQuickItem *load(const QByteArray &body)
    {
        return qobject_cast<QQuickItem *>(loadObject("import QtQuick\nimport Velmora.Components\n" + body));
    }
    QQuickItem *find(QQuickItem *root, const char *name) { return root->findChild<QQuickItem *>(name); }
    // `root` alone in `window` at 320 × 80, shown; false when the window did not come up.
    static bool showAlone(QQuickWindow &window, QQuickItem *root)
    {
        window.resize(320, 80);
        root->setParentItem(window.contentItem());
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // `root` alone in `window` at 120 × 120, shown, each frame the window swaps counted in `frames`; false when the
    // window did not come up or drew nothing.
    static bool showCountingFrames(QQuickWindow &window, QQuickItem *root, int &frames)
    {
        window.resize(120, 120);
        root->setParentItem(window.contentItem());
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
        window.show();
        return QTest::qWaitForWindowExposed(&window) && waitUntil([&] { return frames > 2; });
    }
    // A cover (`inputs` of NovelCoverImage) of 100 × 150 with a radius of 8 at (20, 20) on a green 140 × 190
    // window, shown in `window`; answers the first grab in which `shown` holds for the pixel at `probe` (a null
    // picture when it never does).
    QImage showCover(QQuickWindow &window, const QByteArray &inputs, QPoint probe, const QColor &shown)
    {
        QQuickItem *root = load("Rectangle { width: 140; height: 190; color: \"#00FF00\"\n"
                                "NovelCoverImage { objectName: \"cover\"; x: 20; y: 20; width: 100; height: 150; "
                                "radius: 8; cacheWidth: 300; " + inputs + " } }");
        if (!root)
            return {};
        window.resize(140, 190);
        root->setParentItem(window.contentItem());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return {};
        QImage shot;
        if (!waitUntil([&] {
                shot = window.grabWindow();
                return coloursNear(shot.pixelColor(probe), shown);
            }))
            return {};
        return shot;
    }
};
} // namespace

TEST_F(ViewsFixture, SheetBuildingBlocksFollowThePresentation)
{
    QQuickItem *root = load(R"(
Item {
    width: 400; height: 400
    SheetHandleBox { objectName: "looseHandle"; handleWidth: 36 }
    SheetActions {
        objectName: "looseActions"; width: 300; y: 40
        primary: Rectangle { objectName: "loosePrimary"; implicitHeight: 36 }
        others: [ Rectangle { objectName: "looseOther"; implicitHeight: 36 } ]
    }
    AdaptiveSheetScope {
        y: 200; width: 400; height: 200
        SheetHandleBox { objectName: "dialogHandle" }
        SheetActions {
            width: 300
            primary: Rectangle { objectName: "dialogPrimary"; implicitWidth: 80; implicitHeight: 36 }
            others: [ Rectangle { objectName: "first"; implicitWidth: 60; implicitHeight: 36 },
                      Rectangle { objectName: "second"; implicitWidth: 60; implicitHeight: 36 } ]
        }
    }
}
)");
    ASSERT_TRUE(root);
    EXPECT_DOUBLE_EQ(find(root, "looseHandle")->width(), 36);
    EXPECT_DOUBLE_EQ(find(root, "looseHandle")->height(), 4 + 16);
    EXPECT_DOUBLE_EQ(find(root, "dialogHandle")->width(), 0);
    EXPECT_DOUBLE_EQ(find(root, "dialogHandle")->height(), 0);

    // Stacked: primary first, full width, the other 10 below it.
    QQuickItem *loosePrimary = find(root, "loosePrimary");
    QQuickItem *looseOther = find(root, "looseOther");
    EXPECT_DOUBLE_EQ(loosePrimary->width(), 300);
    EXPECT_DOUBLE_EQ(looseOther->y(), loosePrimary->y() + 36 + 10);

    // In a dialog: other, other, primary from the start to the end edge.
    const double first = find(root, "first")->x();
    const double second = find(root, "second")->x();
    const double primary = find(root, "dialogPrimary")->x();
    EXPECT_LT(first, second);
    EXPECT_LT(second, primary);
    EXPECT_DOUBLE_EQ(primary + 80, 300);
}

// Every sheet is the centred dialog: content sized as a share of the window (the sizes a phone would drag it
// between) gets a dialog that high, never above the dialog's maximum, and no handle; every opening the same.
TEST_F(ViewsFixture, SheetsAreCentredDialogsAsHighAsTheShareTheyAskFor)
{
    auto *window = qobject_cast<QQuickWindow *>(loadObject(R"(import QtQuick
import Velmora.Components
Window {
    width: 1000; height: 800; visible: true
    Component { id: tall; Item { implicitHeight: 3000 } }
    function open(o) { return Sheets.showAdaptiveSheet(contentItem, tall, o) }
}
)"));
    ASSERT_TRUE(window);
    struct Case { double initial; bool scrollControlled; double heightOfRoom; };
    for (const Case &c : {Case{0.6, true, 0.6}, Case{0.95, true, 0.88}, Case{0.75, false, 0.6}, Case{-1, true, 0.88},
                          Case{-1, false, 0.6}}) {
        SCOPED_TRACE(testing::Message() << c.initial << " " << c.scrollControlled);
        for (int opening = 0; opening < 2; ++opening) {
            QVariantMap options{{"isScrollControlled", c.scrollControlled}};
            if (c.initial > 0)
                options.insert("dragSizes", QVariantMap{{"initial", c.initial}, {"min", 0.3}, {"max", 0.95}});
            QVariant opened;
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, opened), Q_ARG(QVariant, options)));
            QPointer<QObject> popup = opened.value<QObject *>();
            ASSERT_TRUE(popup);
            ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
            const qreal room = popup->property("roomHeight").toReal();
            const qreal y = popup->property("y").toReal(), h = popup->property("height").toReal();
            EXPECT_NEAR(h, c.heightOfRoom * room, 1);
            EXPECT_NEAR(y - popup->property("captionInset").toReal(), (room - h) / 2, 1) << "centred down the window";
            EXPECT_NEAR(popup->property("x").toReal(), (1000 - popup->property("width").toReal()) / 2, 1);
            EXPECT_FALSE(popup->findChild<QObject *>("sheetDragHandle"));
            QMetaObject::invokeMethod(popup, "close");
            ASSERT_TRUE(waitUntil([&] { return popup.isNull(); })) << "a closed sheet is gone";
        }
    }
}

// A sheet asked for by a controller made in code opens in the view around it: an item made in code (a reader's
// surface) has no engine of its own, and the one around it does.
TEST_F(ViewsFixture, AnOpenerFindsTheViewAroundAnItemMadeInCode)
{
    QQuickItem *root = load("Item { width: 100; height: 100 }");
    ASSERT_TRUE(root);
    auto *made = new QQuickItem(root);
    auto *controller = new QObject(made);
    const auto [host, found] = qmlSheetHost({{QStringLiteral("controller"), QVariant::fromValue(controller)}});
    EXPECT_EQ(host, root);
    EXPECT_EQ(found, engine.get());
}

// A page pushed above a sheet that was opened over another sheet (the AI settings asked for from a profile over
// the story sheet) puts the whole pile aside: the page under it may close what it shows while covered, and the
// sheet on top lives in the one below. Once the page closes both come back as they were.
TEST_F(ViewsFixture, APageAboveASheetOnASheetPutsBothAside)
{
    NavigationRequests &nav = NavigationRequests::instance();
    nav.setCurrentLocation(QStringLiteral("/book/b1"));
    QObject::connect(&nav, &NavigationRequests::pushOnRootRequested, &nav,
                     [&](const QString &location) { nav.setCurrentLocation(location); });
    auto *window = qobject_cast<QQuickWindow *>(loadObject(R"(
import QtQuick
import Velmora.Components
Window {
    id: w; width: 800; height: 700; visible: true
    property var outer: null
    property var inner: null
    Component { id: body; Item { width: 400; height: 300 } }
    Component { id: spot; Item { objectName: "innerSpot"; width: 10; height: 10 } }
    function openBoth() {
        outer = Sheets.showAdaptiveSheet(contentItem, body, {})
        const host = spot.createObject(outer.contentItem)
        inner = Sheets.showAdaptiveSheet(host, body, {})
        const asking = spot.createObject(inner.contentItem)
        Sheets.pushAbove(asking, "/settings/ai")
    }
}
)"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QMetaObject::invokeMethod(window, "openBoth");
    QPointer<QObject> outer = window->property("outer").value<QObject *>();
    QPointer<QObject> inner = window->property("inner").value<QObject *>();
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(nav.currentLocation(), "/settings/ai");
    EXPECT_TRUE(outer->property("steppedAside").toBool()) << "the sheet underneath steps aside too";
    EXPECT_TRUE(inner->property("steppedAside").toBool());
    EXPECT_TRUE(waitUntil([&] { return !outer->property("visible").toBool() && !inner->property("visible").toBool(); }));

    nav.setCurrentLocation(QStringLiteral("/book/b1")); // the settings page closed
    ASSERT_TRUE(outer && inner) << "kept, not finished";
    EXPECT_FALSE(outer->property("steppedAside").toBool());
    EXPECT_FALSE(inner->property("steppedAside").toBool());
    EXPECT_TRUE(waitUntil([&] { return outer->property("opened").toBool() && inner->property("opened").toBool(); }));
    QObject::disconnect(&nav, &NavigationRequests::pushOnRootRequested, &nav, nullptr);
    window->close();
}

TEST_F(ViewsFixture, BadgesBellsAndDisabledRows)
{
    QQuickItem *root = load(R"(
Item {
    CountBadge { objectName: "badge"; count: 100 }
    NotificationBell { objectName: "bell" }
    DockPanelRow { objectName: "row"; width: 300; title: "Import"; enabled: false }
    DockPanelItem { objectName: "item"; index: 2; height: 60 }
}
)");
    ASSERT_TRUE(root);
    EXPECT_EQ(find(root, "badge")->childItems().first()->property("text").toString(), QStringLiteral("99+"));
    EXPECT_DOUBLE_EQ(find(root, "row")->opacity(), 0.45);
    EXPECT_DOUBLE_EQ(find(root, "item")->property("v").toDouble(), 1.0); // outside a dock panel: unchanged

    const auto visibleBadges = [&] {
        int n = 0;
        for (QQuickItem *child : find(root, "bell")->findChildren<QQuickItem *>()) {
            if (child->property("count").isValid() && child->isVisible() && child->property("count").toInt() > 0)
                ++n; // a shown CountBadge
        }
        return n;
    };
    UnreadNotifications::instance().setCount(0);
    EXPECT_EQ(visibleBadges(), 0);
    UnreadNotifications::instance().setCount(4);
    EXPECT_GE(visibleBadges(), 1);
}

// A screen reader stops at each link of a linked text on its own, as a link placed over the link's words.
TEST_F(ViewsFixture, LinkedTextGivesEachLinkItsOwnScreenReaderStop)
{
    QQuickItem *root = load(R"(
Item {
    LinkifiedText { objectName: "linked"; width: 300; text: "Read www.a.example or https://b.example/x now" }
    LinkifiedText { objectName: "plain"; width: 300; text: "No address" }
}
)");
    ASSERT_TRUE(root);
    const auto accessible = [](QObject *item, const char *property) {
        for (QObject *child : item->children())
            if (QByteArray(child->metaObject()->className()).contains("AccessibleAttached"))
                return child->property(property);
        return QVariant();
    };
    const auto stopsOf = [&](const char *name) {
        QList<QQuickItem *> stops;
        for (QQuickItem *child : find(root, name)->childItems())
            if (child->objectName() == QLatin1String("linkStop"))
                stops << child;
        return stops;
    };
    EXPECT_EQ(accessible(find(root, "linked"), "name").toString(), QStringLiteral("Read www.a.example or https://b.example/x now"));
    EXPECT_EQ(accessible(find(root, "plain"), "name").toString(), QStringLiteral("No address"));
    EXPECT_TRUE(stopsOf("plain").isEmpty());
    const QList<QQuickItem *> stops = stopsOf("linked");
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(accessible(stops[0], "name").toString(), QStringLiteral("Link: www.a.example"));
    EXPECT_EQ(accessible(stops[1], "name").toString(), QStringLiteral("Link: https://b.example/x"));
    EXPECT_EQ(accessible(stops[0], "role").toInt(), int(QAccessible::Link));
    // Over the link's own words: after "Read ", and the second after the first.
    EXPECT_GT(stops[0]->x(), 10);
    EXPECT_GT(stops[0]->width(), 40);
    EXPECT_GT(stops[1]->x(), stops[0]->x() + stops[0]->width());
}

// A click on a linked text's address when the desktop's opener finds no program for it (as on a bare desktop)
// or there is none: the notice over every page says what could not be opened, with the address to copy.
TEST_F(ViewsFixture, AClickedLinkNothingOpensIsSaidWithTheAddressToCopy)
{
    QQuickItem *root = load("LinkifiedText { width: 300; text: \"See https://b.example/x now\" }");
    ASSERT_TRUE(root);
    QQuickWindow window;
    ASSERT_TRUE(showAlone(window, root));
    QQuickItem *stop = nullptr;
    for (QQuickItem *child : root->childItems())
        if (child->objectName() == QLatin1String("linkStop"))
            stop = child;
    ASSERT_NE(stop, nullptr);
    for (const std::optional<int> exitCode : {std::optional<int>(3), std::optional<int>()}) {
        SCOPED_TRACE(exitCode ? "xdg-open finds no program" : "no xdg-open");
        FakeDesktopOpener opener(exitCode);
        QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
        QTest::mouseClick(&window, Qt::LeftButton, {}, stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2)).toPoint());
        ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
        EXPECT_EQ(shown.first().at(1).toString(), QStringLiteral("No browser available to open https://b.example/x"));
        EXPECT_EQ(shown.first().at(2).toString(), QStringLiteral("Copy"));
    }
}

TEST_F(ViewsFixture, PillIsEmptyWithNothingToShow)
{
    QQuickItem *root = load("NowReadingPill {}");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->isVisible());
    EXPECT_DOUBLE_EQ(root->implicitHeight(), 0);
}

TEST_F(ViewsFixture, PillListenTooltipIsTheCataloguesListenText)
{
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("de"));
    QQuickItem *root = load("NowReadingPill {}");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->property("listenText").toString(), QString::fromUtf8("Anhören"));
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
    EXPECT_EQ(root->property("listenText").toString(), QStringLiteral("Listen"));
}

TEST_F(ViewsFixture, SearchFieldClearsThenCloses)
{
    QQuickItem *root = load(R"(
InlineSearchField {
    property var edits: []
    property int closes: 0
    initialText: "lantern"
    onTextEdited: text => edits.push(text)
    onCloseRequested: closes += 1
}
)");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->property("text").toString(), QStringLiteral("lantern"));
    QMetaObject::invokeMethod(root, "closeTapped");
    EXPECT_EQ(root->property("text").toString(), QString());
    EXPECT_EQ(root->property("edits").toStringList(), QStringList{QString()});
    EXPECT_EQ(root->property("closes").toInt(), 0);
    QMetaObject::invokeMethod(root, "closeTapped");
    EXPECT_EQ(root->property("closes").toInt(), 1);
}

TEST_F(ViewsFixture, SearchFieldTakesTheKeyboardWhenItShows)
{
    // Made hidden under a list header, as the shelf does, then opened by its toolbar button.
    QQuickItem *root = load("InlineSearchField { visible: false; width: 300 }");
    ASSERT_TRUE(root);
    QQuickWindow window;
    ASSERT_TRUE(showAlone(window, root));
    QTest::qWait(50);
    QQuickItem *typed = nullptr;
    for (QQuickItem *item : root->findChildren<QQuickItem *>())
        if (item->inherits("QQuickTextInput"))
            typed = item;
    ASSERT_TRUE(typed);
    EXPECT_FALSE(typed->hasActiveFocus());
    root->setVisible(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed->hasActiveFocus(); }, 2000)) << "typing goes to the box it opened";
    root->setParentItem(nullptr);
}

TEST_F(ViewsFixture, TabSwitchAnimatesOnlyWhenTheTabChanged)
{
    QQuickItem *root = load(R"(
HomeGestureLayer {
    property bool answer: false
    property var asked: []
    swipe: direction => { asked.push(direction); return answer }
}
)");
    ASSERT_TRUE(root);
    QMetaObject::invokeMethod(root, "switchTab", Q_ARG(QVariant, 1));
    EXPECT_DOUBLE_EQ(root->property("entrance").toDouble(), 1.0); // first tab, nothing changed: no animation
    root->setProperty("answer", true);
    QMetaObject::invokeMethod(root, "overflow", Q_ARG(QVariant, -1));
    EXPECT_LT(root->property("entrance").toDouble(), 1.0); // the new tab slides in
    EXPECT_EQ(root->property("lastDirection").toInt(), -1);
    root->setProperty("swipeEnabled", false);
    QMetaObject::invokeMethod(root, "overflow", Q_ARG(QVariant, 1)); // swiping off: overflow does nothing
    EXPECT_EQ(root->property("asked").toList().size(), 2);
}

// The notice bar is drawn in the text colour, the inverse of the page: its action reads against the bar on both
// kinds of palette (the accent alone reads on neither: too light on the light bar of the dark palette).
TEST_F(ViewsFixture, SnackBarActionReadsOnItsBar)
{
    QQuickItem *root = load("Item { width: 480; height: 200; AppSnackBar { width: 480; anchors.bottom: parent.bottom } }");
    ASSERT_TRUE(root);
    AppNotices::instance().show(QStringLiteral("Removed"), QStringLiteral("Undo"), std::chrono::seconds(30), [] {});
    QQuickItem *action = find(root, "appSnackAction");
    ASSERT_TRUE(action);
    ASSERT_TRUE(waitUntil([&] { return action->isVisible(); }));
    const auto readable = [&] {
        const QColor ink = action->property("color").value<QColor>();
        return contrastRatio(ink, ActiveTheme::instance().theme().colors.text) >= 4.5;
    };
    EXPECT_LT(contrastRatio(AppColors::accent(), AppColors::dark().text), 4.5);
    EXPECT_TRUE(readable()) << "dark palette";
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    EXPECT_TRUE(waitUntil(readable)) << "light palette";
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    AppNotices::instance().hideCurrent();
}

// A press anywhere on the drawn notice is the notice's, also where the bar lies in a page of its own rather than
// on the window's notice layer: a card beneath (its tap handler) never hears of it, and a hover over the notice
// is not a hover over the card. The action still takes its own click.
TEST_F(ViewsFixture, APressOnTheSnackBarStaysOnIt)
{
    QQuickItem *root = load(R"(
Item {
    width: 480; height: 200
    property int below: 0
    property alias beneath: beneath
    Rectangle { anchors.fill: parent; TapHandler { onTapped: below++ } HoverHandler { id: beneath } }
    AppSnackBar { width: 480; anchors.bottom: parent.bottom }
})");
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.resize(480, 200);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int undone = 0;
    AppNotices::instance().show(QStringLiteral("Marked Reading"), QStringLiteral("Undo"), std::chrono::seconds(30),
                                [&undone] { ++undone; });
    QQuickItem *box = find(root, "appSnackBox");
    QQuickItem *action = find(root, "appSnackAction");
    ASSERT_TRUE(box && action);
    ASSERT_TRUE(waitUntil([&] { return action->isVisible() && box->height() > 0; }));
    QTest::qWait(50);
    auto *hover = root->property("beneath").value<QObject *>();
    for (const QPointF at : {QPointF(0.1, 0.5), QPointF(0.5, 0.5), QPointF(0.02, 0.05), QPointF(0.98, 0.95)}) {
        const QPoint point = box->mapToScene(QPointF(box->width() * at.x(), box->height() * at.y())).toPoint();
        QTest::mouseMove(&window, point);
        QTest::mouseClick(&window, Qt::LeftButton, {}, point);
        QTest::qWait(50);
        EXPECT_EQ(root->property("below").toInt(), 0) << "a press on the notice at " << at.x() << "," << at.y();
        EXPECT_FALSE(hover->property("hovered").toBool()) << "the card beneath is hovered at " << at.x() << "," << at.y();
    }
    EXPECT_EQ(undone, 0) << "a press beside the action is not the action";
    QTest::mouseClick(&window, Qt::LeftButton, {}, action->mapToScene(QPointF(action->width() / 2, action->height() / 2)).toPoint());
    EXPECT_TRUE(waitUntil([&] { return undone == 1; }));
    EXPECT_EQ(root->property("below").toInt(), 0);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(240, 20));
    EXPECT_EQ(root->property("below").toInt(), 1) << "above the notice the page has its clicks";
    AppNotices::instance().hideCurrent();
    root->setParentItem(nullptr);
}

// A home tab whose list has no pull of its own: the home tabs' pull watches that list (the page's largest vertical
// one), so a long pull down over it still reaches their search. A list that has its own pull is left to that pull.
TEST_F(ViewsFixture, TheHomePullWatchesThePagesMainList)
{
    QQuickItem *root = load(R"(
HomeGestureLayer {
    width: 300; height: 400
    searchEnabled: true
    property alias plainList: plainList
    property alias plainPage: plainPage
    property alias ownedPage: ownedPage
    Item {
        id: plainPage
        width: 150; height: 400
        Flickable { width: 150; height: 30; flickableDirection: Flickable.HorizontalFlick }
        ListView { id: plainList; y: 30; width: 150; height: 370; model: 40; delegate: Item { width: 150; height: 40 } }
    }
    Item {
        id: ownedPage
        x: 150; width: 150; height: 400
        // Laid over its list as a sibling, as the shelf's is.
        PullActions { anchors.fill: parent; flickable: ownedList }
        ListView { id: ownedList; anchors.fill: parent; model: 40; delegate: Item { width: 150; height: 40 } }
    }
}
)");
    ASSERT_TRUE(root);
    // The page's main list is watched; a page whose main list has its own pull is left to that pull.
    const auto mainList = [&](const char *page) {
        QVariant list;
        EXPECT_TRUE(QMetaObject::invokeMethod(root, "mainListOf", Q_RETURN_ARG(QVariant, list),
                                              Q_ARG(QVariant, root->property(page))));
        return qvariant_cast<QObject *>(list);
    };
    EXPECT_EQ(mainList("plainPage"), root->property("plainList").value<QObject *>());
    EXPECT_EQ(mainList("ownedPage"), nullptr) << "a list with its own pull is left to it";
}

// A shelf with refresh inside the home tabs' pull borrows their search without being told who encloses it: one
// pull arms refresh, then the outer search, whose release runs the outer search and not the refresh.
TEST_F(ViewsFixture, ANestedPullBorrowsTheEnclosingSearch)
{
    QQuickItem *root = load(R"(
Item {
    width: 300; height: 300
    property alias inner: inner
    property int searches: 0
    PullActions {
        anchors.fill: parent
        searchEnabled: true
        onSearch: searches++
        Item {
            anchors.fill: parent
            PullActions { id: inner; anchors.fill: parent; refreshEnabled: true }
        }
    }
}
)");
    ASSERT_TRUE(root);
    QObject *inner = root->property("inner").value<QObject *>()->property("controller").value<QObject *>();
    QMetaObject::invokeMethod(inner, "scrollStart", Q_ARG(bool, true), Q_ARG(bool, true), Q_ARG(bool, false));
    QMetaObject::invokeMethod(inner, "scrollUpdate", Q_ARG(double, -95), Q_ARG(bool, true), Q_ARG(bool, false));
    EXPECT_TRUE(inner->property("searchArmed").toBool()) << "the outer search is offered in the inner pull";
    QMetaObject::invokeMethod(inner, "scrollUpdate", Q_ARG(double, -60), Q_ARG(bool, true), Q_ARG(bool, false));
    QMetaObject::invokeMethod(inner, "scrollEnd");
    EXPECT_EQ(root->property("searches").toInt(), 1);
    EXPECT_FALSE(inner->property("refreshing").toBool());
}

// A pull runs the refresh of the model it is given and ends when that model reports back, with or without an
// error text; with no model the indicator does not stay.
TEST_F(ViewsFixture, APullRefreshesItsModelAndEndsWhenTheModelReportsBack)
{
    QQuickItem *root = load(R"(
Item {
    width: 300; height: 300
    property alias pull: pull
    property alias bare: bare
    property alias withError: withError
    property alias plain: plain
    QtObject { id: withError; property int runs: 0; signal refreshed(string error); function refresh() { runs++ } }
    QtObject { id: plain; property int runs: 0; signal refreshed(); function refresh() { runs++ } }
    PullActions { id: pull; anchors.fill: parent; refreshEnabled: true }
    PullActions { id: bare; anchors.fill: parent; refreshEnabled: true }
}
)");
    ASSERT_TRUE(root);
    const auto controllerOf = [&](const char *name) {
        return root->property(name).value<QObject *>()->property("controller").value<QObject *>();
    };
    const auto release = [](QObject *controller) {
        QMetaObject::invokeMethod(controller, "scrollStart", Q_ARG(bool, true), Q_ARG(bool, true), Q_ARG(bool, false));
        QMetaObject::invokeMethod(controller, "scrollUpdate", Q_ARG(double, -95), Q_ARG(bool, true), Q_ARG(bool, false));
        QMetaObject::invokeMethod(controller, "scrollEnd");
    };
    QObject *pull = root->property("pull").value<QObject *>();
    QObject *controller = controllerOf("pull");
    for (const char *model : {"withError", "plain"}) {
        SCOPED_TRACE(model);
        QObject *m = root->property(model).value<QObject *>();
        pull->setProperty("refreshes", QVariant::fromValue(m));
        const int runs = m->property("runs").toInt();
        release(controller);
        EXPECT_EQ(m->property("runs").toInt(), runs + 1) << "the pull ran the model's refresh";
        EXPECT_TRUE(controller->property("refreshing").toBool()) << "the indicator stays until the model answers";
        // While it refreshes the pill turns a thin accent ring, 18 across with a stroke of 2.
        auto *spinner = pull->findChild<QQuickItem *>("pullRefreshSpinner");
        ASSERT_TRUE(spinner);
        EXPECT_TRUE(spinner->isVisible());
        EXPECT_DOUBLE_EQ(spinner->width(), 18);
        EXPECT_DOUBLE_EQ(spinner->property("strokeWidth").toDouble(), 2);
        if (QByteArray(model) == "withError")
            QMetaObject::invokeMethod(m, "refreshed", Q_ARG(QString, QStringLiteral("offline")));
        else
            QMetaObject::invokeMethod(m, "refreshed");
        EXPECT_FALSE(controller->property("refreshing").toBool()) << "the model's answer ends it";
    }
    QObject *bare = controllerOf("bare");
    release(bare);
    EXPECT_FALSE(bare->property("refreshing").toBool()) << "nothing to refresh: the indicator goes at once";
}

// A list made walkable: the header and each tile become stops in their places (the header read as one, a tile of a
// multi-stop type keeping its button as a stop of its own); the spacer and the divider stay as they are; the column
// lays the entries out as before, and an entry hidden later leaves no gap.
TEST_F(ViewsFixture, AWalkableListWrapsEachEntryButSpacersAndDividers)
{
    auto *root = qobject_cast<QQuickItem *>(loadObject(R"(
import QtQuick
import QtQuick.Controls
import VelmoraComponentsImpl
Item {
    id: root
    width: 300; height: 400
    property var walked: []
    component Tile: Rectangle {
        width: parent.width; height: 40
        Button { objectName: "tileButton"; text: "Open"; Accessible.name: text; anchors.right: parent.right }
    }
    Column {
        id: list
        objectName: "list"
        width: 300
        spacing: 4
        Text { objectName: "header"; text: "Saved words"; width: parent.width }
        Item { objectName: "spacer"; width: 1; height: 12 }
        Tile { objectName: "tile1" }
        Rectangle { objectName: "divider"; width: parent.width; height: 1 }
        Tile { objectName: "tile2" }
    }
    Component.onCompleted: walked = ScreenReaderWalk.screenReaderWalkable(list.children, ["Tile"])
}
)"));
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.resize(300, 400);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto item = [&](const char *name) { return find(root, name); };
    const QVariantList walked = root->property("walked").toList();
    ASSERT_EQ(walked.size(), 5);
    const auto entry = [&](int i) { return walked[i].value<QQuickItem *>(); };
    const auto stopOf = [&](const char *name) -> QQuickItem * {
        QQuickItem *up = item(name)->parentItem();
        for (; up && up != item("list"); up = up->parentItem())
            if (up->property("walkStop").toBool())
                return up;
        return nullptr;
    };
    // In order: the header's stop, the spacer, the first tile's stop, the divider, the second tile's stop.
    EXPECT_EQ(entry(0), stopOf("header"));
    EXPECT_EQ(entry(1), item("spacer"));
    EXPECT_EQ(entry(2), stopOf("tile1"));
    EXPECT_EQ(entry(3), item("divider"));
    EXPECT_EQ(entry(4), stopOf("tile2"));
    ASSERT_TRUE(entry(0) && entry(2) && entry(4));
    EXPECT_TRUE(entry(0)->property("mergeDescendants").toBool());
    EXPECT_FALSE(entry(2)->property("mergeDescendants").toBool());
    EXPECT_FALSE(entry(4)->property("mergeDescendants").toBool());
    EXPECT_EQ(item("spacer")->parentItem(), item("list"));
    EXPECT_EQ(item("divider")->parentItem(), item("list"));
    const qreal headerHeight = item("header")->height();
    const auto tile2Top = [&] { return item("tile2")->mapToItem(item("list"), QPointF()).y(); };
    EXPECT_TRUE(waitUntil([&] { return tile2Top() == headerHeight + 4 + 12 + 4 + 40 + 4 + 1 + 4; })) << tile2Top();
    EXPECT_EQ(entry(0)->width(), 300);

    QAccessibleInterface *header = QAccessible::queryAccessibleInterface(entry(0));
    QAccessibleInterface *tile = QAccessible::queryAccessibleInterface(entry(2));
    ASSERT_TRUE(header && tile);
    EXPECT_TRUE(waitUntil([&] { return header->text(QAccessible::Name) == QLatin1String("Saved words"); }))
        << header->text(QAccessible::Name).toStdString();
    EXPECT_EQ(header->role(), QAccessible::StaticText);
    EXPECT_EQ(header->childCount(), 0);
    EXPECT_EQ(tile->role(), QAccessible::Grouping);
    // The tile's button is reached inside the tile's stop; the header's text is not reached at all.
    const auto reaches = [](auto &&self, QAccessibleInterface *node, QObject *target) -> bool {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->object() == target || self(self, node->child(i), target))
                return true;
        return false;
    };
    EXPECT_TRUE(reaches(reaches, tile, find(item("tile1"), "tileButton")));
    EXPECT_FALSE(reaches(reaches, header, item("header")));

    // A hidden entry takes no room: the entries after it close up.
    item("header")->setVisible(false);
    EXPECT_TRUE(waitUntil([&] { return tile2Top() == 12 + 4 + 40 + 4 + 1 + 4; })) << tile2Top();
}

// A repeater in a walked list is no entry of its own: the tiles it makes, also those it makes later, are walked
// as entries in their places, one below the other, and none piles up at the top of a stop.
TEST_F(ViewsFixture, AWalkableListLeavesItsRepeaterInPlace)
{
    auto *root = qobject_cast<QQuickItem *>(loadObject(R"(
import QtQuick
import VelmoraComponentsImpl
Item {
    id: root
    width: 300; height: 400
    property int rows: 0
    Column {
        id: list
        objectName: "list"
        width: 300
        function walk() { ScreenReaderWalk.screenReaderWalkable(list.children) }
        Component.onCompleted: walk()
        Text { text: "Header"; width: parent.width }
        Repeater {
            objectName: "rows"
            model: root.rows
            onItemAdded: Qt.callLater(list.walk)
            Text { objectName: "row" + index; text: "Row " + index; width: parent.width; height: 30 }
        }
    }
}
)"));
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.resize(300, 400);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(find(root, "rows")->parentItem(), find(root, "list"));
    root->setProperty("rows", 2);
    // The repeater's items are the list's children, not the repeater's objects: looked up through the items.
    const auto item = [](auto &&self, QQuickItem *under, const QString &name) -> QQuickItem * {
        for (QQuickItem *child : under->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = self(self, child, name))
                return found;
        }
        return nullptr;
    };
    QQuickItem *row0 = nullptr;
    QQuickItem *row1 = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        row0 = item(item, root, QStringLiteral("row0"));
        row1 = item(item, root, QStringLiteral("row1"));
        return row0 && row1 && row0->parentItem()->parentItem()->property("walkStop").toBool()
               && row1->parentItem()->parentItem()->property("walkStop").toBool();
    }));
    EXPECT_NE(row0->parentItem(), row1->parentItem());
    EXPECT_TRUE(waitUntil([&] { return row1->mapToItem(root, QPointF()).y() == row0->mapToItem(root, QPointF()).y() + 30; }))
        << row0->mapToItem(root, QPointF()).y() << " " << row1->mapToItem(root, QPointF()).y();
}

// A row read as one whose control is a switch, a check box or a radio button reads as that control, with its
// state, and follows it; pressing the stop turns a switch over as a click would, and leaves a chosen radio chosen.
TEST_F(ViewsFixture, AMergedToggleRowReadsWithItsStateAndTurnsOver)
{
    struct Case {
        const char *label;
        const char *row;            // the row inside the stop; `on` is what it shows, `presses` counts its changes
        QAccessible::Role role;
        bool staysOnWhenPressed;    // a chosen radio button is not unchosen by a press
    };
    const Case cases[] = {
        {"switch", "Row { Text { text: \"Remind me\" } Switch { checked: root.on; onToggled: { root.on = checked; root.presses++ } } }",
         QAccessible::CheckBox, false},
        {"check box", "Row { Text { text: \"Remind me\" } CheckBox { checked: root.on; onClicked: { root.on = checked; root.presses++ } } }",
         QAccessible::CheckBox, false},
        {"drawn row", "Rectangle { width: 200; height: 40; Accessible.role: Accessible.CheckBox; Accessible.name: \"Remind me\";"
                      " Accessible.checked: root.on; Accessible.onPressAction: { root.on = !root.on; root.presses++ } }",
         QAccessible::CheckBox, false},
        {"radio", "Row { Text { text: \"Remind me\" } RadioButton { checked: root.on; onClicked: { root.on = checked; root.presses++ } } }",
         QAccessible::RadioButton, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto *root = qobject_cast<QQuickItem *>(loadObject(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Components
Item {
    id: root
    width: 300; height: 100
    property bool on: false
    property int presses: 0
    ScreenReaderAutoScroll { objectName: "stop"; width: 300; height: 40; mergeDescendants: true; %1 }
}
)").arg(QLatin1String(c.row)).toUtf8()));
        ASSERT_TRUE(root);
        QQuickWindow window;
        window.resize(300, 100);
        root->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *stop = QAccessible::queryAccessibleInterface(find(root, "stop"));
        ASSERT_TRUE(stop);
        EXPECT_TRUE(waitUntil([&] { return stop->role() == c.role; })) << stop->role();
        EXPECT_TRUE(stop->text(QAccessible::Name).contains(QLatin1String("Remind me"))) << stop->text(QAccessible::Name).toStdString();
        EXPECT_TRUE(stop->state().checkable);
        EXPECT_FALSE(stop->state().checked);
        // Turned on from outside, the stop says so.
        root->setProperty("on", true);
        EXPECT_TRUE(waitUntil([&] { return stop->state().checked; }));
        // Pressed by the screen reader.
        ASSERT_TRUE(stop->actionInterface());
        stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        if (c.staysOnWhenPressed) {
            QTest::qWait(20);
            EXPECT_TRUE(root->property("on").toBool());
            EXPECT_TRUE(stop->state().checked);
        } else {
            EXPECT_TRUE(waitUntil([&] { return !root->property("on").toBool(); }));
            EXPECT_EQ(root->property("presses").toInt(), 1);
            EXPECT_TRUE(waitUntil([&] { return !stop->state().checked; }));
        }
        root->setParentItem(nullptr);
    }
}

// A picture given a decode size is decoded just large enough to cover it (not at its own size) and still drawn,
// cut to its corners; without one it is read whole.
TEST_F(ViewsFixture, ARoundedPictureIsDecodedAtTheSizeItIsShown)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    ASSERT_TRUE(picture.save(path));
    const QByteArray url = QUrl::fromLocalFile(path).toString().toUtf8();
    const auto probeOf = [](QQuickItem *root) {
        for (QQuickItem *item : root->findChildren<QQuickItem *>())
            if (item->inherits("QQuickImage"))
                return item;
        return static_cast<QQuickItem *>(nullptr);
    };
    {
        QQuickItem *root = load("RoundedImage { width: 100; height: 100; radius: 10; decodeSize: Qt.size(100, 100); source: \""
                                + url + "\" }");
        ASSERT_TRUE(root);
        QQuickWindow window;
        window.resize(120, 120);
        root->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([&] { return root->property("ready").toBool(); }));
        QQuickItem *probe = probeOf(root);
        ASSERT_TRUE(probe);
        EXPECT_NEAR(probe->implicitHeight(), 100, 1); // covers 100 × 100 with the picture's shape: 133 × 100
        EXPECT_NEAR(probe->implicitWidth(), 133, 1);
        QImage shown;
        ASSERT_TRUE(waitUntil([&] {
            shown = window.grabWindow();
            return shown.pixelColor(50, 50) == QColor(200, 30, 40);
        })) << "the decoded copy is drawn";
        EXPECT_NE(shown.pixelColor(0, 0), QColor(200, 30, 40)) << "its corners are cut";
        root->setParentItem(nullptr);
    }
    QQuickItem *whole = load("RoundedImage { width: 100; height: 100; source: \"" + url + "\" }");
    ASSERT_TRUE(whole);
    ASSERT_TRUE(waitUntil([&] { return probeOf(whole)->property("status").toInt() == 1; }));
    EXPECT_EQ(probeOf(whole)->implicitWidth(), 800);
}

// A cover given its frame's corner radius cuts what it shows to it: a picture file (fitted), a picture address
// (cropped) and the painted cloth cover leave the frame's background just inside each corner. Once drawn, the
// rounded picture is not painted again while the cover only moves (as in a scrolling grid).
TEST_F(ViewsFixture, ACoverIsCutToItsFramesCorners)
{
    QTemporaryDir dir;
    const QString path = savePlainPicture(dir.path(), 200, 300, QColor(200, 30, 40));
    ASSERT_FALSE(path.isEmpty());
    const QColor red(200, 30, 40), ochre(0x8A, 0x6A, 0x2E), green(0, 255, 0);
    struct Case {
        const char *name;
        QString inputs;
        QColor shown;
        bool picture;
    };
    const Case cases[] = {
        {"file", QStringLiteral("localPath: \"%1\"").arg(path), red, true},
        {"address", QStringLiteral("coverUrl: \"%1\"").arg(QUrl::fromLocalFile(path).toString()), red, true},
        {"cloth", QStringLiteral("title: \"abc\""), ochre, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QQuickWindow window;
        const QImage shot = showCover(window, c.inputs.toUtf8(), QPoint(23, 60), c.shown);
        ASSERT_FALSE(shot.isNull()) << "the cover shows out to its sides";
        QQuickItem *root = window.contentItem()->childItems().value(0);
        ASSERT_TRUE(root);
        for (const QPoint corner : {QPoint(21, 21), QPoint(118, 21), QPoint(21, 168), QPoint(118, 168)})
            EXPECT_TRUE(coloursNear(shot.pixelColor(corner), green))
                << "the background shows inside the corner at " << corner.x() << "," << corner.y() << ", not "
                << shot.pixelColor(corner).name().toStdString();
        EXPECT_TRUE(coloursNear(shot.pixelColor(28, 21), c.shown)) << "past the corner's curve the cover reaches the edge";

        if (c.picture) {
            RoundedPicture *rounded = root->findChild<RoundedPicture *>();
            ASSERT_TRUE(rounded);
            const int paints = rounded->paints();
            EXPECT_GE(paints, 1);
            QQuickItem *cover = find(root, "cover");
            for (int step = 1; step <= 3; ++step) {
                cover->setX(20 - step);
                QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
                ASSERT_TRUE(waitUntil([&] { return frames.count() > 0; }));
            }
            EXPECT_EQ(rounded->paints(), paints) << "moving the cover paints nothing again";
            cover->setWidth(90);
            EXPECT_TRUE(waitUntil([&] { return rounded->paints() > paints; })) << "a new size paints it again";
        }
        root->setParentItem(nullptr);
    }
}

// A picture file fitted into a frame of another shape (a wide picture in a tall frame) is drawn smaller than the
// frame: its own corners are cut to the frame's radius, so no square corner stands inside the rounded frame.
TEST_F(ViewsFixture, AFittedCoverIsCutAtItsOwnCorners)
{
    QTemporaryDir dir;
    const QString path = savePlainPicture(dir.path(), 300, 200, QColor(200, 30, 40));
    ASSERT_FALSE(path.isEmpty());
    const QColor red(200, 30, 40), green(0, 255, 0);
    // Fitted across: 100 × 66.7 from y 61.7 to 128.3, centred down the frame.
    QQuickWindow window;
    const QImage shot = showCover(window, "localPath: \"" + path.toUtf8() + "\"", QPoint(70, 95), red);
    ASSERT_FALSE(shot.isNull()) << "the picture shows";
    EXPECT_TRUE(coloursNear(shot.pixelColor(70, 40), green)) << "the frame's background above the fitted picture";
    for (const QPoint corner : {QPoint(21, 63), QPoint(118, 63), QPoint(21, 127), QPoint(118, 127)})
        EXPECT_TRUE(coloursNear(shot.pixelColor(corner), green))
            << "the picture's corner at " << corner.x() << "," << corner.y() << " is cut, not "
            << shot.pixelColor(corner).name().toStdString();
    EXPECT_TRUE(coloursNear(shot.pixelColor(21, 95), red)) << "its sides reach the frame's sides";
}

// The glass blurs what lies behind it by a Gaussian of sigma 24; its kernel reaches two deviations, as the
// other frosted layers' do.
TEST_F(ViewsFixture, GlassBlursWhatIsBehindItBySigma24)
{
    QQuickItem *root = load(R"(
Item {
    width: 300; height: 200
    Rectangle { id: page; anchors.fill: parent; color: "red" }
    GlassSurface { objectName: "glass"; width: 100; height: 44; radius: 22; backdrop: page }
}
)");
    ASSERT_TRUE(root);
    QQuickItem *blur = nullptr;
    for (QQuickItem *child : find(root, "glass")->findChildren<QQuickItem *>())
        if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("GaussianBlur")))
            blur = child;
    ASSERT_TRUE(blur);
    EXPECT_DOUBLE_EQ(blur->property("deviation").toDouble(), 24.0);
    EXPECT_GE(blur->property("radius").toDouble(), 48.0);
}

// The pill's two text lines take the width between the cover's gap and the buttons; the mini player's
// buttons sit side by side right after its texts, 12 inside the bar's end.
TEST_F(ViewsFixture, PillAndMiniPlayerTextsReachTheirButtons)
{
    QQuickItem *pill = load("NowReadingPill { width: 300; height: 56 }");
    ASSERT_TRUE(pill);
    QQuickItem *lines = find(pill, "pillLines");
    QQuickItem *buttons = find(pill, "pillButtons");
    ASSERT_TRUE(lines && buttons);
    const double cover = pill->property("coverSize").toDouble();
    EXPECT_DOUBLE_EQ(lines->width(), 300.0 - 5 - cover - 10 - buttons->width() - 6);

    QQuickItem *bar = load(R"(MiniPlayerBar { width: 400; title: "A title"; subtitle: "Ch. 1" })");
    ASSERT_TRUE(bar);
    QQuickWindow window;
    window.resize(400, 56);
    bar->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    QQuickItem *title = find(bar, "miniPlayerTitle");
    QQuickItem *play = find(bar, "miniPlayerPlay");
    QQuickItem *close = find(bar, "miniPlayerClose");
    ASSERT_TRUE(title && play && close);
    const auto left = [&](QQuickItem *item) { return bar->mapFromItem(item, QPointF(0, 0)).x(); };
    EXPECT_DOUBLE_EQ(left(close) + close->width(), 400.0 - 12) << "12 of padding at the end";
    EXPECT_DOUBLE_EQ(left(play) + play->width(), left(close)) << "the two buttons side by side";
    EXPECT_DOUBLE_EQ(left(title) + title->width(), left(play)) << "the texts reach the buttons";
    EXPECT_DOUBLE_EQ(left(title), 12.0 + 40 + 12);
    bar->setParentItem(nullptr);
}

// A list whose header grows after it is shown (a service's answer, a late picture) stays at its top until the user
// scrolls; once the user has scrolled, a growing header leaves the offset alone.
TEST_F(ViewsFixture, AHeldListStaysAtItsTopWhileItsHeaderGrows)
{
    QQuickItem *root = load("TopHeldListView { width: 200; height: 300; model: 40\n"
                            "  property real headerHeight: 40\n"
                            "  header: Rectangle { width: 200; height: ListView.view.headerHeight }\n"
                            "  delegate: Rectangle { width: 200; height: 30 } }");
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.resize(200, 300);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto atTop = [&] {
        return qFuzzyCompare(1 + root->property("contentY").toReal(), 1 + root->property("originY").toReal());
    };
    ASSERT_TRUE(waitUntil(atTop));
    root->setProperty("headerHeight", 160);
    EXPECT_TRUE(waitUntil([&] { return atTop() && root->property("headerItem").value<QQuickItem *>()->height() == 160; }))
        << "contentY " << root->property("contentY").toReal() << " originY " << root->property("originY").toReal();

    root->setProperty("userScrolled", true);
    QMetaObject::invokeMethod(root, "positionViewAtIndex", Q_ARG(int, 10), Q_ARG(int, 1)); // ListView.Beginning
    QTest::qWait(50);
    const qreal scrolled = root->property("contentY").toReal();
    root->setProperty("headerHeight", 60);
    QTest::qWait(50);
    EXPECT_EQ(root->property("contentY").toReal(), scrolled);
}

// A loading ring turns on the ambient beat: over a second its window draws about a beat's worth of frames, not as
// many as the display (or, with nothing pacing the frames, the rasteriser) allows, and the ring still turns.
TEST_F(ViewsFixture, ALoadingRingTurnsOnTheAmbientBeat)
{
    QQuickItem *root = load("Item { width: 120; height: 120\n"
                            "AccentSpinner { objectName: \"ring\"; anchors.centerIn: parent; width: 22; height: 22 } }");
    ASSERT_TRUE(root);
    QQuickWindow window;
    int frames = 0;
    ASSERT_TRUE(showCountingFrames(window, root, frames));
    QQuickItem *ring = find(root, "ring");
    ASSERT_TRUE(ring);

    const int framesFrom = frames;
    const qreal turnedFrom = ring->rotation();
    QTest::qWait(1000);
    EXPECT_NE(ring->rotation(), turnedFrom);
    EXPECT_LE(frames - framesFrom, AmbientTicker::kRate + 2) << "one frame a beat";
}

// Every busy indicator of the views is the style's arc on the ambient beat: while it runs its window draws about a
// beat's worth of frames a second (the style's own drew at whatever rate the rasteriser allowed) and the arc still
// moves; stopped, it fades and draws nothing more.
TEST_F(ViewsFixture, ABusyIndicatorStepsOnTheAmbientBeatAndStopsDrawingWhenStopped)
{
    QQuickItem *root = load("import QtQuick.Controls.Material\n"
                            "Rectangle { width: 120; height: 120; color: \"white\"\n"
                            "StyledBusyIndicator { objectName: \"busy\"; anchors.centerIn: parent; Material.accent: \"#FF0000\" } }");
    ASSERT_TRUE(root);
    QQuickItem *busy = find(root, "busy");
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->width(), 48 + 2 * 6) << "the style's size: its touch target and padding";
    QQuickWindow window;
    int frames = 0;
    ASSERT_TRUE(showCountingFrames(window, root, frames));
    const auto redPixels = [](const QImage &shot) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).green() < 120 ? 1 : 0;
        return n;
    };
    QImage first;
    ASSERT_TRUE(waitUntil([&] {
        first = window.grabWindow();
        return redPixels(first) > 10;
    })) << "the arc is drawn in the accent colour";

    const int framesFrom = frames;
    QTest::qWait(1000);
    EXPECT_LE(frames - framesFrom, AmbientTicker::kRate + 2) << "one frame a beat";
    EXPECT_NE(window.grabWindow(), first) << "the arc moved";

    busy->setProperty("running", false);
    QTest::qWait(400); // the fade
    const int stoppedFrom = frames;
    QTest::qWait(1000);
    EXPECT_LE(frames - stoppedFrom, 1) << "a stopped indicator asks for no frame";
    EXPECT_EQ(redPixels(window.grabWindow()), 0);
}

// A row of pills wider than the window scrolls under a mouse drag, inside the home tabs' swipe and with a tap
// target on each pill: the drag is the row's, it neither switches the tab nor taps the pill it began on.
TEST_F(ViewsFixture, AWideRowScrollsUnderAMouseDragInsideTheHomeSwipe)
{
    QQuickItem *root = load(R"(
HomeGestureLayer {
    width: 320; height: 200
    property var asked: []
    property int tapped: 0
    property alias row: row
    swipe: direction => { asked.push(direction); return true }
    ListView {
        id: row
        width: 320; height: 28
        orientation: ListView.Horizontal
        interactive: contentWidth > width
        clip: true
        spacing: 8
        model: 6
        delegate: Rectangle {
            width: 120; height: 28
            MouseArea { anchors.fill: parent; onClicked: tapped++ }
        }
        SideScrollDrag {}
    }
})");
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.resize(320, 200);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *row = root->property("row").value<QQuickItem *>();
    ASSERT_TRUE(row);
    for (const int dx : {-40, 40}) {
        // leftwards reveals the pills beyond the edge; rightwards brings the first back
        const qreal before = row->property("contentX").toDouble();
        QPoint at(dx < 0 ? 300 : 20, 14);
        QTest::mousePress(&window, Qt::LeftButton, {}, at);
        for (int step = 0; step < 6; ++step) {
            at.rx() += dx;
            QTest::mouseMove(&window, at);
            QTest::qWait(16);
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at);
        QTest::qWait(50);
        const qreal after = row->property("contentX").toDouble();
        if (dx < 0)
            EXPECT_GT(after, before + 150) << "dragged leftwards";
        else
            EXPECT_LT(after, before - 150) << "dragged rightwards";
    }
    EXPECT_TRUE(root->property("asked").toList().isEmpty()) << "the drag switched the tab";
    EXPECT_EQ(root->property("tapped").toInt(), 0) << "the drag tapped a pill";
    QTest::qWait(400);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(40, 14));
    EXPECT_EQ(root->property("tapped").toInt(), 1) << "a click still taps the pill, at contentX " << row->property("contentX").toDouble();
    root->setParentItem(nullptr);
}
