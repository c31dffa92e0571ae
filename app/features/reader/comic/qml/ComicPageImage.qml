import QtQuick
import QtQuick.Window
import Velmora.Components
import Velmora.L10n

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
    // Read again when the language changes: the reader stays in the stack while Settings changes it.
    Accessible.name: {
        AppLocalizations.of.localeName
        return page >= 0 ? controller.pageLabel(page) : ""
    }

    asynchronous: true
    cache: true
    fillMode: Image.PreserveAspectFit
    smooth: true
    // Mipmaps only where the picture is drawn smaller than it was decoded: the smaller levels of a picture drawn at
    // the size it was decoded, as a page of a spread, the curl or the strip is, are never sampled, and making them
    // costs a software rasteriser more than drawing the picture.
    mipmap: page >= 0 && controller.pageMipmapped(page, width, height, Screen.devicePixelRatio, hiRes)
    mirror: flip
    // The width the picture is decoded at; its height follows the picture's shape.
    readonly property int decodeWidth: page >= 0 && width > 0
                                       ? controller.decodeWidth(page, width, Screen.devicePixelRatio, hiRes) : 0
    sourceSize.width: decodeWidth
    // No source until that width is set: a page made before its box has a width would be decoded whole first, at
    // the size of its file (up to 8192 pixels high), and then again at its width. The source follows the size,
    // not the width, so that it is never set while the size is still on its way.
    source: sourceSize.width > 0 ? file : ""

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
