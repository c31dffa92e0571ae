import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// One action of a dock panel: an accent-tinted icon tile, a title and a subtitle, and a chevron. Without an
// action (`enabled: false`) it is drawn at 45 % and announced as a disabled button.
Item {
    id: root
    property string icon
    property string title
    property string subtitle
    signal tapped()
    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(60, texts.implicitHeight + 16)
    opacity: enabled ? 1 : 0.45

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: area.containsMouse && root.enabled ? AppColors.hairline : "transparent"
    }
    Row {
        x: 12
        width: root.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Rectangle {
            width: 38
            height: 38
            radius: 12
            color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
            anchors.verticalCenter: parent.verticalCenter
            AppIcon { anchors.centerIn: parent; name: root.icon; size: 19; color: AppColors.accent }
        }
        Column {
            id: texts
            width: parent.width - 38 - 12 - 8 - 18 - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.title
                font: AppTheme.font(AppTheme.sansFamily, 15, 500)
                color: AppColors.text
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.subtitle
                visible: text.length > 0
                font: AppTheme.font(AppTheme.sansFamily, 12)
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        AppIcon {
            name: root.LayoutMirroring.enabled ? "chevron_left" : "chevron_right"
            size: 18
            color: AppColors.textMuted
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.onPressAction: if (root.enabled) root.tapped()
}
