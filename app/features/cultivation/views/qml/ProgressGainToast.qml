import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation

// The brief lines near the top of the window while reading: points gained (slot 0) and coins (slot 1, 18 px
// lower). A newer line replaces the one in its slot; neither takes focus or touches.
Item {
    id: host
    anchors.fill: parent
    enabled: false
    Accessible.ignored: true

    Connections {
        target: ProgressModel
        // The colours come with the line (the page's it is drawn over); without them, the window's.
        function onGainShown(text, rank, dot, textColor) {
            const pal = ProgressModel.palette(rank)
            xpLine.play(text, AppColors.eink ? AppColors.text : dot.valid ? dot : AppTheme.dark ? pal.light : pal.base,
                        AppColors.eink ? AppColors.text : textColor.valid ? textColor : AppColors.textSecondary, 1200)
        }
        function onLinesDropped() {
            xpLine.drop()
            coinLine.drop()
        }
        function onCoinsShown(text, dot, textColor) {
            coinLine.play(text, AppColors.eink ? AppColors.text : dot.valid ? dot : AppColors.accent,
                          AppColors.eink ? AppColors.text : textColor.valid ? textColor : AppColors.textSecondary, 1600)
        }
    }

    component GainLine: Item {
        id: line
        property int slot: 0
        property string text
        property color dot
        property color ink: AppColors.textSecondary
        property real t: 0
        readonly property bool still: AppColors.eink || UiSwitches.animationsDisabled
        function play(newText, dotColor, textColor, duration) {
            anim.stop()
            text = newText
            dot = dotColor
            ink = textColor
            anim.duration = duration
            t = 0
            visible = true
            anim.start()
        }
        function drop() {
            anim.stop()
            visible = false
        }
        visible: false
        width: host.width
        height: 18
        y: 12 + slot * 18 + (still ? 0 : (1 - easeOutCubic(t)) * 5)
        opacity: t < 0.25 ? easeOut(t / 0.25) : t <= 0.5 ? 1 : 1 - easeIn((t - 0.5) / 0.5)
        // The standard ease-out (0, 0, 0.58, 1) and ease-in (0.42, 0, 1, 1) cubic curves.
        function easeOut(x) { return cubic(0, 0, 0.58, 1, x) }
        function easeIn(x) { return cubic(0.42, 0, 1, 1, x) }
        function cubic(x1, y1, x2, y2, x) {
            if (x <= 0)
                return 0
            if (x >= 1)
                return 1
            // The curve's parameter for this x, by halving (x grows with it), then the curve's y there.
            let lo = 0, hi = 1, u = x
            for (let i = 0; i < 30; ++i) {
                u = (lo + hi) / 2
                const bx = 3 * (1 - u) * (1 - u) * u * x1 + 3 * (1 - u) * u * u * x2 + u * u * u
                if (bx < x)
                    lo = u
                else
                    hi = u
            }
            return 3 * (1 - u) * (1 - u) * u * y1 + 3 * (1 - u) * u * u * y2 + u * u * u
        }
        function easeOutCubic(x) { return 1 - Math.pow(1 - x, 3) }
        NumberAnimation on t { id: anim; running: false; from: 0; to: 1; onFinished: line.visible = false }
        Row {
            anchors.centerIn: parent
            spacing: 6
            Rectangle { width: 6; height: 6; radius: 3; color: line.dot; anchors.verticalCenter: parent.verticalCenter }
            // Text at 10.5 px with 0.4 px spacing. Font sizes are whole pixels, so the line is set at twice that
            // and drawn at half scale; the box around it takes the drawn size for the row.
            Item {
                width: gainText.implicitWidth * gainText.scale
                height: gainText.implicitHeight * gainText.scale
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    id: gainText
                    textFormat: Text.PlainText
                    text: line.text
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 21
                    font.letterSpacing: AppTheme.tracking(0.8, text)
                    scale: 0.5
                    transformOrigin: Item.TopLeft
                    color: line.ink
                    opacity: 0.8
                }
            }
        }
    }
    GainLine { id: xpLine; objectName: "xpToast"; slot: 0 }
    GainLine { id: coinLine; objectName: "coinToast"; slot: 1 }
}
