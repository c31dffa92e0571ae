import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Novel.Page

// The quick links: the novel's discussion (and, once the alternates are known, its other sources).
Item {
    id: root
    property NovelDetailState pageState
    height: 48

    Rectangle {
        objectName: "discussionsChip"
        width: parent.width
        height: 44
        radius: 12
        color: chipArea.containsMouse ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.08)
                                      : Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.04)
        border.width: 0.5
        border.color: AppColors.border
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            AppIcon { name: "forum"; size: 18; color: AppColors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("libraryDiscussions")
                font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                color: AppColors.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        AppIcon {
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
            onClicked: root.pageState.openComments()
        }
        Accessible.role: Accessible.Button
        Accessible.name: AppLocalizations.of.tr("libraryDiscussions")
    }
}
