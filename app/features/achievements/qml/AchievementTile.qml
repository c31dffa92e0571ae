import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Velmora.Theme

// One badge of the grid: the badge (a dot when new), its name and the caption; one button for screen readers.
Item {
    id: tile
    property var entry: ({})
    property real cellWidth: 120
    readonly property real badgeSize: Math.max(64, Math.min(104, 0.7 * cellWidth))
    signal opened(string familyId)
    width: cellWidth
    implicitHeight: column.implicitHeight + 8
    Accessible.role: Accessible.Button
    Accessible.name: entry.a11y || ""
    Accessible.onPressAction: tile.opened(entry.familyId)

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: AppColors.text
        opacity: area.pressed ? 0.08 : area.containsMouse ? 0.04 : 0
    }
    Column {
        id: column
        x: 2
        y: 4
        width: tile.width - 4
        spacing: 0
        Item {
            width: tile.width - 4
            height: badge.height
            FamilyBadge {
                id: badge
                anchors.horizontalCenter: parent.horizontalCenter
                familyId: tile.entry.familyId || ""
                tiers: tile.entry.tiers || 0
                progress: tile.entry.progress || 0
                size: tile.badgeSize
            }
            Rectangle {
                objectName: "newDot"
                visible: !!tile.entry.isNew
                width: 9 + 3
                height: 9 + 3
                radius: width / 2
                color: AppColors.eink ? AppColors.text : "#F8E1AE"
                border.width: 1.5
                border.color: AppColors.background
                x: badge.x + badge.width + 4 - width
                y: 0
            }
        }
        Item { width: 1; height: 6 }
        Text {
            textFormat: Text.PlainText
            width: tile.width - 4
            text: tile.entry.title || ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.2)
            font: AppTheme.font(AppTheme.sansFamily, 13, 500)
            color: tile.entry.earned ? AppColors.text : AppColors.textSecondary
            Accessible.ignored: true
        }
        Item { width: 1; height: 3 }
        Text {
            textFormat: Text.PlainText
            width: tile.width - 4
            text: tile.entry.caption || ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: AppTheme.font(AppTheme.monoFamily, 11)
            color: AppColors.textSecondary
            Accessible.ignored: true
        }
    }
    // The press's ink ripple, kept inside the tile's rounded corners.
    Ripple {
        objectName: "tileRipple"
        anchors.fill: parent
        clip: true
        clipRadius: 14
        anchor: area
        pressed: area.pressed
        active: area.pressed
        color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.1)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.opened(tile.entry.familyId)
    }
}
