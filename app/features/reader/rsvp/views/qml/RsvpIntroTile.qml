import QtQuick
import Velmora.Components
import Velmora.Theme

// One gesture of the intro: an icon, what to do and what it does.
Rectangle {
    id: tile
    property var look: ({})
    property string icon
    property string title
    property string body
    readonly property bool eink: look.eink === true
    radius: 14
    color: eink ? look.bg : look.surface
    border.width: 1
    border.color: eink ? look.text : look.divider
    implicitHeight: column.implicitHeight + 24
    Column {
        id: column
        x: 12; y: 12
        width: parent.width - 24
        spacing: 6
        AppIcon { name: tile.icon; size: 22; color: tile.eink ? tile.look.text : tile.look.accent }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: tile.title
            color: tile.look.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: tile.body
            color: tile.look.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.35)
            wrapMode: Text.Wrap
        }
    }
}
