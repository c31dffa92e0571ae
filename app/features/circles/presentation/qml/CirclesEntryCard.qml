import QtQuick
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.Circles

// The circles' card on the community feed: a lit lamp, "Lamp circles" and either the invitation or the
// reader's circles with tonight's lit lamps; it opens the lamps screen at its circles. Nothing while circles
// are switched off.
Item {
    id: card
    property real leftPadding: 20
    property real topPadding: 10
    property real rightPadding: 20
    property real bottomPadding: 0
    visible: mine.enabled
    implicitHeight: visible ? box.height + topPadding + bottomPadding : 0

    MyCirclesModel { id: mine }

    Rectangle {
        id: box
        objectName: "circlesEntryCard"
        x: card.leftPadding
        y: card.topPadding
        width: card.width - card.leftPadding - card.rightPadding
        height: 68
        radius: 16
        color: AppColors.surface
        border.color: AppColors.eink ? AppColors.border : AppColors.hairline
        MiniLamp { id: glyph; x: 14; anchors.verticalCenter: parent.verticalCenter; size: 38; lit: true }
        Column {
            anchors { left: glyph.right; leftMargin: 12; right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("circlesEntryTitle"); font { family: AppTheme.sansFamily; pixelSize: 15; weight: Font.Medium } color: AppColors.text }
            Text { textFormat: Text.PlainText; objectName: "circlesEntryLine"; text: mine.entryLine; font { family: AppTheme.serifFamily; pixelSize: 13 } color: AppColors.textSecondary }
        }
        AppIcon { id: chevron; anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter } name: "chevron_right"; size: 20; color: AppColors.textMuted }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Navigation.push("/circles") }
        Accessible.role: Accessible.Button
        Accessible.name: AppLocalizations.of.tr("circlesEntryTitle")
    }
}
