import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// The cover of what is being spoken: a "file://" picture, a bundled picture or a web picture decoded at
// `cacheWidth`, over a placeholder of the surface colour with a book icon; the picture is cut to `radius`.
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
    // Loads the picture; its rounded copy shows.
    Image {
        id: picture
        anchors.fill: parent
        visible: false
        source: ComponentRules.imageSource(root.coverUrl)
        sourceSize.width: root.cacheWidth
        fillMode: root.coverFit ? Image.PreserveAspectCrop : Image.PreserveAspectFit
        asynchronous: true
    }
    RoundedPicture {
        anchors.fill: parent
        visible: picture.status === Image.Ready
        imageItem: picture
        radius: root.radius
        crop: root.coverFit
    }
}
