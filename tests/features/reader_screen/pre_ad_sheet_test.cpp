/*
 * Creates the sheet from its QML source once per offer, turns each C++ offer into the map the QML
 * reads, and checks the result through named items and the chosen signal. The label checks share
 * one shown window and one English catalogue. The timed checks run on real time, so their waits
 * are set against a countdown that steps once a second.
 */
#include "core/ads/interstitial_flow.h"
#include "features/reader_screen/reader_screen_view_support.h"
#include "l10n/localizations.h"
#include "support/quick_items.h"
#include "support/temp_data_dir.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// The heads-up sheet before a full-screen ad: what it offers for a given balance, option and rewarded ad, how its
// countdown runs, and that its answer goes out once.
TEST(PreAdSheetView, OffersFollowTheBalanceAndTheCountdownEndsIt)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerScreenQml();
    // The expected labels below are literal English, so the locale is fixed before the catalogue
    // is taken.
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/PreAdSheet.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    const QVariantMap colors{{"bg", QColor("#101010")}, {"text", QColor("#eeeeee")}, {"textSecondary", QColor("#aaaaaa")},
                             {"surface", QColor("#202020")}, {"divider", QColor("#303030")}, {"accent", QColor("#d08040")}};
    const AppLocalizations &l10n = CurrentLocalizations::instance().catalogue();
    const AdFreeOption hour{QStringLiteral("1h"), 1, 60};

    QQuickWindow window;
    window.resize(420, 600);
    window.show();
    const auto make = [&](const PreAdSheetOffer &offer) {
        // The caller owns the sheet through the unique_ptr; setParentItem below only places it in
        // the window's scene and passes on no ownership.
        std::unique_ptr<QObject> sheet(component.createWithInitialProperties(
            {{"offer", preAdSheetOfferMap(offer, l10n)}, {"colors", colors}}));
        EXPECT_TRUE(sheet) << component.errorString().toStdString();
        qobject_cast<QQuickItem *>(sheet.get())->setParentItem(window.contentItem());
        return sheet;
    };
    // An empty result means the row is missing or hidden, which is how the table writes "not
    // offered". The text sits in a child named after the row, as preAdSpendLabel is for
    // preAdSpend.
    const auto shown = [](QObject *sheet, const char *name) {
        QQuickItem *item = findItemByName(qobject_cast<QQuickItem *>(sheet), QString::fromLatin1(name));
        return item && item->isVisible() ? findItemByName(item, QString::fromLatin1(name) + "Label")->property("text").toString()
                                         : QString();
    };

    // The coins row by balance, the watch button by the rewarded way.
    const struct {
        qint64 balance;
        std::optional<AdFreeOption> option;
        std::optional<int> coinsPerAd;
        bool skip;
        const char *spend, *earn, *watch;
    } cases[] = {
        {60, hour, std::nullopt, true, "Use 60 coins — no ads for 1 hour", "", "Watch an ad — no full-screen ads for 30 min (banners stay)"},
        {59, hour, std::nullopt, false, "", "1 more coins for an ad-free hour — earn some", ""},
        {20, hour, 30, false, "", "40 more coins for an ad-free hour — watch an ad for +30", ""},
        {500, std::nullopt, 30, false, "", "", ""},
    };
    for (const auto &c : cases) {
        auto sheet = make(PreAdSheetOffer{c.balance, 0, c.coinsPerAd, 30, c.skip, c.option});
        EXPECT_EQ(shown(sheet.get(), "preAdSpend"), c.spend) << c.balance;
        EXPECT_EQ(shown(sheet.get(), "preAdEarn"), c.earn) << c.balance;
        EXPECT_EQ(shown(sheet.get(), "preAdWatch"), c.watch) << c.balance;
        EXPECT_EQ(shown(sheet.get(), "preAdContinue"), "Continue") << "no countdown";
    }

    // A countdown of 2 counts down in the continue label and then ends the sheet with continueAd, once.
    auto counting = make(PreAdSheetOffer{0, 2, std::nullopt, 30, false, std::nullopt});
    // The sheet's type exists only in QML, so its signal has to be named by string.
    QSignalSpy chosen(counting.get(), SIGNAL(chosen(QString)));
    EXPECT_EQ(shown(counting.get(), "preAdContinue"), "Continue (2)");
    // One tick plus 100 ms of slack. The second tick, near 2000 ms, then falls well inside the
    // 1500 ms wait below.
    QTest::qWait(1100);
    EXPECT_EQ(shown(counting.get(), "preAdContinue"), "Continue (1)");
    ASSERT_TRUE(chosen.wait(1500));
    EXPECT_EQ(chosen.first().first().toString(), "continueAd");
    // Leaves room for one more tick, which would show up as a second answer if the timer kept
    // running.
    QTest::qWait(1100);
    EXPECT_EQ(chosen.size(), 1);

    // A negative countdown is none: the sheet waits for a button.
    auto waiting = make(PreAdSheetOffer{0, -3, std::nullopt, 30, true, std::nullopt});
    QSignalSpy answered(waiting.get(), SIGNAL(chosen(QString)));
    EXPECT_FALSE(answered.wait(1200));
    // An untyped QML function parameter is a QVariant to the meta-object system, so the argument
    // must be passed as one for the call to match.
    QMetaObject::invokeMethod(waiting.get(), "choose", Q_ARG(QVariant, QStringLiteral("watchRewarded")));
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(preAdChoiceFromName(answered.first().first().toString()), PreAdChoice::watchRewarded);
    EXPECT_EQ(preAdChoiceFromName(QString()), PreAdChoice::dismissed);
}
