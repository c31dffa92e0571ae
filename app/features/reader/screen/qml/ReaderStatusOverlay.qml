import QtQuick

// The clock band shown in full screen while the bars are hidden (this desktop has no battery to show, so the
// clock stands alone).
Item {
    id: band
    property string position: "top"
    property var colors
    property bool shown: false
    height: 24
    y: position === "bottom" ? (parent ? parent.height - height : 0) : 0
    visible: shown
    property date now: new Date()
    Timer { interval: 1000; repeat: true; running: band.shown; triggeredOnStart: true; onTriggered: band.now = new Date() }
    Text {
        anchors.centerIn: parent
        text: Qt.formatTime(band.now, Qt.locale().timeFormat(Locale.ShortFormat))
        font.pixelSize: 11
        font.family: "JetBrains Mono"
        color: band.colors ? Qt.rgba(band.colors.text.r, band.colors.text.g, band.colors.text.b, 0.55) : "grey"
    }
}
