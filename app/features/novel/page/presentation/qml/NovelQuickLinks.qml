import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Novel.Page

// The quick links in a row of equal chips: the novel's discussion (with the loaded comment count), and its other
// sources once some are known (highlighted when one has more chapters than this one).
Item {
    id: root
    property NovelDetailState pageState
    readonly property bool showsAlternates: pageState && pageState.alternateCount > 0
    height: 48

    component LinkChip: Rectangle {
        id: chip
        property string icon
        property string label
        property string badge
        property bool highlighted: false
        signal tapped()
        height: 44
        radius: 12
        color: chipArea.containsMouse ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.08)
                                      : Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.04)
        border.width: 0.5
        border.color: AppColors.border
        AppIcon {
            id: chipIcon
            name: chip.icon
            size: 18
            color: AppColors.textSecondary
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            id: chipLabel
            anchors.left: chipIcon.right
            anchors.leftMargin: 10
            anchors.right: badgePill.visible ? badgePill.left : chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            font: AppTheme.font(AppTheme.sansFamily, 14, 500)
            color: AppColors.text
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            id: badgePill
            objectName: "badge"
            visible: chip.badge !== ""
            anchors.right: chevron.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            height: 20
            width: Math.max(20, badgeText.implicitWidth + 12)
            radius: 10
            color: chip.highlighted ? AppColors.accent
                                    : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16)
            Text {
                textFormat: Text.PlainText
                id: badgeText
                anchors.centerIn: parent
                text: chip.badge
                font: AppTheme.font(AppTheme.sansFamily, 12, 600)
                color: chip.highlighted ? "#1C1A17" : AppColors.accentInk
            }
        }
        AppIcon {
            id: chevron
            name: "chevron_right"
            size: 18
            color: AppColors.textMuted
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        MouseArea {
            id: chipArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: chip.tapped()
        }
        Accessible.role: Accessible.Button
        Accessible.name: chip.badge === "" ? chip.label : chip.label + ", " + chip.badge
    }

    Row {
        anchors.fill: parent
        spacing: 10
        readonly property real chipWidth: root.showsAlternates ? (width - spacing) / 2 : width
        LinkChip {
            objectName: "discussionsChip"
            width: parent.chipWidth
            icon: "forum"
            label: AppLocalizations.of.tr("libraryDiscussions")
            badge: root.pageState ? root.pageState.commentBadge : ""
            onTapped: root.pageState.openComments()
        }
        LinkChip {
            objectName: "otherSourcesChip"
            visible: root.showsAlternates
            width: parent.chipWidth
            icon: "dns"
            label: AppLocalizations.of.tr("altSourcesSectionLabel")
            badge: root.pageState ? String(root.pageState.alternateCount) : ""
            highlighted: root.pageState ? root.pageState.alternatesHighlighted : false
            onTapped: root.pageState.openAlternateSources()
        }
    }
}
