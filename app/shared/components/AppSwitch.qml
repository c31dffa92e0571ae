import QtQuick
import QtQuick.Controls
import VelmoraComponentsImpl
import Velmora.Theme

// The application's switch: on, an accent thumb over the dim accent (the accent at 38 of 255); off, a thumb in
// the muted text colour over the hairline. The control style's own switch has a grey knob over a grey track and
// a half-strength accent track, which is not the theme's. A switch on a surface drawn in another palette (the
// reader's sheet colours, the night look of the lamp screens) gives that palette as `colors`: the app-shaped
// palettes name its colours textMuted and hairline, the reader's sheet colours textTertiary and divider.
Switch {
    id: toggle
    property var colors: null
    readonly property color onThumbColor: toggle.colors && toggle.colors.accent ? toggle.colors.accent : AppColors.accent
    readonly property color onTrackColor: Qt.rgba(toggle.onThumbColor.r, toggle.onThumbColor.g, toggle.onThumbColor.b, 38 / 255)
    readonly property color offThumbColor: toggle.colors ? (toggle.colors.textMuted ?? toggle.colors.textTertiary ?? AppColors.textMuted) : AppColors.textMuted
    readonly property color offTrackColor: toggle.colors ? (toggle.colors.hairline ?? toggle.colors.divider ?? AppColors.hairline) : AppColors.hairline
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
            color: toggle.checked ? toggle.onTrackColor : toggle.offTrackColor
        }
        Rectangle {
            objectName: "switchThumb"
            width: 20
            height: 20
            radius: 10
            anchors.verticalCenter: parent.verticalCenter
            x: toggle.checked ? parent.width - width : 0
            color: toggle.checked ? toggle.onThumbColor : toggle.offThumbColor
            Behavior on x { enabled: !UiSwitches.animationsDisabled; NumberAnimation { duration: 120 } }
        }
    }
}
