import QtQuick
import QtQuick.Controls
import Velmora.Theme

// The one modal loading dialog of the account operations: a tinted backdrop, a small card with a turning
// bookmark spinner, the title, the lower-case subtitle and, while a library uploads, "done / total". The user
// cannot dismiss it; the account screen opens and closes it.
Popup {
    id: dialog
    objectName: "loadingDialog"
    property string title
    property string subtitle
    property string progress
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    Overlay.modal: Rectangle { color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.36) }
    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 340; easing.type: Easing.OutQuad }
            NumberAnimation { property: "scale"; from: 0.92; to: 1; duration: 340; easing.type: Easing.OutBack }
        }
    }
    background: Rectangle {
        radius: 18
        color: AppColors.surface
        border.width: 0.8
        border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.38)
    }
    contentItem: Column {
        width: 260
        topPadding: 24
        bottomPadding: 20
        spacing: 8
        Canvas {
            id: spinner
            width: 44
            height: 44
            anchors.horizontalCenter: parent.horizontalCenter
            property real t: 0
            NumberAnimation on t { from: 0; to: 1; duration: 1400; loops: Animation.Infinite; running: dialog.visible }
            onTChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const c = width / 2
                ctx.lineCap = "round"
                ctx.strokeStyle = AppColors.accent
                ctx.lineWidth = 2.4
                ctx.beginPath()
                ctx.arc(c, c, c - 2, t * 2 * Math.PI, t * 2 * Math.PI + 1.5 * Math.PI)
                ctx.stroke()
                ctx.globalAlpha = 0.38
                ctx.lineWidth = 1.8
                ctx.beginPath()
                ctx.arc(c, c, c - 9, -t * 2.2 * Math.PI, -t * 2.2 * Math.PI + 0.7 * Math.PI)
                ctx.stroke()
                ctx.globalAlpha = 0.6
                ctx.fillStyle = AppColors.accent
                ctx.beginPath()
                ctx.arc(c, c, 1.4, 0, 2 * Math.PI)
                ctx.fill()
            }
        }
        Text {
            width: 260
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.title
            font.family: AppTheme.serifFamily
            font.pixelSize: 16
            font.weight: Font.Medium
            color: AppColors.text
        }
        Text {
            width: 260
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.subtitle
            font.family: AppTheme.serifFamily
            font.italic: true
            font.pixelSize: 12
            color: AppColors.textSecondary
        }
        Text {
            objectName: "loadingProgress"
            width: 260
            visible: dialog.progress.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: dialog.progress
            font.family: AppTheme.sansFamily
            font.pixelSize: 11
            color: AppColors.textSecondary
            opacity: 0.85
        }
        Text {
            width: 260
            horizontalAlignment: Text.AlignHCenter
            text: "❦"
            color: AppColors.accent
            opacity: 0.65
        }
    }
}
