import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Onboarding

// Page 1: the app theme and the accent, applied at once.
Item {
    id: root
    objectName: "themeSlide"
    readonly property bool wide: OnboardingRules.isWide(width, height)

    Component {
        id: intro
        Column {
            spacing: 10
            OnboardingTitle {
                width: parent.width
                centred: !root.wide
                title: AppLocalizations.of.tr("onboardingThemeTitle")
                size: root.height < 600 ? 28 : 33
            }
            SlideBody {
                width: parent.width
                horizontalAlignment: root.wide ? Text.AlignLeft : Text.AlignHCenter
                text: AppLocalizations.of.tr("onboardingThemeSubtitleDesktop")
            }
        }
    }
    Component {
        id: pickers
        Column {
            spacing: 12
            Text {
                text: AppLocalizations.of.tr("onboardingThemeAppSection")
                color: AppColors.textMuted
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
            }
            Row {
                id: modes
                width: parent.width
                spacing: 12
                Repeater {
                    model: [
                        { mode: AppThemeModeNotifier.Light, label: AppLocalizations.of.tr("settingsThemeLight"), paper: "#FFF7F3EC", ink: "#FF2A2520" },
                        { mode: AppThemeModeNotifier.Dark, label: AppLocalizations.of.tr("settingsThemeDark"), paper: "#FF1A1714", ink: "#FFEDEAE3" }
                    ]
                    delegate: Rectangle {
                        id: card
                        required property var modelData
                        readonly property bool selected: AppThemeModeNotifier.mode === modelData.mode
                        objectName: "themeCard" + modelData.label
                        width: (modes.width - modes.spacing) / 2
                        height: 92
                        radius: 14
                        color: modelData.paper
                        border.width: selected ? 2 : 1
                        border.color: selected ? AppColors.accent : AppColors.hairline
                        Column {
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Text {
                                text: "Aa"
                                color: card.modelData.ink
                                font.family: AppTheme.serifFamily
                                font.pixelSize: 24
                            }
                            Text {
                                text: card.modelData.label
                                color: card.modelData.ink
                                font.pixelSize: 13
                                font.weight: Font.Medium
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: if (!card.selected) AppThemeModeNotifier.mode = card.modelData.mode
                        }
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.label
                        Accessible.checked: selected
                    }
                }
            }
            Item { width: 1; height: 8 }
            Text {
                text: AppLocalizations.of.tr("onboardingThemeAccentSection")
                color: AppColors.textMuted
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
            }
            AccentSwatchRow {
                width: parent.width
            }
            Item { width: 1; height: 8 }
            SlideBody {
                width: parent.width
                font.pixelSize: 13
                color: AppColors.textMuted
                horizontalAlignment: root.wide ? Text.AlignLeft : Text.AlignHCenter
                text: AppLocalizations.of.tr("onboardingThemeFineTune")
            }
        }
    }

    SlideFrame {
        anchors.fill: parent
        first: intro
        second: pickers
        firstFlex: 4
        secondFlex: 7
    }
}
