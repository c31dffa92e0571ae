import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation

// The aura around the user's own avatar (`child`, centred): nothing but the avatar while ranks are not shown.
Item {
    id: aura
    property int rank: 0
    property int level: 1
    property real size: 84
    default property alias child: holder.data
    readonly property bool shows: rank >= 1 && ProgressModel.enabled
    width: shows ? size * 1.44 : size
    height: width
    RankAuraRing {
        visible: aura.shows
        anchors.fill: parent
        rank: Math.max(1, aura.rank)
        level: aura.level
        avatarSize: aura.size
        eink: AppColors.eink
        reduceMotion: UiSwitches.animationsDisabled
        onSurface: AppColors.text
        backgroundColor: AppColors.background
        Accessible.ignored: true
    }
    Item {
        id: holder
        anchors.centerIn: parent
        width: aura.size
        height: aura.size
    }
}
