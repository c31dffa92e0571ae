import QtQuick
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation

ProgressGlowBar {
    id: bar
    eink: AppColors.eink
    reduceMotion: UiSwitches.animationsDisabled
    textColor: AppColors.text
    borderColor: AppColors.border
    height: implicitHeight

    // The fill lies on a glow of the rank's colour, 12 wide, that reaches past the bar's own box; drawn under
    // the painted bar. None in e-ink mode.
    RectangularGlow {
        objectName: "glowBarShadow"
        readonly property real fillWidth: bar.width * Math.max(0, Math.min(1, bar.value))
        z: -1
        visible: !AppColors.eink && fillWidth > 0
        x: 0
        y: (bar.height - bar.barHeight) / 2
        width: fillWidth
        height: bar.barHeight
        glowRadius: 6
        spread: 0
        cornerRadius: bar.barHeight / 2 + glowRadius
        color: ProgressModel.alpha(ProgressModel.palette(bar.rank).base, 0.7)
    }
}
