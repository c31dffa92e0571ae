import QtQuick
import QtQuick.Layouts
import Velmora.Theme

// The heading above a statistics card, with an optional view at its right end.
RowLayout {
    id: heading
    property string text
    default property alias trailing: trailingHolder.data
    spacing: 8
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: heading.text.toUpperCase()
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        font.weight: 600
        font.letterSpacing: AppTheme.tracking(1.2, text)
        color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.38)
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: heading.text
    }
    Item {
        id: trailingHolder
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
