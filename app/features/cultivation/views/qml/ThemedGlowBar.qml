import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation

ProgressGlowBar {
    eink: AppColors.eink
    reduceMotion: UiSwitches.animationsDisabled
    textColor: AppColors.text
    borderColor: AppColors.border
    height: implicitHeight
}
