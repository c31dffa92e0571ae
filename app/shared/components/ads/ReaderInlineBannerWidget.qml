import QtQuick
import Velmora.Ads

// A banner between paragraphs (or on a speed-reading chapter's end card), loaded after its first frame at the
// window's width and again for a new orientation; it renders nothing until the banner has loaded, then shows it
// centred at its platform size with the owner's ad-free link (`ctaComponent`, the wallet's AdFreeInlineCta,
// source "inline_banner") below. With ads off for the user, as always here, it never loads and takes no space.
Item {
    id: slot
    property string key
    property Component ctaComponent: null
    readonly property bool adLoaded: banner.loaded
    readonly property bool ctaShown: AdsSwitches.adFreeCtaShown && ctaComponent !== null
    visible: !AdsSwitches.adsDisabledForUser && adLoaded
    implicitWidth: visible ? (parent ? parent.width : banner.adWidth) : 0
    implicitHeight: visible ? column.implicitHeight : 0

    InlineBannerSlot { id: banner }
    readonly property string orientation: Window.window && Window.window.width > Window.window.height ? "landscape" : "portrait"
    function loadNow() {
        if (!AdsSwitches.adsDisabledForUser)
            banner.load(slot.orientation, Window.window ? Window.window.width : 0)
    }
    Component.onCompleted: Qt.callLater(slot.loadNow)
    onOrientationChanged: {
        if (banner.loadedOrientation !== "" && banner.loadedOrientation !== slot.orientation)
            Qt.callLater(slot.loadNow)
    }

    Column {
        id: column
        visible: slot.visible
        width: parent.width
        Item {
            objectName: "inlineBannerArea"
            width: banner.adWidth
            height: banner.adHeight
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Loader {
            active: slot.ctaShown
            sourceComponent: slot.ctaComponent
            anchors.horizontalCenter: parent.horizontalCenter
            onLoaded: if (item.source !== undefined) item.source = "inline_banner"
        }
    }
}
