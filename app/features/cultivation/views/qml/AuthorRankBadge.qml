import QtQuick
import Velmora.Theme
import Velmora.Cultivation
import Velmora.L10n

// A small pill with an author's rank name and level, in the viewer's style; nothing while ranks are not shown.
Item {
    id: badge
    property int rank: 0
    property int level: 1
    property real gap: 0
    property real fontSize: 9.5
    readonly property bool shows: rank >= 1 && ProgressModel.enabled
    readonly property var pal: ProgressModel.palette(Math.max(1, rank))
    readonly property color ink: AppColors.eink ? AppColors.text : (AppTheme.dark ? pal.light : pal.deep)
    visible: shows
    implicitWidth: shows ? gap + pill.width : 0
    implicitHeight: shows ? pill.height : 0
    Accessible.role: Accessible.StaticText
    Accessible.name: { AppLocalizations.of.localeName; return shows ? ProgressModel.standing(rank, Math.max(1, level)) : "" }
    Rectangle {
        id: pill
        x: badge.gap
        readonly property real hpad: badge.fontSize > 9 ? 8 : 6
        width: label.implicitWidth + 2 * hpad
        height: label.implicitHeight + 4
        radius: height / 2
        color: AppColors.eink ? "transparent" : ProgressModel.alpha(badge.pal.base, 0.13)
        border.width: 0.8
        border.color: AppColors.eink ? badge.ink : ProgressModel.alpha(badge.pal.base, 0.6)
        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "rankBadgeLabel"
            anchors.centerIn: parent
            text: { AppLocalizations.of.localeName; return (ProgressModel.rankName(Math.max(1, badge.rank)) + " · " + Math.max(1, badge.level)).toUpperCase() }
            // The caller's size as given: a half size (8.5, 9.5) is kept, not rounded to the next pixel.
            font: AppTheme.font(AppTheme.monoFamily, Math.max(1, badge.fontSize), 500, AppTheme.tracking(0.4, text))
            color: badge.ink
            Accessible.ignored: true
        }
    }
}
