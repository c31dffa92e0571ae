import QtQuick
import Velmora.Theme
import Velmora.Ads

// A native ad card in the medium template on the theme's highest surface container, loaded after its first frame; it renders
// nothing until the ad has loaded, then takes 80 to 200 px of height. With ads off for the user, as always
// here, it never loads and takes no space.
Item {
    id: slot
    property string key
    readonly property bool adLoaded: card.loaded
    visible: !AdsSwitches.adsDisabledForUser && adLoaded
    implicitWidth: visible ? (parent ? parent.width : 0) : 0
    implicitHeight: visible ? Math.max(80, Math.min(200, height > 0 ? height : 120)) : 0

    NativeAdSlot { id: card }
    Component.onCompleted: Qt.callLater(() => {
        if (!AdsSwitches.adsDisabledForUser)
            card.load(AppTheme.scheme.surfaceContainerHighest)
    })
}
