import QtQuick
import Velmora.Theme
import Velmora.Components

// Where the figures come from: this device only, or how many devices and how long since the last sync.
Row {
    id: line
    objectName: "crossDeviceStatusLine"
    property var devices
    spacing: 6
    AppIcon { name: "devices"; size: 14; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
    Text {
        textFormat: Text.PlainText
        objectName: "crossDeviceStatusText"
        text: line.devices ? line.devices.statusLine : ""
        font: AppTheme.font(AppTheme.sansFamily, 12)
        color: AppColors.textMuted
    }
}
