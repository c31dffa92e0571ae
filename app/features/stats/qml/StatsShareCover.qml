import QtQuick
import Velmora.Components

// A cover on a share card, decoded at a reduced width and shown without fading in; a faint box with a book
// where there is none or it fails.
Item {
    id: cover
    property string source: ""
    property real radius: 5
    property int decodeWidth: 140
    property int iconSize: 16
    property bool bordered: false
    readonly property bool settled: source === "" || image.status === Image.Ready || image.status === Image.Error

    Rectangle {
        anchors.fill: parent
        radius: cover.radius
        color: "#14EDEAE3"
        border.width: cover.bordered ? 1 : 0
        border.color: "#1FEDEAE3"
        visible: image.status !== Image.Ready
        AppIcon { anchors.centerIn: parent; name: "menu_book"; size: cover.iconSize; color: "#726C61" }
    }
    RoundedImage {
        id: image
        objectName: "shareCoverImage"
        anchors.fill: parent
        visible: cover.source !== "" && ready
        source: cover.source
        radius: cover.radius
        readonly property int status: probeImage.status
        Image { id: probeImage; visible: false; source: cover.source; sourceSize.width: cover.decodeWidth; asynchronous: false }
    }
}
