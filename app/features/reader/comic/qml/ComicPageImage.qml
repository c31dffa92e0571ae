import QtQuick
import QtQuick.Window
import Velmora.Components

// One page image in its rectangle: decoded at the width it is shown (capped so the height stays within 8192
// pixels), fitted inside; a page that cannot be decoded, or whose header reports too many pixels, is the
// broken-page box. The image is the page's item itself, so a strip or a sheet makes as few items as a plain list
// of images.
Image {
    id: pageItem
    property var controller
    property int page: -1
    property bool hiRes: false
    // Mirrored, for the curl stage that is itself mirrored in right-to-left reading.
    property bool flip: false
    readonly property bool tooLarge: page >= 0 && controller.pageTooLarge(page)
    // A page the manifest names outside the book counts as missing.
    readonly property string file: page >= 0 && !tooLarge ? controller.pageSource(page) : ""
    readonly property bool broken: tooLarge || (page >= 0 && file === "") || status === Image.Error
    Accessible.role: Accessible.Graphic
    Accessible.name: page >= 0 ? controller.pageLabel(page) : ""

    asynchronous: true
    cache: true
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
    mirror: flip
    source: file
    sourceSize.width: page >= 0 && width > 0 ? controller.decodeWidth(page, width, Screen.devicePixelRatio, hiRes) : 0

    // Made only for a broken page: most pages never need it.
    Loader {
        anchors.fill: parent
        active: pageItem.broken
        sourceComponent: Rectangle {
            objectName: "comicBrokenPage"
            color: "#111111"
            AppIcon {
                anchors.centerIn: parent
                name: "broken_image"
                size: 40
                color: Qt.rgba(1, 1, 1, 0.24)
            }
        }
    }
}
