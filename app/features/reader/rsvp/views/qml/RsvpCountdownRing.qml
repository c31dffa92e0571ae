import QtQuick
import Velmora.Theme

// The seconds left before the next chapter opens: a ring filled to seconds / 3 around the number.
Item {
    id: ring
    property var look: ({})
    property int seconds: 0
    readonly property bool eink: look.eink === true
    width: 44
    height: 44
    onSecondsChanged: canvas.requestPaint()
    onLookChanged: canvas.requestPaint()
    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 2
            ctx.strokeStyle = ring.look.divider
            ctx.beginPath()
            ctx.arc(22, 22, 20, 0, Math.PI * 2)
            ctx.stroke()
            ctx.strokeStyle = ring.eink ? ring.look.text : ring.look.accent
            ctx.beginPath()
            ctx.arc(22, 22, 20, -Math.PI / 2, -Math.PI / 2 + Math.PI * 2 * Math.max(0, Math.min(1, ring.seconds / 3)))
            ctx.stroke()
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: ring.seconds
        color: ring.look.text
        font.family: AppTheme.serifFamily
        font.pixelSize: 19
    }
}
