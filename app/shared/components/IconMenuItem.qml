import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme

// A menu entry with its icon before the text.
MenuItem {
    id: entry
    property string glyph
    contentItem: RowLayout {
        spacing: 12
        AppIcon { objectName: "entryIcon"; name: entry.glyph; size: 20; color: AppColors.textSecondary }
        Text {
            objectName: "entryText"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: entry.text
            color: AppColors.text
            font: entry.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
