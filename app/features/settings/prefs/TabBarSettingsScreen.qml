import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings
import Velmora.Settings.Prefs

// "/settings/tab-bar": the two tabs between Library and Settings, the bar style and the home gestures, under
// a live preview of the bar. Opening the page marks the customisable-tabs hint as seen.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("settingsTabBarTitle")
    path: "/settings/tab-bar"

    TabBarSettings { id: tabs }
    Component.onCompleted: tabs.dismissHint()

    component Label: SettingsSectionLabel {
        upperCase: true
        bottomPadding: 4
    }
    component Body: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : 0
        leftPadding: 20
        rightPadding: 20
        wrapMode: Text.Wrap
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        color: AppColors.textSecondary
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.height + 32 + screen.contentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width
            topPadding: 12
            // Walked by a screen reader, each row (gaps aside) is one stop read as one; every radio row of the
            // bar style and of the two slots stays a stop of its own.
            Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(column.children, ["TabSlotOptions", "SettingsRadioRow"])

            TabBarPreview {
                objectName: "tabBarPreview"
                tabs: tabs.preview
                style: tabs.navStyle
                accessibleLabel: tabs.previewLabel
            }
            Item { width: 1; height: 20 }
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsNavStyleSection") }
            SettingsRadioRow {
                objectName: "style_floating"
                label: AppLocalizations.of.tr("settingsNavStyleFloating")
                description: AppLocalizations.of.tr("settingsNavStyleFloatingDesc")
                checked: tabs.navStyle === "floating"
                onChosen: tabs.setNavStyle("floating")
            }
            SettingsRadioRow {
                objectName: "style_classic"
                label: AppLocalizations.of.tr("settingsNavStyleClassic")
                description: AppLocalizations.of.tr("settingsNavStyleClassicDesc")
                checked: tabs.navStyle === "classic"
                onChosen: tabs.setNavStyle("classic")
            }
            Item { width: 1; height: 16 }
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsGesturesSection") }
            SettingsToggleTile {
                icon: "swipe"
                title: AppLocalizations.of.tr("settingsSwipeTabsTitle")
                subtitle: AppLocalizations.of.tr("settingsSwipeTabsDesc")
                value: tabs.swipeTabs
                onToggled: (value) => tabs.setSwipeTabs(value)
            }
            SettingsToggleTile {
                topHairline: false
                icon: "search"
                title: AppLocalizations.of.tr("settingsPullSearchTitle")
                subtitle: AppLocalizations.of.tr("settingsPullSearchDesc")
                value: tabs.pullSearch
                onToggled: (value) => tabs.setPullSearch(value)
            }
            Item { width: 1; height: 16 }
            Body { text: AppLocalizations.of.tr("settingsTabBarIntro") }
            Item { width: 1; height: 12 }
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsTabBarSecondSlot") }
            TabSlotOptions {
                settings: tabs
                slot: 1
                onPicked: (id) => tabs.pickTab(1, id)
            }
            Item { width: 1; height: 16 }
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsTabBarThirdSlot") }
            TabSlotOptions {
                settings: tabs
                slot: 2
                onPicked: (id) => tabs.pickTab(2, id)
            }
            Item { width: 1; height: 16 }
            Item {
                objectName: "resetTabs"
                visible: !tabs.isDefault
                width: parent.width
                height: visible ? 40 : 0
                Accessible.role: Accessible.Button
                Accessible.name: resetText.text
                Accessible.onPressAction: tabs.reset()
                Row {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    AppIcon { name: "restart_alt"; size: 18; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        id: resetText
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppLocalizations.of.tr("desktopSidebarReset")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: AppColors.accentText
                    }
                }
                TapHandler { onTapped: tabs.reset() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
            Body {
                topPadding: 8
                color: AppColors.textMuted
                text: AppLocalizations.of.tr("settingsTabBarLongPressTip")
            }
        }
    }
}
