import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme

// A menu entry with its icon before the text.
MenuItem {
    id: entry
    property string glyph
    // The application's colours unless the menu stands over the reader and takes its sheet colours.
    property color textColor: AppColors.text
    property color glyphColor: AppColors.textSecondary
    contentItem: RowLayout {
        spacing: 12
        AppIcon { objectName: "entryIcon"; name: entry.glyph; size: 20; color: entry.glyphColor }
        Text {
            objectName: "entryText"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: entry.text
            color: entry.textColor
            font: entry.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
