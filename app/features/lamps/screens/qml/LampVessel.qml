import QtQuick
import Velmora.Theme

// The oil lamp of the lamps screen, drawn in a 180 by 160 box: the body, the wick, the flame grown to `flame`
// (0 none, 1 full) and swayed by `flicker`, the ring of the hold's progress (`hold`, -1 for none) and the flash
// of `bloom` after lighting. Soft lights are left out in e-ink and in the lite tier.
Canvas {
    id: vessel
    property real flame: 0
    property real flicker: 0
    property real hold: -1
    property real bloom: 0
    property bool eink: AppColors.eink
    property bool lite: false
    width: 180
    height: 160
    onFlameChanged: requestPaint()
    onFlickerChanged: requestPaint()
    onHoldChanged: requestPaint()
    onBloomChanged: requestPaint()
    onEinkChanged: requestPaint()
    Connections {
        target: AppColors
        function onColorsChanged() { vessel.requestPaint() }
        function onAccentChanged() { vessel.requestPaint() }
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const cx = 90
        const f = Math.max(0, Math.min(1, flame))
        const soft = !eink && !lite
        if (soft && f > 0) {
            const g = ctx.createRadialGradient(cx, 90, 0, cx, 90, 70 * f + 10)
            g.addColorStop(0, Qt.rgba(0.91, 0.75, 0.55, 0.35 * f))
            g.addColorStop(1, Qt.rgba(0.91, 0.75, 0.55, 0))
            ctx.fillStyle = g
            ctx.fillRect(0, 0, width, height)
        }
        if (soft && bloom > 0 && bloom < 1) {
            const b = ctx.createRadialGradient(cx, 86, 0, cx, 86, 20 + 80 * bloom)
            b.addColorStop(0, Qt.rgba(1, 0.95, 0.85, 0.6 * (1 - bloom)))
            b.addColorStop(1, Qt.rgba(1, 0.95, 0.85, 0))
            ctx.fillStyle = b
            ctx.fillRect(0, 0, width, height)
        }
        if (hold >= 0) {
            ctx.lineWidth = 3
            ctx.strokeStyle = Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.12)
            ctx.beginPath(); ctx.arc(cx, 100, 58, 0, 2 * Math.PI); ctx.stroke()
            if (hold > 0) {
                ctx.strokeStyle = eink ? AppColors.text : AppColors.accent
                ctx.beginPath(); ctx.arc(cx, 100, 58, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * Math.min(1, hold)); ctx.stroke()
            }
        }
        // Body and foot.
        ctx.beginPath()
        ctx.moveTo(42, 112)
        ctx.bezierCurveTo(48, 138, 132, 138, 138, 112)
        ctx.bezierCurveTo(126, 104, 54, 104, 42, 112)
        ctx.closePath()
        ctx.fillStyle = eink ? AppColors.background : AppColors.surface
        ctx.fill()
        ctx.lineWidth = 1.2
        ctx.strokeStyle = f > 0 && !eink ? "#E39A52" : Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.35)
        ctx.stroke()
        ctx.beginPath(); ctx.moveTo(78, 134); ctx.lineTo(102, 134); ctx.lineTo(108, 146); ctx.lineTo(72, 146); ctx.closePath()
        ctx.stroke()
        // Wick.
        ctx.beginPath(); ctx.moveTo(cx, 108); ctx.lineTo(cx, 100)
        ctx.lineWidth = 2; ctx.lineCap = "round"; ctx.strokeStyle = "#3A332B"; ctx.stroke()
        if (f > 0.02) {
            const h = 30 * f + 8
            const sway = (flicker - 0.5) * 4 * f
            ctx.beginPath()
            ctx.moveTo(cx + sway, 104 - h)
            ctx.bezierCurveTo(cx + 10 * f, 104 - h * 0.55, cx + 9 * f, 100, cx, 104)
            ctx.bezierCurveTo(cx - 9 * f, 100, cx - 10 * f, 104 - h * 0.55, cx + sway, 104 - h)
            ctx.closePath()
            if (eink) {
                ctx.fillStyle = AppColors.text
            } else {
                const fg = ctx.createLinearGradient(cx, 104 - h, cx, 104)
                fg.addColorStop(0, "#FFF6E6"); fg.addColorStop(0.5, "#F6D29C"); fg.addColorStop(1, "#E39A52")
                ctx.fillStyle = fg
            }
            ctx.fill()
        }
    }
}
