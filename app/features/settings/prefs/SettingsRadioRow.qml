import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components

// One choice of a settings radio group: an optional icon, the label with an optional tag, an optional second
// line and the radio mark in the accent colour. Tapping a row that is not chosen asks for it.
Item {
    id: row
    property string icon
    property string label
    property string description
    property string tag
    property bool checked: false
    signal chosen()

    width: parent ? parent.width : 0
    implicitHeight: Math.max(52, texts.implicitHeight + 20)
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.description: description
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: if (!row.checked) row.chosen()

    AppIcon {
        id: glyph
        visible: row.icon.length > 0
        x: 20
        width: visible ? 18 : 0
        anchors.verticalCenter: parent.verticalCenter
        name: row.icon
        size: 18
        color: AppColors.textSecondary
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: glyph.visible ? 16 : 0
        anchors.right: mark.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            spacing: 8
            Text {
                textFormat: Text.PlainText
                text: row.label
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                color: AppColors.text
            }
            Rectangle {
                visible: row.tag.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: tagText.implicitWidth + 10
                height: tagText.implicitHeight + 4
                radius: 4
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
                Text {
                    textFormat: Text.PlainText
                    id: tagText
                    anchors.centerIn: parent
                    text: row.tag
                    font: AppTheme.font(AppTheme.monoFamily, 10, 600)
                    color: AppColors.accentText
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: row.description.length > 0
            width: parent.width
            text: row.description
            wrapMode: Text.Wrap
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: AppColors.textMuted
        }
    }
    RadioButton {
        id: mark
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        checkable: false
        checked: row.checked
        Material.accent: AppColors.accent
        Accessible.ignored: true
        onClicked: if (!row.checked) row.chosen()
    }
    TapHandler { onTapped: if (!row.checked) row.chosen() }
}
