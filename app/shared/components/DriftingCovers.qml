import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// A decorative wall of tilted cover columns sliding endlessly, alternate columns in opposite directions.
// The caller drives `progress` from 0 to 1 (one cycle); the wall freezes when the caller stops.
Item {
    id: root
    property real progress: 0
    property int columns: 6
    property real tilt: -11
    property real darkOpacity: 0.55
    property real lightOpacity: 0.4
    property real widthFactor: 1.6
    property real heightFactor: 1.5

    clip: true

    // The columns never overlap, so the wall's opacity reaches each tile without a layer over the whole wall.
    CoverWall {
        anchors.fill: parent
        progress: root.progress
        columns: root.columns
        tilt: root.tilt
        widthFactor: root.widthFactor
        heightFactor: root.heightFactor
        baseColor: "#2D3846"
        opacity: AppColors.dark ? root.darkOpacity : root.lightOpacity
    }
}
