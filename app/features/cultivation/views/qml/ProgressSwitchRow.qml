import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A setting with a title, an explanation and a switch.
Item {
    id: row
    property string title
    property string subtitle
    property bool checked
    signal toggled(bool on)
    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight) + 16
    Column {
        id: texts
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - toggle.width - 12
        spacing: 2
        Text { textFormat: Text.PlainText; width: parent.width; text: row.title; wrapMode: Text.WordWrap; font: AppTheme.font(AppTheme.sansFamily, 14, 500); color: AppColors.text }
        Text { textFormat: Text.PlainText; width: parent.width; text: row.subtitle; wrapMode: Text.WordWrap; font: AppTheme.font(AppTheme.sansFamily, 12, 400); color: AppColors.textSecondary }
    }
    AppSwitch {
        id: toggle
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        onToggled: row.toggled(checked)
        Accessible.name: row.title
    }
}
