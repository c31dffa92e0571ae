import QtQuick
import QtQuick.Controls
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Onboarding

// Page 0: the emblem, the eyebrow, the headline and the promise, the store ratings and the language pill,
// centred; it never splits.
Flickable {
    id: root
    objectName: "welcomeSlide"
    contentWidth: width
    contentHeight: Math.max(height, column.height)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    readonly property real windowHeight: Window.height > 0 ? Window.height : height

    WelcomeSlideState { id: welcome }
    // a store's logo and its rating, as configured (plain text)
    component StoreRating: Row {
        id: storeRating
        property string icon
        property string rating
        spacing: 4
        AppIcon { name: storeRating.icon; size: 14; color: AppColors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: storeRating.rating
            textFormat: Text.PlainText
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: AppColors.text
        }
    }

    Column {
        id: column
        width: Math.min(root.width - 48, 520)
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(0, (root.height - height) / 2)
        topPadding: 0.01 * root.windowHeight
        bottomPadding: 0.02 * root.windowHeight + 16
        spacing: 0

        SealEmblem {
            id: seal
            size: StageScenes.emblemSize(root.windowHeight)
            anchors.horizontalCenter: parent.horizontalCenter
            // The emblem's part of the slide's 2.2 s entrance, then its loops: the glint every 7 s, the dot's
            // turn every 28 s, the glow breathing 3 s each way. Reduced motion and e-ink: final and still.
            readonly property bool still: UiSwitches.animationsDisabled || AppColors.eink
            property real enter: still ? 1 : 0
            readonly property var entrance: StageScenes.sealEntrance(enter)
            ring: entrance.ring
            disc: entrance.disc
            mark: entrance.mark
            swash: entrance.swash
            NumberAnimation on enter { running: !seal.still; from: 0; to: 1; duration: 2200 }
            NumberAnimation on sweep { running: !seal.still; from: 0; to: 1; duration: 7000; loops: Animation.Infinite }
            NumberAnimation on orbit { running: !seal.still; from: 0; to: 1; duration: 28000; loops: Animation.Infinite }
            SequentialAnimation on breathe {
                running: !seal.still
                loops: Animation.Infinite
                NumberAnimation { from: 0; to: 1; duration: 3000 }
                NumberAnimation { from: 1; to: 0; duration: 3000 }
            }
            onStillChanged: if (still) { enter = 1; sweep = 0; breathe = 1 }
        }
        Item { width: 1; height: 0.035 * root.windowHeight }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "VELMORA"
            font.family: AppTheme.sansFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: 4.5
            color: "#B88A5C"
            Accessible.ignored: true
        }
        Item { width: 1; height: 14 }
        OnboardingTitle {
            width: parent.width
            title: AppLocalizations.of.tr("onboardingWelcomeTitle")
            size: root.windowHeight < 600 ? 33 : 38
        }
        Item { width: 1; height: 14 }
        SlideBody {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr("onboardingWelcomeSubtitle")
        }
        Item { width: 1; height: 22 }

        // five stars, a rule, then each store's rating as configured (plain text)
        Row {
            objectName: "welcomeRatings"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Repeater {
                    model: 5
                    AppIcon { name: "star"; size: 15; color: AppColors.accent }
                }
            }
            Rectangle { width: 1; height: 14; color: AppColors.border; anchors.verticalCenter: parent.verticalCenter }
            StoreRating { objectName: "welcomeAppStoreRating"; icon: "phone_iphone"; rating: welcome.appStoreRating }
            StoreRating { objectName: "welcomePlayStoreRating"; icon: "android"; rating: welcome.playStoreRating }
        }
        Item { width: 1; height: 16 }

        // the language pill: the chosen language, or the system default, opening the language sheet
        AbstractButton {
            id: pill
            objectName: "welcomeLanguagePill"
            anchors.horizontalCenter: parent.horizontalCenter
            width: pillRow.implicitWidth + 28
            height: 34
            onClicked: welcome.openLanguageSheet()
            Accessible.name: pillLabel.text
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.6)
                border.width: 0.5
                border.color: AppColors.border
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: AppColors.text
                    opacity: pill.pressed ? 0.08 : pill.hovered ? 0.04 : 0
                }
            }
            contentItem: Item {
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        visible: !welcome.followsSystem
                        anchors.verticalCenter: parent.verticalCenter
                        text: welcome.languageFlag
                        font.pixelSize: 14
                    }
                    AppIcon {
                        visible: welcome.followsSystem
                        anchors.verticalCenter: parent.verticalCenter
                        name: "translate"; size: 16; color: AppColors.textSecondary
                    }
                    Text {
                        id: pillLabel
                        anchors.verticalCenter: parent.verticalCenter
                        text: welcome.followsSystem ? AppLocalizations.of.tr("settingsLanguageSystemDefault") : welcome.languageName
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: AppColors.text
                    }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "keyboard_arrow_down"; size: 16; color: AppColors.textSecondary
                    }
                }
            }
        }
    }
}
