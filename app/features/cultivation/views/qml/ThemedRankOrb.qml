import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation

// The rank orb in the application's colours, still in e-ink mode and when animations are off.
RankOrb {
    eink: AppColors.eink
    reduceMotion: UiSwitches.animationsDisabled
    textColor: AppColors.text
    borderColor: ProgressModel.alpha(AppColors.text, 0.14)
    backgroundColor: AppColors.background
    glyphFamily: AppTheme.serifFamily
    Accessible.ignored: true
}
