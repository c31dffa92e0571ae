import QtQuick
import Velmora.Theme

// One labelled card of the gallery.
Rectangle {
    id: section
    property string label
    default property alias body: inner.data
    width: 460
    height: inner.childrenRect.height + 44
    radius: 14
    color: AppColors.surface
    border.width: 0.5
    border.color: AppColors.hairline
    Text {
        x: 16
        y: 12
        text: section.label.toUpperCase()
        font: AppTheme.font(AppTheme.monoFamily, 10, 400, 0.8)
        color: AppColors.textSecondary
    }
    Item {
        id: inner
        x: 16
        y: 34
        width: parent.width - 32
    }
}
