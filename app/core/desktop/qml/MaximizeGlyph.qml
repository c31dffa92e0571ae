import QtQuick

// The maximise glyph (a square), or the restore glyph (a square with a second one behind it), 1 px stroke.
Canvas {
    id: glyph
    property color color: "black"
    property bool maximized: false
    width: 16
    height: 16
    onColorChanged: requestPaint()
    onMaximizedChanged: requestPaint()

    function roundedRect(ctx, x0, y0, x1, y1, r) {
        ctx.moveTo(x0 + r, y0)
        ctx.lineTo(x1 - r, y0)
        ctx.arcTo(x1, y0, x1, y0 + r, r)
        ctx.lineTo(x1, y1 - r)
        ctx.arcTo(x1, y1, x1 - r, y1, r)
        ctx.lineTo(x0 + r, y1)
        ctx.arcTo(x0, y1, x0, y1 - r, r)
        ctx.lineTo(x0, y0 + r)
        ctx.arcTo(x0, y0, x0 + r, y0, r)
    }
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.strokeStyle = glyph.color
        ctx.lineWidth = 1
        ctx.beginPath()
        if (glyph.maximized) {
            roundedRect(ctx, 3.5, 5.5, 10.5, 12.5, 1.5)
            ctx.moveTo(5.5, 3.5)
            ctx.lineTo(10.5, 3.5)
            ctx.arc(10.5, 5.5, 2, -Math.PI / 2, 0, false)
            ctx.lineTo(12.5, 10.5)
        } else {
            roundedRect(ctx, 3.5, 3.5, 12.5, 12.5, 1.5)
        }
        ctx.stroke()
    }
}
