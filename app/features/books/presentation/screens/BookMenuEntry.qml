import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components

// One entry of a book's actions menu: an icon, the label, and an optional text at its end (the current status).
MenuItem {
    id: entry
    property string glyph
    property string trailing
    property color tint: AppColors.text
    implicitHeight: 40
    contentItem: RowLayout {
        spacing: 12
        AppIcon { Layout.leftMargin: 12; name: entry.glyph; size: 18; color: entry.tint }
        Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: entry.text; font.pixelSize: 14; color: entry.tint; elide: Text.ElideRight }
        Text { textFormat: Text.PlainText; Layout.rightMargin: 12; visible: text !== ""; text: entry.trailing; font.pixelSize: 12; color: AppColors.textMuted }
    }
    background: Rectangle { color: entry.highlighted ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.06) : "transparent" }
}
