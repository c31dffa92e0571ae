import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Achievements

// A family's badge at a size, in the theme's look; still when motion is off or the screen is e-ink.
AchievementBadge {
    property real size: 64
    width: size
    height: size * 1.14
    dark: AppColors.dark
    eink: AppColors.eink
    reduceMotion: UiSwitches.animationsDisabled
    serifFamily: AppTheme.serifFamily
    Accessible.ignored: true
}
