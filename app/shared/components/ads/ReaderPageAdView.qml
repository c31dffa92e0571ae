import QtQuick
import Velmora.Ads

// One whole reader page showing a loaded page ad: a native ad fills the page, a banner sits centred at exactly
// its platform size. With the ad-free call to action on, the ad takes the page above the link and its 8 px gap.
// The link comes from the wallet, a feature above this layer: the reader that owns the page hands its component
// in as `ctaComponent` (the wallet's AdFreeInlineCta), and it opens the ad-free sheet for the "page_ad" source.
// The platform draws the ad itself into `adArea`; this platform has none, and its reader never gets a page ad.
Item {
    id: page
    // { native: bool, bannerWidth: int, bannerHeight: int } of the loaded ad
    property var ad: ({})
    property Component ctaComponent: null
    property color textColor: "white"
    readonly property string ctaSource: "page_ad"
    readonly property bool ctaShown: AdsSwitches.adFreeCtaShown && ctaComponent !== null
    readonly property alias adArea: adArea

    Item {
        id: adSpace
        objectName: "pageAdSpace"
        width: parent.width
        height: page.ctaShown ? parent.height - cta.height - 8 : parent.height
        Item {
            id: adArea
            objectName: "pageAdArea"
            readonly property bool isNative: page.ad.native === true
            width: isNative ? parent.width : (page.ad.bannerWidth || 0)
            height: isNative ? parent.height : (page.ad.bannerHeight || 0)
            anchors.centerIn: parent
        }
    }
    Loader {
        id: cta
        objectName: "pageAdCta"
        active: page.ctaShown
        sourceComponent: page.ctaComponent
        anchors.horizontalCenter: parent.horizontalCenter
        y: adSpace.height
        onLoaded: {
            if (item.source !== undefined)
                item.source = page.ctaSource
            if (item.textColor !== undefined)
                item.textColor = Qt.binding(() => page.textColor)
        }
    }
}
