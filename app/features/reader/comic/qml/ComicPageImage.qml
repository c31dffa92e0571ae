import QtQuick
import QtQuick.Window
import Velmora.Components

// One page image in its rectangle: decoded at the width it is shown (capped so the height stays within 8192
// pixels), fitted inside, the previous picture kept while a new one loads; a page that cannot be decoded, or whose
// header reports too many pixels, is the broken-page box.
Item {
    id: pageItem
    property var controller
    property int page: -1
    property bool hiRes: false
    property bool flip: false
    readonly property bool tooLarge: page >= 0 && controller.pageTooLarge(page)
    // A page the manifest names outside the book counts as missing.
    readonly property string file: page >= 0 && !tooLarge ? controller.pageSource(page) : ""
    readonly property bool broken: tooLarge || (page >= 0 && file === "") || image.status === Image.Error
    Accessible.role: Accessible.Graphic
    Accessible.name: page >= 0 ? controller.pageLabel(page) : ""

    Image {
        id: image
        anchors.fill: parent
        visible: !pageItem.broken
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        source: pageItem.file
        transform: Scale { origin.x: image.width / 2; xScale: pageItem.flip ? -1 : 1 }
        sourceSize.width: pageItem.page >= 0 && pageItem.width > 0
                          ? pageItem.controller.decodeWidth(pageItem.page, pageItem.width, Screen.devicePixelRatio, pageItem.hiRes)
                          : 0
    }
    Rectangle {
        objectName: "comicBrokenPage"
        anchors.fill: parent
        visible: pageItem.broken
        color: "#111111"
        AppIcon {
            anchors.centerIn: parent
            name: "broken_image"
            size: 40
            color: Qt.rgba(1, 1, 1, 0.24)
        }
    }
}
