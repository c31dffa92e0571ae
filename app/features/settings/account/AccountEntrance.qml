import QtQuick
import Velmora.Theme
import VelmoraComponentsImpl
import Velmora.Settings.Account

// A block of an account view that rises into place when the view is first shown: after 70 ms times its index
// it fades in and moves up 14 px over 480 ms (ease-out cubic). A rebuild does not restart it.
Item {
    id: root
    property int index: 0
    default property alias content: holder.data
    property real progress: 0
    readonly property real eased: 1 - Math.pow(1 - progress, 3)
    width: parent ? parent.width : 0
    implicitHeight: holder.implicitHeight
    height: implicitHeight

    Column {
        id: holder
        width: root.width
        opacity: root.eased
        transform: Translate { y: (1 - root.eased) * 14 }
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
