import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A flat text button led by a glyph of the icon font ("edit_note", "delete", ...). A Button's own `icon.name`
// looks the name up in the desktop's icon theme, which has none of these names, so it would draw nothing.
// The glyph and the label take the button's Material foreground, and the hint colour while it is disabled.
Button {
    id: root
    property string glyph
    property real glyphSize: 20
    readonly property color tint: enabled ? Material.foreground : Material.hintTextColor
    flat: true
    font.capitalization: Font.MixedCase
    contentItem: RowLayout {
        spacing: 8
        AppIcon {
            objectName: "iconTextButtonGlyph"
            visible: root.glyph.length > 0
            name: root.glyph
            size: root.glyphSize
            color: root.tint
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: root.text
            font: root.font
            color: root.tint
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
