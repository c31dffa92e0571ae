import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// What the window shows while files are dragged over it. It takes no pointer events.
Item {
    id: zone
    enabled: false

    Rectangle {
        id: panel
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.bottomMargin: 20
        anchors.topMargin: 12
        radius: 16
        color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.88)

        Canvas {
            id: dashes
            anchors.fill: parent
            property color stroke: AppColors.accent
            onStrokeChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = Qt.rgba(stroke.r, stroke.g, stroke.b, 0.8)
                ctx.lineWidth = 2
                ctx.setLineDash([5, 4]) // in line widths: dashes of 10, gaps of 8
                const r = 16, w = width - 2, h = height - 2
                ctx.beginPath()
                ctx.roundedRect(1, 1, w, h, r, r)
                ctx.stroke()
            }
        }

        Column {
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 0
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "download"
                size: 40
                color: AppColors.accent
            }
            Item { width: 1; height: 16 }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("desktopDropTitle")
                font.family: AppTheme.serifFamily
                font.pixelSize: 30
                font.weight: Font.Medium
                color: AppColors.text
            }
            Item { width: 1; height: 8 }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("desktopDropFormats")
                font.pixelSize: 13
                color: AppColors.textSecondary
            }
        }
    }
}
