import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Tts

// "Preparing voice…" with a tip that changes every 2.5 s (never the same twice in a row) and a cancel that
// stops speech; the gate takes the dialog away once preparing ends. A tap outside does nothing.
Popup {
    id: dialog
    objectName: "ttsLoadingDialog"
    // The reader's sheet colours, or null for the application's.
    property var colors: null
    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 480) - 80)
    padding: 20
    readonly property var tips: TtsPlayback.loadingTips()
    property int tip: Math.floor(Math.random() * 24)
    // E-ink (the reader's theme or the application's mode) or animations switched off: no cross-fade.
    readonly property bool reducedMotion: UiSwitches.animationsDisabled || AppColors.eink || TtsScreens.palette.eink
    Timer {
        interval: 2500
        repeat: true
        running: dialog.visible && Motion.running
        Motion.answering: true
        onTriggered: {
            let next = dialog.tip
            while (next === dialog.tip)
                next = Math.floor(Math.random() * 24)
            dialog.tip = next
        }
    }
    background: Rectangle {
        radius: 14
        color: dialog.colors ? dialog.colors.bg : dialog.Material.dialogColor
    }
    contentItem: Column {
        spacing: 12
        Row {
            spacing: 12
            AccentSpinner {
                objectName: "ttsLoadingRing"
                width: 18; height: 18; strokeWidth: 2; anchors.verticalCenter: parent.verticalCenter
                color: dialog.colors ? dialog.colors.accent : dialog.Material.accent
            }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("ttsLoadingPreparing")
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: dialog.colors ? dialog.colors.text : dialog.Material.foreground
            }
        }
        // The tip: a new one cross-fades over the last (280 ms, ease-out coming in, ease-in going); with
        // reduced motion it simply takes its place.
        Item {
            id: tipBox
            objectName: "ttsLoadingTipBox"
            width: parent.width
            height: Math.max(tipText.implicitHeight, leavingTip.implicitHeight)
            property string shown: dialog.tips[dialog.tip] || ""
            onShownChanged: {
                crossFade.stop()
                leavingTip.text = tipText.text
                tipText.text = shown
                if (dialog.reducedMotion) {
                    tipText.opacity = 1
                    leavingTip.opacity = 0
                    return
                }
                tipText.opacity = 0
                leavingTip.opacity = 1
                crossFade.start()
            }
            Text {
                id: leavingTip
                objectName: "ttsLoadingTipLeaving"
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                opacity: 0
                font.pixelSize: 12
                color: tipText.color
            }
            Text {
                id: tipText
                objectName: "ttsLoadingTip"
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.tips[dialog.tip] || ""
                font.pixelSize: 12
                color: dialog.colors ? dialog.colors.textSecondary : dialog.Material.secondaryTextColor
            }
            ParallelAnimation {
                id: crossFade
                NumberAnimation { target: tipText; property: "opacity"; to: 1; duration: 280; easing.type: Easing.OutQuad }
                NumberAnimation { target: leavingTip; property: "opacity"; to: 0; duration: 280; easing.type: Easing.InQuad }
            }
        }
        Button {
            font.capitalization: Font.MixedCase
            objectName: "ttsLoadingCancel"
            anchors.right: parent.right
            flat: true
            Material.foreground: dialog.colors ? dialog.colors.accent : dialog.Material.foreground
            text: AppLocalizations.of.tr("commonCancel")
            onClicked: TtsPlayback.stop()
        }
    }
}
