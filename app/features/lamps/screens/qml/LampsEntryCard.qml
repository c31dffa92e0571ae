import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.LampScreens

// The lamps' card on the community feed: a flame, "Reading lamps" and how many readers lit a lamp today; it
// opens the lamps screen at the top. Nothing while lamps are switched off.
Item {
    id: card
    property real leftPadding: 20
    property real topPadding: 10
    property real rightPadding: 20
    property real bottomPadding: 0
    visible: today.enabled
    implicitHeight: visible ? box.height + topPadding + bottomPadding : 0

    LampsScreenModel { id: today; followsToday: true }

    Rectangle {
        id: box
        objectName: "lampsEntryCard"
        x: card.leftPadding
        y: card.topPadding
        width: card.width - card.leftPadding - card.rightPadding
        height: Math.max(62, texts.height + 24)
        radius: 16
        color: AppColors.surface
        border.color: AppColors.eink ? AppColors.border : AppColors.hairline
        Behavior on color { ColorAnimation { duration: 200 } }
        Rectangle {
            id: glyph
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 38; height: 38; radius: 19
            color: "transparent"
            border.width: AppColors.eink ? 1 : 0
            border.color: AppColors.border
            // Warm in the middle, gone at the rim.
            RadialWash {
                objectName: "lampsEntryGlow"
                visible: !AppColors.eink
                anchors.fill: parent
                z: -1
                radius: 19
                reach: 0.5
                stops: [[0, Qt.rgba(0.965, 0.867, 0.722, 0.35)], [1, Qt.rgba(0.91, 0.745, 0.55, 0)]]
            }
            OutlinedGlyph { objectName: "lampsEntryFlame"; anchors.centerIn: parent; name: "local_fire_department"; filled: false; size: 20; color: AppColors.eink ? AppColors.text : AppColors.accent }
        }
        Column {
            id: texts
            anchors { left: glyph.right; leftMargin: 12; right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 3
            Text { objectName: "lampsEntryTitle"; textFormat: Text.PlainText; text: AppLocalizations.of.tr("lampsTitle"); font: AppTheme.font(AppTheme.sansFamily, 14.5, 600); color: AppColors.text }
            Text { textFormat: Text.PlainText; objectName: "lampsEntryReaders"; visible: today.readersSub !== ""; text: today.readersSub; font { family: AppTheme.sansFamily; pixelSize: 12 } color: AppColors.textSecondary }
        }
        AppIcon { id: chevron; anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter } name: "chevron_right"; size: 20; color: AppColors.textSecondary }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Navigation.push("/lamps") }
        Accessible.role: Accessible.Button
        Accessible.name: AppLocalizations.of.tr("lampsTitle")
        Accessible.onPressAction: Navigation.push("/lamps")
    }
}
