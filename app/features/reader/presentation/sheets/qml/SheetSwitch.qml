import QtQuick
import QtQuick.Controls
import Velmora.Components

// A switch in the colours of a sheet over the reader (`c`: its sheet colours), on and off. The control style's
// own off state is a grey knob of the application's theme, foreign to the reader's sheet; here, on: an accent
// thumb over the dim accent; off: a thumb in the muted text colour over the hairline.
Switch {
    id: toggle
    property var c
    indicator: Item {
        implicitWidth: 40
        implicitHeight: 24
        x: toggle.leftPadding
        y: toggle.topPadding + (toggle.availableHeight - height) / 2
        opacity: toggle.enabled ? 1 : 0.38
        Rectangle {
            objectName: "switchTrack"
            anchors.verticalCenter: parent.verticalCenter
            x: 2
            width: parent.width - 4
            height: 14
            radius: 7
            color: toggle.checked ? Qt.rgba(toggle.c.accent.r, toggle.c.accent.g, toggle.c.accent.b, 38 / 255) : toggle.c.divider
        }
        Rectangle {
            objectName: "switchThumb"
            width: 20
            height: 20
            radius: 10
            anchors.verticalCenter: parent.verticalCenter
            x: toggle.checked ? parent.width - width : 0
            color: toggle.checked ? toggle.c.accent : toggle.c.textTertiary
            Behavior on x { enabled: !UiSwitches.animationsDisabled; NumberAnimation { duration: 120 } }
        }
    }
}
