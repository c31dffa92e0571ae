import QtQuick

// The shelf pick's dice: a rounded square outline with three dots on its diagonal, drawn at `size` in `color`
// (painted again only when the colour or the size changes).
Canvas {
    id: dice
    property real size: 14
    property color color: "black"
    width: size
    height: size
    onColorChanged: requestPaint()
    onSizeChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        const z = size
        ctx.reset()
        ctx.strokeStyle = color
        ctx.fillStyle = color
        ctx.lineWidth = 0.09 * z
        ctx.beginPath()
        ctx.roundedRect(0.12 * z, 0.12 * z, 0.76 * z, 0.76 * z, 0.2 * z, 0.2 * z)
        ctx.stroke()
        for (const p of [0.33, 0.5, 0.67]) {
            ctx.beginPath()
            ctx.arc(p * z, p * z, 0.075 * z, 0, 2 * Math.PI)
            ctx.fill()
        }
    }
}
