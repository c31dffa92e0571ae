import QtQuick
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings.Account

// A block of an account view that rises into place when the view is first shown: after 70 ms times its index
// it fades in and moves up 14 px over 480 ms (ease-out cubic). A rebuild does not restart it.
// With `merge` the block is one screen-reader stop that says `spoken` (its own parts are not stops), and a
// `pressable` block's stop runs `activated` as its press; without it the block's parts stay stops of their own.
Item {
    id: root
    property int index: 0
    property bool merge: false
    property string spoken
    property bool pressable: false
    signal activated()
    default property alias content: holder.data
    property real progress: 0
    readonly property real eased: 1 - Math.pow(1 - progress, 3)
    width: parent ? parent.width : 0
    implicitHeight: holder.implicitHeight
    height: implicitHeight

    ScreenReaderAutoScroll {
        id: stop
        objectName: "entranceStop"
        width: root.width
        height: holder.implicitHeight
        mergeDescendants: root.merge
        label: root.spoken
        activeFocusOnTab: root.merge
        // Unmerged, the wrapper is no stop at all: the block's parts are reached as they are.
        Accessible.ignored: !root.merge
        Accessible.role: !root.merge ? Accessible.NoRole : root.pressable ? Accessible.Button : Accessible.StaticText
        Accessible.onPressAction: if (root.merge && root.pressable) root.activated()
        Column {
            id: holder
            width: root.width
            opacity: root.eased
            transform: Translate { y: (1 - root.eased) * 14 }
        }
    }
    NumberAnimation {
        id: rise
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: UiSwitches.animationsDisabled || AppColors.eink ? 0 : AccountLook.entranceMs
    }
    Timer {
        interval: AccountLook.entranceDelay(root.index)
        running: true
        onTriggered: rise.start()
    }
}
