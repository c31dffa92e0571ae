import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme

// The application's slider: the control style's 4-high track and thumb, with the theme's track colours: the accent
// up to the thumb and the hairline colour beyond it (the style draws the rest of the track in a third-strength
// accent). A slider on a surface drawn in another palette (the reader's sheet colours) gives that palette as
// `colors`: the app-shaped palettes name its line colour hairline, the reader's sheet colours divider.
Slider {
    id: slider
    property var colors: null
    readonly property color activeTrackColor: slider.colors && slider.colors.accent ? slider.colors.accent : AppColors.accent
    readonly property color inactiveTrackColor: slider.colors ? (slider.colors.hairline ?? slider.colors.divider ?? AppColors.hairline)
                                                              : AppColors.hairline
    Material.accent: slider.activeTrackColor
    background: Rectangle {
        objectName: "sliderTrack"
        x: slider.leftPadding + (slider.horizontal ? 0 : (slider.availableWidth - width) / 2)
        y: slider.topPadding + (slider.horizontal ? (slider.availableHeight - height) / 2 : 0)
        implicitWidth: slider.horizontal ? 200 : 48
        implicitHeight: slider.horizontal ? 48 : 200
        width: slider.horizontal ? slider.availableWidth : 4
        height: slider.horizontal ? 4 : slider.availableHeight
        scale: slider.horizontal && slider.mirrored ? -1 : 1
        color: slider.enabled ? slider.inactiveTrackColor : slider.Material.sliderDisabledColor
        Rectangle {
            objectName: "sliderActiveTrack"
            x: slider.horizontal ? 0 : (parent.width - width) / 2
            y: slider.horizontal ? (parent.height - height) / 2 : slider.visualPosition * parent.height
            width: slider.horizontal ? slider.position * parent.width : 4
            height: slider.horizontal ? 4 : slider.position * parent.height
            color: slider.enabled ? slider.activeTrackColor : slider.Material.sliderDisabledColor
        }
    }
}
