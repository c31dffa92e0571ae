import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// The cover of what is being spoken: a "file://" picture, a bundled picture or a web picture decoded at
// `cacheWidth`, over a placeholder of the surface colour with a book icon.
Rectangle {
    id: root
    property string coverUrl
    property real iconSize: 14
    property int cacheWidth: 120
    property bool coverFit: true
    color: AppColors.surface
    AppIcon {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        name: "menu_book"
        size: root.iconSize
        color: AppColors.textMuted
    }
    Image {
        id: picture
        anchors.fill: parent
        visible: status === Image.Ready
        source: ComponentRules.imageSource(root.coverUrl)
        sourceSize.width: root.cacheWidth
        fillMode: root.coverFit ? Image.PreserveAspectCrop : Image.PreserveAspectFit
        asynchronous: true
    }
}
