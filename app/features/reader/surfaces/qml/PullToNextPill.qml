import QtQuick
import Qt5Compat.GraphicalEffects
import Velmora.L10n
import Velmora.Theme

// The pill over the bottom edge while the reader pulls past a chapter's end: a ring filling with the pull, an
// arrow (a check once far enough) and what letting go will do. Hidden until the pull has begun.
Item {
    id: pill
    property real progress: 0
    property color paperColor: "#F4ECD8"
    property color textColor: "#2B2118"
    property color accentColor: "#9C6B3B"
    readonly property bool done: progress >= 1
    readonly property color tintColor: done ? accentColor : tint(textColor, 0.55)
    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    width: body.width
    height: body.height
    visible: progress > 0.01
    opacity: 1 - Math.pow(1 - Math.min(1, Math.max(0, progress)), 3)

    DropShadow {
        objectName: "pullPillShadow"
        anchors.fill: body
        source: body
        horizontalOffset: 0
        verticalOffset: 3
        radius: 12
        samples: 25
        color: Qt.rgba(0, 0, 0, 0.12)
    }
    Rectangle {
        id: body
        width: pillRow.width + 28
        height: pillRow.height + 18
        radius: 22
        color: pill.tint(pill.paperColor, 0.92)
        border.width: 0.5
        border.color: pill.tint(pill.tintColor, 0.5)
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 9
            Item {
                width: 22; height: 22
                Canvas {
                    anchors.fill: parent
                    property real value: pill.progress
                    property color tintColor: pill.tintColor
                    onValueChanged: requestPaint()
                    onTintColorChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.lineWidth = 2
                        ctx.strokeStyle = pill.tint(tintColor, 0.2)
                        ctx.beginPath(); ctx.arc(11, 11, 10, 0, 2 * Math.PI); ctx.stroke()
                        ctx.strokeStyle = tintColor
                        ctx.beginPath(); ctx.arc(11, 11, 10, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * value); ctx.stroke()
                    }
                }
                Text {
                    objectName: "pullPillIcon"
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: pill.done ? "\u2713" : "\u21C8"
                    font.pixelSize: 14
                    color: pill.tintColor
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: pill.done ? AppLocalizations.of.tr("readerReleaseToLoadNext")
                                : AppLocalizations.of.tr("readerPullToLoadNext")
                font.family: "Inter"; font.pointSize: 8.625; font.weight: Font.DemiBold; font.letterSpacing: AppTheme.tracking(0.1, text)
                color: pill.tintColor
            }
        }
    }
}
