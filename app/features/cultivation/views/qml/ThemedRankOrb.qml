import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation

// The rank orb in the application's colours, still in e-ink mode and when animations are off. It takes the
// square it is given; its glow (and the rank-up burst) spill over the edges as light does.
Item {
    id: root
    property alias rank: orb.rank
    property alias style: orb.style
    property alias level: orb.level
    property alias progress: orb.progress
    property alias burst: orb.burst
    property alias textColor: orb.textColor
    property alias borderColor: orb.borderColor
    property alias backgroundColor: orb.backgroundColor
    Accessible.ignored: true

    RankOrb {
        id: orb
        anchors.centerIn: parent
        // Only as large as what it paints: each of its frames draws its whole square again.
        width: paintedSide
        height: paintedSide
        orbSize: Math.min(root.width, root.height)
        eink: AppColors.eink
        reduceMotion: UiSwitches.animationsDisabled
        textColor: AppColors.text
        borderColor: ProgressModel.alpha(AppColors.text, 0.14)
        backgroundColor: AppColors.background
        glyphFamily: AppTheme.serifFamily
    }
}
