import QtQuick

// A minimise or close caption button: transparent at rest, tinted on hover and press; close turns red. The
// strip's input (CaptionStripInput) says when it is hovered and pressed and runs it.
Item {
    id: button
    property bool dark: false
    property string glyph: "minimize"
    property bool hovered: false
    property bool pressed: false
    implicitWidth: 46
    implicitHeight: 32
    width: Math.max(46, implicitWidth)

    readonly property bool isClose: glyph === "close"
    readonly property color base: dark ? "white" : "black"

    Accessible.role: Accessible.Button

    Rectangle {
        anchors.fill: parent
        color: button.isClose
               ? (button.pressed ? Qt.rgba(0.769, 0.169, 0.110, 0.9) : button.hovered ? "#C42B1C" : "transparent")
               : button.pressed ? Qt.rgba(button.base.r, button.base.g, button.base.b, button.dark ? 0.0419 : 0.0241)
               : button.hovered ? Qt.rgba(button.base.r, button.base.g, button.base.b, button.dark ? 0.0605 : 0.0373)
               : "transparent"
    }
    Canvas {
        id: canvas
        width: 16
        height: 16
        anchors.centerIn: parent
        readonly property color stroke: button.isClose && (button.hovered || button.pressed)
                                        ? "white"
                                        : Qt.rgba(button.base.r, button.base.g, button.base.b,
                                                  button.pressed ? (button.dark ? 0.786 : 0.6063) : (button.dark ? 1.0 : 0.8956))
        onStrokeChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = stroke
            ctx.lineWidth = 1
            ctx.beginPath()
            if (button.isClose) {
                ctx.moveTo(3.5, 3.5); ctx.lineTo(12.5, 12.5)
                ctx.moveTo(12.5, 3.5); ctx.lineTo(3.5, 12.5)
            } else {
                ctx.moveTo(3, 8.5); ctx.lineTo(13, 8.5)
            }
            ctx.stroke()
        }
    }
}
