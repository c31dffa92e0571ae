import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Wallet

// Celebrates a grant: a glowing, pulsing coin with orbiting sparks, the amount counting up, a title, a message
// and one button. It closes itself after 4 seconds.
Popup {
    id: popup
    objectName: "coinRewardPopup"
    property int amount: 0
    property string title: ""
    property string message: ""
    property string primaryLabel: AppLocalizations.of.tr("coinsRewardAwesome")
    property bool started: false
    signal finished(bool result)
    readonly property bool still: UiSwitches.animationsDisabled || AppColors.eink

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(320, (parent ? parent.width : 320) - 48)
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: popup.still ? 0 : 420 }
            NumberAnimation { objectName: "rewardEnterScale"; property: "scale"; from: 0.6; to: 1; duration: popup.still ? 0 : 420; easing.type: Easing.OutElastic; easing.amplitude: 1; easing.period: 0.4 }
        }
    }
    // It leaves the way it came, faded and shrunk back over the same 420 ms, on an ease-in cubic.
    exit: Transition {
        ParallelAnimation {
            NumberAnimation { objectName: "rewardLeaveFade"; property: "opacity"; from: 1; to: 0; duration: popup.still ? 0 : 420; easing.type: Easing.InCubic }
            NumberAnimation { objectName: "rewardLeaveScale"; property: "scale"; from: 1; to: 0.6; duration: popup.still ? 0 : 420; easing.type: Easing.InCubic }
        }
    }
    onAboutToShow: popup.started = false
    onClosed: popup.finished(true)
    // The 4 s count from the moment the popup appears, not from the end of its entrance.
    Timer { objectName: "rewardAutoClose"; interval: 4000; running: popup.visible; onTriggered: popup.close() }
    // The amount counts up from the first frame drawn with the popup in it.
    Connections {
        target: popup.visible && !popup.started && popup.parent ? popup.parent.Window.window : null
        function onFrameSwapped() { popup.started = true }
    }

    property real glow: 0
    property real pulse: 0
    property real sparkle: 0
    NumberAnimation on glow { from: 0; to: 360; duration: 4000; loops: Animation.Infinite; running: popup.visible && !popup.still; Motion.governed: true }
    SequentialAnimation on pulse {
        running: popup.visible && !popup.still
        Motion.governed: true
        loops: Animation.Infinite
        NumberAnimation { objectName: "rewardPulseUp"; from: 0; to: 1; duration: 900; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        NumberAnimation { objectName: "rewardPulseDown"; from: 1; to: 0; duration: 900; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
    }
    NumberAnimation on sparkle { from: 0; to: 1; duration: 1600; loops: Animation.Infinite; running: popup.visible && !popup.still; Motion.governed: true }
    property real shown: started ? amount : 0
    Behavior on shown { NumberAnimation { duration: popup.still ? 0 : 900; easing.type: Easing.OutCubic } }

    background: Rectangle { radius: 22; color: AppColors.surface; border.width: 0.6; border.color: AppColors.hairline }
    contentItem: Column {
        topPadding: 12
        bottomPadding: 20
        spacing: 8
        Item {
            width: popup.width
            height: 20
            RoundButton {
                objectName: "rewardClose"
                anchors.right: parent.right
                anchors.rightMargin: 8
                width: 32; height: 32
                flat: true
                icon.name: ""
                text: "\u2715"
                onClicked: popup.close()
            }
        }
        Item {
            width: 140; height: 140
            anchors.horizontalCenter: parent.horizontalCenter
            ConicalGradientRing { anchors.fill: parent; rotationAngle: popup.glow }
            Rectangle { anchors.centerIn: parent; width: 108; height: 108; radius: 54; color: AppColors.surface }
            CoinIcon { anchors.centerIn: parent; size: 72; scale: 0.92 + 0.16 * popup.pulse }
            Repeater {
                model: WalletView.sparkDots(popup.sparkle, 140, 140)
                delegate: Rectangle {
                    required property var modelData
                    x: modelData.x - modelData.r
                    y: modelData.y - modelData.r
                    width: modelData.r * 2
                    height: width
                    radius: width / 2
                    color: "#FFD36A"
                    opacity: modelData.opacity
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "rewardAmount"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "+" + Math.round(popup.shown)
            font: AppTheme.font(AppTheme.serifFamily, 40, 700)
            color: AppColors.accentInk
        }
        Text {
            textFormat: Text.PlainText
            width: popup.width - 40
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            objectName: "rewardTitle"
            text: popup.title
            font: AppTheme.font(AppTheme.sansFamily, 16, 700)
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            width: popup.width - 40
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            objectName: "rewardMessage"
            text: popup.message
            font: AppTheme.font(AppTheme.sansFamily, 13, 400)
            color: AppColors.textSecondary
        }
        Item { width: 1; height: 6 }
        WalletButton {
            objectName: "rewardPrimary"
            width: popup.width - 40
            anchors.horizontalCenter: parent.horizontalCenter
            text: popup.primaryLabel
            onClicked: popup.close()
        }
    }
}
