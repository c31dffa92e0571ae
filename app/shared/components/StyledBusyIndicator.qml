import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material
import VelmoraComponentsImpl

// The control style's busy indicator (the same size, padding, accent arc and fade as the style's), stepped on the
// ambient beat. The style's own asks for a frame of the whole window at every refresh while it runs (where a
// software rasteriser draws, and where nothing paces the frames, hundreds a second) for an arc a few pixels
// across; this one paints a step a beat, and nothing while it is hidden or stopped. Every busy indicator of the
// program is this one.
T.BusyIndicator {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 6

    contentItem: BusyArc {
        id: arc
        implicitWidth: control.Material.touchTarget
        implicitHeight: control.Material.touchTarget
        color: control.Material.accentColor
        opacity: control.running ? 1 : 0
        Behavior on opacity { OpacityAnimator { duration: 250 } }

        AmbientTime {
            running: control.running && control.visible
            answering: true
            onSecondsChanged: arc.elapsed = seconds * 1000
        }
    }
}
