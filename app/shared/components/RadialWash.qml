import QtQuick

// A radial colour wash filling its box (rounded by `radius`): centred at (`centreX`, `centreY`) as fractions of
// the box, reaching `reach` times its shorter side (or `reachPx` pixels when set), through `stops` — a list of
// [position, colour] pairs; past the last stop its colour holds. Placed with z: -1 inside a Rectangle whose own
// colour is transparent, it lies under that Rectangle's border and content.
Canvas {
    id: wash
    property real centreX: 0.5
    property real centreY: 0.5
    property real reach: 1
    property real reachPx: 0
    property real radius: 0
    property var stops: []
    onStopsChanged: requestPaint()
    onCentreXChanged: requestPaint()
    onCentreYChanged: requestPaint()
    onReachChanged: requestPaint()
    onReachPxChanged: requestPaint()
    onRadiusChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        if (width <= 0 || height <= 0 || stops.length === 0)
            return
        const cx = width * centreX, cy = height * centreY
        const r = reachPx > 0 ? reachPx : reach * Math.min(width, height)
        const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, Math.max(1, r))
        for (let i = 0; i < stops.length; ++i)
            g.addColorStop(stops[i][0], stops[i][1])
        g.addColorStop(1, stops[stops.length - 1][1])
        ctx.fillStyle = g
        ctx.beginPath()
        if (radius > 0)
            ctx.roundedRect(0, 0, width, height, radius, radius)
        else
            ctx.rect(0, 0, width, height)
        ctx.fill()
    }
}
