import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme

// The application's progress bar: the control style's 4-high bar (and its running animation when the end is not
// known) in the accent, over a track in the hairline colour (the style lays a quarter-strength accent under it).
// A bar on a surface drawn in another palette (the reader's sheet colours) gives that palette as `colors`: the
// app-shaped palettes name its line colour hairline, the reader's sheet colours divider.
ProgressBar {
    id: bar
    property var colors: null
    readonly property color trackColor: bar.colors ? (bar.colors.hairline ?? bar.colors.divider ?? AppColors.hairline)
                                                   : AppColors.hairline
    Material.accent: bar.colors && bar.colors.accent ? bar.colors.accent : AppColors.accent
    background: Rectangle {
        objectName: "progressTrack"
        implicitWidth: 200
        implicitHeight: 4
        y: (bar.height - height) / 2
        height: 4
        color: bar.trackColor
    }
}
