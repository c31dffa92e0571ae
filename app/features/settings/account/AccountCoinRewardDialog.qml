import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl

// Announces coins granted to the reader (the sign-up bonus): a glowing gold coin with the amount, the amount
// earned, a title, a message and one button. Shown over a dark barrier; it grows in over 420 ms.
Popup {
    id: dialog
    objectName: "coinRewardDialog"
    property int coins: 0
    property string title
    property string message

    function show(amount, heading, text) {
        coins = amount
        title = heading
        message = text
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(340, (parent ? parent.width : 340) - 48)
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: UiSwitches.animationsDisabled ? 0 : 420; easing.type: Easing.OutCubic }
            NumberAnimation { property: "scale"; from: 0.86; to: 1; duration: UiSwitches.animationsDisabled ? 0 : 420; easing.type: Easing.OutBack }
        }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: UiSwitches.animationsDisabled ? 0 : 160 }
    }

    background: Item {
        RectangularGlow {
            visible: !AppColors.eink
            y: 14
            width: parent.width
            height: parent.height
            glowRadius: 18
            spread: 0
            cornerRadius: 22 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.3)
        }
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: AppColors.surface
            border.width: 0.6
            border.color: AppColors.hairline
        }
    }

    contentItem: Column {
        topPadding: 28
        bottomPadding: 22
        spacing: 10

        // The coin: a gold disc with a rim, the amount on it, a warm glow behind.
        Item {
            id: coin
            width: 96
            height: 96
            anchors.horizontalCenter: parent.horizontalCenter
            RectangularGlow {
                visible: !AppColors.eink
                anchors.centerIn: parent
                width: 72
                height: 72
                glowRadius: 16
                spread: 0.1
                cornerRadius: 36 + glowRadius
                color: Qt.rgba(0.91, 0.73, 0.30, 0.35)
            }
            Rectangle {
                id: disc
                anchors.centerIn: parent
                width: 76
                height: 76
                radius: 38
                gradient: Gradient {
                    GradientStop { position: 0.0; color: AppColors.eink ? "white" : "#F3D37A" }
                    GradientStop { position: 1.0; color: AppColors.eink ? "white" : "#C08A2E" }
                }
                border.width: AppColors.eink ? 1.5 : 2
                border.color: AppColors.eink ? "black" : "#E9C266"
                Rectangle {
                    anchors.centerIn: parent
                    width: 60
                    height: 60
                    radius: 30
                    color: "transparent"
                    border.width: 1
                    border.color: AppColors.eink ? "black" : Qt.rgba(0.45, 0.29, 0.05, 0.45)
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "coinRewardAmount"
                    anchors.centerIn: parent
                    text: dialog.coins
                    font.family: AppTheme.serifFamily
                    font.pixelSize: dialog.coins >= 1000 ? 18 : 26
                    font.weight: Font.DemiBold
                    color: AppColors.eink ? "black" : "#4A300A"
                }
            }
            // A small bounce once the dialog is up.
            SequentialAnimation {
                running: dialog.opened && !UiSwitches.animationsDisabled && !AppColors.eink
                NumberAnimation { target: disc; property: "scale"; from: 1; to: 1.08; duration: 180; easing.type: Easing.OutQuad }
                NumberAnimation { target: disc; property: "scale"; to: 1; duration: 260; easing.type: Easing.OutBack }
            }
        }
        Text {
            textFormat: Text.PlainText
            width: dialog.width
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr("coinsEarned", dialog.coins)
            font.family: AppTheme.monoFamily
            font.pixelSize: 11
            font.letterSpacing: 1.2
            color: AppColors.eink ? AppColors.text : "#C08A2E"
        }
        Text {
            textFormat: Text.PlainText
            objectName: "coinRewardTitle"
            x: 24
            width: dialog.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.title
            font.family: AppTheme.serifFamily
            font.pixelSize: 22
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            x: 24
            width: dialog.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.message
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            lineHeight: 1.4
            color: AppColors.textSecondary
        }
        Item { width: 1; height: 6 }
        AccountPrimaryButton {
            objectName: "coinRewardButton"
            x: 24
            width: dialog.width - 48
            height: 46
            label: AppLocalizations.of.tr("whatsNewGotIt")
            onPressed: dialog.close()
        }
    }
}
