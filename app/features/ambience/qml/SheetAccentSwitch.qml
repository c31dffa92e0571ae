import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A switch drawn in the sheet's own colours. Over the reader the sheet takes the reader's palette, which need not
// match the application's light or dark: the control style's switch follows the application and shows pale on a
// light paper sheet under a dark application (and the other way round). On: an accent track with a thumb in the
// sheet's background; off: an outlined track with a smaller thumb in the secondary text colour.
Switch {
    id: control
    // The sheet colours (bg, surface, textSecondary, border, accent).
    property var c
    readonly property bool still: UiSwitches.animationsDisabled || AppColors.eink
    padding: 4
    spacing: 0
    implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
    implicitHeight: implicitIndicatorHeight + topPadding + bottomPadding
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.38

    contentItem: Item {}
    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 48
        implicitHeight: 28
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? control.c.accent : "transparent"
        border.width: control.checked ? 0 : 2
        border.color: control.c.textSecondary
        Behavior on color { enabled: !control.still; ColorAnimation { duration: 120 } }

        Rectangle {
            objectName: "switchThumb"
            property real size: control.checked || control.pressed ? 20 : 14
            width: size
            height: size
            radius: size / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : 7
            color: control.checked ? control.c.bg : control.c.textSecondary
            Behavior on x { enabled: !control.still; NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
            Behavior on size { enabled: !control.still; NumberAnimation { duration: 120 } }
        }
        // The keyboard focus ring.
        Rectangle {
            visible: control.visualFocus
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: control.c.accent
        }
    }
}
