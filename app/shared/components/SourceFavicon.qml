import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// A novel source's badge: its site icon, or its initial in the accent colour ("?" without a name).
Rectangle {
    id: root
    property string faviconUrl
    property string name
    property real size: 32
    width: size
    height: size
    radius: 6
    color: AppColors.surfaceRaised
    border.width: 1
    border.color: AppColors.hairline
    clip: true

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: icon.status !== Image.Ready
        text: root.name.length > 0 ? root.name.charAt(0).toUpperCase() : "?"
        font: AppTheme.font(AppTheme.serifFamily, 0.5 * root.size, 700)
        color: AppColors.accentInk
    }
    Image {
        id: icon
        anchors.fill: parent
        anchors.margins: 1
        visible: status === Image.Ready
        source: root.faviconUrl
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
}
