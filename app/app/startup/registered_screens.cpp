/*
 * Fills the ScreenRegistry singleton with pairs of a screen name and the qrc address of the QML
 * file behind it. Two feature modules hand over ready-made lists, while the other screens are
 * entered one by one. Both halves of a pair are plain strings, so a renamed screen or a moved QML
 * file still compiles and must be followed here by hand.
 */
#include "app/startup/app_main.h"

#include "app/root_shell.h"
#include "features/backup/presentation/backup_notifiers.h"
#include "features/circles/presentation/circles_screens.h"

#include <QUrl>

void AppMain::registerScreens()
{
    // The backup and circles features keep their own lists, so a screen added to either belongs in
    // that feature's function and needs no line here.
    ScreenRegistry::instance().registerScreens(backupScreens());
    ScreenRegistry::instance().registerScreens(circlesScreens());
    ScreenRegistry::instance().registerScreen(QStringLiteral("LampsScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/LampScreens/LampsScreen.qml")));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("LampsCountryScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/LampScreens/LampsCountryScreen.qml")));
    // The folder in an address follows the QML module and cannot be derived from the screen's
    // name: this one sits under Glossary.
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("RulePackLinkScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Glossary/RulePackLinkScreen.qml")));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("KeyboardShortcutsScreen"),
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Settings/Shortcuts/KeyboardShortcutsScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("WardrobeScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Cosmetics/Ui/WardrobeScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("SavedWordsScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Vocabulary/SavedWordsScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("FlashcardScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Vocabulary/FlashcardScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("WalletScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Wallet/WalletScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("StatsScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Stats/StatsScreen.qml")));
    // These names double as file names in the Cultivation folder: "RanksScreen" gives
    // qrc:/qt/qml/Velmora/Cultivation/RanksScreen.qml. A screen whose file is named differently or
    // lives elsewhere needs a call of its own.
    for (const char *screen : {"ProgressScreen", "ProgressStyleScreen", "RanksScreen", "LeaderboardScreen", "RankShareScreen", "RankUpScreen"})
        ScreenRegistry::instance().registerScreen(QString::fromLatin1(screen),
                                                  QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Cultivation/%1.qml").arg(QLatin1String(screen))));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("LibraryUpdateStatusScreen"),
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/LibraryUpdates/LibraryUpdateStatusScreen.qml")));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("DownloadVoicesScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Tts/DownloadVoicesScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("CastScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Cast/CastScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("SystemVoicePickerScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Tts/SystemVoicePickerScreen.qml")));
    // Unlike the other addresses written out here, this one has a lower-case "presentation" folder
    // in its path; resource paths are case-sensitive, so the spelling must match exactly.
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("ForceUpdateScreen"),
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/AppUpdate/presentation/ForceUpdateScreen.qml")));
}
