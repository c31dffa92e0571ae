import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components

// A result (check mark, title over detail) or an error (warning colour) inside a card.
RowLayout {
    id: line
    property bool error: false
    property string title
    property string detail
    readonly property color warning: "#C97B6B"
    Layout.fillWidth: true
    spacing: 10
    AppIcon {
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        name: line.error ? "error_outline" : "check_circle"
        size: 20
        color: line.error ? line.warning : AppColors.accent
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: line.title
            wrapMode: Text.Wrap
            color: line.error ? line.warning : AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            font.weight: line.error ? Font.Normal : Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: text.length > 0
            text: line.detail
            wrapMode: Text.Wrap
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
        }
    }
}
