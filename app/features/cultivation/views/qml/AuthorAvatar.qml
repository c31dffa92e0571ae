import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation

// An author's emoji inside a hairline ring in the colour of their rank, with a travelling glint from rank 7;
// the plain emoji when no rank is shown (no rank, or the viewer's progression is off). Worn frames and avatar
// art belong to the cosmetics and are not drawn here.
Item {
    id: avatar
    property string emoji: "🐵"
    property int rank: 0
    property string frameId
    property string avatarId
    property bool featured: false
    property real size: 34
    readonly property bool shows: rank >= 1 && ProgressModel.enabled
    readonly property var pal: ProgressModel.palette(Math.max(1, rank))
    width: size
    height: size

    Text {
        visible: !avatar.shows
        anchors.centerIn: parent
        text: avatar.emoji
        textFormat: Text.PlainText
        font.pixelSize: Math.max(1, Math.round(avatar.size / 2))
    }
    AuthorRing {
        visible: avatar.shows
        anchors.fill: parent
        rank: Math.max(1, avatar.rank)
        eink: AppColors.eink
        reduceMotion: UiSwitches.animationsDisabled
        onSurface: AppColors.text
    }
    Rectangle {
        visible: avatar.shows
        readonly property real inset: avatar.size >= 30 ? 3 : 2.5
        x: inset
        y: inset
        width: avatar.size - 2 * inset
        height: width
        radius: width / 2
        color: AppColors.eink ? AppColors.background : ProgressModel.alpha(AppColors.text, 0.06)
        Text {
            anchors.centerIn: parent
            text: avatar.emoji
            textFormat: Text.PlainText
            font.pixelSize: Math.max(1, Math.round(0.42 * avatar.size))
        }
    }
}
