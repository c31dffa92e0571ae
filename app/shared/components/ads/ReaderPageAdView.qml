import QtQuick
import Velmora.Ads

// An ad slot. It loads nothing and takes no space while ads are off for the user, which is always the case in
// this build; with no ad provider on this platform it would stay empty either way.
Item {
    id: slot
    property string key
    readonly property bool adLoaded: false
    visible: !AdsSwitches.adsDisabledForUser && adLoaded
    implicitWidth: visible ? parent.width : 0
    implicitHeight: 0
}
