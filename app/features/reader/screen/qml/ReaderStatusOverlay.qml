import QtQuick
import Velmora.Reader.Screen

// The clock band shown in full screen while the bars are hidden: pinned to the top edge ("top") or else the
// bottom, at least 20 px high, fading from the page colour at the edge to nothing; it never takes input.
Item {
    id: band
    property string position: "top"
    property var colors
    property bool shown: false
    property bool showBatteryPercent: false
    // The system's inset at the band's edge (none on the desktop).
    property real edgeInset: 0
    readonly property bool atTop: position === "top"
    readonly property color bg: colors ? colors.bg : "#F4ECD8"
    height: Math.max(20, edgeInset)
    y: atTop ? 0 : (parent ? parent.height - height : 0)
    enabled: false
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 180 } }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: band.atTop ? Qt.rgba(band.bg.r, band.bg.g, band.bg.b, 0.88) : Qt.rgba(band.bg.r, band.bg.g, band.bg.b, 0) }
            GradientStop { position: 1; color: band.atTop ? Qt.rgba(band.bg.r, band.bg.g, band.bg.b, 0) : Qt.rgba(band.bg.r, band.bg.g, band.bg.b, 0.88) }
        }
    }
    ReaderClockBattery {
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 18
        LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
        colors: band.colors
        showPercent: band.showBatteryPercent
        textOpacity: 0.42
        fontSize: 11
    }
}
