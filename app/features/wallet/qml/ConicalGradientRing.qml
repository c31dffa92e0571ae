import QtQuick
import Velmora.Theme

// The glowing ring behind a reward: a sweep of the accent at changing strength, turned by `rotationAngle`.
Canvas {
    id: ring
    property real rotationAngle: 0
    onRotationAngleChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const c = AppColors.accent
        const g = ctx.createConicalGradient(width / 2, height / 2, rotationAngle * Math.PI / 180)
        const stops = [[0, 0.05], [0.25, 0.55], [0.5, 0.05], [0.75, 0.45], [1, 0.05]]
        for (const s of stops)
            g.addColorStop(s[0], Qt.rgba(c.r, c.g, c.b, s[1]))
        ctx.fillStyle = g
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, width / 2, 0, Math.PI * 2)
        ctx.fill()
    }
}
