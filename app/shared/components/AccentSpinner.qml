import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// A turning open arc in the accent colour: the thin loading ring of lists and sheets. The stroke is repainted
// only when its colour, width or size changes; the turning runs while the ring is shown, on the ambient beat: a
// ring that followed the display's rate cost a frame of the whole window at every refresh (where a software
// rasteriser draws, and where nothing paces the frames, hundreds a second) for an arc a few pixels across.
Canvas {
    id: ring
    property color color: AppColors.accent
    property real strokeWidth: 1.5
    property bool running: visible
    implicitWidth: 20
    implicitHeight: 20
    onColorChanged: requestPaint()
    onStrokeWidthChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const side = Math.min(width, height)
        ctx.strokeStyle = color
        ctx.lineWidth = strokeWidth
        ctx.lineCap = "round"
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, Math.max(0, side / 2 - strokeWidth - 0.5), -1.2, -1.2 + 1.6)
        ctx.stroke()
    }
    AmbientTime {
        running: ring.running && ring.visible
        answering: true
        onSecondsChanged: ring.rotation = (seconds / 1.4 * 360) % 360
    }
}
