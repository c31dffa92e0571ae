import QtQuick
import Velmora.Theme
import Velmora.Components

// A tappable panel of the progress page: a title, a subtitle and a chevron.
Rectangle {
    id: tile
    property string title
    property string subtitle
    signal tapped()
    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: area.containsMouse ? AppColors.surfaceRaised : AppColors.surface
    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + subtitle
    Column {
        id: column
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 56
        spacing: 4
        Text { textFormat: Text.PlainText; width: parent.width; text: tile.title; font: AppTheme.font(AppTheme.sansFamily, 14, 500); color: AppColors.text; elide: Text.ElideRight }
        Text { textFormat: Text.PlainText; width: parent.width; text: tile.subtitle; font: AppTheme.font(AppTheme.sansFamily, 12, 400); color: AppColors.textSecondary; elide: Text.ElideRight }
    }
    AppIcon {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron_right"
        size: 20
        color: AppColors.textSecondary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
}
